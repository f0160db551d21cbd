/*
 * Fetches a page with a BoundedDownload whose rules allow only credential-free web addresses, keep
 * at most bodyLimit bytes (cutting, not failing) and use the configured time limit, then turns the
 * outcome into a Result through pageInfo. DownloadFetch is handed the manager, the rules, pageInfo
 * and the caller's completion, and the returned handle is the caller's. The manager is created on
 * the first fetch and reused afterwards.
 */
#include "platform/linkmeta/NetworkLinkMetadataFetcher.h"

#include "core/common/Url.h"
#include "platform/linkmeta/LinkMetadataParser.h"
#include "platform/network/DownloadFetch.h"

#include <QNetworkAccessManager>

namespace ostrel {

const QString NetworkLinkMetadataFetcher::errorDomain = QStringLiteral("Ostrel.LinkMetadata");

namespace {

using Failure = NetworkLinkMetadataFetcher::Failure;
using Transport = BoundedDownload::Failure;

// The download's failures keep their numbers here (a truncating download never
// fails for its size).
static_assert(int(Failure::invalidAddress) == int(Transport::invalidAddress)
              && int(Failure::network) == int(Transport::network)
              && int(Failure::tooManyRedirects) == int(Transport::tooManyRedirects)
              && int(Failure::badRedirect) == int(Transport::badRedirect)
              && int(Failure::status) == int(Transport::status) && int(Failure::timedOut) == int(Transport::timedOut));

Error failure(Failure kind, const QString &detail = QString())
{
    return Error{NetworkLinkMetadataFetcher::errorDomain, int(kind), detail};
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && url::isWeb(url) && url.userName().isEmpty() && url.password().isEmpty();
}

// Only the media type before ';' counts, compared in lower case: "Text/HTML; charset=utf-8" is
// HTML, and a missing Content-Type is also taken as HTML.
bool isHTML(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').constFirst().trimmed().toLower();
    return type.isEmpty() || type == "text/html" || type == "application/xhtml+xml";
}

BoundedDownload::Rules rules(int timeoutMs)
{
    BoundedDownload::Rules rules;
    rules.userAgent = QByteArrayLiteral("Ostrel link preview");
    rules.accept = QByteArrayLiteral("text/html,application/xhtml+xml;q=0.9,*/*;q=0.1");
    rules.allowed = isWebAddress;
    rules.maxRedirects = NetworkLinkMetadataFetcher::maxRedirects;
    rules.limit = NetworkLinkMetadataFetcher::bodyLimit;
    // A longer body is cut at 2 MiB and still parsed, which matches the parser's own scan limit.
    rules.overflow = BoundedDownload::Overflow::truncate;
    rules.timeoutMs = timeoutMs;
    return rules;
}

Result<LinkPageInfo> pageInfo(BoundedDownload::Outcome outcome)
{
    // The static_assert above is what makes this cast keep each transport failure's meaning.
    if (!outcome)
        return fail(failure(Failure(int(outcome.error().kind)), outcome.error().detail));
    if (!isHTML(outcome->contentType))
        return fail(failure(Failure::notHTML));
    // The final address after redirects is the base for relative image addresses; a response that
    // an error cut short is parsed too.
    return LinkMetadataParser::parse(outcome->body, outcome->contentType, outcome->url);
}

} // namespace

NetworkLinkMetadataFetcher::NetworkLinkMetadataFetcher(int timeoutMs) : m_timeoutMs(timeoutMs) {}

NetworkLinkMetadataFetcher::~NetworkLinkMetadataFetcher() = default;

std::unique_ptr<LinkFetch> NetworkLinkMetadataFetcher::fetch(const QUrl &url, Completion done)
{
    if (!m_manager)
        m_manager = hardenedNetworkManager();
    auto fetch = std::make_unique<DownloadFetch<LinkFetch, LinkPageInfo>>(m_manager, rules(m_timeoutMs), pageInfo,
                                                                          std::move(done));
    fetch->start(url);
    return fetch;
}

} // namespace ostrel

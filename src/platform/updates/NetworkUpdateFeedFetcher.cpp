/*
 * Fetches the files of an update check through a hardened QNetworkAccessManager that is made on
 * the first fetch and reused by later ones. Each fetch builds BoundedDownload rules from the
 * options and the caller's byte limit, then starts a DownloadFetch. A transport failure becomes an
 * error in this fetcher's domain, with the failure's number as the code.
 */
#include "platform/updates/NetworkUpdateFeedFetcher.h"

#include "core/update/UpdateFeed.h"
#include "platform/network/DownloadFetch.h"

#include <QNetworkAccessManager>

namespace ostrel {

const QString NetworkUpdateFeedFetcher::errorDomain = QStringLiteral("Ostrel.UpdateFeed");

namespace {

using Failure = NetworkUpdateFeedFetcher::Failure;
using Transport = BoundedDownload::Failure;

// The download's failures keep their numbers here.
static_assert(int(Failure::invalidAddress) == int(Transport::invalidAddress)
              && int(Failure::network) == int(Transport::network)
              && int(Failure::tooManyRedirects) == int(Transport::tooManyRedirects)
              && int(Failure::badRedirect) == int(Transport::badRedirect)
              && int(Failure::status) == int(Transport::status) && int(Failure::tooLarge) == int(Transport::tooLarge)
              && int(Failure::timedOut) == int(Transport::timedOut));

// Used as the download's allowed check: the URL must be valid and accepted by secureWebAddress in
// its fully encoded form.
bool isSecure(const QUrl &url)
{
    return url.isValid() && secureWebAddress(url.toString(QUrl::FullyEncoded)).has_value();
}

BoundedDownload::Rules rules(const NetworkUpdateFeedFetcher::Options &options, qsizetype limit)
{
    BoundedDownload::Rules rules;
    rules.userAgent = QByteArrayLiteral("Ostrel update check");
    rules.trusted = options.trusted;
    rules.allowed = isSecure;
    // The Location as it parses in strict mode, an empty or invalid one
    // included; the target check still decides.
    rules.parseLocation = [](const QString &location) { return std::optional(QUrl(location, QUrl::StrictMode)); };
    // The redirect limit from the header is applied here, and the timeout comes from the options.
    rules.maxRedirects = NetworkUpdateFeedFetcher::maxRedirects;
    rules.limit = limit;
    // With fail, a body longer than the limit ends the download with an error instead of being cut
    // short.
    rules.overflow = BoundedDownload::Overflow::fail;
    rules.timeoutMs = options.timeoutMs;
    return rules;
}

Result<QByteArray> body(BoundedDownload::Outcome outcome)
{
    // The transport failure's number is copied unchanged as the error code. The static_assert
    // above keeps both enums numbered alike, so the code reads as a
    // NetworkUpdateFeedFetcher::Failure.
    if (!outcome)
        return fail(Error{NetworkUpdateFeedFetcher::errorDomain, int(outcome.error().kind), outcome.error().detail});
    return std::move(outcome->body);
}

} // namespace

NetworkUpdateFeedFetcher::NetworkUpdateFeedFetcher() : NetworkUpdateFeedFetcher(Options{}) {}

NetworkUpdateFeedFetcher::NetworkUpdateFeedFetcher(Options options) : m_options(std::move(options)) {}

NetworkUpdateFeedFetcher::~NetworkUpdateFeedFetcher() = default;

std::unique_ptr<UpdateFeedFetch> NetworkUpdateFeedFetcher::fetch(const QUrl &url, qsizetype limit, Completion done)
{
    // Made lazily on the first fetch, then shared by every later fetch of this fetcher.
    if (!m_manager)
        m_manager = hardenedNetworkManager();
    auto fetch = std::make_unique<DownloadFetch<UpdateFeedFetch, QByteArray>>(m_manager, rules(m_options, limit), body,
                                                                              std::move(done));
    // Started before it is returned, so the caller's handle already refers to a running download
    // that cancel or destruction stops.
    fetch->start(url);
    return fetch;
}

} // namespace ostrel

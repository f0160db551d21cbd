/*
 * Turns text into a link card: load checks that the text is a web address, starts a metadata fetch
 * and marks the session loading, and fetched turns the answer into metadata or the failure text. A
 * generation ticket ties each answer to the load that asked for it, so cancel or a newer load
 * makes older answers be ignored. Every state change passes through set.
 */
#include "app/model/appmodel/InlineLinkSession.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "core/clip/Clip.h"
#include "core/common/Url.h"

#include <QPointer>

namespace ostrel {

std::optional<LinkMetadata> linkMetadataOf(const QUrl &url, const Result<LinkPageInfo> &result)
{
    // A failed fetch or empty page info yields no metadata, which fetched reports as the failure
    // text.
    if (!result || result->isEmpty())
        return std::nullopt;
    LinkMetadata found;
    // Falls back to the requested address when the page reported none.
    found.url = result->url.isEmpty() ? url : result->url;
    found.title = result->displayTitle();
    found.summary = result->description;
    found.imageURL = result->imageURL;
    return found;
}

InlineLinkSession::InlineLinkSession(std::shared_ptr<LinkMetadataFetcher> fetcher,
                                     std::unique_ptr<PageSnapshotter> snapshot, QObject *parent)
    : QObject(parent), m_fetcher(std::move(fetcher)),
      m_snapshot(snapshot ? std::move(snapshot) : std::make_unique<PageSnapshotter>())
{}

InlineLinkSession::~InlineLinkSession()
{
    if (m_fetch)
        m_fetch->cancel();
}

void InlineLinkSession::load(const QString &text)
{
    cancel();
    if (!Clip::isWebURL(text))
        return;
    const std::optional<QUrl> url = url::parse(text);
    // Addresses carrying a user name or password are never fetched and leave the card empty.
    if (!url || !url->userName().isEmpty() || !url->password().isEmpty())
        return;
    if (!m_fetcher) {
        set(std::nullopt, false, AppModelTexts::inlineLinkCardFailed);
        return;
    }
    const StaleGuard::Ticket ticket = m_generation.renew();
    set(std::nullopt, true, std::nullopt);
    // The callback may run after the session is gone; the guarded pointer makes it do nothing
    // then.
    QPointer<InlineLinkSession> self(this);
    const QUrl address = *url;
    m_fetch = m_fetcher->fetch(address, [self, address, ticket](Result<LinkPageInfo> result) {
        if (self)
            self->fetched(address, ticket, result);
    });
}

void InlineLinkSession::cancel()
{
    // Invalidating the ticket first drops any late answer of the cancelled fetch.
    m_generation.cancel();
    if (m_fetch) {
        m_fetch->cancel();
        m_fetch.reset();
    }
    set(std::nullopt, false, std::nullopt);
    m_snapshot->cancel();
}

void InlineLinkSession::fetched(const QUrl &url, StaleGuard::Ticket ticket, const Result<LinkPageInfo> &result)
{
    if (!m_generation.isCurrent(ticket))
        return;
    std::optional<LinkMetadata> metadata = linkMetadataOf(url, result);
    std::optional<QString> error;
    if (!metadata)
        error = AppModelTexts::inlineLinkCardFailed;
    set(std::move(metadata), false, std::move(error));
}

void InlineLinkSession::set(std::optional<LinkMetadata> metadata, bool loading, std::optional<QString> error)
{
    // Emits changed only on a real difference, so repeated cancels stay silent.
    if (m_metadata == metadata && m_loading == loading && m_error == error)
        return;
    m_metadata = std::move(metadata);
    m_loading = loading;
    m_error = std::move(error);
    Q_EMIT changed();
}

} // namespace ostrel

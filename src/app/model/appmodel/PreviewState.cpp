/*
 * Tracks the selected clip, the shown preview and the link card of a previewed web address.
 * select() schedules displayPreview() on the scheduler, with a delay for hovers; displayPreview()
 * swaps the preview and ends the link card. fetchLink() answers from a small metadata cache or
 * starts a fetch, and linkFetched() publishes the result only while its StaleGuard ticket is still
 * current. Published fields change through publish(), which emits only on a real change, and the
 * owned page snapshotter is cancelled along with the link card.
 */
#include "app/model/appmodel/PreviewState.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/InlineLinkSession.h"
#include "app/model/appmodel/Publish.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "core/common/Url.h"

#include <QPointer>

namespace ostrel {

namespace {

constexpr int hoverDelayMs = 160;
// When the cache holds 24 entries, the next insert empties it completely rather than evicting one,
// so it then holds one entry.
constexpr qsizetype linkCacheLimit = 24;

} // namespace

PreviewState::PreviewState(AppModel &model, std::shared_ptr<Scheduler> scheduler,
                           std::shared_ptr<LinkMetadataFetcher> linkFetcher,
                           std::unique_ptr<PageSnapshotter> pageSnapshot)
    : m_model(model), m_scheduler(std::move(scheduler)), m_linkFetcher(std::move(linkFetcher)),
      m_pageSnapshot(std::move(pageSnapshot))
{}

// The hover task and the running fetch are released before the remaining members are destroyed.
PreviewState::~PreviewState()
{
    m_hoverTask.reset();
    m_provider.reset();
}

void PreviewState::setSelectedID(std::optional<QUuid> id)
{
    publish(this, m_selectedID, std::move(id), &PreviewState::selectedIDChanged);
}

void PreviewState::setPreview(std::optional<Clip> clip)
{
    // previewChanged() fires only on a real change, but previewRequested() fires on every call, so
    // setting the same clip again still asks the shell to show it.
    const bool changed = !(m_preview == clip);
    m_preview = std::move(clip);
    if (changed)
        Q_EMIT previewChanged();
    Q_EMIT m_model.previewRequested(m_preview);
}

void PreviewState::setPreviewPinned(bool value)
{
    publish(this, m_previewPinned, value, &PreviewState::previewPinnedChanged);
}

void PreviewState::setPreviewPointerActive(bool value)
{
    publish(this, m_previewPointerActive, value, &PreviewState::previewPointerActiveChanged);
}

void PreviewState::select(const std::optional<Clip> &clip, bool hover)
{
    // While pinned, a hover neither selects nor previews.
    if (hover && m_previewPinned)
        return;
    setSelectedID(clip ? std::optional<QUuid>(clip->id) : std::nullopt);
    // The earlier pending preview is dropped, so only the latest selection is shown.
    m_hoverTask.reset();
    // With automatic preview off, a hover still selects the clip but schedules nothing.
    if (hover && !m_model.preferences().previewAutomatically)
        return;
    QPointer<PreviewState> self(this);
    // Non-hover selections run with a delay of 0; the QPointer makes the task do nothing if this
    // object is gone.
    m_hoverTask = m_scheduler->after(hover ? hoverDelayMs : 0, [self, clip] {
        if (self)
            self->displayPreview(clip);
    });
}

void PreviewState::cancelHover() { m_hoverTask.reset(); }

void PreviewState::displayPreview(const std::optional<Clip> &clip)
{
    const std::optional<QUuid> shown = m_preview ? std::optional<QUuid>(m_preview->id) : std::nullopt;
    const std::optional<QUuid> next = clip ? std::optional<QUuid>(clip->id) : std::nullopt;
    // The comparison is by id only, so the same clip with changed content, or nothing after
    // nothing, leaves the preview as it is.
    if (shown == next)
        return;
    setPreviewPointerActive(false);
    cancelLinkPreview();
    setPreview(clip);
}

void PreviewState::cancelLinkPreview()
{
    if (m_provider) {
        m_provider->cancel();
        m_provider.reset();
    }
    m_link.cancel();
    publish(this, m_linkMetadata, std::nullopt, &PreviewState::linkMetadataChanged);
    publish(this, m_linkLoading, false, &PreviewState::linkLoadingChanged);
    publish(this, m_linkError, std::nullopt, &PreviewState::linkErrorChanged);
    m_pageSnapshot->cancel();
}

void PreviewState::clearPreviewCaches()
{
    m_hoverTask.reset();
    cancelLinkPreview();
    m_linkCache.clear();
    m_pageSnapshot->cancel();
    m_pageSnapshot->clearCache();
}

std::unique_ptr<InlineLinkSession> PreviewState::makeInlineLinkSession(std::unique_ptr<PageSnapshotter> snapshot) const
{
    return std::make_unique<InlineLinkSession>(m_linkFetcher, std::move(snapshot));
}

void PreviewState::fetchLink(Clip clip)
{
    // Only a web address without a user name or password is fetched, so an address with
    // credentials never reaches the fetcher or the cache.
    if (m_model.preferences().linkPreview == Preferences::LinkPreview::off)
        return;
    if (!Clip::isWebURL(clip.text))
        return;
    const std::optional<QUrl> url = url::parse(clip.text);
    if (!url || !url->userName().isEmpty() || !url->password().isEmpty())
        return;

    if (m_provider) {
        m_provider->cancel();
        m_provider.reset();
    }
    // The ticket is taken before anything is published and is carried by the callback, so
    // linkFetched() can tell this fetch from a later one.
    const StaleGuard::Ticket ticket = m_link.renew();
    // Clearing first means a cache hit never shows an earlier error or loading state.
    publish(this, m_linkMetadata, std::nullopt, &PreviewState::linkMetadataChanged);
    publish(this, m_linkError, std::nullopt, &PreviewState::linkErrorChanged);
    publish(this, m_linkLoading, false, &PreviewState::linkLoadingChanged);

    // The cache is keyed by the parsed address; a hit publishes at once, starts no fetch and
    // leaves loading false.
    if (const auto cached = m_linkCache.constFind(*url); cached != m_linkCache.constEnd()) {
        publish(this, m_linkMetadata, std::optional<LinkMetadata>(*cached), &PreviewState::linkMetadataChanged);
        return;
    }

    // Without a fetcher the card stays empty, with no error shown.
    if (!m_linkFetcher)
        return;
    publish(this, m_linkLoading, true, &PreviewState::linkLoadingChanged);
    QPointer<PreviewState> self(this);
    const QUrl address = *url;
    m_provider = m_linkFetcher->fetch(address, [self, address, ticket](Result<LinkPageInfo> result) {
        if (self)
            self->linkFetched(address, ticket, std::move(result));
    });
}

void PreviewState::linkFetched(const QUrl &url, StaleGuard::Ticket ticket, Result<LinkPageInfo> result)
{
    // A result from a replaced or cancelled fetch is dropped here.
    if (!m_link.isCurrent(ticket))
        return;
    // The fetch has ended; its handle goes with the next fetch or cancellation.
    publish(this, m_linkLoading, false, &PreviewState::linkLoadingChanged);
    const std::optional<LinkMetadata> metadata = linkMetadataOf(url, result);
    publish(this, m_linkMetadata, metadata, &PreviewState::linkMetadataChanged);
    // Only successes are cached; a failure publishes the failure text and is fetched again on the
    // next request.
    if (metadata) {
        if (m_linkCache.size() >= linkCacheLimit)
            m_linkCache.clear();
        m_linkCache.insert(url, *metadata);
    } else {
        publish(this, m_linkError, std::optional<QString>(AppModelTexts::linkCardFailed),
                &PreviewState::linkErrorChanged);
    }
}

} // namespace ostrel

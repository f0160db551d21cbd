#include "app/model/appmodel/PreviewState.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/Publish.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "core/common/Url.h"

#include <QPointer>

namespace ostrel {

namespace {

constexpr int hoverDelayMs = 160;
constexpr qsizetype linkCacheLimit = 24;

} // namespace

PreviewState::PreviewState(AppModel &model, std::shared_ptr<Scheduler> scheduler,
                           std::shared_ptr<LinkMetadataFetcher> linkFetcher,
                           std::unique_ptr<PageSnapshotter> pageSnapshot)
    : model_(model), scheduler_(std::move(scheduler)), linkFetcher_(std::move(linkFetcher)),
      pageSnapshot_(std::move(pageSnapshot))
{}

PreviewState::~PreviewState()
{
    hoverTask_.reset();
    provider_.reset();
}

void PreviewState::setSelectedID(std::optional<QUuid> id)
{
    publish(this, selectedID_, std::move(id), &PreviewState::selectedIDChanged);
}

void PreviewState::setPreview(std::optional<Clip> clip)
{
    const bool changed = !(preview_ == clip);
    preview_ = std::move(clip);
    if (changed)
        Q_EMIT previewChanged();
    Q_EMIT model_.previewRequested(preview_);
}

void PreviewState::setPreviewPinned(bool value)
{
    publish(this, previewPinned_, value, &PreviewState::previewPinnedChanged);
}

void PreviewState::setPreviewPointerActive(bool value)
{
    publish(this, previewPointerActive_, value, &PreviewState::previewPointerActiveChanged);
}

void PreviewState::select(const std::optional<Clip> &clip, bool hover)
{
    if (hover && previewPinned_)
        return;
    setSelectedID(clip ? std::optional<QUuid>(clip->id) : std::nullopt);
    hoverTask_.reset();
    if (hover && !model_.preferences().previewAutomatically)
        return;
    QPointer<PreviewState> self(this);
    hoverTask_ = scheduler_->after(hover ? hoverDelayMs : 0, [self, clip] {
        if (self)
            self->displayPreview(clip);
    });
}

void PreviewState::cancelHover() { hoverTask_.reset(); }

void PreviewState::displayPreview(const std::optional<Clip> &clip)
{
    const std::optional<QUuid> shown = preview_ ? std::optional<QUuid>(preview_->id) : std::nullopt;
    const std::optional<QUuid> next = clip ? std::optional<QUuid>(clip->id) : std::nullopt;
    if (shown == next)
        return;
    setPreviewPointerActive(false);
    cancelLinkPreview();
    setPreview(clip);
}

void PreviewState::cancelLinkPreview()
{
    if (provider_) {
        provider_->cancel();
        provider_.reset();
    }
    link_.cancel();
    publish(this, linkMetadata_, std::nullopt, &PreviewState::linkMetadataChanged);
    publish(this, linkLoading_, false, &PreviewState::linkLoadingChanged);
    publish(this, linkError_, std::nullopt, &PreviewState::linkErrorChanged);
    pageSnapshot_->cancel();
}

void PreviewState::clearPreviewCaches()
{
    hoverTask_.reset();
    cancelLinkPreview();
    linkCache_.clear();
    pageSnapshot_->cancel();
    pageSnapshot_->clearCache();
}

void PreviewState::fetchLink(Clip clip)
{
    if (model_.preferences().linkPreview == Preferences::LinkPreview::off)
        return;
    if (!Clip::isWebURL(clip.text))
        return;
    const std::optional<QUrl> url = url::parse(clip.text);
    if (!url || !url->userName().isEmpty() || !url->password().isEmpty())
        return;

    if (provider_) {
        provider_->cancel();
        provider_.reset();
    }
    const StaleGuard::Ticket ticket = link_.renew();
    publish(this, linkMetadata_, std::nullopt, &PreviewState::linkMetadataChanged);
    publish(this, linkError_, std::nullopt, &PreviewState::linkErrorChanged);
    publish(this, linkLoading_, false, &PreviewState::linkLoadingChanged);

    if (const auto cached = linkCache_.constFind(*url); cached != linkCache_.constEnd()) {
        publish(this, linkMetadata_, std::optional<LinkMetadata>(*cached), &PreviewState::linkMetadataChanged);
        return;
    }

    if (!linkFetcher_)
        return;
    publish(this, linkLoading_, true, &PreviewState::linkLoadingChanged);
    QPointer<PreviewState> self(this);
    const QUrl address = *url;
    provider_ = linkFetcher_->fetch(address, [self, address, ticket](Result<LinkPageInfo> result) {
        if (self)
            self->linkFetched(address, ticket, std::move(result));
    });
}

void PreviewState::linkFetched(const QUrl &url, StaleGuard::Ticket ticket, Result<LinkPageInfo> result)
{
    if (!link_.isCurrent(ticket))
        return;
    // The fetch has ended; its handle goes with the next fetch or cancellation.
    publish(this, linkLoading_, false, &PreviewState::linkLoadingChanged);
    std::optional<LinkMetadata> metadata;
    if (result && !result->isEmpty()) {
        LinkMetadata found;
        found.url = result->url.isEmpty() ? url : result->url;
        found.title = result->displayTitle();
        found.summary = result->description;
        found.imageURL = result->imageURL;
        metadata = found;
    }
    publish(this, linkMetadata_, metadata, &PreviewState::linkMetadataChanged);
    if (metadata) {
        if (linkCache_.size() >= linkCacheLimit)
            linkCache_.clear();
        linkCache_.insert(url, *metadata);
    } else {
        publish(this, linkError_, std::optional<QString>(AppModelTexts::linkCardFailed),
                &PreviewState::linkErrorChanged);
    }
}

} // namespace ostrel

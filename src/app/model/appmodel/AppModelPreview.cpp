// Preview and link state.

#include "app/model/appmodel/AppModel.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "core/common/Url.h"
#include "platform/linkmeta/LinkMetadataFetcher.h"
#include "platform/linkmeta/NetworkLinkMetadataFetcher.h"

#include <QPointer>

namespace ostrel {

namespace {

// Delay before a hover selection shows its preview; other selections schedule with 0 ms.
constexpr int hoverDelayMs = 160;
// When this many links are cached, the whole cache is emptied before the next insert, not one
// entry.
constexpr qsizetype linkCacheLimit = 24;

} // namespace

void AppModel::select(const std::optional<Clip> &clip, bool hover)
{
    // While the preview is pinned, hovering neither selects nor previews.
    if (hover && previewPinned_)
        return;
    setSelectedID(clip ? std::optional<QUuid>(clip->id) : std::nullopt);
    hoverTask_.reset();
    if (hover && !preferences_.previewAutomatically)
        return;
    // The task holds a QPointer, so a model destroyed before the delay ends is not touched.
    QPointer<AppModel> self(this);
    hoverTask_ = scheduler_->after(hover ? hoverDelayMs : 0, [self, clip] {
        if (self)
            self->displayPreview(clip);
    });
}

void AppModel::displayPreview(const std::optional<Clip> &clip)
{
    const std::optional<QUuid> shown = preview_ ? std::optional<QUuid>(preview_->id) : std::nullopt;
    const std::optional<QUuid> next = clip ? std::optional<QUuid>(clip->id) : std::nullopt;
    // Reselecting the shown clip keeps its link state instead of cancelling and refetching it.
    if (shown == next)
        return;
    setPreviewPointerActive(false);
    cancelLinkPreview();
    setPreview(clip);
}

void AppModel::cancelLinkPreview()
{
    if (provider_) {
        provider_->cancel();
        provider_.reset();
    }
    // A new generation makes any fetch still in flight stale, because linkFetched drops results
    // whose generation differs.
    linkGeneration_ = QUuid::createUuid();
    publish(linkMetadata_, std::nullopt, &AppModel::linkMetadataChanged);
    publish(linkLoading_, false, &AppModel::linkLoadingChanged);
    publish(linkError_, std::nullopt, &AppModel::linkErrorChanged);
    pageSnapshot_->cancel();
}

void AppModel::clearPreviewCaches()
{
    hoverTask_.reset();
    cancelLinkPreview();
    linkCache_.clear();
    pageSnapshot_->cancel();
    pageSnapshot_->clearCache();
}

void AppModel::fetchLink(Clip clip)
{
    // Nothing is fetched when link preview is off, the text is not a web URL, it does not parse,
    // or it carries a user name or password.
    if (preferences_.linkPreview == Preferences::LinkPreview::off)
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
    const QUuid generation = QUuid::createUuid();
    linkGeneration_ = generation;
    publish(linkMetadata_, std::nullopt, &AppModel::linkMetadataChanged);
    publish(linkError_, std::nullopt, &AppModel::linkErrorChanged);
    publish(linkLoading_, false, &AppModel::linkLoadingChanged);

    // A cached card is shown at once with loading left false.
    if (const auto cached = linkCache_.constFind(*url); cached != linkCache_.constEnd()) {
        publish(linkMetadata_, std::optional<LinkMetadata>(*cached), &AppModel::linkMetadataChanged);
        return;
    }

    publish(linkLoading_, true, &AppModel::linkLoadingChanged);
    if (!services_.linkFetcher)
        services_.linkFetcher = std::make_shared<NetworkLinkMetadataFetcher>();
    QPointer<AppModel> self(this);
    const QUrl address = *url;
    provider_ = services_.linkFetcher->fetch(address, [self, address, generation](Result<LinkPageInfo> result) {
        if (self)
            self->linkFetched(address, generation, std::move(result));
    });
}

void AppModel::linkFetched(const QUrl &url, const QUuid &generation, Result<LinkPageInfo> result)
{
    // A result from an older generation arrives after a newer fetch or a cancellation and is
    // dropped.
    if (generation != linkGeneration_)
        return;
    // The fetch has ended; its handle goes with the next fetch or cancellation.
    publish(linkLoading_, false, &AppModel::linkLoadingChanged);
    std::optional<LinkMetadata> metadata;
    // Only a successful, non-empty page becomes a card; its URL falls back to the requested one.
    // Cards are cached and failures are not, so a failed link is tried again on its next
    // selection.
    if (result && !result->isEmpty()) {
        LinkMetadata found;
        found.url = result->url.isEmpty() ? url : result->url;
        found.title = result->displayTitle();
        found.summary = result->description;
        found.imageURL = result->imageURL;
        metadata = found;
    }
    publish(linkMetadata_, metadata, &AppModel::linkMetadataChanged);
    if (metadata) {
        if (linkCache_.size() >= linkCacheLimit)
            linkCache_.clear();
        linkCache_.insert(url, *metadata);
    } else {
        publish(linkError_, std::optional<QString>(AppModelTexts::linkCardFailed), &AppModel::linkErrorChanged);
    }
}

} // namespace ostrel

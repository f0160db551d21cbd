#pragma once

#include "app/model/appmodel/BackgroundWork.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "core/clip/Clip.h"
#include "platform/linkmeta/LinkMetadataFetcher.h"
#include "platform/scheduler/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace ostrel {

class AppModel;

// The selected clip, the preview that shows it (hovered, pinned or chosen)
// and the link card of a previewed web address. Owned by the model
// (AppModel::previewState()).
class PreviewState : public QObject {
    Q_OBJECT
public:
    PreviewState(AppModel &model, std::shared_ptr<Scheduler> scheduler,
                 std::shared_ptr<LinkMetadataFetcher> linkFetcher, std::unique_ptr<PageSnapshotter> pageSnapshot);
    ~PreviewState() override;

    // Selects a clip (or nothing) and previews it: a hover after 160 ms and only
    // while automatic preview is on; a pinned preview ignores hovers.
    void select(const std::optional<Clip> &clip, bool hover);
    void displayPreview(const std::optional<Clip> &clip);
    // Drops the pending hover preview (the pointer left the row or reached the preview).
    void cancelHover();
    void fetchLink(Clip clip);
    void cancelLinkPreview();
    // Stops the pending hover and the link fetch and empties the link and snapshot caches.
    void clearPreviewCaches();
    const QHash<QUrl, LinkMetadata> &linkCache() const { return linkCache_; }
    PageSnapshotter &pageSnapshot() const { return *pageSnapshot_; }

    // Sends a pointer position of the native menu's hover tracking (none ends it).
    void sendMenuPreviewPointer(std::optional<QPointF> point) { Q_EMIT menuPreviewPointer(point); }

    // Published state.
    std::optional<QUuid> selectedID() const { return selectedID_; }
    void setSelectedID(std::optional<QUuid> id);
    // The previewed clip; setting it also asks the shell to show it (AppModel::previewRequested).
    const std::optional<Clip> &preview() const { return preview_; }
    void setPreview(std::optional<Clip> clip);
    bool previewPinned() const { return previewPinned_; }
    void setPreviewPinned(bool value);
    bool previewPointerActive() const { return previewPointerActive_; }
    void setPreviewPointerActive(bool value);
    const std::optional<LinkMetadata> &linkMetadata() const { return linkMetadata_; }
    bool linkLoading() const { return linkLoading_; }
    const std::optional<QString> &linkError() const { return linkError_; }

Q_SIGNALS:
    void selectedIDChanged();
    void previewChanged();
    void previewPinnedChanged();
    void previewPointerActiveChanged();
    void menuPreviewPointer(std::optional<QPointF> point);
    void linkMetadataChanged();
    void linkLoadingChanged();
    void linkErrorChanged();

private:
    void linkFetched(const QUrl &url, StaleGuard::Ticket ticket, Result<LinkPageInfo> result);

    AppModel &model_;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<LinkMetadataFetcher> linkFetcher_;
    std::unique_ptr<PageSnapshotter> pageSnapshot_;
    std::optional<QUuid> selectedID_;
    std::optional<Clip> preview_;
    bool previewPinned_ = false;
    bool previewPointerActive_ = false;
    std::optional<LinkMetadata> linkMetadata_;
    bool linkLoading_ = false;
    std::optional<QString> linkError_;
    QHash<QUrl, LinkMetadata> linkCache_;
    TaskHandle hoverTask_;
    std::unique_ptr<LinkFetch> provider_;
    StaleGuard link_;
};

} // namespace ostrel

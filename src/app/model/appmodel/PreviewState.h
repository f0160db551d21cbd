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
class InlineLinkSession;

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
    const QHash<QUrl, LinkMetadata> &linkCache() const { return m_linkCache; }
    PageSnapshotter &pageSnapshot() const { return *m_pageSnapshot; }
    // Self-check operation: a link metadata loader apart from the link card,
    // over the model's fetcher, with `snapshot` as its own page snapshotter.
    std::unique_ptr<InlineLinkSession> makeInlineLinkSession(std::unique_ptr<PageSnapshotter> snapshot) const;

    // Sends a pointer position of the native menu's hover tracking (none ends it).
    void sendMenuPreviewPointer(std::optional<QPointF> point) { Q_EMIT menuPreviewPointer(point); }

    // Published state.
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<QUuid> id);
    // The previewed clip; setting it also asks the shell to show it (AppModel::previewRequested).
    const std::optional<Clip> &preview() const { return m_preview; }
    void setPreview(std::optional<Clip> clip);
    bool previewPinned() const { return m_previewPinned; }
    void setPreviewPinned(bool value);
    bool previewPointerActive() const { return m_previewPointerActive; }
    void setPreviewPointerActive(bool value);
    const std::optional<LinkMetadata> &linkMetadata() const { return m_linkMetadata; }
    bool linkLoading() const { return m_linkLoading; }
    const std::optional<QString> &linkError() const { return m_linkError; }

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

    AppModel &m_model;
    std::shared_ptr<Scheduler> m_scheduler;
    std::shared_ptr<LinkMetadataFetcher> m_linkFetcher;
    std::unique_ptr<PageSnapshotter> m_pageSnapshot;
    std::optional<QUuid> m_selectedID;
    std::optional<Clip> m_preview;
    bool m_previewPinned = false;
    bool m_previewPointerActive = false;
    std::optional<LinkMetadata> m_linkMetadata;
    bool m_linkLoading = false;
    std::optional<QString> m_linkError;
    QHash<QUrl, LinkMetadata> m_linkCache;
    TaskHandle m_hoverTask;
    std::unique_ptr<LinkFetch> m_provider;
    StaleGuard m_link;
};

} // namespace ostrel

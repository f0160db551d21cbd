#pragma once

#include "core/clip/Clip.h"
#include "core/clip/CollectionPage.h"
#include "core/clip/HistoryGrouping.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace ostrel {

class AppModel;

// The history library page's own state (no widgets): the search text, the kind
// filter, the open group, the highlighted group, the batch of the group list
// and the selected clip, with the lists derived from the model and the rules
// that keep them consistent whenever the clips, the search, the kind or the
// group size change. Nothing is stored; a new page starts afresh.
//
// The filtered, sorted history (`items`) is cached for one list of clips, one
// search text and one kind; the search goes through the model's search index.
class HistoryLibraryState : public QObject {
    Q_OBJECT
public:
    // The kind filter value that lists every kind.
    static inline const QString allKinds = QStringLiteral("all");

    explicit HistoryLibraryState(AppModel &model, QObject *parent = nullptr);
    ~HistoryLibraryState() override;

    AppModel &model() const { return model_; }

    // --- Fields ---------------------------------------------------------------------------
    const QString &query() const { return query_; }
    // A changed text shows the first group of the matches.
    void setQuery(const QString &text);
    const QString &kind() const { return kind_; }
    // "all" or a kind's stored name; a changed kind shows its first group.
    void setKind(const QString &kind);
    const std::optional<QUuid> &selected() const { return selected_; }
    void setSelected(const std::optional<QUuid> &id);
    // The stored group index (it may lie beyond the groups until reconciled).
    qsizetype page() const { return page_; }
    // Shows another group (the picker): a changed page is reconciled.
    void setPage(qsizetype page);
    bool groupOpen() const { return groupOpen_; }
    qsizetype folderPage() const { return folderPage_; }
    qsizetype selectedGroup() const { return selectedGroup_; }
    // The pointer entered a group row.
    void highlightGroup(qsizetype group);

    // --- Derived values -------------------------------------------------------------------
    // The history clips listed: no templates, matching the search and the kind,
    // newest use first (stable).
    const QList<Clip> &items() const;
    // The clips of the shown group of `items`.
    QList<Clip> visibleItems() const;
    bool showsGroups() const { return !groupOpen_ && query_.isEmpty(); }
    // The group size preference (absent: the default).
    std::optional<int> groupSize() const;
    HistoryGrouping grouping() const;
    // G: 0 for no items, else the number of groups.
    qsizetype groupCount() const;
    CollectionPage folderBatch() const;
    // The selected clip when it is one of `visibleItems` and the clip list shows.
    std::optional<Clip> selectedClip() const;

    // Clamps the page, the batch and the highlighted group and keeps or replaces the selection.
    void reconcileSelection();

    // --- Transitions ----------------------------------------------------------------------
    // Opens group `group` (a click on a group row, Return or the right arrow).
    void openGroup(qsizetype group);
    // Leaves the open group for the group list, with that group highlighted.
    void leaveGroup();
    // The arrow keys of the group list: moves the highlight by one, showing its batch.
    void moveGroupHighlight(int step);
    // The batch buttons of the group list: shows batch `batch` and highlights its first group.
    void showBatch(qsizetype batch);
    // The arrow keys of the clip list: the row above or below the selected one, within the group.
    void moveSelection(int step);

    // How many times `items` was computed (for tests and benchmarks).
    int itemsComputed() const { return itemsComputed_; }

Q_SIGNALS:
    // Any field or derived list changed (emitted once per change).
    void changed();
    // The selection changed (the clip list scrolls to it).
    void selectedChanged();
    // The shown group changed (the clip list scrolls to its first row).
    void pageChanged();

private:
    // Rebuilds `items` when the clips, the search or the kind changed since.
    void refreshItems() const;
    // reconcileSelection without the change signals (the caller emits them).
    void reconcile();
    void clipsChanged();
    void preferencesChanged();
    void setSelectedQuietly(const std::optional<QUuid> &id);
    void setPageQuietly(qsizetype page);
    // Emits what changed since the last emission.
    void notify();

    AppModel &model_;
    QString query_;
    QString kind_ = allKinds;
    std::optional<QUuid> selected_;
    qsizetype page_ = 0;
    bool groupOpen_ = false;
    qsizetype folderPage_ = 0;
    qsizetype selectedGroup_ = 0;
    std::optional<int> lastGroupSize_;

    // The cache of `items` and what it was computed for.
    mutable QList<Clip> items_;
    mutable QList<QUuid> itemIds_;
    mutable bool itemsValid_ = false;
    mutable QString itemsQuery_;
    mutable QString itemsKind_;
    mutable int itemsComputed_ = 0;

    bool selectedDirty_ = false;
    bool pageDirty_ = false;
};

} // namespace ostrel

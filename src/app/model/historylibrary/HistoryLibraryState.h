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

class ClipSearchIndex;
class HistoryStore;
class PreferenceState;

// The history library page's own state (no widgets): the search text, the kind
// filter, the open group, the highlighted group, the batch of the group list
// and the selected clip, with the lists derived from the model and the rules
// that keep them consistent whenever the clips, the search, the kind or the
// group size change. Nothing is stored; a new page starts afresh.
//
// The filtered, sorted history (`items`) is cached for one list of clips, one
// search text and one kind; the search goes through `searchIndex` (the one the
// palette keeps of the same clips).
class HistoryLibraryState : public QObject {
    Q_OBJECT
public:
    // The kind filter value that lists every kind.
    static inline const QString allKinds = QStringLiteral("all");

    // Lists the clips of `history`, grouped by the group size of `preferences`.
    HistoryLibraryState(const HistoryStore &history, const PreferenceState &preferences, ClipSearchIndex &searchIndex,
                        QObject *parent = nullptr);
    ~HistoryLibraryState() override;

    // --- Fields ---------------------------------------------------------------------------
    const QString &query() const { return m_query; }
    // A changed text shows the first group of the matches.
    void setQuery(const QString &text);
    const QString &kind() const { return m_kind; }
    // "all" or a kind's stored name; a changed kind shows its first group.
    void setKind(const QString &kind);
    const std::optional<QUuid> &selected() const { return m_selected; }
    void setSelected(const std::optional<QUuid> &id);
    // The stored group index (it may lie beyond the groups until reconciled).
    qsizetype page() const { return m_page; }
    // Shows another group (the picker): a changed page is reconciled.
    void setPage(qsizetype page);
    bool groupOpen() const { return m_groupOpen; }
    qsizetype folderPage() const { return m_folderPage; }
    qsizetype selectedGroup() const { return m_selectedGroup; }
    // The pointer entered a group row.
    void highlightGroup(qsizetype group);

    // --- Derived values -------------------------------------------------------------------
    // The history clips listed: no templates, matching the search and the kind,
    // newest use first (stable).
    const QList<Clip> &items() const;
    // The clips of the shown group of `items`.
    QList<Clip> visibleItems() const;
    // The ids of `visibleItems`, in order.
    QList<QUuid> visibleIds() const;
    bool showsGroups() const { return !m_groupOpen && m_query.isEmpty(); }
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
    int itemsComputed() const { return m_itemsComputed; }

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

    const HistoryStore &m_history;
    const PreferenceState &m_preferences;
    ClipSearchIndex &m_searchIndex;
    QString m_query;
    QString m_kind = allKinds;
    std::optional<QUuid> m_selected;
    qsizetype m_page = 0;
    bool m_groupOpen = false;
    qsizetype m_folderPage = 0;
    qsizetype m_selectedGroup = 0;
    std::optional<int> m_lastGroupSize;

    // The cache of `items` and what it was computed for.
    mutable QList<Clip> m_items;
    mutable QList<QUuid> m_itemIds;
    mutable bool m_itemsValid = false;
    mutable QString m_itemsQuery;
    mutable QString m_itemsKind;
    mutable int m_itemsComputed = 0;

    bool m_selectedDirty = false;
    bool m_pageDirty = false;
};

} // namespace ostrel

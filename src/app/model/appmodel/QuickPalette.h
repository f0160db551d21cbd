#pragma once

#include "core/clip/Clip.h"
#include "core/clip/ClipSearch.h"
#include "core/clip/CollectionPage.h"
#include "core/clip/HistoryGrouping.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace ostrel {

class AppModel;

// The state of the quick palette: the search text, the scope (history or
// templates), the open history group or folder, the paging and the keyboard
// requests, with the operations the palette's keys and clicks call. Owned by
// the model (AppModel::palette()); the selected clip lives in PreviewState.
class QuickPalette : public QObject {
    Q_OBJECT
public:
    explicit QuickPalette(AppModel &model);
    ~QuickPalette() override;

    // The searchable list shown by the quick palette and the history views:
    // searched once and kept until the clips, the preferences, the search text,
    // the scope or the open folder change, so every reader of one refresh (the
    // count, the page, the items, the grouping) shares one search pass.
    QList<Clip> filtered() const;
    // The same list searched afresh (what filtered() keeps).
    QList<Clip> search() const;
    // The number of search passes so far (tests and benchmarks).
    quint64 searchPasses() const { return m_searchPasses; }
    // The search texts of the clips searched so far, kept while the clips stay
    // as they are (dropped with the clip, rebuilt when its searchable fields change).
    const ClipSearchIndex &searchIndex() const { return m_searchIndex; }
    // The same index for the model's other searches of the history (the history library).
    ClipSearchIndex &sharedSearchIndex() const { return m_searchIndex; }

    // Stores the search text; a changed text resets the paging and closes an open group.
    void setQuery(const QString &text);
    void setQuickPageCapacity(int rows);
    void requestQuickKeyboardScroll();
    void requestSearchFocus();
    bool showsQuickHistoryGroups() const;
    bool showsQuickFolders() const;
    HistoryGrouping quickGrouping() const;
    CollectionPage quickCollectionPage() const;
    QList<Clip> quickItems() const;
    QList<Clip> visibleQuickItems() const;
    std::optional<Clip> selectedQuickClip() const;
    void switchQuickScope(bool templates);
    void enterHistoryGroup(std::optional<int> index);
    void leaveHistoryGroup();
    void changeHistoryPage(int index);
    void changeQuickListPage(int page);
    // Puts quickListPage on the page quickCollectionPage() shows (clamped to
    // the pages that exist), touching nothing else.
    void clampQuickListPage();
    void enterQuickFolder(const std::optional<QString> &name);
    void leaveQuickFolder();
    void moveSelection(int step);
    // Self-check operation: selects a row of the group list (none: no row),
    // leaving the list page as it is.
    void setSelectedHistoryGroup(std::optional<int> index);
    void activateQuickSelection(bool plain);

    // Published state.
    const QString &query() const { return m_query; }
    int searchFocusRequest() const { return m_searchFocusRequest; }
    int quickKeyboardScrollRequest() const { return m_quickKeyboardScrollRequest; }
    int quickListPage() const { return m_quickListPage; }
    int quickPageCapacity() const { return m_quickPageCapacity; }
    int quickHistoryPage() const { return m_quickHistoryPage; }
    bool quickHistoryGroupOpen() const { return m_quickHistoryGroupOpen; }
    std::optional<int> selectedHistoryGroup() const { return m_selectedHistoryGroup; }
    bool templateScope() const { return m_templateScope; }
    const std::optional<QString> &quickFolder() const { return m_quickFolder; }
    const std::optional<QString> &selectedFolder() const { return m_selectedFolder; }

Q_SIGNALS:
    void queryChanged();
    void searchFocusRequestChanged();
    void quickKeyboardScrollRequestChanged();
    void quickListPageChanged();
    void quickPageCapacityChanged();
    void quickHistoryPageChanged();
    void quickHistoryGroupOpenChanged();
    void selectedHistoryGroupChanged();
    void templateScopeChanged();
    void quickFolderChanged();
    void selectedFolderChanged();

private:
    void selectFirst(const QList<Clip> &list);
    void dropFiltered() { m_filtered.reset(); }

    AppModel &m_model;
    mutable ClipSearchIndex m_searchIndex;
    mutable std::optional<QList<Clip>> m_filtered;
    mutable quint64 m_searchPasses = 0;
    QString m_query;
    int m_searchFocusRequest = 0;
    int m_quickKeyboardScrollRequest = 0;
    int m_quickListPage = 0;
    int m_quickPageCapacity = 10;
    int m_quickHistoryPage = 0;
    bool m_quickHistoryGroupOpen = false;
    std::optional<int> m_selectedHistoryGroup;
    bool m_templateScope = false;
    std::optional<QString> m_quickFolder;
    std::optional<QString> m_selectedFolder;
};

} // namespace ostrel

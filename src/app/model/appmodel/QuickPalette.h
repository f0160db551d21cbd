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
    quint64 searchPasses() const { return searchPasses_; }
    // The search texts of the clips searched so far, kept while the clips stay
    // as they are (dropped with the clip, rebuilt when its searchable fields change).
    const ClipSearchIndex &searchIndex() const { return searchIndex_; }
    // The same index for the model's other searches of the history (the history library).
    ClipSearchIndex &sharedSearchIndex() const { return searchIndex_; }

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
    void activateQuickSelection(bool plain);

    // Published state.
    const QString &query() const { return query_; }
    int searchFocusRequest() const { return searchFocusRequest_; }
    int quickKeyboardScrollRequest() const { return quickKeyboardScrollRequest_; }
    int quickListPage() const { return quickListPage_; }
    int quickPageCapacity() const { return quickPageCapacity_; }
    int quickHistoryPage() const { return quickHistoryPage_; }
    bool quickHistoryGroupOpen() const { return quickHistoryGroupOpen_; }
    std::optional<int> selectedHistoryGroup() const { return selectedHistoryGroup_; }
    bool templateScope() const { return templateScope_; }
    const std::optional<QString> &quickFolder() const { return quickFolder_; }
    const std::optional<QString> &selectedFolder() const { return selectedFolder_; }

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
    void dropFiltered() { filtered_.reset(); }

    AppModel &model_;
    mutable ClipSearchIndex searchIndex_;
    mutable std::optional<QList<Clip>> filtered_;
    mutable quint64 searchPasses_ = 0;
    QString query_;
    int searchFocusRequest_ = 0;
    int quickKeyboardScrollRequest_ = 0;
    int quickListPage_ = 0;
    int quickPageCapacity_ = 10;
    int quickHistoryPage_ = 0;
    bool quickHistoryGroupOpen_ = false;
    std::optional<int> selectedHistoryGroup_;
    bool templateScope_ = false;
    std::optional<QString> quickFolder_;
    std::optional<QString> selectedFolder_;
};

} // namespace ostrel

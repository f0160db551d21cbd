#pragma once

#include "app/views/historylibrary/HistoryLibrarySeams.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ostrel {

class AppModel;
class HistoryClipListView;
class HistoryGroupList;
class HistoryGroupPicker;
class HistoryLibraryHeader;
class HistoryLibraryState;
class HistoryPreviewPane;

// The split of the history page: the list pane takes (W − 1) × 0.6, a one
// pixel divider follows and the preview pane takes the rest.
class HistoryLibrarySplit : public QWidget {
    Q_OBJECT
public:
    HistoryLibrarySplit(QWidget *listPane, QWidget *previewPane, QWidget *parent = nullptr);
    // The list pane's width for a split `width` wide.
    static int listWidth(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *list_;
    QWidget *preview_;
};

// The history library page of the settings window ("履歴一覧"): the header,
// the paste and storage notices, and the split of the list pane (group list or
// clip list, with the group picker) and the preview pane. Made with the shared
// model; its state starts afresh with every page.
class HistoryLibraryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryLibraryView(AppModel &model, HistoryLibrarySeams seams = {}, QWidget *parent = nullptr);
    ~HistoryLibraryView() override;

    HistoryLibraryState &state() const { return *state_; }
    HistoryLibraryHeader *header() const { return header_; }
    HistoryGroupList *groupList() const { return groupList_; }
    HistoryClipListView *clipList() const { return clipList_; }
    HistoryGroupPicker *picker() const { return picker_; }
    HistoryPreviewPane *previewPane() const { return previewPane_; }
    HistoryLibrarySplit *split() const { return split_; }
    QWidget *listPane() const { return listPane_; }
    QWidget *bar() const { return bar_; }
    QToolButton *backButton() const { return back_; }
    QPushButton *pasteNotice() const { return pasteNotice_; }
    QWidget *storageNotice() const { return storageNotice_; }
    QLabel *storageText() const { return storageText_; }
    QPushButton *reconnectButton() const { return reconnect_; }
    QWidget *emptyContent() const { return empty_; }
    QLabel *emptyTitle() const { return emptyTitle_; }
    QLabel *emptyDescription() const { return emptyDescription_; }
    QStackedWidget *content() const { return content_; }

    // Brings every part up to the state and the model.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshNotices();
    void openedGroup();

    AppModel &model_;
    HistoryLibrarySeams seams_;
    std::unique_ptr<HistoryLibraryState> state_;
    HistoryLibraryHeader *header_;
    QPushButton *pasteNotice_;
    QWidget *storageNotice_;
    QLabel *storageText_;
    QPushButton *reconnect_;
    QWidget *listPane_;
    QWidget *bar_;
    QToolButton *back_;
    HistoryGroupPicker *picker_;
    QStackedWidget *content_;
    QWidget *empty_;
    QLabel *emptyTitle_;
    QLabel *emptyDescription_;
    HistoryGroupList *groupList_;
    HistoryClipListView *clipList_;
    HistoryPreviewPane *previewPane_;
    HistoryLibrarySplit *split_;
    bool shownOnce_ = false;
};

} // namespace ostrel

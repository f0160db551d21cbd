#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/views/historylibrary/HistoryLibraryModel.h"
#include "app/views/historylibrary/HistoryLibrarySeams.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace ostrel {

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
    QWidget *m_list;
    QWidget *m_preview;
};

// The history library page of the settings window ("履歴一覧"): the header,
// the paste and storage notices, and the split of the list pane (group list or
// clip list, with the group picker) and the preview pane. Made with the parts
// of the model it reads; its state starts afresh with every page.
class HistoryLibraryView : public QWidget {
    Q_OBJECT
public:
    // `services`: the PNG export's file chooser and its failure alert.
    HistoryLibraryView(HistoryLibraryModel model, ViewServices services, HistoryLibrarySeams seams = {},
                       QWidget *parent = nullptr);
    ~HistoryLibraryView() override;

    HistoryLibraryState &state() const { return *m_state; }
    HistoryLibraryHeader *header() const { return m_header; }
    HistoryGroupList *groupList() const { return m_groupList; }
    HistoryClipListView *clipList() const { return m_clipList; }
    HistoryGroupPicker *picker() const { return m_picker; }
    HistoryPreviewPane *previewPane() const { return m_previewPane; }
    HistoryLibrarySplit *split() const { return m_split; }
    QWidget *listPane() const { return m_listPane; }
    QWidget *bar() const { return m_bar; }
    QToolButton *backButton() const { return m_back; }
    QPushButton *pasteNotice() const { return m_pasteNotice; }
    QWidget *storageNotice() const { return m_storageNotice; }
    QLabel *storageText() const { return m_storageText; }
    QPushButton *reconnectButton() const { return m_reconnect; }
    QWidget *emptyContent() const { return m_empty; }
    QLabel *emptyTitle() const { return m_emptyTitle; }
    QLabel *emptyDescription() const { return m_emptyDescription; }
    QStackedWidget *content() const { return m_content; }

    // Brings every part up to the state and the model.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The parts of the page, top to bottom; the list and preview panes go into the split.
    void buildPasteNotice(QVBoxLayout *page);
    void buildStorageNotice(QVBoxLayout *page);
    void buildListPane();
    QWidget *buildEmptyContent();
    QWidget *buildPreviewPane();
    // What the page follows: the state, the preferences, the notices and the storage.
    void followState();
    // The palette of a secondary text inside `widget`.
    QPalette secondaryPalette(const QWidget *widget) const;

    void refreshNotices();
    void openedGroup();

    HistoryLibraryModel m_model;
    ViewServices m_services;
    HistoryLibrarySeams m_seams;
    std::unique_ptr<HistoryLibraryState> m_state;
    HistoryLibraryHeader *m_header;
    QPushButton *m_pasteNotice;
    QWidget *m_storageNotice;
    QLabel *m_storageText;
    QPushButton *m_reconnect;
    QWidget *m_listPane;
    QWidget *m_bar;
    QToolButton *m_back;
    HistoryGroupPicker *m_picker;
    QStackedWidget *m_content;
    QWidget *m_empty;
    QLabel *m_emptyTitle;
    QLabel *m_emptyDescription;
    HistoryGroupList *m_groupList;
    HistoryClipListView *m_clipList;
    HistoryPreviewPane *m_previewPane;
    HistoryLibrarySplit *m_split;
    bool m_shownOnce = false;
};

} // namespace ostrel

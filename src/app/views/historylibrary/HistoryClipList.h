#pragma once

#include "app/views/historylibrary/HistoryLibraryModel.h"
#include "app/views/historylibrary/HistoryLibrarySeams.h"
#include "core/clip/Clip.h"

#include <QFont>
#include <QListView>
#include <QStyledItemDelegate>

namespace ostrel {

class ClipSubsetModel;
class HistoryLibraryState;
class HistoryListModel;

// Paints one clip row from its roles: the kind icon (through the seams'
// painter), the title in `titleFont`, the age, and the highlight of the
// current row (ClipListModel::CurrentRole). No widget per row.
class HistoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    HistoryRowDelegate(const HistoryLibrarySeams &seams, QFont titleFont, QObject *parent = nullptr);

    // The titles' font (the content font of the preferences).
    void setTitleFont(const QFont &font) { m_titleFont = font; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const HistoryLibrarySeams &m_seams;
    QFont m_titleFont;
};

// The clip list: a list view over the shown group (the rows of the
// application's history list that the page state lists, the selected one
// current) with hover selection, a click that
// pastes, the context menu of a row and the keys of the clip list. The model
// parts, the state and the seams outlive the list.
class HistoryClipListView : public QListView {
    Q_OBJECT
public:
    HistoryClipListView(const HistoryLibraryModel &model, HistoryLibraryState &state, const HistoryLibrarySeams &seams,
                        QWidget *parent = nullptr);

    // The whole history (the application's one list), and the rows shown
    // (the shown group of it): taken when first asked for (a page that lists
    // groups lists no clips).
    HistoryListModel *history() const;
    ClipSubsetModel *rows() const;
    // Scrolls the row of the clip with `id` into view.
    void reveal(const QUuid &id);
    // Takes the shown group from the state (after it changed).
    void refresh();
    // The context menu of a row, as it would open now (the caller owns it).
    QMenu *contextMenuFor(const Clip &clip);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void hover(const QPoint &position);

    const HistoryLibraryModel &m_model;
    HistoryLibraryState &m_state;
    const HistoryLibrarySeams &m_seams;
    void makeRows();

    HistoryRowDelegate *m_delegate;
    HistoryListModel *m_history = nullptr;
    ClipSubsetModel *m_rows = nullptr;
    QPersistentModelIndex m_pressed;
};

} // namespace ostrel

#pragma once

#include "app/views/historylibrary/HistoryLibrarySeams.h"
#include "core/clip/Clip.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

namespace ostrel {

class AppModel;
class HistoryLibraryState;

// The rows of the clip list: the clips of the shown group, each with its title
// cut to a bounded prefix once (a title may be a 100 KiB line).
class HistoryRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };

    // Titles longer than this many user-perceived characters are cut before any measurement.
    static constexpr qsizetype titleGraphemes = 240;

    explicit HistoryRowModel(QObject *parent = nullptr);

    // Brings the rows to `clips`: a changed list of ids resets the rows, the
    // same ids with changed clips only repaint those.
    void setClips(const QList<Clip> &clips);
    const Clip &clipAt(int row) const { return m_rows[std::size_t(row)].clip; }
    const QString &titleAt(int row) const { return m_rows[std::size_t(row)].title; }
    const QString &symbolAt(int row) const { return m_rows[std::size_t(row)].symbol; }
    int rowOf(const QUuid &id) const;

    // The row's title: the name, the first line of the text or the kind (a
    // nameless SVG shows its fixed title), cut to `titleGraphemes`.
    static QString boundedTitle(const Clip &clip);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        Clip clip;
        QString title;
        QString symbol;
    };
    std::vector<Row> m_rows;
};

// Paints one clip row: the kind icon, the title in the content font, the age,
// and the highlight of the selected clip. No widget per row.
class HistoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    HistoryRowDelegate(AppModel &model, HistoryLibraryState &state, const HistoryLibrarySeams &seams,
                       QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    AppModel &m_model;
    HistoryLibraryState &m_state;
    const HistoryLibrarySeams &m_seams;
};

// The clip list: a list view over the shown group with hover selection, a click
// that pastes, the context menu of a row and the keys of the clip list.
class HistoryClipListView : public QListView {
    Q_OBJECT
public:
    HistoryClipListView(AppModel &model, HistoryLibraryState &state, const HistoryLibrarySeams &seams,
                        QWidget *parent = nullptr);

    HistoryRowModel *rows() const { return m_rows; }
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

    AppModel &m_model;
    HistoryLibraryState &m_state;
    const HistoryLibrarySeams &m_seams;
    HistoryRowModel *m_rows;
    QPersistentModelIndex m_pressed;
};

} // namespace ostrel

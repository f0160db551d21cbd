#pragma once

#include "app/views/templates/TemplateDrag.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QPoint>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace ostrel {

// One row of the template page: a folder or a template.
struct TemplateRow {
    QString title;
    QString subtitle;
    QString symbol;
    std::optional<QString> dragValue; // absent: no drag handle, no drops
    TemplateDrag::Type dragType = TemplateDrag::Type::item;
    QString key; // the folder name or the template id
};

class TemplateRowModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { subtitleRole = Qt::UserRole + 1, symbolRole, draggableRole, keyRole };

    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<TemplateRow> rows);
    const QList<TemplateRow> &rows() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<TemplateRow> m_rows;
};

// The list of rows of the template page (built lazily as rows scroll into
// view): each row 49 high with its icon (which is the drag handle of an
// arranging row), title, subtitle and chevron. A drag over a row shows an
// insertion line at its top (pointer above half the row's height) or bottom
// (from half down); a drop hands the data and the side to `dropHandler`.
class TemplateRowList : public QListView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 49;
    static constexpr int iconColumn = 12 + 38;
    static constexpr qreal dragDistance = 4;

    explicit TemplateRowList(QWidget *parent = nullptr);

    TemplateRowModel &rows() const { return *m_model; }
    void setRows(QList<TemplateRow> rows);

    // The named symbol (the previews' symbol table) in `color`, cached.
    QPixmap symbol(const QString &name, int size, const QColor &color) const;
    // A row's icon: the symbol on a faint 26 by 26 rounded tile.
    QPixmap glyph(const QString &name, const QColor &color) const;
    // What a drag of a row shows under the pointer: its symbol, 32 by 32.
    QPixmap dragImage(const QString &name) const;

    // Whether a drop at `y` (in the row's own coordinates) goes after the row.
    static bool dropsAfter(qreal y, qreal height) { return y >= height * 0.5; }

    // The row's drop action: row index, the dropped data, after → taken on.
    std::function<bool(int row, const QMimeData *mime, bool after)> dropHandler;

    // The row under the insertion line and its side, while a drag hovers.
    std::optional<std::pair<int, bool>> insertion() const { return m_insertion; }
    int hoveredRow() const { return m_hovered; }

Q_SIGNALS:
    // A click on the row or its icon.
    void rowActivated(int row);
    void rowContextMenu(int row, QPoint globalPosition);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool accepts(int row, const QMimeData *mime) const;
    // The row under `position` and the side, or nothing.
    std::optional<std::pair<int, bool>> target(QPoint position, const QMimeData *mime) const;
    void setInsertion(std::optional<std::pair<int, bool>> value);
    // A transparent square of `side` at the list's pixel ratio.
    QPixmap blank(int side) const;

    TemplateRowModel *m_model;
    std::optional<QPoint> m_pressStart; // a press on a handle
    int m_pressRow = -1;
    bool m_pressOnRow = false;
    int m_hovered = -1;
    std::optional<std::pair<int, bool>> m_insertion;
    mutable QHash<QString, QPixmap> m_symbols;
};

} // namespace ostrel

#pragma once

#include "app/model/itemmodels/ClipSubsetModel.h"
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

// What a row of the template page shows, beside its title (Qt::DisplayRole).
namespace TemplateRowRole {
enum : int {
    subtitle = Qt::UserRole + 100,
    symbol,
    dragValue, // the drag data's value; absent (invalid) for a row without a handle
    dragType, // TemplateDrag::Type
    key,
};
} // namespace TemplateRowRole

// The folder rows of the template page (folders are no clips: a short list made anew).
class TemplateFolderModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<TemplateRow> rows);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<TemplateRow> m_rows;
};

// The template rows of the template page: the templates of a folder or of a
// search, read from the template list model.
class TemplateClipRows final : public ClipSubsetModel {
    Q_OBJECT
public:
    using ClipSubsetModel::ClipSubsetModel;
    // A search's rows name their folder; arranged rows (a folder, no search) have a drag handle.
    void setLayout(bool search, bool arranging);
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    bool m_search = false;
    bool m_arranging = false;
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

    explicit TemplateRowList(ClipListModel &templates, QWidget *parent = nullptr);

    // Shows folder rows.
    void showFolders(QList<TemplateRow> rows);
    // Shows the templates of `ids` in that order.
    void showTemplates(const QList<QUuid> &ids, bool search, bool arranging);
    // The row as the list shows it now; the rows shown.
    TemplateRow rowAt(int row) const;
    QList<TemplateRow> shownRows() const;
    TemplateFolderModel &folderRows() const { return *m_folders; }
    TemplateClipRows &templateRows() const { return *m_templates; }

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

    void showModel(QAbstractItemModel *rows);

    TemplateFolderModel *m_folders;
    TemplateClipRows *m_templates;
    std::optional<QPoint> m_pressStart; // a press on a handle
    int m_pressRow = -1;
    bool m_pressOnRow = false;
    int m_hovered = -1;
    std::optional<std::pair<int, bool>> m_insertion;
    mutable QHash<QString, QPixmap> m_symbols;
};

} // namespace ostrel

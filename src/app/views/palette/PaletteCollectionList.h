#pragma once

#include "app/views/palette/PalettePointerList.h"
#include <QAbstractListModel>

#include <QStyledItemDelegate>

#include <optional>

namespace ostrel {

// One row of the palette's group or folder list.
struct PaletteCollection {
    QString title;
    std::optional<QString> count; // a folder's number of templates; groups show none
    friend bool operator==(const PaletteCollection &, const PaletteCollection &) = default;
};

// The rows of the palette's group or folder list (the page shown) and which of
// them is highlighted. Rows that stay the same are kept (a changed highlight
// repaints two rows).
class PaletteCollectionModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        CountRole = Qt::UserRole + 1, // QString; absent for a row without a count
        CurrentRole, // bool: the highlighted row
    };

    using QAbstractListModel::QAbstractListModel;

    // Shows `rows`, the one at `current` highlighted (none: no row is).
    void setRows(const QList<PaletteCollection> &rows, std::optional<int> current);
    const QList<PaletteCollection> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<PaletteCollection> m_rows;
    std::optional<int> m_current;
};

// Paints a group or folder row from its roles: the folder symbol, the title,
// the count, the chevron, the highlight and the divider under it.
class PaletteCollectionDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 33;
    // The divider under each row, its line in the middle.
    static constexpr int dividerHeight = 3;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The palette's group or folder list: a page of rows that does not scroll.
// Entering a row reports it (the palette moves its highlight there), a click
// opens it.
class PaletteCollectionList final : public PalettePointerList {
    Q_OBJECT
public:
    explicit PaletteCollectionList(QWidget *parent = nullptr);

    PaletteCollectionModel &rows() const { return *m_rows; }

Q_SIGNALS:
    void entered(int row);
    void opened(int row);

protected:
    void pointerMoved(const QModelIndex &previous, const QModelIndex &current) override;
    void released(const QModelIndex &index, Qt::MouseButton button) override;

private:
    PaletteCollectionModel *m_rows;
};

} // namespace ostrel

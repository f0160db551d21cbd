/*
 * Shows the palette's page of groups or folders as a list that does not scroll. setRows resets the
 * model when the rows differ; when only the highlight moves, it repaints just the old and the new
 * highlighted rows. The delegate paints each row from its display, count and current roles: the
 * folder symbol on the left, the chevron on the right, the optional count right-aligned before the
 * chevron, and the title elided into the space left over. The list reports rows entered and
 * released by number, and forgets its hover on every reset.
 */
#include "app/views/palette/PaletteCollectionList.h"

#include "app/kit/symbols/Symbols.h"

#include <QMouseEvent>
#include <QPainter>

namespace ostrel {

namespace {

// The row's layout: its margins, the folder symbol in a 22-pixel column, the gaps.
constexpr int margin = 8;
constexpr int folderColumn = 22;
constexpr int folderSide = 16;
constexpr int chevronSide = 12;
constexpr int gap = 10;

} // namespace

// --- Rows --------------------------------------------------------------------------------------

void PaletteCollectionModel::setRows(const QList<PaletteCollection> &rows, std::optional<int> current)
{
    // Rows are compared by value, title and count. Any difference causes a full reset, which also
    // installs the new highlight without any per-row signals.
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        m_current = current;
        endResetModel();
        return;
    }
    if (current == m_current)
        return;
    // Repaints both the old and the new highlighted rows, for example rows 2 and 5 when the
    // highlight moves from 2 to 5. An absent or out-of-range row is skipped.
    const std::optional<int> old = std::exchange(m_current, current);
    for (const std::optional<int> &row : {old, current}) {
        if (row && *row >= 0 && *row < m_rows.size())
            Q_EMIT dataChanged(index(*row), index(*row), {CurrentRole});
    }
}

int PaletteCollectionModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PaletteCollectionModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PaletteCollection &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.title;
    case Qt::AccessibleDescriptionRole:
    // An absent count gives an invalid QVariant, which the delegate checks to leave the number
    // out.
    case CountRole: return row.count ? QVariant(*row.count) : QVariant();
    // This is false for every row when there is no current row.
    case CurrentRole: return m_current == index.row();
    default: return {};
    }
}

// --- Delegate ----------------------------------------------------------------------------------

QSize PaletteCollectionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight + dividerHeight};
}

void PaletteCollectionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    // option.widget may be null; the palette then comes from the option and the pixel ratio is 1.
    const QWidget *widget = option.widget;
    const QPalette &palette = widget ? widget->palette() : option.palette;
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    const QColor ink = palette.color(QPalette::WindowText);
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), rowHeight);
    painter->save();
    if (index.data(PaletteCollectionModel::CurrentRole).toBool()) {
        QColor fill = ink;
        fill.setAlphaF(0.06f);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(row), 4, 4);
    }

    // The row is laid out from both ends. For a 300-pixel row at x 0, the folder is drawn at 8 and
    // the title starts at 40; the chevron is drawn at 280 and the space for the text ends at 270.
    int left = row.left() + margin;
    int right = row.right() - margin + 1;
    painter->drawPixmap(left, row.top() + (row.height() - folderSide) / 2,
                        Symbols::pixmap(QStringLiteral("folder"), folderSide, secondary, ratio));
    left += folderColumn + gap;
    right -= chevronSide;
    painter->drawPixmap(right, row.top() + (row.height() - chevronSide) / 2,
                        Symbols::pixmap(QStringLiteral("chevron.right"), chevronSide, secondary, ratio));
    right -= gap;

    const QFont font = widget ? widget->font() : option.font;
    const QFontMetrics metrics(font);
    painter->setFont(font);
    const QVariant count = index.data(PaletteCollectionModel::CountRole);
    // The count gets exactly its measured width, right-aligned: "12", 14 pixels wide, fills
    // 256–270, and the title must then end at 246.
    if (count.isValid()) {
        const QString number = count.toString();
        const int width = metrics.horizontalAdvance(number);
        painter->setPen(secondary);
        painter->drawText(QRect(right - width, row.top(), width, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                          number);
        right -= width + gap;
    }
    // The width is clamped at 0, so a long count cannot give the title a negative width.
    const int width = std::max(0, right - left);
    painter->setPen(ink);
    painter->drawText(QRect(left, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));

    QColor divider = ink;
    divider.setAlphaF(0.12f);
    // With the 3-pixel band, the line is drawn 1 pixel below the band's top.
    painter->fillRect(QRect(option.rect.left(), row.bottom() + 1 + dividerHeight / 2, option.rect.width(), 1), divider);
    painter->restore();
}

// --- The list ----------------------------------------------------------------------------------

PaletteCollectionList::PaletteCollectionList(QWidget *parent)
    : PalettePointerList(parent), m_rows(new PaletteCollectionModel(this))
{
    setObjectName(QStringLiteral("paletteCollections"));
    setModel(m_rows);
    setItemDelegate(new PaletteCollectionDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus); // the keys stay with the search field
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // Clears the remembered row without a report, so the next move over any row emits entered
    // again.
    connect(m_rows, &QAbstractItemModel::modelReset, this, [this] { forgetHover(); });
}

// Only entering a row is reported; leaving is not, so the highlight stays on the last row entered.
void PaletteCollectionList::pointerMoved(const QModelIndex &, const QModelIndex &current)
{
    if (current.isValid())
        Q_EMIT entered(current.row());
}

// Any button opens the row.
void PaletteCollectionList::released(const QModelIndex &index, Qt::MouseButton) { Q_EMIT opened(index.row()); }

} // namespace ostrel

/*
 * Draws and drives the template page's row list. Two item models give folder rows and template
 * clips the same set of roles, and one delegate paints any row from those roles. The view swaps
 * between the two models and clears its per-row state on each swap. Mouse events track a press on
 * a row's icon column: moving it far enough starts one drag, and releasing it on the same row
 * emits rowActivated. Drag events find a target row and side, store them as the insertion the
 * delegate paints, and hand a drop to dropHandler. Symbol pixmaps are cached by name, size, colour
 * and pixel ratio.
 */
#include "app/views/templates/TemplateRowList.h"

#include "app/kit/symbols/Symbols.h"
#include "app/views/templates/TemplateTexts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace ostrel {

namespace {

// The tertiary style: the secondary text colour fainter still.
QColor tertiary(const QPalette &palette)
{
    // Scales the placeholder colour's alpha by 0.7, so an opaque placeholder colour becomes 70%
    // opaque.
    QColor color = palette.color(QPalette::PlaceholderText);
    color.setAlphaF(color.alphaF() * 0.7f);
    return color;
}

// Reads the hover row and the insertion from the list on every paint, which is why the list
// repaints the viewport whenever either of them changes.
class RowDelegate final : public QStyledItemDelegate {
public:
    explicit RowDelegate(TemplateRowList *list) : QStyledItemDelegate(list), m_list(list) {}

    // Every row gets the same fixed height, which matches setUniformItemSizes in the list's
    // constructor.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), TemplateRowList::rowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect rect = option.rect;
        const QPalette &palette = option.palette;
        if (index.row() == m_list->hoveredRow()) {
            QColor hover = palette.color(QPalette::Text);
            hover.setAlphaF(0.065f);
            painter->fillRect(rect, hover);
        }
        const QString symbol = index.data(TemplateRowRole::symbol).toString();
        // The 26 by 26 icon tile sits 12 + 6 px from the left and is centred vertically: in a 49
        // px row its top is (49 - 26) / 2 = 11 px down, with integer division.
        const QRect iconRect(rect.left() + 12 + 6, rect.top() + (rect.height() - 26) / 2, 26, 26);
        painter->drawPixmap(iconRect.topLeft(), m_list->glyph(symbol, palette.color(QPalette::Text)));

        // The text column starts 8 px past iconColumn (50), so 58 px from the row's left edge. On
        // the right it leaves a 12 px margin plus 20 px for the chevron.
        const int textLeft = rect.left() + TemplateRowList::iconColumn + 8;
        const int textRight = rect.right() - 12 - 20;
        QFont titleFont = option.font;
        titleFont.setWeight(QFont::Medium);
        QFont subtitleFont = option.font;
        // The subtitle is two points smaller than the row font but never below 7 points: 13 gives
        // 11, and 8 gives 7.
        subtitleFont.setPointSizeF(std::max(7.0, option.font.pointSizeF() - 2));
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        // Title, a 3 px gap and subtitle form one block, and the block is centred vertically in
        // the row.
        const int total = titleMetrics.height() + 3 + subtitleMetrics.height();
        const int top = rect.top() + (rect.height() - total) / 2;
        // The width is clamped at 0 so that in a very narrow row neither the text rect nor
        // elidedText gets a negative width.
        const int width = std::max(0, textRight - textLeft);
        painter->setFont(titleFont);
        painter->setPen(palette.color(QPalette::Text));
        // One line each; a line break in a title is drawn as a space.
        QString title = index.data(Qt::DisplayRole).toString();
        title.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter->drawText(QRect(textLeft, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(title, Qt::ElideRight, width));
        painter->setFont(subtitleFont);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        const QString subtitle = index.data(TemplateRowRole::subtitle).toString();
        painter->drawText(QRect(textLeft, top + titleMetrics.height() + 3, width, subtitleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          subtitleMetrics.elidedText(subtitle, Qt::ElideRight, width));
        const int chevron = 11;
        // The 11 px chevron is centred in a 14 px slot that ends 12 px from the right, so its left
        // edge is at right - 26 + (14 - 11) / 2 = right - 25.
        painter->drawPixmap(rect.right() - 12 - 14 + (14 - chevron) / 2, rect.top() + (rect.height() - chevron) / 2,
                            m_list->symbol(QStringLiteral("chevron.right"), chevron, tertiary(palette)));

        // Every row except the last draws a faint divider along its bottom, inset 12 px at each
        // end.
        if (index.row() + 1 < index.model()->rowCount()) {
            QColor divider = palette.color(QPalette::Text);
            divider.setAlphaF(0.12f);
            painter->setPen(divider);
            painter->drawLine(rect.left() + 12, rect.bottom(), rect.right() - 12, rect.bottom());
        }
        // The insertion line is a 2 px highlight bar, inset 7 px at each side. It is drawn at the
        // row's top for a drop before the row, or one pixel above its bottom for a drop after it.
        if (const auto insertion = m_list->insertion(); insertion && insertion->first == index.row()) {
            const int y = insertion->second ? rect.bottom() - 1 : rect.top();
            painter->fillRect(QRect(rect.left() + 7, y, rect.width() - 14, 2), palette.color(QPalette::Highlight));
        }
        painter->restore();
    }

private:
    TemplateRowList *m_list;
};

} // namespace

// --- Rows --------------------------------------------------------------------------------------

namespace {

// Both models answer through this mapping, so the delegate, rowAt and accepts read a folder row
// and a template row the same way. A row without a drag value answers an invalid QVariant for
// dragValue and for the tooltip, and callers take that as "no handle".
QVariant rowData(const TemplateRow &row, int role)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.title;
    case Qt::ToolTipRole: return row.dragValue ? QVariant(TemplateTexts::dragTooltip) : QVariant();
    case TemplateRowRole::subtitle: return row.subtitle;
    case TemplateRowRole::symbol: return row.symbol;
    case TemplateRowRole::dragValue: return row.dragValue ? QVariant(*row.dragValue) : QVariant();
    case TemplateRowRole::dragType: return int(row.dragType);
    case TemplateRowRole::key: return row.key;
    default: return {};
    }
}

} // namespace

// A full reset, because the folder list is rebuilt as a whole on every refresh.
void TemplateFolderModel::setRows(QList<TemplateRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The model is a flat list: a valid parent has no children.
int TemplateFolderModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant TemplateFolderModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes from another model or out of range before m_rows.at is called.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return rowData(m_rows.at(index.row()), role);
}

// The roles depend on these flags rather than on stored data, so a change announces dataChanged
// over every row. An unchanged layout does nothing, and an empty model emits nothing, which also
// avoids index(-1, 0).
void TemplateClipRows::setLayout(bool search, bool arranging)
{
    if (m_search == search && m_arranging == arranging)
        return;
    m_search = search;
    m_arranging = arranging;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QVariant TemplateClipRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The key is always the id without braces, so QUuid::fromString reads it back. The id becomes
    // the drag value only while arranging, so only arranged rows get a handle. In a search the
    // subtitle reads folder, separator, kind.
    const Clip &clip = clipAt(index.row());
    const QString id = clip.id.toString(QUuid::WithoutBraces);
    return rowData(
        TemplateRow{clip.title(),
                    m_search ? clip.folder + TemplateTexts::folderSeparator + clip.displayKind() : clip.displayKind(),
                    clip.displaySymbol(), m_arranging ? std::optional<QString>(id) : std::nullopt,
                    TemplateDrag::Type::item, id},
        role);
}

// Without the drag flag, QListView's built-in drag cannot start from a row's body.
Qt::ItemFlags TemplateClipRows::flags(const QModelIndex &index) const
{
    // The list starts its own drags, from a row's handle.
    return ClipSubsetModel::flags(index) & ~Qt::ItemIsDragEnabled;
}

// --- The list ----------------------------------------------------------------------------------

TemplateRowList::TemplateRowList(ClipListModel &templates, QWidget *parent)
    : QListView(parent), m_folders(new TemplateFolderModel(this)), m_templates(new TemplateClipRows(templates, this))
{
    // The folder model is shown first. Batched layout builds rows 200 at a time as they come into
    // view. Mouse tracking feeds the hover row. The viewport also accepts drops because drag
    // events reach it rather than the list. The built-in drop indicator is off because the
    // delegate paints its own insertion line.
    setModel(m_folders);
    setItemDelegate(new RowDelegate(this));
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

// The key includes the alpha (HexArgb) and the pixel ratio, so a fainter colour or a screen of
// another density gets its own rendering.
QPixmap TemplateRowList::symbol(const QString &name, int size, const QColor &color) const
{
    const qreal ratio = devicePixelRatioF();
    const QString key = name + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') + color.name(QColor::HexArgb)
        + QLatin1Char('/') + QString::number(ratio);
    if (const auto found = m_symbols.constFind(key); found != m_symbols.constEnd())
        return *found;
    const QPixmap made = Symbols::pixmap(name, size, color, ratio);
    m_symbols.insert(key, made);
    return made;
}

// The pixmap is side × ratio physical pixels but side logical pixels: 26 at ratio 2.0 gives 52 by
// 52 pixels that draw as 26 by 26.
QPixmap TemplateRowList::blank(int side) const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Only the symbol is cached. The tile itself, the colour at 0.11 alpha with corners of radius 7
// and a 15 px symbol offset by (26 - 15) / 2 = 5, is painted anew on every call.
QPixmap TemplateRowList::glyph(const QString &name, const QColor &color) const
{
    const int side = 26;
    QPixmap tile = blank(side);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color;
    fill.setAlphaF(0.11f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0, 0, side, side), 7, 7);
    const int size = 15;
    painter.drawPixmap((side - size) / 2, (side - size) / 2, symbol(name, size, color));
    return tile;
}

QPixmap TemplateRowList::dragImage(const QString &name) const
{
    // The row's symbol at 22 in a 32 square, centred under the pointer.
    const int side = 32;
    // The symbol is offset by (32 - 22) / 2 = 5, and mouseMoveEvent's hot spot of (16, 16) puts
    // the image's centre under the pointer.
    const int size = 22;
    QPixmap image = blank(side);
    QPainter painter(&image);
    painter.drawPixmap((side - size) / 2, (side - size) / 2, symbol(name, size, palette().color(QPalette::Text)));
    return image;
}

void TemplateRowList::showModel(QAbstractItemModel *rows)
{
    // Insertion, hover and press all hold row numbers of the previous model, so they are cleared
    // before any swap. setModel runs only when the model really changes, which keeps the scroll
    // position when the same model is refreshed.
    m_insertion.reset();
    m_hovered = -1;
    m_pressStart.reset();
    if (model() != rows)
        setModel(rows);
}

void TemplateRowList::showFolders(QList<TemplateRow> rows)
{
    m_folders->setRows(std::move(rows));
    showModel(m_folders);
}

void TemplateRowList::showTemplates(const QList<QUuid> &ids, bool search, bool arranging)
{
    // The ids are set before the layout so that setLayout's dataChanged covers the new rows.
    m_templates->setIds(ids);
    m_templates->setLayout(search, arranging);
    showModel(m_templates);
}

TemplateRow TemplateRowList::rowAt(int row) const
{
    // Reads the row back through the roles, so it works with whichever model is shown. An invalid
    // row gives a default row, which has no drag value.
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid())
        return {};
    const QVariant dragValue = index.data(TemplateRowRole::dragValue);
    return TemplateRow{index.data(Qt::DisplayRole).toString(),
                       index.data(TemplateRowRole::subtitle).toString(),
                       index.data(TemplateRowRole::symbol).toString(),
                       dragValue.isValid() ? std::optional<QString>(dragValue.toString()) : std::nullopt,
                       TemplateDrag::Type(index.data(TemplateRowRole::dragType).toInt()),
                       index.data(TemplateRowRole::key).toString()};
}

QList<TemplateRow> TemplateRowList::shownRows() const
{
    QList<TemplateRow> rows;
    for (int row = 0; row < model()->rowCount(); ++row)
        rows.append(rowAt(row));
    return rows;
}

// The base class is not called, so QListView does no selection or press handling of its own.
// m_pressStart is set only for a left press inside the icon column on a row that has a drag value.
void TemplateRowList::mousePressEvent(QMouseEvent *event)
{
    m_pressStart.reset();
    m_pressRow = indexAt(event->position().toPoint()).row();
    m_pressOnRow = event->button() == Qt::LeftButton && m_pressRow >= 0;
    if (m_pressOnRow && event->position().x() < iconColumn
        && model()->index(m_pressRow, 0).data(TemplateRowRole::dragValue).isValid())
        m_pressStart = event->position().toPoint();
    event->accept();
}

void TemplateRowList::mouseMoveEvent(QMouseEvent *event)
{
    const int row = indexAt(event->position().toPoint()).row();
    // The viewport repaints only when the hovered row changes; -1 means the pointer is below the
    // last row.
    if (row != m_hovered) {
        m_hovered = row;
        viewport()->update();
    }
    if (!m_pressStart)
        return;
    const QPointF delta = event->position() - QPointF(*m_pressStart);
    // The threshold is a Euclidean distance: a move of (3, 3) is about 4.24, which is at least 4,
    // so it starts a drag.
    if (std::hypot(delta.x(), delta.y()) < dragDistance)
        return;
    // One drag per press.
    m_pressStart.reset();
    // Both press flags are cleared before exec, which runs its own loop until the drop. The
    // release that ends the drag then cannot count as a click.
    m_pressOnRow = false;
    // Checks the row again, because the model may have changed since the press.
    if (m_pressRow < 0 || m_pressRow >= model()->rowCount())
        return;
    const TemplateRow dragged = rowAt(m_pressRow);
    if (!dragged.dragValue)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(TemplateDrag::payload(*dragged.dragValue, dragged.dragType));
    drag->setPixmap(dragImage(dragged.symbol));
    drag->setHotSpot(QPoint(16, 16));
    // Only a move is offered. The outcome is left to the receiving widget's dropEvent, and the
    // value exec returns is not read.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void TemplateRowList::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = indexAt(event->position().toPoint()).row();
    // A press on the handle acts only when released on the handle (no drag began).
    const bool onHandle = event->position().x() < iconColumn;
    // A click needs a left press on a row and a release on that same row. A handle press that
    // never moved 4 px must also be released inside the icon column: a press on the icon released
    // over the title, 2 px to the right, emits nothing.
    const bool click = m_pressOnRow && row == m_pressRow && row >= 0 && (!m_pressStart || onHandle);
    m_pressStart.reset();
    m_pressOnRow = false;
    event->accept();
    if (click)
        Q_EMIT rowActivated(row);
}

void TemplateRowList::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    viewport()->update();
    QListView::leaveEvent(event);
}

void TemplateRowList::contextMenuEvent(QContextMenuEvent *event)
{
    // Only a right click over a row emits rowContextMenu, and the base class is not called.
    const int row = indexAt(event->pos()).row();
    if (row >= 0)
        Q_EMIT rowContextMenu(row, event->globalPos());
}

bool TemplateRowList::accepts(int row, const QMimeData *mime) const
{
    // A row without a drag value refuses every drop. Text or item data is accepted by any row that
    // has one. Folder data is accepted only by folder rows, so a folder dropped on a template row
    // is refused.
    if (!mime || row < 0 || row >= model()->rowCount())
        return false;
    const TemplateRow target = rowAt(row);
    if (!target.dragValue)
        return false;
    if (mime->hasText() || mime->hasFormat(TemplateDrag::itemMime))
        return true;
    return target.dragType == TemplateDrag::Type::folder && mime->hasFormat(TemplateDrag::folderMime);
}

std::optional<std::pair<int, bool>> TemplateRowList::target(QPoint position, const QMimeData *mime) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid() || !accepts(index.row(), mime))
        return std::nullopt;
    const QRect rect = visualRect(index);
    // The side comes from dropsAfter: in a 49 px row, y = 24 is below 24.5 and goes before, while
    // y = 25 goes after.
    return std::pair{index.row(), dropsAfter(position.y() - rect.top(), rect.height())};
}

void TemplateRowList::setInsertion(std::optional<std::pair<int, bool>> value)
{
    // Repaints only on a change, since drag moves arrive for every pointer step.
    if (m_insertion == value)
        return;
    m_insertion = value;
    viewport()->update();
}

void TemplateRowList::dragEnterEvent(QDragEnterEvent *event)
{
    const auto found = target(event->position().toPoint(), event->mimeData());
    setInsertion(found);
    // Entering the list is taken whatever row is under the pointer: rows decide on move.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TemplateRowList::dragMoveEvent(QDragMoveEvent *event)
{
    const auto found = target(event->position().toPoint(), event->mimeData());
    setInsertion(found);
    if (found) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        // Ignoring the event shows the pointer that no drop is possible at this spot.
        event->ignore();
    }
}

void TemplateRowList::dragLeaveEvent(QDragLeaveEvent *event)
{
    setInsertion(std::nullopt);
    event->accept();
}

void TemplateRowList::dropEvent(QDropEvent *event)
{
    const auto found = target(event->position().toPoint(), event->mimeData());
    setInsertion(std::nullopt);
    // The target is found again at the drop point, and the line is cleared whatever happens. The
    // drop is ignored when there is no target, no handler, or the handler returns false.
    if (!found || !dropHandler || !dropHandler(found->first, event->mimeData(), found->second)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

} // namespace ostrel

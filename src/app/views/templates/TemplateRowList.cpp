#include "app/views/templates/TemplateRowList.h"

#include "app/views/previews/PreviewSymbols.h"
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
    QColor color = palette.color(QPalette::PlaceholderText);
    color.setAlphaF(color.alphaF() * 0.7f);
    return color;
}

class RowDelegate final : public QStyledItemDelegate {
public:
    explicit RowDelegate(TemplateRowList *list) : QStyledItemDelegate(list), m_list(list) {}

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
        const QString symbol = index.data(TemplateRowModel::symbolRole).toString();
        const QRect iconRect(rect.left() + 12 + 6, rect.top() + (rect.height() - 26) / 2, 26, 26);
        painter->drawPixmap(iconRect.topLeft(), m_list->glyph(symbol, palette.color(QPalette::Text)));

        const int textLeft = rect.left() + TemplateRowList::iconColumn + 8;
        const int textRight = rect.right() - 12 - 20;
        QFont titleFont = option.font;
        titleFont.setWeight(QFont::Medium);
        QFont subtitleFont = option.font;
        subtitleFont.setPointSizeF(std::max(7.0, option.font.pointSizeF() - 2));
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        const int total = titleMetrics.height() + 3 + subtitleMetrics.height();
        const int top = rect.top() + (rect.height() - total) / 2;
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
        const QString subtitle = index.data(TemplateRowModel::subtitleRole).toString();
        painter->drawText(QRect(textLeft, top + titleMetrics.height() + 3, width, subtitleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          subtitleMetrics.elidedText(subtitle, Qt::ElideRight, width));
        const int chevron = 11;
        painter->drawPixmap(rect.right() - 12 - 14 + (14 - chevron) / 2, rect.top() + (rect.height() - chevron) / 2,
                            m_list->symbol(QStringLiteral("chevron.right"), chevron, tertiary(palette)));

        if (index.row() + 1 < index.model()->rowCount()) {
            QColor divider = palette.color(QPalette::Text);
            divider.setAlphaF(0.12f);
            painter->setPen(divider);
            painter->drawLine(rect.left() + 12, rect.bottom(), rect.right() - 12, rect.bottom());
        }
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

void TemplateRowModel::setRows(QList<TemplateRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int TemplateRowModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant TemplateRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TemplateRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.title;
    case Qt::AccessibleTextRole: return row.title;
    case Qt::ToolTipRole: return row.dragValue ? QVariant(TemplateTexts::dragTooltip) : QVariant();
    case subtitleRole: return row.subtitle;
    case symbolRole: return row.symbol;
    case draggableRole: return row.dragValue.has_value();
    case keyRole: return row.key;
    default: return {};
    }
}

TemplateRowList::TemplateRowList(QWidget *parent) : QListView(parent), m_model(new TemplateRowModel(this))
{
    setModel(m_model);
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

QPixmap TemplateRowList::symbol(const QString &name, int size, const QColor &color) const
{
    const qreal ratio = devicePixelRatioF();
    const QString key = name + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') + color.name(QColor::HexArgb)
        + QLatin1Char('/') + QString::number(ratio);
    if (const auto found = m_symbols.constFind(key); found != m_symbols.constEnd())
        return *found;
    const QPixmap made = PreviewSymbols::pixmap(name, size, color, ratio);
    m_symbols.insert(key, made);
    return made;
}

QPixmap TemplateRowList::blank(int side) const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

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
    const int size = 22;
    QPixmap image = blank(side);
    QPainter painter(&image);
    painter.drawPixmap((side - size) / 2, (side - size) / 2, symbol(name, size, palette().color(QPalette::Text)));
    return image;
}

void TemplateRowList::setRows(QList<TemplateRow> rows)
{
    m_insertion.reset();
    m_hovered = -1;
    m_pressStart.reset();
    m_model->setRows(std::move(rows));
}

void TemplateRowList::mousePressEvent(QMouseEvent *event)
{
    m_pressStart.reset();
    m_pressRow = indexAt(event->position().toPoint()).row();
    m_pressOnRow = event->button() == Qt::LeftButton && m_pressRow >= 0;
    if (m_pressOnRow && event->position().x() < iconColumn && m_model->rows().at(m_pressRow).dragValue.has_value())
        m_pressStart = event->position().toPoint();
    event->accept();
}

void TemplateRowList::mouseMoveEvent(QMouseEvent *event)
{
    const int row = indexAt(event->position().toPoint()).row();
    if (row != m_hovered) {
        m_hovered = row;
        viewport()->update();
    }
    if (!m_pressStart)
        return;
    const QPointF delta = event->position() - QPointF(*m_pressStart);
    if (std::hypot(delta.x(), delta.y()) < dragDistance)
        return;
    // One drag per press.
    m_pressStart.reset();
    m_pressOnRow = false;
    if (m_pressRow < 0 || m_pressRow >= m_model->rows().size())
        return;
    const TemplateRow &dragged = m_model->rows().at(m_pressRow);
    if (!dragged.dragValue)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(TemplateDrag::payload(*dragged.dragValue, dragged.dragType));
    drag->setPixmap(dragImage(dragged.symbol));
    drag->setHotSpot(QPoint(16, 16));
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void TemplateRowList::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = indexAt(event->position().toPoint()).row();
    // A press on the handle acts only when released on the handle (no drag began).
    const bool onHandle = event->position().x() < iconColumn;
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
    const int row = indexAt(event->pos()).row();
    if (row >= 0)
        Q_EMIT rowContextMenu(row, event->globalPos());
}

bool TemplateRowList::accepts(int row, const QMimeData *mime) const
{
    if (!mime || row < 0 || row >= m_model->rows().size())
        return false;
    const TemplateRow &target = m_model->rows().at(row);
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
    return std::pair{index.row(), dropsAfter(position.y() - rect.top(), rect.height())};
}

void TemplateRowList::setInsertion(std::optional<std::pair<int, bool>> value)
{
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
    if (!found || !dropHandler || !dropHandler(found->first, event->mimeData(), found->second)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

} // namespace ostrel

/*
 * Paints the quick palette's clip rows without a widget per row. PaletteRowModel adds spoken text
 * to a subset of the clips, PaletteRowDelegate paints each row's highlight, icon, title, subtitle
 * and divider, and PaletteClipList wires the model and the delegate to the preview. The delegate
 * asks the list for thumbnails, and the list requests each key once from ThumbnailCache,
 * repainting its viewport when a non-null image arrives. The highlighted row follows the preview's
 * selected id. Pointer moves, releases and context menus become signals that carry the clip under
 * the pointer.
 */
#include "app/views/palette/PaletteClipList.h"

#include "app/kit/symbols/ClipTypeIcon.h"
#include "app/kit/thumbnails/ThumbnailCache.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/preferences/HexColor.h"
#include "app/views/palette/PaletteRow.h"
#include "core/common/Text.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace ostrel {

namespace {

// The row's layout: margins, the 28-pixel icon, the gap, the two lines.
constexpr int inset = 10;
constexpr int iconSide = 28;
// The kind icon is drawn at 16 pixels, centred in the 28-pixel icon box: (28 - 16) / 2 = 6 pixels
// in from each edge.
constexpr int kindIconSide = 16;
constexpr int lineGap = 2;
constexpr int subtitlePixels = 11;

// Falls back to the widget itself when it has no parent, and to a default QFont when there is no
// widget; only the pixel size is forced to 11.
QFont subtitleFont(const QWidget *widget)
{
    // The font of the palette the list sits in (a list view may have a font of its own).
    const QWidget *palette = widget && widget->parentWidget() ? widget->parentWidget() : widget;
    QFont font = palette ? palette->font() : QFont();
    font.setPixelSize(subtitlePixels);
    return font;
}

// The height of one line of `text` as laid out in `metrics`' font.
int textHeight(const QFontMetrics &metrics, const QString &text)
{
    // The 2000-pixel box is wide enough that one line is not wrapped, so the height is that of the
    // laid-out glyphs rather than the font's nominal line height.
    return metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, text).height();
}

} // namespace

// --- Rows --------------------------------------------------------------------------------------

QVariant PaletteRowModel::data(const QModelIndex &index, int role) const
{
    // Only the two accessibility roles are answered here; every other role, including the clip and
    // current roles the delegate reads, goes to ClipSubsetModel. The index is checked first
    // because clipAt takes a bare row number.
    if (role == Qt::AccessibleTextRole || role == Qt::AccessibleDescriptionRole) {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Clip &clip = clipAt(index.row());
        return role == Qt::AccessibleTextRole ? PaletteRow::accessibleName(clip)
                                              : PaletteRow::accessibleDescription(clip);
    }
    return ClipSubsetModel::data(index, role);
}

// --- Delegate ----------------------------------------------------------------------------------

PaletteRowDelegate::PaletteRowDelegate(PaletteClipList &list, PaletteRowStyle style)
    : QStyledItemDelegate(&list), m_list(list), m_style(std::move(style))
{}

// The height is fixed at the row plus its divider band and the width follows the view, which is
// what lets the list use uniform item sizes.
QSize PaletteRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), PaletteRow::height + PaletteRow::dividerHeight};
}

// Looking up the thumbnail also starts its first request; whether a non-null image has arrived
// decides between the thumbnail and the kind icon.
void PaletteRowDelegate::paintIcon(QPainter &painter, const QRect &rect, const Clip &clip, const QWidget *widget) const
{
    const QColor secondary = widget->palette().color(QPalette::PlaceholderText);
    const QImage thumbnail = m_list.thumbnail(clip);
    switch (PaletteRow::icon(clip, !thumbnail.isNull())) {
    case PaletteRow::Icon::swatch: {
        QColor outline = secondary;
        outline.setAlphaF(0.4f);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(*HexColor::fromHex(text::trimmed(clip.text)));
        // The half-pixel inset puts the 1-pixel outline on whole pixels, so it is not smeared
        // across two.
        painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        return;
    }
    case PaletteRow::Icon::thumbnail: {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the image inside the box and centres it: a 56×28 thumbnail becomes 28×14 and is
        // drawn 7 pixels down.
        const QSize fitted = thumbnail.size().scaled(rect.size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRect(rect.topLeft() + QPoint((rect.width() - fitted.width()) / 2, (rect.height() - fitted.height()) / 2),
                  fitted),
            thumbnail);
        return;
    }
    case PaletteRow::Icon::kind:
        painter.drawPixmap(rect.left() + (rect.width() - kindIconSide) / 2,
                           rect.top() + (rect.height() - kindIconSide) / 2,
                           ClipTypeIcon::render(clip, kindIconSide, secondary, widget->palette().color(QPalette::Base),
                                                widget->devicePixelRatioF()));
        return;
    }
}

void PaletteRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Clip clip = index.data(ClipListModel::ClipRole).value<Clip>();
    const QWidget *widget = option.widget ? option.widget : &m_list;
    const QPalette &palette = widget->palette();
    // The row excludes the divider band below it, so the highlight, the icon and the text all stay
    // above the divider.
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), PaletteRow::height);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(ClipListModel::CurrentRole).toBool()) {
        QColor fill = palette.color(QPalette::WindowText);
        fill.setAlphaF(0.1f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(row), 4, 4);
    }
    // The icon box sits `inset` pixels in from the left and is centred vertically: (row height -
    // 28) / 2 from the top.
    paintIcon(*painter, QRect(row.left() + inset, row.top() + (row.height() - iconSide) / 2, iconSide, iconSide), clip,
              widget);

    // The title over the subtitle, the height shared out as a column of two labels would.
    const QFont &titleFont = m_style.titleFont;
    const QFont smallFont = subtitleFont(&m_list);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics smallMetrics(smallFont);
    // The text column starts after the inset, the icon and a second inset, 48 pixels in. The `+ 1`
    // is needed because right() is inclusive. The width is clamped at 0 for rows too narrow to
    // hold it.
    const int left = row.left() + inset + iconSide + inset;
    const int width = std::max(0, row.right() - inset - left + 1);
    const QString title = PaletteRow::shownTitle(clip, m_style.titleLength);
    const QString subtitle = PaletteRow::subtitle(clip, Clock::now());
    QRect titleRect(left, row.top(), width, row.height());
    QRect subtitleRect;
    // Without a subtitle, the title's rectangle spans the whole row and the title is centred
    // vertically in it.
    if (!subtitle.isEmpty()) {
        // As a column of two labels shares the row out: the spare height split
        // between them, the upper half rounded down; the subtitle's place
        // counts the height of the texts themselves (a fallback font may be taller).
        const auto upper = [&](int titleLine, int subtitleLine) {
            // For a 38-pixel row with a 17-pixel title line and a 13-pixel subtitle line, the
            // spare height is 38 - 17 - 2 - 13 = 6. The title's area is then 17 + 3 = 20 pixels,
            // and the subtitle starts at 20 + 2 = 22.
            return titleLine + std::max(0, row.height() - titleLine - lineGap - subtitleLine) / 2;
        };
        // The title's height uses the fonts' nominal line heights, while the subtitle's top uses
        // the measured heights of the two texts.
        titleRect.setHeight(upper(titleMetrics.height(), smallMetrics.height()));
        const int subtitleTop = upper(textHeight(titleMetrics, title), textHeight(smallMetrics, subtitle)) + lineGap;
        subtitleRect = QRect(left, row.top() + subtitleTop, width, row.height() - subtitleTop);
    }
    // Each line clipped to its own place, as a label is.
    painter->setFont(titleFont);
    painter->setPen(palette.color(QPalette::WindowText));
    // Clipping keeps a line taller than its area from spilling into the other line.
    painter->setClipRect(titleRect);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, titleRect.width()));
    if (!subtitle.isEmpty()) {
        painter->setFont(smallFont);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->setClipRect(subtitleRect);
        painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(subtitle, Qt::ElideRight, subtitleRect.width()));
    }

    // The divider lies outside both text rectangles, so clipping must be off before it is drawn.
    // Antialiasing is turned off so the 1-pixel line stays sharp.
    painter->setClipping(false);
    QColor divider = palette.color(QPalette::WindowText);
    divider.setAlphaF(0.12f);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The line sits in the middle of the divider band: with a 3-pixel band, it is 1 pixel below
    // the band's top.
    painter->fillRect(
        QRect(option.rect.left(), row.bottom() + 1 + PaletteRow::dividerHeight / 2, option.rect.width(), 1), divider);
    painter->restore();
}

// --- The list ----------------------------------------------------------------------------------

PaletteClipList::PaletteClipList(ClipListModel &clips, PreviewState &preview, PaletteRowStyle style, QWidget *parent)
    : PalettePointerList(parent), m_rows(new PaletteRowModel(clips, this)),
      m_delegate(new PaletteRowDelegate(*this, std::move(style)))
{
    setObjectName(QStringLiteral("paletteScroll"));
    setModel(m_rows);
    setItemDelegate(m_delegate);
    // This holds because sizeHint returns the same height for every row.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus); // the keys stay with the search field
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the list fills its background, so whatever is painted behind them
    // shows between the rows.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The clip the preview shows is the highlighted row.
    m_rows->setCurrent(preview.selectedID());
    connect(&preview, &PreviewState::selectedIDChanged, m_rows,
            [rows = m_rows, &preview] { rows->setCurrent(preview.selectedID()); });
}

void PaletteClipList::setRowStyle(const PaletteRowStyle &style)
{
    // An equal style returns early, so no repaint is made.
    if (style == m_delegate->style())
        return;
    m_delegate->setStyle(style);
    // Only a repaint is needed, because sizeHint does not depend on the style.
    viewport()->update();
}

// Colour clips never get a thumbnail. m_asked makes sure each key is requested at most once, even
// before the reply arrives. Every reply is stored, null ones included, so a clip with no image is
// not asked for again.
QImage PaletteClipList::thumbnail(const Clip &clip) const
{
    if (clip.kind == ClipKind::color)
        return {};
    const QString key = ThumbnailCache::key(clip);
    if (const auto found = m_thumbnails.constFind(key); found != m_thumbnails.constEnd())
        return *found;
    if (!m_asked.contains(key)) {
        m_asked.insert(key);
        // The viewport is held through a QPointer, so the reply repaints only if the viewport
        // still exists; a null image triggers no repaint.
        QPointer<QWidget> view = viewport();
        ThumbnailCache::image(const_cast<PaletteClipList *>(this), clip, [this, key, view](const QImage &image) {
            m_thumbnails.insert(key, image);
            if (view && !image.isNull())
                view->update();
        });
    }
    // Returns a null image until the reply has been stored, or the image itself if the reply came
    // back during the call.
    return m_thumbnails.value(key);
}

void PaletteClipList::reveal(const QUuid &id)
{
    const int row = m_rows->rowOf(id);
    // rowOf gives a negative row for an id that is not shown, and then nothing scrolls.
    if (row >= 0)
        scrollTo(m_rows->index(row, 0), QAbstractItemView::EnsureVisible);
}

void PaletteClipList::pointerMoved(const QModelIndex &previous, const QModelIndex &current)
{
    // The old row's leave, with no rectangle, is reported before the new row's enter.
    if (previous.isValid())
        Q_EMIT hovered(m_rows->clipAt(previous.row()), std::nullopt);
    if (!current.isValid())
        return;
    // visualRect includes the divider band. Its height is cut to the row and it is intersected
    // with the viewport, so a row that is partly scrolled out reports only its visible part before
    // being mapped to global coordinates.
    QRect visible = visualRect(current);
    visible.setHeight(PaletteRow::height);
    visible = visible.intersected(viewport()->rect());
    Q_EMIT hovered(m_rows->clipAt(current.row()), QRect(viewport()->mapToGlobal(visible.topLeft()), visible.size()));
}

void PaletteClipList::released(const QModelIndex &index, Qt::MouseButton button)
{
    // Only the left button counts as a click; menus come through contextMenuEvent.
    if (button == Qt::LeftButton)
        Q_EMIT rowClicked(m_rows->clipAt(index.row()));
}

void PaletteClipList::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // A request outside any row emits nothing.
    if (!index.isValid())
        return;
    Q_EMIT contextMenuRequested(m_rows->clipAt(index.row()), event->globalPos());
    event->accept();
}

} // namespace ostrel

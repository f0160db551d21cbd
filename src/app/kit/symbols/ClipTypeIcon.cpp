/*
 * Shows a clip's kind as a symbol, either in a widget that repaints when setClip or setColor
 * changes it, or as a pixmap from the static render. PDF clips use the "doc" symbol with a text
 * badge that paintPDFBadge draws across its foot.
 */
#include "app/kit/symbols/ClipTypeIcon.h"

#include "app/kit/symbols/SymbolTexts.h"
#include "app/kit/symbols/Symbols.h"

#include <QPainter>

#include <algorithm>

namespace ostrel {

namespace {

// The "PDF" badge across the foot of a symbol drawn in `symbol`.
void paintPDFBadge(QPainter &painter, const QRect &symbol, const QColor &color, const QColor &background)
{
    QFont font = painter.font();
    // The badge text is 6/16 of the symbol width and at least 6 px: a 32 px symbol gets 12 px
    // text.
    font.setPixelSize(std::max(6, symbol.width() * 6 / 16));
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(SymbolTexts::pdfBadge) + 2;
    const QRect badge(symbol.x() + (symbol.width() - width) / 2, symbol.y() + symbol.height() - metrics.height(), width,
                      metrics.height());
    // The fill hides the symbol's lines behind the text.
    painter.fillRect(badge, background);
    painter.setPen(color);
    painter.drawText(badge, Qt::AlignCenter, SymbolTexts::pdfBadge);
}

} // namespace

ClipTypeIcon::ClipTypeIcon(const Clip &clip, int symbolSize, QWidget *parent) : QWidget(parent), m_size(symbolSize)
{
    setClip(clip);
}

void ClipTypeIcon::setClip(const Clip &clip)
{
    m_pdf = clip.isPDF();
    m_symbol = m_pdf ? QStringLiteral("doc") : clip.displaySymbol();
    // A PDF is announced by the badge text, other clips by their kind.
    setAccessibleName(m_pdf ? SymbolTexts::pdfBadge : clip.displayKind());
    update();
}

void ClipTypeIcon::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize ClipTypeIcon::sizeHint() const { return QSize(m_size, m_size); }

QPixmap ClipTypeIcon::render(const Clip &clip, int size, const QColor &color, const QColor &badgeBackground,
                             qreal devicePixelRatio)
{
    const bool pdf = clip.isPDF();
    QPixmap symbol = Symbols::pixmap(pdf ? QStringLiteral("doc") : clip.displaySymbol(), size, color, devicePixelRatio);
    if (!pdf)
        return symbol;
    QPainter painter(&symbol);
    paintPDFBadge(painter, QRect(0, 0, size, size), color, badgeBackground);
    return symbol;
}

void ClipTypeIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::PlaceholderText);
    // The symbol never grows beyond m_size and is centred in a larger widget: 40×30 with an m_size
    // of 24 gives 24 at (8, 3).
    const int side = std::min({width(), height(), m_size});
    const QPoint origin((width() - side) / 2, (height() - side) / 2);
    QPixmap symbol = Symbols::pixmap(m_symbol, side, color, devicePixelRatioF());
    painter.drawPixmap(origin, symbol);
    // Here the badge background is the palette's Base colour, whereas render takes it from the
    // caller.
    if (m_pdf)
        paintPDFBadge(painter, QRect(origin, QSize(side, side)), color, palette().color(QPalette::Base));
}

} // namespace ostrel

#include "app/kit/symbols/ClipTypeIcon.h"

#include "app/kit/symbols/SymbolTexts.h"
#include "app/kit/symbols/Symbols.h"

#include <QPainter>

namespace ostrel {

ClipTypeIcon::ClipTypeIcon(const Clip &clip, int symbolSize, QWidget *parent) : QWidget(parent), m_size(symbolSize)
{
    setClip(clip);
}

void ClipTypeIcon::setClip(const Clip &clip)
{
    m_pdf = clip.isPDF();
    m_symbol = m_pdf ? QStringLiteral("doc") : clip.displaySymbol();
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
    QFont font = painter.font();
    font.setPixelSize(std::max(6, size * 6 / 16));
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(SymbolTexts::pdfBadge) + 2;
    const QRect badge((size - width) / 2, size - metrics.height(), width, metrics.height());
    painter.fillRect(badge, badgeBackground);
    painter.setPen(color);
    painter.drawText(badge, Qt::AlignCenter, SymbolTexts::pdfBadge);
    return symbol;
}

void ClipTypeIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::PlaceholderText);
    const int side = std::min({width(), height(), m_size});
    const QPoint origin((width() - side) / 2, (height() - side) / 2);
    QPixmap symbol = Symbols::pixmap(m_symbol, side, color, devicePixelRatioF());
    painter.drawPixmap(origin, symbol);
    if (m_pdf) {
        QFont font = painter.font();
        font.setPixelSize(std::max(6, side * 6 / 16));
        font.setBold(true);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const int w = metrics.horizontalAdvance(SymbolTexts::pdfBadge) + 2;
        const QRect badge(origin.x() + (side - w) / 2, origin.y() + side - metrics.height(), w, metrics.height());
        painter.fillRect(badge, palette().color(QPalette::Base));
        painter.setPen(color);
        painter.drawText(badge, Qt::AlignCenter, SymbolTexts::pdfBadge);
    }
}

} // namespace ostrel

/*
 * Lays out a grapheme-safe prefix of the text with QTextLayout, paragraph by paragraph, keeping at
 * most the allowed number of lines and ending the last with an ellipsis when anything is left
 * over. resizeEvent caches the lines for the new width and asks for new geometry, since the height
 * depends on the width. paintEvent draws the cached lines, or lays them out afresh when there is
 * no cache yet.
 */
#include "app/views/qrchooser/ClampedText.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace ostrel {

ClampedText::ClampedText(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_prefix(boundedPrefix(text, prefixLimit)), m_maxLines(std::max(1, maxLines))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString ClampedText::boundedPrefix(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(limit);
    // When the limit falls inside a cluster, such as between a letter and its combining mark, the
    // cut moves back to that cluster's start, so the prefix can be shorter than the limit.
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, finder.position()));
}

QStringList ClampedText::layoutLines(int width) const
{
    QStringList result;
    if (width <= 0)
        return result;
    const QFontMetrics metrics(font());
    // Line breaks of the payload start new lines; a tab or other control shows as a space.
    QString shown = m_prefix;
    for (QChar &c : shown) {
        // Tab, carriage return and other controls become spaces; line feeds stay so split() turns
        // them into paragraphs.
        if (c != QLatin1Char('\n') && c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    const QStringList paragraphs = shown.split(QLatin1Char('\n'));
    bool more = m_prefix.size() < m_text.size();
    // Lays out up to one line more than allowed; that extra line only proves that text remains.
    for (qsizetype p = 0; p < paragraphs.size() && result.size() <= m_maxLines; ++p) {
        QTextLayout layout(paragraphs.at(p), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            result.append(paragraphs.at(p).mid(line.textStart(), line.textLength()));
            if (result.size() > m_maxLines)
                break;
        }
        layout.endLayout();
    }
    // With maxLines 3 and four lines laid out, the fourth is dropped and the third gets the
    // ellipsis.
    if (result.size() > m_maxLines) {
        result = result.mid(0, m_maxLines);
        more = true;
    }
    if (more && !result.isEmpty()) {
        // The ellipsis is appended after trimming, and the whole line is then elided to the width
        // so it still fits.
        result.last() = metrics.elidedText(result.last().trimmed() + QStringLiteral("…"), Qt::ElideRight, width);
    }
    return result;
}

QStringList ClampedText::displayedLines() const { return m_lines.isEmpty() ? layoutLines(width()) : m_lines; }

QSize ClampedText::sizeHint() const { return QSize(320, heightForWidth(320)); }

QSize ClampedText::minimumSizeHint() const { return QSize(80, QFontMetrics(font()).lineSpacing()); }

int ClampedText::heightForWidth(int width) const
{
    // Empty text still takes one line; with a line spacing of 17 pixels, three lines ask for 51.
    const qsizetype lines = std::max<qsizetype>(1, layoutLines(width).size());
    return int(lines) * QFontMetrics(font()).lineSpacing();
}

void ClampedText::resizeEvent(QResizeEvent *)
{
    m_lines = layoutLines(width());
    updateGeometry();
}

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    // The first baseline sits one ascent below the top.
    int y = metrics.ascent();
    for (const QString &line : displayedLines()) {
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

} // namespace ostrel

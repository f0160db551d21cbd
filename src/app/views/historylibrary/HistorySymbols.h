#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace ostrel::HistorySymbols {

// Draws the named symbol ("chevron.left", "folder", "trash", the kinds' symbols
// and the others the history library shows) as line art filling `rect`; an
// unknown name draws a small circle.
void paint(QPainter &painter, const QString &symbol, const QRectF &rect, const QColor &color);

// The symbol as an icon of `size` logical pixels in `color`.
QIcon icon(const QString &symbol, const QColor &color, int size = 16);

} // namespace ostrel::HistorySymbols

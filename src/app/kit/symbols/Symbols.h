#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace ostrel::Symbols {

// The application's one set of named symbols ("photo", "doc", "xmark",
// "trash", ...), drawn from the SVG icons it ships, tinted with `color`: the
// same on every desktop, with or without an icon theme. An unknown name draws
// nothing (a transparent pixmap).
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
// The symbol at 16, 24, 32 and 48 pixels.
QIcon icon(const QString &name, const QColor &color);
// The symbol of `size` logical pixels at the application's pixel ratio, and a
// form of it at 35 % of the colour's opacity for the disabled state.
QIcon icon(const QString &name, const QColor &color, int size);
// Draws the symbol filling `rect`.
void paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color);
// Whether a symbol of that name is shipped.
bool exists(const QString &name);

} // namespace ostrel::Symbols

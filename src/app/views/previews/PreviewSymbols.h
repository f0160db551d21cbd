#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace ostrel::PreviewSymbols {

// The named system symbols ("photo", "doc", "xmark", ...) drawn from the SVG
// icons shipped with the application, tinted with `color`: the same on every
// desktop, with or without an icon theme. An unknown name draws nothing (a
// transparent pixmap).
QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
QIcon icon(const QString &name, const QColor &color);
// Whether a symbol of that name is shipped.
bool exists(const QString &name);

} // namespace ostrel::PreviewSymbols

#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

class QSvgRenderer;

namespace ostrel {

// The application's own pictures, compiled into the executable from data/icons.
namespace Artwork {

// Resource path of a named picture ("ostrel", "menu-light", "menu-dark",
// "toast-success", "toast-failure"); the resources are registered on first use.
QString path(const QString &name);

// The picture as an icon; a null icon when no picture has that name.
QIcon icon(const QString &name);

// The picture drawn at `size` device-independent pixels with the given pixel
// ratio; a null image when no picture has that name.
QImage image(const QString &name, QSize size, qreal devicePixelRatio = 1.0);

// What `renderer` draws, at `size` device-independent pixels with the given
// pixel ratio, on a transparent image.
QImage render(QSvgRenderer &renderer, QSize size, qreal devicePixelRatio);

// The status-item picture for a dark or light panel.
QIcon menuIcon(bool dark);

// The application icon.
QIcon applicationIcon();

} // namespace Artwork
} // namespace ostrel

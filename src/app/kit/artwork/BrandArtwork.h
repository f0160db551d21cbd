#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace ostrel::BrandArtwork {

// Where the brand pictures are: "<name>Light.svg" and "<name>Dark.svg" for the
// names "App" (the application icon) and "Wordmark" (the name).
QString defaultDirectory();

// The picture `name` for the dark or light scheme, scaled to fit `bounds`
// (its aspect kept), read from its file on every call; a null image when the
// file is missing or is not a picture.
QImage image(const QString &name, bool dark, QSize bounds, qreal devicePixelRatio = 1.0,
             const QString &directory = defaultDirectory());

} // namespace ostrel::BrandArtwork

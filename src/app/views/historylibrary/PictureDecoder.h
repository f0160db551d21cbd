#pragma once

#include <QByteArray>
#include <QImage>

namespace ostrel::PictureDecoder {

// Decodes picture bytes from outside: only PNG, TIFF, JPEG, GIF, BMP and WebP,
// and only when the header's size passes the image size rule (each side 1 to
// 32,768 pixels, width at most 64,000,000 divided by the height). A null image
// for anything else. Safe on any thread.
QImage decode(const QByteArray &data);

} // namespace ostrel::PictureDecoder

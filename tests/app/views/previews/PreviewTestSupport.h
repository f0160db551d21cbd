/*
 * Builders for the preview and thumbnail tests. solid() makes a filled ARGB32 image, and pngOf()
 * encodes it to PNG bytes in memory. imageClip() and fileClip() wrap PNG bytes or a file URL as a
 * clip's only representation. svgText is a 24×24 SVG used wherever a well-formed vector clip is
 * needed.
 */
#pragma once

#include "core/clip/Clip.h"

#include <QBuffer>
#include <QImage>
#include <QUrl>

namespace ostrel::test {

inline QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

inline QImage solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

inline Clip imageClip(const QImage &image, ClipKind kind = ClipKind::image, const QString &text = {})
{
    return Clip::make(kind, text, {Representation{PasteboardType::png, pngOf(image), 0}}, QStringLiteral("test"));
}

inline Clip fileClip(const QString &path)
{
    return Clip::make(ClipKind::file, path,
                      {Representation{PasteboardType::fileURL, QUrl::fromLocalFile(path).toEncoded(), 0}},
                      QStringLiteral("test"));
}

inline const QString svgText = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">"
                                              "<circle cx=\"12\" cy=\"12\" r=\"10\" fill=\"#3a7\"/></svg>");

} // namespace ostrel::test

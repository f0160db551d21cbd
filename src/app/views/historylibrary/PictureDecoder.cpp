/*
 * Turns raw picture bytes into a QImage for a fixed list of formats, returning a null image on any
 * refusal or failure. Every call uses its own buffer and reader.
 */
#include "app/views/historylibrary/PictureDecoder.h"

#include "core/recognition/Recognition.h"

#include <QBuffer>
#include <QImageReader>

namespace ostrel::PictureDecoder {

QImage decode(const QByteArray &data)
{
    static const QList<QByteArray> allowed{"png", "tiff", "tif", "jpeg", "jpg", "gif", "bmp", "webp"};
    if (data.isEmpty())
        return {};
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (!allowed.contains(format))
        return {};
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(true);
    // The header's size is checked before decoding, so an oversized picture is refused before its
    // pixels are read; the decoded image is checked again.
    const QSize size = reader.size();
    if (!size.isValid() || !Recognition::sizeAllowed(size.width(), size.height()))
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    if (!Recognition::sizeAllowed(image.width(), image.height()))
        return {};
    return image;
}

} // namespace ostrel::PictureDecoder

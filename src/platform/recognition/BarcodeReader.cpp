/*
 * Finds barcodes in an RGBA image with ZXing and turns each usable one into a clip that carries a
 * PNG crop of the code. read() first checks the size, the cancellation and the image's validity,
 * then decodes with every format enabled and checks for cancellation again. It then drops binary,
 * invalid or oversized payloads and any code whose crop cannot be made.
 */
#include "platform/recognition/BarcodeReader.h"

#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRect>

#include <ZXing/ReadBarcode.h>

#include <algorithm>

namespace ostrel::BarcodeReader {

namespace {

// The payload limit is measured in UTF-8 bytes, not characters: a payload of 1,048,576 bytes is
// kept and one of 1,048,577 is dropped.
constexpr qsizetype payloadLimit = 1'048'576;
constexpr int cropMargin = 8;

std::optional<QByteArray> cropPNG(const RecognitionImage &image, const ZXing::Position &position)
{
    // The bounding box of the corner points, seeded from the first point so that every later min
    // and max compares against a real coordinate.
    int left = position[0].x, right = position[0].x, top = position[0].y, bottom = position[0].y;
    for (const ZXing::PointI &point : position) {
        left = std::min(left, point.x);
        right = std::max(right, point.x);
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
    }
    // The corner points lie on the code's outer edges.
    const QRect bounds = QRect(left, top, right - left, bottom - top)
                             .adjusted(-cropMargin, -cropMargin, cropMargin, cropMargin)
                             .intersected(QRect(0, 0, image.width, image.height));
    // The box is grown by 8 pixels on each side and then clamped to the image. Corners (10,20) and
    // (50,60) give x 2, y 12, size 56 by 56 before clamping, and the box is empty only when the
    // code lies wholly outside the image.
    if (bounds.isEmpty())
        return std::nullopt;
    // The QImage wraps the caller's pixel bytes with a row stride of width times 4; copy() then
    // makes an independent crop, so the PNG does not depend on the wrapped buffer.
    const QImage view(reinterpret_cast<const uchar *>(image.rgba.constData()), image.width, image.height,
                      qsizetype(image.width) * 4, QImage::Format_RGBA8888);
    const QImage crop = view.copy(bounds);
    if (crop.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(crop))
        return std::nullopt;
    return png;
}

bool isQRCode(ZXing::BarcodeFormat format)
{
    // Both QR and Micro QR count as QR codes for the clip; every other symbology counts as a
    // barcode.
    return format == ZXing::BarcodeFormat::QRCode || format == ZXing::BarcodeFormat::MicroQRCode;
}

} // namespace

Result<QList<Clip>> read(const RecognitionImage &image, RecognitionCancellation &cancellation)
{
    // The size rule is checked before anything else, so an oversized image is rejected even when
    // the work has already been cancelled.
    if (!Recognition::sizeAllowed(image.width, image.height))
        return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    if (const Result<void> checked = cancellation.check(); !checked)
        return fail(checked.error());
    if (!image.isValid())
        return fail(RecognitionErrors::make(RecognitionInputError::unreadableImage));

    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Any);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // RGBX makes the reader ignore the fourth byte of each pixel, so alpha plays no part in
    // decoding.
    const ZXing::ImageView view(reinterpret_cast<const uint8_t *>(image.rgba.constData()), image.width, image.height,
                                ZXing::ImageFormat::RGBX, image.width * 4);
    const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
    // Cancellation is only seen before and after ReadBarcodes; a cancel during decoding takes
    // effect once decoding returns.
    if (const Result<void> checked = cancellation.check(); !checked)
        return fail(checked.error());

    QList<Clip> clips;
    for (const ZXing::Result &result : results) {
        // Rejected results are skipped without an error, so an image with no usable code yields an
        // empty list, not a failure.
        if (!result.isValid() || result.contentType() == ZXing::ContentType::Binary)
            continue;
        const QString payload = QString::fromStdWString(result.text());
        if (payload.toUtf8().size() > payloadLimit)
            continue;
        const std::optional<QByteArray> png = cropPNG(image, result.position());
        if (!png)
            continue;
        clips.append(Recognition::barcodeClip(payload, isQRCode(result.format()), *png));
    }
    return clips;
}

} // namespace ostrel::BarcodeReader

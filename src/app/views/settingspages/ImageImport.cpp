/*
 * Gives the image import its open-dialog filter and a bounded reader. read works from the header
 * alone to check the format, the size, the decoded byte count and the recognition size limit, so
 * nothing is decoded until all of them pass. It then decodes straight to the target size: through
 * ScaledPngDecoder for a PNG that must shrink, and otherwise through QImageReader with a scaled
 * size, under a temporarily raised allocation limit. A last scaling step catches a reader that
 * returned more than maxSide.
 */
#include "app/views/settingspages/ImageImport.h"

#include "core/previewload/ScaledPngDecoder.h"
#include "core/recognition/Recognition.h"

#include <QImageReader>
#include <QStringList>

#include <cmath>

namespace ostrel::ImageImport {

namespace {

// Raises Qt's allocation limit for one read, and sets it back.
class AllocationLimit {
public:
    // The limit is only ever raised, never lowered: when the request is at most the current limit,
    // nothing changes. The destructor restores the previous value in every case, and copying is
    // deleted so that restore happens once.
    explicit AllocationLimit(int megabytes) : m_previous(QImageReader::allocationLimit())
    {
        if (megabytes > m_previous)
            QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(m_previous); }
    AllocationLimit(const AllocationLimit &) = delete;
    AllocationLimit &operator=(const AllocationLimit &) = delete;

private:
    int m_previous;
};

} // namespace

QString fileFilter()
{
    // Only formats that this Qt's image plugins can read are listed. Without TIFF support, for
    // example, the patterns are *.png *.jpg *.jpeg.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList patterns;
    const std::pair<const char *, QStringList> formats[] = {
        {"png", {QStringLiteral("*.png")}},
        {"jpeg", {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}},
        {"tiff", {QStringLiteral("*.tif"), QStringLiteral("*.tiff")}},
    };
    for (const auto &[format, globs] : formats) {
        if (readable.contains(QByteArray(format)))
            patterns += globs;
    }
    return QStringLiteral("画像 (%1)").arg(patterns.join(QLatin1Char(' ')));
}

std::optional<QImage> read(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The format comes from the file's content, so a wrong extension neither admits nor rejects a
    // file.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "tiff")
        return std::nullopt;
    // The size is read from the header without decoding the pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // At 4 bytes a pixel, 12000 × 9000 gives exactly maxDecodedBytes and passes, while 12001 ×
    // 9000 is rejected.
    const qint64 bytes = qint64(size.width()) * size.height() * 4;
    if (bytes > maxDecodedBytes)
        return std::nullopt;
    QSize target = size;
    const int longest = qMax(size.width(), size.height());
    // Example: 16384 × 4096 scales by 0.5 to 8192 × 2048. The qMax(1, …) keeps a very thin image
    // from rounding a side to 0; 100000 × 1 becomes 8192 × 1.
    if (longest > maxSide) {
        const double scale = double(maxSide) / longest;
        target
            = QSize(qMax(1, int(std::lround(size.width() * scale))), qMax(1, int(std::lround(size.height() * scale))));
    }
    if (!Recognition::sizeAllowed(target.width(), target.height()))
        return std::nullopt;
    // Straight to the smaller size: a PNG row by row, the others by their
    // reader at the scaled size (JPEG decodes at a fraction of its size where
    // it can). The full-size picture is never held where it can be avoided.
    if (format == "png" && target != size) {
        ScaledPngDecoder::Result scaled = ScaledPngDecoder::decode(path, target);
        // An outcome that is neither decoded nor failed falls through to QImageReader below.
        if (scaled.outcome == ScaledPngDecoder::Outcome::decoded)
            return std::move(scaled.image);
        if (scaled.outcome == ScaledPngDecoder::Outcome::failed)
            return std::nullopt;
    }
    if (target != size)
        reader.setScaledSize(target);
    QImage image;
    {
        // The limit covers the full-size decode, rounded up to whole MiB plus one. For 12000 ×
        // 9000 that is 432000000 bytes, which rounds up to 412 MiB and gives a limit of 413.
        const AllocationLimit limit(int((bytes + (1 << 20) - 1) >> 20) + 1);
        image = reader.read();
    }
    if (image.isNull())
        return std::nullopt;
    const int shownLongest = qMax(image.width(), image.height());
    // Catches a reader that ignored setScaledSize. The size is first fitted inside maxSide ×
    // maxSide keeping the aspect, then scaled to exactly that size.
    if (shownLongest > maxSide)
        image = image.scaled(image.size().scaled(maxSide, maxSide, Qt::KeepAspectRatio), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

} // namespace ostrel::ImageImport

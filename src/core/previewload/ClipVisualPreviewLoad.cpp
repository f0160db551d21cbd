#include "core/previewload/ClipVisualPreviewLoad.h"

#include "core/clip/Clip.h"
#include "core/common/BoundedFile.h"
#include "core/common/Text.h"
#include "core/recognition/Recognition.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <limits>
#include <optional>

namespace ostrel::ClipVisualPreview {

namespace {

// The raster formats decoded at all. QImageReader recognises formats from the
// content, so anything else (SVG above all, which must pass the sanitiser) is
// refused whatever its name or pasteboard type says.
bool allowedFormat(const QByteArray &format)
{
    static const QByteArray allowed[] = {"png", "jpeg", "jpg", "gif", "bmp", "tiff", "tif", "webp", "ico"};
    const QByteArray lower = format.toLower();
    return std::find(std::begin(allowed), std::end(allowed), lower) != std::end(allowed);
}

} // namespace

namespace {
// `maxPixels` absent: the picture's own size.
QImage decodeRaster(const QByteArray &data, std::optional<int> maxPixels)
{
    if (data.isEmpty() || data.size() > maxImageBytes)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (!allowedFormat(format) || !buffer.seek(0))
        return {};
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    // The header's size first: a small file can declare a huge picture.
    const QSize size = reader.size();
    if (!size.isValid() || !Recognition::sizeAllowed(size.width(), size.height()))
        return {};
    const int limit = maxPixels ? std::clamp(*maxPixels, 1, maxThumbnailPixels) : std::numeric_limits<int>::max();
    if (std::max(size.width(), size.height()) > limit) {
        QSize scaled = size.scaled(limit, limit, Qt::KeepAspectRatio);
        scaled = QSize(std::max(scaled.width(), 1), std::max(scaled.height(), 1));
        reader.setScaledSize(scaled);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    // A reader may decode to another size than its header said (a GIF's logical
    // screen around a smaller frame): the decoded picture is held to the same rules.
    if (!Recognition::sizeAllowed(image.width(), image.height()))
        return {};
    if (std::max(image.width(), image.height()) > limit)
        image = image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
} // namespace

QImage decode(const QByteArray &data, int maxPixels) { return decodeRaster(data, maxPixels); }

QImage decodeFullSize(const QByteArray &data) { return decodeRaster(data, std::nullopt); }

std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit)
{
    if (path.isEmpty() || limit < 0)
        return std::nullopt;
    std::expected<QByteArray, BoundedFile::Problem> data = BoundedFile::read(path, limit, BoundedFile::Links::follow);
    if (!data || data->isEmpty())
        return std::nullopt;
    return std::move(*data);
}

Preview load(const Clip &clip, int maxPixels)
{
    if (const std::optional<QString> source = SVGPreview::source(clip))
        return Preview{{}, SVGPreview::parse(*source), std::nullopt};
    if (const std::optional<QByteArray> data = clip.imageData())
        return Preview{decode(*data, maxPixels), std::nullopt, std::nullopt};
    const std::optional<QUrl> url = fileURL(clip);
    if (!url)
        return {};
    const std::optional<QByteArray> data = readRegularFile(url->path(QUrl::FullyDecoded), maxImageBytes);
    if (!data)
        return {};
    if (pathExtension(*url).toLower() == QLatin1String("svg") && data->size() <= maxSVGFileBytes) {
        if (std::optional<QString> text = text::strictUtf8(*data)) {
            if (std::optional<SVGPreview> svg = SVGPreview::parse(*text))
                return Preview{{}, std::move(svg), std::move(text)};
        }
    }
    return Preview{decode(*data, maxPixels), std::nullopt, std::nullopt};
}

} // namespace ostrel::ClipVisualPreview

#pragma once

#include "core/clip/ClipVisualPreview.h"
#include "core/clip/SVGPreview.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace ostrel {

struct Clip;

// What a clip looks like as a picture: the loader beside the clip's own preview
// facts (ClipVisualPreview::fileURL). It needs QtGui's image readers but no
// running QGuiApplication, keeps no state and may run on any thread; callers run
// it off the main thread (it may read 20 MiB and decode an image).
namespace ClipVisualPreview {

// A loaded picture: at most one of `image` and `svg`; all empty when the clip has
// no picture (the caller shows its own fallback).
struct Preview {
    QImage image; // the decoded raster, at most maxPixels on its longer side; null when none
    std::optional<SVGPreview> svg; // the sanitised SVG
    std::optional<QString> svgSource; // the text of a local .svg file (set only with `svg`)

    bool isEmpty() const { return image.isNull() && !svg && !svgSource; }
};

// Byte limits: image data and files, and the text of an .svg file.
inline constexpr qint64 maxImageBytes = 20'971'520;
inline constexpr qint64 maxSVGFileBytes = 2'097'152;
// The largest thumbnail edge a caller may ask for.
inline constexpr int maxThumbnailPixels = 1600;

// The first road that applies decides: SVG text in the clip (sanitised; nothing
// when refused), else the clip's image data (decoded), else the local file it
// names (an .svg file the sanitiser accepts, else decoded as a raster).
Preview load(const Clip &clip, int maxPixels);

// A raster of one of the allowed formats (png, jpeg, gif, bmp, tiff, webp, ico,
// recognised from the content), scaled to at most maxPixels (clamped to
// 1...1600) on its longer side and turned upright. Null for more than 20 MiB,
// another format (SVG bytes included), a header size outside the image size rule
// (each side 1...32,768, width × height within 64,000,000) or a failed decode.
QImage decode(const QByteArray &data, int maxPixels);
// The same reading at the picture's own size (for copying and export).
QImage decodeFullSize(const QByteArray &data);

// The bytes of a regular file of at most `limit` bytes, or nothing: the file is
// opened without blocking (O_NONBLOCK), checked through the opened descriptor
// (regular file, size) and read up to limit + 1 bytes; empty files, read errors
// and files that grew past the limit give nothing. A FIFO or device never blocks.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit);

} // namespace ClipVisualPreview
} // namespace ostrel

#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace ostrel {

// Decodes a PNG file straight into a smaller picture, row by row: each decoded
// row is averaged into the rows of the result (area averaging, alpha
// premultiplied), so the memory used is the result plus a few rows, never the
// whole picture at full size (a 12000 × 9000 import scaled to 8192 × 6144
// needs about 200 MB, not 430 MB and more).
//
// The file must be a non-interlaced PNG: an interlaced one needs the whole
// picture before its first full row, so it gives `unsupported` and the caller
// reads it another way. A damaged file gives `failed`.
class ScaledPngDecoder {
public:
    enum class Outcome { decoded, unsupported, failed };
    struct Result {
        Outcome outcome = Outcome::failed;
        QImage image; // Format_ARGB32_Premultiplied, or Format_RGB32 without alpha
    };

    // `size`: at most the file's own size in each direction, at least 1 × 1.
    static Result decode(const QString &path, QSize size);
};

} // namespace ostrel

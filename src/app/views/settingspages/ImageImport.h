#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace ostrel::ImageImport {

// The longest side of an imported image; larger images are scaled down to it.
inline constexpr int maxSide = 8192;
// The largest picture decoded for an import (12000 × 9000 pixels of 4 bytes).
inline constexpr qint64 maxDecodedBytes = qint64(12000) * 9000 * 4;

// The open dialog's filter: PNG, JPEG and TIFF, as far as this Qt reads them.
QString fileFilter();

// The file's first image, upright (its EXIF orientation applied) and with the
// longest side at most maxSide; nothing when the file is no readable image, or
// when its header gives a size too large to decode or to recognise.
std::optional<QImage> read(const QString &path);

} // namespace ostrel::ImageImport

#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace ostrel::CaptureGeometry {

// The pixel rectangle (origin at the upper left) of a captured image that a
// selection in screen points (origin at the lower left) covers, clipped to the
// screen and the image and widened to whole pixels; nothing for an empty screen
// or image, or a clipped selection narrower or lower than 4 points.
std::optional<QRectF> pixelRect(const QRectF &selection, const QSizeF &screenSize, const QSizeF &imageSize);

} // namespace ostrel::CaptureGeometry

/*
 * Converts a selection in lower-left-origin screen points into an upper-left-origin pixel
 * rectangle of the captured image. It clips to the screen, scales each axis, flips Y and widens to
 * whole pixels.
 */
#include "core/layout/CaptureGeometry.h"

#include <algorithm>
#include <cmath>

namespace ostrel::CaptureGeometry {

namespace {
// Intersection as edges; empty (not valid) when the rectangles do not overlap.
struct Edges {
    double minX, minY, maxX, maxY;
    // The negated comparisons also treat a NaN edge as empty.
    bool isEmpty() const { return !(maxX > minX) || !(maxY > minY); }
};
Edges edges(const QRectF &r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
Edges intersect(const Edges &a, const Edges &b)
{
    return {std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX), std::min(a.maxY, b.maxY)};
}
} // namespace

std::optional<QRectF> pixelRect(const QRectF &selection, const QSizeF &screenSize, const QSizeF &imageSize)
{
    if (!(screenSize.width() > 0) || !(screenSize.height() > 0))
        return std::nullopt;
    const Edges screen{0, 0, screenSize.width(), screenSize.height()};
    const Edges clipped = intersect(edges(selection.normalized()), screen);
    if (clipped.isEmpty() || clipped.maxX - clipped.minX < 4 || clipped.maxY - clipped.minY < 4)
        return std::nullopt;
    const double xScale = imageSize.width() / screenSize.width();
    const double yScale = imageSize.height() / screenSize.height();
    const double x = xScale * clipped.minX;
    // The top edge is measured down from the screen's top. Example: screen 100 high, image 200
    // high, selection y 10..30 gives y = 2 × (100 − 30) = 140 and height 40.
    const double y = yScale * (screenSize.height() - clipped.maxY);
    const double width = xScale * (clipped.maxX - clipped.minX);
    const double height = yScale * (clipped.maxY - clipped.minY);
    const Edges whole{std::floor(x), std::floor(y), std::ceil(x + width), std::ceil(y + height)};
    const Edges result = intersect(whole, Edges{0, 0, imageSize.width(), imageSize.height()});
    if (result.isEmpty())
        return std::nullopt; // an empty image: nothing to cut
    return QRectF(result.minX, result.minY, result.maxX - result.minX, result.maxY - result.minY);
}

} // namespace ostrel::CaptureGeometry

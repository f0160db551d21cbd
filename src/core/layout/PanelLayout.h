#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace ostrel {

// Frames of the quick palette and the preview panel. All rectangles here are in
// layout space: points, origin at the lower left, y growing upwards, so a
// rectangle's top edge is y() + height(). ScreenSpace converts to and from Qt's
// y-down screen coordinates. Every function insets the visible area by 8 points
// and keeps the result inside that inner area.
namespace PaletteLayout {

// The palette for `rows` rows (clamped to 3...10), at the desired left edge and
// hanging down from the desired top edge as far as it fits.
QRectF frame(const QRectF &visible, int rows, double x, double top, bool itemRows);
// How many rows fit a panel of the given height, 1...10.
int capacity(double height, bool itemRows);

} // namespace PaletteLayout

namespace PreviewLayout {

// The preview beside a list row: on the right when it fits, else on the left,
// else on the roomier side, shrunk to the room there.
QRectF frame(const QRectF &visible, const QRectF &row, const QSizeF &preferred);
// The preview beside the palette, else beside a native menu anchored at
// `anchor` with `submenuLevels` open submenus, else centred.
QRectF frame(const QRectF &visible, const std::optional<QRectF> &palette, const std::optional<QPointF> &anchor,
             int submenuLevels);
// `frame` kept clear of the open menus `menus`: unchanged when it covers none
// of them; else moved beside them all, 6 points away and at the same height,
// to their right when its width fits there, else to their left, else to the
// roomier side shrunk to the room there as long as that leaves at least
// `minimumWidth`. Unchanged when neither side leaves that much.
QRectF clearOf(const QRectF &frame, const QRectF &visible, const QList<QRectF> &menus, double minimumWidth = 200);

} // namespace PreviewLayout

// Conversion between layout space (y up) and Qt's screen space (y down). The
// horizontal axis is the same; the vertical axis flips about the bottom edge of
// the reference screen, given by its Qt geometry (the primary screen, whose bottom
// edge is y = 0 in layout space).
namespace ScreenSpace {

QRectF toQt(const QRectF &layoutRect, const QRectF &referenceScreen);
QRectF fromQt(const QRectF &qtRect, const QRectF &referenceScreen);
QPointF toQt(const QPointF &layoutPoint, const QRectF &referenceScreen);
QPointF fromQt(const QPointF &qtPoint, const QRectF &referenceScreen);

} // namespace ScreenSpace

} // namespace ostrel

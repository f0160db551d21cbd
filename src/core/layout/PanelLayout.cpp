/*
 * Computes panel frames in a Y-up space inside the visible area inset by 8 points, and flips
 * rectangles and points to Qt's Y-down space. Every frame is clamped into that inner area. The
 * preview is put beside a row, palette or anchor on the side with room.
 */
#include "core/layout/PanelLayout.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

constexpr double inset = 8;
constexpr double rowGap = 6;
constexpr double paletteGap = 8;

struct Box {
    double minX, minY, maxX, maxY;
    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
    double midX() const { return (minX + maxX) / 2; }
    double midY() const { return (minY + maxY) / 2; }
};

Box box(const QRectF &rect)
{
    const QRectF r = rect.normalized();
    return Box{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

Box innerArea(const QRectF &visible)
{
    Box b = box(visible);
    return Box{b.minX + inset, b.minY + inset, b.maxX - inset, b.maxY - inset};
}

// Raised to `low`, then lowered to `high` (the upper bound wins when they cross).
double clampTo(double value, double low, double high) { return std::min(std::max(value, low), high); }

struct RowMetrics {
    double base;
    double perRow;
};
// frame() and capacity() share these pairs, so capacity inverts frame's height: item rows give 200
// + 39 × 5 = 395, and capacity(395) gives 5.
RowMetrics metrics(bool itemRows) { return itemRows ? RowMetrics{200, 39} : RowMetrics{220, 34}; }

} // namespace

QRectF PaletteLayout::frame(const QRectF &visible, int rows, double x, double top, bool itemRows)
{
    const Box inner = innerArea(visible);
    const RowMetrics m = metrics(itemRows);
    const double width = std::min(inner.width(), 350.0);
    // Sized for 3 to 10 rows whatever rows says, then capped by the inner height.
    const int shown = std::clamp(rows, 3, 10);
    const double height = std::min(inner.height(), m.base + m.perRow * shown);
    const double left = clampTo(x, inner.minX, inner.maxX - width);
    // top is the palette's upper edge; the frame hangs down from it and is pushed back inside the
    // inner area.
    const double bottom = clampTo(top - height, inner.minY, inner.maxY - height);
    return QRectF(left, bottom, width, height);
}

int PaletteLayout::capacity(double height, bool itemRows)
{
    const RowMetrics m = metrics(itemRows);
    // Example: height 300 with item rows gives trunc(100 / 39) = 2. Below one row gives 1, above
    // 10 gives 10, and NaN gives 1.
    const double rows = std::trunc((height - m.base) / m.perRow);
    if (std::isnan(rows))
        return 1;
    return int(std::clamp(rows, 1.0, 10.0));
}

QRectF PreviewLayout::frame(const QRectF &visible, const QRectF &rowRect, const QSizeF &preferred)
{
    const Box inner = innerArea(visible);
    const Box row = box(rowRect);

    const double roomRight = inner.maxX - row.maxX - rowGap;
    const double roomLeft = row.minX - inner.minX - rowGap;
    bool right = true;
    // Right if it fits there, else left if it fits there, else the roomier side, narrowed to that
    // room but at least 1 point.
    if (preferred.width() <= roomRight)
        right = true;
    else if (preferred.width() <= roomLeft)
        right = false;
    else
        right = roomRight >= roomLeft;
    const double width = std::min(preferred.width(), std::max(right ? roomRight : roomLeft, 1.0));

    const double roomDown = row.maxY - inner.minY;
    const double roomUp = inner.maxY - row.minY;
    bool topAligned = true;
    // Top-aligned with the row, extending down, when it fits below the row's top; else extending
    // up from the row's bottom; else the larger side.
    if (preferred.height() <= roomDown)
        topAligned = true;
    else if (preferred.height() <= roomUp)
        topAligned = false;
    else
        topAligned = roomDown >= roomUp;
    const double height = std::min({preferred.height(), inner.height(), std::max(topAligned ? roomDown : roomUp, 1.0)});

    double x = right ? row.maxX + rowGap : row.minX - rowGap - width;
    double y = topAligned ? row.maxY - height : row.minY;
    // This clamp keeps the frame inside even when the chosen side was too small.
    x = clampTo(x, inner.minX, inner.maxX - width);
    y = clampTo(y, inner.minY, inner.maxY - height);
    return QRectF(x, y, width, height);
}

QRectF PreviewLayout::frame(const QRectF &visible, const std::optional<QRectF> &palette,
                            const std::optional<QPointF> &anchor, int submenuLevels)
{
    const Box inner = innerArea(visible);
    const double width = std::min(inner.width(), 360.0);
    const double height = std::min(inner.height(), 400.0);
    double x = 0;
    double top = 0;
    if (palette) {
        const Box p = box(*palette);
        x = p.maxX + paletteGap;
        // The right side is used unless it would leave the inner area; the frame's top matches the
        // palette's top.
        if (x + width > inner.maxX)
            x = p.minX - width - paletteGap;
        top = p.maxY;
        x = clampTo(x, inner.minX, inner.maxX - width);
    } else if (anchor) {
        // Example: 2 submenu levels put the preview 2 × 280 + 8 = 568 points right of the anchor;
        // fewer than 1 level counts as 1.
        const double offset = std::max(submenuLevels, 1) * 280.0 + 8;
        x = anchor->x() + offset;
        if (x + width > inner.maxX) {
            x = anchor->x() - offset - width;
            if (x < inner.minX)
                x = anchor->x() < inner.midX() ? inner.maxX - width : inner.minX;
        }
        top = anchor->y() + 32;
    } else {
        x = clampTo(inner.midX() - width / 2, inner.minX, inner.maxX - width);
        top = inner.midY() + height / 2;
    }
    const double y = clampTo(top - height, inner.minY, inner.maxY - height);
    return QRectF(x, y, width, height);
}

namespace {
double flipLine(const QRectF &referenceScreen) { return referenceScreen.y() + referenceScreen.height(); }
} // namespace

QRectF ScreenSpace::toQt(const QRectF &layoutRect, const QRectF &referenceScreen)
{
    const QRectF r = layoutRect.normalized();
    // Mirrors Y about the reference screen's top (y + height): screen y 0 height 1000 turns a rect
    // at y 100 height 50 into Qt y 850.
    return QRectF(r.x(), flipLine(referenceScreen) - (r.y() + r.height()), r.width(), r.height());
}

QRectF ScreenSpace::fromQt(const QRectF &qtRect, const QRectF &referenceScreen)
{
    // The flip is its own inverse.
    return toQt(qtRect, referenceScreen);
}

QPointF ScreenSpace::toQt(const QPointF &layoutPoint, const QRectF &referenceScreen)
{
    return QPointF(layoutPoint.x(), flipLine(referenceScreen) - layoutPoint.y());
}

QPointF ScreenSpace::fromQt(const QPointF &qtPoint, const QRectF &referenceScreen)
{
    return toQt(qtPoint, referenceScreen);
}

QRectF PreviewLayout::clearOf(const QRectF &frame, const QRectF &visible, const QList<QRectF> &menus,
                              double minimumWidth)
{
    const QRectF own = frame.normalized();
    QRectF covered;
    bool covers = false;
    for (const QRectF &menu : menus) {
        const QRectF m = menu.normalized();
        if (m.isEmpty())
            continue;
        // Non-empty menus merge into one bounding rectangle, and the frame moves only when it
        // overlaps at least one menu.
        covered = covered.isNull() ? m : covered.united(m);
        covers = covers || own.intersects(m);
    }
    if (!covers)
        return frame;
    const Box inner = innerArea(visible);
    const Box all = box(covered);
    const double roomRight = inner.maxX - all.maxX - rowGap;
    const double roomLeft = all.minX - inner.minX - rowGap;
    const double width = own.width();
    bool right = true;
    if (width <= roomRight)
        right = true;
    else if (width <= roomLeft)
        right = false;
    else
        right = roomRight >= roomLeft;
    const double room = right ? roomRight : roomLeft;
    const double placed = std::min(width, room);
    // When the chosen side leaves less than minimumWidth, the frame is returned unchanged, still
    // overlapping.
    if (placed < minimumWidth)
        return frame;
    const double x = right ? all.maxX + rowGap : all.minX - rowGap - placed;
    return QRectF(x, own.y(), placed, own.height());
}

} // namespace ostrel

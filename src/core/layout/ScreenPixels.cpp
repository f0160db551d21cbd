#include "core/layout/ScreenPixels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel {

namespace {

// How far a point lies from a rectangle (0 inside it).
double distance(const QPointF &point, const QRectF &rect)
{
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

// The index of the rectangle holding a point (its right and bottom edges
// excluded), else of the nearest one; -1 without rectangles.
int holding(const QPointF &point, const QList<QRectF> &rects)
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < rects.size(); ++i) {
        const QRectF &rect = rects[i];
        if (point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top()
            && point.y() < rect.bottom())
            return i;
        if (const double d = distance(point, rect); d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

} // namespace

namespace ScreenPixels {

Screen screen(const QRect &qtGeometry, double ratio)
{
    const double r = ratio > 0 ? ratio : 1.0;
    // Qt keeps the top-left corner and divides the size.
    const QRect native(qtGeometry.topLeft(),
                       QSize(int(std::lround(qtGeometry.width() * r)), int(std::lround(qtGeometry.height() * r))));
    return {native, qtGeometry, r};
}

int screenAt(const QPointF &point, const QList<Screen> &screens, bool native)
{
    QList<QRectF> rects;
    rects.reserve(screens.size());
    for (const Screen &screen : screens)
        rects.append(QRectF(native ? screen.native : screen.qt));
    return holding(point, rects);
}

QPointF toQt(const QPointF &native, const QList<Screen> &screens)
{
    const int i = screenAt(native, screens, true);
    if (i < 0)
        return native;
    const Screen &s = screens[i];
    return QPointF(s.qt.topLeft()) + (native - QPointF(s.native.topLeft())) / s.ratio;
}

QRectF toQt(const QRectF &native, const QList<Screen> &screens)
{
    const int i = screenAt(native.topLeft(), screens, true);
    if (i < 0)
        return native;
    return QRectF(toQt(native.topLeft(), screens), native.size() / screens[i].ratio);
}

QPointF toNative(const QPointF &qt, const QList<Screen> &screens)
{
    const int i = screenAt(qt, screens, false);
    if (i < 0)
        return qt;
    const Screen &s = screens[i];
    return QPointF(s.native.topLeft()) + (qt - QPointF(s.qt.topLeft())) * s.ratio;
}

QRectF toNative(const QRectF &qt, const QList<Screen> &screens)
{
    const int i = screenAt(qt.topLeft(), screens, false);
    if (i < 0)
        return qt;
    return QRectF(toNative(qt.topLeft(), screens), qt.size() * screens[i].ratio);
}

} // namespace ScreenPixels

namespace ApplicationScale {

std::optional<QRect> toNative(const QRect &box, const QRect &told, const QRect &client, const QRect &frame)
{
    if (told.width() <= 0 || told.height() <= 0)
        return std::nullopt;
    // The X server's rectangle the told window matches in shape: the ratio of
    // widths and the ratio of heights alike.
    struct Fit {
        QRect window;
        double scale = 0;
        double mismatch = std::numeric_limits<double>::infinity();
    };
    Fit best;
    for (const QRect &window : {client, frame}) {
        if (window.width() <= 0 || window.height() <= 0)
            continue;
        const double sx = double(window.width()) / told.width();
        const double sy = double(window.height()) / told.height();
        const double mismatch = std::abs(sx - sy) / std::max(sx, sy);
        if (mismatch < best.mismatch)
            best = {window, (sx + sy) / 2, mismatch};
    }
    // Another shape altogether: not the same window.
    if (best.mismatch > 0.1)
        return std::nullopt;
    // Screen pixels already (a frame's few pixels aside).
    if (std::abs(best.scale - 1.0) < 0.06)
        return box;
    const QPointF offset = QPointF(box.topLeft() - told.topLeft()) * best.scale;
    const QPointF topLeft = QPointF(best.window.topLeft()) + offset;
    return QRect(QPoint(int(std::lround(topLeft.x())), int(std::lround(topLeft.y()))),
                 QSize(int(std::lround(box.width() * best.scale)), int(std::lround(box.height() * best.scale))));
}

} // namespace ApplicationScale

namespace MenuPlacement {

QPoint atCaret(const QRect &caret, const QSize &menu, const QList<QRect> &screens)
{
    QList<QRectF> areas;
    for (const QRect &screen : screens)
        areas.append(QRectF(screen));
    const int i = holding(QPointF(caret.topLeft()), areas);
    const int below = caret.y() + std::max(caret.height(), 0);
    if (i < 0)
        return QPoint(caret.x(), below);
    const QRect &area = screens[i];
    const int bottom = area.y() + area.height();
    const int roomBelow = bottom - below;
    const int roomAbove = caret.y() - area.y();
    int y;
    if (menu.height() <= roomBelow)
        y = below;
    else if (menu.height() <= roomAbove)
        y = caret.y() - menu.height();
    else
        y = roomBelow >= roomAbove ? below : caret.y() - menu.height();
    // Inside the screen (over the line only where it fits on neither side or
    // lies off the screen).
    y = std::max(area.y(), std::min(y, bottom - menu.height()));
    const int x = std::max(area.x(), std::min(caret.x(), area.x() + area.width() - menu.width()));
    return QPoint(x, y);
}

} // namespace MenuPlacement

} // namespace ostrel

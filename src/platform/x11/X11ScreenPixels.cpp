/*
 * Converts X server coordinates to Qt's by building the screen list from Qt's screens on every
 * call and handing it to ScreenPixels.
 */
#include "platform/x11/X11ScreenPixels.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace ostrel::X11ScreenPixels {

QList<ScreenPixels::Screen> screens()
{
    QList<ScreenPixels::Screen> result;
    for (const QScreen *screen : QGuiApplication::screens())
        result.append(ScreenPixels::screen(screen->geometry(), screen->devicePixelRatio()));
    return result;
}

QPoint toQt(const QPoint &native)
{
    const QPointF qt = ScreenPixels::toQt(QPointF(native), screens());
    // Floors rather than truncates. For example, -0.5 becomes -1, not 0.
    return QPoint(int(std::floor(qt.x())), int(std::floor(qt.y())));
}

QRect toQt(const QRect &native)
{
    const QList<ScreenPixels::Screen> all = screens();
    // The corners rounded outwards: the rectangle covers at least as much.
    const QRectF qt = ScreenPixels::toQt(QRectF(native), all);
    const QPointF topLeft = qt.topLeft();
    // Example: x 10.5 and width 20.2 give a left edge of 10, and the right edge 30.7 rounds up to
    // 31. The inclusive right is then 30, so the width is 21.
    const QPointF bottomRight = qt.topLeft() + QPointF(qt.width(), qt.height());
    return QRect(QPoint(int(std::floor(topLeft.x())), int(std::floor(topLeft.y()))),
                 QPoint(int(std::ceil(bottomRight.x())) - 1, int(std::ceil(bottomRight.y())) - 1));
}

} // namespace ostrel::X11ScreenPixels

#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

namespace ostrel {

// The one border between the X server's pixels (what the X server and AT-SPI
// give: the pointer, a window's place, a caret's box) and Qt's
// device-independent pixels. Qt keeps each screen's top-left corner and
// divides every distance from it by the screen's ratio, whole or fractional
// (Xft.dpi, QT_SCALE_FACTOR, a factor per screen).
namespace ScreenPixels {

struct Screen {
    QRect native; // in the X server's pixels
    QRect qt; // in Qt's pixels
    double ratio = 1.0;
};

// A screen as Qt gives it: its geometry and device pixel ratio.
Screen screen(const QRect &qtGeometry, double ratio);

// The index of the screen holding a point, else of the one nearest to it; -1
// without screens. `native` tells in which pixels the point and the screens are.
int screenAt(const QPointF &point, const QList<Screen> &screens, bool native);

// A point or rectangle of the X server in Qt's pixels, and back; each by the
// screen holding the point (a rectangle's top-left corner), else the nearest.
// Unchanged without screens.
QPointF toQt(const QPointF &native, const QList<Screen> &screens);
QRectF toQt(const QRectF &native, const QList<Screen> &screens);
QPointF toNative(const QPointF &qt, const QList<Screen> &screens);
QRectF toNative(const QRectF &qt, const QList<Screen> &screens);

} // namespace ScreenPixels

// A box an application told in its own scale, in the X server's pixels. Some
// toolkits tell their places in pixels of their own: a Qt 6 application at a
// ratio of 2 in its device-independent pixels, GTK 3 with GDK_SCALE=2 in half
// the screen's. The application's window as it tells it (`told`) beside the
// same window as the X server has it tells the scale: its client area
// (`client`), or its frame with the window manager's decorations (`frame`),
// whichever the told window matches in shape. Nothing when the scale cannot be
// told (no told window, an empty one); the box unchanged at a scale of 1.
namespace ApplicationScale {

std::optional<QRect> toNative(const QRect &box, const QRect &told, const QRect &client, const QRect &frame);

} // namespace ApplicationScale

// Where a menu opened at a text caret goes, in Qt's pixels: just below the
// caret's line (`caret`, its box) where the menu fits on the screen holding the
// caret, else just above the line where it fits there, else on the roomier of
// the two sides; never over the line. Its left edge at the caret's, moved
// inside the screen. `screens` are the screens' available areas; a caret on
// none of them goes by the nearest one.
namespace MenuPlacement {

QPoint atCaret(const QRect &caret, const QSize &menu, const QList<QRect> &screens);

} // namespace MenuPlacement

} // namespace ostrel

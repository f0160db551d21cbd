#pragma once

#include "core/layout/ScreenPixels.h"

#include <QList>
#include <QPoint>
#include <QRect>

namespace ostrel::X11ScreenPixels {

// Qt's screens now, each with its place in the X server's pixels. Main thread.
QList<ScreenPixels::Screen> screens();

// A point or rectangle the X server gave (or AT-SPI, once in the server's
// pixels) in Qt's pixels: every place that passes from the X server to Qt goes
// through here. Main thread.
QPoint toQt(const QPoint &native);
QRect toQt(const QRect &native);

} // namespace ostrel::X11ScreenPixels

#pragma once

#include <QRect>
#include <QString>

class QAccessibleInterface;
class QVariant;
class QImage;
class QColor;
class QObject;
class QSize;
class QWidget;

namespace ostrel {

// What the checks see of the windows they drive: elements found the way an
// assistive technology finds them, and whether an image shows anything.
namespace SelfCheckElements {

// How deep below the element a search starts at a search looks (29 levels
// below it are examined, deeper ones never).
inline constexpr int depthLimit = 30;

// The first element named `identifier` (the object name of the widget behind
// it) at or below `root` in the in-process accessibility tree, searched depth
// first from `depth`; an element whose state is invisible counts as not found.
QAccessibleInterface *find(const QString &identifier, QAccessibleInterface *root, int depth = 0);
// The same from a window or widget.
QAccessibleInterface *find(const QString &identifier, QObject *root);

// The element's frame on the screen; the empty rectangle for no element.
QRect frame(QAccessibleInterface *element);
// The frame of the element named `identifier` below `root`, found and visible.
QRect frameOf(const QString &identifier, QObject *root);

// The first web view at or below `root`, depth first, each widget before its
// children; null when there is none (the web engine is a module the suite
// never links, so its view is known by its class name).
QWidget *firstWebView(QWidget *root);

// True when the image has the size (any size when `size` is empty) and not
// every pixel is the same colour: a widget that was never shown grabs a blank
// or uniform picture.
bool informative(const QImage &image, const QSize &size);
// True when some pixel is within `tolerance` of `color` in each channel.
bool containsColor(const QImage &image, const QColor &color, int tolerance);

// True when a page script's result is a number (not a text that reads as one)
// whose integer part is above 0: a scroll offset or height that moved.
bool positiveScriptNumber(const QVariant &value);

} // namespace SelfCheckElements

} // namespace ostrel

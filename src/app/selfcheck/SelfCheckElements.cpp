/*
 * Locates widgets through the in-process accessibility tree and judges grabbed pictures and
 * page-script results for the self-checks. find walks accessibility interfaces depth first, and
 * frame and frameOf turn a found element into its screen rectangle. firstWebView walks the QObject
 * widget tree instead. The image and number predicates judge what the checks captured, and none of
 * these functions keeps state between calls.
 */
#include "app/selfcheck/SelfCheckElements.h"

#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QVariant>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace ostrel::SelfCheckElements {

QAccessibleInterface *find(const QString &identifier, QAccessibleInterface *root, int depth)
{
    // Depth counts from the starting element, so with a limit of 30 the depths 0 to 29 are
    // examined; an invisible element also hides its whole subtree from the search.
    if (!root || !root->isValid() || depth >= depthLimit || root->state().invisible)
        return nullptr;
    // An interface without a backing object cannot match, but its children are still searched.
    if (root->object() && root->object()->objectName() == identifier)
        return root;
    const int count = root->childCount();
    for (int i = 0; i < count; ++i) {
        if (QAccessibleInterface *found = find(identifier, root->child(i), depth + 1))
            return found;
    }
    return nullptr;
}

QAccessibleInterface *find(const QString &identifier, QObject *root)
{
    return root ? find(identifier, QAccessible::queryAccessibleInterface(root), 0) : nullptr;
}

QRect frame(QAccessibleInterface *element) { return element ? element->rect() : QRect(); }

QRect frameOf(const QString &identifier, QObject *root) { return frame(find(identifier, root)); }

QWidget *firstWebView(QWidget *root)
{
    if (!root)
        return nullptr;
    if (root->inherits("QWebEngineView"))
        return root;
    for (QObject *child : root->children()) {
        // Children that are not widgets, such as layouts or timers, are skipped without descending
        // into them.
        if (QWidget *found = child->isWidgetType() ? firstWebView(static_cast<QWidget *>(child)) : nullptr)
            return found;
    }
    return nullptr;
}

bool informative(const QImage &image, const QSize &size)
{
    if (image.isNull() || (!size.isEmpty() && image.size() != size))
        return false;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    // Every pixel is compared against the top-left one after conversion, so a 1x1 image is never
    // informative.
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first)
                return true;
        }
    }
    return false;
}

bool containsColor(const QImage &image, const QColor &color, int tolerance)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb p = line[x];
            if (near(qRed(p), color.red()) && near(qGreen(p), color.green()) && near(qBlue(p), color.blue()))
                return true;
        }
    }
    return false;
}

bool positiveScriptNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return std::trunc(value.toDouble()) > 0;
    default: return false;
    }
}

} // namespace ostrel::SelfCheckElements

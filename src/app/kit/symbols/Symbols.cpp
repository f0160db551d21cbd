/*
 * Draws the shipped SVG symbols as single-colour pictures. Each one renders the named SVG from the
 * compiled-in resources into a square transparent image, then repaints the drawn pixels in the
 * requested colour while keeping the SVG's own alpha. The icon forms and paint all go through
 * pixmap, and every path goes through resourcePath, which registers the resources before the first
 * lookup.
 */
#include "app/kit/symbols/Symbols.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the registration lives in this global
// function.
static void registerSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace ostrel::Symbols {

namespace {

QString resourcePath(const QString &name)
{
    // A function-local static runs the registration once, on the first lookup, before any path is
    // read.
    static const bool registered = [] {
        registerSymbolResources();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/ostrel/symbols/") + name + QStringLiteral(".svg");
}

} // namespace

bool exists(const QString &name) { return QFile::exists(resourcePath(name)); }

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    // Physical size: 16 at ratio 1.5 gives 24 pixels, and a zero or tiny result still gives a
    // one-pixel image.
    const int pixels = std::max(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath(name));
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // SourceIn keeps the rendered shape's alpha and replaces its colour, so any fill in the
        // SVG becomes `color`.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon icon(const QString &name, const QColor &color)
{
    QIcon result;
    for (int size : {16, 24, 32, 48})
        result.addPixmap(pixmap(name, size, color));
    return result;
}

QIcon icon(const QString &name, const QColor &color, int size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QIcon result;
    result.addPixmap(pixmap(name, size, color, ratio));
    QColor disabled = color;
    disabled.setAlphaF(color.alphaF() * 0.35);
    result.addPixmap(pixmap(name, size, disabled, ratio), QIcon::Disabled);
    return result;
}

void paint(QPainter &painter, const QString &name, const QRectF &rect, const QColor &color)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap drawn = pixmap(name, int(std::ceil(rect.width())), color, ratio);
    painter.drawPixmap(rect, drawn, QRectF(drawn.rect()));
}

} // namespace ostrel::Symbols

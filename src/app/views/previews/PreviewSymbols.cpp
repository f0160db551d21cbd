/*
 * Draws named symbols from SVG files compiled into a Qt resource, painting each one entirely in a
 * single colour. The resource is registered lazily on the first path lookup, and pixmaps are
 * rendered at the device pixel ratio so they stay sharp on high-density screens.
 */
#include "app/views/previews/PreviewSymbols.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in this global-scope
// function.
static void registerPreviewSymbolResources() { Q_INIT_RESOURCE(previewsymbols); }

namespace ostrel::PreviewSymbols {

namespace {

QString resourcePath(const QString &name)
{
    // A function-local static runs the registration once, before any symbol path is first used.
    static const bool registered = [] {
        registerPreviewSymbolResources();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/ostrel/symbols/") + name + QStringLiteral(".svg");
}

} // namespace

bool exists(const QString &name) { return QFile::exists(resourcePath(name)); }

QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    // The pixel size is the logical size times the ratio, at least 1. For example, 12 points at
    // ratio 2 gives 24 pixels.
    const int pixels = std::max(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath(name));
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
        // SourceIn keeps the rendered alpha and replaces every colour with `color`, so
        // multicoloured SVGs come out in one tint.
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
    // Each size is rendered at ratio 1, giving QIcon a pixmap to pick from for every common icon
    // size.
    for (int size : {16, 24, 32, 48})
        result.addPixmap(pixmap(name, size, color));
    return result;
}

} // namespace ostrel::PreviewSymbols

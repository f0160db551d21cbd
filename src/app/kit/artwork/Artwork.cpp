/*
 * Maps icon names to SVG files in the built-in Qt resource, registering that resource once on
 * first lookup, and builds icons or rasterised images from them. Every lookup goes through path;
 * icon and image return null objects when the file is absent.
 */
#include "app/kit/artwork/Artwork.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it stays at file scope.
static void registerArtworkResources() { Q_INIT_RESOURCE(artwork); }

namespace ostrel::Artwork {

namespace {

void ensureRegistered()
{
    // A function-local static runs the lambda only once, even under concurrent first calls.
    static const bool done = [] {
        registerArtworkResources();
        return true;
    }();
    (void)done;
}

} // namespace

QString path(const QString &name)
{
    ensureRegistered();
    return QStringLiteral(":/ostrel/icons/%1.svg").arg(name);
}

QIcon icon(const QString &name)
{
    const QString file = path(name);
    if (!QFile::exists(file))
        return {};
    return QIcon(file);
}

QImage image(const QString &name, QSize size, qreal devicePixelRatio)
{
    const QString file = path(name);
    if (!QFile::exists(file) || size.isEmpty())
        return {};
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return {};
    return render(renderer, size, devicePixelRatio);
}

QImage render(QSvgRenderer &renderer, QSize size, qreal devicePixelRatio)
{
    // Size 16x16 at ratio 2 gives a 32x32 pixel buffer, painted in 16x16 logical coordinates.
    QImage result(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels, so it is cleared before painting.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return result;
}

QIcon menuIcon(bool dark) { return icon(dark ? QStringLiteral("menu-dark") : QStringLiteral("menu-light")); }

QIcon applicationIcon() { return icon(QStringLiteral("ostrel")); }

} // namespace ostrel::Artwork

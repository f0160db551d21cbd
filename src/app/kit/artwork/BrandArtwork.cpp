/*
 * Finds the brand SVG for the dark or light scheme and draws it at a size that fits the bounds.
 * The file is read again on every call, and the drawing is handed to Artwork::render.
 */
#include "app/kit/artwork/BrandArtwork.h"

#include "app/kit/artwork/Artwork.h"

#include <QFile>
#include <QSvgRenderer>

namespace ostrel::BrandArtwork {

QString defaultDirectory()
{
    // Called only for its side effect: the resources are registered on first use, so the path
    // below exists.
    Artwork::path(QString()); // registers the resources
    return QStringLiteral(":/ostrel/brand");
}

QImage image(const QString &name, bool dark, QSize bounds, qreal devicePixelRatio, const QString &directory)
{
    const QString file
        = QStringLiteral("%1/%2%3.svg").arg(directory, name, dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
    if (bounds.isEmpty() || !QFile::exists(file))
        return {};
    QSvgRenderer renderer(file);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty())
        return {};
    // Example: a 100×50 default size in 64×64 bounds becomes 64×32.
    return Artwork::render(renderer, renderer.defaultSize().scaled(bounds, Qt::KeepAspectRatio), devicePixelRatio);
}

} // namespace ostrel::BrandArtwork

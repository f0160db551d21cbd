/*
 * Keeps decoded thumbnails in a cost-limited cache on the main thread, keyed by clip id and image
 * size, and loads through PreviewLoading when a picture is missing.
 */
#include "app/kit/thumbnails/ThumbnailCache.h"

#include "app/kit/thumbnails/PreviewLoading.h"

#include <QCache>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace ostrel {

namespace {

QCache<QString, QImage> &cache()
{
    // Every access must happen on the application's thread; the load callback below qualifies
    // because its results arrive there.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    static QCache<QString, QImage> images(ThumbnailCache::costLimit);
    return images;
}

} // namespace

QString ThumbnailCache::key(const Clip &clip)
{
    // The key is the upper-case id without braces, a hyphen and the byte count, with a negative
    // count stored as 0. A changed image size therefore gives a new key.
    return clip.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-')
        + QString::number(std::max<qsizetype>(clip.imageBytes(), 0));
}

void ThumbnailCache::image(QObject *context, const Clip &clip, std::function<void(const QImage &)> done)
{
    const QString entry = key(clip);
    // A file clip always loads again instead of reading the cache, though its result is still
    // stored below.
    if (clip.kind != ClipKind::file) {
        if (const QImage *hit = cache().object(entry)) {
            done(*hit);
            return;
        }
    }
    PreviewLoading::load(context, clip, pixels, [entry, done = std::move(done)](ClipVisualPreview::Preview preview) {
        // A null image is passed on but never cached, so the next request tries again.
        if (!preview.image.isNull()) {
            cache().setMaxCost(costLimit);
            cache().insert(entry, new QImage(preview.image), entryCost);
        }
        done(preview.image);
    });
}

std::optional<QImage> ThumbnailCache::cached(const QString &key)
{
    if (const QImage *hit = cache().object(key))
        return *hit;
    return std::nullopt;
}

int ThumbnailCache::count() { return int(cache().count()); }

void ThumbnailCache::clear() { cache().clear(); }

} // namespace ostrel

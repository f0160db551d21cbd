#pragma once

#include "core/clip/Clip.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ostrel {

// 160-pixel thumbnails of clips for list rows, rendered off the main thread and
// kept in one process-wide cache (touched on the main thread only). The key is
// the clip's id and the byte count of its image data, so a replaced picture of
// another size is a new entry. File clips are rendered afresh on every request
// (the file may have changed); clips without a picture are never stored.
class ThumbnailCache {
public:
    static constexpr int pixels = 160;
    static constexpr int entryCost = 102'400; // 160 × 160 × 4, whatever the image's size
    static constexpr int costLimit = 8'388'608; // 81 entries

    // "<UPPER-CASE UUID>-<image data bytes>".
    static QString key(const Clip &clip);

    // Hands the clip's thumbnail, or a null image when it has none, to `done` on
    // the main thread: a cached one at once, before returning; otherwise after a
    // background render, unless `context` went away. Call on the main thread.
    static void image(QObject *context, const Clip &clip, std::function<void(const QImage &)> done);

    // The cached thumbnail of a key, if any (without rendering).
    static std::optional<QImage> cached(const QString &key);
    static int count();
    static void clear();
};

} // namespace ostrel

#include "core/clip/RetentionPolicy.h"

#include <algorithm>
#include <vector>

namespace ostrel {

QList<Clip> RetentionPolicy::retaining(const QList<Clip> &clips, Timestamp now) const
{
    QList<Clip> result;
    std::vector<const Clip *> history;
    history.reserve(std::size_t(clips.size()));
    for (const Clip &clip : clips) {
        if (clip.isTemplate)
            result.append(clip);
        else
            history.push_back(&clip);
    }
    std::stable_sort(history.begin(), history.end(),
                     [](const Clip *a, const Clip *b) { return a->usedAt > b->usedAt; });

    std::optional<Timestamp> cutoff;
    if (days)
        cutoff = now + double(*days) * -86400.0;
    const qint64 budget = std::max<qint64>(bytes, 0);
    qint64 total = 0;
    qint64 retained = 0;
    for (const Clip *clip : history) {
        if (cutoff && clip->createdAt < *cutoff)
            continue;
        if (retained >= count)
            continue;
        // Measured only for clips that passed the cheaper tests.
        const qint64 size = clip->byteCount();
        if (size > budget - total)
            continue;
        result.append(*clip);
        total += size;
        ++retained;
    }
    return result;
}

} // namespace ostrel

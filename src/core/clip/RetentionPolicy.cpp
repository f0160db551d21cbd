/*
 * Applies the retention rule to clips. The list overload gathers clip addresses, runs the span
 * overload and copies the survivors back as values. The span overload sets templates aside. It
 * orders the history by last use and walks it newest first, skipping clips older than the cutoff,
 * clips past the count, and clips too big for the bytes left.
 */
#include "core/clip/RetentionPolicy.h"

#include <algorithm>

namespace ostrel {

QList<Clip> RetentionPolicy::retaining(const QList<Clip> &clips, Timestamp now) const
{
    std::vector<const Clip *> all;
    all.reserve(std::size_t(clips.size()));
    for (const Clip &clip : clips)
        all.push_back(&clip);
    const std::vector<const Clip *> kept = retaining(all, now);
    QList<Clip> result;
    result.reserve(qsizetype(kept.size()));
    for (const Clip *clip : kept)
        result.append(*clip);
    return result;
}

std::optional<Timestamp> RetentionPolicy::cutoff(Timestamp now) const
{
    if (!days)
        return std::nullopt;
    // Moves back 86400 per day: days = 2 gives now − 172800.
    return now + double(*days) * -86400.0;
}

std::vector<const Clip *> RetentionPolicy::retaining(std::span<const Clip *const> clips, Timestamp now,
                                                     const ByteCount &byteCount) const
{
    std::vector<const Clip *> result;
    result.reserve(clips.size());
    std::vector<const Clip *> history;
    history.reserve(clips.size());
    for (const Clip *clip : clips) {
        if (clip->isTemplate)
            result.push_back(clip);
        else
            history.push_back(clip);
    }
    // Stable, so clips with equal usedAt keep their input order.
    std::stable_sort(history.begin(), history.end(),
                     [](const Clip *a, const Clip *b) { return a->usedAt > b->usedAt; });

    const std::optional<Timestamp> cutoff = this->cutoff(now);
    // A negative byte setting acts as a budget of zero, which lets through only clips that measure
    // zero or less.
    const qint64 budget = std::max<qint64>(bytes, 0);
    qint64 total = 0;
    qint64 retained = 0;
    for (const Clip *clip : history) {
        if (cutoff && clip->createdAt < *cutoff)
            continue;
        if (retained >= count)
            continue;
        // Measured only for clips that passed the cheaper tests.
        const qint64 size = byteCount ? byteCount(*clip) : clip->byteCount();
        // Written as a subtraction so that total + size never overflows. Since total never exceeds
        // budget, the right side is never negative. A clip that does not fit is skipped, and the
        // walk goes on.
        if (size > budget - total)
            continue;
        result.push_back(clip);
        total += size;
        ++retained;
    }
    return result;
}

} // namespace ostrel

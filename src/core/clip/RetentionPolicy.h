#pragma once

#include "core/clip/Clip.h"

#include <QList>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ostrel {

// Which history clips survive: at most `count` of them, none created more than
// `days` days ago (when set), and together at most `bytes` bytes (Clip::byteCount).
// Templates always survive and count against nothing.
struct RetentionPolicy {
    qint64 count = 0;
    std::optional<qint64> days;
    qint64 bytes = 0;

    // Measures a clip against the byte budget.
    using ByteCount = std::function<qint64(const Clip &)>;

    // The templates in input order, then the retained history clips, most recently
    // used first. A clip too large for what is left of the budget is skipped and
    // the walk goes on with older clips.
    QList<Clip> retaining(const QList<Clip> &clips, Timestamp now) const;

    // The same rule over clips given by address, for callers that keep the byte
    // counts of their clips: returns the addresses of the survivors in result
    // order. `byteCount` is asked only about clips that pass the age and count
    // tests; absent, Clip::byteCount measures them.
    std::vector<const Clip *> retaining(std::span<const Clip *const> clips, Timestamp now,
                                        const ByteCount &byteCount = {}) const;

    // The creation time before which a history clip is dropped at `now`, when
    // `days` is set.
    std::optional<Timestamp> cutoff(Timestamp now) const;

    friend bool operator==(const RetentionPolicy &, const RetentionPolicy &) = default;
};

} // namespace ostrel

#pragma once

#include "core/clip/Clip.h"

#include <QList>

#include <optional>

namespace ostrel {

// Which history clips survive: at most `count` of them, none created more than
// `days` days ago (when set), and together at most `bytes` bytes (Clip::byteCount).
// Templates always survive and count against nothing.
struct RetentionPolicy {
    qint64 count = 0;
    std::optional<qint64> days;
    qint64 bytes = 0;

    // The templates in input order, then the retained history clips, most recently
    // used first. A clip too large for what is left of the budget is skipped and
    // the walk goes on with older clips.
    QList<Clip> retaining(const QList<Clip> &clips, Timestamp now) const;

    friend bool operator==(const RetentionPolicy &, const RetentionPolicy &) = default;
};

} // namespace ostrel

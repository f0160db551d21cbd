#pragma once

#include "core/clip/IndexRange.h"

#include <QString>

#include <array>
#include <optional>

namespace ostrel {

// The (filtered, newest-first) history cut into groups of a fixed size, with the
// current group. Every input is clamped, so a stale page or size never gives an
// invalid range.
class HistoryGrouping {
public:
    static constexpr std::array<int, 5> sizes{5, 10, 20, 30, 50};
    static constexpr int defaultSize = 20;

    // A size outside `sizes` (or none) gives groups of 20; a negative count is 0;
    // the page is clamped to the groups that exist.
    HistoryGrouping(qsizetype count, std::optional<int> size, qsizetype page);

    qsizetype count() const { return itemCount; }
    int size() const { return groupSize; }
    qsizetype page() const { return currentPage; }

    // At least 1 (an empty history has one empty group).
    qsizetype pageCount() const;
    IndexRange range() const;
    // "1–20件" (en dash, no spaces), "0件" when empty.
    QString label() const;

    friend bool operator==(const HistoryGrouping &, const HistoryGrouping &) = default;

private:
    qsizetype itemCount = 0;
    int groupSize = defaultSize;
    qsizetype currentPage = 0;
};

} // namespace ostrel

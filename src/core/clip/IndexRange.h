/*
 * A plain value type for a span of list indices, compared member by member.
 */
#pragma once

#include <QtGlobal>

namespace ostrel {

// A half-open range of list indices, lowerBound..<upperBound.
struct IndexRange {
    qsizetype lowerBound = 0;
    qsizetype upperBound = 0;

    qsizetype size() const { return upperBound - lowerBound; }
    // Also true for an inverted range, whose size() is then negative: 5..<3 gives -2.
    bool isEmpty() const { return upperBound <= lowerBound; }
    bool contains(qsizetype index) const { return index >= lowerBound && index < upperBound; }

    friend bool operator==(const IndexRange &, const IndexRange &) = default;
};

} // namespace ostrel

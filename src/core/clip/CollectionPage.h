#pragma once

#include "core/clip/IndexRange.h"

namespace ostrel {

// A short list shown a page at a time, at most 10 rows a page.
class CollectionPage {
public:
    static constexpr int maxCapacity = 10;

    // The capacity is clamped to 1...10, a negative count is 0, the page is
    // clamped to the pages that exist.
    CollectionPage(qsizetype count, int capacity, qsizetype page);

    qsizetype count() const { return itemCount; }
    int capacity() const { return rows; }
    qsizetype page() const { return currentPage; }

    qsizetype pageCount() const;
    IndexRange range() const;

    friend bool operator==(const CollectionPage &, const CollectionPage &) = default;

private:
    qsizetype itemCount = 0;
    int rows = 1;
    qsizetype currentPage = 0;
};

// Shared paging arithmetic of HistoryGrouping and CollectionPage.
namespace Paging {
qsizetype clampedPage(qsizetype count, int length, qsizetype page);
qsizetype pageCount(qsizetype count, int length);
IndexRange range(qsizetype count, int length, qsizetype page);
} // namespace Paging

} // namespace ostrel

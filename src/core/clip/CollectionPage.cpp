/*
 * Holds the page arithmetic shared by CollectionPage and HistoryGrouping: the clamped page index,
 * the page count and the half-open index range of a page. CollectionPage clamps its inputs once in
 * the constructor, so pageCount and range only pass the stored values on.
 */
#include "core/clip/CollectionPage.h"

#include <algorithm>

namespace ostrel {

qsizetype Paging::clampedPage(qsizetype count, int length, qsizetype page)
{
    // For count 45 and length 20, the last page is 44 / 20 = 2. An empty list still has page 0.
    const qsizetype last = count > 0 ? (count - 1) / length : 0;
    return std::clamp<qsizetype>(page, 0, last);
}

qsizetype Paging::pageCount(qsizetype count, int length)
{
    // count / length rounded up, written so it cannot overflow near the maximum.
    const qsizetype pages = count / length + (count % length != 0 ? 1 : 0);
    return std::max<qsizetype>(pages, 1);
}

IndexRange Paging::range(qsizetype count, int length, qsizetype page)
{
    const qsizetype lower = std::min<qsizetype>(page * length, count);
    // For page 2 of 45 items in pages of 20, lower is 40 and upper is 40 + min(20, 5) = 45.
    const qsizetype upper = lower + std::min<qsizetype>(length, count - lower);
    return IndexRange{lower, upper};
}

CollectionPage::CollectionPage(qsizetype count, int capacity, qsizetype page)
    : itemCount(std::max<qsizetype>(count, 0)), rows(std::clamp(capacity, 1, maxCapacity)),
      currentPage(Paging::clampedPage(itemCount, rows, page))
{}

qsizetype CollectionPage::pageCount() const { return Paging::pageCount(itemCount, rows); }

IndexRange CollectionPage::range() const { return Paging::range(itemCount, rows, currentPage); }

} // namespace ostrel

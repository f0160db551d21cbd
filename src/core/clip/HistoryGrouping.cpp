/*
 * Cuts the history into groups of one of the allowed sizes and labels the current group, leaving
 * the page arithmetic to Paging.
 */
#include "core/clip/HistoryGrouping.h"

#include "core/clip/ClipTexts.h"
#include "core/clip/CollectionPage.h"

#include <algorithm>

namespace ostrel {

HistoryGrouping::HistoryGrouping(qsizetype count, std::optional<int> size, qsizetype page)
    : itemCount(std::max<qsizetype>(count, 0))
{
    if (size && std::find(sizes.begin(), sizes.end(), *size) != sizes.end())
        groupSize = *size;
    // The page is clamped only after the size is settled, because the last page depends on the
    // size.
    currentPage = Paging::clampedPage(itemCount, groupSize, page);
}

qsizetype HistoryGrouping::pageCount() const { return Paging::pageCount(itemCount, groupSize); }

IndexRange HistoryGrouping::range() const { return Paging::range(itemCount, groupSize, currentPage); }

QString HistoryGrouping::label() const
{
    if (itemCount == 0)
        return QStringLiteral("0") + ClipTexts::countSuffix;
    const IndexRange items = range();
    // The range is half-open, so 45 items in groups of 20 on page 2 give the label "41–45件".
    return QString::number(items.lowerBound + 1) + ClipTexts::rangeDash + QString::number(items.upperBound)
        + ClipTexts::countSuffix;
}

} // namespace ostrel

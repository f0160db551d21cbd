/*
 * Tests HistoryGrouping and CollectionPage, which split a count of items into pages and report the
 * clamped page, the page count and the page's half-open index range; HistoryGrouping also gives a
 * page size taken from an offered set and a label. Each table row gives the constructor inputs and
 * every expected output.
 */
#include "core/clip/CollectionPage.h"
#include "core/clip/HistoryGrouping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace ostrel {
namespace {

TEST(HistoryGrouping, Table)
{
    struct Case {
        qsizetype count;
        std::optional<int> size;
        qsizetype page;
        int expectedSize;
        qsizetype expectedPage;
        qsizetype pageCount;
        IndexRange range;
        const char16_t *label;
    };
    // Sizes outside the offered set (15, 0, 100, none) fall back to 20. A page past the end clamps
    // to the last page and a negative page to 0. A zero or negative count still has one empty page
    // labelled "0件". The last page's range ends at the count: 45 items in pages of 20 give [0,20),
    // [20,40) and [40,45).
    const Case cases[] = {
        {45, 20, 0, 20, 0, 3, {0, 20}, u"1\u201320件"},
        {45, 20, 1, 20, 1, 3, {20, 40}, u"21\u201340件"},
        {45, 20, 7, 20, 2, 3, {40, 45}, u"41\u201345件"},
        {45, 20, -3, 20, 0, 3, {0, 20}, u"1\u201320件"},
        {45, 15, 0, 20, 0, 3, {0, 20}, u"1\u201320件"},
        {45, std::nullopt, 0, 20, 0, 3, {0, 20}, u"1\u201320件"},
        {45, 0, 0, 20, 0, 3, {0, 20}, u"1\u201320件"},
        {45, 100, 0, 20, 0, 3, {0, 20}, u"1\u201320件"},
        {45, 5, 8, 5, 8, 9, {40, 45}, u"41\u201345件"},
        {7, 50, 0, 50, 0, 1, {0, 7}, u"1\u20137件"},
        {0, 20, 0, 20, 0, 1, {0, 0}, u"0件"},
        {0, 20, 5, 20, 0, 1, {0, 0}, u"0件"},
        {-4, 20, 0, 20, 0, 1, {0, 0}, u"0件"},
        {40, 20, 5, 20, 1, 2, {20, 40}, u"21\u201340件"},
        {41, 20, 5, 20, 2, 3, {40, 41}, u"41\u201341件"},
        {1, 30, 0, 30, 0, 1, {0, 1}, u"1\u20131件"},
    };
    for (const Case &c : cases) {
        const HistoryGrouping grouping(c.count, c.size, c.page);
        EXPECT_EQ(grouping.size(), c.expectedSize) << c.count << "/" << c.page;
        EXPECT_EQ(grouping.page(), c.expectedPage) << c.count << "/" << c.page;
        EXPECT_EQ(grouping.pageCount(), c.pageCount) << c.count << "/" << c.page;
        EXPECT_EQ(grouping.range(), c.range) << c.count << "/" << c.page;
        EXPECT_EQ(grouping.label(), QString::fromUtf16(c.label)) << c.count << "/" << c.page;
        EXPECT_EQ(grouping.count(), std::max<qsizetype>(c.count, 0));
    }
    // Each offered size is taken as it is; any other falls back to the default.
    for (int size = -1; size <= 60; ++size) {
        const bool offered = std::ranges::find(HistoryGrouping::sizes, size) != HistoryGrouping::sizes.end();
        EXPECT_EQ(HistoryGrouping(100, size, 0).size(), offered ? size : HistoryGrouping::defaultSize) << size;
    }
}

TEST(HistoryGrouping, HugeCountsDoNotOverflow)
{
    const qsizetype huge = std::numeric_limits<qsizetype>::max();
    // With the largest qsizetype as both count and page, the count is not a multiple of 50, so
    // there is one partial last page; its range must end at the count and be nonempty, with no
    // overflow when the bounds are computed.
    const HistoryGrouping grouping(huge, 50, huge);
    EXPECT_EQ(grouping.range().upperBound, huge);
    EXPECT_EQ(grouping.pageCount(), huge / 50 + 1);
    EXPECT_GT(grouping.range().size(), 0);
}

TEST(CollectionPage, Table)
{
    struct Case {
        qsizetype count;
        int capacity;
        qsizetype page;
        int expectedCapacity;
        qsizetype expectedPage;
        qsizetype pageCount;
        IndexRange range;
    };
    // Capacity is raised to at least 1 (0 and -1 give 1) and 25 is cut to 10. The page is clamped
    // into range. A count that is an exact multiple of the capacity adds no empty page, so 10
    // items at capacity 10 have one page and page 1 becomes page 0.
    const Case cases[] = {
        {5, 0, 2, 1, 2, 5, {2, 3}},      {30, 25, 0, 10, 0, 3, {0, 10}}, {11, 10, 1, 10, 1, 2, {10, 11}},
        {11, 10, 9, 10, 1, 2, {10, 11}}, {0, 10, 0, 10, 0, 1, {0, 0}},   {-1, -1, -1, 1, 0, 1, {0, 0}},
        {10, 10, 1, 10, 0, 1, {0, 10}},
    };
    for (const Case &c : cases) {
        const CollectionPage page(c.count, c.capacity, c.page);
        EXPECT_EQ(page.capacity(), c.expectedCapacity);
        EXPECT_EQ(page.page(), c.expectedPage) << c.count;
        EXPECT_EQ(page.pageCount(), c.pageCount) << c.count;
        EXPECT_EQ(page.range(), c.range) << c.count;
    }
}

} // namespace
} // namespace ostrel

/*
 * Checks two text helpers against fixed inputs. RelativeDate::format is expected to name the
 * largest whole unit between two timestamps, using named words for cases such as the day before
 * and the previous week or month. ClipListModel::shortTitle is expected to keep only the first
 * line, cut it to whole graphemes, and fall back to a label for an unnamed SVG.
 */
#include "app/views/historylibrary/RelativeDate.h"
#include "app/model/itemmodels/ClipListModel.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

TEST(RelativeDate, TheLargestWholeUnitInJapaneseWithNamedForms)
{
    const Timestamp now = Timestamp::fromUnixSeconds(1'765'700'000); // 2025-12-14
    const struct {
        double secondsAgo;
        const char *expected;
    } cases[] = {
        {0, "今"},
        {42, "42 秒前"},
        {5 * 60 + 10, "5 分前"},
        {3 * 3600, "3 時間前"},
        {86400 + 60, "昨日"},
        {2 * 86400 + 60, "一昨日"},
        {3 * 86400, "3 日前"},
        {8 * 86400, "先週"},
        {15 * 86400, "2 週間前"},
        {40 * 86400, "先月"},
        {100 * 86400, "3 か月前"},
        {400 * 86400, "昨年"},
        {3 * 365 * 86400 + 5 * 86400, "3 年前"},
        {-2 * 3600, "2 時間後"},
    };
    // Each case subtracts its seconds from the same now, so a negative value puts the date after
    // now. The seconds are streamed on failure to show which case broke.
    for (const auto &c : cases)
        EXPECT_EQ(RelativeDate::format(now - c.secondsAgo, now), QString::fromUtf8(c.expected)) << c.secondsAgo;
}

TEST(HistoryRowTitle, ALongLineIsCutBeforeAnyMeasurementAndAnSVGWithoutNameHasItsTitle)
{
    const QString line = QString(100 * 1024, QLatin1Char('a'));
    const Clip clip = Clip::fromText(line + QStringLiteral("\nsecond"), QString());
    const QString title = ClipListModel::shortTitle(clip);
    EXPECT_EQ(title, line.left(ClipListModel::shortTitleGraphemes));

    // Clusters are never split: each flag is two code points (four UTF-16 units).
    QString flags;
    for (int i = 0; i < 300; ++i)
        flags += QStringLiteral("🇯🇵");
    // The flags stay whole: shortTitleGraphemes flags at four UTF-16 units each make exactly 4 ×
    // shortTitleGraphemes units, with no half flag at the end.
    EXPECT_EQ(ClipListModel::shortTitle(Clip::fromText(flags, QString())),
              flags.left(4 * ClipListModel::shortTitleGraphemes));

    Clip svg = Clip::fromText(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect/></svg>"), QString());
    EXPECT_EQ(ClipListModel::shortTitle(svg), QStringLiteral("SVG画像"));
    svg.name = QStringLiteral("ロゴ");
    // Once the clip has a name, that name replaces the SVG label.
    EXPECT_EQ(ClipListModel::shortTitle(svg), QStringLiteral("ロゴ"));
}

} // namespace

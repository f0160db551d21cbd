/*
 * Tests RetentionPolicy::retaining, which keeps template clips and then history clips in order of
 * most recent use, limited by a count, an optional maximum age in days measured from createdAt,
 * and a byte budget. Clips carry a label in their source field, and results are compared as label
 * lists against a fixed now.
 */
#include "core/clip/RetentionPolicy.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// A fixed reference time keeps ages exact; the helpers subtract their offsets from it in seconds.
const Timestamp now{800000000};

// A history clip of `bytes` bytes of text, created and used at the given offsets from now.
Clip historyClip(const char *label, qsizetype bytes, double createdAgo, double usedAgo)
{
    // The text is `bytes` ASCII characters, so its UTF-8 size equals bytes; the label becomes the
    // clip's source, which labels() reads back.
    Clip clip = Clip::make(ClipKind::text, QString(bytes, QLatin1Char('x')), {}, QString::fromLatin1(label));
    clip.createdAt = now - createdAgo;
    clip.usedAt = now - usedAgo;
    return clip;
}

Clip templateClip(const char *label)
{
    // Templates are given a size of 1000 bytes and an age of 1e9 seconds, so keeping them shows
    // that the count, age and budget limits do not apply to them.
    Clip clip = historyClip(label, 1000, 1e9, 1e9);
    clip.isTemplate = true;
    return clip;
}

QStringList labels(const QList<Clip> &clips)
{
    QStringList result;
    for (const Clip &clip : clips)
        result.append(clip.source);
    return result;
}

TEST(RetentionPolicy, Table)
{
    const double day = 86400;
    struct Case {
        const char *what;
        RetentionPolicy policy;
        QList<Clip> clips;
        QStringList expected;
    };
    // Traces: with a count of 3, use order is c (1), d (2), b (3), old (50), so old goes and b
    // stays despite its age of 99 days. With a budget of 100, 80 fits, 50 would reach 130 and is
    // skipped, and 20 then reaches exactly 100. With days 1, "expired" is dropped first, so a and
    // b fill the two count slots.
    const Case cases[] = {
        {"count 0 keeps only templates",
         {0, std::nullopt, 1 << 20},
         {historyClip("a", 1, 0, 0), templateClip("T1"), templateClip("T2")},
         {"T1", "T2"}},
        {"negative count keeps only templates", {-5, std::nullopt, 1 << 20}, {historyClip("a", 1, 0, 0)}, {}},
        {"three most recently used, templates first",
         {3, std::nullopt, 1 << 20},
         {historyClip("old", 1, 10, 50), historyClip("b", 1, 99 * day, 3), templateClip("T"), historyClip("c", 1, 0, 1),
          historyClip("d", 1, 5, 2)},
         {"T", "c", "d", "b"}},
        {"age is measured on createdAt",
         {10, 30, 1 << 20},
         {historyClip("created31", 1, 31 * day, 60), historyClip("created29", 1, 29 * day, 29 * day)},
         {"created29"}},
        {"created exactly at the cut-off stays",
         {10, 1, 1 << 20},
         {historyClip("edge", 1, day, 0), historyClip("over", 1, day + 0.001, 0)},
         {"edge"}},
        {"days 0 keeps only clips created now or later",
         {10, 0, 1 << 20},
         {historyClip("now", 1, 0, 0), historyClip("before", 1, 0.001, 0), historyClip("future", 1, -1, 1)},
         {"now", "future"}},
        {"a clip too large is skipped, older smaller ones still fit",
         {10, std::nullopt, 100},
         {historyClip("80", 80, 0, 1), historyClip("50", 50, 0, 2), historyClip("20", 20, 0, 3)},
         {"80", "20"}},
        {"a single clip over the budget is dropped even when newest",
         {10, std::nullopt, 10},
         {historyClip("big", 11, 0, 0), historyClip("small", 10, 0, 1)},
         {"small"}},
        {"zero-byte clips fit a zero budget", {10, std::nullopt, 0}, {historyClip("empty", 0, 0, 0)}, {"empty"}},
        {"a negative budget counts as 0",
         {10, std::nullopt, -5},
         {historyClip("empty", 0, 0, 0), historyClip("one", 1, 0, 0)},
         {"empty"}},
        {"equal usedAt keeps input order",
         {10, std::nullopt, 1 << 20},
         {historyClip("first", 1, 0, 5), historyClip("second", 1, 0, 5), historyClip("newer", 1, 0, 1)},
         {"newer", "first", "second"}},
        {"count is spent only on retained clips",
         {2, 1, 1 << 20},
         {historyClip("expired", 1, 2 * day, 0), historyClip("a", 1, 0, 1), historyClip("b", 1, 0, 2),
          historyClip("c", 1, 0, 3)},
         {"a", "b"}},
        {"empty input", {10, std::nullopt, 100}, {}, {}},
        {"only templates come back unchanged",
         {0, 0, 0},
         {templateClip("T2"), templateClip("T1"), templateClip("T3")},
         {"T2", "T1", "T3"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(labels(c.policy.retaining(c.clips, now)), c.expected) << c.what;
}

TEST(RetentionPolicy, ByteBudgetCountsUtf8AndRepresentations)
{
    // The text is two three-byte UTF-8 characters (6 bytes) and the representation adds 4, making
    // 10 bytes in all: a budget of 10 keeps the clip and 9 drops it, which shows UTF-8 bytes are
    // counted rather than UTF-16 units.
    Clip clip
        = Clip::make(ClipKind::text, QStringLiteral("日本"), {Representation{QStringLiteral("t"), "abcd", 0}}, {});
    clip.usedAt = now;
    clip.createdAt = now;
    EXPECT_EQ(RetentionPolicy({1, std::nullopt, 10}).retaining({clip}, now).size(), 1);
    EXPECT_EQ(RetentionPolicy({1, std::nullopt, 9}).retaining({clip}, now).size(), 0);
}

} // namespace
} // namespace ostrel

/*
 * Tests FolderOrder and TemplateOrder with tables of calls and expected lists.
 * FolderOrder::resolve merges a saved name order with a folder's contents, and moving, inserting
 * and movingBefore return a reordered list in which an unknown element or target leaves the list
 * unchanged. TemplateOrder::resolve keeps only template clips, places those named in a saved id
 * list first, and orders the rest by createdAt.
 */
#include "core/clip/FolderOrder.h"
#include "core/clip/TemplateOrder.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Builds a QStringList from UTF-16 literals so that non-ASCII names keep their exact code units.
QStringList list(std::initializer_list<const char16_t *> names)
{
    QStringList result;
    for (const char16_t *name : names)
        result.append(QString::fromUtf16(name));
    return result;
}

TEST(FolderOrder, Resolve)
{
    struct Case {
        QStringList saved, contents, expected;
    };
    // Saved names come first in saved order, even when the contents no longer hold them; names
    // found only in the contents follow in sorted order; empty names and repeats are dropped. The
    // sort is case-sensitive by code point, so "Z" precedes "a".
    const Case cases[] = {
        {list({u"B", u"A"}), list({u"C", u"A", u"", u"C"}), list({u"B", u"A", u"C"})},
        {{}, {}, {}},
        {list({u"", u"x", u"x"}), {}, list({u"x"})},
        {{}, list({u"b", u"B", u"a", u"A", u"未分類", u"Z"}), list({u"A", u"B", u"Z", u"a", u"b", u"未分類"})},
        // Code points, not UTF-16 units: U+1F600 sorts after U+FF5E.
        {{}, list({u"😀", u"～"}), list({u"～", u"😀"})},
        // Canonically equal spellings sort alike (decomposed é next to the composed one).
        {{}, list({u"f", u"e\u0301", u"\u00e9a"}), list({u"f", u"e\u0301", u"\u00e9a"})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FolderOrder::resolve(c.saved, c.contents), c.expected) << c.contents.join(u',').toStdString();
}

TEST(FolderOrder, Moves)
{
    const QStringList abcd = list({u"A", u"B", u"C", u"D"});
    struct Case {
        const char *what;
        QStringList result, expected;
    };
    // moving places the element where the target was: going down it lands after the target, going
    // up it lands before. inserting places it before or after the target according to the flag.
    const Case cases[] = {
        {"down onto a target lands behind it", FolderOrder::moving<QString>(u"A"_qs, u"C"_qs, abcd),
         list({u"B", u"C", u"A", u"D"})},
        {"up onto a target lands before it", FolderOrder::moving<QString>(u"D"_qs, u"B"_qs, abcd),
         list({u"A", u"D", u"B", u"C"})},
        {"onto itself", FolderOrder::moving<QString>(u"B"_qs, u"B"_qs, abcd), abcd},
        {"missing element", FolderOrder::moving<QString>(u"X"_qs, u"B"_qs, abcd), abcd},
        {"missing target", FolderOrder::moving<QString>(u"A"_qs, u"X"_qs, abcd), abcd},
        {"insert before", FolderOrder::inserting<QString>(u"A"_qs, u"C"_qs, false, list({u"A", u"B", u"C"})),
         list({u"B", u"A", u"C"})},
        {"insert after", FolderOrder::inserting<QString>(u"A"_qs, u"C"_qs, true, list({u"A", u"B", u"C"})),
         list({u"B", u"C", u"A"})},
        {"insert after the last", FolderOrder::inserting<QString>(u"D"_qs, u"A"_qs, true, abcd),
         list({u"A", u"D", u"B", u"C"})},
        {"insert onto itself", FolderOrder::inserting<QString>(u"A"_qs, u"A"_qs, true, abcd), abcd},
        {"insert missing target", FolderOrder::inserting<QString>(u"A"_qs, u"X"_qs, true, abcd), abcd},
        {"insert missing element", FolderOrder::inserting<QString>(u"X"_qs, u"A"_qs, true, abcd), abcd},
        {"before", FolderOrder::movingBefore(u"D"_qs, u"A"_qs, abcd), list({u"D", u"A", u"B", u"C"})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    // Generic over any equatable element; the first occurrences count.
    EXPECT_EQ(FolderOrder::moving(1, 3, QList<int>{1, 2, 1, 3}), (QList<int>{2, 1, 3, 1}));
}

// Makes a text clip that differs only in createdAt, template flag and name; the name is the label
// the tests compare.
Clip clipAt(double createdAt, bool isTemplate, const char *name)
{
    Clip clip = Clip::make(ClipKind::text, QString(), {}, QString());
    clip.createdAt = Timestamp{createdAt};
    clip.isTemplate = isTemplate;
    clip.name = QString::fromLatin1(name);
    return clip;
}

QStringList names(const QList<Clip> &clips)
{
    QStringList result;
    for (const Clip &clip : clips)
        result.append(clip.name);
    return result;
}

TEST(TemplateOrder, SavedFirstThenOldestFirst)
{
    const Clip newest = clipAt(30, true, "newest");
    const Clip oldest = clipAt(10, true, "oldest");
    const Clip sameA = clipAt(20, true, "sameA");
    const Clip sameB = clipAt(20, true, "sameB");
    const Clip saved1 = clipAt(50, true, "saved1");
    const Clip saved2 = clipAt(5, true, "saved2");
    const Clip history = clipAt(1, false, "history");
    const QList<Clip> clips{newest, sameA, history, saved1, oldest, sameB, saved2};

    // The saved order also holds an unknown id, a non-template id and a second saved2, and none of
    // these places anything. saved2 and saved1 lead, and the rest follow oldest first, with sameA
    // before sameB because their equal times keep input order.
    const QList<QUuid> order{saved2.id, QUuid::createUuid(), history.id, saved1.id, saved2.id};
    EXPECT_EQ(names(TemplateOrder::resolve(clips, order)),
              (QStringList{"saved2", "saved1", "oldest", "sameA", "sameB", "newest"}));
    // Without a saved order every template sorts by createdAt, which puts saved1 (50) last.
    EXPECT_EQ(names(TemplateOrder::resolve(clips, {})),
              (QStringList{"saved2", "oldest", "sameA", "sameB", "newest", "saved1"}));
    // History clips never appear in the result, even when the saved order names them.
    EXPECT_TRUE(TemplateOrder::resolve({history}, {history.id}).isEmpty());
}

TEST(TemplateOrder, DuplicateIdsDoNotStopIt)
{
    Clip a = clipAt(1, true, "a");
    Clip b = clipAt(2, true, "b");
    b.id = a.id;
    const Clip c = clipAt(0, true, "c");
    // Both clips carrying the saved id take its place in input order, ahead of c; with no saved
    // order all three follow createdAt, giving c, a, b.
    EXPECT_EQ(names(TemplateOrder::resolve({a, c, b}, {a.id})), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(names(TemplateOrder::resolve({a, c, b}, {})), (QStringList{"c", "a", "b"}));
}

} // namespace
} // namespace ostrel

/*
 * Checks that a ClipSubsetModel shows just the clips of its ids, in the ids' order, while its
 * ClipListModel gains, loses, reorders, renames or reloads clips, and that ClipListModel cuts long
 * short titles. Letters turns short strings into clips and ids, lettersOf reads the subset back
 * into such a string, and a ModelCheck watches the subset throughout.
 */
#include "ModelCheck.h"

#include "app/model/itemmodels/ClipSubsetModel.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Clips named by one letter each; the same letter is the same clip id.
struct Letters {
    // Each clip made so far, keyed by its letter; a letter seen again reuses the stored clip, so
    // it keeps one id across calls.
    QHash<QChar, Clip> clips;

    QList<Clip> operator()(const QString &letters)
    {
        QList<Clip> list;
        for (QChar letter : letters) {
            if (!clips.contains(letter))
                clips.insert(letter, Clip::fromText(QString(letter), QStringLiteral("test")));
            // Duplicates stay in the result: "ffe" gives f twice.
            list.append(clips.value(letter));
        }
        return list;
    }
    QList<QUuid> ids(const QString &letters)
    {
        QList<QUuid> list;
        // Going through operator() makes clips for letters not seen yet, so an id can exist before
        // the list holds its clip.
        for (const Clip &clip : (*this)(letters))
            list.append(clip.id);
        return list;
    }
};

QString lettersOf(const ClipSubsetModel &model)
{
    QString letters;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString text = model.data(model.index(row, 0), ClipListModel::TextRole).toString();
        EXPECT_EQ(model.clipAt(row).text, text) << "clipAt agrees with the row";
        letters += text;
    }
    return letters;
}

// The rows of the given ids in the given order, whatever the list's order, and
// they follow the list and the ids as either changes.
TEST(ClipSubsetModel, ShowsTheGivenIdsInTheirOrderAndFollowsTheList)
{
    Letters letters;
    ClipListModel list;
    list.reset(letters(QStringLiteral("abcdef")));
    ClipSubsetModel subset(list);
    // Declared after subset so it is destroyed, and stops watching, before the model it watches
    // goes.
    test::ModelCheck check(&subset);
    EXPECT_EQ(subset.rowCount(), 0) << "no ids, no rows";

    subset.setIds(letters.ids(QStringLiteral("eca")));
    EXPECT_EQ(lettersOf(subset), QStringLiteral("eca"));
    // c is second of e, c, a, so its row is 1.
    EXPECT_EQ(subset.rowOf(letters.clips[u'c'].id), 1);
    EXPECT_EQ(subset.rowOf(letters.clips[u'b'].id), -1) << "in the list, not in the ids";

    subset.setIds(letters.ids(QStringLiteral("bxd"))); // x: not in the list yet
    EXPECT_EQ(lettersOf(subset), QStringLiteral("bd"));
    EXPECT_EQ(subset.rowOf(letters.clips[u'x'].id), -1);

    // x is new and first in the list, yet it shows between b and d, where the ids put it.
    list.update(letters(QStringLiteral("xabcdef")), {letters.clips[u'x'].id});
    EXPECT_EQ(lettersOf(subset), QStringLiteral("bxd")) << "a new clip of the ids shows in its place";
    list.update(letters(QStringLiteral("xacdef")), {});
    EXPECT_EQ(lettersOf(subset), QStringLiteral("xd")) << "a removed clip goes";
    list.update(letters(QStringLiteral("dxacef")), {});
    EXPECT_EQ(lettersOf(subset), QStringLiteral("xd")) << "the list's own order does not matter";

    Clip renamed = letters.clips[u'd'];
    renamed.name = QStringLiteral("名前");
    QList<Clip> clips = list.clips();
    // After the reorder to dxacef, d is at index 0 of the list, and it is row 1 of the subset xd.
    clips[0] = renamed;
    list.update(clips, {renamed.id});
    EXPECT_EQ(subset.data(subset.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("名前"));

    subset.setIds(letters.ids(QStringLiteral("ffe")));
    EXPECT_EQ(lettersOf(subset), QStringLiteral("fe")) << "an id given twice shows once";
    // Both f and e are still in the list, so the rows stay fe rather than the list's ef.
    list.reset(letters(QStringLiteral("ef")));
    EXPECT_EQ(lettersOf(subset), QStringLiteral("fe")) << "a list loaded anew";
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join(u'\n').toStdString();
}

// A row's short title is cut once to a bounded prefix (a title may be a
// 100 KiB line) and follows a changed clip.
TEST(ClipListModel, ShortTitlesAreCutAndFollowTheClip)
{
    // Each character is one grapheme, so cutting by graphemes equals left() by that count.
    const QString line(100'000, QLatin1Char('x'));
    Clip long1 = Clip::fromText(line, QString());
    Clip svg = Clip::fromText(QStringLiteral("<svg/>"), QString());
    ClipListModel model;
    model.reset({long1, svg});
    EXPECT_EQ(model.data(model.index(0), ClipListModel::ShortTitleRole).toString(),
              line.left(ClipListModel::shortTitleGraphemes));
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(),
              line.left(ClipListModel::shortTitleGraphemes));
    // A clip whose text is <svg/> gets this fixed title instead of its text.
    EXPECT_EQ(model.data(model.index(1), ClipListModel::ShortTitleRole).toString(), QStringLiteral("SVG画像"));

    svg.name = QStringLiteral("ロゴ");
    Clip fresh = Clip::fromText(QStringLiteral("新しい"), QString());
    // long1 is not among the ids passed to update and keeps its cut title at its new row 2.
    model.update({fresh, svg, long1}, {svg.id, fresh.id});
    EXPECT_EQ(model.data(model.index(0), ClipListModel::ShortTitleRole).toString(), QStringLiteral("新しい"));
    EXPECT_EQ(model.data(model.index(1), ClipListModel::ShortTitleRole).toString(), QStringLiteral("ロゴ"));
    EXPECT_EQ(model.data(model.index(2), ClipListModel::ShortTitleRole).toString(),
              line.left(ClipListModel::shortTitleGraphemes));
}

} // namespace

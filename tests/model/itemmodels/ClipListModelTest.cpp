/*
 * Tests ClipListModel and ClipSubsetModel without an application model. update() must turn a new
 * clip list into insert, remove and move signals plus data changes only for clips marked changed,
 * never a reset. The tests also cover the roles a row serves, drag data carrying clip ids, and
 * subsets that show given ids in their own order while following the list. A subset's current row
 * follows its clip, and short titles are cut. Letters builds clips from letters with stable ids,
 * so one letter is one clip across calls.
 */
#include "ModelCheck.h"

#include "app/model/itemmodels/ClipListModel.h"
#include "app/model/itemmodels/ClipSubsetModel.h"
#include "core/common/Uuid.h"

#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;

namespace {

// Clips named by one letter each; the same letter is the same clip id.
struct Letters {
    QHash<QChar, Clip> clips;

    // A letter seen before returns the stored clip with the same id, so "abc" and "cab" hold the
    // same three clips.
    QList<Clip> operator()(const QString &letters)
    {
        QList<Clip> list;
        for (QChar letter : letters) {
            if (!clips.contains(letter))
                clips.insert(letter, Clip::fromText(QString(letter), QStringLiteral("test")));
            list.append(clips.value(letter));
        }
        return list;
    }
    QList<QUuid> ids(const QString &letters)
    {
        QList<QUuid> list;
        for (const Clip &clip : (*this)(letters))
            list.append(clip.id);
        return list;
    }
};

// Reads each row's TextRole, so the model's order reads as a string of letters.
QString lettersOf(const ClipListModel &model)
{
    QString letters;
    for (int row = 0; row < model.rowCount(); ++row)
        letters += model.data(model.index(row), ClipListModel::TextRole).toString();
    return letters;
}

struct Signals {
    explicit Signals(ClipListModel &model)
        : inserted(&model, &QAbstractItemModel::rowsInserted), removed(&model, &QAbstractItemModel::rowsRemoved),
          moved(&model, &QAbstractItemModel::rowsMoved), changed(&model, &QAbstractItemModel::dataChanged),
          reset(&model, &QAbstractItemModel::modelReset)
    {}
    QSignalSpy inserted, removed, moved, changed, reset;
};

TEST(ClipListModel, UpdateReachesTheNewOrderWithRowSignalsAlone)
{
    struct Case {
        const char *name;
        QString before;
        QString after;
        QString changed; // letters whose clip changed
        int inserted, removed, moved, dataChanged;
    };
    // Traced: in "mixed", a, c and e go as three separate removals, f and x are two insertions and
    // d moves ahead of b. The table shows one insertion for each new clip ("from empty" has two)
    // and one removal for each adjacent run.
    const Case cases[] = {
        {"a new clip in front", QStringLiteral("abc"), QStringLiteral("dabc"), QStringLiteral("d"), 1, 0, 0, 0},
        {"a copied clip moved to the front", QStringLiteral("abc"), QStringLiteral("cab"), QStringLiteral("c"), 0, 0, 1,
         1},
        {"a clip in the middle deleted", QStringLiteral("abc"), QStringLiteral("ac"), QString(), 0, 1, 0, 0},
        {"the oldest two pruned in one run", QStringLiteral("abcd"), QStringLiteral("ab"), QString(), 0, 1, 0, 0},
        {"two runs removed", QStringLiteral("abcde"), QStringLiteral("bd"), QString(), 0, 3, 0, 0},
        {"a clip changed in place", QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("b"), 0, 0, 0, 1},
        {"nothing changed", QStringLiteral("abc"), QStringLiteral("abc"), QString(), 0, 0, 0, 0},
        {"from empty", QString(), QStringLiteral("ab"), QStringLiteral("ab"), 2, 0, 0, 0},
        {"to empty", QStringLiteral("ab"), QString(), QString(), 0, 1, 0, 0},
        {"mixed", QStringLiteral("abcde"), QStringLiteral("fdbx"), QStringLiteral("fx"), 2, 3, 1, 0},
        {"a repeated id of the old list", QStringLiteral("aba"), QStringLiteral("ab"), QString(), 0, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Letters letters;
        ClipListModel model;
        model.reset(letters(c.before));
        test::ModelCheck check(&model);
        Signals spy(model);
        QSet<QUuid> changed;
        QList<Clip> after = letters(c.after);
        // Marked letters get a use time 60 later and their id in the changed set; a new clip
        // marked changed gets no data change, because it is inserted.
        for (Clip &clip : after) {
            if (c.changed.contains(clip.text.toString().front())) {
                clip.usedAt = clip.usedAt + 60;
                changed.insert(clip.id);
            }
        }
        model.update(after, changed);
        EXPECT_EQ(lettersOf(model), c.after);
        EXPECT_EQ(model.clips(), after) << "every row holds the new clip";
        EXPECT_EQ(spy.inserted.size(), c.inserted);
        EXPECT_EQ(spy.removed.size(), c.removed);
        EXPECT_EQ(spy.moved.size(), c.moved);
        EXPECT_EQ(spy.changed.size(), c.dataChanged);
        EXPECT_EQ(spy.reset.size(), 0);
        EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join(u'\n').toStdString();
    }
}

TEST(ClipListModel, RowsShowWhatAListRowNeeds)
{
    Clip clip = Clip::fromText(QStringLiteral("一行目\n二行目"), QStringLiteral("エディタ"));
    clip = clip.asTemplate(QStringLiteral("挨拶"), QStringLiteral("仕事"), {QStringLiteral("メール")});
    ClipListModel model;
    // A template row shows its name for DisplayRole, not its text.
    model.reset({clip});
    const QModelIndex row = model.index(0);
    EXPECT_EQ(model.data(row, Qt::DisplayRole).toString(), QStringLiteral("挨拶"));
    EXPECT_EQ(model.data(row, ClipListModel::IdRole).value<QUuid>(), clip.id);
    EXPECT_EQ(model.data(row, ClipListModel::TextRole).toString(), clip.text);
    EXPECT_EQ(model.data(row, ClipListModel::KindRole).toString(), QStringLiteral("text"));
    EXPECT_EQ(model.data(row, ClipListModel::KindLabelRole).toString(), clip.displayKind());
    EXPECT_EQ(model.data(row, ClipListModel::SymbolRole).toString(), clip.displaySymbol());
    EXPECT_EQ(model.data(row, ClipListModel::SourceRole).toString(), QStringLiteral("エディタ"));
    EXPECT_EQ(model.data(row, ClipListModel::FolderRole).toString(), QStringLiteral("仕事"));
    EXPECT_EQ(model.data(row, ClipListModel::TagsRole).toStringList(), QStringList{QStringLiteral("メール")});
    EXPECT_EQ(model.data(row, ClipListModel::UsedAtRole).toDateTime(), clip.usedAt.toDateTime());
    EXPECT_TRUE(model.flags(row).testFlag(Qt::ItemIsDragEnabled));
    // A row past the end gives an invalid value.
    EXPECT_FALSE(model.data(model.index(1), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.roleNames().value(ClipListModel::IdRole), QByteArray("clipId"));
}

TEST(ClipListModel, DragDataCarriesTheClipIdsInRowOrder)
{
    Letters letters;
    ClipListModel model;
    model.reset(letters(QStringLiteral("abc")));
    // Rows 2, 0 and 2 give ids a then c: in row order, each once.
    const std::unique_ptr<QMimeData> data(model.mimeData({model.index(2), model.index(0), model.index(2)}));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(model.mimeTypes(), QStringList{ClipListModel::idsMimeType});
    EXPECT_EQ(data->data(ClipListModel::idsMimeType),
              (uuid::text(letters.clips[u'a'].id) + u'\n' + uuid::text(letters.clips[u'c'].id)).toUtf8());
    EXPECT_EQ(ClipListModel::idsFromMimeData(data.get()),
              (QList<QUuid>{letters.clips[u'a'].id, letters.clips[u'c'].id}));
    // An empty selection gives no mime data at all.
    EXPECT_EQ(model.mimeData({}), nullptr);

    QMimeData foreign;
    foreign.setText(uuid::text(letters.clips[u'a'].id));
    EXPECT_TRUE(ClipListModel::idsFromMimeData(&foreign).isEmpty());
    QMimeData damaged;
    // Lines that are not ids, including a non-UTF-8 byte, are skipped and the valid id is kept.
    damaged.setData(ClipListModel::idsMimeType, "not an id\n" + uuid::text(letters.clips[u'b'].id).toUtf8() + "\n\xff");
    EXPECT_EQ(ClipListModel::idsFromMimeData(&damaged), QList<QUuid>{letters.clips[u'b'].id});
    EXPECT_TRUE(ClipListModel::idsFromMimeData(nullptr).isEmpty());
}

// Also checks that clipAt returns the clip of the same row.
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
    test::ModelCheck check(&subset);
    EXPECT_EQ(subset.rowCount(), 0) << "no ids, no rows";

    // Rows follow the order of the ids, "eca", not the list's "abcdef".
    subset.setIds(letters.ids(QStringLiteral("eca")));
    EXPECT_EQ(lettersOf(subset), QStringLiteral("eca"));
    EXPECT_EQ(subset.rowOf(letters.clips[u'c'].id), 1);
    EXPECT_EQ(subset.rowOf(letters.clips[u'b'].id), -1) << "in the list, not in the ids";

    // x is not in the list yet, so the subset shows b and d until the list gains x.
    subset.setIds(letters.ids(QStringLiteral("bxd"))); // x: not in the list yet
    EXPECT_EQ(lettersOf(subset), QStringLiteral("bd"));
    EXPECT_EQ(subset.rowOf(letters.clips[u'x'].id), -1);

    list.update(letters(QStringLiteral("xabcdef")), {letters.clips[u'x'].id});
    EXPECT_EQ(lettersOf(subset), QStringLiteral("bxd")) << "a new clip of the ids shows in its place";
    list.update(letters(QStringLiteral("xacdef")), {});
    EXPECT_EQ(lettersOf(subset), QStringLiteral("xd")) << "a removed clip goes";
    list.update(letters(QStringLiteral("dxacef")), {});
    EXPECT_EQ(lettersOf(subset), QStringLiteral("xd")) << "the list's own order does not matter";

    // d is first in the list's order "dxacef" but second in the subset, so the new name shows at
    // subset row 1.
    Clip renamed = letters.clips[u'd'];
    renamed.name = QStringLiteral("名前");
    QList<Clip> clips = list.clips();
    clips[0] = renamed;
    list.update(clips, {renamed.id});
    EXPECT_EQ(subset.data(subset.index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("名前"));

    subset.setIds(letters.ids(QStringLiteral("ffe")));
    EXPECT_EQ(lettersOf(subset), QStringLiteral("fe")) << "an id given twice shows once";
    // The reset list lacks d and x, so only f and e of the ids remain.
    list.reset(letters(QStringLiteral("ef")));
    EXPECT_EQ(lettersOf(subset), QStringLiteral("fe")) << "a list loaded anew";
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join(u'\n').toStdString();
}

// The current row is the clip the subset is told of: it stays with that clip
// as rows move, is absent while the clip is not shown, and a change repaints
// just the rows that gain or lose it.
TEST(ClipSubsetModel, CurrentRoleFollowsTheClipItIsToldOf)
{
    Letters letters;
    ClipListModel list;
    list.reset(letters(QStringLiteral("abcd")));
    ClipSubsetModel subset(list);
    test::ModelCheck check(&subset);
    subset.setIds(letters.ids(QStringLiteral("abc")));
    const auto currentRows = [&] {
        QString current;
        for (int row = 0; row < subset.rowCount(); ++row) {
            if (subset.index(row, 0).data(ClipListModel::CurrentRole).toBool())
                current += subset.index(row, 0).data(ClipListModel::TextRole).toString();
        }
        return current;
    };
    EXPECT_EQ(currentRows(), QString());

    QSignalSpy changed(&subset, &QAbstractItemModel::dataChanged);
    // Marking b changes only its row, row 1; moving to c changes row 1 then row 2.
    subset.setCurrent(letters.clips[u'b'].id);
    EXPECT_EQ(currentRows(), QStringLiteral("b"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    changed.clear();
    subset.setCurrent(letters.clips[u'c'].id);
    EXPECT_EQ(currentRows(), QStringLiteral("c"));
    ASSERT_EQ(changed.size(), 2) << "the row that lost it and the row that gained it";
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 2);

    subset.setIds(letters.ids(QStringLiteral("cab")));
    EXPECT_EQ(currentRows(), QStringLiteral("c")) << "the clip, not the row";
    EXPECT_EQ(subset.index(0, 0).data(ClipListModel::ClipRole).value<Clip>().id, letters.clips[u'c'].id);
    // d is in the list but not in the ids "cab", so no row is current until the ids include d.
    subset.setCurrent(letters.clips[u'd'].id);
    EXPECT_EQ(currentRows(), QString()) << "a clip the subset does not show";
    subset.setIds(letters.ids(QStringLiteral("cd")));
    EXPECT_EQ(currentRows(), QStringLiteral("d"));
    subset.setCurrent(std::nullopt);
    EXPECT_EQ(currentRows(), QString());
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join(u'\n').toStdString();
}

// A row's short title is cut once to a bounded prefix (a title may be a
// 100 KiB line) and follows a changed clip.
TEST(ClipListModel, ShortTitlesAreCutAndFollowTheClip)
{
    // 100,000 characters on one line; the short title and the accessible text both hold only
    // shortTitleGraphemes characters from its start.
    const QString line(100'000, QLatin1Char('x'));
    Clip long1 = Clip::fromText(line, QString());
    Clip svg = Clip::fromText(QStringLiteral("<svg/>"), QString());
    ClipListModel model;
    model.reset({long1, svg});
    EXPECT_EQ(model.data(model.index(0), ClipListModel::ShortTitleRole).toString(),
              line.left(ClipListModel::shortTitleGraphemes));
    EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(),
              line.left(ClipListModel::shortTitleGraphemes));
    // A clip whose text is "<svg/>" gets the title "SVG画像", not its text.
    EXPECT_EQ(model.data(model.index(1), ClipListModel::ShortTitleRole).toString(), QStringLiteral("SVG画像"));

    svg.name = QStringLiteral("ロゴ");
    Clip fresh = Clip::fromText(QStringLiteral("新しい"), QString());
    // svg and fresh are marked changed, so their titles are rebuilt; long1 moves to row 2 and
    // keeps its cut title.
    model.update({fresh, svg, long1}, {svg.id, fresh.id});
    EXPECT_EQ(model.data(model.index(0), ClipListModel::ShortTitleRole).toString(), QStringLiteral("新しい"));
    EXPECT_EQ(model.data(model.index(1), ClipListModel::ShortTitleRole).toString(), QStringLiteral("ロゴ"));
    EXPECT_EQ(model.data(model.index(2), ClipListModel::ShortTitleRole).toString(),
              line.left(ClipListModel::shortTitleGraphemes));
}

} // namespace

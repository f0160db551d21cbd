#include "ModelCheck.h"

#include "app/model/itemmodels/ClipListModel.h"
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
};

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
    EXPECT_FALSE(model.data(model.index(1), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.roleNames().value(ClipListModel::IdRole), QByteArray("clipId"));
}

TEST(ClipListModel, DragDataCarriesTheClipIdsInRowOrder)
{
    Letters letters;
    ClipListModel model;
    model.reset(letters(QStringLiteral("abc")));
    const std::unique_ptr<QMimeData> data(model.mimeData({model.index(2), model.index(0), model.index(2)}));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(model.mimeTypes(), QStringList{ClipListModel::idsMimeType});
    EXPECT_EQ(data->data(ClipListModel::idsMimeType),
              (uuid::text(letters.clips[u'a'].id) + u'\n' + uuid::text(letters.clips[u'c'].id)).toUtf8());
    EXPECT_EQ(ClipListModel::idsFromMimeData(data.get()),
              (QList<QUuid>{letters.clips[u'a'].id, letters.clips[u'c'].id}));
    EXPECT_EQ(model.mimeData({}), nullptr);

    QMimeData foreign;
    foreign.setText(uuid::text(letters.clips[u'a'].id));
    EXPECT_TRUE(ClipListModel::idsFromMimeData(&foreign).isEmpty());
    QMimeData damaged;
    damaged.setData(ClipListModel::idsMimeType, "not an id\n" + uuid::text(letters.clips[u'b'].id).toUtf8() + "\n\xff");
    EXPECT_EQ(ClipListModel::idsFromMimeData(&damaged), QList<QUuid>{letters.clips[u'b'].id});
    EXPECT_TRUE(ClipListModel::idsFromMimeData(nullptr).isEmpty());
}

} // namespace

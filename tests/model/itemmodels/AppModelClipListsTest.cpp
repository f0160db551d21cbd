/*
 * Tests the application's clip list item models against a running AppModel. Commits to the history
 * and saves of templates must reach the rows as insert, remove, move and change signals, never as
 * resets. The lists are made lazily and shared by ClipSubsetModel views, a reload from the store
 * resets them, and picture bytes are let go once a backlog is written. Signals bundles one spy per
 * row signal, and ModelCheck collects any breach of the item model rules, checked at the end of
 * each test.
 */
#include "ModelCheck.h"
#include "fixtures/AppModelFixture.h"
#include "fixtures/VaultTestSupport.h"

#include "TestSupport.h"
#include "app/model/itemmodels/AppModelClipLists.h"
#include "app/model/itemmodels/ClipLists.h"
#include "app/model/itemmodels/ClipSubsetModel.h"

#include "core/vault/VaultDatabase.h"

#include <QDir>
#include <QSignalSpy>

#include <sqlite3.h>

namespace ostrel::test {
namespace {

// Spies on the five row signals of one model; clear() empties all of them so the counts refer only
// to the next step.
struct Signals {
    explicit Signals(QAbstractItemModel &model)
        : inserted(&model, &QAbstractItemModel::rowsInserted), removed(&model, &QAbstractItemModel::rowsRemoved),
          moved(&model, &QAbstractItemModel::rowsMoved), changed(&model, &QAbstractItemModel::dataChanged),
          reset(&model, &QAbstractItemModel::modelReset)
    {}
    void clear()
    {
        for (QSignalSpy *spy : {&inserted, &removed, &moved, &changed, &reset})
            spy->clear();
    }
    QSignalSpy inserted, removed, moved, changed, reset;
};

// The rows a signal names: its (first, last) arguments.
std::pair<int, int> rowsOf(const QSignalSpy &spy, int at = 0)
{
    // Row signals carry (parent, first, last), so arguments 1 and 2 are the row range.
    return {spy.at(at).at(1).toInt(), spy.at(at).at(2).toInt()};
}

class AppModelClipLists : public AppModelFixture {
protected:
    QStringList historyTexts() const
    {
        QStringList texts;
        for (const Clip &clip : history())
            texts.append(clip.text);
        return texts;
    }
    static QStringList rowTexts(const ClipListModel &list)
    {
        QStringList texts;
        for (const Clip &clip : list.clips())
            texts.append(clip.text);
        return texts;
    }
    // tick() runs after each copy, before the rows are read.
    void copy(const QString &text)
    {
        copyText(text);
        tick();
    }
};

TEST_F(AppModelClipLists, HistoryRowsFollowEachCommitWithRowSignals)
{
    AppModel &m = start();
    m.watch().startMonitoring();
    HistoryListModel list(m);
    ModelCheck check(&list);
    Signals spy(list);

    // A copy: one row inserted in front.
    copy(QStringLiteral("one"));
    copy(QStringLiteral("two"));
    copy(QStringLiteral("three"));
    // Each copy inserts one row; the third insertion is at row 0, like the others.
    EXPECT_EQ(rowTexts(list), (QStringList{QStringLiteral("three"), QStringLiteral("two"), QStringLiteral("one")}));
    ASSERT_EQ(spy.inserted.size(), 3);
    EXPECT_EQ(rowsOf(spy.inserted, 2), std::make_pair(0, 0));
    spy.clear();

    // The same text again: de-duplicated and moved to the front with its new time.
    copy(QStringLiteral("one"));
    EXPECT_EQ(rowTexts(list), historyTexts());
    EXPECT_EQ(rowTexts(list).first(), QStringLiteral("one"));
    EXPECT_EQ(spy.inserted.size(), 0);
    EXPECT_EQ(spy.removed.size(), 0);
    ASSERT_EQ(spy.moved.size(), 1);
    // rowsMoved carries (parent, start, end, destination, row); "one" was the oldest of three
    // rows, at row 2.
    EXPECT_EQ(spy.moved.first().at(1).toInt(), 2); // from row 2
    EXPECT_EQ(spy.moved.first().at(4).toInt(), 0); // to the front
    // The moved row also reports a data change, for its new use time.
    ASSERT_EQ(spy.changed.size(), 1);
    EXPECT_EQ(spy.changed.first().at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(list.clips().first(), history().first()) << "the row holds the clip with its new use time";
    spy.clear();

    // A delete: its row removed.
    m.editing().remove(history().at(1));
    EXPECT_EQ(rowTexts(list), historyTexts());
    ASSERT_EQ(spy.removed.size(), 1);
    EXPECT_EQ(rowsOf(spy.removed), std::make_pair(1, 1));
    EXPECT_EQ(spy.inserted.size() + spy.moved.size(), 0);
    spy.clear();

    // The retention rule prunes the oldest.
    copy(QStringLiteral("four"));
    copy(QStringLiteral("five"));
    spy.clear();
    // The history is now five, four, one, two; a maximum of 2 prunes rows 2 and 3 in one removal.
    Preferences fewer = m.preferences();
    fewer.maxCount = 2;
    m.setPreferences(fewer);
    m.history().prune();
    EXPECT_EQ(rowTexts(list), (QStringList{QStringLiteral("five"), QStringLiteral("four")}));
    ASSERT_EQ(spy.removed.size(), 1);
    EXPECT_EQ(rowsOf(spy.removed), std::make_pair(2, 3));

    EXPECT_EQ(spy.reset.size(), 0) << "never a reset for a commit";
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join(u'\n').toStdString();
}

TEST_F(AppModelClipLists, TemplateRowsFollowSavesAndTheSavedOrder)
{
    AppModel &m = start();
    // A history clip exists first, so the check below shows that template saves leave the history
    // rows alone.
    ASSERT_TRUE(m.history().addHistory(Clip::fromText(QStringLiteral("history"), QString()), true));
    TemplateListModel list(m);
    HistoryListModel history(m);
    ModelCheck check(&list);
    Signals spy(list);
    Signals historySpy(history);

    const Clip first
        = Clip::fromText(QStringLiteral("first"), QString()).asTemplate(QStringLiteral("1"), defaultFolder, {});
    const Clip second
        = Clip::fromText(QStringLiteral("second"), QString()).asTemplate(QStringLiteral("2"), defaultFolder, {});
    ASSERT_TRUE(m.editing().saveTemplate(first));
    ASSERT_TRUE(m.editing().saveTemplate(second));
    EXPECT_EQ(list.clips(), m.templates());
    EXPECT_EQ(spy.inserted.size(), 2);
    EXPECT_EQ(historySpy.inserted.size() + historySpy.removed.size() + historySpy.changed.size(), 0)
        << "the history rows are not touched by a template";
    spy.clear();

    // Putting second before first is one move, with no insert, remove or reset.
    m.editing().reorderTemplate(second.id, first.id, false);
    ASSERT_EQ(m.templates().first().id, second.id);
    EXPECT_EQ(list.clips(), m.templates());
    EXPECT_EQ(spy.moved.size(), 1);
    EXPECT_EQ(spy.inserted.size() + spy.removed.size() + spy.reset.size(), 0);
    spy.clear();

    // Saving the same id with a new name changes its row in place, and DisplayRole shows the name.
    Clip renamed = second;
    renamed.name = QStringLiteral("二番");
    ASSERT_TRUE(m.editing().saveTemplate(renamed));
    EXPECT_EQ(list.data(list.index(0), Qt::DisplayRole).toString(), QStringLiteral("二番"));
    EXPECT_EQ(spy.changed.size(), 1);
    EXPECT_EQ(spy.moved.size() + spy.inserted.size() + spy.removed.size(), 0);
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join(u'\n').toStdString();
}

// The application's lists are made when first asked for, once: two views'
// subsets over the one history list both follow a copy and a removal.
TEST_F(AppModelClipLists, ViewsShareOneListMadeWhenFirstAskedFor)
{
    AppModel &m = start();
    m.watch().startMonitoring();
    copy(QStringLiteral("one"));
    // ClipLists::of returns the same object each time, and it makes no list until history() is
    // asked for.
    ClipLists &lists = ClipLists::of(m);
    EXPECT_EQ(&ClipLists::of(m), &lists);
    EXPECT_TRUE(m.findChildren<ClipListModel *>().isEmpty()) << "no list before a view asks";
    HistoryListModel &history = lists.history();
    EXPECT_EQ(&ClipLists::of(m).history(), &history);
    EXPECT_EQ(m.findChildren<ClipListModel *>().size(), 1) << "the template list is not made with it";

    ClipSubsetModel palette(history);
    ClipSubsetModel library(history);
    ModelCheck check({&history, &palette, &library});
    copy(QStringLiteral("two"));
    copy(QStringLiteral("three"));
    // The newest two ids: three, then two; the palette marks two as current.
    const QList<QUuid> ids{m.clips().at(0).id, m.clips().at(1).id};
    palette.setIds(ids);
    library.setIds(ids);
    palette.setCurrent(ids.at(1));
    copy(QStringLiteral("four"));
    // After copying four, both views get [four, three, two]; the palette's current clip, two, is
    // at row 2 and the library has none.
    QList<QUuid> newest{m.clips().at(0).id};
    newest.append(ids);
    palette.setIds(newest);
    library.setIds(newest);
    for (ClipSubsetModel *view : {&palette, &library}) {
        ASSERT_EQ(view->rowCount(), 3);
        EXPECT_EQ(view->clipAt(0).text, QStringLiteral("four"));
    }
    EXPECT_TRUE(palette.index(2, 0).data(ClipListModel::CurrentRole).toBool());
    EXPECT_FALSE(library.index(2, 0).data(ClipListModel::CurrentRole).toBool()) << "each view its own current row";

    // Removes three from the shared list; both subsets drop its row.
    const Clip removed = m.clips().at(1);
    m.editing().remove(removed);
    tick();
    for (ClipSubsetModel *view : {&palette, &library}) {
        ASSERT_EQ(view->rowCount(), 2);
        EXPECT_EQ(view->rowOf(removed.id), -1);
    }
    EXPECT_EQ(rowTexts(history), historyTexts());
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join(u'\n').toStdString();
}

// A list loaded anew from the store (a reconnection) resets the rows.
TEST_F(AppModelClipLists, AReloadedStoreResetsTheRows)
{
    {
        AppModel &first = start();
        first.watch().startMonitoring();
        copy(QStringLiteral("one"));
        copy(QStringLiteral("two"));
        ASSERT_EQ(first.clips().size(), 2);
        model.reset();
    }
    // A locked key store makes the next start fail to open the storage, so the list starts with no
    // rows.
    keyStore->setLocked(true);
    AppModel &m = start();
    ASSERT_TRUE(m.storageError().has_value());
    HistoryListModel list(m);
    ModelCheck check(&list);
    Signals spy(list);
    EXPECT_EQ(list.rowCount(), 0);
    // Once the prompt is accepted, reconnecting loads both clips as one reset, not as inserts.
    keyStore->setPromptAccepted(true);
    m.history().reconnectStorage();
    ASSERT_TRUE(waitUntil([&] { return !m.history().storageConnecting(); }));
    EXPECT_EQ(rowTexts(list), historyTexts());
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(spy.reset.size(), 1);
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join(u'\n').toStdString();
}

TEST_F(AppModelClipLists, PicturesKeptWhileTheStoreWasLockedAreLetGoOnceWritten)
{
    // Pictures copied while another process holds the store's write lock wait
    // in memory; once the retry has written them, nothing of the model (the
    // clips, the rows, the palette's results, the kept changes) holds their
    // bytes any more: the rows read them from the store like the clips.
    AppModel &m = start();
    HistoryListModel &list = ClipLists::of(m).history();
    ModelCheck check(&list);
    // Another process's connection to the store file, holding its write lock.
    sqlite3 *connection = nullptr;
    const QByteArray path = QFile::encodeName(QDir(appDirectory()).filePath(VaultDatabase::fileName));
    const int opened = sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> other(connection, &sqlite3_close_v2);
    ASSERT_EQ(opened, SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    QList<QByteArray> pictures;
    for (quint32 seed = 1; seed <= 3; ++seed) {
        // Each picture is twice Clip::storedBodyMinimum bytes of seeded noise, so the three
        // differ.
        pictures.append(noise(Clip::storedBodyMinimum * 2, seed));
        ASSERT_TRUE(m.history().addHistory(Clip::make(ClipKind::image, QString(),
                                                      {Representation{PasteboardType::png, pictures.last(), 0}},
                                                      QStringLiteral("Viewer")),
                                           false));
    }
    ASSERT_EQ(m.palette().filtered().size(), 3);
    ASSERT_EQ(m.history().backlog().size(), 3) << "the store should have refused the copies";
    // isDetached() is false while another QByteArray shares the bytes, here the waiting copy.
    EXPECT_FALSE(pictures.first().isDetached()) << "a picture that waits is held";
    Signals spy(list);

    ASSERT_EQ(sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    other.reset();
    // Advances the scheduler one second at a time, for up to 600 seconds, until the retry has
    // emptied the backlog.
    for (int waited = 0; waited < 600'000 && !m.history().backlog().isEmpty(); waited += 1000)
        scheduler->advance(1000);
    ASSERT_TRUE(m.history().backlog().isEmpty());
    store->upserts.clear(); // the fixture's own record of what was sealed

    // Each picture detached means this test's list holds the only copy of its bytes.
    for (qsizetype n = 0; n < pictures.size(); ++n)
        EXPECT_TRUE(pictures[n].isDetached()) << "picture " << n << " is still held in memory";
    ASSERT_EQ(list.rowCount(), 3);
    for (const Clip &row : list.clips()) {
        EXPECT_TRUE(row.hasBodiesInStore());
        EXPECT_TRUE(pictures.contains(row.imageData().value_or(QByteArray())))
            << "a row reads its picture from the store";
    }
    EXPECT_EQ(list.clips(), history());
    // Writing the backlog changes three rows in place: three data changes, no structural signal.
    EXPECT_EQ(spy.changed.size(), 3) << "each row that changed is announced";
    EXPECT_EQ(spy.inserted.size() + spy.removed.size() + spy.moved.size() + spy.reset.size(), 0);
    EXPECT_TRUE(check.failures().isEmpty()) << check.failures().join(u'\n').toStdString();
}

} // namespace
} // namespace ostrel::test

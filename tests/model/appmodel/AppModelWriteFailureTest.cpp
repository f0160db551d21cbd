// A failed write of the store loses at most the change it carried.
#include "app/model/appmodel/AppModelAgentBridge.h"
#include "core/vault/VaultDatabase.h"
#include "fixtures/AppModelFixture.h"
#include "fixtures/StoreFaults.h"
#include "fixtures/VaultTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

Clip picture(quint32 seed)
{
    return Clip::make(ClipKind::image, QString(),
                      {Representation{PasteboardType::png, noise(Clip::storedBodyMinimum * 2, seed), 0}},
                      QStringLiteral("Viewer"));
}

class AppModelWriteFailure : public AppModelFixture {
protected:
    AppModel &begin()
    {
        AppModel &m = start();
        EXPECT_FALSE(m.storageError());
        QObject::connect(&m, &AppModel::feedbackRequested, [this](const QString &text, bool success) {
            feedback.append({text, success});
        });
        return m;
    }
    // Another process's connection to the store file.
    sqlite3 *otherConnection()
    {
        sqlite3 *other = nullptr;
        const QByteArray path = QFile::encodeName(QDir(appDirectory()).filePath(VaultDatabase::fileName));
        EXPECT_EQ(sqlite3_open_v2(path.constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        return other;
    }
    QStringList texts(const QList<Clip> &clips) const
    {
        QStringList result;
        for (const Clip &clip : clips)
            result.append(clip.text.toString());
        result.sort();
        return result;
    }
    // Lets the retries run until `done` or a generous deadline.
    bool retryUntil(const std::function<bool()> &done)
    {
        for (int waited = 0; waited < 600'000; waited += 1000) {
            if (done())
                return true;
            scheduler->advance(1000);
        }
        return done();
    }
    // Copies `text` through the watch and checks it is in the history at once.
    void copied(AppModel &m, const QString &text)
    {
        copyText(text);
        tick();
        EXPECT_TRUE(std::any_of(m.clips().cbegin(), m.clips().cend(), [&](const Clip &c) { return c.text == text; }))
            << text.toStdString() << " was not recorded";
    }

    StoreFaults &faults = StoreFaults::installed();
    QList<QPair<QString, bool>> feedback;
};

} // namespace

TEST_F(AppModelWriteFailure, ATemplateOfADeletedLargeClipFailsAloneAndRecordingGoesOn)
{
    AppModel &m = begin();
    m.watch().startMonitoring();
    ASSERT_TRUE(m.history().addHistory(picture(1), false));
    const Clip source = m.clips().first();
    const Clip draft = source.asTemplate(QStringLiteral("図"), defaultFolder, {});
    ASSERT_TRUE(draft.hasBodiesInStore()) << "the draft should point at the stored clip";
    m.editing().remove(source);

    EXPECT_FALSE(m.editing().saveTemplate(draft));
    EXPECT_FALSE(m.storageError());
    const QString shown = AppModelTexts::changeNotSaved + VaultError::bodyMissing().message;
    EXPECT_EQ(feedback, (QList<QPair<QString, bool>>{{shown, false}}));
    EXPECT_EQ(lastLine(QStringLiteral("vault.write.failure")).value(QStringLiteral("code")).toString(),
              QString::number(VaultError::bodyMissingCode));

    copied(m, QStringLiteral("after the failed template"));
    EXPECT_EQ(texts(storedClips()), QStringList{QStringLiteral("after the failed template")});
}

TEST_F(AppModelWriteFailure, CopyingAnImageAgainWritesTheCopysBytesOverARecordChangedOutside)
{
    // Another process removes or spoils the stored record of a copied clip; the
    // same content copied again reuses that clip and stores it whole from the
    // copy, with or without moving it to the front, and also when the clip was
    // loaded from the store (its body then can no longer be read at all).
    struct Case {
        const char *name;
        Clip content;
        const char *change;
        bool moveToFront;
        bool loaded; // the model started again before the change
    };
    const Clip text = Clip::fromText(QStringLiteral("copied twice"), QStringLiteral("Editor"));
    const QList<Case> cases = {
        {"picture removed, to the front", picture(2), "DELETE FROM Record", true, false},
        {"picture removed, in place", picture(2), "DELETE FROM Record", false, false},
        {"picture spoiled, to the front", picture(2), "UPDATE Record SET payload = zeroblob(64)", true, false},
        {"picture spoiled, in place", picture(2), "UPDATE Record SET payload = zeroblob(64)", false, false},
        {"loaded picture removed, to the front", picture(2), "DELETE FROM Record", true, true},
        {"loaded picture removed, in place", picture(2), "DELETE FROM Record", false, true},
        {"loaded picture spoiled, to the front", picture(2), "UPDATE Record SET payload = zeroblob(64)", true, true},
        {"loaded picture spoiled, in place", picture(2), "UPDATE Record SET payload = zeroblob(64)", false, true},
        {"text removed, in place", text, "DELETE FROM Record", false, false},
        {"loaded text removed, in place", text, "DELETE FROM Record", false, true},
    };
    const auto again = [](const Clip &content) {
        Clip copy = content;
        copy.id = QUuid::createUuid();
        copy.createdAt = copy.usedAt = Clock::now();
        return copy;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppModel *m = &begin();
        Preferences p = m->preferences();
        p.moveToFront = c.moveToFront;
        m->setPreferences(p);
        ASSERT_TRUE(m->history().addHistory(again(c.content), false));
        if (c.loaded) {
            model.reset();
            m = &begin();
        }
        const Clip stored = m->clips().first();
        EXPECT_EQ(stored.hasBodiesInStore(), c.content.kind == ClipKind::image);
        sqlite3 *other = otherConnection();
        ASSERT_EQ(sqlite3_exec(other, c.change, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(other);

        skewSeconds += 10;
        EXPECT_TRUE(m->history().addHistory(again(c.content), false));
        EXPECT_FALSE(m->storageError());
        ASSERT_EQ(m->clips().size(), 1) << "the broken entry is repaired, not joined by a second one";
        EXPECT_EQ(m->clips().first().id, stored.id) << "the stored clip is reused";
        EXPECT_EQ(m->clips().first().usedAt != stored.usedAt, c.moveToFront);
        const QList<Clip> written = storedClips();
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(written.first().id, stored.id);
        EXPECT_EQ(written.first().imageData(), c.content.imageData());
        EXPECT_EQ(written.first().text, c.content.text);
        EXPECT_EQ(m->clips().first().imageData(), c.content.imageData()) << "the clip reads its repaired record";
        EXPECT_TRUE(m->history().addHistory(Clip::fromText(QStringLiteral("next"), QString()), false));
        EXPECT_EQ(storedClips().size(), 2);
        EXPECT_TRUE(feedback.isEmpty());
        model.reset();
        feedback.clear();
        QFile::remove(QDir(appDirectory()).filePath(VaultDatabase::fileName));
        QFile::remove(QDir(appDirectory()).filePath(VaultDatabase::fileName + QStringLiteral("-wal")));
        QFile::remove(QDir(appDirectory()).filePath(VaultDatabase::fileName + QStringLiteral("-shm")));
    }
}

TEST_F(AppModelWriteFailure, CopiesWhileAnotherProcessHoldsTheLockAreKeptAndWrittenOnceItIsFree)
{
    AppModel &m = begin();
    m.watch().startMonitoring();
    copied(m, QStringLiteral("before"));

    sqlite3 *other = otherConnection();
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char *text : {"one", "two", "three"})
        copied(m, QString::fromLatin1(text));
    scheduler->advance(5000); // retries meet the lock too
    EXPECT_EQ(faults.sleeps(), 0) << "the main thread waited for the store";
    EXPECT_FALSE(m.storageError());
    EXPECT_FALSE(m.history().storageError());
    ASSERT_EQ(feedback.size(), 1) << "the failure is shown once";
    EXPECT_TRUE(feedback.first().first.endsWith(AppModelTexts::storageRetrying));
    EXPECT_EQ(stages().count(QStringLiteral("vault.write.retrying")), 1);
    EXPECT_EQ(lastLine(QStringLiteral("vault.write.retrying")).value(QStringLiteral("code")).toString(),
              QString::number(SQLITE_BUSY));

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    const QStringList all{QStringLiteral("before"), QStringLiteral("one"), QStringLiteral("three"),
                          QStringLiteral("two")};
    EXPECT_TRUE(retryUntil([&] { return stages().contains(QStringLiteral("vault.write.recovered")); }));
    EXPECT_EQ(texts(storedClips()), all);
    EXPECT_EQ(texts(m.clips()), all);
    EXPECT_EQ(feedback.size(), 1);
}

TEST_F(AppModelWriteFailure, CopiesOnAFullDiskAreWrittenOnceThereIsRoomAgain)
{
    AppModel &m = begin();
    m.watch().startMonitoring();
    copied(m, QStringLiteral("before"));
    // A large copy and a text while the disk is full.
    faults.setQuota(faults.used());
    ASSERT_TRUE(m.history().addHistory(picture(3), false));
    copied(m, QStringLiteral("while full"));
    scheduler->advance(20'000);
    EXPECT_FALSE(m.storageError());
    EXPECT_EQ(feedback.size(), 1);
    EXPECT_EQ(lastLine(QStringLiteral("vault.write.retrying")).value(QStringLiteral("code")).toString(),
              QString::number(SQLITE_FULL));
    EXPECT_EQ(texts(storedClips()), QStringList{QStringLiteral("before")});

    faults.setQuota(std::nullopt);
    EXPECT_TRUE(retryUntil([&] { return stages().contains(QStringLiteral("vault.write.recovered")); }));
    copied(m, QStringLiteral("after"));
    EXPECT_EQ(storedClips().size(), 4);
    EXPECT_EQ(m.clips().size(), 4);
    EXPECT_EQ(feedback.size(), 1);
}

// A change that waits for the store is sealed once: every later try writes
// those bytes as they are, and a copy made meanwhile is sealed and written on
// its own, never with the whole backlog again.
TEST_F(AppModelWriteFailure, AWaitingChangeIsSealedOnceHoweverOftenItIsTried)
{
    AppModel &m = begin();
    m.watch().startMonitoring();
    sqlite3 *other = otherConnection();
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(m.history().addHistory(picture(4), false));
    const QUuid waiting = m.clips().first().id;
    for (const char *text : {"one", "two", "three"}) {
        copied(m, QString::fromLatin1(text));
        scheduler->advance(10'000); // several retries between the copies
    }
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    EXPECT_TRUE(retryUntil([&] { return stages().contains(QStringLiteral("vault.write.recovered")); }));

    QHash<QUuid, int> seals;
    for (const QList<Clip> &sealed : std::as_const(store->upserts)) {
        for (const Clip &clip : sealed)
            ++seals[clip.id];
    }
    ASSERT_EQ(m.clips().size(), 4);
    for (const Clip &clip : m.clips())
        EXPECT_EQ(seals.value(clip.id), 1) << clip.text.toString().toStdString() << " sealed again";
    const QList<Clip> stored = storedClips();
    EXPECT_EQ(stored.size(), 4);
    EXPECT_TRUE(std::any_of(stored.cbegin(), stored.cend(), [&](const Clip &c) { return c.id == waiting; }));
    EXPECT_TRUE(std::all_of(m.clips().cbegin(), m.clips().cend(), [](const Clip &c) {
        return c.kind != ClipKind::image || c.hasBodiesInStore();
    })) << "the written picture's bytes stay in memory";
}

// What the store holds after the kept changes are written is what writing each
// change in turn would leave, also when later changes of the same clips were
// written while earlier ones still waited.
TEST_F(AppModelWriteFailure, LaterChangesOfWaitingClipsWinOverTheWaitingOnes)
{
    AppModel &m = begin();
    ASSERT_TRUE(m.history().addHistory(Clip::fromText(QStringLiteral("stays"), QString()), false));
    sqlite3 *other = otherConnection();
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Clip edited
        = Clip::fromText(QStringLiteral("draft"), QString()).asTemplate(QStringLiteral("名前"), defaultFolder, {});
    ASSERT_TRUE(m.commit(m.clips() + QList<Clip>{edited})); // kept
    ASSERT_TRUE(m.history().addHistory(Clip::fromText(QStringLiteral("removed later"), QString()), false));
    const auto later = std::find_if(m.clips().cbegin(), m.clips().cend(),
                                    [](const Clip &c) { return c.text == QStringLiteral("removed later"); });
    ASSERT_NE(later, m.clips().cend());
    const QUuid removedLater = later->id;
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);

    // Written at once, before the retry: a newer version of the waiting template
    // and the removal of a waiting copy.
    edited.text = QStringLiteral("final");
    QList<Clip> next;
    for (const Clip &clip : m.clips()) {
        if (clip.id != removedLater)
            next.append(clip.id == edited.id ? edited : clip);
    }
    ASSERT_TRUE(m.commit(next));
    EXPECT_TRUE(retryUntil([&] { return stages().contains(QStringLiteral("vault.write.recovered")); }));
    QStringList expected{QStringLiteral("final"), QStringLiteral("stays")};
    EXPECT_EQ(texts(storedClips()), expected);
    EXPECT_EQ(texts(m.clips()), expected);
}

// An agent's change is answered as applied only once the store holds it: one
// the store cannot take now is refused, not shown and not kept for later.
TEST_F(AppModelWriteFailure, AnAgentChangeTheStoreCannotTakeIsNeitherAppliedNorKept)
{
    AppModel &m = begin();
    m.watch().startMonitoring();
    copied(m, QStringLiteral("before"));
    AppModelAgentBridge agent(m);
    const Clip made
        = Clip::fromText(QStringLiteral("本文"), QString()).asTemplate(QStringLiteral("挨拶"), defaultFolder, {});
    for (const char *state : {"locked", "full"}) {
        SCOPED_TRACE(state);
        const QList<Clip> before = m.clips();
        sqlite3 *other = nullptr;
        if (QByteArray(state) == "locked") {
            other = otherConnection();
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        } else {
            faults.setQuota(faults.used());
        }
        EXPECT_FALSE(agent.commit(before + QList<Clip>{made}));
        EXPECT_EQ(m.clips(), before) << "the refused change shows";
        EXPECT_FALSE(m.storageError());
        if (other) {
            ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close_v2(other);
        }
        faults.setQuota(std::nullopt);
        scheduler->advance(60'000);
        EXPECT_EQ(texts(storedClips()), QStringList{QStringLiteral("before")}) << "the refused change was kept";
    }
    EXPECT_TRUE(feedback.isEmpty()) << "the agent is told, not the user";
    EXPECT_TRUE(agent.commit(m.clips() + QList<Clip>{made}));
    EXPECT_EQ(storedClips().size(), 2);
}

// Copies still kept in memory when the application quits, and not written by
// its last try, are named at the next start: how many and why, once. A store
// another program held is said in words; its code goes to the log only.
TEST_F(AppModelWriteFailure, ChangesAQuitCouldNotWriteAreNamedOnceAtTheNextStart)
{
    const struct {
        const char *name;
        int code;
        const char *reasonHas;
    } cases[] = {
        {"disk full", SQLITE_FULL, "SQLite 13"},
        {"held by another program", SQLITE_BUSY, "別のプログラムが使用中"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3 *other = nullptr;
        {
            AppModel &m = begin();
            m.watch().startMonitoring();
            copied(m, QStringLiteral("stored"));
            if (c.code == SQLITE_FULL) {
                faults.setQuota(faults.used());
            } else {
                other = otherConnection();
                ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            }
            copied(m, QStringLiteral("kept one"));
            copied(m, QStringLiteral("kept two"));
            model.reset(); // quits while the disk is still full or the store still held
            faults.setQuota(std::nullopt);
            if (other) {
                ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
                sqlite3_close_v2(other);
            }
        }
        EXPECT_EQ(lastLine(QStringLiteral("vault.write.lost")).value(QStringLiteral("changes")).toString(),
                  QStringLiteral("2"));
        EXPECT_EQ(lastLine(QStringLiteral("vault.write.lost")).value(QStringLiteral("code")).toString().toInt() & 0xff,
                  c.code);
        feedback.clear();
        begin();
        scheduler->advance(0);
        const QString reason = VaultDatabase::storeError(c.code).message;
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reasonHas))) << reason.toStdString();
        EXPECT_EQ(feedback, (QList<QPair<QString, bool>>{{AppModelTexts::lostAtQuit(2, reason), false}}));
        EXPECT_EQ(lastLine(QStringLiteral("vault.lost.previous")).value(QStringLiteral("changes")).toString(),
                  QStringLiteral("2"));
        EXPECT_EQ(lastLine(QStringLiteral("vault.lost.previous")).value(QStringLiteral("code")).toString().toInt()
                      & 0xff,
                  c.code);

        model.reset();
        feedback.clear();
        begin();
        scheduler->advance(1000);
        EXPECT_TRUE(feedback.isEmpty()) << "told again at a later start";
        model.reset();
        feedback.clear();
    }
}

// A prune on a nearly full disk (20 pictures of 5 to 8 MB, the limit lowered
// from 100 to 3, 12 MiB free): the removals are committed in steps that fit,
// one record at a time when needed, and leave the log small; removals that do
// not fit at all never hold back a new copy.
TEST_F(AppModelWriteFailure, APruneOnANearlyFullDiskRemovesInStepsThatFitAndNeverHoldsBackCopies)
{
    AppModel &m = begin();
    for (quint32 n = 0; n < 20; ++n) {
        const qsizetype bytes = (n % 2 == 0 ? 5 : 8) * 1'000'000;
        skewSeconds += 1;
        ASSERT_TRUE(m.history().addHistory(Clip::make(ClipKind::image, QString(),
                                                      {Representation{PasteboardType::png, noise(bytes, n + 10), 0}},
                                                      QStringLiteral("Viewer")),
                                           false));
    }
    model.reset();
    AppModel &again = begin();
    ASSERT_EQ(again.clips().size(), 20);
    faults.setQuota(faults.used() + (sqlite3_int64(12) << 20));

    Preferences prefs = again.preferences();
    prefs.maxCount = 3;
    again.setPreferences(prefs);
    again.history().prune();
    EXPECT_EQ(again.clips().size(), 3);
    EXPECT_EQ(storedClips().size(), 3) << "the removals waited in memory";
    EXPECT_TRUE(feedback.isEmpty());
    EXPECT_LE(QFileInfo(QDir(appDirectory()).filePath(VaultDatabase::fileName + QStringLiteral("-wal"))).size(),
              qint64(12) << 20);

    // Now a removal of a picture does not fit at all: a new copy is stored all the same.
    faults.setQuota(faults.used() + (sqlite3_int64(1) << 20));
    skewSeconds += 1;
    ASSERT_TRUE(again.history().addHistory(Clip::fromText(QStringLiteral("new copy"), QString()), false));
    QList<Clip> stored = storedClips();
    EXPECT_TRUE(std::any_of(stored.cbegin(), stored.cend(), [](const Clip &c) {
        return c.text == QStringLiteral("new copy");
    })) << "the new copy waited behind the removal";
    EXPECT_EQ(stored.size(), 4) << "the removal was done or lost";

    faults.setQuota(std::nullopt);
    EXPECT_TRUE(retryUntil([&] { return storedClips().size() == 3; }));
    QSet<QUuid> shown;
    for (const Clip &clip : again.clips())
        shown.insert(clip.id);
    stored = storedClips();
    QSet<QUuid> kept;
    for (const Clip &clip : stored)
        kept.insert(clip.id);
    EXPECT_EQ(kept, shown);
}

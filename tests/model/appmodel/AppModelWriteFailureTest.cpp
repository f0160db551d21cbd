// A failed write of the store loses at most the change it carried.
#include "core/vault/VaultDatabase.h"
#include "fixtures/AppModelFixture.h"
#include "fixtures/StoreFaults.h"
#include "fixtures/VaultTestSupport.h"

#include <QDir>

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

// Writes under a locked store and a nearly full disk.
#include "core/vault/Vault.h"

#include "core/vault/VaultDatabase.h"
#include "core/vault/VaultError.h"
#include "fixtures/StoreFaults.h"
#include "fixtures/VaultTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Builds an image clip with one PNG representation of size bytes generated by noise with the given
// seed.
Clip largePicture(quint32 seed, qsizetype size)
{
    return Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, noise(size, seed), 0}},
                      QStringLiteral("Viewer"));
}

class VaultWriteTest : public ::testing::Test {
protected:
    QString folder() const { return root.filePath(QStringLiteral("Vault")); }
    QString storePath() const { return QDir(folder()).filePath(VaultDatabase::fileName); }
    // Unlike VaultTest's helper, this also runs one load and returns nullptr if it fails, so a
    // vault returned here has completed a successful load.
    std::unique_ptr<Vault> open()
    {
        auto vault = Vault::open(folder(), key, false, nullptr);
        EXPECT_TRUE(vault) << (vault ? "" : vault.error().message.toStdString());
        if (!vault || !(*vault)->load())
            return nullptr;
        return std::move(*vault);
    }

    // Tests read the sleep count and disk use from this shared object and set or clear a quota on
    // it.
    StoreFaults &faults = StoreFaults::installed();
    QTemporaryDir root;
    SymmetricKey key = fixedKey('w');
};

} // namespace

TEST_F(VaultWriteTest, AWriteFailsAtOnceWhileAnotherConnectionHoldsTheLockAndSucceedsAfter)
{
    auto vault = open();
    ASSERT_TRUE(vault);
    const Clip first = Clip::fromText(QStringLiteral("first"), QString());
    ASSERT_TRUE(vault->apply({first}, {}));

    // Another process's writer, which holds the store's write lock.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storePath()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the other connection at once, so the vault's next
    // write finds the store busy.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    const Clip second = Clip::fromText(QStringLiteral("second"), QString());
    const auto locked = vault->apply({second}, {first.id});
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().domain, VaultError::storeDomain);
    // SQLite extended result codes keep the primary code in the low byte, so masking with 0xff
    // matches SQLITE_BUSY and any of its extended forms.
    EXPECT_EQ(locked.error().code & 0xff, SQLITE_BUSY);
    EXPECT_EQ(VaultError::writeFailure(locked.error()), VaultError::WriteFailure::passing);
    // Zero sleeps means the vault failed at once instead of waiting for the lock to be released.
    EXPECT_EQ(faults.sleeps(), 0) << "the write waited for the lock";

    // Once the other writer commits and closes, the same change succeeds and leaves only second.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    ASSERT_TRUE(vault->apply({second}, {first.id}));
    EXPECT_EQ(*open()->load(), QList<Clip>{second});
}

TEST_F(VaultWriteTest, WriteFailuresAreToldApart)
{
    // Each error is paired with the write-failure class expected for it. SQLite codes map by code
    // to passing or store, while vault and crypto errors map to change.
    const struct {
        Error error;
        VaultError::WriteFailure expected;
    } cases[] = {
        {VaultDatabase::storeError(SQLITE_BUSY), VaultError::WriteFailure::passing},
        {VaultDatabase::storeError(SQLITE_FULL), VaultError::WriteFailure::passing},
        {VaultDatabase::storeError(SQLITE_IOERR_WRITE), VaultError::WriteFailure::passing},
        {VaultDatabase::storeError(SQLITE_CORRUPT), VaultError::WriteFailure::store},
        {VaultDatabase::storeError(SQLITE_READONLY), VaultError::WriteFailure::store},
        {VaultError::bodyMissing(), VaultError::WriteFailure::change},
        {VaultError::corrupt(), VaultError::WriteFailure::change},
        {CryptoError::authenticationFailure(), VaultError::WriteFailure::change},
    };
    for (const auto &[error, expected] : cases)
        EXPECT_EQ(VaultError::writeFailure(error), expected) << error.domain.toStdString() << ' ' << error.code;
}

TEST_F(VaultWriteTest, RemovingLargeClipsNeedsLittleFreeDiskAndLeavesTheJournalSmall)
{
    // 3 << 19 = 1,572,864 bytes per picture, so the twelve pictures come to 18 MiB.
    constexpr qsizetype pictureBytes = qsizetype(3) << 19; // 1.5 MiB
    QList<Clip> pictures;
    QList<QUuid> ids;
    for (quint32 n = 0; n < 12; ++n) {
        pictures.append(largePicture(n + 1, pictureBytes));
        ids.append(pictures.last().id);
    }
    const Clip kept = Clip::fromText(QStringLiteral("kept"), QString());
    {
        auto vault = open();
        ASSERT_TRUE(vault);
        // Each picture is written in a call of its own.
        for (const Clip &picture : std::as_const(pictures))
            ASSERT_TRUE(vault->apply({picture}, {}));
        ASSERT_TRUE(vault->apply({kept}, {}));
    }
    // Closed: the journal went into the store file. The disk now has room for
    // less than half of what the removal frees (18 MiB).
    auto vault = open();
    ASSERT_TRUE(vault);
    const sqlite3_int64 before = faults.used();
    // 12 << 20 = 12,582,912 bytes of room above the current use, set as the quota before the
    // removal.
    constexpr sqlite3_int64 room = sqlite3_int64(12) << 20;
    faults.setQuota(before + room);

    const auto removed = vault->apply({}, ids);
    ASSERT_TRUE(removed) << removed.error().message.toStdString();
    // The log must end up at most 4 << 20 = 4 MiB after the twelve pictures are removed.
    EXPECT_LE(QFileInfo(storePath() + QStringLiteral("-wal")).size(), qint64(4) << 20)
        << "the journal stays large after the removal";
    // The quota is cleared before reopening, so the check load runs without a disk limit.
    faults.setQuota(std::nullopt);
    EXPECT_EQ(*open()->load(), QList<Clip>{kept});
}

// Closing the store empties its write-ahead log into the store file, also while
// readers of stored bodies (which outlive the vault) keep the file open, so a
// quit never leaves a large log for the next start's writes to add to.
TEST_F(VaultWriteTest, ClosingTheStoreEmptiesTheLogWhileStoredBodiesAreStillRead)
{
    // 3 << 20 = 3 MiB, large enough that the log check below shows the picture went through the
    // log.
    const Clip picture = largePicture(7, qsizetype(3) << 20);
    std::shared_ptr<const StoredBodies> bodies;
    {
        auto vault = open();
        ASSERT_TRUE(vault);
        ASSERT_TRUE(vault->apply({picture}, {}));
        // bodies is held outside the scope, so it outlives the vault whose store it reads.
        bodies = vault->storedBodies();
        auto loaded = vault->load();
        ASSERT_TRUE(loaded && loaded->size() == 1);
        ASSERT_TRUE(loaded->first().hasBodiesInStore());
        EXPECT_EQ(loaded->first().imageData(), picture.imageData()) << "read through the bodies' own connection";
        ASSERT_GT(QFileInfo(storePath() + QStringLiteral("-wal")).size(), qint64(3) << 20);
    }
    // The vault has closed but bodies still holds its reader; the log must already be empty at
    // this point.
    EXPECT_EQ(QFileInfo(storePath() + QStringLiteral("-wal")).size(), 0) << "the log stays after the store closed";
    // The reader is released before the store is opened again for the final check.
    bodies.reset();
    EXPECT_EQ(*open()->load(), QList<Clip>{picture});
}

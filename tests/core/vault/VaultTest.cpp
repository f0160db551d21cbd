/*
 * Tests Vault against a real store file in a temporary folder: clips written with apply are read
 * back with load, the files get owner-only permissions, rows are replaced by id, damaged rows are
 * handled, a wrong key is handled, and a failing apply rolls back. The fixture puts the vault in a
 * "Vault" subfolder of a fresh temporary directory and uses one fixed key. Several tests close the
 * vault at the end of a nested scope and open it again, so the second load reads only what reached
 * the file. RawStore opens the SQLite file directly, so a test can read, damage or add a trigger
 * to rows and compare bytes the vault wrote.
 */
#include "core/vault/Vault.h"

#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultError.h"
#include "fixtures/VaultTestSupport.h"
#include "platform/keystore/fake/MemoryKeyStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace ostrel;
using namespace ostrel::test;

namespace {

class VaultTest : public ::testing::Test {
protected:
    // Opens the vault in folder() with the given key, false and a null key store. A failed open is
    // recorded as a non-fatal failure carrying the error message and returns nullptr, so each
    // caller still has to ASSERT_TRUE the pointer before using it.
    std::unique_ptr<Vault> open(const SymmetricKey &with)
    {
        auto vault = Vault::open(folder(), with, false, nullptr);
        EXPECT_TRUE(vault) << (vault ? "" : vault.error().message.toStdString());
        return vault ? std::move(*vault) : nullptr;
    }
    // The fixture never creates this subfolder, so the vault has to make it;
    // FilesAndFolderAreOwnerOnly checks that it then has mode 0700.
    QString folder() const { return root.filePath(QStringLiteral("Vault")); }
    // Must name the same file the vault writes, because RawStore opens this path directly.
    QString storePath() const { return QDir(folder()).filePath(QStringLiteral("Vault.sqlite")); }

    // Each test gets its own QTemporaryDir, and Qt deletes it with the fixture, so no test sees
    // another test's store.
    QTemporaryDir root;
    // Every byte of the key is 'k'; fixedKey('o') in later tests gives a different key for the
    // wrong-key cases.
    SymmetricKey key = fixedKey('k');
};

} // namespace

TEST_F(VaultTest, EveryKindRoundTripsAndAnEmptyStoreLoadsNothing)
{
    const QList<Clip> clips = clipsOfEveryKind();
    {
        auto vault = open(key);
        ASSERT_TRUE(vault);
        // The vault was opened with a null key store above, so it reports none.
        EXPECT_FALSE(vault->hasKeyStore());
        EXPECT_EQ(vault->directory(), folder());
        auto empty = vault->load();
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isEmpty());
        ASSERT_TRUE(vault->apply(clips, {}));
    }
    // The first vault was destroyed when its scope ended, so this load decodes the file rather
    // than in-memory state.
    auto vault = open(key);
    ASSERT_TRUE(vault);
    auto loaded = vault->load();
    ASSERT_TRUE(loaded) << loaded.error().message.toStdString();
    EXPECT_EQ(*loaded, clips);
}

TEST_F(VaultTest, FilesAndFolderAreOwnerOnly)
{
    auto vault = open(key);
    ASSERT_TRUE(vault);
    ASSERT_TRUE(vault->apply(clipsOfEveryKind(), {}));
    struct stat entry {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &entry), 0);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so 0700 means the owner alone can read, write and enter the folder.
    EXPECT_EQ(entry.st_mode & 07777, 0700u);
    // The vault is still open here, so all three files are expected to exist and each must be
    // 0600.
    for (const QString &name :
         {QStringLiteral("Vault.sqlite"), QStringLiteral("Vault.sqlite-wal"), QStringLiteral("Vault.sqlite-shm")}) {
        const QString path = QDir(folder()).filePath(name);
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &entry), 0) << name.toStdString();
        EXPECT_EQ(entry.st_mode & 07777, 0600u) << name.toStdString();
    }
}

TEST_F(VaultTest, ReplacesByIdSealsFreshlyAndIgnoresMissingDeletes)
{
    auto vault = open(key);
    ASSERT_TRUE(vault);
    Clip clip = Clip::fromText(QStringLiteral("first"), QStringLiteral("App"));
    ASSERT_TRUE(vault->apply({clip}, {}));
    RawStore raw(storePath());
    // The raw payload is kept so it can be compared with the payload written when the same clip is
    // sealed a second time.
    const QByteArray firstPayload = raw.payload(clip.id);

    // The same clip sealed again differs (fresh nonce); the row stays one.
    ASSERT_TRUE(vault->apply({clip}, {}));
    EXPECT_EQ(raw.rowCount(clip.id), 1);
    const QByteArray secondPayload = raw.payload(clip.id);
    EXPECT_NE(firstPayload, secondPayload);
    // Comparing only the first nonceSize bytes shows that the nonce sits at the front of the
    // payload and is new for every seal.
    EXPECT_NE(firstPayload.left(VaultCrypto::nonceSize), secondPayload.left(VaultCrypto::nonceSize));

    clip.text = QStringLiteral("changed");
    const Clip other = Clip::fromText(QStringLiteral("other"), QStringLiteral("App"));
    // Deleting an id that has no row must not fail the call. The changed clip replaces its own row
    // and other adds a second row, so there are 2 rows.
    ASSERT_TRUE(vault->apply({clip, other}, {QUuid::createUuid()}));
    EXPECT_EQ(raw.rowCount(), 2);

    // Removes other together with another unknown id, so only clip is left, carrying its changed
    // text.
    ASSERT_TRUE(vault->apply({}, {other.id, QUuid::createUuid()}));
    auto loaded = vault->load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, QList<Clip>{clip});
}

TEST_F(VaultTest, DeletesComeBeforeUpsertsOfTheSameCall)
{
    auto vault = open(key);
    ASSERT_TRUE(vault);
    const Clip clip = Clip::fromText(QStringLiteral("kept"), QStringLiteral("App"));
    // Upserting and deleting the same id in one call keeps the clip, so the deletes run first; if
    // the upsert ran first, the row would be gone.
    ASSERT_TRUE(vault->apply({clip}, {clip.id}));
    auto loaded = vault->load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, QList<Clip>{clip});
}

namespace {

// One way to damage the victim's row, with the error the load must return when that row is the
// only one stored.
struct Tampering {
    const char *name;
    // The payload stored instead (a null optional: a text value); absent: the payload stays.
    std::function<std::optional<QByteArray>(const QByteArray &payload, const Clip &clip)> replace;
    // For clip-decode errors only the domain and the code are compared, because the expected error
    // is built with an empty message.
    Error expected;
    bool newId = false; // the row gets another id
};

// Toggles the lowest bit of the byte at index. bytes is taken by value, so the caller's array is
// unchanged; index must lie inside bytes.
QByteArray flipped(QByteArray bytes, qsizetype index)
{
    bytes[index] = char(bytes[index] ^ 0x01);
    return bytes;
}

// Produces a payload in the vault's own sealed format, so a case can store well-sealed content
// that is wrong inside.
QByteArray sealed(const QByteArray &plaintext, const SymmetricKey &key) { return *VaultCrypto::seal(plaintext, key); }

} // namespace

// A record that cannot be opened is left out of the load and its row kept as it
// is; only when no record opens (another key, a foreign store) does the load fail,
// with that record's error.
TEST_F(VaultTest, ATamperedRowIsLeftOutAndFailsTheLoadOnlyWhenNothingElseOpens)
{
    const SymmetricKey otherKey = fixedKey('o');
    const Tampering cases[] = {
        {"short payload", [](const QByteArray &p, const Clip &) { return p.left(27); },
         CryptoError::incorrectParameterSize()},
        {"empty payload", [](const QByteArray &, const Clip &) { return QByteArray(""); },
         CryptoError::incorrectParameterSize()},
        {"flipped ciphertext byte", [](const QByteArray &p, const Clip &) { return flipped(p, 20); },
         CryptoError::authenticationFailure()},
        {"flipped nonce byte", [](const QByteArray &p, const Clip &) { return flipped(p, 0); },
         CryptoError::authenticationFailure()},
        {"flipped tag byte", [](const QByteArray &p, const Clip &) { return flipped(p, p.size() - 1); },
         CryptoError::authenticationFailure()},
        {"sealed under another key",
         [&](const QByteArray &, const Clip &clip) { return sealed(VaultCrypto::envelope(clip), otherKey); },
         CryptoError::authenticationFailure()},
        {"envelope version 2",
         [&](const QByteArray &, const Clip &clip) {
             // The envelope is well formed and sealed under the right key but carries version 2,
             // so it decrypts and is then refused as invalidFormat; the version check therefore
             // runs after decryption succeeds.
             return sealed("{\"clip\":" + clip.encoded() + ",\"version\":2}", key);
         },
         VaultError::invalidFormat()},
        {"not JSON", [&](const QByteArray &, const Clip &) { return sealed("not json at all", key); },
         clipDecodeError(QString())},
        {"clip missing a required key",
         [&](const QByteArray &, const Clip &clip) {
             // Removing "tags" leaves a valid version 1 envelope whose clip cannot be decoded.
             QJsonObject object = clip.toJson();
             object.remove(QStringLiteral("tags"));
             return sealed("{\"clip\":" + QJsonDocument(object).toJson(QJsonDocument::Compact) + ",\"version\":1}",
                           key);
         },
         clipDecodeError(QString())},
        {"payload stored as text", [](const QByteArray &, const Clip &) { return std::optional<QByteArray>(); },
         VaultError::corrupt()},
        {"row id not the clip's", nullptr, VaultError::corrupt(), true},
    };

    // Each case runs twice, first with the victim among all the sample clips and then alone. Every
    // run uses its own temporary folder, so no run sees another run's damage.
    for (const Tampering &tampering : cases) {
        SCOPED_TRACE(tampering.name);
        const QList<Clip> clips = clipsOfEveryKind();
        // The victim is the third sample clip. others is the full list without it, which is
        // exactly what a load must return when only the victim fails.
        const Clip &victim = clips[2];
        QList<Clip> others = clips;
        others.removeAt(2);
        // The victim among others, then alone.
        for (const QList<Clip> &stored : {clips, QList<Clip>{victim}}) {
            QTemporaryDir caseRoot;
            const QString caseFolder = caseRoot.filePath(QStringLiteral("Vault"));
            const QString caseStore = QDir(caseFolder).filePath(QStringLiteral("Vault.sqlite"));
            {
                // This vault is destroyed before RawStore edits the file, so the two connections
                // never overlap.
                auto vault = Vault::open(caseFolder, key, false, nullptr);
                ASSERT_TRUE(vault);
                ASSERT_TRUE((*vault)->apply(stored, {}));
            }
            {
                // RawStore's connection closes at the end of this scope, before the file is
                // snapshotted and the vault is opened again.
                RawStore raw(caseStore);
                if (tampering.newId)
                    raw.setId(victim.id, QUuid::createUuid());
                else
                    raw.setPayload(victim.id, tampering.replace(raw.payload(victim.id), victim));
            }
            // The snapshot of the whole file is compared at the end to prove the load wrote
            // nothing: it neither repairs nor deletes the bad row.
            const QByteArray before = fileBytes(caseStore);
            ASSERT_FALSE(before.isEmpty());
            {
                auto vault = Vault::open(caseFolder, key, false, nullptr);
                ASSERT_TRUE(vault);
                auto loaded = (*vault)->load();
                // When other clips are present, the load succeeds without the victim and counts it
                // as unopened. When the victim is alone, the load fails with the victim's own
                // error.
                if (stored.size() > 1) {
                    ASSERT_TRUE(loaded) << loaded.error().message.toStdString();
                    EXPECT_EQ(*loaded, others);
                    EXPECT_EQ((*vault)->unopenedRecords(), 1);
                } else {
                    ASSERT_FALSE(loaded);
                    if (tampering.expected.domain == clipDecodeError(QString()).domain) {
                        EXPECT_EQ(loaded.error().domain, tampering.expected.domain);
                        EXPECT_EQ(loaded.error().code, tampering.expected.code);
                    } else {
                        EXPECT_EQ(loaded.error(), tampering.expected);
                    }
                }
            }
            EXPECT_EQ(fileBytes(caseStore), before);
        }
    }
}

// The row of a record that did not open is never written over or removed: not
// by a clip with its id, not by a removal of its id, not by later changes.
TEST_F(VaultTest, ARowThatDidNotOpenIsNeverWrittenOverOrRemoved)
{
    QList<Clip> clips;
    for (int n = 0; n < 5; ++n)
        clips.append(Clip::fromText(QStringLiteral("clip %1").arg(n), QStringLiteral("App")));
    const Clip victim = clips[3];
    {
        auto vault = open(key);
        ASSERT_TRUE(vault);
        ASSERT_TRUE(vault->apply(clips, {}));
    }
    QByteArray damaged;
    {
        RawStore raw(storePath());
        // Toggling a bit at byte 30 of the sealed payload makes authentication fail when the vault
        // opens the record.
        raw.setPayload(victim.id, flipped(raw.payload(victim.id), 30));
        // The row is captured with its rowid, types and lengths, so a later comparison also
        // catches a delete followed by a reinsert of the same bytes, because the rowid would
        // change.
        damaged = raw.row(victim.id);
    }
    ASSERT_FALSE(damaged.isEmpty());

    auto vault = open(key);
    ASSERT_TRUE(vault);
    auto loaded = vault->load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), 4);
    EXPECT_FALSE(loaded->contains(victim));
    EXPECT_EQ(vault->unopenedRecords(), 1);

    // A clip with the row's id is refused before anything is written.
    const Clip fresh = Clip::fromText(QStringLiteral("fresh"), QStringLiteral("App"));
    // The call mixes a new clip, the victim's id and a valid delete, and it fails as a whole with
    // corrupt.
    const auto overwrite = vault->apply({fresh, victim}, {clips[0].id});
    ASSERT_FALSE(overwrite);
    EXPECT_EQ(overwrite.error(), VaultError::corrupt());
    RawStore raw(storePath());
    // Still 5 rows, with fresh absent, so neither the insert nor the deletion of clips[0] took
    // place.
    EXPECT_EQ(raw.rowCount(), 5);
    EXPECT_EQ(raw.rowCount(fresh.id), 0);
    // Removing it leaves it; the rest of the call happens.
    ASSERT_TRUE(vault->apply({fresh}, {victim.id, clips[0].id}));
    EXPECT_EQ(raw.rowCount(), 5);
    EXPECT_EQ(raw.rowCount(clips[0].id), 0);
    EXPECT_EQ(raw.row(victim.id), damaged);

    // A vault opened again holds the same.
    vault.reset();
    vault = open(key);
    ASSERT_TRUE(vault);
    loaded = vault->load();
    ASSERT_TRUE(loaded);
    // 4 clips = clips 1, 2 and 4 plus fresh; clips[0] was deleted and the victim still does not
    // open.
    EXPECT_EQ(loaded->size(), 4);
    EXPECT_TRUE(loaded->contains(fresh));
    EXPECT_EQ(vault->unopenedRecords(), 1);
    EXPECT_EQ(raw.row(victim.id), damaged);
}

// Another key opens none of the records: the load fails as a whole and nothing
// is written; an empty store still opens with that key.
TEST_F(VaultTest, AnotherKeyOpensNothingAndAnEmptyStoreOpensWithAnyKey)
{
    QList<Clip> clips;
    for (int n = 0; n < 5; ++n)
        clips.append(Clip::fromText(QStringLiteral("clip %1").arg(n), QStringLiteral("App")));
    {
        auto vault = open(key);
        ASSERT_TRUE(vault);
        ASSERT_TRUE(vault->apply(clips, {}));
    }
    const QByteArray before = fileBytes(storePath());
    {
        // None of the five records opens under this key, so the load fails with
        // authenticationFailure, and the file is compared afterwards to show it was left
        // unchanged.
        auto vault = open(fixedKey('o'));
        ASSERT_TRUE(vault);
        auto loaded = vault->load();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), CryptoError::authenticationFailure());
    }
    EXPECT_EQ(fileBytes(storePath()), before);

    {
        auto vault = open(key);
        ASSERT_TRUE(vault);
        // Deletes all five rows with the right key, leaving an empty store.
        ASSERT_TRUE(vault->apply({}, {clips[0].id, clips[1].id, clips[2].id, clips[3].id, clips[4].id}));
    }
    // An empty store has no record to open, so any key loads it: the result is empty and the
    // unopened count is 0.
    auto vault = open(fixedKey('o'));
    ASSERT_TRUE(vault);
    auto loaded = vault->load();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isEmpty());
    EXPECT_EQ(vault->unopenedRecords(), 0);
}

TEST_F(VaultTest, AFailingApplyLeavesEveryRowAsItWas)
{
    const Clip kept = Clip::fromText(QStringLiteral("kept"), QStringLiteral("App"));
    Clip changed = Clip::fromText(QStringLiteral("before"), QStringLiteral("App"));
    const Clip refused = Clip::fromText(QStringLiteral("refused"), QStringLiteral("App"));
    {
        auto vault = open(key);
        ASSERT_TRUE(vault);
        ASSERT_TRUE(vault->apply({kept, changed}, {}));
    }
    {
        // The store refuses the last row of the next call.
        RawStore raw(storePath());
        // QByteArray::toHex gives lowercase hex while SQLite's hex() gives uppercase, so the
        // trigger compares against upper() of the 16 id bytes.
        const QByteArray hex = refused.id.toRfc4122().toHex();
        const QByteArray sql = "CREATE TRIGGER refuse BEFORE INSERT ON Record WHEN hex(NEW.id) = upper('" + hex
            + "') BEGIN SELECT RAISE(ABORT, 'refused'); END";
        ASSERT_EQ(raw.execute(sql), SQLITE_OK);
    }
    auto vault = open(key);
    ASSERT_TRUE(vault);
    changed.text = QStringLiteral("after");
    // The call deletes kept, updates changed and inserts refused. The insert of refused is the
    // step the trigger aborts, and the checks that follow show that the delete and the update were
    // rolled back with it.
    const auto result = vault->apply({changed, refused}, {kept.id});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, QStringLiteral("Ostrel.Store"));

    auto loaded = vault->load();
    ASSERT_TRUE(loaded);
    // Both rows survive in their earlier state: kept is still present and changed still reads
    // "before".
    ASSERT_EQ(loaded->size(), 2);
    EXPECT_EQ(loaded->at(0), kept);
    EXPECT_EQ(loaded->at(1).text, QStringLiteral("before"));

    // The vault stays usable after the failure.
    EXPECT_TRUE(vault->apply({changed}, {kept.id}));
}

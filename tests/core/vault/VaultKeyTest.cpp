/*
 * Tests how Vault::open chooses its key when none is passed, using a MemoryKeyStore fake. A table
 * of cases fixes the store's contents or scripted answers and checks the error, the services read
 * and added to in order, the current item afterwards, and when calls may prompt. Further tests
 * cover first start adding a labelled key, promotion of a legacy item to the current service only
 * after a load opens every row, the KeychainAccess gate that refuses a concurrent caller but runs
 * nested calls, and the codes and texts VaultError carries.
 */
#include "core/vault/KeychainAccess.h"
#include "core/vault/Vault.h"
#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultError.h"
#include "core/vault/VaultKeyStore.h"
#include "core/vault/VaultTexts.h"

#include "fixtures/VaultTestSupport.h"
#include "platform/keystore/fake/MemoryKeyStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace ostrel;
using namespace ostrel::test;
using Op = MemoryKeyStore::Operation;

namespace {

const QString current = VaultKeyStore::currentService;
const QString legacy = VaultKeyStore::legacyService;
const QString account = VaultKeyStore::account;

// A 32-byte value is the length the table accepts; the cases with 16 and 33 bytes end as corrupt.
QByteArray bytes(char fill, qsizetype size = 32) { return QByteArray(size, fill); }

// One row of the key table; the optional fields use "no value" as described in their own comments.
struct KeyCase {
    const char *name;
    // When set, an empty WAL file is created first, so the folder counts as an existing store.
    bool storeFilesExist;
    // Passed to Vault::open and expected on the first store call's interactive flag.
    bool allowAuthentication;
    // Prepares items, scripted answers, locking or hooks on the fake before open runs.
    std::function<void(MemoryKeyStore &)> arrange;
    std::optional<Error> expected; // nothing: the vault opens
    QStringList reads; // services read, in order
    QStringList adds; // services added to, in order
    std::optional<QByteArray> currentAfter; // the current item afterwards (nothing: absent)
};

} // namespace

TEST(VaultKeyChoice, FollowsTheKeyTable)
{
    const KeyCase cases[] = {
        {"current item of 32 bytes",
         true,
         false,
         [](MemoryKeyStore &s) { s.setItem(current, account, bytes('c')); },
         std::nullopt,
         {current},
         {},
         bytes('c')},
        {"current item of 16 bytes is corrupt; legacy not consulted",
         false,
         false,
         [](MemoryKeyStore &s) {
             // The legacy item is present, yet only the current service is read: a current item of
             // the wrong length ends the choice as corrupt.
             s.setItem(current, account, bytes('c', 16));
             s.setItem(legacy, account, bytes('l'));
         },
         VaultError::corrupt(),
         {current},
         {},
         bytes('c', 16)},
        {"current read succeeds without data",
         false,
         false,
         [](MemoryKeyStore &s) {
             // A read that reports success but returns no data is also corrupt.
             s.script(Op::read, current, {KeyStoreStatus::success, std::nullopt});
         },
         VaultError::corrupt(),
         {current},
         {},
         std::nullopt},
        {"legacy item of wrong length",
         false,
         false,
         [](MemoryKeyStore &s) { s.setItem(legacy, account, bytes('l', 33)); },
         VaultError::corrupt(),
         {current, legacy},
         {},
         std::nullopt},
        {"store files without any key",
         true,
         false,
         [](MemoryKeyStore &) {},
         VaultError::missingKey(),
         {current, legacy},
         {},
         std::nullopt},
        {"locked without authentication",
         true,
         false,
         [](MemoryKeyStore &s) { s.setLocked(true); },
         VaultError::key(KeyStoreStatus::interactionNotAllowed),
         {current},
         {},
         std::nullopt},
        {"cancelled prompt",
         false,
         true,
         [](MemoryKeyStore &s) {
             // Locked store with authentication allowed, but the prompt is refused: the cancel
             // status comes back as the error.
             s.setLocked(true);
             s.setPromptAccepted(false);
         },
         VaultError::key(KeyStoreStatus::userCanceled),
         {current},
         {},
         std::nullopt},
        {"accepted prompt",
         true,
         true,
         [](MemoryKeyStore &s) {
             // Locked store with authentication allowed: the current item is read and used, and
             // nothing is added.
             s.setItem(current, account, bytes('c'));
             s.setLocked(true);
         },
         std::nullopt,
         {current},
         {},
         bytes('c')},
        {"other status while reading",
         false,
         false,
         [](MemoryKeyStore &s) {
             // A status the code does not handle itself, here from the legacy read, is carried
             // through with its number.
             s.script(Op::read, legacy, {-25293, std::nullopt});
         },
         VaultError::key(-25293),
         {current, legacy},
         {},
         std::nullopt},
        {"add refused",
         false,
         false,
         [](MemoryKeyStore &s) {
             // With neither item present and no store files, a key is added to the current
             // service; a refused add fails the open and leaves nothing stored.
             s.script(Op::add, current, {-25308, std::nullopt});
         },
         VaultError::key(-25308),
         {current, legacy},
         {current},
         std::nullopt},
        {"another item appears during the add",
         false,
         false,
         [](MemoryKeyStore &s) {
             // The hook writes other bytes into the service just before the add, so the read-back
             // (the third read) does not find the new key; open fails as corrupt and the other
             // bytes stay.
             s.setBeforeAdd(
                 [](MemoryKeyStore &store, const QString &service) { store.setItem(service, account, bytes('x')); });
         },
         VaultError::corrupt(),
         {current, legacy, current},
         {current},
         bytes('x')},
        {"read-back finds nothing",
         false,
         false,
         [](MemoryKeyStore &s) {
             // The two scripted reads answer the first lookup and the read-back; the add reports
             // success but stores nothing, so the empty read-back makes open fail as corrupt.
             s.script(Op::read, current, {KeyStoreStatus::itemNotFound, std::nullopt});
             s.script(Op::read, current, {KeyStoreStatus::itemNotFound, std::nullopt});
             s.script(Op::add, current, {KeyStoreStatus::success, std::nullopt});
         },
         VaultError::corrupt(),
         {current, legacy, current},
         {current},
         std::nullopt},
    };

    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Vault"));
        // Store files without any key item give missingKey; without files the same empty store
        // leads to a new key being added.
        if (c.storeFilesExist) {
            ASSERT_TRUE(QDir().mkpath(folder));
            QFile file(QDir(folder).filePath(QStringLiteral("Vault.sqlite-wal")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        auto store = std::make_shared<MemoryKeyStore>();
        c.arrange(*store);

        // No key is passed, so the key comes from the store.
        auto vault = Vault::open(folder, std::nullopt, c.allowAuthentication, store);
        if (c.expected) {
            ASSERT_FALSE(vault);
            EXPECT_EQ(vault.error(), *c.expected);
        } else {
            ASSERT_TRUE(vault) << vault.error().message.toStdString();
            EXPECT_TRUE((*vault)->hasKeyStore());
            EXPECT_FALSE((*vault)->hasPendingMigration());
        }
        EXPECT_EQ(store->services(Op::read), c.reads);
        EXPECT_EQ(store->services(Op::add), c.adds);
        EXPECT_EQ(store->secret(current, account), c.currentAfter);
        const auto calls = store->calls();
        // The first store call prompts only if the caller allowed authentication.
        if (!calls.isEmpty()) {
            EXPECT_EQ(calls.first().interactive, c.allowAuthentication) << "the first read follows the caller";
        }
        // Every read that directly follows an add is the read-back and must not prompt.
        for (qsizetype i = 1; i < calls.size(); ++i) {
            if (calls[i].operation != Op::read || calls[i - 1].operation != Op::add)
                continue;
            EXPECT_FALSE(calls[i].interactive) << "the read-back never prompts";
        }
        // A failed open in a folder with store files must not create the database file.
        if (c.expected && c.storeFilesExist) {
            EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("Vault.sqlite"))))
                << "a vault that does not open creates no store";
        }
    }
}

// An empty store and no files: open adds one 32-byte key under the current service with a fixed
// label, and reopening reads that key back without adding another.
TEST(VaultKeyChoice, FirstStartAddsALabelledKeyAndReopensWithIt)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Vault"));
    auto store = std::make_shared<MemoryKeyStore>();
    const Clip clip = Clip::fromText(QStringLiteral("secret text"), QStringLiteral("App"));
    {
        auto vault = Vault::open(folder, std::nullopt, false, store);
        ASSERT_TRUE(vault);
        ASSERT_TRUE((*vault)->apply({clip}, {}));
    }
    const auto key = store->secret(current, account);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32);
    // The label must match this exact text.
    EXPECT_EQ(store->label(current, account), QStringLiteral("Ostrel — 履歴の暗号鍵"));
    EXPECT_FALSE(store->secret(legacy, account));

    auto reopened = Vault::open(folder, std::nullopt, false, store);
    ASSERT_TRUE(reopened);
    auto loaded = (*reopened)->load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, QList<Clip>{clip});
    EXPECT_EQ(store->services(Op::add), QStringList{current}) << "no second key";
}

namespace {

// SetUp writes clips of every kind with the legacy key passed directly and puts the same key under
// the legacy service only, so opening through the store finds nothing current.
class LegacyKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store->setItem(legacy, account, legacyKey.bytes());
        auto vault = Vault::open(folder(), legacyKey, false, nullptr);
        ASSERT_TRUE(vault);
        ASSERT_TRUE((*vault)->apply(clips, {}));
    }
    QString folder() const { return root.filePath(QStringLiteral("Vault")); }

    QTemporaryDir root;
    std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
    SymmetricKey legacyKey = fixedKey('L');
    QList<Clip> clips = clipsOfEveryKind();
};

} // namespace

TEST_F(LegacyKeyTest, IsPromotedOnlyAfterACompleteLoad)
{
    auto vault = Vault::open(folder(), std::nullopt, false, store);
    ASSERT_TRUE(vault);
    // The legacy key opens the vault, but copying it to the current service waits for the load.
    EXPECT_TRUE((*vault)->hasPendingMigration());
    EXPECT_FALSE(store->secret(current, account)) << "nothing is copied before the data was read";

    auto loaded = (*vault)->load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, clips);
    EXPECT_FALSE((*vault)->hasPendingMigration());
    EXPECT_EQ(store->secret(current, account), legacyKey.bytes());
    EXPECT_EQ(store->secret(legacy, account), legacyKey.bytes()) << "the legacy item stays";
}

TEST_F(LegacyKeyTest, IsNotPromotedWhenARowDoesNotOpen)
{
    {
        // A vault opened with another key adds one row that the legacy key cannot open.
        auto other = Vault::open(folder(), fixedKey('o'), false, nullptr);
        ASSERT_TRUE(other);
        ASSERT_TRUE((*other)->apply({Clip::fromText(QStringLiteral("other key"), QString())}, {}));
    }
    auto vault = Vault::open(folder(), std::nullopt, false, store);
    ASSERT_TRUE(vault);
    auto loaded = (*vault)->load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, clips) << "the row that does not open is left out";
    // The unopened row is counted, the migration stays pending and no add is attempted.
    EXPECT_EQ((*vault)->unopenedRecords(), 1);
    EXPECT_TRUE((*vault)->hasPendingMigration());
    EXPECT_FALSE(store->secret(current, account));
    EXPECT_TRUE(store->services(Op::add).isEmpty());
}

TEST_F(LegacyKeyTest, AFailedPromotionFailsTheLoadAndIsRetried)
{
    auto vault = Vault::open(folder(), std::nullopt, false, store);
    ASSERT_TRUE(vault);
    // The add fails with this status, so the first load fails though the rows were read; the
    // migration stays pending and the next load adds the key.
    store->script(Op::add, current, {KeyStoreStatus::interactionNotAllowed, std::nullopt});
    auto first = (*vault)->load();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), VaultError::key(KeyStoreStatus::interactionNotAllowed));
    EXPECT_TRUE((*vault)->hasPendingMigration());

    auto second = (*vault)->load();
    ASSERT_TRUE(second);
    EXPECT_EQ(store->secret(current, account), legacyKey.bytes());
}

TEST(KeychainAccess, ABusyGateFailsAtOnceAndNestedAccessRuns)
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The holder enters the gate and stays inside until released, so the gate is busy for the
    // checks below.
    std::thread holder([&] {
        (void)KeychainAccess::perform([&]() -> Result<void> {
            entered.set_value();
            released.wait();
            return {};
        });
    });
    entered.get_future().wait();

    bool ran = false;
    // A second caller on another thread is refused with interactionNotAllowed at once, and its
    // body never runs.
    const Result<int> refused = KeychainAccess::perform([&]() -> Result<int> {
        ran = true;
        return 1;
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), VaultError::key(KeyStoreStatus::interactionNotAllowed));
    EXPECT_FALSE(ran);

    // The vault's key choice meets the same gate.
    QTemporaryDir root;
    auto store = std::make_shared<MemoryKeyStore>();
    // Opening with authentication allowed meets the busy gate before any store call.
    auto vault = Vault::open(root.filePath(QStringLiteral("Vault")), std::nullopt, true, store);
    ASSERT_FALSE(vault);
    EXPECT_EQ(vault.error(), VaultError::key(KeyStoreStatus::interactionNotAllowed));
    EXPECT_TRUE(store->calls().isEmpty());

    release.set_value();
    holder.join();

    // A call made inside the body of another on the same thread runs and returns its value, 7.
    const Result<int> nested
        = KeychainAccess::perform([] { return KeychainAccess::perform([]() -> Result<int> { return 7; }); });
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, 7);
}

TEST(VaultError, CarriesTheStatusAndItsMessage)
{
    struct Row {
        Error error;
        int code;
        QString message;
    };
    // key(code) keeps its code: two codes carry fixed texts and another a text that includes the
    // number; missingKey, corrupt and invalidFormat use codes 1 to 3, all in the domain
    // "Ostrel.Vault".
    const Row rows[] = {
        {VaultError::key(-25308), -25308, VaultTexts::interactionNotAllowed},
        {VaultError::key(-128), -128, VaultTexts::userCancelled},
        {VaultError::key(-25293), -25293,
         QStringLiteral("保存用の鍵を開けませんでした（-"
                        "25293）。「保存済みの履歴へ再接続」から、キーリングの確認を完了してください。")},
        {VaultError::missingKey(), 1, VaultTexts::missingKey},
        {VaultError::corrupt(), 2, VaultTexts::corrupt},
        {VaultError::invalidFormat(), 3, VaultTexts::invalidFormat},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.error.domain, QStringLiteral("Ostrel.Vault"));
        EXPECT_EQ(row.error.code, row.code);
        EXPECT_EQ(row.error.message, row.message);
    }
    EXPECT_TRUE(VaultTexts::interactionNotAllowed.contains(QStringLiteral("Ostrel")));
}

/*
 * Tests AIController, AIPreferences and AIKeyStore against in-memory doubles: a scripted client, a
 * memory key store, a scripted launcher and memory settings. The fixture wires those shared
 * doubles into a controller with runAtOnce as the background runner. Tests that must defer or hold
 * background work build their own AIBackends with a custom runInBackground. Preferences live as
 * JSON under "ai.preferences.v1", while keys go only to the key store. Each waitUntil call polls
 * with a 30000 ms limit.
 */
#include "AIDoubles.h"

#include "app/model/ai/AIController.h"
#include "app/model/ai/AIJob.h"
#include "app/model/ai/AIKeyStore.h"
#include "app/model/ai/AIPreferences.h"
#include "app/model/preferences/SettingsStore.h"
#include "core/ai/AITexts.h"
#include "core/vault/KeychainAccess.h"
#include "core/vault/VaultTexts.h"
#include "platform/keystore/fake/MemoryKeyStore.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

using Kind = AIError::Kind;

class AIControllerTest : public ::testing::Test {
protected:
    // Each call builds a fresh controller over the same doubles, so a second make() reads whatever
    // an earlier controller wrote to settings.
    std::unique_ptr<AIController> make(bool isTest = false)
    {
        AIBackends backends;
        backends.client = client;
        backends.keyStore = keys;
        backends.launcher = launcher;
        backends.settings = settings;
        backends.runInBackground = runAtOnce;
        return std::make_unique<AIController>(isTest, std::move(backends));
    }

    // Shared pointers let the test keep inspecting each double after a copy goes into AIBackends;
    // the client keeps a record of every request it is asked to send.
    std::shared_ptr<ScriptedAIClient> client = std::make_shared<ScriptedAIClient>();
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<ScriptedLauncher> launcher = std::make_shared<ScriptedLauncher>();
    std::shared_ptr<MemoryAISettings> settings = std::make_shared<MemoryAISettings>();
};

} // namespace

// Covers the defaults (OpenAI provider, one default model per provider), model() returning stored
// entries verbatim, and fromJson tolerating unknown keys while rejecting a record that lacks a
// field or has a wrongly typed one.
TEST(AIPreferencesTest, DefaultsModelsAndJson)
{
    AIPreferences preferences;
    EXPECT_EQ(preferences.provider, AIProvider::openai);
    EXPECT_EQ(preferences.model(AIProvider::openai), "gpt-5-mini");
    EXPECT_EQ(preferences.model(AIProvider::anthropic), "claude-sonnet-4-6");
    // An explicit empty entry wins over the default; model() does not fall back.
    preferences.models.insert("openai", "");
    EXPECT_EQ(preferences.model(AIProvider::openai), "") << "stored exactly, even empty";
    preferences.provider = AIProvider::anthropic;
    // The record keeps surrounding spaces; trimming happens only when a check sends the model.
    preferences.models.insert("anthropic", " my-model ");
    preferences.configured = {"anthropic"};
    EXPECT_EQ(AIPreferences::fromJson(preferences.toJson()), preferences);
    // The extra "extra" key is ignored, so this record decodes to the defaults.
    EXPECT_EQ(AIPreferences::fromJson(R"({"provider":"openai","models":{},"configured":[],"extra":1})"),
              AIPreferences{});

    // Each input fails for one reason: a missing "configured" or "provider", a provider in the
    // wrong case, a non-string model, "models" as an array, a non-string configured entry, a
    // top-level array, or text that is not JSON.
    const QByteArray undecodable[] = {
        R"({"provider":"openai","models":{}})",
        R"({"provider":"OpenAI","models":{},"configured":[]})",
        R"({"provider":"openai","models":{"openai":5},"configured":[]})",
        R"({"provider":"openai","models":[],"configured":[]})",
        R"({"provider":"openai","models":{},"configured":[1]})",
        R"({"models":{},"configured":[]})",
        "[]",
        "not json",
    };
    for (const QByteArray &json : undecodable) {
        // Names the failing input in the test output.
        SCOPED_TRACE(json.constData());
        EXPECT_FALSE(AIPreferences::fromJson(json));
    }
}

// Loading reads the stored record without writing back, and setPreferences writes the whole record
// as JSON under the same key.
TEST_F(AIControllerTest, LoadsAndStoresTheRecord)
{
    settings->values.insert("ai.preferences.v1", R"({"provider":"anthropic","models":{"openai":"x"},"configured":[]})");
    auto controller = make();
    EXPECT_EQ(controller->preferences().provider, AIProvider::anthropic);
    EXPECT_EQ(settings->writes, 0) << "loading does not write back";
    AIPreferences next = controller->preferences();
    next.provider = AIProvider::openai;
    controller->setPreferences(next);
    EXPECT_EQ(AIPreferences::fromJson(settings->values.value("ai.preferences.v1").toUtf8()), next);

    // An unknown provider makes the whole record undecodable, so a new controller falls back to
    // the default preferences.
    settings->values.insert("ai.preferences.v1", R"({"provider":"nope","models":{"openai":"x"},"configured":[]})");
    EXPECT_EQ(make()->preferences(), AIPreferences{});
}

// A key with blank content or inner white space is refused at once, before any key-store call.
// Surrounding white space is trimmed. The result arrives later through keySaveFinished, and the
// configured set gains the provider only on success.
TEST_F(AIControllerTest, SaveKeyTrimsRefusesWhiteSpaceAndReportsTheKeyring)
{
    auto controller = make();
    std::optional<bool> stored;
    QObject::connect(controller.get(), &AIController::keySaveFinished,
                     [&stored](AIProvider, bool result) { stored = result; });

    // The inner white space covers an ASCII space, a tab and U+3000; each is refused with the same
    // prompt text.
    for (const QString &typed : {QString("  "), QString("sk a"), QString("sk\tb"), QString("sk\u3000c")}) {
        EXPECT_FALSE(controller->saveKey(typed, AIProvider::openai));
        EXPECT_EQ(controller->connection(AIProvider::openai), "APIキーを入力してください。");
    }
    EXPECT_TRUE(keys->calls().isEmpty());

    // The true return only means the key was accepted; the keyring answer comes through
    // keySaveFinished.
    ASSERT_TRUE(controller->saveKey("  sk-one \n", AIProvider::openai));
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }, 30000));
    EXPECT_TRUE(*stored);
    EXPECT_EQ(keys->secret(AIKeyStore::service, "openai"), QByteArray("sk-one"));
    EXPECT_EQ(controller->connection(AIProvider::openai), "キーを保存しました。接続はまだ確認していません。");
    EXPECT_TRUE(controller->preferences().configured.contains("openai"));
    // The secret must not appear in the stored preferences or in the key-store item label.
    EXPECT_FALSE(settings->values.value("ai.preferences.v1").contains("sk-one"));
    EXPECT_FALSE(keys->label(AIKeyStore::service, "openai")->contains("sk-one"));

    // Saving again keeps one item with the second key.
    stored.reset();
    // A second save replaces the secret under the same account.
    ASSERT_TRUE(controller->saveKey("sk-two", AIProvider::openai));
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }, 30000));
    EXPECT_EQ(keys->secret(AIKeyStore::service, "openai"), QByteArray("sk-two"));

    // A locked keyring asks to allow access; other failures say the key could not be opened.
    keys->setLocked(true);
    stored.reset();
    ASSERT_TRUE(controller->saveKey("sk-three", AIProvider::anthropic));
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }, 30000));
    EXPECT_FALSE(*stored);
    // A locked store reports the vault's interaction message, and the provider stays out of the
    // configured set.
    EXPECT_EQ(controller->connection(AIProvider::anthropic), VaultTexts::interactionNotAllowed);
    EXPECT_FALSE(controller->preferences().configured.contains("anthropic"));
    keys->setLocked(false);
    // Saving goes through the replace operation, so an internal error scripted there yields the
    // credentials message.
    keys->script(MemoryKeyStore::Operation::replace, AIKeyStore::service, {KeyStoreStatus::internalError, {}});
    stored.reset();
    ASSERT_TRUE(controller->saveKey("sk-three", AIProvider::anthropic));
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }, 30000));
    EXPECT_EQ(controller->connection(AIProvider::anthropic), AIError(Kind::credentials).message());
}

// Removing a key that was never stored still ends with the removed status. A failed removal keeps
// the provider in the configured set, and a retry that succeeds clears both the set entry and the
// secret.
TEST_F(AIControllerTest, RemoveKey)
{
    auto controller = make();
    controller->removeKey(AIProvider::anthropic);
    // Removal finishes in the background, so the test waits for any status to appear.
    ASSERT_TRUE(waitUntil([&] { return !controller->connection(AIProvider::anthropic).isEmpty(); }, 30000));
    EXPECT_EQ(controller->connection(AIProvider::anthropic), "APIキーを削除しました。");

    keys->setItem(AIKeyStore::service, "openai", "sk");
    AIPreferences configured = controller->preferences();
    configured.configured.insert("openai");
    controller->setPreferences(configured);
    keys->script(MemoryKeyStore::Operation::remove, AIKeyStore::service, {KeyStoreStatus::internalError, {}});
    controller->removeKey(AIProvider::openai);
    ASSERT_TRUE(waitUntil([&] { return !controller->connection(AIProvider::openai).isEmpty(); }, 30000));
    EXPECT_EQ(controller->connection(AIProvider::openai), AIError(Kind::credentials).message());
    EXPECT_TRUE(controller->preferences().configured.contains("openai"));
    // The second removal succeeds, so the scripted failure covered only the earlier call.
    controller->removeKey(AIProvider::openai);
    ASSERT_TRUE(
        waitUntil([&] { return controller->connection(AIProvider::openai) == "APIキーを削除しました。"; }, 30000));
    EXPECT_FALSE(controller->preferences().configured.contains("openai"));
    EXPECT_FALSE(keys->secret(AIKeyStore::service, "openai"));
}

// A check sends the trimmed model with the stored key. A second check for a provider already being
// checked is dropped, and each new check clears the earlier status. Checks end in success, an HTTP
// error, cancellation, or a missing-key prompt with no request sent.
TEST_F(AIControllerTest, ChecksRunOncePerProviderAndEndWithAStatus)
{
    keys->setItem(AIKeyStore::service, "openai", "sk-o");
    AIPreferences preferences;
    // Stored as "  gpt-x \n" and expected on the wire as "gpt-x".
    preferences.models.insert("openai", "  gpt-x \n");
    settings->values.insert("ai.preferences.v1", QString::fromUtf8(preferences.toJson()));
    auto controller = make();

    controller->check(AIProvider::openai);
    controller->check(AIProvider::openai);
    EXPECT_TRUE(controller->checking().contains(AIProvider::openai));
    ASSERT_TRUE(waitUntil([&] { return client->records.size() == 1; }, 30000));
    // Draining background work after the first request shows the duplicate call was dropped, not
    // just delayed.
    ASSERT_TRUE(settleBackgroundWork());
    ASSERT_EQ(client->records.size(), 1) << "a running check is never duplicated";
    EXPECT_EQ(client->records[0]->kind, "check");
    EXPECT_EQ(client->records[0]->model, "gpt-x");
    EXPECT_EQ(client->records[0]->key, "sk-o");
    // An empty answer is the success case.
    client->answerCheck(0, {});
    EXPECT_EQ(controller->connection(AIProvider::openai), "接続とモデルの利用権限を確認しました。");
    EXPECT_FALSE(controller->checking().contains(AIProvider::openai));

    controller->check(AIProvider::openai);
    ASSERT_TRUE(waitUntil([&] { return client->records.size() == 2; }, 30000));
    EXPECT_TRUE(controller->connection(AIProvider::openai).isEmpty()) << "a check starts without a status";
    // Status 401 maps to the message of AIError::http(401).
    client->answerCheck(1, std::unexpected(AIFailure{AIError::http(401)}));
    EXPECT_EQ(controller->connection(AIProvider::openai), AIError::http(401).message());

    // Cancelled while the transfer runs.
    controller->check(AIProvider::openai);
    ASSERT_TRUE(waitUntil([&] { return client->records.size() == 3; }, 30000));
    controller->cancelChecks();
    ASSERT_TRUE(waitUntil([&] { return controller->checking().isEmpty(); }, 30000));
    EXPECT_EQ(controller->connection(AIProvider::openai), "確認を中止しました。");

    // Without a key nothing is sent.
    controller->check(AIProvider::anthropic);
    ASSERT_TRUE(waitUntil([&] { return controller->checking().isEmpty(); }, 30000));
    EXPECT_EQ(controller->connection(AIProvider::anthropic), "設定のAI連携でAPIキーを登録してください。");
    // Still three requests: the Anthropic check stopped at the missing key.
    EXPECT_EQ(client->records.size(), 3);
}

// The runner does the work at once but holds back its finished callback, so the cancel lands after
// the key load and before it completes. Once finished runs, the check ends as cancelled and no
// request reaches the client.
TEST_F(AIControllerTest, CancelWhileTheKeyLoadsEndsTheCheck)
{
    keys->setItem(AIKeyStore::service, "openai", "sk-o");
    AIBackends backends;
    backends.client = client;
    backends.keyStore = keys;
    backends.launcher = launcher;
    backends.settings = settings;
    std::function<void()> pendingFinish;
    backends.runInBackground = [&pendingFinish](std::function<void()> work, std::function<void()> finished) {
        work();
        pendingFinish = std::move(finished);
    };
    AIController controller(false, std::move(backends));
    controller.check(AIProvider::openai);
    controller.cancelChecks();
    ASSERT_TRUE(pendingFinish);
    pendingFinish();
    EXPECT_EQ(controller.connection(AIProvider::openai), "確認を中止しました。");
    EXPECT_TRUE(controller.checking().isEmpty());
    EXPECT_TRUE(client->records.isEmpty());
}

// Destroying the controller while a request is outstanding sets the client record's destroyed
// flag.
TEST_F(AIControllerTest, DestroyedControllerDropsItsChecks)
{
    keys->setItem(AIKeyStore::service, "openai", "sk-o");
    auto controller = make();
    controller->check(AIProvider::openai);
    ASSERT_TRUE(waitUntil([&] { return client->records.size() == 1; }, 30000));
    controller.reset();
    EXPECT_TRUE(client->records[0]->destroyed);
}

// At quit the controller (and a job) can go while their key-store calls still
// wait on the background runner: each call keeps the store it needs.
TEST_F(AIControllerTest, KeyStoreCallsStillWaitingOutliveTheController)
{
    auto store = std::make_shared<MemoryKeyStore>();
    store->setItem(AIKeyStore::service, "anthropic", "sk-a");
    // The weak pointer watches the store's lifetime without keeping it alive.
    const std::weak_ptr<MemoryKeyStore> watched = store;
    AIBackends backends;
    backends.client = client;
    backends.keyStore = std::move(store);
    backends.launcher = launcher;
    backends.settings = settings;
    std::vector<std::function<void()>> waiting;
    backends.runInBackground
        = [&waiting](std::function<void()> work, std::function<void()>) { waiting.push_back(std::move(work)); };
    auto controller = std::make_unique<AIController>(false, std::move(backends));
    ASSERT_TRUE(controller->saveKey("sk-new", AIProvider::openai));
    controller->removeKey(AIProvider::anthropic);
    controller->check(AIProvider::openai);
    {
        // The job is destroyed at the end of this block while its key load is still queued.
        AIJob job(Clip::fromText("本文", "src"), *controller);
        job.run();
    }
    // Four queued calls: the save, the removal, the check's key load and the job's key load.
    ASSERT_EQ(waiting.size(), 4u);
    controller.reset();

    ASSERT_FALSE(watched.expired()) << "the key store went with the controller while calls wait for it";
    // Each queued call holds the store, so running them after the controller is gone still writes
    // "sk-new", removes the Anthropic key and records four calls.
    for (const std::function<void()> &work : waiting)
        work();
    const std::shared_ptr<MemoryKeyStore> kept = watched.lock();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->secret(AIKeyStore::service, "openai"), QByteArray("sk-new"));
    EXPECT_EQ(kept->secret(AIKeyStore::service, "anthropic"), std::nullopt);
    EXPECT_EQ(kept->calls().size(), 4);
}

// Uses a real file-backed SettingsStore in a temporary directory. The controller is destroyed at
// the end of the block, before the file is read back. The file must then hold the preferences
// record but never the saved key.
TEST_F(AIControllerTest, TheKeyNeverReachesTheSettingsFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("settings.conf");
    AIBackends backends;
    backends.client = client;
    backends.keyStore = keys;
    backends.launcher = launcher;
    // AISettings::over adapts the shared file store to the controller's settings interface.
    backends.settings = AISettings::over(std::shared_ptr<SettingsStore>(SettingsStore::openFile(path)));
    backends.runInBackground = runAtOnce;
    {
        AIController controller(false, std::move(backends));
        bool done = false;
        QObject::connect(&controller, &AIController::keySaveFinished, [&done] { done = true; });
        ASSERT_TRUE(controller.saveKey("sk-secret-value-123", AIProvider::openai));
        ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
        AIPreferences next = controller.preferences();
        next.models.insert("openai", "gpt-5");
        controller.setPreferences(next);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("ai.preferences.v1"));
    EXPECT_FALSE(bytes.contains("sk-secret-value-123"));
}

// A missing item gives the missing-key message, and every scripted failed read gives the
// credentials message. A stored non-ASCII key loads back as the same QString, and loading never
// prompts. When another thread holds KeychainAccess::gate(), load returns the vault's interaction
// error at once instead of waiting.
TEST(AIKeyStoreTest, LoadAnswers)
{
    auto store = std::make_shared<MemoryKeyStore>();
    AIKeyStore keys(store);
    ASSERT_FALSE(keys.load(AIProvider::openai));
    EXPECT_EQ(keys.load(AIProvider::openai).error().message, AIError(Kind::missingKey).message());
    const std::pair<KeyStoreRead, QString> cases[] = {
        {{KeyStoreStatus::success, QByteArray()}, AIError(Kind::credentials).message()},
        {{KeyStoreStatus::success, QByteArray("\xff\xfe")}, AIError(Kind::credentials).message()},
        {{KeyStoreStatus::success, std::nullopt}, AIError(Kind::credentials).message()},
        {{KeyStoreStatus::interactionNotAllowed, std::nullopt}, AIError(Kind::credentials).message()},
    };
    for (const auto &[read, message] : cases) {
        store->script(MemoryKeyStore::Operation::read, AIKeyStore::service, {read.status, read.data});
        const auto loaded = keys.load(AIProvider::anthropic);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().message, message);
    }
    store->setItem(AIKeyStore::service, "anthropic", "sk-ä");
    EXPECT_EQ(keys.load(AIProvider::anthropic), Result<QString>(QString("sk-ä")));
    EXPECT_FALSE(store->calls().last().interactive) << "loading never prompts";

    // The gate is busy on another thread: the vault's error, at once.
    std::atomic<bool> held = false;
    std::atomic<bool> release = false;
    // The thread holds the gate until release is set, and the main thread spins until held, so
    // load runs while the gate is taken.
    QThread *holder = QThread::create([&] {
        std::lock_guard lock(KeychainAccess::gate());
        held = true;
        while (!release)
            QThread::msleep(1);
    });
    holder->start();
    while (!held)
        QThread::msleep(1);
    const auto busy = keys.load(AIProvider::anthropic);
    // The gate is released only after load has returned, so a load that waited on the gate would
    // hang the test.
    release = true;
    holder->wait();
    delete holder;
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error(), VaultError::key(KeyStoreStatus::interactionNotAllowed));
}

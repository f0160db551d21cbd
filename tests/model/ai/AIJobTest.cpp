/*
 * Tests AIJob, which takes a clip's text, builds an instruction from the chosen action and
 * language, loads the provider's key and sends one request through the controller's client. The
 * fixture builds an AIController over the scripted client, an in-memory key store holding keys for
 * two providers, and runAtOnce. With runAtOnce the key loads synchronously but its completion
 * waits for the event loop, so tests wait for the client's record count before answering. Answers
 * are delivered by hand through the record handlers, which lets the tests follow busy state,
 * cancellation and stale replies step by step.
 */
#include "AIDoubles.h"

#include "app/model/ai/AIController.h"
#include "app/model/ai/AIJob.h"
#include "app/model/ai/AIKeyStore.h"
#include "core/ai/AITexts.h"
#include "platform/keystore/fake/MemoryKeyStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

class AIJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The keys are stored under the AIKeyStore service, with the provider names as accounts;
        // MissingKeyFailsWithoutARequest removes the openai one.
        keys->setItem(AIKeyStore::service, "openai", "sk-o");
        keys->setItem(AIKeyStore::service, "anthropic", "sk-a");
        AIBackends backends;
        backends.client = client;
        backends.keyStore = keys;
        backends.launcher = std::make_shared<ScriptedLauncher>();
        backends.settings = std::make_shared<MemoryAISettings>();
        backends.runInBackground = runAtOnce;
        controller = std::make_unique<AIController>(false, std::move(backends));
    }

    // Waits until exactly count calls have been made.
    bool waitForCalls(qsizetype count)
    {
        return waitUntil([&] { return client->records.size() == count; }, 30000);
    }

    std::shared_ptr<ScriptedAIClient> client = std::make_shared<ScriptedAIClient>();
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    std::unique_ptr<AIController> controller;
};

} // namespace

TEST_F(AIJobTest, InitialStateAndCanRun)
{
    // The input is kept as given, with its surrounding spaces, and the defaults are summarize, the
    // default language text, an empty custom text and openai as both the provider and the output
    // provider.
    AIJob job(Clip::fromText("  本文 ", "src"), *controller);
    EXPECT_EQ(job.input(), "  本文 ");
    EXPECT_EQ(job.action(), AIAction::summarize);
    EXPECT_EQ(job.language(), "日本語");
    EXPECT_EQ(job.custom(), "");
    EXPECT_EQ(job.provider(), AIProvider::openai);
    EXPECT_EQ(job.outputProvider(), AIProvider::openai);
    EXPECT_FALSE(job.busy());
    EXPECT_TRUE(job.canRun());

    struct Case {
        const char *name;
        QString input;
        AIAction action;
        QString custom;
        bool canRun;
    };
    // The limits these cases trace are as follows. The input must be non-blank and at most 40,000
    // characters. With the custom action, the custom text must also be non-blank and at most 4,000
    // characters. The ideographic space U+3000 counts as blank.
    const Case cases[] = {
        {"blank input", " \n\u3000", AIAction::summarize, "", false},
        {"40,000 characters", QString(40000, 'a'), AIAction::polish, "", true},
        {"40,001 characters", QString(40001, 'a'), AIAction::polish, "", false},
        {"blank custom", "x", AIAction::custom, " \n", false},
        {"custom of 4,000", "x", AIAction::custom, QString(4000, 'i'), true},
        {"custom of 4,001", "x", AIAction::custom, QString(4001, 'i'), false},
    };
    // The same job is reused, so each case sets all three fields rather than inheriting values
    // from the previous case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        job.setInput(c.input);
        job.setAction(c.action);
        job.setCustom(c.custom);
        EXPECT_EQ(job.canRun(), c.canRun);
    }
    job.setAction(AIAction::translate);
    job.setLanguage("英語");
    // The translate instruction embeds the chosen language text.
    EXPECT_EQ(job.instruction(), "次の文章を英語に翻訳してください。意味と改行を保ち、翻訳結果だけを返してください。");
}

TEST_F(AIJobTest, RunSendsTheValuesOfItsStartAndPublishesTheResult)
{
    AIJob job(Clip::fromText("text", "src"), *controller);
    job.setProvider(AIProvider::anthropic);
    job.run();
    // run() makes the job busy at once, before the key load completes.
    EXPECT_TRUE(job.busy());
    EXPECT_FALSE(job.canRun());
    ASSERT_TRUE(waitForCalls(1));
    // While busy, a second run starts no call, and the later setInput leaves the request already
    // sent unchanged, as the record checks below show.
    job.run(); // busy: nothing
    job.setInput("changed later");
    ASSERT_TRUE(settleBackgroundWork());
    ASSERT_EQ(client->records.size(), 1);
    const auto &record = *client->records[0];
    EXPECT_EQ(record.provider, AIProvider::anthropic);
    // The model follows the provider, and the key is the one SetUp stored for anthropic.
    EXPECT_EQ(record.model, "claude-sonnet-4-6");
    EXPECT_EQ(record.key, "sk-a");
    EXPECT_EQ(record.input, "text");
    EXPECT_EQ(record.instruction, AITexts::summarizeInstruction);

    // answer() calls the handler synchronously, so the state can be checked straight after; the
    // true second field of AIResult appears as incomplete().
    client->answer(0, AIResult{"要約", true});
    EXPECT_FALSE(job.busy());
    EXPECT_EQ(job.output(), "要約");
    EXPECT_TRUE(job.incomplete());
    EXPECT_EQ(job.outputProvider(), AIProvider::anthropic);
    const Clip result = job.resultClip();
    EXPECT_EQ(result.text, "要約");
    EXPECT_EQ(result.source, QString::fromUtf8("Claude \xC2\xB7 AI生成"));
    // The result clip's source follows outputProvider, which was fixed when the answer came, not
    // the provider chosen now.
    job.setProvider(AIProvider::openai);
    EXPECT_EQ(job.resultClip().source, QString::fromUtf8("Claude \xC2\xB7 AI生成"));

    // A failure keeps the output empty and shows the message.
    job.run();
    ASSERT_TRUE(waitForCalls(2));
    // A new run clears the previous output and the incomplete flag before any answer arrives.
    EXPECT_EQ(job.output(), "");
    EXPECT_FALSE(job.incomplete());
    client->answer(1, std::unexpected(AIFailure{AIError::http(429)}));
    EXPECT_EQ(job.error(), AIError::http(429).message());
    EXPECT_FALSE(job.busy());
}

TEST_F(AIJobTest, CancelDiscardsTheLateReply)
{
    AIJob job(Clip::fromText("text", "src"), *controller);
    job.run();
    ASSERT_TRUE(waitForCalls(1));
    // cancel() acts synchronously: busy drops and the call object is released, which marks the
    // record destroyed.
    job.cancel();
    EXPECT_FALSE(job.busy());
    EXPECT_EQ(job.notice(), "処理を中止しました。");
    EXPECT_TRUE(client->records[0]->destroyed) << "the request is stopped";
    // Even a reply that still arrives changes nothing.
    client->records[0]->execute(AIResult{"late", false});
    EXPECT_EQ(job.output(), "");
    EXPECT_FALSE(job.error());

    // A newer run makes the older reply stale as well.
    job.run();
    ASSERT_TRUE(waitForCalls(2));
    // A new run clears the cancellation notice.
    EXPECT_FALSE(job.notice());
    job.run(); // busy
    // The handler of the current call sets the output.
    client->records[1]->execute(AIResult{"current", false});
    EXPECT_EQ(job.output(), "current");

    // cancel() when idle still sets the notice and clears the error.
    job.cancel();
    EXPECT_EQ(job.notice(), "処理を中止しました。");
    EXPECT_EQ(job.output(), "current");
}

TEST_F(AIJobTest, ACancellationAnswerIsSilent)
{
    AIJob job(Clip::fromText("text", "src"), *controller);
    job.run();
    ASSERT_TRUE(waitForCalls(1));
    // A cancellation failure ends the run without setting an error or an output.
    client->answer(0, std::unexpected(AIFailure::cancellation()));
    EXPECT_FALSE(job.busy());
    EXPECT_FALSE(job.error());
    EXPECT_EQ(job.output(), "");
}

TEST_F(AIJobTest, MissingKeyFailsWithoutARequest)
{
    keys->remove(AIKeyStore::service, "openai");
    AIJob job(Clip::fromText("text", "src"), *controller);
    job.run();
    // The failure arrives only after the deferred completion of the key load, so the test waits
    // for busy to drop.
    ASSERT_TRUE(waitUntil([&] { return !job.busy(); }, 30000));
    EXPECT_EQ(job.error(), "設定のAI連携でAPIキーを登録してください。");
    EXPECT_TRUE(client->records.isEmpty());
}

TEST_F(AIJobTest, DestroyingTheJobAbortsItsRequest)
{
    auto job = std::make_unique<AIJob>(Clip::fromText("text", "src"), *controller);
    job->run();
    ASSERT_TRUE(waitForCalls(1));
    // Destroying the job releases its call object, which marks the record destroyed.
    job.reset();
    EXPECT_TRUE(client->records[0]->destroyed);
}

TEST_F(AIJobTest, DestroyedWhileTheKeyLoadsStartsNothing)
{
    auto job = std::make_unique<AIJob>(Clip::fromText("text", "src"), *controller);
    job->run();
    // The key load already ran synchronously inside run(), but its completion is still queued;
    // destroying the job now must stop that completion from starting a request.
    job.reset(); // before the key comes back
    ASSERT_TRUE(settleBackgroundWork()); // the key has come back
    EXPECT_TRUE(client->records.isEmpty());
}

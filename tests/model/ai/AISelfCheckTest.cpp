/*
 * Tests AIController over AIBackends::refusing(), whose counters record every call that reaches a
 * backend. The first test drives the public entry points in self-check mode and requires all
 * counters to stay at zero, while each operation still ends with its usual notice or error. The
 * second test runs the same backends in normal mode to show that calls do reach them and are
 * counted.
 */
#include "AIDoubles.h"

#include "app/model/ai/AIController.h"
#include "app/model/ai/AIJob.h"
#include "core/ai/AITexts.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

// In the self-check mode nothing is ever stored, sent, read or launched, and
// the refusing backends prove it by their counters.
TEST(AISelfCheckTest, NothingReachesTheBackends)
{
    // The first argument true selects the self-check mode; the second test passes false.
    AIController controller(true, AIBackends::refusing());
    ASSERT_TRUE(controller.backendCalls());
    EXPECT_EQ(*controller.backendCalls(), AIBackendCalls{});
    EXPECT_EQ(controller.preferences(), AIPreferences{});

    int connectionChanges = 0;
    QObject::connect(&controller, &AIController::connectionChanged, [&] { ++connectionChanges; });
    // saveKey refuses at once and emits no connection change.
    EXPECT_FALSE(controller.saveKey("sk-valid", AIProvider::openai));
    EXPECT_EQ(connectionChanges, 0);
    EXPECT_TRUE(controller.preferences().configured.isEmpty());
    controller.removeKey(AIProvider::openai);
    EXPECT_TRUE(controller.connection().isEmpty());
    AIPreferences changed;
    changed.provider = AIProvider::anthropic;
    controller.setPreferences(changed);

    // The checks still finish asynchronously, each with the missing-key text, without reaching the
    // key store.
    controller.check(AIProvider::openai);
    controller.check(AIProvider::anthropic);
    ASSERT_TRUE(waitUntil([&] { return controller.checking().isEmpty(); }, 30000));
    EXPECT_EQ(controller.connection(AIProvider::openai), "設定のAI連携でAPIキーを登録してください。");
    EXPECT_EQ(controller.connection(AIProvider::anthropic), "設定のAI連携でAPIキーを登録してください。");

    AIJob job(Clip::fromText("本文", "src"), controller);
    job.run();
    // The job still goes busy and then ends with the missing-key error, as if no key were stored.
    EXPECT_TRUE(job.busy());
    ASSERT_TRUE(waitUntil([&] { return !job.busy(); }, 30000));
    EXPECT_EQ(job.error(), "設定のAI連携でAPIキーを登録してください。");
    EXPECT_EQ(job.output(), "");

    AIHandoffController &handoff = controller.handoff();
    handoff.setApplicationPath("/usr/share/applications/some.desktop");
    // Choosing is refused and no application is listed, because the launcher is never consulted.
    EXPECT_FALSE(handoff.chooseApplication("/usr/share/applications/other.desktop"));
    EXPECT_TRUE(handoff.installedApplications().isEmpty());
    EXPECT_TRUE(handoff.pickableApplications().isEmpty());
    std::optional<QString> notice;
    handoff.open([&notice](const QString &text) { notice = text; });
    ASSERT_TRUE(waitUntil([&] { return notice.has_value(); }, 30000));
    // open() reports the copy-only notice even though a path is set, so nothing is launched.
    EXPECT_EQ(*notice, AITexts::handoffCopied);

    EXPECT_EQ(*controller.backendCalls(), AIBackendCalls{});
}

// The counters count: a call that reaches a refusing backend shows up.
TEST(AISelfCheckTest, RefusingBackendsCountEveryCall)
{
    AIBackends backends = AIBackends::refusing();
    // Normal mode over the same refusing backends, so each operation reaches them and is counted.
    AIController controller(false, backends);
    bool saved = false;
    QObject::connect(&controller, &AIController::keySaveFinished, [&] { saved = true; });
    // saveKey accepts the request and finishes asynchronously, signalled by keySaveFinished; the
    // key store is reached once.
    ASSERT_TRUE(controller.saveKey("sk", AIProvider::openai));
    ASSERT_TRUE(waitUntil([&] { return saved; }, 30000));
    controller.handoff().setApplicationPath("/x.desktop");
    std::optional<QString> notice;
    controller.handoff().open([&notice](const QString &text) { notice = text; });
    ASSERT_TRUE(waitUntil([&] { return notice.has_value(); }, 30000));
    // The launch reaches the refusing launcher and ends in the failure notice.
    EXPECT_EQ(*notice, AITexts::handoffFailed);
    const AIBackendCalls calls = *controller.backendCalls();
    EXPECT_EQ(calls.keyStore, 1);
    EXPECT_EQ(calls.launches, 1);
    EXPECT_EQ(calls.settings, 3); // the record and the path read at start, the path written
    // No AI request was made, so the client counter stays at zero.
    EXPECT_EQ(calls.client, 0);
}

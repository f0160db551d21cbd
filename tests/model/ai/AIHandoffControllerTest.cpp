/*
 * Tests how the handoff controller lists candidate applications and reports the outcome of opening
 * one, using the scripted launcher and in-memory settings. The choices are the launcher's
 * installed entries plus the user's chosen path, which is stored under the ai.handoff.application
 * setting. open() reports exactly one notice per call, and only after it returns.
 */
#include "AIDoubles.h"

#include "app/model/ai/AIHandoffController.h"
#include "core/ai/AITexts.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Calls open() and waits for its notice. The notice must not arrive synchronously, and exactly one
// must have arrived once background work settles, so the helper catches both an early report and a
// doubled one.
std::optional<QString> openAndWait(AIHandoffController &handoff)
{
    std::optional<QString> notice;
    int count = 0;
    handoff.open([&](const QString &text) {
        notice = text;
        ++count;
    });
    EXPECT_FALSE(notice.has_value()) << "reported later";
    waitUntil([&] { return notice.has_value(); }, 30000);
    EXPECT_TRUE(settleBackgroundWork()); // a second report would have come by now
    EXPECT_EQ(count, 1);
    return notice;
}

} // namespace

TEST(AIHandoffControllerTest, ChoicesKeepTheTableOrderAndTheUsersOwnChoice)
{
    auto launcher = std::make_shared<ScriptedLauncher>();
    // The expected list below does not follow the key order of byId, so the choices come from the
    // controller's own ordering rather than the order of installed().
    launcher->byId.insert("com.ollama.ollama.desktop", {"/apps/ollama.desktop", "Ollama"});
    launcher->byId.insert("com.openai.chat.desktop", {"/apps/chatgpt.desktop", "ChatGPT"});
    auto settings = std::make_shared<MemoryAISettings>();
    AIHandoffController handoff(false, launcher, settings);
    EXPECT_EQ(handoff.applicationPath(), "");
    EXPECT_EQ(handoff.choices(),
              (QList<DesktopApplication>{{"/apps/chatgpt.desktop", "ChatGPT"}, {"/apps/ollama.desktop", "Ollama"}}));

    // This path is not in byId, so it is accepted through describe(), which names it Other. It
    // becomes a third choice, appended after the installed ones, and is written to settings.
    EXPECT_TRUE(handoff.chooseApplication("/home/u/.local/share/applications/tool.desktop"));
    EXPECT_EQ(settings->values.value("ai.handoff.application"), "/home/u/.local/share/applications/tool.desktop");
    EXPECT_EQ(handoff.choices().size(), 3);
    EXPECT_EQ(handoff.choices().last().path, "/home/u/.local/share/applications/tool.desktop");

    // Our own entry, or something that is not an application entry, changes nothing.
    EXPECT_FALSE(handoff.chooseApplication("/usr/share/applications/ostrel.desktop"));
    // Refused because describe() returns nullopt for a path that does not end in .desktop.
    EXPECT_FALSE(handoff.chooseApplication("/tmp/missing-file"));
    // A refused choice leaves the earlier stored path in place.
    EXPECT_EQ(handoff.applicationPath(), "/home/u/.local/share/applications/tool.desktop");

    handoff.setApplicationPath("/apps/chatgpt.desktop");
    EXPECT_EQ(handoff.choices().size(), 2) << "an installed choice is not listed twice";
    handoff.setApplicationPath("");
    EXPECT_EQ(settings->values.value("ai.handoff.application"), "") << "copy only is stored too";

    // A fresh controller over the same settings reads the stored empty path back.
    AIHandoffController reloaded(false, launcher, settings);
    EXPECT_EQ(reloaded.applicationPath(), "");
}

TEST(AIHandoffControllerTest, OpenReportsOnceWithTheNoticeOfItsOutcome)
{
    auto launcher = std::make_shared<ScriptedLauncher>();
    auto settings = std::make_shared<MemoryAISettings>();
    AIHandoffController handoff(false, launcher, settings);
    // With no application chosen, open() reports the copied notice and never asks the launcher to
    // launch.
    EXPECT_EQ(openAndWait(handoff), AITexts::handoffCopied);
    EXPECT_TRUE(launcher->launched.isEmpty());

    // This path is not in byId, yet the launcher is still asked to open it, and the launch outcome
    // alone picks the notice.
    handoff.setApplicationPath("/apps/tool.desktop");
    // Each launch outcome has its own expected notice, except that refused and failed share one
    // text.
    const std::pair<LaunchOutcome, QString> cases[] = {
        {LaunchOutcome::launched, "コピーしました。開いたAIの入力欄で⌃Vを押し、内容を確認して送信してください。"},
        {LaunchOutcome::missing, "コピー済みです。アプリが見つからないため、設定から選び直してください。"},
        {LaunchOutcome::refused, "コピー済みです。アプリを開けませんでした。手動で開いて⌃Vを使えます。"},
        {LaunchOutcome::failed, "コピー済みです。アプリを開けませんでした。手動で開いて⌃Vを使えます。"},
    };
    for (const auto &[outcome, text] : cases) {
        launcher->outcome = outcome;
        EXPECT_EQ(openAndWait(handoff), text);
    }
    // One launch per case; the first open() made none because no path was set.
    EXPECT_EQ(launcher->launched.size(), 4);
    EXPECT_EQ(launcher->launched.first(), "/apps/tool.desktop");
}

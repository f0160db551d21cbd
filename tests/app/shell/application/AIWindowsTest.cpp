/*
 * Tests how AIWindows opens, keeps and drops AI windows through a test::Shell, whose bool turns on
 * the self-check mode. showAI opens a visible window only in that mode and only for text that is
 * not blank. A closed window stays in the list until the next one opens. The tests find the
 * window's settings and save-template buttons by object name and follow their clicks into the
 * settings window and the template editor.
 */
#include "app/shell/application/AIWindows.h"
#include "app/model/ai/AIJob.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsPage.h"
#include "app/views/ai/AISettingsView.h"
#include "app/views/ai/AITransformView.h"
#include "app/views/ai/AIWindowController.h"
#include "app/views/templates/EditorWindowController.h"
#include "app/views/templates/TemplateDraft.h"

#include "TestSupport.h"
#include "fixtures/TestShell.h"

#include <QAbstractButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// A non-blank clip that every test opens a window for.
const Clip someText = Clip::fromText(QStringLiteral("来週の会議でデザイン案を確認します。"), QStringLiteral("テスト"));

TEST(AIWindowsShell, NothingOpensOutsideTheSelfCheckModeOrForABlankClip)
{
    {
        // Outside the self-check mode even a real text opens nothing.
        test::Shell shell(false);
        shell.delegate->showAI(someText);
        EXPECT_TRUE(shell.delegate->aiWindows()->windows().isEmpty());
    }
    test::Shell shell(true);
    // Both a null string and one made only of whitespace, including an ideographic space, count as
    // blank.
    for (const QString &blank : {QString(), QStringLiteral(" \n\t\u3000")}) {
        shell.delegate->showAI(Clip::fromText(blank, QStringLiteral("テスト")));
        EXPECT_TRUE(shell.delegate->aiWindows()->windows().isEmpty());
    }
    shell.delegate->showAI(someText);
    ASSERT_EQ(shell.delegate->aiWindows()->windows().size(), 1);
    EXPECT_TRUE(shell.delegate->aiWindows()->windows().first()->window()->isVisible());
}

TEST(AIWindowsShell, AClosedWindowIsKeptUntilTheNextOneOpens)
{
    test::Shell shell(true);
    AIWindows &windows = *shell.delegate->aiWindows();
    shell.delegate->showAI(someText);
    shell.delegate->showAI(someText);
    ASSERT_EQ(windows.windows().size(), 2);
    // A weak_ptr watches the first controller without keeping it alive, so its release can be
    // seen.
    std::weak_ptr<AIWindowController> first = windows.windows().first();
    AIJob &job = first.lock()->job();
    // Clears the notice so that whatever is there after the close comes from the close alone.
    job.setNotice(std::nullopt);
    ASSERT_TRUE(first.lock()->window()->close());
    EXPECT_EQ(job.notice(), QStringLiteral("処理を中止しました。")) << "closing cancels the job";
    EXPECT_EQ(windows.windows().size(), 2) << "kept while closed";
    EXPECT_FALSE(first.expired());

    // Opening a third window drops the closed one, so the list stays at two and the weak_ptr
    // expires.
    shell.delegate->showAI(someText);
    EXPECT_EQ(windows.windows().size(), 2);
    EXPECT_TRUE(first.expired()) << "released when the next one opened";
    EXPECT_TRUE(windows.windows().last()->window()->isVisible());
}

TEST(AIWindowsShell, TheSettingsActionOpensTheSettingsWindowOnTheAIPage)
{
    test::Shell shell(true);
    shell.delegate->showAI(someText);
    AIWindowController &controller = *shell.delegate->aiWindows()->windows().last();
    // The view is switched to API mode before the test looks for the settings button.
    controller.view()->setAPIMode(true);
    auto *settings = controller.window()->findChild<QAbstractButton *>(QStringLiteral("Ostrel.aiSettings"));
    ASSERT_NE(settings, nullptr);
    settings->click();
    ASSERT_NE(shell.delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());
    EXPECT_EQ(shell.delegate->model()->requestedPage(), SettingsPage::ai);
    // The AI page may be built later than the window appears, so the test waits up to 30 s for it
    // to be an AISettingsView.
    ASSERT_TRUE(test::waitUntil(
        [&] { return qobject_cast<AISettingsView *>(shell.delegate->settingsFrame()->pageWidget(SettingsPage::ai)); },
        30000));
}

TEST(AIWindowsShell, SavingTheResultAsATemplateOpensTheEditorHoldingIt)
{
    test::Shell shell(true);
    shell.delegate->showAI(someText);
    AIWindowController &controller = *shell.delegate->aiWindows()->windows().last();
    controller.view()->setAPIMode(true);
    controller.job().setOutput(QStringLiteral("表示・編集・保存の確認用テキストです。"));
    // Saving as a template must open an editor with the output without adding anything to the
    // clips.
    const qsizetype before = shell.delegate->model()->clips().size();
    controller.window()->findChild<QAbstractButton *>(QStringLiteral("Ostrel.aiSaveTemplate"))->click();
    ASSERT_EQ(shell.delegate->templateEditors().size(), 1);
    auto *editor = dynamic_cast<EditorWindowController *>(shell.delegate->templateEditors().first().get());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_EQ(editor->templateDraft().text(), QStringLiteral("表示・編集・保存の確認用テキストです。"));
    EXPECT_EQ(shell.delegate->model()->clips().size(), before);
    // Queues the answer for the prompt the close brings up, so the close does not wait on it.
    shell.alerts->answer(1); // 保存せず閉じる
    editor->window()->close();
}

} // namespace
} // namespace ostrel

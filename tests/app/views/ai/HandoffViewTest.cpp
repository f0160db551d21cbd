/*
 * Drives the AI window in its handoff mode, where the clip and an instruction are copied to the
 * pasteboard as one prompt and a desktop application may be launched to receive it. Tests set
 * combos and editors by object name, then read labels, buttons, the pasteboard and the shared
 * AIJob. The self-check model leaves only copying, while the normal model offers the ChatGPT entry
 * the fixture's launcher knows, whose launch outcome the tests script.
 */
#include "AIViewsFixture.h"

#include "app/model/ai/AIHandoffController.h"
#include "app/views/ai/AITransformView.h"
#include "app/views/ai/AIViewTexts.h"
#include "app/views/ai/HandoffView.h"
#include "core/ai/AIHandoff.h"
#include "core/ai/AITexts.h"

#include <QComboBox>
#include <QPlainTextEdit>

namespace ostrel::test {
namespace {

class HandoffViewTest : public AIViewsFixture {
protected:
    // Picks an entry by its shown text and emits activated, since setCurrentIndex alone does not;
    // a missing entry fails the assertion but returns from this helper only.
    void choose(const QString &comboName, const QString &text)
    {
        auto *combo = find<QComboBox>(comboName);
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    void type(const QString &editorName, const QString &text) { find<QPlainTextEdit>(editorName)->setPlainText(text); }
};

TEST_F(HandoffViewTest, TheWindowOpensInTheHandoffModeWithTheClipAndItsSizes)
{
    makeModel(true);
    AIWindowController &controller = open();
    QWidget *shownWindow = controller.window();
    // The window opens at 820 by 720 with a 760 by 650 minimum and is not deleted on close, so the
    // controller still holds it after closing.
    EXPECT_EQ(shownWindow->windowTitle(), QStringLiteral("Ostrel — AIで処理"));
    EXPECT_EQ(shownWindow->size(), QSize(820, 720));
    EXPECT_EQ(shownWindow->minimumSize(), QSize(760, 650));
    EXPECT_FALSE(shownWindow->testAttribute(Qt::WA_DeleteOnClose));
    // Without any choice the window starts in the handoff mode, with the clip's text in the input
    // and the job's instruction in the label.
    EXPECT_FALSE(controller.view()->apiMode());
    EXPECT_TRUE(button(QStringLiteral("Ostrel.aiModeHandoff"))->isChecked());
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("Ostrel.handoffInput"))->toPlainText(),
              QStringLiteral("来週の会議でデザイン案を確認します。"));
    EXPECT_EQ(label(QStringLiteral("Ostrel.handoffInstruction")), controller.job().instruction());

    // The modes share the job: an edit in one is there in the other.
    type(QStringLiteral("Ostrel.handoffInput"), QStringLiteral("共有"));
    button(QStringLiteral("Ostrel.aiModeAPI"))->click();
    EXPECT_TRUE(controller.view()->apiMode());
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("Ostrel.aiInput"))->toPlainText(), QStringLiteral("共有"));
    button(QStringLiteral("Ostrel.aiModeHandoff"))->click();
    EXPECT_FALSE(controller.view()->apiMode());
}

TEST_F(HandoffViewTest, CopyOnlyDisablesOpeningAndTheCopyLeavesTheHistoryAsItWas)
{
    makeModel(true);
    open();
    const qsizetype before = historyCount();
    // In the self-check mode the application picker starts on the copy-only entry, which leaves
    // Copy on and Open off.
    EXPECT_EQ(find<QComboBox>(QStringLiteral("Ostrel.handoffApplication"))->currentText(), AIViewTexts::copyOnly);
    EXPECT_TRUE(button(QStringLiteral("Ostrel.handoffCopy"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Ostrel.handoffOpen"))->isEnabled());

    button(QStringLiteral("Ostrel.handoffCopy"))->click();
    // The copied text is the prompt built from the job's input and instruction; only two item
    // types are written, and polling the watch afterwards adds no history entry.
    EXPECT_EQ(boardText(), AIHandoff::prompt(window->job().input(), window->job().instruction()));
    EXPECT_TRUE(boardMarked());
    EXPECT_EQ(board().itemTypes(0).size(), 2) << "plain text and the marker only";
    EXPECT_EQ(label(QStringLiteral("Ostrel.handoffNotice")),
              QStringLiteral("指示と本文をコピーしました。AIの入力欄で⌃Vを押してください。"));
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.handoffNotice")));
    model->watch().poll();
    EXPECT_EQ(historyCount(), before);
}

TEST_F(HandoffViewTest, ACustomInstructionThatIsBlankDisablesBothButtons)
{
    makeModel(false);
    open();
    // Choosing the path the launcher knows turns Open on.
    model->ai().handoff().chooseApplication(QStringLiteral("/apps/com.openai.chat.desktop"));
    EXPECT_TRUE(button(QStringLiteral("Ostrel.handoffOpen"))->isEnabled());
    choose(QStringLiteral("Ostrel.handoffAction"), QStringLiteral("自由な指示"));
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.handoffCustom")));
    EXPECT_FALSE(shown(QStringLiteral("Ostrel.handoffInstruction")));
    // Both an empty string and one of only spaces and a newline count as blank and turn both
    // buttons off.
    for (const QString &blank : {QString(), QStringLiteral("  \n ")}) {
        type(QStringLiteral("Ostrel.handoffCustom"), blank);
        EXPECT_FALSE(button(QStringLiteral("Ostrel.handoffCopy"))->isEnabled());
        EXPECT_FALSE(button(QStringLiteral("Ostrel.handoffOpen"))->isEnabled());
    }
    type(QStringLiteral("Ostrel.handoffCustom"), QStringLiteral(" 返信案を作って "));
    // The job keeps the custom text with its spaces, but the copied prompt begins with it trimmed,
    // followed by a blank line before the body.
    EXPECT_EQ(window->job().custom(), QStringLiteral(" 返信案を作って "));
    EXPECT_TRUE(button(QStringLiteral("Ostrel.handoffCopy"))->isEnabled());
    EXPECT_TRUE(button(QStringLiteral("Ostrel.handoffOpen"))->isEnabled());
    button(QStringLiteral("Ostrel.handoffCopy"))->click();
    EXPECT_TRUE(boardText().startsWith(QStringLiteral("返信案を作って\n\n")));
}

TEST_F(HandoffViewTest, TranslationShowsTheLanguagePickerAndKeepsTheLanguage)
{
    makeModel(true);
    open();
    EXPECT_FALSE(shown(QStringLiteral("Ostrel.handoffLanguage")));
    choose(QStringLiteral("Ostrel.handoffAction"), QStringLiteral("翻訳"));
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.handoffLanguage")));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("Ostrel.handoffLanguage"))->currentText(), QStringLiteral("日本語"));
    choose(QStringLiteral("Ostrel.handoffLanguage"), QStringLiteral("英語"));
    EXPECT_EQ(label(QStringLiteral("Ostrel.handoffInstruction")),
              QStringLiteral("次の文章を英語に翻訳してください。意味と改行を保ち、翻訳結果だけを返してください。"));
    choose(QStringLiteral("Ostrel.handoffAction"), QStringLiteral("要約"));
    EXPECT_FALSE(shown(QStringLiteral("Ostrel.handoffLanguage")));
    // Moving to the summary hides the language picker, yet the job keeps the chosen language, and
    // going back to translation shows it selected again.
    EXPECT_EQ(window->job().language(), QStringLiteral("英語"));
    choose(QStringLiteral("Ostrel.handoffAction"), QStringLiteral("翻訳"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("Ostrel.handoffLanguage"))->currentText(), QStringLiteral("英語"));
}

TEST_F(HandoffViewTest, TheCounterCountsCharactersAndTheLimitIs40000)
{
    makeModel(true);
    open();
    struct Case {
        const char *name;
        QString text;
        QString count;
        bool enabled;
    };
    // The case name calls these bytes an emoji; with e and a combining accent added the expected
    // count is 2, so the counter counts visible characters, not UTF-16 units, and 40000 repeats
    // still count as 40000 within the limit.
    const QString family
        = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString combined = QStringLiteral("e\u0301");
    const Case cases[] = {
        {"40,000", QString(40000, QLatin1Char('a')), QStringLiteral("40000文字"), true},
        {"40,001", QString(40001, QLatin1Char('a')), QStringLiteral("40001文字"), false},
        {"emoji and a combined character", family + combined, QStringLiteral("2文字"), true},
        {"40,000 emoji", family.repeated(40000), QStringLiteral("40000文字"), true},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE tags each failure with the case name, since all four cases share one loop.
        SCOPED_TRACE(c.name);
        type(QStringLiteral("Ostrel.handoffInput"), c.text);
        EXPECT_EQ(label(QStringLiteral("Ostrel.handoffCount")), c.count);
        EXPECT_EQ(button(QStringLiteral("Ostrel.handoffCopy"))->isEnabled(), c.enabled);
    }
}

TEST_F(HandoffViewTest, TheLaunchOutcomeReplacesTheNotice)
{
    makeModel(false);
    open();
    model->ai().handoff().chooseApplication(QStringLiteral("/apps/com.openai.chat.desktop"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("Ostrel.handoffApplication"))->currentText(), QStringLiteral("ChatGPT"));
    const std::pair<LaunchOutcome, QString> outcomes[] = {
        {LaunchOutcome::launched, AITexts::handoffOpened},
        {LaunchOutcome::missing, AITexts::handoffMissing},
        {LaunchOutcome::failed, AITexts::handoffFailed},
    };
    for (const auto &[outcome, notice] : outcomes) {
        launcher->outcome = outcome;
        // The notice is cleared before each click, so the wait can only end on the notice of this
        // round's outcome.
        window->job().setNotice(std::nullopt);
        button(QStringLiteral("Ostrel.handoffOpen"))->click();
        // The copy is done and announced before the launch outcome replaces the notice.
        EXPECT_EQ(label(QStringLiteral("Ostrel.handoffNotice")), AIViewTexts::promptCopied) << "copied first";
        ASSERT_TRUE(waitUntil([&] { return label(QStringLiteral("Ostrel.handoffNotice")) == notice; }, 30000))
            << notice.toStdString();
    }
    // One launch per outcome, three in all, the missing and failed ones included.
    EXPECT_EQ(launcher->launched.size(), 3);
}

TEST_F(HandoffViewTest, TheSelfCheckModeOnlyCopiesAndSaysSo)
{
    makeModel(true);
    open();
    // Here the path is set directly rather than chosen; in the self-check mode Open still only
    // copies, the notice says so, and the backend records no launch.
    model->ai().handoff().setApplicationPath(QStringLiteral("/apps/com.openai.chat.desktop"));
    button(QStringLiteral("Ostrel.handoffOpen"))->click();
    ASSERT_TRUE(
        waitUntil([&] { return label(QStringLiteral("Ostrel.handoffNotice")) == AITexts::handoffCopied; }, 30000));
    EXPECT_EQ(model->ai().backendCalls()->launches, 0);
}

TEST_F(HandoffViewTest, AFailedCopyOpensNothingAndSaysSo)
{
    makeModel(false);
    open();
    model->ai().handoff().chooseApplication(QStringLiteral("/apps/com.openai.chat.desktop"));
    // With the pasteboard refusing writes, Open shows the copy failure, and even after events
    // settle nothing is launched.
    pasteboard->setRefusesWrites(true);
    button(QStringLiteral("Ostrel.handoffOpen"))->click();
    EXPECT_EQ(label(QStringLiteral("Ostrel.handoffNotice")), QStringLiteral("コピーできませんでした。"));
    settleEvents();
    EXPECT_TRUE(launcher->launched.isEmpty());
}

} // namespace
} // namespace ostrel::test

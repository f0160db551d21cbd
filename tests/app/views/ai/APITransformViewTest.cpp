/*
 * Drives the AI window in its API mode through its named widgets, against the fixture's scripted
 * client, key store and pasteboard. Each test opens a normal or self-check model and clicks
 * buttons or sets editor text. It then reads widget state and the shared AIJob to check the busy
 * state, replies, failures, copying, saving, provider labels and the input limit. Replies come
 * from client->answer on a recorded request, so a test controls when and how a request ends, even
 * after it was stopped.
 */
#include "AIViewsFixture.h"

#include "app/views/ai/AITransformView.h"
#include "app/views/ai/AIViewTexts.h"
#include "core/ai/AITexts.h"

#include <QComboBox>
#include <QPlainTextEdit>

namespace ostrel::test {
namespace {

// Adds helpers that name the widgets of the API side; every lookup goes through find, so a missing
// object name fails the test and reports that name.
class APITransformViewTest : public AIViewsFixture {
protected:
    // A normal model, an AI window in the API mode.
    AIJob &openAPI()
    {
        // The normal model is built before opening because open reads the model through viewModel;
        // the window starts in the handoff mode, so the API mode is switched on directly on the
        // view.
        makeModel(false);
        AIWindowController &controller = open();
        controller.view()->setAPIMode(true);
        return controller.job();
    }
    // setPlainText emits the editor's textChanged, which is how these edits reach the job, as the
    // hand-edited reply check shows.
    void type(const QString &editorName, const QString &text) { find<QPlainTextEdit>(editorName)->setPlainText(text); }
    void send()
    {
        button(QStringLiteral("Ostrel.aiSend"))->click();
        // Waits until the scripted client has recorded the request, so later checks see a request
        // in flight; an assertion failure here returns from this helper only.
        ASSERT_TRUE(waitUntil([&] { return !client->records.isEmpty(); }, 30000));
    }
    QWidget *placeholder() const { return find<QWidget>(QStringLiteral("Ostrel.aiOutputPlaceholder")); }
    // The two result-button helpers each check all three buttons, and neither is the negation of
    // the other: a mixed state makes both false.
    bool resultButtonsEnabled() const
    {
        return button(QStringLiteral("Ostrel.aiCopy"))->isEnabled()
            && button(QStringLiteral("Ostrel.aiSaveHistory"))->isEnabled()
            && button(QStringLiteral("Ostrel.aiSaveTemplate"))->isEnabled();
    }
    bool resultButtonsDisabled() const
    {
        return !button(QStringLiteral("Ostrel.aiCopy"))->isEnabled()
            && !button(QStringLiteral("Ostrel.aiSaveHistory"))->isEnabled()
            && !button(QStringLiteral("Ostrel.aiSaveTemplate"))->isEnabled();
    }
};

TEST_F(APITransformViewTest, ARequestShowsTheBusyStateThenAnIncompleteReply)
{
    AIJob &job = openAPI();
    // Before any reply the three result buttons are off and the placeholder carries its idle text.
    EXPECT_TRUE(resultButtonsDisabled());
    EXPECT_EQ(find<QLabel>(QStringLiteral("Ostrel.aiOutputPlaceholder"))->text(),
              QStringLiteral("結果を確認して、コピーや保存ができます"));
    EXPECT_EQ(button(QStringLiteral("Ostrel.aiSend"))->text(), QStringLiteral("GPTへ送信"));
    send();
    // While the request is pending, Send gives way to Stop, and the provider, action, input,
    // settings and mode switch are all disabled, so nothing feeding the request can change.
    EXPECT_TRUE(job.busy());
    EXPECT_FALSE(shown(QStringLiteral("Ostrel.aiSend")));
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.aiStop")));
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.aiProgress")));
    EXPECT_EQ(find<QLabel>(QStringLiteral("Ostrel.aiOutputPlaceholder"))->text(),
              QStringLiteral("AIの応答を待っています"));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("Ostrel.aiProvider"))->isEnabled());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("Ostrel.aiAction"))->isEnabled());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("Ostrel.aiInput"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Ostrel.aiSettings"))->isEnabled());
    EXPECT_FALSE(button(QStringLiteral("Ostrel.aiModeHandoff"))->isEnabled()) << "the mode cannot change";
    // The request carries the key stored for openai in makeModel, which shows the window starts on
    // that provider.
    EXPECT_EQ(client->records[0]->key, QStringLiteral("sk-stored-o"));

    // With the second AIResult field set to true the view shows the incomplete marker; the checks
    // after it run without settleEvents, so the view is expected to be updated once answer
    // returns.
    client->answer(0, AIResult{QStringLiteral("要約の途中"), true});
    EXPECT_FALSE(job.busy());
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.aiOutput")));
    EXPECT_FALSE(placeholder()->isVisibleTo(window->window()));
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("Ostrel.aiOutput"))->toPlainText(), QStringLiteral("要約の途中"));
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.aiIncomplete")));
    EXPECT_TRUE(resultButtonsEnabled());
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.aiSend")));
    EXPECT_FALSE(shown(QStringLiteral("Ostrel.aiStop")));
    EXPECT_TRUE(button(QStringLiteral("Ostrel.aiModeHandoff"))->isEnabled());
}

TEST_F(APITransformViewTest, StopClearsTheBusyStateAtOnceAndALateReplyIsIgnored)
{
    AIJob &job = openAPI();
    send();
    // Stop ends the busy state on the click itself, before the client has answered.
    button(QStringLiteral("Ostrel.aiStop"))->click();
    EXPECT_FALSE(job.busy());
    EXPECT_EQ(label(QStringLiteral("Ostrel.aiNotice")), QStringLiteral("処理を中止しました。"));
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.aiSend")));
    // The late answer is delivered and events processed, yet the output stays empty, the
    // placeholder stays and the buttons stay off, so the stopped request's reply is dropped.
    client->answer(0, AIResult{QStringLiteral("遅れた応答"), false});
    settleEvents();
    EXPECT_TRUE(job.output().isEmpty());
    EXPECT_TRUE(placeholder()->isVisibleTo(window->window()));
    EXPECT_TRUE(resultButtonsDisabled());
}

TEST_F(APITransformViewTest, AFailureIsShownAsTheErrorInRed)
{
    openAPI();
    send();
    // An HTTP 401 failure: the error label shows that error's own message in the same red the
    // counter uses above the limit, and no result button turns on.
    client->answer(0, std::unexpected(AIFailure{AIError::http(401)}));
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.aiError")));
    auto *error = find<QLabel>(QStringLiteral("Ostrel.aiErrorText"));
    EXPECT_EQ(error->text(), AIError::http(401).message());
    EXPECT_EQ(error->palette().color(error->foregroundRole()), QColor(0xd7, 0x00, 0x15));
    EXPECT_TRUE(resultButtonsDisabled());
}

TEST_F(APITransformViewTest, TheResultIsCopiedSavedAndOfferedAsATemplate)
{
    AIJob &job = openAPI();
    send();
    client->answer(0, AIResult{QStringLiteral("結果の本文"), false});
    const qsizetype before = historyCount();

    // Edited by hand, the reply is used as edited.
    type(QStringLiteral("Ostrel.aiOutput"), QStringLiteral("手で直した結果"));
    // The editor writes back into the job, so the copy and saves below use the edited text, not
    // the reply.
    EXPECT_EQ(job.output(), QStringLiteral("手で直した結果"));
    button(QStringLiteral("Ostrel.aiCopy"))->click();
    EXPECT_EQ(boardText(), QStringLiteral("手で直した結果"));
    EXPECT_TRUE(boardMarked());
    EXPECT_EQ(label(QStringLiteral("Ostrel.aiNotice")), QStringLiteral("コピーしました。"));
    // Polling the clipboard watch after the marked copy leaves the history count unchanged, so the
    // window's own copy is not recorded again as a new clip.
    model->watch().poll();
    EXPECT_EQ(historyCount(), before);

    // A refused copy says so in the window.
    pasteboard->setRefusesWrites(true);
    // With the pasteboard refusing writes the notice turns to the failure text; writes are turned
    // back on so the later steps can succeed.
    button(QStringLiteral("Ostrel.aiCopy"))->click();
    EXPECT_EQ(label(QStringLiteral("Ostrel.aiNotice")), QStringLiteral("コピーできませんでした。"));
    pasteboard->setRefusesWrites(false);

    QList<Clip> templates;
    // Saving as a template only emits saveTemplateRequested with the edited text; the history
    // stays the same until an editor stores it.
    QObject::connect(model.get(), &AppModel::saveTemplateRequested, [&](const Clip &clip) { templates.append(clip); });
    button(QStringLiteral("Ostrel.aiSaveTemplate"))->click();
    ASSERT_EQ(templates.size(), 1);
    EXPECT_EQ(templates.at(0).text, QStringLiteral("手で直した結果"));
    EXPECT_EQ(historyCount(), before) << "nothing stored until the editor saves";

    // The clip carries the provider that produced the reply, not the one picked now.
    auto *provider = find<QComboBox>(QStringLiteral("Ostrel.aiProvider"));
    provider->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which only user interaction does, so the signal is
    // raised by hand to act like a user pick.
    Q_EMIT provider->activated(1);
    button(QStringLiteral("Ostrel.aiSaveHistory"))->click();
    EXPECT_EQ(label(QStringLiteral("Ostrel.aiNotice")), QStringLiteral("履歴に保存しました。"));
    ASSERT_EQ(historyCount(), before + 1);
    const auto saved = std::find_if(model->clips().cbegin(), model->clips().cend(),
                                    [](const Clip &clip) { return clip.text == QStringLiteral("手で直した結果"); });
    ASSERT_NE(saved, model->clips().cend());
    // The saved clip's source names GPT although index 1 is picked now, because it follows the
    // provider that produced the reply.
    EXPECT_EQ(saved->source, QStringLiteral("GPT \u00B7 AI生成"));

    // Emptying the editor brings the placeholder back and disables the three buttons.
    type(QStringLiteral("Ostrel.aiOutput"), QString());
    // An empty editor counts as no result: the placeholder returns and the three buttons turn off
    // again.
    EXPECT_TRUE(placeholder()->isVisibleTo(window->window()));
    EXPECT_TRUE(resultButtonsDisabled());
}

TEST_F(APITransformViewTest, SwitchingTheProviderChangesTheLabelsButNotTheStoredDefault)
{
    openAPI();
    auto *provider = find<QComboBox>(QStringLiteral("Ostrel.aiProvider"));
    // With no stored model choice the model line shows the provider's default model.
    EXPECT_EQ(label(QStringLiteral("Ostrel.aiModelLine")), AIProviders::defaultModel(AIProvider::openai));
    EXPECT_EQ(label(QStringLiteral("Ostrel.aiFooter")),
              QStringLiteral(
                  "文章と指示をGPT（OpenAI）へ送信します。API利用料が発生します。結果は確認してから使ってください。"));
    AIPreferences preferences = model->ai().preferences();
    preferences.models.insert(QStringLiteral("anthropic"), QStringLiteral("claude-custom"));
    // A custom model is stored for anthropic before the switch, so the line after it shows
    // claude-custom rather than a default.
    model->ai().setPreferences(preferences);
    provider->setCurrentIndex(1);
    Q_EMIT provider->activated(1);
    EXPECT_EQ(button(QStringLiteral("Ostrel.aiSend"))->text(), QStringLiteral("Claudeへ送信"));
    EXPECT_EQ(label(QStringLiteral("Ostrel.aiModelLine")), QStringLiteral("claude-custom"));
    EXPECT_EQ(
        label(QStringLiteral("Ostrel.aiFooter")),
        QStringLiteral(
            "文章と指示をClaude（Anthropic）へ送信します。API利用料が発生します。結果は確認してから使ってください。"));
    // Picking Claude in the window changes the send label, model line and footer but leaves the
    // stored provider as openai.
    EXPECT_EQ(model->ai().preferences().provider, AIProvider::openai);
}

TEST_F(APITransformViewTest, TheCounterTurnsRedAbove40000AndSendingStops)
{
    openAPI();
    auto *count = find<QLabel>(QStringLiteral("Ostrel.aiCount"));
    const QColor red(0xd7, 0x00, 0x15);
    // Exactly 40000 characters is within the limit: the counter reads 40000 / 40,000 in its normal
    // colour and Send stays on; at 40001 it turns red and Send turns off.
    type(QStringLiteral("Ostrel.aiInput"), QString(40000, QLatin1Char('a')));
    EXPECT_EQ(count->text(), QStringLiteral("40000 / 40,000文字"));
    EXPECT_NE(count->palette().color(count->foregroundRole()), red);
    EXPECT_TRUE(button(QStringLiteral("Ostrel.aiSend"))->isEnabled());
    type(QStringLiteral("Ostrel.aiInput"), QString(40001, QLatin1Char('a')));
    EXPECT_EQ(count->text(), QStringLiteral("40001 / 40,000文字"));
    EXPECT_EQ(count->palette().color(count->foregroundRole()), red);
    EXPECT_FALSE(button(QStringLiteral("Ostrel.aiSend"))->isEnabled());

    // A blank custom instruction also stops sending.
    type(QStringLiteral("Ostrel.aiInput"), QStringLiteral("本文"));
    auto *action = find<QComboBox>(QStringLiteral("Ostrel.aiAction"));
    // The test expects index 4 of the action list to bring up the custom field; with that field
    // still blank, Send is off although the input is short.
    action->setCurrentIndex(4);
    Q_EMIT action->activated(4);
    EXPECT_TRUE(shown(QStringLiteral("Ostrel.aiCustom")));
    EXPECT_FALSE(button(QStringLiteral("Ostrel.aiSend"))->isEnabled());
}

TEST_F(APITransformViewTest, TheSettingsButtonRunsTheSettingsAction)
{
    openAPI();
    // The settings action is the callback the fixture passed to the window, which counts each
    // call.
    button(QStringLiteral("Ostrel.aiSettings"))->click();
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(APITransformViewTest, InTheSelfCheckModeASendEndsWithTheMissingKeyMessage)
{
    makeModel(true);
    // In the self-check mode the AI controller refuses keys, so the send ends with the missing-key
    // error.
    open().view()->setAPIMode(true);
    button(QStringLiteral("Ostrel.aiSend"))->click();
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("Ostrel.aiError")); }, 30000));
    EXPECT_FALSE(window->job().busy());
    EXPECT_EQ(window->job().error(), AITexts::missingKey);
    // The zero counts show the refusal comes before the scripted client or the key store is
    // reached.
    EXPECT_EQ(model->ai().backendCalls()->client, 0);
    EXPECT_EQ(model->ai().backendCalls()->keyStore, 0);
}

TEST_F(APITransformViewTest, ClosingTheWindowStopsTheRequest)
{
    AIJob &job = openAPI();
    send();
    // close returns true, so the window accepts closing while a request is pending; that stops the
    // request with the same notice as Stop, and a later answer still leaves no output.
    EXPECT_TRUE(window->window()->close());
    EXPECT_FALSE(window->isOpen());
    EXPECT_FALSE(job.busy());
    EXPECT_EQ(job.notice(), QStringLiteral("処理を中止しました。"));
    client->answer(0, AIResult{QStringLiteral("遅れた応答"), false});
    EXPECT_TRUE(job.output().isEmpty());
}

} // namespace
} // namespace ostrel::test

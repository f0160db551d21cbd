// The quit guard: one quit request for every way out, the questions about
// unsaved templates, the clean-up and the relaunch for permissions.
#include "app/shell/application/QuitGuard.h"
#include "app/model/agent/TemplateAgentController.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/ShellTexts.h"
#include "app/views/templates/EditorWindowController.h"
#include "app/views/templates/TemplateDraft.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeHotKeyCenter.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include "TestSupport.h"
#include "doubles/ScriptedAlertPresenter.h"
#include "fixtures/TestShell.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace ostrel;

namespace {

// A draft that starts dirty and unsaved, with a fresh id, so the guard treats it as needing a
// question. Tests flip `dirty` and `saved` directly.
class TestDraft final : public EditorDraft {
public:
    QUuid id() const override { return m_id; }
    bool isSaved() const override { return saved; }
    void setSaved(bool value) override { saved = value; }
    bool isDirty() const override { return dirty; }
    Clip original() const override { return Clip::fromText(QStringLiteral("x"), QString()); }

    QUuid m_id = QUuid::createUuid();
    bool saved = false;
    bool dirty = true;
};

// An editor window as the guard sees it; records what was asked of it.
class TestEditor final : public TemplateEditor {
public:
    // Each call is appended to the shared log as "<name> <action>", so tests can check the order
    // of calls among editors and against the shell's own "capture stopped" entry.
    TestEditor(QString editorName, QStringList *record) : name(std::move(editorName)), log(record) {}
    bool isOpen() const override { return open; }
    EditorDraft &draft() override { return m_draft; }
    void bringToFront() override { log->append(name + QStringLiteral(" front")); }
    // A refused save, as with an empty name, leaves the editor open and the draft unsaved. A
    // successful one marks the draft saved and closes the editor.
    bool save() override
    {
        log->append(name + QStringLiteral(" save"));
        if (!saveSucceeds)
            return false;
        m_draft.saved = true;
        open = false;
        return true;
    }
    // Discarding closes the editor as well as marking it saved.
    void discard() override
    {
        log->append(name + QStringLiteral(" discard"));
        m_draft.saved = true;
        open = false;
    }
    // Always reports `saved` and changes neither `open` nor the draft, so only the log shows it
    // was called.
    QuietSave saveWithoutQuestions() override
    {
        log->append(name + QStringLiteral(" stored without questions"));
        return QuietSave::saved;
    }

    QString name;
    QStringList *log;
    TestDraft m_draft;
    bool open = true;
    bool saveSucceeds = true;
};

// Registers the editor in the delegate's list and points it at the shell's log.
std::shared_ptr<TestEditor> addEditor(test::Shell &shell, const QString &name)
{
    auto editor = std::make_shared<TestEditor>(name, &shell.log);
    shell.delegate->templateEditors().append(editor);
    return editor;
}

using test::Shell;

} // namespace

TEST(QuitGuard, NothingUnsavedQuitsAtOnceAndCleansUpOnce)
{
    Shell shell;
    // With no editors, a single request quits at once without an alert, and the clean-up writes
    // its one log entry.
    shell.delegate->requestQuit();
    EXPECT_EQ(shell.terminations, 1);
    EXPECT_TRUE(shell.alerts->shown.isEmpty());
    EXPECT_EQ(shell.log, QStringList{QStringLiteral("capture stopped")});
    // Later requests change nothing.
    shell.delegate->requestQuit();
    // The two later calls raise the termination count from 1 to 2, not 3, while the log keeps its
    // single clean-up entry.
    shell.delegate->terminateWithoutQuestions();
    EXPECT_EQ(shell.terminations, 2);
    EXPECT_EQ(shell.log, QStringList{QStringLiteral("capture stopped")});
}

// Each answer to the save question, for one dirty editor.
TEST(QuitGuard, AnswersPerEditor)
{
    // `answer` is the index of the pressed button in the order "保存", "保存せず閉じる", "戻る", or `nullopt`
    // for an alert closed without a choice. For example, the refused-save row presses 0 with
    // `saveSucceeds` false: the guard stops, and the editor stays open with its draft unsaved.
    struct Case {
        const char *name;
        std::optional<int> answer;
        bool saveSucceeds;
        bool quits;
        bool editorOpen;
        bool draftSaved;
    } cases[] = {
        {"save", 0, true, true, false, true},
        {"save refused (empty name)", 0, false, false, true, false},
        {"close without saving", 1, true, true, false, true},
        {"back", 2, true, false, true, false},
        {"dismissed", std::nullopt, true, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh shell for each case keeps the alert, termination and log counts from carrying
        // over.
        Shell shell;
        auto editor = addEditor(shell, QStringLiteral("A"));
        editor->saveSucceeds = c.saveSucceeds;
        // The answer is queued before the request, because the question is asked and answered
        // within `requestQuit`.
        shell.alerts->answer(c.answer);
        shell.delegate->requestQuit();
        ASSERT_EQ(shell.alerts->shown.size(), 1);
        const Alert &alert = shell.alerts->shown.first();
        EXPECT_EQ(alert.message, QStringLiteral("変更を保存しますか？"));
        EXPECT_EQ(alert.informativeText, QStringLiteral("保存せずに閉じると今回の変更は失われます。"));
        EXPECT_EQ(alert.buttons,
                  (QStringList{QStringLiteral("保存"), QStringLiteral("保存せず閉じる"), QStringLiteral("戻る")}));
        EXPECT_EQ(shell.terminations, c.quits ? 1 : 0);
        // Clean-up happens exactly when the quit goes through, never for an answer that keeps the
        // application running.
        EXPECT_EQ(shell.delegate->quitGuard().cleanedUp(), c.quits);
        EXPECT_EQ(editor->open, c.editorOpen);
        EXPECT_EQ(editor->m_draft.saved, c.draftSaved);
    }
}

// "保存せず閉じる" closes the editor: one left open and marked saved would lose
// the typing done in it after a later editor cancelled the quit.
TEST(QuitGuard, CloseWithoutSavingClosesTheEditorSoLaterTypingIsAskedAbout)
{
    Shell shell;
    auto first = addEditor(shell, QStringLiteral("A"));
    auto second = addEditor(shell, QStringLiteral("B"));
    // Queued answers are used in order: A gets 1 and B gets 2.
    shell.alerts->answer(1); // A: close without saving
    shell.alerts->answer(2); // B: back
    shell.delegate->requestQuit();
    EXPECT_EQ(shell.terminations, 0);
    // The guard brings each editor forward before asking about it. After B's "戻る" it stops, so B
    // is neither saved nor discarded.
    EXPECT_EQ(shell.log,
              (QStringList{QStringLiteral("A front"), QStringLiteral("A discard"), QStringLiteral("B front")}));
    EXPECT_FALSE(first->open) << "an editor marked saved must not stay open";
    EXPECT_TRUE(second->open);
    EXPECT_FALSE(second->m_draft.saved);
}

TEST(QuitGuard, EditorsNotVisibleOrCleanAreNotAskedAbout)
{
    Shell shell;
    auto hidden = addEditor(shell, QStringLiteral("hidden"));
    hidden->open = false;
    auto clean = addEditor(shell, QStringLiteral("clean"));
    clean->m_draft.dirty = false;
    auto saved = addEditor(shell, QStringLiteral("saved"));
    saved->m_draft.saved = true;
    // A null entry in the editor list is skipped, just like a closed editor, a clean draft and a
    // saved draft.
    shell.delegate->templateEditors().append(nullptr);
    shell.delegate->requestQuit();
    EXPECT_TRUE(shell.alerts->shown.isEmpty());
    EXPECT_EQ(shell.terminations, 1);
}

TEST(QuitGuard, AnUnsavedSettingsDraftKeepsTheApplicationRunning)
{
    Shell shell;
    auto draft = std::make_shared<TestDraft>();
    shell.delegate->model()->settingsTemplateDraft = draft;
    auto editor = addEditor(shell, QStringLiteral("A"));
    shell.delegate->requestQuit();
    EXPECT_EQ(shell.terminations, 0);
    EXPECT_FALSE(shell.delegate->quitGuard().cleanedUp());
    // Only the settings-draft notice is shown, so the dirty editor A is never asked once that
    // draft blocks the quit. The notice has a single button.
    ASSERT_EQ(shell.alertMessages(), QStringList{QStringLiteral("テンプレートを編集中です")});
    EXPECT_EQ(shell.alerts->shown.first().informativeText,
              QStringLiteral("編集画面で保存するか、変更を破棄してから終了してください。"));
    EXPECT_EQ(shell.alerts->shown.first().buttons.size(), 1);
    // A draft without changes does not stop the quit.
    draft->dirty = false;
    editor->open = false;
    shell.delegate->requestQuit();
    EXPECT_EQ(shell.terminations, 1);
}

// A second request while the guard's question is open is ignored.
TEST(QuitGuard, ASecondRequestWhileTheQuestionIsOpenIsIgnored)
{
    // An editor that asks to quit again while the guard brings it forward
    // (as a quit item chosen while the alert is up would).
    class Reentering final : public TemplateEditor {
    public:
        bool isOpen() const override { return true; }
        EditorDraft &draft() override { return m_draft; }
        void bringToFront() override
        {
            // Only the first bring-forward asks to quit again, so the nested call cannot recurse
            // without end.
            if (fronted++ == 0)
                delegate->requestQuit();
        }
        bool save() override { return false; }
        void discard() override {}
        QuietSave saveWithoutQuestions() override { return QuietSave::refused; }
        TestDraft m_draft;
        AppDelegate *delegate = nullptr;
        int fronted = 0;
    };
    Shell shell;
    auto editor = std::make_shared<Reentering>();
    editor->delegate = shell.delegate.get();
    shell.delegate->templateEditors().append(editor);
    shell.alerts->answer(2);
    shell.delegate->requestQuit();
    // One bring-forward and one alert: the nested request showed nothing, and the queued "戻る" then
    // kept the application running.
    EXPECT_EQ(editor->fronted, 1);
    EXPECT_EQ(shell.alerts->shown.size(), 1) << "the nested request asked again";
    EXPECT_EQ(shell.terminations, 0);
}

TEST(QuitGuard, TheStatusMenusQuitAndCtrlQInSettingsGoThroughTheGuard)
{
    Shell shell;
    addEditor(shell, QStringLiteral("A"));
    shell.alerts->answer(2);
    // The menu's quit command reaches the same guard, so the dirty editor's question appears.
    shell.delegate->perform(MenuCommand::quit, nullptr);
    EXPECT_EQ(shell.alerts->shown.size(), 1);
    EXPECT_EQ(shell.terminations, 0);

    shell.delegate->showSettings();
    QWidget *window = shell.delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    QAction *quit = nullptr;
    // The Ctrl+Q action is found among the settings window's own actions by its shortcut; if
    // several match, the last one wins.
    for (QAction *action : window->actions()) {
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q))
            quit = action;
    }
    ASSERT_NE(quit, nullptr);
    // Each request uses one queued answer, so a second "戻る" is queued for the second question.
    shell.alerts->answer(2);
    quit->trigger();
    EXPECT_EQ(shell.alerts->shown.size(), 2);
    EXPECT_EQ(shell.terminations, 0);
    window->hide();
}

// A termination signal (or the end of the session) asks nothing.
TEST(QuitGuard, TerminationWithoutQuestionsCleansUpAndQuits)
{
    Shell shell;
    addEditor(shell, QStringLiteral("A"));
    shell.delegate->terminateWithoutQuestions();
    EXPECT_TRUE(shell.alerts->shown.isEmpty());
    EXPECT_EQ(shell.terminations, 1);
    EXPECT_TRUE(shell.delegate->quitGuard().cleanedUp());
    // The dirty editor is stored quietly before capture stops, and no question is shown even
    // though the editor is dirty.
    EXPECT_EQ(shell.log,
              (QStringList{QStringLiteral("A stored without questions"), QStringLiteral("capture stopped")}));
}

// The end of the session while template editors hold changes, in the running
// event loop: the draft with a name is stored, the nameless one is left in the
// log, nothing is asked and the loop ends. (Quitting by closing every window
// would ask the editors and keep running.)
TEST(QuitGuard, ATerminationStoresTheDraftsItCanAndEndsWithoutAsking)
{
    Shell shell;
    AppModel &model = *shell.delegate->model();
    shell.delegate->editTemplate(Clip::fromText(QStringLiteral("本文その一"), QStringLiteral("test")));
    shell.delegate->editTemplate(Clip::fromText(QStringLiteral("本文その二"), QStringLiteral("test")));
    ASSERT_EQ(shell.delegate->templateEditors().size(), 2);
    auto *named = dynamic_cast<EditorWindowController *>(shell.delegate->templateEditors().at(0).get());
    auto *nameless = dynamic_cast<EditorWindowController *>(shell.delegate->templateEditors().at(1).get());
    ASSERT_TRUE(named && nameless);
    named->templateDraft().setName(QStringLiteral("挨拶"));
    nameless->templateDraft().setName(QString());
    ASSERT_TRUE(named->isOpen() && nameless->isOpen());
    // Four "戻る" answers are queued so that any question asked would keep the application running,
    // which the checks below would catch.
    for (int answer = 0; answer < 4; ++answer)
        shell.alerts->answer(2); // "戻る", were anything asked

    // The termination is posted into the running loop. `exec` must return 0, and the 20-second
    // timer ends a loop that keeps running with 7, so the test fails instead of hanging.
    QTimer::singleShot(0, shell.delegate.get(), [&] { shell.delegate->terminateWithoutQuestions(); });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the event loop kept running";

    EXPECT_TRUE(shell.alerts->shown.isEmpty()) << shell.alertMessages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shell.terminations, 1);
    QStringList stored;
    // Only the named draft reaches the model's templates, as "name=text"; the nameless one is not
    // stored.
    for (const Clip &clip : model.templates())
        stored << clip.name + QLatin1Char('=') + clip.text;
    EXPECT_EQ(stored, QStringList{QStringLiteral("挨拶=本文その一")});
    QFile log(DiagnosticLog::filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    // The log records the saved stage and the "no name" reason, but none of the template text.
    EXPECT_TRUE(lines.contains("\"stage\":\"templates.draft.saved\"")) << lines.constData();
    EXPECT_TRUE(lines.contains("\"reason\":\"no name\"")) << lines.constData();
    EXPECT_FALSE(lines.contains("本文")) << "no content in the log";
}

// An agent request waiting for the main thread when the user quits is
// answered "disabled" at once: the quit neither waits for its deadline nor
// leaves the agent with a time-out.
TEST(QuitGuard, AnAgentRequestWaitingAtQuitIsAnsweredDisabledAtOnce)
{
    // The agent listens in a runtime folder of this test only.
    QTemporaryDir runtime(QStringLiteral("/tmp/ostrel-quit-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Restores the runtime folder variable on every exit from the test. A variable that was empty
    // before is unset rather than set back to empty.
    const auto restoreRuntime = qScopeGuard([&] {
        if (savedRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
    });
    Shell shell;
    TemplateAgentController &agents = shell.delegate->model()->agents();
    // The agent's socket folder lies under the temporary runtime folder, which shows that the
    // changed variable took effect.
    ASSERT_TRUE(agents.socketDirectory().startsWith(runtime.path()));
    agents.setEnabled(true);
    ASSERT_TRUE(agents.server().isListening())
        << agents.socketDirectory().toStdString() << " " << agents.status().toStdString();
    // The status request is sent from another thread, because this thread must stay out of the
    // event loop for the request to keep waiting.
    auto reply = std::async(std::launch::async, [directory = agents.socketDirectory()] {
        return AgentSocket::request(R"({"operation":"status"})", directory);
    });
    // This thread runs no events now, so the request keeps waiting for it.
    const auto waitingSince = std::chrono::steady_clock::now();
    // Polls every 5 ms, for at most 20 seconds, until the controller counts one request waiting
    // for the main thread.
    while (agents.waitingRequests() == 0 && std::chrono::steady_clock::now() - waitingSince < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(agents.waitingRequests(), 1);

    const auto quitAt = std::chrono::steady_clock::now();
    shell.delegate->requestQuit();
    const auto quitTook = std::chrono::steady_clock::now() - quitAt;
    EXPECT_EQ(shell.terminations, 1);
    // The quit stopped the agent server, and the waiting request received an error reply of
    // "disabled" rather than no reply.
    EXPECT_FALSE(agents.server().isListening());
    auto answer = reply.get();
    ASSERT_TRUE(answer) << "no reply";
    EXPECT_EQ(QJsonDocument::fromJson(*answer).object().value(QStringLiteral("error")).toString(),
              QStringLiteral("disabled"))
        << answer->constData();
    // Far below the 4 s the request would otherwise hold the quit.
    EXPECT_LT(quitTook, std::chrono::milliseconds(2500));
}

TEST(Relaunch, StartsTheWaitingScriptWithTheIdAndPathAsArgumentsThenQuits)
{
    Shell shell;
    QString program;
    QStringList arguments;
    shell.delegate->quitGuard().setProcessStarter([&](const QString &p, const QStringList &a) {
        program = p;
        arguments = a;
        return true;
    });
    shell.delegate->quitGuard().restartForPermissions();
    // The script is run by "/bin/sh -c". After the script text come "Ostrel-restart" as `$0`, then
    // the process id as `$1` and the program path as `$2`. The script text itself holds no process
    // id and refers to the path only as a quoted "$2".
    EXPECT_EQ(program, QStringLiteral("/bin/sh"));
    ASSERT_EQ(arguments.size(), 5);
    EXPECT_EQ(arguments.at(0), QStringLiteral("-c"));
    EXPECT_FALSE(arguments.at(1).contains(QString::number(QCoreApplication::applicationPid())));
    EXPECT_TRUE(arguments.at(1).contains(QStringLiteral("\"$2\" --permissions")));
    EXPECT_EQ(arguments.at(2), QStringLiteral("Ostrel-restart"));
    EXPECT_EQ(arguments.at(3), QString::number(QCoreApplication::applicationPid()));
    EXPECT_EQ(arguments.at(4), QCoreApplication::applicationFilePath());
    EXPECT_EQ(shell.terminations, 1);
}

TEST(Relaunch, AFailedStartStaysWithANoticeAndAnUnsavedEditorStopsIt)
{
    Shell shell;
    int starts = 0;
    shell.delegate->quitGuard().setProcessStarter([&](const QString &, const QStringList &) {
        ++starts;
        return false;
    });
    shell.delegate->quitGuard().restartForPermissions();
    // A failed start is tried once, leaves the application running, and sets a notice telling the
    // user to quit and reopen.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(shell.terminations, 0);
    EXPECT_EQ(
        shell.delegate->model()->notice(),
        std::optional<QString>(QStringLiteral("再起動できませんでした。Ostrelを終了して、もう一度開いてください。")));
    addEditor(shell, QStringLiteral("A"));
    shell.alerts->answer(2);
    // With a dirty editor answered "戻る", the second relaunch stops at the quit question, so the
    // starter is not called again.
    shell.delegate->quitGuard().restartForPermissions();
    EXPECT_EQ(starts, 1);
}

TEST(Relaunch, DoesNothingInTheSelfCheckMode)
{
    // With the shell built with `true`, the relaunch neither starts a process nor terminates.
    Shell shell(true);
    int starts = 0;
    shell.delegate->quitGuard().setProcessStarter([&](const QString &, const QStringList &) { return ++starts, true; });
    shell.delegate->quitGuard().restartForPermissions();
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(shell.terminations, 0);
}

// The script itself: the new copy starts only once the old process is gone,
// with the path passed through untouched.
TEST(Relaunch, TheScriptWaitsForTheOldProcessAndPassesThePathAsItIs)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    // The program's file name holds shell command syntax. If the script evaluated the path instead
    // of passing it through, a file named "injected" would appear in the working folder.
    const QString program = dir.filePath(QStringLiteral("ostrel $(touch injected)"));
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The program writes the arguments it received into the marker file, which shows both
        // whether it ran and with what.
        file.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Shell shell;
    QStringList arguments;
    shell.delegate->quitGuard().setProcessStarter(
        [&](const QString &, const QStringList &a) { return arguments = a, true; });
    shell.delegate->quitGuard().restartForPermissions();
    ASSERT_EQ(arguments.size(), 5);
    QProcess sleeper; // the old process, until it is ended below
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted());
    // The process id and path are replaced so the script waits for the sleeping process and then
    // starts the file written above.
    arguments[3] = QString::number(sleeper.processId());
    arguments[4] = program;
    QProcess script;
    script.setWorkingDirectory(dir.path());
    script.start(QStringLiteral("/bin/sh"), arguments);
    ASSERT_TRUE(script.waitForStarted());
    // The script waits between its looks at the old process: it has found it still there.
    const QString children = QStringLiteral("/proc/%1/task/%1/children").arg(script.processId());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QFile file(children);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            // The children file lists ids separated by spaces. Blank pieces are skipped, and a
            // child whose command name is "sleep" shows that the script is between its looks at
            // the old process.
            for (const QByteArray &child : file.readAll().split(' ')) {
                QFile name(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child.trimmed())));
                if (!child.trimmed().isEmpty() && name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "sleep")
                    return true;
            }
            return false;
        },
        30000))
        << "the script did not wait for the old process";
    // No marker yet: the program was not started while the old process still ran.
    EXPECT_FALSE(QFile::exists(marker)) << "started while the old process still ran";
    sleeper.kill();
    ASSERT_TRUE(sleeper.waitForFinished(10000));
    ASSERT_TRUE(script.waitForFinished(30000));
    QFile result(marker);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // After the old process ends, the script runs the program with exactly "--permissions", and
    // the shell syntax in its name was never evaluated.
    EXPECT_EQ(result.readAll().trimmed(), QByteArray("--permissions"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("injected"))));
}

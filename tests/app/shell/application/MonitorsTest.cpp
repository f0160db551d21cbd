// The outside events the shell watches: sleep and a switch of session end a
// running capture; another application in front becomes the paste target.
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/QuitGuard.h"
#include "app/shell/menus/MenuTexts.h"
#include "app/shell/panels/PalettePanel.h"
#include "core/diagnostics/DiagnosticLog.h"

#include "TestSupport.h"
#include "fixtures/CaptureShell.h"
#include "fixtures/TestShell.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

const RunningApplication editor{4242, QStringLiteral("gedit"), QStringLiteral("Editor"), 7};
// A window that comes up by itself while the user chooses (a chat message).
const RunningApplication chat{5151, QStringLiteral("chat"), QStringLiteral("Chat"), 8};

// The shell ready for a menu over the editor: `text` in the history, the
// editor in front (the chat open beside it), its caret known.
bool overTheEditor(test::Shell &shell, const QString &text)
{
    if (!shell.delegate->model()->history().addHistory(Clip::fromText(text, QStringLiteral("t")), true))
        return false;
    shell.workspace->frontmost = editor;
    shell.workspace->windows = {editor, chat};
    shell.accessibility->caret = QRect(100, 200, 2, 18);
    return true;
}

QString logText()
{
    QFile file(DiagnosticLog::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(Monitors, SleepOrAnotherSessionEndsARunningCapture)
{
    for (const bool sleep : {true, false}) {
        SCOPED_TRACE(sleep ? "sleep" : "another session");
        test::Shell shell;
        AppModel &model = *shell.delegate->model();
        model.capture().beginCapture();
        ASSERT_TRUE(model.capture().captureGate().pending);
        if (sleep)
            Q_EMIT shell.workspace->willSleep();
        else
            Q_EMIT shell.workspace->sessionResignedActive();
        EXPECT_EQ(shell.log, QStringList{QStringLiteral("capture stopped")});
        EXPECT_FALSE(model.capture().captureGate().pending) << "the capture may still commit";
        // With nothing running it changes nothing visible.
        Q_EMIT shell.workspace->willSleep();
        EXPECT_EQ(shell.log.size(), 2);
    }
}

TEST(Monitors, AnotherApplicationInFrontBecomesThePasteTargetExceptDuringACapture)
{
    test::CaptureShell shell;
    AppModel &model = *shell.delegate->model();
    const RunningApplication editor{4242, QStringLiteral("Editor"), QStringLiteral("Editor"), 7};
    Q_EMIT shell.workspace->applicationActivated(editor);
    ASSERT_TRUE(model.previousApplication());
    EXPECT_EQ(model.previousApplication()->pid, 4242);
    // This application's own windows are never the target.
    const RunningApplication self{QCoreApplication::applicationPid(), QStringLiteral("ostrel"),
                                  QStringLiteral("Ostrel"), 8};
    Q_EMIT shell.workspace->applicationActivated(self);
    EXPECT_EQ(model.previousApplication()->pid, 4242);
    // The capture tool in front while its selection is on the screen is not either.
    const QString gate = shell.dir.path() + QStringLiteral("/go");
    shell.setTool(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; exit 0").arg(gate));
    shell.delegate->captures()->capture(false);
    ASSERT_TRUE(shell.controller().isRunning());
    Q_EMIT shell.workspace->applicationActivated(
        RunningApplication{99, QStringLiteral("Tool"), QStringLiteral("Tool"), 9});
    EXPECT_EQ(model.previousApplication()->pid, 4242);
    ASSERT_TRUE(QFile(gate).open(QIODevice::WriteOnly));
    ASSERT_TRUE(shell.waitIdle());
}

// While the quick palette is open it pastes into the application it was opened
// over: another application coming to the front does not change the target.
TEST(Monitors, TheOpenPaletteKeepsItsPasteTarget)
{
    test::Shell shell;
    AppModel &model = *shell.delegate->model();
    Q_EMIT shell.workspace->applicationActivated(
        RunningApplication{4242, QStringLiteral("Editor"), QStringLiteral("Editor"), 7});
    ASSERT_TRUE(model.previousApplication());
    shell.delegate->palette()->togglePanel(true, false, false, QPoint(100, 100));
    ASSERT_TRUE(shell.delegate->palette()->panel() && shell.delegate->palette()->panel()->isVisible());
    Q_EMIT shell.workspace->applicationActivated(
        RunningApplication{5151, QStringLiteral("Browser"), QStringLiteral("Browser"), 8});
    EXPECT_EQ(model.previousApplication()->pid, 4242) << "changed while the palette was open";
    shell.delegate->menus()->closePanels();
    ASSERT_FALSE(shell.delegate->palette()->panel()->isVisible());
    Q_EMIT shell.workspace->applicationActivated(
        RunningApplication{5151, QStringLiteral("Browser"), QStringLiteral("Browser"), 8});
    EXPECT_EQ(model.previousApplication()->pid, 5151) << "after it closed";
}

// The self-check removes the pointer monitor for good: it stops, and a press
// outside the open palette no longer closes it.
TEST(Monitors, TheRemovedPointerMonitorNoLongerClosesThePanels)
{
    test::Shell shell;
    ASSERT_TRUE(shell.pointerMonitor->running);
    EXPECT_TRUE(shell.delegate->removeOutsideMonitor());
    EXPECT_FALSE(shell.pointerMonitor->running);
    EXPECT_FALSE(shell.delegate->removeOutsideMonitor()) << "removed once";
    shell.delegate->palette()->togglePanel(true, false, true);
    ASSERT_TRUE(shell.delegate->palette()->isVisible());
    shell.pointerMonitor->running = true; // a monitor that would still report
    shell.pointerMonitor->press(shell.delegate->palette()->panel()->geometry().bottomRight() + QPoint(40, 40));
    EXPECT_TRUE(shell.delegate->palette()->isVisible());
}

// A window that comes to the front while a menu is open (a chat window popping
// up while the user picks a password) is not where the chosen clip goes: it is
// pasted into the application in front when the menu opened, or only copied
// when that window closed meanwhile.
TEST(Monitors, AnActivationWhileAMenuIsOpenDoesNotChangeThePasteTarget)
{
    enum class Menu { historyHotKey, statusMenu };
    struct Case {
        const char *name;
        Menu menu;
        // The activation comes while the history submenu is open.
        bool inSubmenu;
        // Reported queued behind the menu's close, as the X11 workspace does.
        bool queued;
        bool targetCloses;
    };
    const Case cases[] = {
        {"the history menu of the hot key", Menu::historyHotKey, false, false, false},
        {"the status menu", Menu::statusMenu, false, false, false},
        {"a submenu", Menu::statusMenu, true, false, false},
        {"reported as the menu closes", Menu::historyHotKey, true, true, false},
        {"the target closed meanwhile", Menu::historyHotKey, true, false, true},
    };
    const QString text = QStringLiteral("secret");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::Shell shell;
        AppModel &model = *shell.delegate->model();
        ASSERT_TRUE(overTheEditor(shell, text));
        QStringList toasts;
        QObject::connect(&model, &AppModel::feedbackRequested,
                         [&](const QString &toast, bool) { toasts.append(toast); });
        bool ran = false;
        shell.delegate->menus()->setMenuRunner([&](QMenu *root, QPoint position) -> QAction * {
            ran = true;
            if (c.inSubmenu) {
                root->popup(position);
                for (QAction *action : root->actions()) {
                    if (action->text() == MenuTexts::history)
                        root->setActiveAction(action); // opens the submenu
                }
                EXPECT_TRUE(root->activeAction() && root->activeAction()->menu()
                            && root->activeAction()->menu()->isVisible());
            }
            if (c.targetCloses)
                shell.workspace->closedWindows.append(editor.window);
            shell.workspace->frontmost = chat;
            if (c.queued)
                QMetaObject::invokeMethod(
                    shell.workspace.get(), [&] { Q_EMIT shell.workspace->applicationActivated(chat); },
                    Qt::QueuedConnection);
            else
                Q_EMIT shell.workspace->applicationActivated(chat);
            EXPECT_EQ(model.previousApplication(), editor) << "changed while the menu was open";
            QAction *chosen = test::findMenuItem(root, text);
            root->close();
            return chosen;
        });
        if (c.menu == Menu::historyHotKey)
            ASSERT_TRUE(shell.hotKeys->press(1)); // the history menu's hot key
        else
            shell.delegate->menus()->showNativeStatusMenu();
        ASSERT_TRUE(test::waitUntil([&] { return ran; }));
        if (c.targetCloses) {
            ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
            EXPECT_EQ(toasts, QStringList{AppModelTexts::copiedPasteManually(PasteChord::ControlV)});
            EXPECT_TRUE(logText().contains(QStringLiteral("\"stage\":\"paste.cancelled\"")));
            EXPECT_EQ(shell.pasteboard->data(0, PasteboardType::string), std::optional<QByteArray>(text.toUtf8()))
                << "copied";
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return !shell.keys->pastes.isEmpty(); }));
            EXPECT_EQ(shell.keys->pastes, QList<RunningApplication>{editor});
        }
        // Nothing goes to the window that came up, later either.
        test::waitUntil([] { return false; }, 200);
        EXPECT_FALSE(shell.workspace->windowActivations.contains(chat.window));
        EXPECT_FALSE(shell.keys->pastes.contains(chat));
        EXPECT_EQ(model.previousApplication(), editor);
    }
}

// Outside a menu the application in front is the target again: after the
// menu closed, and while only the history window is open (it stays open while
// the user works in other applications).
TEST(Monitors, AfterAMenuAndBesideTheHistoryWindowTheTargetFollowsTheFront)
{
    test::Shell shell;
    AppModel &model = *shell.delegate->model();
    shell.workspace->frontmost = editor;
    shell.delegate->menus()->setMenuRunner([](QMenu *, QPoint) -> QAction * { return nullptr; });
    shell.delegate->menus()->showNativeStatusMenu();
    ASSERT_TRUE(test::waitUntil([&] { return !shell.delegate->menus()->isMenuOpen(); }));
    Q_EMIT shell.workspace->applicationActivated(chat);
    EXPECT_EQ(model.previousApplication(), chat) << "after the menu closed";

    shell.workspace->frontmost = editor;
    shell.delegate->showHistory();
    ASSERT_TRUE(shell.delegate->settingsWindow() && shell.delegate->settingsWindow()->isVisible());
    EXPECT_EQ(model.previousApplication(), editor);
    Q_EMIT shell.workspace->applicationActivated(chat);
    EXPECT_EQ(model.previousApplication(), chat) << "while the history window is open";
    shell.delegate->settingsWindow()->hide();
}

// A menu that closes without a paste leaves the paste target on the
// application in front then (a window that came up meanwhile and that the user
// goes on in): the last one activated while it was open, also when reported
// queued behind its close, else the front read as it closes, unless that is
// nothing or this application. Its own paste goes into the application it was
// opened over, and what came up meanwhile is not applied over it. The history
// window's paste after the menu goes into that target.
TEST(Monitors, AfterAMenuClosesThePasteTargetIsTheApplicationInFrontUnlessTheMenuPasted)
{
    enum class Activation { none, whileOpen, queuedBehindTheClose };
    enum class End { escape, submenuLeft, settingsItem, clipChosen };
    const RunningApplication self{QCoreApplication::applicationPid(), QStringLiteral("ostrel"),
                                  QStringLiteral("Ostrel"), 9};
    struct Case {
        const char *name;
        bool hotKey; // the history menu of the hot key, else the status menu
        End end;
        Activation activation;
        // In front from the moment the menu is open.
        std::optional<RunningApplication> front;
        // Where the menu's own paste goes (none: no paste) and the later one.
        std::optional<RunningApplication> menuPaste;
        RunningApplication target;
    };
    const Case cases[] = {
        {"Escape from the history menu", true, End::escape, Activation::whileOpen, chat, std::nullopt, chat},
        {"Escape, reported behind the close", true, End::escape, Activation::queuedBehindTheClose, chat, std::nullopt,
         chat},
        {"a submenu opened and the menu left", false, End::submenuLeft, Activation::whileOpen, chat, std::nullopt,
         chat},
        {"an item that does not paste", false, End::settingsItem, Activation::whileOpen, chat, std::nullopt, chat},
        {"no activation reported: the front read", true, End::escape, Activation::none, chat, std::nullopt, chat},
        {"nothing in front", true, End::escape, Activation::none, std::nullopt, std::nullopt, editor},
        {"this application in front", true, End::escape, Activation::none, self, std::nullopt, editor},
        {"a clip chosen", true, End::clipChosen, Activation::whileOpen, chat, editor, editor},
        {"a clip chosen, reported behind the close", false, End::clipChosen, Activation::queuedBehindTheClose, chat,
         editor, editor},
    };
    const QString text = QStringLiteral("secret");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::Shell shell;
        AppModel &model = *shell.delegate->model();
        ASSERT_TRUE(overTheEditor(shell, text));
        FakeWorkspace &workspace = *shell.workspace;
        // The history window is open behind the menu.
        shell.delegate->showHistory();
        ASSERT_EQ(model.previousApplication(), editor);
        bool ran = false;
        shell.delegate->menus()->setMenuRunner([&](QMenu *root, QPoint position) -> QAction * {
            ran = true;
            if (c.end == End::submenuLeft) {
                root->popup(position);
                root->setActiveAction(test::findMenuItem(root, MenuTexts::history)); // opens the submenu
                EXPECT_TRUE(root->activeAction() && root->activeAction()->menu()
                            && root->activeAction()->menu()->isVisible());
            }
            workspace.frontmost = c.front;
            if (c.activation == Activation::whileOpen)
                Q_EMIT workspace.applicationActivated(chat);
            else if (c.activation == Activation::queuedBehindTheClose)
                QMetaObject::invokeMethod(
                    &workspace, [&] { Q_EMIT workspace.applicationActivated(chat); }, Qt::QueuedConnection);
            EXPECT_EQ(model.previousApplication(), editor) << "changed while the menu was open";
            root->close();
            switch (c.end) {
            case End::escape:
            case End::submenuLeft: return nullptr;
            case End::settingsItem: return test::findMenuItem(root, MenuTexts::settings);
            case End::clipChosen: return test::findMenuItem(root, text);
            }
            return nullptr;
        });
        if (c.hotKey)
            ASSERT_TRUE(shell.hotKeys->press(1)); // the history menu's hot key
        else
            shell.delegate->menus()->showNativeStatusMenu();
        ASSERT_TRUE(test::waitUntil([&] { return ran && !shell.delegate->menus()->isMenuOpen(); }));
        if (c.menuPaste) {
            ASSERT_TRUE(test::waitUntil([&] { return shell.keys->pastes.size() == 1; }));
            EXPECT_EQ(shell.keys->pastes.first(), *c.menuPaste);
        }
        EXPECT_EQ(model.previousApplication(), c.target);

        // A row of the history window pastes.
        const qsizetype before = shell.keys->pastes.size();
        ASSERT_TRUE(model.copy(model.clips().first(), {.paste = true}));
        ASSERT_TRUE(test::waitUntil([&] { return shell.keys->pastes.size() == before + 1; }));
        EXPECT_EQ(shell.keys->pastes.last(), c.target);
        shell.delegate->settingsWindow()->hide();
    }
}

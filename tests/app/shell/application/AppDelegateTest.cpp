/*
 * Tests AppDelegate as a whole application. The local Shell builds it from the fixture's
 * fakeBackends(), with its own key store, alerts, link fetcher and URL opener, and can write
 * preferences before the delegate exists. launch() starts it with parsed arguments and then
 * installs a menu runner that records each menu's position, size and item texts and lets choose
 * pick an item. Tests press and release fake hot keys, set the fake caret and front application,
 * and wait on the outcome with test::waitUntil. Tests of the settings file point QSettings' user
 * path at a temporary directory and set it back afterwards.
 */
#include "app/shell/application/AppDelegate.h"
#include "app/kit/feedback/FeedbackController.h"
#include "app/kit/theme/Theme.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/preferences/SettingsPage.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/QuitGuard.h"
#include "app/shell/application/ShellTexts.h"
#include "app/shell/application/StatusItem.h"
#include "app/shell/menus/MenuTexts.h"
#include "app/shell/shortcuts/ShortcutManager.h"
#include "app/shell/shortcuts/ShortcutTexts.h"
#include "app/views/webpreview/WebPreviewLoader.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/Vault.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeHotKeyCenter.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/linkmeta/LinkMetadataFetcher.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include "TestSupport.h"
#include "doubles/RecordingUrlOpener.h"
#include "doubles/ScriptedAlertPresenter.h"
#include "fixtures/ShellFixture.h"
#include "fixtures/SpoiledSettings.h"
#include "fixtures/TestShell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

// Records the addresses the model asks for and never answers.
class RecordingLinkFetcher final : public LinkMetadataFetcher {
public:
    // The URL is recorded and nullptr returned, so no fetch ever completes and the completion is
    // never called; the model stays loading.
    std::unique_ptr<LinkFetch> fetch(const QUrl &url, Completion) override
    {
        requested.append(url);
        return nullptr;
    }
    QList<QUrl> requested;
};

// Shell construction and launch are separate so a test can change fakes, such as a locked key
// store or hot-key refusals, before launch reads them.
struct Shell : test::ShellFixture {
    std::shared_ptr<MemoryKeyStore> keyStore = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<RecordingLinkFetcher> links = std::make_shared<RecordingLinkFetcher>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::vector<QPoint> menuPositions;
    std::vector<QSize> menuSizes;
    std::vector<QStringList> menuItems;
    // Which item the next menu chooses (by text), if any.
    std::function<QAction *(QMenu *)> choose;

    // Makes the shell; launch() launches it.
    explicit Shell(const std::function<void(Preferences &)> &prepare = {})
    {
        // The settings store is kept so prepare's preferences can be saved before the delegate
        // reads them.
        AppDelegate::Backends backends = fakeBackends();
        settings = backends.services.settings;
        // prepare edits default preferences, which are saved so the delegate starts with them as
        // if from an earlier run.
        if (prepare) {
            Preferences preferences;
            prepare(preferences);
            settings->savePreferences(preferences);
        }
        // Accessibility counts as granted, which the launch log records as the paste permission.
        accessibility->trusted = true;
        backends.services.keyStore = keyStore;
        backends.services.alerts = alerts;
        backends.services.linkFetcher = links;
        backends.services.urlOpener = opener;
        // The delegate is built last, after every service has been swapped in.
        delegate = std::make_unique<AppDelegate>(std::move(backends));
    }

    void launch(QStringList extra = {})
    {
        // "ostrel" stands in as the program name, the first argument the parser expects before the
        // options.
        delegate->launch(LaunchArguments::parse(QStringList{QStringLiteral("ostrel")} + extra));
        // Installed after launch, so menus shown during launch itself are not recorded. The runner
        // returns choose's pick, or nullptr for a menu closed without a choice.
        delegate->menus()->setMenuRunner([this](QMenu *menu, QPoint position) -> QAction * {
            menuPositions.push_back(position);
            menuSizes.push_back(menu->sizeHint());
            QStringList texts;
            for (QAction *action : menu->actions())
                texts << action->text();
            menuItems.push_back(texts);
            return choose ? choose(menu) : nullptr;
        });
    }
    QString logText()
    {
        // Reads the whole diagnostic log; if it cannot be opened the text is empty and the log
        // checks fail.
        QFile file(DiagnosticLog::filePath());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
};

} // namespace

TEST(AppDelegate, LaunchRegistersTheDefaultHotKeysAndMarksOnboarded)
{
    Shell shell;
    shell.launch();
    // Four hot keys are registered at launch; id 1 is the one the history menu tests press.
    EXPECT_EQ(shell.hotKeys->registered.size(), 4);
    EXPECT_EQ(shell.hotKeys->registered.value(1), (FakeHotKeyCenter::Binding{9, 0x300}));
    EXPECT_TRUE(shell.model().preferences().onboarded);
    EXPECT_TRUE(shell.model().watch().isMonitoring());
    EXPECT_TRUE(shell.model().shortcutsStatus().isEmpty());
    // The log is checked for the start, the paste permission and the registered shortcuts.
    const QString log = shell.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("\"stage\":\"application.start\"")))
        << DiagnosticLog::filePath().toStdString() << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"pastePermission\":\"true\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"stage\":\"shortcuts.registered\"")));
    ASSERT_NE(shell.delegate->statusItem(), nullptr);
    EXPECT_EQ(shell.delegate->statusItem()->toolTip(), ShellTexts::statusTooltip);
    // A plain launch builds no settings window.
    EXPECT_EQ(shell.delegate->settingsWindow(), nullptr); // no window without --settings
}

// --smoke-test with a directory turns on the self-check mode. That mode registers no hot keys,
// leaves onboarded unset, watches no clipboard and writes its log under that directory.
TEST(AppDelegate, SelfCheckModeRegistersNothingAndStoresNothing)
{
    Shell shell;
    QTemporaryDir run;
    shell.launch({QStringLiteral("--smoke-test"), run.path()});
    EXPECT_TRUE(shell.model().isSelfCheck());
    EXPECT_TRUE(shell.hotKeys->registered.isEmpty());
    EXPECT_FALSE(shell.model().preferences().onboarded);
    EXPECT_FALSE(shell.model().watch().isMonitoring());
    EXPECT_TRUE(QFile::exists(run.path() + QStringLiteral("/diagnostics/pipeline.jsonl")));
}

TEST(AppDelegate, HistoryHotKeyOpensTheMenuAtTheCaretAndPastesTheChoice)
{
    Shell shell;
    shell.launch();
    // The caret is 18 high at y 200, so just below it is y 218.
    shell.accessibility->caret = QRect(100, 200, 2, 18);
    const RunningApplication editor{4242, QStringLiteral("editor"), QStringLiteral("Editor"), 77};
    shell.workspace->frontmost = editor;
    ASSERT_TRUE(
        shell.model().history().addHistory(Clip::fromText(QStringLiteral("こんにちは"), QStringLiteral("t")), true));
    shell.choose = [](QMenu *menu) { return test::findMenuItem(menu, QStringLiteral("こんにちは")); };

    // A press of id 1 opens the history menu asynchronously, hence the waits.
    ASSERT_TRUE(shell.hotKeys->press(1));
    ASSERT_TRUE(test::waitUntil([&] { return !shell.menuPositions.empty(); }));
    EXPECT_EQ(shell.menuPositions.front(), QPoint(100, 218)); // just below the caret
    // The first item is the open-history entry with its shortcut after a tab.
    EXPECT_EQ(shell.menuItems.front().first(), MenuTexts::openHistory + QStringLiteral("\t⌃F"));
    EXPECT_EQ(shell.model().previousApplication(), editor);
    // Once the menu has closed, no native menu is left.
    EXPECT_EQ(shell.delegate->menus()->nativeMenu(), nullptr);
    // The choice is pasted into the application that was in front at the press.
    ASSERT_TRUE(test::waitUntil([&] { return !shell.keys->pastes.isEmpty(); }));
    EXPECT_EQ(shell.keys->pastes.front(), editor);
}

// A menu at the caret opens just below the caret's line where it fits on the
// screen, else just above the line: never over it (where it does not fit below
// it would be pushed up over the line). The history and templates menus alike.
TEST(AppDelegate, AMenuAtTheCaretOpensAboveTheCaretsLineWhereItDoesNotFitBelow)
{
    // The caret's distance from the bottom decides where the menu goes; hot key 1 is the history
    // menu and 2 the templates menu.
    struct Case {
        const char *name;
        quint32 hotKey;
        int fromBottom; // the caret's top above the screen's bottom edge
        bool below;
    };
    const Case cases[] = {
        {"history menu, room below", 1, 500, true},
        {"history menu, near the bottom", 1, 40, false},
        {"templates menu, near the bottom", 2, 40, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        shell.launch();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The caret's top sits fromBottom above the available area's bottom. With a bottom at 1000
        // and 40, the caret spans 960–978, and a 300-high menu cannot fit below, so it must start
        // at 660.
        const QRect caret(100, screen.y() + screen.height() - c.fromBottom, 2, 18);
        shell.accessibility->caret = caret;
        ASSERT_TRUE(shell.hotKeys->press(c.hotKey));
        ASSERT_TRUE(test::waitUntil([&] { return !shell.menuPositions.empty(); }));
        const QRect menu(shell.menuPositions.front(), shell.menuSizes.front());
        // Below means the menu's top touches the caret's bottom; above means its bottom touches
        // the caret's top.
        if (c.below)
            EXPECT_EQ(menu.topLeft(), QPoint(caret.x(), caret.y() + caret.height()));
        else
            EXPECT_EQ(menu.topLeft(), QPoint(caret.x(), caret.y() - menu.height()));
        // Either way the whole menu must lie on the available screen area.
        EXPECT_TRUE(screen.contains(menu)) << menu.y() << " + " << menu.height();
    }
}

// While the hot key's key is down the application in front may count as not
// focused (a GTK window hides its caret then): the caret is read once the key
// has come up, or once it has been down too long, and the menu opens there.
TEST(AppDelegate, TheCaretIsReadOnceTheHotKeyHasComeUp)
{
    struct Case {
        const char *name;
        bool letGo;
    };
    const Case cases[] = {{"the key comes up", true}, {"the key stays down", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        shell.launch();
        shell.accessibility->caret = QRect(100, 200, 2, 18);
        // The key is held down; no caret read may happen while it is down.
        ASSERT_TRUE(shell.hotKeys->pressAndHold(1));
        // Waits up to 150 ms for a caret read that should not come.
        test::waitUntil([&] { return shell.accessibility->caretRequests > 0; }, 150);
        EXPECT_EQ(shell.accessibility->caretRequests, 0) << "the caret was read while the hot key was down";
        EXPECT_TRUE(shell.menuPositions.empty());
        // In the other case the key stays down, and the delegate's own time limit must open the
        // menu; the 10 s wait covers that.
        if (c.letGo)
            shell.hotKeys->release(1);
        ASSERT_TRUE(test::waitUntil([&] { return !shell.menuPositions.empty(); }, 10000));
        // Exactly one caret read once the key is up or held too long.
        EXPECT_EQ(shell.accessibility->caretRequests, 1);
        EXPECT_EQ(shell.menuPositions.front(), QPoint(100, 218)); // just below the caret
    }
}

// A hot key's menu opens once its key has come up: a window the user went to
// while the key was down (a click on it) is the one in front as the menu
// opens, and the chosen clip is pasted there, not into the window in front at
// the press.
TEST(AppDelegate, AHotKeysMenuPastesIntoTheWindowInFrontAsItOpens)
{
    struct Case {
        const char *name;
        quint32 hotKey;
        bool isTemplate;
    };
    const Case cases[] = {{"history menu", 1, false}, {"templates menu", 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        shell.launch();
        shell.accessibility->caret = QRect(100, 200, 2, 18);
        const RunningApplication left{4242, QStringLiteral("left"), QStringLiteral("Left"), 77};
        const RunningApplication clicked{4343, QStringLiteral("clicked"), QStringLiteral("Clicked"), 88};
        shell.workspace->frontmost = left;
        // The delegate learns of the front application through applicationActivated, so both the
        // frontmost field and the signal are set.
        Q_EMIT shell.workspace->applicationActivated(left);
        Clip clip = Clip::fromText(QStringLiteral("選んだ行"), QStringLiteral("t"));
        // A template needs isTemplate, a name and a folder to appear in the templates menu.
        if (c.isTemplate) {
            clip.isTemplate = true;
            clip.name = clip.text.toString();
            clip.folder = QStringLiteral("未分類");
        }
        // commitNow appends the clip to the existing clips so it is in the chosen menu.
        ASSERT_TRUE(shell.model().history().commitNow(shell.model().clips() + QList<Clip>{clip}));
        shell.choose = [](QMenu *menu) { return test::findMenuItem(menu, QStringLiteral("選んだ行")); };

        ASSERT_TRUE(shell.hotKeys->pressAndHold(c.hotKey));
        // The menu is built while the key is still down; the switch to another application happens
        // before the release.
        ASSERT_TRUE(test::waitUntil([&] { return shell.delegate->menus()->nativeMenu() != nullptr; }));
        shell.workspace->frontmost = clicked;
        Q_EMIT shell.workspace->applicationActivated(clicked);
        shell.hotKeys->release(c.hotKey);
        ASSERT_TRUE(test::waitUntil([&] { return !shell.keys->pastes.isEmpty(); }, 10000));
        // The paste goes to the application activated during the hold, not to the one in front at
        // the press.
        EXPECT_EQ(shell.keys->pastes.front(), clicked);
        EXPECT_EQ(shell.model().previousApplication(), clicked);
    }
}

TEST(AppDelegate, WithoutACaretTheTemplatesMenuOpensAtThePointer)
{
    Shell shell;
    shell.launch();
    shell.accessibility->caret = std::nullopt;
    ASSERT_TRUE(shell.hotKeys->press(2));
    ASSERT_TRUE(test::waitUntil([&] { return !shell.menuPositions.empty(); }));
    // With no templates the menu holds open, new, a separator with empty text, and the
    // no-templates entry.
    EXPECT_EQ(shell.menuItems.front(),
              (QStringList{MenuTexts::openTemplates, MenuTexts::newTemplate, QString(), MenuTexts::noTemplates}));
}

TEST(AppDelegate, ASecondMenuWhileOneIsOpenIsIgnored)
{
    Shell shell;
    shell.launch();
    int opened = 0;
    // The runner asks for a second menu while the first is still open; that request must be
    // ignored, so the runner runs once.
    shell.delegate->menus()->setMenuRunner([&](QMenu *, QPoint) -> QAction * {
        ++opened;
        shell.delegate->menus()->presentNativeMenu(new QMenu, false, 3); // while the first tracks
        return nullptr;
    });
    shell.delegate->menus()->presentNativeMenu(new QMenu, false, 3);
    EXPECT_EQ(opened, 1);
    // After the first menu returns, no native menu is held.
    EXPECT_EQ(shell.delegate->menus()->nativeMenu(), nullptr);
}

TEST(AppDelegate, HiddenIconComesBackWithoutAHistoryKey)
{
    {
        // Icon hidden and no history key leaves no way to reach the application, so launch shows
        // the icon again with a notice.
        Shell shell([](Preferences &p) {
            p.showIcon = false;
            p.shortcuts.remove(QStringLiteral("history"));
        });
        shell.launch();
        EXPECT_TRUE(shell.model().preferences().showIcon);
        EXPECT_EQ(shell.model().notice(), ShellTexts::iconShownNotice);
    }
    {
        // With the history key kept, the hidden icon stays hidden.
        Shell shell([](Preferences &p) { p.showIcon = false; });
        shell.launch();
        EXPECT_FALSE(shell.model().preferences().showIcon);
    }
}

TEST(AppDelegate, ChangeShortcutKeepsTheOldBindingWhenRefused)
{
    Shell shell;
    shell.launch();
    const KeyBinding paste{9, KeyBinding::command, QStringLiteral("⌘V")};
    // This binding is refused as reserved for copy and paste; the status says so and the stored
    // history binding keeps its old modifiers.
    shell.delegate->changeShortcut(QStringLiteral("history"), paste);
    EXPECT_EQ(shell.model().shortcutsStatus().value(QStringLiteral("history")), ShortcutTexts::copyPasteReserved);
    EXPECT_EQ(shell.model().preferences().shortcuts.value(QStringLiteral("history")).modifiers, 0x300u);

    const KeyBinding other{9, KeyBinding::command | KeyBinding::option, QStringLiteral("⌥⌘V")};
    // An accepted binding clears the status, is stored, and is registered again under id 1.
    shell.delegate->changeShortcut(QStringLiteral("history"), other);
    EXPECT_FALSE(shell.model().shortcutsStatus().contains(QStringLiteral("history")));
    EXPECT_EQ(shell.model().preferences().shortcuts.value(QStringLiteral("history")), other);
    EXPECT_EQ(shell.hotKeys->registered.value(1), (FakeHotKeyCenter::Binding{9, 0x900}));

    // A custom text-capture key is released once text capture is turned off.
    shell.delegate->changeShortcut(QStringLiteral("ocr"), KeyBinding{19, 0x900, QStringLiteral("⌥⌘2")});
    Preferences preferences = shell.model().preferences();
    preferences.ocrEnabled = false;
    shell.model().setPreferences(preferences);
    EXPECT_FALSE(shell.hotKeys->registered.contains(3));
}

// A change that leaves the hot keys' bindings alone (a slider's tick) does not
// go to the hot-key center again, not even to retry a refused key; a change of
// the bindings to register does.
TEST(AppDelegate, OnlyAChangeOfTheBindingsRegistersTheHotKeysAgain)
{
    Shell shell;
    const KeyBinding templates = KeyBinding::defaults().value(QStringLiteral("templates"));
    // The templates key's default binding is refused by the fake center, so launch leaves a status
    // for it.
    shell.hotKeys->refusals.insert(FakeHotKeyCenter::keyOf(templates.key, templates.modifiers),
                                   HotKeyCenter::StatusBadAccess);
    shell.launch();
    ASSERT_TRUE(shell.model().shortcutsStatus().contains(QStringLiteral("templates")));
    const int calls = shell.hotKeys->registrationCalls;
    // Eleven changes of font size and appearance only, none touching bindings.
    for (int size = 10; size <= 20; ++size) {
        Preferences preferences = shell.model().preferences();
        preferences.fontSize = size;
        preferences.appearance = size % 2 == 0 ? Preferences::Appearance::dark : Preferences::Appearance::light;
        shell.model().setPreferences(preferences);
    }
    EXPECT_EQ(shell.hotKeys->registrationCalls, calls);
    // The last size, 20, is even, so the last change set dark, and the theme followed though no
    // key was registered.
    EXPECT_TRUE(shell.delegate->theme().isDark()) << "the rest of the change is applied";

    Preferences noQR = shell.model().preferences();
    noQR.qrEnabled = false;
    // Turning QR off changes the bindings to register, so registration runs again, drops id 4 and
    // retries the refused key.
    shell.model().setPreferences(noQR);
    EXPECT_FALSE(shell.hotKeys->registered.contains(4)) << "the QR key is released";
    EXPECT_GT(shell.hotKeys->registrationCalls, calls) << "the refused key is tried again with the others";
}

TEST(AppDelegate, SettingsWindowOpensOnTheRequestedPage)
{
    Shell shell;
    // --permissions opens the settings window on that page at launch.
    shell.launch({QStringLiteral("--permissions")});
    QWidget *window = shell.delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), ShellTexts::settingsTitle);
    EXPECT_EQ(window->minimumSize(), QSize(780, 580));
    EXPECT_EQ(shell.delegate->settingsFrame()->currentPage(), SettingsPage::permissions);
    // Asking for the AI page outside the self-check mode lands on the history page.
    shell.model().setRequestedPage(SettingsPage::ai); // not offered outside the self-check mode
    EXPECT_EQ(shell.delegate->settingsFrame()->currentPage(), SettingsPage::history);
    shell.delegate->showSettings();
    // showSettings reuses the window built at launch.
    EXPECT_EQ(shell.delegate->settingsWindow(), window); // built once
}

TEST(AppDelegate, ASettingsPageIsMadeWhenItIsFirstShown)
{
    Shell shell;
    shell.launch();
    int made = 0;
    // A factory for the general page registered through the delegate, counting how often it runs.
    shell.delegate->setSettingsPage(SettingsPage::general, [&] {
        ++made;
        return new QLabel(QStringLiteral("一般のページ"));
    });
    shell.model().setRequestedPage(SettingsPage::permissions);
    shell.delegate->showSettings();
    EXPECT_EQ(made, 0) << "not made while another page shows";
    // With the window open, a requested page is shown at once, which makes it the first time.
    shell.model().setRequestedPage(SettingsPage::general);
    EXPECT_EQ(made, 1);
    ASSERT_NE(shell.delegate->settingsFrame()->pageWidget(SettingsPage::general), nullptr);
    shell.model().setRequestedPage(SettingsPage::history);
    // Going away and back, then showing the window again, does not make it a second time.
    shell.model().setRequestedPage(SettingsPage::general);
    shell.delegate->showSettings();
    EXPECT_EQ(made, 1);
}

TEST(AppDelegate, ChoosingAnItemWithoutATargetShowsTheCopiedToast)
{
    Shell shell;
    shell.launch();
    // With nothing in front there is nowhere to paste, so choosing an item only copies it and
    // shows the toast.
    shell.workspace->frontmost = std::nullopt;
    ASSERT_TRUE(shell.model().history().addHistory(Clip::fromText(QStringLiteral("abc"), QStringLiteral("t")), true));
    shell.choose = [](QMenu *menu) { return test::findMenuItem(menu, QStringLiteral("abc")); };
    shell.delegate->menus()->showNativeStatusMenu();
    ASSERT_TRUE(test::waitUntil([&] { return shell.delegate->feedback().panel() != nullptr; }));
    EXPECT_TRUE(shell.delegate->feedback().panel()->accessibleName().startsWith(QStringLiteral("コピーしました")));
}

TEST(AppDelegate, ResettingTheHistoryAsksFirst)
{
    Shell shell;
    shell.launch();
    ASSERT_TRUE(shell.model().history().addHistory(Clip::fromText(QStringLiteral("abc"), QStringLiteral("t")), true));
    shell.choose = [](QMenu *menu) { return test::findMenuItem(menu, MenuTexts::resetHistory); };
    // The first reset is answered with 1 (cancel), so the history keeps its clip; the second,
    // answered 0, empties it.
    shell.alerts->answer(1); // cancel
    shell.delegate->menus()->showNativeStatusMenu();
    ASSERT_TRUE(test::waitUntil([&] { return shell.alerts->shown.size() == 1; }));
    EXPECT_EQ(shell.model().editing().historyCount(), 1);
    shell.alerts->answer(0);
    shell.delegate->menus()->showNativeStatusMenu();
    ASSERT_TRUE(test::waitUntil([&] { return shell.alerts->shown.size() == 2; }));
    EXPECT_EQ(shell.model().editing().historyCount(), 0);
}

// The status menu's items, the settings window's keys and the palette's are
// the command actions themselves: a command disabled there is disabled in
// every place at once.
TEST(AppDelegate, MenusAndTheSettingsWindowShowTheCommandActions)
{
    Shell shell;
    shell.launch();
    CommandActions &commands = *shell.delegate->commands();
    QList<QAction *> statusItems;
    // Keeps the status menu's actions and chooses nothing, so the test can compare them with the
    // command actions.
    shell.choose = [&](QMenu *menu) {
        statusItems = menu->actions();
        return nullptr;
    };
    shell.delegate->menus()->showNativeStatusMenu();
    ASSERT_TRUE(test::waitUntil([&] { return !statusItems.isEmpty(); }));
    for (const Command command :
         {Command::showHistory, Command::templates, Command::newTemplate, Command::resetHistory, Command::ocr,
          Command::qr, Command::color, Command::image, Command::settings, Command::quit})
        EXPECT_TRUE(statusItems.contains(commands.action(command))) << int(command);
    // The status menu uses the same QAction objects, so with no history the reset item is disabled
    // there too.
    EXPECT_FALSE(commands.action(Command::resetHistory)->isEnabled()) << "no history yet";
    // The settings action's text carries its shortcut after a tab.
    EXPECT_EQ(commands.action(Command::settings)->text(), MenuTexts::settings + QStringLiteral("\t⌃,"));

    shell.delegate->showSettings();
    const QList<QAction *> windowActions = shell.delegate->settingsWindow()->actions();
    EXPECT_TRUE(windowActions.contains(commands.action(Command::settings)));
    EXPECT_TRUE(windowActions.contains(commands.action(Command::quit)));
    // forKeys maps a key sequence to the command that owns it; the palette's search key belongs to
    // no command.
    EXPECT_EQ(commands.forKeys(QKeySequence(Qt::CTRL | Qt::Key_Comma)), Command::settings);
    EXPECT_EQ(commands.forKeys(QKeySequence(Qt::CTRL | Qt::Key_Q)), Command::quit);
    EXPECT_EQ(commands.forKeys(QKeySequence(Qt::CTRL | Qt::Key_F)), std::nullopt) << "the palette's search key";
    // Hidden so the open window does not outlast the test.
    shell.delegate->settingsWindow()->hide();
}

// A menu triggers its chosen item as it closes; the command still runs once.
TEST(AppDelegate, ACommandChosenInAMenuRunsOnce)
{
    Shell shell;
    shell.launch();
    // Triggers the chosen action itself and also returns it, as a real menu does, so a delegate
    // running both would open two editors.
    shell.choose = [&](QMenu *menu) {
        QAction *chosen = test::findMenuItem(menu, MenuTexts::newTemplate);
        if (chosen)
            chosen->trigger(); // as the menu does with its chosen item
        return chosen;
    };
    shell.delegate->menus()->showNativeStatusMenu();
    ASSERT_TRUE(test::waitUntil([&] { return !shell.delegate->templateEditors().isEmpty(); }));
    // Lets any queued second run happen before counting the editors.
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.delegate->templateEditors().size(), 1);
    // Discards the editors so none is left asking about unsaved changes.
    for (const auto &editor : shell.delegate->templateEditors())
        editor->discard();
}

TEST(AppDelegate, TheStatusMenuShowsTheCaptureHotKeysAsRegistered)
{
    Shell shell;
    shell.launch();
    // Opens the status menu afresh and keeps only the capture items with their key texts. If no
    // menu appears within 2 s the list is empty and the comparison fails.
    const auto captureTexts = [&] {
        shell.menuItems.clear();
        shell.delegate->menus()->showNativeStatusMenu();
        test::waitUntil([&] { return !shell.menuItems.empty(); }, 2000);
        QStringList texts;
        if (shell.menuItems.empty())
            return texts;
        for (const QString &text : shell.menuItems.front()) {
            for (const QString &title :
                 {MenuTexts::captureText, MenuTexts::captureQR, MenuTexts::captureColor, MenuTexts::captureImage})
                if (text.startsWith(title))
                    texts << text;
        }
        return texts;
    };
    // At first text capture and QR show their keys; colour and image have none.
    EXPECT_EQ(
        captureTexts(),
        (QStringList{MenuTexts::captureText + QStringLiteral("\t⇧⌘2"), MenuTexts::captureQR + QStringLiteral("\t⇧⌘1"),
                     MenuTexts::captureColor, MenuTexts::captureImage}));

    // Changing the QR key updates its entry, and giving colour a key adds one to its entry.
    shell.delegate->changeShortcut(QStringLiteral("qr"), KeyBinding{18, 0x1800, QStringLiteral("⌃⌥1")});
    shell.delegate->changeShortcut(QStringLiteral("color"), KeyBinding{8, 0x900, QStringLiteral("⌥⌘C")});
    EXPECT_EQ(
        captureTexts(),
        (QStringList{MenuTexts::captureText + QStringLiteral("\t⇧⌘2"), MenuTexts::captureQR + QStringLiteral("\t⌃⌥1"),
                     MenuTexts::captureColor + QStringLiteral("\t⌥⌘C"), MenuTexts::captureImage}));
}

// Settings that could not be read are said at launch, with the reason in
// words, that default settings are in use and that the history's limits delete
// nothing until the user sets them (and, where changes cannot be written, that
// they are kept only until the end); a later start whose limits still stand in
// says that. The notice is the toast's text; the link's target stays as it is.
TEST(AppDelegate, SettingsThatCouldNotBeReadAreSaidAtLaunch)
{
    // Only root can give a file another owner; without it that case is skipped.
    const bool root = ::geteuid() == 0;
    // The expected notice: the unread text with the reason, plus the not-saved text where changes
    // cannot be written.
    const auto unread = [](const QString &reason, bool notSaved) {
        return ShellTexts::settingsUnread.arg(reason) + (notSaved ? ShellTexts::settingsChangesNotSaved : QString());
    };
    // The user's own record in the file, then spoilt by another program.
    const auto spoilt = [](std::function<QByteArray(const QByteArray &)> spoil) {
        // Writes a default record through SettingsStore, then rewrites the file in place with
        // spoil's bytes. False on any failure, so the case reports it could not be made.
        return [spoil](const QString &config) {
            const QString path = config + QStringLiteral("/Ostrel/Ostrel.conf");
            if (!SettingsStore::openFile(path)->savePreferences(Preferences()))
                return false;
            QFile file(path);
            if (!file.open(QIODevice::ReadWrite))
                return false;
            const QByteArray bytes = spoil(file.readAll());
            return file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size();
        };
    };
    // Each case makes the settings in a fresh config folder, then checks the launch's notice and
    // whether the limits count as not the user's.
    struct Case {
        const char *title;
        // Makes the settings in `config` (its Ostrel folder exists); false: not possible here.
        std::function<bool(const QString &config)> make;
        std::optional<QString> notice;
        int history = 0; // clips in the vault at start
    };
    const Case cases[] = {
        {"a link that leads nowhere",
         [](const QString &config) {
             // The link's target is never created, so the link leads nowhere.
             return QFile::link(config + QStringLiteral("/target"), config + QStringLiteral("/Ostrel/Ostrel.conf"));
         },
         unread(ShellTexts::settingsLinkLeadsNowhere, true)},
        {"a link to another user's file",
         [&](const QString &config) {
             const QString theirs = config + QStringLiteral("/theirs.conf");
             QSettings(theirs, QSettings::IniFormat).setValue(QStringLiteral("x"), 1);
             // The file gets another owner's id; without root the && stops before linking and the
             // case is skipped.
             return root && ::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0
                 && QFile::link(theirs, config + QStringLiteral("/Ostrel/Ostrel.conf"));
         },
         unread(ShellTexts::settingsOfAnotherUser, true)},
        {"a pipe in place of the file",
         [](const QString &config) {
             // A named pipe sits where the settings file should be.
             return ::mkfifo(QFile::encodeName(config + QStringLiteral("/Ostrel/Ostrel.conf")).constData(), 0600) == 0;
         },
         unread(ShellTexts::settingsNotOwnFile, true)},
        {"a malformed file",
         [](const QString &config) {
             QFile file(config + QStringLiteral("/Ostrel/Ostrel.conf"));
             // The section header is left unclosed.
             return file.open(QIODevice::WriteOnly) && file.write("[General\nx=1\n") > 0;
         },
         unread(ShellTexts::settingsFileMalformed, true)},
        {"merge conflict markers around the record", spoilt([](const QByteArray &file) {
             Preferences theirs;
             theirs.maxCount = 50;
             return test::spoiled::conflictMarkers(file, theirs);
         }),
         unread(ShellTexts::settingsFileMalformed, true)},
        {"a line without '='", spoilt(test::spoiled::strayLine), unread(ShellTexts::settingsFileMalformed, true)},
        {"binary junk appended", spoilt(test::spoiled::binaryJunk), unread(ShellTexts::settingsFileMalformed, true)},
        {"the record twice, the second with the limit 50", spoilt([](const QByteArray &file) {
             Preferences theirs;
             theirs.maxCount = 50;
             return test::spoiled::recordTwice(file, theirs);
         }),
         unread(ShellTexts::settingsFileMalformed, true)},
        {"a backslash ending the line before the record", spoilt(test::spoiled::backslashBeforeRecord),
         unread(ShellTexts::settingsFileMalformed, true)},
        {"a quote left open before the record", spoilt(test::spoiled::openQuoteBeforeRecord),
         unread(ShellTexts::settingsFileMalformed, true)},
        {"the user's own record beside a broken organisation-wide file",
         [](const QString &config) {
             // A broken file one level up beside a good record in the application's own folder;
             // only the application's own file decides, so no notice.
             QFile other(config + QStringLiteral("/Ostrel.conf"));
             return other.open(QIODevice::WriteOnly) && other.write("[General\n<<<<<<< HEAD\n") > 0
                 && SettingsStore::openFile(config + QStringLiteral("/Ostrel/Ostrel.conf"))
                        ->savePreferences(Preferences());
         },
         std::nullopt},
        {"no file while the history holds clips", [](const QString &) { return true; },
         unread(ShellTexts::settingsMissing, false), 3},
        {"no file and an empty history (a first start)", [](const QString &) { return true; }, std::nullopt},
        {"the mark without a record, and an empty history",
         [](const QString &config) {
             // Only the limitsStandInKey mark is in the file, with no preferences record.
             QSettings(config + QStringLiteral("/Ostrel/Ostrel.conf"), QSettings::IniFormat)
                 .setValue(SettingsStore::limitsStandInKey, QStringLiteral("recordUnreadable"));
             return true;
         },
         unread(ShellTexts::settingsMissing, false)},
        {"a record that does not decode",
         [](const QString &config) {
             // The preferences record holds text that does not decode.
             QSettings(config + QStringLiteral("/Ostrel/Ostrel.conf"), QSettings::IniFormat)
                 .setValue(SettingsStore::preferencesKey, QStringLiteral("{broken"));
             return true;
         },
         unread(ShellTexts::settingsRecordUnreadable, false)},
        {"a record written while its limits stood in",
         [](const QString &config) {
             // A record saved with the unread reason still marked, so this start says its limits
             // still stand in rather than reporting a read failure.
             return SettingsStore::openFile(config + QStringLiteral("/Ostrel/Ostrel.conf"))
                 ->savePreferences(Preferences(), SettingsStore::Unread::recordUnreadable);
         },
         ShellTexts::limitsStillStandIn},
        {"the user's own record",
         [](const QString &config) {
             return SettingsStore::openFile(config + QStringLiteral("/Ostrel/Ostrel.conf"))
                 ->savePreferences(Preferences());
         },
         std::nullopt},
    };
    // The previous location is kept so the user-scope path can be set back after the loop.
    const QString previous = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        // Points QSettings' user scope at the temporary directory, so openUserStore reads
        // config/Ostrel/Ostrel.conf.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        ASSERT_TRUE(QDir().mkpath(config.path() + QStringLiteral("/Ostrel")));
        if (!c.make(config.path())) {
            std::cout << "skipped " << c.title << ": needs root to make a file of another owner\n";
            continue;
        }
        // The hook runs before the delegate is built. It swaps in the real user store and, for
        // cases with a history, writes that many clips into the vault first.
        test::Shell shell(false, [&c](AppDelegate::Backends &backends) {
            backends.services.settings = SettingsStore::openUserStore();
            if (c.history == 0)
                return;
            QList<Clip> clips;
            for (int n = 0; n < c.history; ++n)
                clips.append(Clip::fromText(QStringLiteral("clip %1").arg(n), QString()));
            auto vault
                = Vault::open(backends.services.applicationDirectory, std::nullopt, true, backends.services.keyStore);
            ASSERT_TRUE(vault.has_value());
            ASSERT_TRUE((*vault)->apply(clips, {}).has_value());
        });
        // The notice is read from the non-empty labels of the feedback panel, if one is shown.
        QStringList shown;
        if (QWidget *panel = shell.delegate->feedback().panel()) {
            for (const QLabel *label : panel->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    shown.append(label->text());
            }
        }
        EXPECT_EQ(shown, c.notice ? QStringList{*c.notice} : QStringList{});
        EXPECT_EQ(shell.delegate->launchNoticeShown(), c.notice.has_value());
        // The launch's own change lives on; it does not make the stand-in limits the user's.
        EXPECT_TRUE(shell.model().preferences().onboarded);
        // The limits count as not the user's exactly when a notice was shown.
        EXPECT_EQ(shell.model().preferenceState().limitsStandIn(), c.notice.has_value());
        // Saves pending preferences before the next case changes the QSettings path.
        shell.model().savePendingPreferences();
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous);
}

// The settings file spoilt by another program while the application runs is
// found malformed at the next change and said as a notice, as at launch; the
// file is not written over.
TEST(AppDelegate, SettingsFoundMalformedWhileRunningAreSaid)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString previous = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    const QString path = config.path() + QStringLiteral("/Ostrel/Ostrel.conf");
    ASSERT_TRUE(QDir().mkpath(config.path() + QStringLiteral("/Ostrel")));
    Preferences mine;
    mine.maxCount = 200;
    mine.onboarded = true;
    // A record of the user's own with a limit of 200, saved before launch so the launch finds
    // nothing wrong.
    ASSERT_TRUE(SettingsStore::openFile(path)->savePreferences(mine));
    {
        test::Shell shell(false, [](AppDelegate::Backends &backends) {
            backends.services.settings = SettingsStore::openUserStore();
        });
        ASSERT_FALSE(shell.delegate->launchNoticeShown());
        // Saves anything pending from launch so the file is current before it is spoilt.
        shell.model().savePendingPreferences();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        Preferences theirs;
        theirs.maxCount = 50;
        // Another program's second record, with a limit of 50, is written into the file while the
        // application runs.
        const QByteArray bytes = test::spoiled::recordTwice(file.readAll(), theirs);
        ASSERT_TRUE(file.resize(0) && file.seek(0) && file.write(bytes) == bytes.size());
        file.close();

        // A change of the user's own makes the store read the file again when saving.
        shell.model().preferenceState().edit([](Preferences &p) { p.moveToFront = false; });
        shell.model().savePendingPreferences();
        const auto shown = [&] {
            QStringList texts;
            if (QWidget *panel = shell.delegate->feedback().panel()) {
                for (const QLabel *label : panel->findChildren<QLabel *>()) {
                    if (!label->text().isEmpty())
                        texts.append(label->text());
                }
            }
            return texts;
        };
        // The notice may come after the save returns; it waits up to 30 s for exactly the
        // malformed-file text.
        EXPECT_TRUE(
            test::waitUntil([&] { return shown() == QStringList{AppModelTexts::settingsFileMalformed}; }, 30'000))
            << shown().join(u'|').toStdString();
        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        // The spoilt bytes must still be there: the store saw the file was malformed and wrote
        // nothing.
        EXPECT_EQ(again.readAll(), bytes) << "written over";
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous);
}

// A link that leads nowhere is left as it is: the launch writes nothing
// through it, and says once in the log why the store is kept in memory.
TEST(AppDelegate, SettingsKeptInMemoryWriteNothingThroughTheLink)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString previous = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    ASSERT_TRUE(QDir().mkpath(config.path() + QStringLiteral("/Ostrel")));
    const QString target = config.path() + QStringLiteral("/target");
    // The settings path is a link to a target that does not exist.
    ASSERT_TRUE(QFile::link(target, config.path() + QStringLiteral("/Ostrel/Ostrel.conf")));
    {
        test::Shell shell(false, [](AppDelegate::Backends &backends) {
            backends.services.settings = SettingsStore::openUserStore();
        });
        QFile log(DiagnosticLog::filePath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        // The refusal is logged exactly once even though the store is used more than once.
        EXPECT_EQ(log.readAll().count("\"stage\":\"settings.store.refused\""), 1);
        Preferences changed = shell.model().preferences();
        changed.moveToFront = false;
        // A change and a save, which must stay in memory.
        shell.model().setPreferences(changed);
        shell.model().savePendingPreferences();
    }
    // Writing through the link would have created the target.
    EXPECT_FALSE(QFile::exists(target)) << "written through the link";
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous);
}

// A locked keyring keeps the store closed: the launch says so, and the history
// menu shows why instead of looking like an empty history.
TEST(AppDelegate, AClosedStoreIsShownAtLaunchAndInTheHistoryMenu)
{
    Shell shell;
    // A locked key store keeps the vault closed.
    shell.keyStore->setLocked(true);
    shell.launch();
    ASSERT_TRUE(shell.model().storageError());
    ASSERT_NE(shell.delegate->feedback().panel(), nullptr);
    const auto labels = shell.delegate->feedback().panel()->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const QLabel *label) { return label->text() == AppModelTexts::storageUnavailable; }));
    EXPECT_TRUE(shell.logText().contains(QStringLiteral("\"reason\":\"locked\""))) << shell.logText().toStdString();

    // Finds the History submenu of the status menu and picks its first item.
    shell.choose = [](QMenu *menu) {
        QMenu *history = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == MenuTexts::history)
                history = action->menu();
        return history && !history->actions().isEmpty() ? history->actions().first() : nullptr;
    };
    QStringList historyItems;
    const auto chooser = shell.choose;
    // Wraps that choice to record the item's text and check it is enabled, so the entry can be
    // chosen.
    shell.choose = [&](QMenu *menu) {
        QAction *chosen = chooser(menu);
        if (chosen) {
            historyItems << chosen->text();
            EXPECT_TRUE(chosen->isEnabled());
        }
        return chosen;
    };
    // General is requested before any settings window exists.
    shell.model().setRequestedPage(SettingsPage::general);
    ASSERT_EQ(shell.delegate->settingsWindow(), nullptr);
    shell.delegate->menus()->showNativeHistoryMenu();
    ASSERT_TRUE(test::waitUntil([&] { return !shell.menuItems.empty(); }));
    // The history shows one item, the storage-unavailable text, instead of looking empty.
    EXPECT_EQ(historyItems, QStringList{AppModelTexts::storageUnavailable});
    ASSERT_TRUE(test::waitUntil([&] { return shell.delegate->settingsWindow() != nullptr; }));
    // Choosing that item opens settings on the permissions page, overriding the general page asked
    // for before.
    EXPECT_EQ(shell.model().requestedPage(), SettingsPage::permissions);
}

TEST(AppDelegate, TheModelWorksThroughTheLinkFetcherTheShellIsGiven)
{
    Shell shell;
    shell.launch();
    const QString address = QStringLiteral("https://example.org/a");
    shell.model().previewState().fetchLink(Clip::fromText(address, QStringLiteral("test")));
    // The model used the fetcher the shell gave, and because that fetcher never answers, the link
    // stays loading.
    EXPECT_EQ(shell.links->requested, QList<QUrl>{QUrl(address)});
    EXPECT_TRUE(shell.model().previewState().linkLoading());
}

// The web engine (about a second and 100 MB) starts with the first web preview,
// never at launch: after launch its module is not loaded, no engine library is
// mapped and no engine process runs (the shell's libraries do not link it).
TEST(AppDelegate, LaunchStartsNoWebEngine)
{
    // The loader is installed as the application would, so a launch that touched it would move it
    // out of notLoaded.
    WebPreviewLoader::install({.services = ViewServices::withDialogs({}, {}, std::make_shared<QtScheduler>())});
    Shell shell;
    shell.launch();
    // Lets queued work from launch run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(WebPreviewLoader::state(), WebPreviewLoader::State::notLoaded);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    // No engine library is mapped into this process.
    EXPECT_FALSE(maps.readAll().contains("libQt6WebEngine"));
    QDir proc(QStringLiteral("/proc"));
    const QString self = QString::number(QCoreApplication::applicationPid());
    // Checks every process whose parent is this one; a status file that cannot be opened, such as
    // one for a process that has ended, is skipped.
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(proc.filePath(pid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(status.readAll());
        if (text.contains(QStringLiteral("\nPPid:\t") + self + QLatin1Char('\n'))) {
            EXPECT_FALSE(text.contains(QStringLiteral("QtWebEngineProc"))) << pid.toStdString();
        }
    }
}

// The hover preview of a menu run in the shell: the panel beside the
// highlighted row of an open submenu, the keep rule when the menu closes over
// the preview, Return over the preview, and closePanels.
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/QuitGuard.h"
#include "app/shell/menus/MenuTexts.h"
#include "app/shell/panels/MenuHoverPreview.h"
#include "app/shell/panels/PreviewPanel.h"
#include "app/views/previews/WebPreviewParts.h"
#include "core/layout/PanelLayout.h"

#include "TestSupport.h"
#include "fixtures/TestShell.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

using namespace ostrel;

namespace {

struct MenuRun {
    int madeContents = 0;
    int buttonClicks = 0;
    QPointer<QPushButton> button;
    // The card the panel shows; absent: one big button.
    std::function<QWidget *()> makeCard;
    test::Shell shell{false, [this](AppDelegate::Backends &backends) {
                          backends.previewContent = [this](AppModel &) -> QWidget * {
                              ++madeContents;
                              if (makeCard)
                                  return makeCard();
                              button = new QPushButton(QStringLiteral("card"));
                              button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
                              QObject::connect(button, &QPushButton::clicked, [this] { ++buttonClicks; });
                              return button.data();
                          };
                      }};
    double now = 10;
    QPointF pointer{5, 5};

    // `newestText`: the text of the newest clip (the first of the history menu).
    explicit MenuRun(std::function<QWidget *()> card = {}, const QString &newestText = {}) : makeCard(std::move(card))
    {
        // What the window system reported of an earlier run's windows and has
        // not been delivered yet (their activations, then the application's
        // deactivation as they went) is delivered now: inside this run's menu
        // it would make the application inactive, and Qt closes every pop-up
        // menu then.
        QWindowSystemInterface::flushWindowSystemEvents();
        shell.delegate->menus()->setClock([this] { return now; });
        shell.delegate->menus()->setTestPointer([this] { return pointer; });
        QList<Clip> clips;
        for (int n = 1; n <= 3; ++n) {
            const QString text = n == 3 && !newestText.isEmpty() ? newestText : QStringLiteral("clip %1").arg(n);
            Clip clip = Clip::fromText(text, QStringLiteral("test"));
            clip.usedAt = Timestamp{double(n)};
            clips.append(clip);
        }
        shell.delegate->model()->commit(clips);
    }
    AppDelegate &delegate() { return *shell.delegate; }
    PreviewPanel &panel() { return *delegate().menus()->previewPanel(); }
    void ticks(double seconds)
    {
        for (double end = now + seconds; now + 0.035 <= end + 1e-9;) {
            now += 0.035;
            delegate().menus()->menuHover()->tick();
        }
    }
    // Opens the status menu and, inside its run, the history submenu with its
    // first clip highlighted and the pointer on that row; then runs `inside`.
    void openOnFirstClip(const std::function<QAction *(QMenu *root, QMenu *history, QRect row)> &inside)
    {
        delegate().menus()->setMenuRunner([this, inside](QMenu *root, QPoint position) -> QAction * {
            root->popup(position);
            QAction *historyItem = nullptr;
            for (QAction *action : root->actions()) {
                if (action->text() == MenuTexts::history)
                    historyItem = action;
            }
            root->setActiveAction(historyItem); // opens the submenu
            QMenu *history = historyItem->menu();
            EXPECT_TRUE(history->isVisible());
            QAction *first = history->actions().first();
            const QRect local = history->actionGeometry(first);
            const QRect row(history->mapToGlobal(local.topLeft()), local.size());
            pointer = row.center();
            history->setActiveAction(first);
            return inside(root, history, row);
        });
        delegate().menus()->presentNativeMenu(NativeMenus::makeStatusMenu(delegate().menuContent()), false, 3);
    }
};

// Runs one test of this program again in a child whose offscreen platform has
// the screens `screens` (JSON) describes, with `marker` set so that the child
// runs the test itself; whether it passed.
::testing::AssertionResult passesOnScreens(const char *screens, const char *marker, const char *test)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(screens) < 0)
        return ::testing::AssertionFailure() << "the screens' file could not be written";
    file.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
    if (!child.waitForFinished(120000))
        return ::testing::AssertionFailure() << "the child run did not end";
    const QByteArray output = child.readAll();
    if (child.exitCode() != 0 || !output.contains("[  PASSED  ] 1 test"))
        return ::testing::AssertionFailure() << output.constData();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(MenuPreview, ThePanelShowsBesideTheRowAfterTheDwellAndStaysWhenTheMenuClosesOverIt)
{
    MenuRun run;
    EXPECT_EQ(run.madeContents, 1) << "the panel's content comes from the factory, once";
    bool checked = false;
    run.openOnFirstClip([&](QMenu *, QMenu *, QRect row) -> QAction * {
        run.ticks(0.105);
        EXPECT_FALSE(run.panel().isVisible()) << "shown before the dwell";
        run.ticks(0.07);
        EXPECT_TRUE(run.panel().isVisible());
        const std::optional<Clip> &preview = run.delegate().model()->previewState().preview();
        EXPECT_TRUE(preview && preview->text == QStringLiteral("clip 3"));
        const QRect frame = run.panel().geometry();
        // Beside the row, at least 6 points away (beyond the menus where the
        // room beside the row is a menu), its top on the row's top.
        const bool right = frame.left() >= row.left() + row.width() + 6;
        const bool left = frame.left() + frame.width() + 6 <= row.left();
        EXPECT_TRUE(right || left) << frame.left() << " row " << row.left() << "+" << row.width();
        EXPECT_EQ(frame.top(), row.top());
        EXPECT_FALSE(frame.intersects(row));
        for (const QRectF &menu : MenuPresenter::menuWindowFrames())
            EXPECT_FALSE(frame.intersects(menu.toAlignedRect())) << "over a menu";
        // The pointer moves onto the preview; the menu clears its highlight.
        run.pointer = frame.center();
        run.ticks(0.5);
        EXPECT_TRUE(run.panel().isVisible());
        EXPECT_TRUE(run.delegate().menus()->menuHover()->previewHovered());
        EXPECT_TRUE(run.delegate().model()->previewState().previewPointerActive());
        checked = true;
        return nullptr; // the menu closes with the pointer on the preview
    });
    ASSERT_TRUE(checked);
    EXPECT_TRUE(run.delegate().menus()->standaloneMenuPreview());
    EXPECT_TRUE(run.delegate().model()->previewState().previewPinned());
    EXPECT_TRUE(run.panel().isVisible());
    // closePanels, twice: everything cleared, nothing fails.
    run.delegate().menus()->closePanels();
    run.delegate().menus()->closePanels();
    EXPECT_FALSE(run.panel().isVisible());
    EXPECT_FALSE(run.delegate().menus()->standaloneMenuPreview());
    EXPECT_FALSE(run.delegate().model()->previewState().previewPinned());
    // The selection clears at the next turn of the event loop.
    EXPECT_TRUE(test::waitUntil([&] { return !run.delegate().model()->previewState().preview(); }));
}

TEST(MenuPreview, ClosingAwayFromThePreviewClosesIt)
{
    MenuRun run;
    run.openOnFirstClip([&](QMenu *, QMenu *, QRect) -> QAction * {
        run.ticks(0.2);
        EXPECT_TRUE(run.panel().isVisible());
        return nullptr; // closed with the pointer on the row
    });
    EXPECT_FALSE(run.panel().isVisible());
    EXPECT_FALSE(run.delegate().menus()->standaloneMenuPreview());
}

// Return over the preview chooses the previewed clip; it is pasted once the
// menu has closed.
TEST(MenuPreview, ReturnOverThePreviewPastesThePreviewedClipAfterTheMenuCloses)
{
    MenuRun run;
    run.openOnFirstClip([&](QMenu *, QMenu *history, QRect) -> QAction * {
        run.ticks(0.2);
        run.pointer = run.panel().geometry().center();
        run.ticks(0.035);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(history, &enter);
        EXPECT_TRUE(run.shell.pasteboard->types().isEmpty() || !run.shell.pasteboard->data(0, PasteboardType::string))
            << "copied before the menu closed";
        return nullptr;
    });
    const auto text = run.shell.pasteboard->data(0, PasteboardType::string);
    ASSERT_TRUE(text);
    EXPECT_EQ(QString::fromUtf8(*text), QStringLiteral("clip 3"));
    EXPECT_FALSE(run.panel().isVisible());
}

// The preview left open after a menu: Return pastes the previewed clip and
// closes the panel; Return with a modifier does nothing; Escape closes.
TEST(MenuPreview, KeysOfThePreviewLeftOpen)
{
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool pastes;
        bool closes;
    } cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, true, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, true},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false, false},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, false, true},
        {"a letter", Qt::Key_A, Qt::NoModifier, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuRun run;
        run.openOnFirstClip([&](QMenu *, QMenu *, QRect) -> QAction * {
            run.ticks(0.2);
            run.pointer = run.panel().geometry().center();
            run.ticks(0.035);
            return nullptr;
        });
        ASSERT_TRUE(run.delegate().menus()->standaloneMenuPreview());
        QKeyEvent key(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(&run.panel(), &key);
        const auto text = run.shell.pasteboard->data(0, PasteboardType::string);
        EXPECT_EQ(text.has_value(), c.pastes);
        if (text) {
            EXPECT_EQ(QString::fromUtf8(*text), QStringLiteral("clip 3"));
        }
        EXPECT_EQ(!run.panel().isVisible(), c.closes);
        run.delegate().menus()->closePanels();
    }
}

// The preview beside a menu, and left open on its own after it, holds the
// paste target until it closes. Closed without a paste (Escape, the pointer
// gone from it, a press elsewhere, its clip deleted or the history cleared, the
// panels closed), the window that came to the front while the menu was open is
// the target of the next paste (a row of the history window); Return pastes
// into the application in front when the menu opened, which stays the target.
TEST(MenuPreview, ThePreviewHoldsThePasteTargetUntilItCloses)
{
    enum class End { escape, pointerAway, pressElsewhere, clipDeleted, historyCleared, panelsClosed, returnKey };
    struct Case {
        const char *name;
        End end;
        // Return is pressed over the preview while the menu is open.
        bool returnBesideTheMenu = false;
    };
    const Case cases[] = {
        {"Escape", End::escape},
        {"the pointer gone from it", End::pointerAway},
        {"a press elsewhere", End::pressElsewhere},
        {"its clip deleted", End::clipDeleted},
        {"the history cleared", End::historyCleared},
        {"the panels closed", End::panelsClosed},
        {"Return", End::returnKey},
        {"Return beside the menu", End::returnKey, true},
    };
    const RunningApplication editor{4242, QStringLiteral("gedit"), QStringLiteral("Editor"), 7};
    const RunningApplication chat{5151, QStringLiteral("chat"), QStringLiteral("Chat"), 8};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuRun run;
        AppModel &model = *run.delegate().model();
        MenuPresenter &menus = *run.delegate().menus();
        FakeWorkspace &workspace = *run.shell.workspace;
        workspace.frontmost = editor;
        workspace.windows = {editor, chat};
        // Named active while the input focus stays in the editor: the hold is
        // what is looked at here (the focus in another window ends the
        // preview left open, see AnotherWindowInFrontEndsThePreviewLeftOpen).
        const auto chatComesUp = [&] {
            workspace.frontmost = chat;
            workspace.focus = editor;
            Q_EMIT workspace.applicationActivated(chat);
        };
        run.openOnFirstClip([&](QMenu *, QMenu *history, QRect) -> QAction * {
            QCoreApplication::processEvents(); // as the open menu does
            run.ticks(0.2);
            EXPECT_TRUE(run.panel().isVisible());
            run.pointer = run.panel().geometry().center();
            run.ticks(0.035);
            chatComesUp();
            if (c.returnBesideTheMenu) {
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(history, &enter);
            }
            return nullptr; // closes over the preview
        });
        const bool pastes = c.end == End::returnKey;
        if (!c.returnBesideTheMenu) {
            ASSERT_TRUE(menus.standaloneMenuPreview());
            QCoreApplication::processEvents(); // past the turn in which the menu closed
            EXPECT_EQ(model.previousApplication(), editor) << "changed while the preview was open";
            const std::optional<Clip> previewed = model.previewState().preview();
            ASSERT_TRUE(previewed);
            const QPoint outside = run.panel().geometry().bottomRight() + QPoint(40, 40);
            switch (c.end) {
            case End::escape:
            case End::returnKey: {
                QKeyEvent key(QEvent::KeyPress, c.end == End::escape ? Qt::Key_Escape : Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(&run.panel(), &key);
                break;
            }
            case End::pointerAway: {
                run.pointer = outside;
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(&run.panel(), &leave);
                break;
            }
            case End::pressElsewhere: run.shell.pointerMonitor->press(outside); break;
            case End::clipDeleted: model.editing().remove(*previewed); break;
            case End::historyCleared: model.editing().clearHistory(); break;
            case End::panelsClosed: menus.closePanels(); break;
            }
        }
        ASSERT_TRUE(test::waitUntil([&] { return !menus.isMenuOpen(); }));
        EXPECT_FALSE(run.panel().isVisible());
        if (pastes) {
            ASSERT_TRUE(test::waitUntil([&] { return run.shell.keys->pastes.size() == 1; }));
            EXPECT_EQ(run.shell.keys->pastes.first(), editor);
        }
        const RunningApplication target = pastes ? editor : chat;
        EXPECT_EQ(model.previousApplication(), target);

        // A row of the history window pastes.
        const qsizetype before = run.shell.keys->pastes.size();
        ASSERT_TRUE(model.copy(Clip::fromText(QStringLiteral("later"), QStringLiteral("test")), {.paste = true}));
        ASSERT_TRUE(test::waitUntil([&] { return run.shell.keys->pastes.size() == before + 1; }));
        EXPECT_EQ(run.shell.keys->pastes.last(), target);
    }
}

// The preview left open after a menu takes the keys while the pointer rests
// on it and pastes into the window the menu was opened over. Once another
// window is in front, since the menu closed or already while it was open
// (another application activated, or the input focus in another
// application's window without an activation, as under its keyboard grab),
// it closes and gives the keys back: they reach that window, and Return never
// pastes into the one the user left. This application's own windows, the
// focus staying where it was and the editor coming back leave it open.
TEST(MenuPreview, AnotherWindowInFrontEndsThePreviewLeftOpen)
{
    const RunningApplication editor{4242, QStringLiteral("gedit"), QStringLiteral("Editor"), 7};
    const RunningApplication dialog{5151, QStringLiteral("zenity"), QStringLiteral("Zenity"), 8};
    const RunningApplication own{QCoreApplication::applicationPid(), QStringLiteral("ostrel"), QStringLiteral("Ostrel"),
                                 9};
    enum class Way { activated, focused, focusedThenReturnAtOnce };
    struct Case {
        const char *name;
        Way way;
        std::optional<RunningApplication> comes;
        bool ends;
        // The window comes while the menu is still open.
        bool duringTheMenu = false;
    };
    const Case cases[] = {
        {"another application activated", Way::activated, dialog, true},
        {"the focus in another application's window", Way::focused, dialog, true},
        {"Return at once after the focus went to another application's window", Way::focusedThenReturnAtOnce, dialog,
         true},
        {"another application activated while the menu was open", Way::activated, dialog, true, true},
        {"the focus in another application's window while the menu was open", Way::focused, dialog, true, true},
        {"this application's window activated", Way::activated, own, false},
        {"the focus in this application's window", Way::focused, own, false},
        {"the focus in this application's window while the menu was open", Way::focused, own, false, true},
        {"the focus on no application's window", Way::focused, std::nullopt, false},
        {"the focus still in the editor", Way::focused, editor, false},
        {"the editor activated again", Way::activated, editor, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuRun run;
        AppModel &model = *run.delegate().model();
        MenuPresenter &menus = *run.delegate().menus();
        FakeWorkspace &workspace = *run.shell.workspace;
        workspace.frontmost = editor;
        workspace.windows = {editor, dialog};
        const auto comes = [&] {
            if (c.way == Way::activated) {
                if (c.comes != editor)
                    workspace.frontmost = c.comes;
                Q_EMIT workspace.applicationActivated(*c.comes);
            } else {
                workspace.focus = c.comes;
            }
        };
        run.openOnFirstClip([&](QMenu *, QMenu *, QRect) -> QAction * {
            QCoreApplication::processEvents(); // as the open menu does
            run.ticks(0.2);
            run.pointer = run.panel().geometry().center();
            run.ticks(0.035);
            if (c.duringTheMenu)
                comes();
            return nullptr; // closes over the preview, which stays
        });
        ASSERT_TRUE(menus.standaloneMenuPreview());
        QCoreApplication::processEvents(); // past the turn in which the menu closed
        if (menus.standaloneMenuPreview()) {
            Q_EMIT run.panel().pointerEntered();
            ASSERT_TRUE(run.panel().takesKeys()) << "the pointer rests on it";
        }
        if (!c.duringTheMenu)
            comes();
        const int looks = workspace.focusedLooks;
        if (c.way == Way::focusedThenReturnAtOnce) {
            // Before the next look at the focus: the key itself looks.
            ASSERT_TRUE(menus.standaloneMenuPreview());
        } else if (c.ends) {
            ASSERT_TRUE(test::waitUntil([&] { return !menus.standaloneMenuPreview(); }, 10000));
        } else {
            // Until the focus has been looked at twice more.
            ASSERT_TRUE(test::waitUntil([&] { return workspace.focusedLooks >= looks + 2; }, 10000));
        }
        const auto endedAsItShould = [&] {
            EXPECT_EQ(run.panel().isVisible(), !c.ends);
            EXPECT_EQ(run.panel().takesKeys(), !c.ends) << "the keys go back to the window in front";
            EXPECT_EQ(menus.isMenuOpen(), !c.ends);
        };
        if (c.way != Way::focusedThenReturnAtOnce)
            endedAsItShould();

        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&run.panel(), &key);
        QCoreApplication::processEvents();
        if (c.way == Way::focusedThenReturnAtOnce)
            endedAsItShould();
        if (c.ends) {
            EXPECT_TRUE(run.shell.keys->pastes.isEmpty());
            EXPECT_FALSE(run.shell.pasteboard->data(0, PasteboardType::string)) << "Return still copied the clip";
            if (c.way == Way::activated) {
                EXPECT_EQ(model.previousApplication(), dialog);
            }
        } else {
            ASSERT_TRUE(test::waitUntil([&] { return run.shell.keys->pastes.size() == 1; }));
            EXPECT_EQ(run.shell.keys->pastes.first(), editor);
        }
        menus.closePanels();
    }
}

// The keys the preview left open takes through its grab once another window
// holds the focus are that window's, the first one too: each key looks at the
// focus before it acts, and a key that finds another window there, whether it
// names an application or not, ends the preview; that key and every one that
// reaches the panel after it are typed again, with their modifiers, into that
// window while it holds the focus, and Return pastes nothing. Where the focus
// is in no window, or has left the window too, nothing is typed anywhere.
TEST(MenuPreview, KeysTypedAfterAnotherWindowTookTheFocusAreTypedIntoIt)
{
    const RunningApplication editor{4242, QStringLiteral("gedit"), QStringLiteral("Editor"), 7};
    const RunningApplication nameless{0, {}, {}, 11};
    const RunningApplication dialog{5151, QStringLiteral("zenity"), QStringLiteral("Zenity"), 8};
    struct Case {
        const char *name;
        std::optional<RunningApplication> comes;
        // The keys come after the watch's own look ended the preview (they
        // reached the grab before it let go).
        bool afterTheLook;
        // Where the keys go when they are typed again.
        Workspace::KeyboardInput keyboard;
        bool typedAgain;
    };
    const Case cases[] = {
        {"a window naming nothing, typed into at once", nameless, false, Workspace::KeyboardInput::reachesWindow, true},
        {"another application's window, typed into at once", dialog, false, Workspace::KeyboardInput::reachesWindow,
         true},
        {"a window naming nothing, the keys after the look", nameless, true, Workspace::KeyboardInput::reachesWindow,
         true},
        {"the focus gone from that window too", nameless, false, Workspace::KeyboardInput::focusElsewhere, false},
    };
    // n, a, Shift+N, Return, as the X server tells them.
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keycode;
        quint32 state;
        const char *text;
    };
    const Key keys[] = {{Qt::Key_N, Qt::NoModifier, 57, 0, "n"},
                        {Qt::Key_A, Qt::NoModifier, 38, 0, "a"},
                        {Qt::Key_N, Qt::ShiftModifier, 57, 1, "N"},
                        {Qt::Key_Return, Qt::NoModifier, 36, 0, "\r"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuRun run;
        MenuPresenter &menus = *run.delegate().menus();
        FakeWorkspace &workspace = *run.shell.workspace;
        workspace.frontmost = editor;
        workspace.windows = {editor, dialog};
        run.openOnFirstClip([&](QMenu *, QMenu *, QRect) -> QAction * {
            QCoreApplication::processEvents(); // as the open menu does
            run.ticks(0.2);
            run.pointer = run.panel().geometry().center();
            run.ticks(0.035);
            return nullptr; // closes over the preview, which stays
        });
        QCoreApplication::processEvents(); // past the turn in which the menu closed
        ASSERT_TRUE(menus.standaloneMenuPreview());
        Q_EMIT run.panel().pointerEntered();
        ASSERT_TRUE(run.panel().takesKeys());

        workspace.focus = c.comes;
        if (c.afterTheLook) {
            ASSERT_TRUE(test::waitUntil([&] { return !menus.standaloneMenuPreview(); }, 10000));
        }
        workspace.keyboard = c.keyboard;
        QList<TypedKey> sent;
        for (const Key &k : keys) {
            QKeyEvent event(QEvent::KeyPress, k.key, k.modifiers, k.keycode, 0, k.state, QString::fromLatin1(k.text));
            QApplication::sendEvent(&run.panel(), &event);
            sent.append(TypedKey{k.keycode, k.state});
            // The first key already ends it.
            EXPECT_FALSE(menus.standaloneMenuPreview());
            EXPECT_FALSE(run.panel().isVisible());
            EXPECT_FALSE(run.panel().takesKeys());
        }
        QCoreApplication::processEvents();
        if (c.typedAgain) {
            EXPECT_EQ(run.shell.keys->retypedKeys, sent);
        } else {
            EXPECT_TRUE(run.shell.keys->retypedKeys.isEmpty());
        }
        EXPECT_TRUE(run.shell.keys->pastes.isEmpty());
        EXPECT_FALSE(run.shell.pasteboard->data(0, PasteboardType::string)) << "Return copied the clip";
        menus.closePanels();
    }
}

// A menu or the palette opened while the preview of the last menu stands
// alone: the preview's hold ends first, and the application in front as they
// open is their target, not one activated while the preview stood.
TEST(MenuPreview, WhatOpensOverThePreviewLeftOpenTakesTheApplicationInFrontAsItsTarget)
{
    const RunningApplication editor{4242, QStringLiteral("gedit"), QStringLiteral("Editor"), 7};
    const RunningApplication chat{5151, QStringLiteral("chat"), QStringLiteral("Chat"), 8};
    const RunningApplication browser{6161, QStringLiteral("browser"), QStringLiteral("Browser"), 9};
    for (const bool palette : {false, true}) {
        SCOPED_TRACE(palette ? "the palette" : "a menu");
        MenuRun run;
        AppModel &model = *run.delegate().model();
        FakeWorkspace &workspace = *run.shell.workspace;
        workspace.frontmost = editor;
        run.openOnFirstClip([&](QMenu *, QMenu *, QRect) -> QAction * {
            QCoreApplication::processEvents(); // as the open menu does
            run.ticks(0.2);
            run.pointer = run.panel().geometry().center();
            run.ticks(0.035);
            // Named active while the input focus stays in the editor, which
            // keeps the preview open.
            workspace.frontmost = chat;
            workspace.focus = editor;
            Q_EMIT workspace.applicationActivated(chat);
            return nullptr; // closes over the preview, which stays
        });
        ASSERT_TRUE(run.delegate().menus()->standaloneMenuPreview());
        QCoreApplication::processEvents(); // past the turn in which the menu closed
        ASSERT_TRUE(run.delegate().menus()->standaloneMenuPreview());
        workspace.frontmost = browser; // in front, not reported yet
        std::optional<RunningApplication> target;
        if (palette) {
            run.delegate().palette()->togglePanel(true, false, false, QPoint(100, 100));
            ASSERT_TRUE(run.delegate().palette()->isVisible());
            target = model.previousApplication();
            run.delegate().menus()->closePanels();
        } else {
            run.delegate().menus()->setMenuRunner([&](QMenu *, QPoint) -> QAction * {
                target = model.previousApplication();
                return nullptr;
            });
            run.delegate().menus()->presentNativeMenu(NativeMenus::makeStatusMenu(run.delegate().menuContent()), false,
                                                      3);
        }
        EXPECT_EQ(target, browser);
    }
}

// A click anywhere outside the panel closes the preview left open; a click on
// it, or while a menu is open (the menu decides), does not.
TEST(MenuPreview, AClickElsewhereClosesThePanels)
{
    MenuRun run;
    EXPECT_TRUE(run.shell.pointerMonitor->running) << "the monitor starts at launch";
    run.openOnFirstClip([&](QMenu *, QMenu *, QRect) -> QAction * {
        run.ticks(0.2);
        run.pointer = run.panel().geometry().center();
        run.ticks(0.035);
        run.shell.pointerMonitor->press(QPoint(1, 1));
        EXPECT_TRUE(run.panel().isVisible()) << "closed by a click while the menu was open";
        return nullptr;
    });
    ASSERT_TRUE(run.delegate().menus()->standaloneMenuPreview());
    run.shell.pointerMonitor->press(run.panel().geometry().center());
    EXPECT_TRUE(run.panel().isVisible());
    run.shell.pointerMonitor->press(run.panel().geometry().bottomRight() + QPoint(3, 3), Qt::RightButton);
    EXPECT_FALSE(run.panel().isVisible());
    EXPECT_FALSE(run.delegate().menus()->standaloneMenuPreview());
}

// Two screens of different sizes side by side (the offscreen platform with a
// configuration file, in a child run of this test): the preview of a row on the
// second screen lies on that screen, beside the row.
TEST(MenuPreview, OnTwoScreensThePreviewStaysOnTheScreenOfItsRow)
{
    if (QGuiApplication::screens().size() < 2) {
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("OSTREL_TWO_SCREENS")) << "the two screens were not made";
        EXPECT_TRUE(passesOnScreens(R"({"screens": [
            {"name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "right", "x": 800, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
        ]})",
                                    "OSTREL_TWO_SCREENS",
                                    "MenuPreview.OnTwoScreensThePreviewStaysOnTheScreenOfItsRow"));
        return;
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *right = screens.at(1)->geometry().x() > 0 ? screens.at(1) : screens.at(0);
    ASSERT_EQ(right->geometry(), QRect(800, 0, 1024, 768));
    // The menu opens near the right screen's right edge: the row's preview
    // goes to its left, on the same screen.
    for (const QPoint origin : {QPoint(1300, 500), QPoint(820, 40)}) {
        SCOPED_TRACE(testing::Message() << origin.x() << "," << origin.y());
        MenuRun run;
        QCursor::setPos(origin);
        bool checked = false;
        run.openOnFirstClip([&](QMenu *, QMenu *, QRect row) -> QAction * {
            run.ticks(0.2);
            EXPECT_TRUE(run.panel().isVisible());
            const QRect frame = run.panel().geometry();
            EXPECT_TRUE(right->availableGeometry().adjusted(8, 8, -8, -8).contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
            EXPECT_FALSE(frame.intersects(row));
            EXPECT_TRUE(frame.left() >= row.left() + row.width() + 6 || frame.left() + frame.width() + 6 <= row.left());
            for (const QRectF &menu : MenuPresenter::menuWindowFrames())
                EXPECT_FALSE(frame.intersects(menu.toAlignedRect())) << "over a menu";
            checked = true;
            return nullptr;
        });
        EXPECT_TRUE(checked);
    }
}

namespace {
void click(QMenu *menu, QPointF global, QEvent::Type type)
{
    QMouseEvent event(type, menu->mapFromGlobal(global), global, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &event);
}
} // namespace

// A click on a button of the preview presses it while the menu stays open; a
// press still queued when the menu closes does nothing.
TEST(MenuPreview, AButtonOfThePreviewWorksWhileTheMenuStaysOpenAndNotAfter)
{
    for (const bool menuStaysOpen : {true, false}) {
        SCOPED_TRACE(menuStaysOpen ? "menu open" : "menu closed first");
        MenuRun run;
        run.openOnFirstClip([&](QMenu *, QMenu *history, QRect) -> QAction * {
            run.ticks(0.2);
            const QPointF onPreview = run.panel().geometry().center();
            run.pointer = onPreview;
            run.ticks(0.035);
            click(history, onPreview, QEvent::MouseButtonPress);
            click(history, onPreview, QEvent::MouseButtonRelease);
            EXPECT_TRUE(history->isVisible()) << "the click on the preview closed the menu";
            if (menuStaysOpen) {
                QCoreApplication::processEvents();
                EXPECT_EQ(run.buttonClicks, 1);
            }
            return nullptr;
        });
        QCoreApplication::processEvents();
        EXPECT_EQ(run.buttonClicks, menuStaysOpen ? 1 : 0);
    }
}

// The menu opened at points across a wide screen (the offscreen platform with
// a configuration file, in a child run of this test): wherever the history
// submenu opens, to the right of its menu or, near the right edge, to its
// left, the preview beside its row covers no open menu. Among these are menus
// where the room on the right of the submenu's row is the menu itself.
TEST(MenuPreview, ThePreviewBesideTheSubmenuCoversNoOpenMenu)
{
    if (!qEnvironmentVariableIsSet("OSTREL_WIDE_SCREEN")) {
        EXPECT_TRUE(passesOnScreens(R"({"screens": [
            {"name": "wide", "x": 0, "y": 0, "width": 1600, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
        ]})",
                                    "OSTREL_WIDE_SCREEN", "MenuPreview.ThePreviewBesideTheSubmenuCoversNoOpenMenu"));
        return;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry(), QRect(0, 0, 1600, 900));
    const QRect inner = screen->availableGeometry().adjusted(8, 8, -8, -8);
    int openedLeft = 0;
    int besideTheRowCoversTheMenu = 0;
    for (int x = 600; x <= 1560; x += 40) {
        const QPoint origin(x, 120);
        SCOPED_TRACE(testing::Message() << "menu at " << origin.x() << "," << origin.y());
        MenuRun run({}, QStringLiteral("a clip with a longer text, for a history menu of some width"));
        QCursor::setPos(origin);
        run.openOnFirstClip([&](QMenu *root, QMenu *history, QRect row) -> QAction * {
            run.ticks(0.2);
            EXPECT_TRUE(run.panel().isVisible());
            const QRect frame = run.panel().geometry();
            for (const QRectF &menu : MenuPresenter::menuWindowFrames())
                EXPECT_FALSE(frame.intersects(menu.toAlignedRect()))
                    << "preview " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
                    << " menu " << menu.x() << "," << menu.y() << " " << menu.width() << "x" << menu.height();
            EXPECT_TRUE(inner.contains(frame));
            if (history->geometry().x() < root->geometry().x())
                ++openedLeft;
            // Where the preview would stand beside the row alone.
            const QRectF reference = screen->geometry();
            const QRect besideRow
                = ScreenSpace::toQt(
                      PreviewLayout::frame(ScreenSpace::fromQt(QRectF(screen->availableGeometry()), reference),
                                           ScreenSpace::fromQt(QRectF(row), reference), QSizeF(360, 400)),
                      reference)
                      .toAlignedRect();
            if (besideRow.intersects(root->geometry()))
                ++besideTheRowCoversTheMenu;
            return nullptr;
        });
    }
    EXPECT_GT(openedLeft, 0) << "the submenu never opened to the left";
    EXPECT_GT(besideTheRowCoversTheMenu, 0) << "no menu where the preview beside the row would cover it";
}

// The preview lies over the menu where no place beside the menus is left: the
// pointer's move, press and release there are the preview's. The item
// beneath is neither highlighted nor chosen; the press closes the menu as a
// press outside it does, and the preview under the pointer stays.
TEST(MenuPreview, APressOnThePreviewWhereItLiesOverTheMenuIsThePreviews)
{
    int triggered = 0;
    bool checked = false;
    MenuRun run([] { return new QLabel(QStringLiteral("text of the clip")); });
    run.openOnFirstClip([&](QMenu *root, QMenu *history, QRect) -> QAction * {
        QCoreApplication::processEvents(); // as the open menu does
        run.ticks(0.2);
        EXPECT_TRUE(run.panel().isVisible());
        QAction *historyItem = root->activeAction();
        // The first item below 履歴 that runs a command.
        QAction *below = nullptr;
        const QList<QAction *> actions = root->actions();
        for (qsizetype i = actions.indexOf(historyItem) + 1; i < actions.size() && !below; ++i) {
            if (!actions[i]->isSeparator() && !actions[i]->menu() && actions[i]->isEnabled())
                below = actions[i];
        }
        if (!below) {
            ADD_FAILURE() << "no item below 履歴";
            return nullptr;
        }
        QObject::connect(below, &QAction::triggered, [&] { ++triggered; });
        const QRect local = root->actionGeometry(below);
        const QPoint point = root->mapToGlobal(local.center());
        run.panel().setGeometry(QRect(point - QPoint(60, 60), QSize(200, 200)));
        run.pointer = point;
        run.ticks(0.035);
        EXPECT_TRUE(run.delegate().menus()->menuHover()->previewHovered());
        QMouseEvent move(QEvent::MouseMove, history->mapFromGlobal(QPointF(point)), QPointF(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(history, &move);
        EXPECT_EQ(root->activeAction(), historyItem) << "the item beneath the preview was highlighted";
        click(history, point, QEvent::MouseButtonPress);
        click(history, point, QEvent::MouseButtonRelease);
        QCoreApplication::processEvents();
        EXPECT_FALSE(root->isVisible()) << "the press did not close the menu";
        checked = true;
        return nullptr;
    });
    ASSERT_TRUE(checked);
    QCoreApplication::processEvents();
    EXPECT_EQ(triggered, 0) << "the press chose the item beneath the preview";
    EXPECT_TRUE(run.delegate().menus()->standaloneMenuPreview());
    EXPECT_TRUE(run.panel().isVisible());
}

// The wheel over the preview scrolls the scroll view under the pointer; over a
// part of the preview with no scroll view it is the menu's.
TEST(MenuPreview, TheWheelOverThePreviewScrollsItsScrollView)
{
    QPointer<QScrollArea> area;
    MenuRun run([&area]() -> QWidget * {
        auto *card = new QWidget;
        auto *layout = new QVBoxLayout(card);
        layout->addWidget(new QLabel(QStringLiteral("heading")));
        area = new QScrollArea;
        auto *tall = new QLabel(QStringLiteral("tall"));
        tall->setMinimumHeight(3000);
        area->setWidget(tall);
        layout->addWidget(area, 1);
        return card;
    });
    run.openOnFirstClip([&](QMenu *, QMenu *history, QRect) -> QAction * {
        QCoreApplication::processEvents(); // what the menu's opening left queued
        run.ticks(0.2);
        QCoreApplication::processEvents(); // the card's layout
        run.ticks(0.035);
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        const QPoint centre = area->viewport()->mapToGlobal(area->viewport()->rect().center());
        run.pointer = centre;
        run.ticks(0.035);
        EXPECT_TRUE(run.delegate().menus()->menuHover()->previewHovered());
        QWheelEvent down(history->mapFromGlobal(QPointF(centre)), QPointF(centre), QPoint(), QPoint(0, -240),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(history, &down);
        EXPECT_GT(area->verticalScrollBar()->value(), 0) << "the wheel did not reach the preview";
        EXPECT_TRUE(history->isVisible());
        EXPECT_EQ(run.delegate().menus()->testWheelCount(), 0) << "counted outside the self-check mode";
        EXPECT_GT(run.delegate().menus()->menuHookEvents(), 0);
        return nullptr;
    });
}

// A web page in the preview cannot take the menu's wheel events: the scroll is
// collected (16 points a wheel step, precise deltas as they are) and run in the
// page on the next tracking step, each axis held to ±2400. When the page is not
// there yet, the menu closes over the kept preview and the scroll waits for the
// page.
TEST(MenuPreview, TheWheelOverAWebPageScrollsThePageOnceItIsThere)
{
    const WebPreviewParts saved = WebPreviewParts::current();
    bool ready = false;
    int asked = 0;
    QList<QPoint> scrolls;
    WebPreviewParts::current().webPageReady = [&](QWidget *) {
        ++asked;
        return ready;
    };
    WebPreviewParts::current().scrollWebPage = [&](QWidget *, int x, int y) { scrolls.append(QPoint(x, y)); };
    const auto wheel = [](QMenu *menu, QPoint at, QPoint pixels, QPoint angle) {
        QWheelEvent event(menu->mapFromGlobal(QPointF(at)), QPointF(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(menu, &event);
    };
    for (const bool pageThere : {false, true}) {
        SCOPED_TRACE(pageThere ? "page loaded" : "page still loading");
        ready = pageThere;
        scrolls.clear();
        MenuRun run([] { return new QWidget; }, QStringLiteral("https://example.org/page"));
        run.openOnFirstClip([&](QMenu *, QMenu *history, QRect) -> QAction * {
            QCoreApplication::processEvents();
            run.ticks(0.2);
            const QPoint onPreview = run.panel().geometry().center();
            run.pointer = onPreview;
            run.ticks(0.035);
            EXPECT_TRUE(run.delegate().menus()->menuHover()->previewHovered());
            wheel(history, onPreview, QPoint(), QPoint(0, -240)); // two steps down
            if (!pageThere) {
                QCoreApplication::processEvents();
                EXPECT_FALSE(history->isVisible()) << "the menu stays open over a page not there";
                return nullptr;
            }
            run.ticks(0.035);
            EXPECT_EQ(scrolls, QList<QPoint>{QPoint(0, 32)});
            wheel(history, onPreview, QPoint(-7000, 5000), QPoint(-7000, 5000));
            run.ticks(0.035);
            EXPECT_EQ(scrolls.value(1), QPoint(2400, -2400));
            EXPECT_TRUE(history->isVisible());
            return nullptr;
        });
        if (!pageThere) {
            EXPECT_TRUE(run.delegate().menus()->standaloneMenuPreview());
            // The waiting scroll asks again and again; while the page is not there it stays.
            const int askedBefore = asked;
            ASSERT_TRUE(test::waitUntil([&] { return asked >= askedBefore + 2; }, 10000));
            EXPECT_TRUE(scrolls.isEmpty());
            ready = true;
            EXPECT_TRUE(test::waitUntil([&] { return !scrolls.isEmpty(); }, 2000));
            EXPECT_EQ(scrolls, QList<QPoint>{QPoint(0, 32)});
        }
    }
    WebPreviewParts::current() = saved;
}

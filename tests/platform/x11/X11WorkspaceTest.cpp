#include "platform/x11/X11Workspace.h"
#include "platform/desktop/KeyCodes.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/X11HotKeyCenter.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/XcbKeymap.h"
#include "platform/x11/XcbReply.h"

#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

namespace ostrel {
namespace {

// Tests that need an active window: a window manager runs for each of them.
class X11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSTREL_REQUIRE_X11();
        windowManager = std::make_unique<test::WindowManager>();
        if (!windowManager->isRunning())
            OSTREL_SKIP_WITHOUT_SERVICE() << windowManager->problem().toStdString();
    }
    void TearDown() override
    {
        windows.clear();
        windowManager.reset();
    }

    // A shown top-level window with a line edit, made active.
    QLineEdit *showWindow(const QString &title)
    {
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle(title);
        auto *edit = new QLineEdit(window.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(edit);
        window->resize(320, 80);
        window->show();
        window->activateWindow();
        edit->setFocus();
        windows.push_back(std::move(window));
        return edit;
    }

    static quint64 windowOf(QWidget *widget) { return widget->window()->winId(); }

    static bool makeActive(quint64 window) { return test::makeActive(window); }

    std::unique_ptr<test::WindowManager> windowManager;
    std::vector<std::unique_ptr<QWidget>> windows;
};

// The tests' window manager is running once it puts a window on the screen:
// one shown at once after it (openbox drops the windows that come while it
// starts, although it names itself on the root window already) is put there.
TEST(TestWindowManager, AWindowShownOnceItRunsIsPutOnTheScreen)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();
    QWidget window;
    window.resize(200, 40);
    window.show();
    EXPECT_TRUE(test::waitUntil([&] { return test::isViewable(xcb_window_t(window.winId())); }, 10000));
}

TEST_F(X11DesktopTest, TheFrontmostApplicationIsReadFromTheActiveWindow)
{
    X11Workspace workspace;
    QLineEdit *edit = showWindow(QStringLiteral("front"));
    const quint64 window = windowOf(edit);
    ASSERT_TRUE(makeActive(window));
    const auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->window, window);
    EXPECT_EQ(front->pid, QCoreApplication::applicationPid());
    const auto windowClass = QtX11Connection::windowClass(xcb_window_t(window));
    ASSERT_TRUE(windowClass);
    EXPECT_FALSE(front->identifier.isEmpty());
    EXPECT_EQ(front->identifier, windowClass->second);
    EXPECT_EQ(front->displayName, windowClass->second);
    EXPECT_TRUE(workspace.isRunning(*front));
}

TEST_F(X11DesktopTest, TheClassesOfTheOpenWindowsAreListedOnce)
{
    X11Workspace workspace;
    QLineEdit *first = showWindow(QStringLiteral("one"));
    QLineEdit *second = showWindow(QStringLiteral("two"));
    ASSERT_TRUE(makeActive(windowOf(first)));
    ASSERT_TRUE(makeActive(windowOf(second)));
    const auto windowClass = QtX11Connection::windowClass(xcb_window_t(windowOf(first)));
    ASSERT_TRUE(windowClass);
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<uint32_t> listed = QtX11Connection::cardinals(
            QtX11Connection::root(), QtX11Connection::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        return listed.contains(uint32_t(windowOf(first))) && listed.contains(uint32_t(windowOf(second)));
    }));
    const QStringList classes = workspace.windowClasses();
    EXPECT_EQ(classes.count(windowClass->second), 1) << classes.join(QLatin1Char(',')).toStdString();
}

TEST_F(X11DesktopTest, ActivationBringsAWindowBackAndIsAnnounced)
{
    X11Workspace workspace;
    QList<RunningApplication> activated;
    QObject::connect(&workspace, &Workspace::applicationActivated,
                     [&](const RunningApplication &application) { activated.append(application); });

    const quint64 first = windowOf(showWindow(QStringLiteral("first")));
    ASSERT_TRUE(makeActive(first));
    const auto firstApplication = workspace.frontmostApplication();
    ASSERT_TRUE(firstApplication);

    const quint64 second = windowOf(showWindow(QStringLiteral("second")));
    ASSERT_TRUE(makeActive(second));
    ASSERT_TRUE(test::waitUntil([&] { return !activated.isEmpty() && activated.last().window == second; }));

    ASSERT_TRUE(workspace.activate(*firstApplication));
    ASSERT_TRUE(test::waitUntil([&] { return !activated.isEmpty() && activated.last().window == first; }));
    EXPECT_EQ(activated.last().pid, QCoreApplication::applicationPid());
    EXPECT_EQ(workspace.frontmostApplication()->window, first);

    // An application without a window left cannot be activated.
    EXPECT_FALSE(workspace.activate(RunningApplication{0, QStringLiteral("gone"), {}, 0x7ffffff}));
}

TEST_F(X11DesktopTest, AProcessNeverSeenActiveIsActivatedThroughItsListedWindow)
{
    const quint64 first = windowOf(showWindow(QStringLiteral("first")));
    const quint64 second = windowOf(showWindow(QStringLiteral("second")));
    ASSERT_TRUE(makeActive(first));
    ASSERT_TRUE(makeActive(second));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QList<uint32_t> listed = QtX11Connection::cardinals(
                QtX11Connection::root(), QtX11Connection::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
            return listed.contains(uint32_t(first)) && listed.contains(uint32_t(second));
        },
        10000));

    // A workspace that saw none of its windows active knows the process only.
    X11Workspace workspace;
    const qint64 pid = QCoreApplication::applicationPid();
    EXPECT_EQ(X11Workspace::windowOfProcess(pid), first) << "the first window listed";
    ASSERT_TRUE(workspace.activate(RunningApplication{pid, {}, {}, 0}));
    EXPECT_TRUE(test::waitUntil([&] { return QtX11Connection::activeWindow() == first; }, 10000));

    EXPECT_EQ(X11Workspace::windowOfProcess(0), 0u);
    EXPECT_FALSE(workspace.activate(RunningApplication{std::numeric_limits<qint32>::max(), {}, {}, 0}));
}

// A top-level window of another X client that names no process (no
// _NET_WM_PID), as Tk, many Java and Wine windows are; or, `bare`, one that
// names nothing at all and bypasses the window manager (override-redirect);
// or, with a `type` (_NET_WM_WINDOW_TYPE), one the window manager takes that
// names nothing at all.
class WindowWithoutProcess {
public:
    explicit WindowWithoutProcess(bool bare = false, const char *type = nullptr)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t overrideRedirect = 1;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 40, 40, 240, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, bare ? XCB_CW_OVERRIDE_REDIRECT : 0,
                          bare ? &overrideRedirect : nullptr);
        if (type) {
            const xcb_atom_t kind = atomOf(type);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atomOf("_NET_WM_WINDOW_TYPE"),
                                XCB_ATOM_ATOM, 32, 1, &kind);
        } else if (!bare) {
            const QByteArray wmClass("wish\0Wish\0", 10);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                uint32_t(wmClass.size()), wmClass.constData());
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4,
                                "wish");
        }
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    // The window takes the input focus itself.
    void takeFocus()
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    ~WindowWithoutProcess() { xcb_disconnect(m_connection); }
    WindowWithoutProcess(const WindowWithoutProcess &) = delete;
    WindowWithoutProcess &operator=(const WindowWithoutProcess &) = delete;

    quint64 id() const { return m_window; }
    void close()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atomOf(const char *name)
    {
        const XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
};

// Such a window is the paste target by its window: seen active, announced,
// and brought back while a window of another application is in front; once
// it is closed nothing is activated in its place.
TEST_F(X11DesktopTest, AWindowWithoutAProcessIsKnownAndBroughtBackByItsWindowAlone)
{
    X11Workspace workspace;
    QList<RunningApplication> activated;
    QObject::connect(&workspace, &Workspace::applicationActivated,
                     [&](const RunningApplication &application) { activated.append(application); });
    WindowWithoutProcess bare;
    ASSERT_NE(bare.id(), 0u);
    ASSERT_TRUE(makeActive(bare.id()));
    const auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->window, bare.id());
    EXPECT_EQ(front->pid, 0);
    EXPECT_EQ(front->identifier, QStringLiteral("Wish"));
    ASSERT_TRUE(test::waitUntil([&] { return !activated.isEmpty() && activated.last().window == bare.id(); }));
    EXPECT_EQ(activated.last().pid, 0);

    const quint64 beside = windowOf(showWindow(QStringLiteral("beside")));
    ASSERT_TRUE(makeActive(beside));
    ASSERT_TRUE(test::waitUntil([&] { return activated.last().window == beside; }));
    EXPECT_TRUE(workspace.windowExists(bare.id()));
    ASSERT_TRUE(workspace.activateWindow(front->window));
    EXPECT_TRUE(test::waitUntil([&] { return QtX11Connection::activeWindow() == bare.id(); }, 10000));
    EXPECT_EQ(workspace.frontmostApplication()->window, bare.id());

    ASSERT_TRUE(makeActive(beside));
    bare.close();
    ASSERT_TRUE(test::waitUntil([&] { return !workspace.windowExists(bare.id()); }));
    const qsizetype before = activated.size();
    EXPECT_FALSE(workspace.activateWindow(bare.id()));
    EXPECT_FALSE(workspace.activateWindow(0));
    // A later activation is reported after anything the refused ones set off.
    const quint64 marker = windowOf(showWindow(QStringLiteral("marker")));
    ASSERT_TRUE(makeActive(marker));
    ASSERT_TRUE(test::waitUntil([&] { return activated.last().window == marker; }, 30000));
    // Before it only `beside` (a late notice of its activation above) may come.
    for (qsizetype i = before; i < activated.size(); ++i)
        EXPECT_TRUE(activated[i].window == beside || activated[i].window == marker) << activated[i].window;
}

// The window holding the input focus is told whatever its kind: a toolbar or
// a dock that takes the focus, and a window of another client that names
// nothing (by its window alone), bypassing the window manager or managed by it
// as a dock, a toolbar, a notification or the desktop. The
// window manager's own window and no window are nobody's. Which windows may
// be a paste target stays apart: never a toolbar or a dock.
TEST_F(X11DesktopTest, TheFocusedWindowIsToldWhateverItsKind)
{
    X11Workspace workspace;
    const qint64 pid = QCoreApplication::applicationPid();
    for (const char *type : {"_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_DOCK"}) {
        SCOPED_TRACE(type);
        auto window = std::make_unique<QWidget>();
        window->resize(200, 40);
        const quint64 id = window->winId();
        test::setWindowType(xcb_window_t(id), type);
        window->show();
        ASSERT_TRUE(test::giveFocus(xcb_window_t(id))) << "not viewable: " << !test::isViewable(xcb_window_t(id));
        const auto focused = workspace.focusedApplication();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->window, id);
        EXPECT_EQ(focused->pid, pid);
        EXPECT_FALSE(X11Workspace::applicationOfWindow(id)) << "a paste target";
    }

    // Windows of another client that name nothing (no WM_CLASS, no
    // _NET_WM_PID): one bypassing the window manager, and ones it manages, of
    // every kind that is never a paste target.
    struct Nameless {
        const char *name;
        bool bypassesWindowManager;
        const char *type;
    };
    const Nameless nameless[] = {
        {"bypassing the window manager", true, nullptr},
        {"a dock", false, "_NET_WM_WINDOW_TYPE_DOCK"},
        {"a toolbar", false, "_NET_WM_WINDOW_TYPE_TOOLBAR"},
        {"a notification", false, "_NET_WM_WINDOW_TYPE_NOTIFICATION"},
        {"the desktop", false, "_NET_WM_WINDOW_TYPE_DESKTOP"},
    };
    for (const Nameless &n : nameless) {
        SCOPED_TRACE(n.name);
        WindowWithoutProcess window(n.bypassesWindowManager, n.type);
        ASSERT_NE(window.id(), 0u);
        ASSERT_TRUE(test::waitUntil([&] { return test::isViewable(xcb_window_t(window.id())); }));
        ASSERT_TRUE(test::waitUntil([&] {
            window.takeFocus();
            return test::inputFocus() == window.id();
        }));
        const auto focused = workspace.focusedApplication();
        ASSERT_TRUE(focused) << "a window naming nothing";
        EXPECT_EQ(focused->window, window.id());
        EXPECT_EQ(focused->pid, 0);
        if (n.type) {
            EXPECT_FALSE(X11Workspace::applicationOfWindow(window.id())) << "a paste target";
        }
    }

    const QList<uint32_t> manager = QtX11Connection::cardinals(
        QtX11Connection::root(), QtX11Connection::atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    ASSERT_FALSE(manager.isEmpty());
    if (test::isViewable(manager.first())) {
        ASSERT_TRUE(test::giveFocus(manager.first()));
        EXPECT_FALSE(workspace.focusedApplication()) << "the window manager's own window";
    }
    for (const xcb_window_t none : {xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT), QtX11Connection::root()}) {
        ASSERT_TRUE(test::giveFocus(none));
        EXPECT_FALSE(workspace.focusedApplication()) << none;
    }
}

TEST_F(X11DesktopTest, TheHeldModifiersAreReported)
{
    X11Workspace workspace;
    EXPECT_EQ(workspace.modifierFlags(), 0u);
    struct Case {
        const char *key;
        quint32 flag;
    };
    const Case cases[] = {{"shift", KeyCodes::ShiftKey},
                          {"ctrl", KeyCodes::ControlKey},
                          {"alt", KeyCodes::OptionKey},
                          {"super", KeyCodes::CommandKey}};
    for (const Case &c : cases) {
        {
            test::HeldKey held(QString::fromLatin1(c.key));
            ASSERT_TRUE(held.isHeld()) << c.key;
            EXPECT_TRUE(test::waitUntil([&] { return workspace.modifierFlags() == c.flag; })) << c.key;
        }
        EXPECT_TRUE(test::waitUntil([&] { return workspace.modifierFlags() == 0; })) << c.key;
    }
}

TEST_F(X11DesktopTest, AnEndedProcessIsNotRunning)
{
    X11Workspace workspace;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(workspace.isRunning(RunningApplication{child, QStringLiteral("ended"), {}, 0}));
    EXPECT_TRUE(workspace.isRunning(RunningApplication{QCoreApplication::applicationPid(), {}, {}, 0}));
}

// Records the presses of the paste keys (V, Insert) that reach a widget.
class KeyRecorder : public QObject {
public:
    QList<std::pair<int, Qt::KeyboardModifiers>> presses;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_V || key->key() == Qt::Key_Insert)
                presses.append({key->key(), key->modifiers()});
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(X11DesktopTest, ThePasteChordReachesTheFocusedField)
{
    X11Workspace workspace;
    X11KeySynthesizer synthesizer;
    QApplication::clipboard()->setText(QStringLiteral("貼り付けテスト"));
    QLineEdit *edit = showWindow(QStringLiteral("paste"));
    const quint64 window = windowOf(edit);
    ASSERT_TRUE(makeActive(window));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == edit; }));
    const auto target = workspace.frontmostApplication();
    ASSERT_TRUE(target);
    ASSERT_TRUE(synthesizer.sendPaste(*target));
    EXPECT_TRUE(test::waitUntil([&] { return edit->text() == QStringLiteral("貼り付けテスト"); }))
        << edit->text().toStdString();
    // The chord leaves no key held.
    EXPECT_TRUE(test::waitUntil([&] { return workspace.modifierFlags() == 0; }));
}

// The active window is not always where the keys go: the input focus may be in
// another window, and another client may grab the keyboard.
TEST_F(X11DesktopTest, TheKeyboardReachesTheWindowOnlyWithTheFocusAndNoOtherGrab)
{
    X11Workspace workspace;
    using Input = Workspace::KeyboardInput;
    const quint64 first = windowOf(showWindow(QStringLiteral("first")));
    const quint64 second = windowOf(showWindow(QStringLiteral("second")));
    // (The window manager may still be settling the second window: the first
    // is made active until it holds the keys.)
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return test::makeActive(first, 2000)
                && workspace.keyboardInput(first, PasteChord::ControlV) == Input::reachesWindow;
        },
        15000));
    EXPECT_EQ(workspace.keyboardInput(0, PasteChord::ControlV), Input::focusElsewhere);

    // The focus in a window inside the active one still reaches it.
    xcb_connection_t *c = QtX11Connection::connection();
    const xcb_window_t inner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, inner, xcb_window_t(first), 0, 0, 20, 20, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, inner);
    EXPECT_TRUE(test::waitUntil([&] {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, inner, XCB_CURRENT_TIME);
        xcb_flush(c);
        return workspace.keyboardInput(first, PasteChord::ControlV) == Input::reachesWindow;
    }));
    xcb_destroy_window(c, inner);
    xcb_flush(c);

    // Another client's grab, core or XInput 2, takes every key; our own try
    // leaves nothing held.
    for (const test::GrabKind kind : {test::GrabKind::core, test::GrabKind::xinput2}) {
        SCOPED_TRACE(kind == test::GrabKind::core ? "core" : "XInput 2");
        {
            test::KeyboardGrab grab(kind);
            ASSERT_TRUE(grab.isHeld());
            ASSERT_TRUE(makeActive(first));
            EXPECT_EQ(workspace.keyboardInput(first, PasteChord::ControlV), Input::grabbed);
        }
        EXPECT_TRUE(test::waitUntil(
            [&] { return workspace.keyboardInput(first, PasteChord::ControlV) == Input::reachesWindow; }));
        EXPECT_EQ(workspace.keyboardInput(first, PasteChord::ControlV), Input::reachesWindow)
            << "the try released its own grab";
    }

    // The focus given to another window while the first is still named active
    // (the window manager may follow it): not the first.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(second), XCB_CURRENT_TIME);
    xcb_flush(c);
    EXPECT_TRUE(
        test::waitUntil([&] { return workspace.keyboardInput(first, PasteChord::ControlV) == Input::focusElsewhere; }));
}

// A passive grab another client holds (a global hot key or a key binding of
// its own) of any key the paste chord presses, its modifier keys included,
// with the modifiers that key is pressed with, takes the chord: the X server
// looks for such grabs on every window from the root down to the focus, the
// window itself included, whatever the lock keys. Core grabs and XInput 2
// grabs are matched apart, so both are looked for. Grabs of another key, with
// other modifiers or on a window off that way do not take it, and the checks
// leave no grab of their own behind.
TEST_F(X11DesktopTest, AnotherClientsGrabOfAnyKeyOfThePasteChordTakesIt)
{
    X11Workspace workspace;
    using Input = Workspace::KeyboardInput;
    constexpr Input reaches = Input::reachesWindow;
    constexpr Input taken = Input::pasteKeyGrabbed;
    const quint64 beside = windowOf(showWindow(QStringLiteral("beside")));
    const quint64 window = windowOf(showWindow(QStringLiteral("chord")));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return test::makeActive(window, 2000)
                && workspace.keyboardInput(window, PasteChord::ControlV) == Input::reachesWindow;
        },
        15000));
    // The window manager's frame around the window (the root without one).
    xcb_connection_t *connection = QtX11Connection::connection();
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window)), nullptr), &std::free);
    ASSERT_TRUE(tree);
    const xcb_window_t frame = tree->parent;
    const xcb_window_t target = xcb_window_t(window);

    constexpr uint32_t v = 0x76, b = 0x62, insert = 0xff63;
    constexpr uint32_t controlL = 0xffe3, controlR = 0xffe4, shiftL = 0xffe1;
    constexpr uint16_t control = KeyCodes::X11Control, shift = KeyCodes::X11Shift, lock = KeyCodes::X11Lock;
    constexpr uint16_t any = XCB_MOD_MASK_ANY;
    using enum test::GrabKind;
    struct Case {
        const char *name;
        test::GrabKind kind;
        uint32_t keysym;
        uint16_t modifiers;
        xcb_window_t on; // none: the root
        // For Ctrl+V, Ctrl+Shift+V and Shift+Insert.
        std::array<Input, 3> expected;
    };
    const Case cases[] = {
        {"Ctrl+V on the root", core, v, control, XCB_WINDOW_NONE, {taken, reaches, reaches}},
        {"V with any modifiers on the root", core, v, any, XCB_WINDOW_NONE, {taken, taken, reaches}},
        {"Ctrl+Shift+V with CapsLock on",
         core,
         v,
         uint16_t(control | shift | lock),
         XCB_WINDOW_NONE,
         {reaches, taken, reaches}},
        {"Shift+Insert on the root", core, insert, shift, XCB_WINDOW_NONE, {reaches, reaches, taken}},
        {"Ctrl+V on the frame", core, v, control, frame, {taken, reaches, reaches}},
        {"Ctrl+V on the window itself", core, v, control, target, {taken, reaches, reaches}},
        {"Control_L with any modifiers", core, controlL, any, XCB_WINDOW_NONE, {taken, taken, reaches}},
        {"Control_L alone", core, controlL, 0, XCB_WINDOW_NONE, {taken, taken, reaches}},
        {"Shift_L alone", core, shiftL, 0, XCB_WINDOW_NONE, {reaches, reaches, taken}},
        {"Shift_L with Ctrl", core, shiftL, control, XCB_WINDOW_NONE, {reaches, taken, reaches}},
        {"XInput Ctrl+V on the root", xinput2, v, control, XCB_WINDOW_NONE, {taken, reaches, reaches}},
        {"XInput Ctrl+V on the frame", xinput2, v, control, frame, {taken, reaches, reaches}},
        {"XInput V with any modifiers on the window itself", xinput2, v, any, target, {taken, taken, reaches}},
        {"XInput Control_L with any modifiers", xinput2, controlL, any, XCB_WINDOW_NONE, {taken, taken, reaches}},
        {"XInput Shift_L with Ctrl and CapsLock on",
         xinput2,
         shiftL,
         uint16_t(control | lock),
         XCB_WINDOW_NONE,
         {reaches, taken, reaches}},
        {"XInput Shift+Insert on the frame", xinput2, insert, shift, frame, {reaches, reaches, taken}},
        // Not taken.
        {"Ctrl+B on the root", core, b, control, XCB_WINDOW_NONE, {reaches, reaches, reaches}},
        {"Shift+V on the root", core, v, shift, XCB_WINDOW_NONE, {reaches, reaches, reaches}},
        {"Control_L with Shift", core, controlL, shift, XCB_WINDOW_NONE, {reaches, reaches, reaches}},
        {"Ctrl+V on another window", core, v, control, xcb_window_t(beside), {reaches, reaches, reaches}},
        {"XInput Control_R with any modifiers", xinput2, controlR, any, XCB_WINDOW_NONE, {reaches, reaches, reaches}},
        {"XInput Ctrl+Alt+V on the root",
         xinput2,
         v,
         uint16_t(control | XCB_MOD_MASK_1),
         XCB_WINDOW_NONE,
         {reaches, reaches, reaches}},
    };
    const PasteChord chords[] = {PasteChord::ControlV, PasteChord::ControlShiftV, PasteChord::ShiftInsertFromPrimary};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const test::KeyGrab grab(c.keysym, c.modifiers, c.on, c.kind);
        ASSERT_TRUE(grab.isHeld()) << "taken while no grab of the checks is left";
        ASSERT_TRUE(makeActive(window));
        for (size_t i = 0; i < std::size(chords); ++i)
            EXPECT_EQ(workspace.keyboardInput(window, chords[i]), c.expected[i]) << "chord " << i;
    }
    for (const PasteChord chord : chords)
        EXPECT_EQ(workspace.keyboardInput(window, chord), reaches);

    // With the pointer over a window inside the focus window the keys go to
    // that window, and the X server looks for grabs down to it too.
    const xcb_window_t inner = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, inner, target, 0, 0, 40, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(connection, inner);
    xcb_flush(connection);
    {
        const test::KeyGrab grab(v, control, inner, xinput2);
        ASSERT_TRUE(grab.isHeld());
        EXPECT_TRUE(test::waitUntil([&] {
            xcb_warp_pointer(connection, XCB_WINDOW_NONE, inner, 0, 0, 0, 0, 10, 10);
            return workspace.keyboardInput(window, PasteChord::ControlV) == taken;
        }));
        // Elsewhere the keys go to the focus window, past the inner one.
        EXPECT_TRUE(test::waitUntil([&] {
            xcb_warp_pointer(connection, XCB_WINDOW_NONE, target, 0, 0, 0, 0, 60, 60);
            return workspace.keyboardInput(window, PasteChord::ControlV) == reaches;
        }));
    }
    xcb_destroy_window(connection, inner);
    xcb_flush(connection);

    // This application's own hot keys (on a connection of their own, like
    // another client's) can never take a key of a paste chord: the clipboard
    // chords are refused, no hot key can name Insert nor a modifier key alone,
    // they are grabbed with their exact modifiers (never any), and the others
    // leave the paste alone.
    X11HotKeyCenter hotKeys;
    ASSERT_TRUE(hotKeys.isConnected());
    constexpr quint32 carbonShift = 0x200, carbonControl = 0x1000, carbonOption = 0x800, carbonCommand = 0x100;
    EXPECT_EQ(hotKeys.registerHotKey(1, KeyCodes::KeyV, carbonControl), HotKeyCenter::StatusReservedChord);
    EXPECT_EQ(hotKeys.registerHotKey(2, KeyCodes::KeyV, carbonControl | carbonShift),
              HotKeyCenter::StatusReservedChord);
    for (quint32 key = 0; key < 0x80; ++key) {
        const std::optional<quint32> keysym = KeyCodes::keysymForMacKeyCode(key);
        EXPECT_NE(keysym, std::optional<quint32>(insert)) << key;
        // Shift_L to Hyper_R: the modifier keys.
        EXPECT_FALSE(keysym && *keysym >= 0xffe1 && *keysym <= 0xffee) << key;
    }
    for (quint32 carbon = 0; carbon < 0x10000; carbon += 0x100)
        EXPECT_EQ(KeyCodes::x11ModifiersFromCarbon(carbon) & XCB_MOD_MASK_ANY, 0) << carbon;
    ASSERT_EQ(hotKeys.registerHotKey(3, KeyCodes::KeyV, carbonShift | carbonCommand), HotKeyCenter::StatusOk);
    ASSERT_EQ(hotKeys.registerHotKey(4, KeyCodes::KeyV, carbonControl | carbonOption), HotKeyCenter::StatusOk);
    for (const PasteChord chord : chords)
        EXPECT_EQ(workspace.keyboardInput(window, chord), reaches);
}

// Only the full check takes the keyboard, for an instant: the look at the
// focus leaves it alone however often it is asked. Keys the user types while
// the check holds the keyboard are not lost: they reach the window after it,
// in their order, before the paste.
TEST_F(X11DesktopTest, KeysTypedWhileTheCheckHoldsTheKeyboardReachTheWindowBeforeThePaste)
{
    X11Workspace workspace;
    X11KeySynthesizer synthesizer;
    QApplication::clipboard()->setText(QStringLiteral("貼り付け"));
    QLineEdit *edit = showWindow(QStringLiteral("typing"));
    const quint64 window = windowOf(edit);
    ASSERT_TRUE(
        test::waitUntil([&] { return test::makeActive(window, 2000) && workspace.holdsKeyboardFocus(window); }, 15000));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == edit; }));
    const auto target = workspace.frontmostApplication();
    ASSERT_TRUE(target);

    test::GrabFocusChanges focus{xcb_window_t(window)};
    ASSERT_TRUE(focus.isWatching());
    for (int look = 0; look < 40; ++look)
        ASSERT_TRUE(workspace.holdsKeyboardFocus(window));
    EXPECT_EQ(focus.taken(), 0) << "the look at the focus took the keyboard";

    // Another client types "abc" while the check holds the keyboard.
    xcb_connection_t *typist = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(typist));
    const auto disconnect = qScopeGuard([&] { xcb_disconnect(typist); });
    XcbKeymap keymap(typist);
    ASSERT_TRUE(keymap.refresh());
    std::vector<xcb_keycode_t> typed;
    for (const uint32_t keysym : {0x61u, 0x62u, 0x63u}) {
        const std::optional<xcb_keycode_t> keycode = keymap.keycodeFor(keysym);
        ASSERT_TRUE(keycode);
        typed.push_back(*keycode);
    }
    int held = 0;
    workspace.setWhileKeyboardHeld([&] {
        ++held;
        for (const xcb_keycode_t keycode : typed) {
            xcb_test_fake_input(typist, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(typist, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        // The X server has had them before the check goes on.
        std::free(xcb_get_input_focus_reply(typist, xcb_get_input_focus(typist), nullptr));
    });
    EXPECT_EQ(workspace.keyboardInput(window, PasteChord::ControlV), Workspace::KeyboardInput::reachesWindow);
    workspace.setWhileKeyboardHeld({});
    EXPECT_EQ(held, 1);
    ASSERT_TRUE(synthesizer.sendPaste(*target));
    EXPECT_TRUE(test::waitUntil([&] { return edit->text() == QStringLiteral("abc貼り付け"); }))
        << edit->text().toStdString();
    EXPECT_EQ(focus.taken(), 1);
    EXPECT_EQ(focus.givenBack(), 1);
}

TEST_F(X11DesktopTest, TerminalsGetTheirPasteChord)
{
    X11KeySynthesizer synthesizer;
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->setText(QStringLiteral("端末へ"));
    clipboard->setText(QStringLiteral("previously highlighted"), QClipboard::Selection);
    QLineEdit *edit = showWindow(QStringLiteral("terminal"));
    KeyRecorder recorder;
    edit->installEventFilter(&recorder);
    const xcb_window_t window = xcb_window_t(windowOf(edit));
    ASSERT_TRUE(makeActive(window));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == edit; }));

    struct Case {
        QByteArray wmClass;
        int key;
        Qt::KeyboardModifiers modifiers;
        // PRIMARY afterwards.
        const char16_t *primary;
    };
    const Case cases[] = {
        {QByteArray("kitty\0kitty\0", 12), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier,
         u"previously highlighted"},
        {QByteArray("gedit\0Gedit\0", 12), Qt::Key_V, Qt::ControlModifier, u"previously highlighted"},
        // xterm pastes PRIMARY only: it gets the clipboard's contents first.
        {QByteArray("xterm\0XTerm\0", 12), Qt::Key_Insert, Qt::ShiftModifier, u"端末へ"},
    };
    for (const Case &c : cases) {
        xcb_connection_t *connection = QtX11Connection::connection();
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(c.wmClass.size()), c.wmClass.constData());
        xcb_flush(connection);
        ASSERT_TRUE(test::waitUntil([&] {
            const auto windowClass = QtX11Connection::windowClass(window);
            return windowClass && windowClass->first.toLatin1() == c.wmClass.left(c.wmClass.indexOf('\0'));
        }));
        recorder.presses.clear();
        ASSERT_TRUE(synthesizer.sendPaste(RunningApplication{QCoreApplication::applicationPid(), {}, {}, window}));
        ASSERT_TRUE(test::waitUntil([&] { return !recorder.presses.isEmpty(); })) << c.wmClass.constData();
        EXPECT_EQ(recorder.presses.first().first, c.key) << c.wmClass.constData();
        EXPECT_EQ(recorder.presses.first().second, c.modifiers) << c.wmClass.constData();
        EXPECT_EQ(clipboard->text(QClipboard::Selection), QString::fromUtf16(c.primary)) << c.wmClass.constData();
        EXPECT_EQ(clipboard->text(), QStringLiteral("端末へ")) << c.wmClass.constData();
    }
}

// A target window that is gone gets no keystroke, and neither does the window
// that has the focus in its place.
TEST_F(X11DesktopTest, NoKeystrokeForAWindowThatIsGone)
{
    X11KeySynthesizer synthesizer;
    QApplication::clipboard()->setText(QStringLiteral("copied"));
    QLineEdit *edit = showWindow(QStringLiteral("in front"));
    KeyRecorder recorder;
    edit->installEventFilter(&recorder);
    ASSERT_TRUE(makeActive(windowOf(edit)));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == edit; }));
    xcb_connection_t *c = QtX11Connection::connection();
    const xcb_window_t gone = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, gone, QtX11Connection::root(), 0, 0, 20, 20, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_destroy_window(c, gone);
    xcb_flush(c);
    ASSERT_TRUE(test::waitUntil([&] { return !QtX11Connection::windowExists(gone); }));

    EXPECT_FALSE(synthesizer.sendPaste(RunningApplication{QCoreApplication::applicationPid(), {}, {}, gone}));
    // A plain key typed afterwards arrives after anything the refused paste sent.
    ASSERT_TRUE(test::xdotool({"key", "v"}));
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.presses.isEmpty(); }, 30000));
    ASSERT_EQ(recorder.presses.size(), 1);
    EXPECT_EQ(recorder.presses.first(), std::make_pair(int(Qt::Key_V), Qt::KeyboardModifiers(Qt::NoModifier)));
    EXPECT_EQ(edit->text(), QStringLiteral("v"));
}

// The PRIMARY selection is filled from our own CLIPBOARD only: when another
// client owns the CLIPBOARD, nothing is typed into a terminal that would
// paste an old PRIMARY.
TEST_F(X11DesktopTest, NoShiftInsertWithoutOwningTheClipboard)
{
    X11KeySynthesizer synthesizer;
    QApplication::clipboard()->clear(QClipboard::Selection);
    QLineEdit *edit = showWindow(QStringLiteral("xterm-like"));
    KeyRecorder recorder;
    edit->installEventFilter(&recorder);
    const xcb_window_t window = xcb_window_t(windowOf(edit));
    ASSERT_TRUE(makeActive(window));
    const QByteArray wmClass("xterm\0XTerm\0", 12);
    xcb_connection_t *connection = QtX11Connection::connection();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.constData());
    xcb_flush(connection);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto windowClass = QtX11Connection::windowClass(window);
        return windowClass && windowClass->second == QStringLiteral("XTerm");
    }));

    QProcess other;
    other.start(
        QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    ASSERT_TRUE(other.waitForStarted(5000));
    other.write("another application's copy");
    other.closeWriteChannel();
    ASSERT_TRUE(test::waitUntil([] { return !QApplication::clipboard()->ownsClipboard(); }, 10000));

    EXPECT_FALSE(synthesizer.sendPaste(RunningApplication{QCoreApplication::applicationPid(), {}, {}, window}));
    EXPECT_FALSE(QApplication::clipboard()->ownsSelection());
    // A plain key typed afterwards arrives after anything the refused paste sent.
    ASSERT_TRUE(test::xdotool({"key", "v"}));
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.presses.isEmpty(); }, 30000));
    ASSERT_EQ(recorder.presses.size(), 1);
    EXPECT_EQ(recorder.presses.first().first, Qt::Key_V);
    EXPECT_EQ(recorder.presses.first().second, Qt::NoModifier);
    other.kill();
    other.waitForFinished(5000);
}

} // namespace
} // namespace ostrel

#include "platform/x11/QtX11Connection.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Workspace.h"

#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace ostrel;

namespace {

using test::AppHome;
using test::xdotool;

// Skips the test (fails it under CI) unless an X server and xdotool are there.
#define OSTREL_REQUIRE_XDOTOOL()                                                                                       \
    do {                                                                                                               \
        OSTREL_REQUIRE_X11();                                                                                          \
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())                                       \
            OSTREL_SKIP_WITHOUT_SERVICE() << "xdotool is not installed";                                               \
    } while (0)

// Waits until the application started in `home` has registered its hot keys;
// skips the test (fails it under CI) when its vault cannot record for want of
// an unlocked keyring.
#define OSTREL_WAIT_UNTIL_RECORDING(home)                                                                              \
    do {                                                                                                               \
        ASSERT_TRUE(test::waitUntil([&] { return (home).count(QStringLiteral("shortcuts.registered")) == 1; }, 20000)) \
            << (home).log().toStdString();                                                                             \
        if ((home).log().contains(QStringLiteral("vault.open.failure")))                                               \
            OSTREL_SKIP_WITHOUT_SERVICE()                                                                              \
                << "no unlocked keyring for the vault: nothing is recorded (run through `make test`)";                 \
    } while (0)

struct App {
    QProcess process;
    explicit App(const AppHome &home, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(home.environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(OSTREL_EXECUTABLE), arguments);
    }
    ~App()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(2000);
        }
    }
};

void enableTheAgent(const AppHome &home)
{
    QDir().mkpath(home.dir.path() + QStringLiteral("/config/Ostrel"));
    QFile settings(home.dir.path() + QStringLiteral("/config/Ostrel/Ostrel.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nagent.templates.enabled.v1=true\n");
}

// One agent connection spoken byte by byte.
struct AgentConnection {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool connected = false;
    explicit AgentConnection(const QString &socketPath)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~AgentConnection() { ::close(fd); }
    static QByteArray frame(const QByteArray &payload, quint32 announced = 0)
    {
        const quint32 length = htonl(announced ? announced : static_cast<quint32>(payload.size()));
        return QByteArray(reinterpret_cast<const char *>(&length), 4) + payload;
    }
    bool write(const QByteArray &bytes) const
    {
        return ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    bool readable(int timeoutMs) const
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1;
    }
};

// The application's visible windows (its menus are windows too).
QStringList visibleWindowsOf(qint64 pid)
{
    QString out;
    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)},
            &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A small window of ours with a text field holding the focus, shown.
std::unique_ptr<QWidget> fieldWindow(const QString &title)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    auto *field = new QLineEdit(window.get());
    (new QVBoxLayout(window.get()))->addWidget(field);
    window->resize(320, 80);
    window->show();
    field->setFocus();
    return window;
}

// Opens the history window of process `pid` from the history menu's first
// row, over `over` (made active first); its window once it is in front, else 0.
quint64 openHistoryWindow(qint64 pid, const QWidget &over)
{
    if (!test::makeActive(over.winId()) || !xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")})
        || !test::waitForMenuKeys(pid) || !test::pressMenuKey(pid, QStringLiteral("Down"))
        || !test::pressMenuKey(pid, QStringLiteral("Return")))
        return 0;
    X11Workspace workspace;
    std::optional<RunningApplication> front;
    const bool inFront = test::waitUntil(
        [&] {
            front = workspace.frontmostApplication();
            return front && front->pid == pid;
        },
        10000);
    return inFront ? front->window : 0;
}

// Brings the history window back, clicks its first row (below the search
// field: the group of the newest clips opens with that clip chosen) and
// presses Return, which pastes it.
::testing::AssertionResult pasteFirstRow(quint64 historyWindow)
{
    if (!test::makeActive(historyWindow))
        return ::testing::AssertionFailure() << "the history window did not come back";
    if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(historyWindow),
                  QStringLiteral("451"), QStringLiteral("188"), QStringLiteral("click"), QStringLiteral("1")})
        || !xdotool({QStringLiteral("key"), QStringLiteral("Return")}))
        return ::testing::AssertionFailure() << "xdotool failed";
    return ::testing::AssertionSuccess();
}

const QString previewTitle = QStringLiteral("Ostrel プレビュー");

// Opens the history menu with the hot key and, in its history submenu, the
// first clip, whose preview shows beside the submenu; false when a step did
// not happen.
bool openThePreviewOfTheFirstClip(qint64 pid)
{
    if (!xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}) || !test::waitForMenuKeys(pid))
        return false;
    // 履歴 is the fifth row (after three items and a separator).
    for (const char *key : {"Down", "Down", "Down", "Down", "Right"}) {
        if (!test::pressMenuKey(pid, QString::fromLatin1(key)))
            return false;
    }
    return test::menuView(pid).frames.size() == 2
        && test::waitUntil([&] { return test::panelFrame(pid, previewTitle).has_value(); }, 10000);
}

// What the screen shows in `frame`.
QImage screenPicture(const QRect &frame)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage();
}

// Clicks at `point` on the preview beside the open menus, as a user who reads
// it would: once the preview shows that the pointer is on it (its buttons
// appear), the click; the menus close and the preview stays open on its own,
// taking the keys (the focus of `focused` goes to its grab). False when that
// did not happen.
bool clickThePreview(qint64 pid, QPoint point, xcb_window_t focused)
{
    const std::optional<QRect> frame = test::panelFrame(pid, previewTitle);
    if (!frame)
        return false;
    // Once the preview has settled (two pictures alike in a row).
    QImage before = screenPicture(*frame);
    test::waitUntil(
        [&] {
            const QImage now = screenPicture(*frame);
            const bool settled = now == before;
            before = now;
            return settled;
        },
        10000);
    test::GrabFocusChanges changes(focused);
    const int taken = changes.taken();
    const int givenBack = changes.givenBack();
    if (!xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())})
        || !test::waitUntil([&] { return screenPicture(*frame) != before; }, 10000)
        || !xdotool({QStringLiteral("click"), QStringLiteral("1")}))
        return false;
    return test::waitUntil(
        [&] {
            return test::menuView(pid).frames.isEmpty() && changes.givenBack() > givenBack && changes.taken() > taken
                && test::panelFrame(pid, previewTitle).has_value();
        },
        10000);
}

// The caret of the window in front as the reader tells it, once the window's
// accessibility has come up (30 s at most); nothing when it never could.
std::optional<QRect> readableCaret(X11Accessibility &accessibility, QObject &context)
{
    std::optional<QRect> readable;
    test::waitUntil(
        [&] {
            bool answered = false;
            accessibility.caretRect(&context, [&](std::optional<QRect> rect) {
                answered = true;
                readable = rect;
            });
            test::waitUntil([&] { return answered; }, 10000);
            return readable.has_value();
        },
        30000);
    return readable;
}

// Holds the history hot key over `window` as a person does and, once the menu
// holds the keys, looks where it opened and closes it with Escape; tried up
// to ten times until the menu's corner lies just below `caret` (within 4
// pixels), since a window that answers too slowly for the caret's deadline
// has the menu at the pointer. The corners seen are named when it never did.
::testing::AssertionResult theHistoryMenuOpensBelow(qint64 pid, quint64 window, const QRect &caret)
{
    QStringList tries;
    for (int attempt = 0; attempt < 10; ++attempt) {
        test::GrabFocusChanges focus{xcb_window_t(window)};
        if (!focus.isWatching())
            return ::testing::AssertionFailure() << "the window's focus is not watched";
        {
            test::HeldKey key(QStringLiteral("super+shift+v"));
            if (!key.isHeld())
                return ::testing::AssertionFailure() << "the hot key is not held";
            // The hot key's grab has taken the keyboard from the window; the
            // key comes up a moment later, or once the menu shows.
            if (!test::waitUntil([&] { return focus.taken() > 0; }, 10000))
                return ::testing::AssertionFailure() << "the hot key's grab did not take the keyboard";
            test::waitUntil([&] { return !visibleWindowsOf(pid).isEmpty(); }, 250);
        }
        if (!test::waitForMenuKeys(pid))
            return ::testing::AssertionFailure() << "the history menu did not open";
        const QList<QRect> frames = test::menuView(pid).frames;
        if (frames.isEmpty())
            return ::testing::AssertionFailure() << "the history menu has no frame";
        const QPoint corner = frames.first().topLeft();
        tries.append(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y()));
        if (!test::pressMenuKey(pid, QStringLiteral("Escape"))
            || !test::waitUntil([&] { return visibleWindowsOf(pid).isEmpty(); }, 10000) || !test::makeActive(window))
            return ::testing::AssertionFailure() << "the history menu did not close";
        if (std::abs(corner.x() - caret.left()) <= 4 && std::abs(corner.y() - (caret.top() + caret.height())) <= 4)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "menus at " << tries.join(QStringLiteral("; ")).toStdString()
                                         << ", caret at " << caret.x() << "," << caret.y() << " " << caret.width()
                                         << "x" << caret.height();
}

// Leaves the preview of the history menu's first clip open over `pad`: the
// menu opens with the pointer in the screen's corner (at `corner`, its bottom),
// then a click on the preview. A click that came before the preview knew the
// pointer was on it closes the preview with the menu: the user tries again.
::testing::AssertionResult leaveThePreviewOpen(qint64 pid, const QWidget &pad, int corner)
{
    const QStringList toTheCorner{QStringLiteral("mousemove"), QStringLiteral("0"), QString::number(corner)};
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!test::makeActive(pad.winId()))
            return ::testing::AssertionFailure() << "the pad did not become active";
        if (!xdotool(toTheCorner))
            return ::testing::AssertionFailure() << "xdotool failed";
        const std::optional<QRect> preview
            = openThePreviewOfTheFirstClip(pid) ? test::panelFrame(pid, previewTitle) : std::nullopt;
        if (!preview)
            return ::testing::AssertionFailure() << "the preview of the first clip did not show";
        if (clickThePreview(pid, QPoint(preview->center().x(), preview->top() + 40), xcb_window_t(pad.winId())))
            return ::testing::AssertionSuccess();
        if (!xdotool(toTheCorner)
            || !test::waitUntil(
                [&] { return !test::panelFrame(pid, previewTitle) && test::menuView(pid).frames.isEmpty(); }, 10000))
            return ::testing::AssertionFailure() << "the menu and the preview did not close";
    }
    return ::testing::AssertionFailure() << "the preview did not stay open after the click";
}

} // namespace

TEST(ShellX11, HistoryHotKeyPastesTheChosenClipIntoTheWindowThatWasInFront)
{
    OSTREL_REQUIRE_XDOTOOL();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();

    // Our small window, in front before the hot key is pressed.
    const std::unique_ptr<QWidget> window = fieldWindow(QStringLiteral("paste target"));
    auto *field = window->findChild<QLineEdit *>();
    // Made active as a user would: a window manager may refuse a window's own
    // request at start-up.
    const auto bringForward = [&] {
        return test::makeActive(window->winId()) && test::waitUntil([&] { return window->isActiveWindow(); }, 10000);
    };
    ASSERT_TRUE(bringForward());

    AppHome home;
    App app(home);
    OSTREL_WAIT_UNTIL_RECORDING(home);

    // Two copies: the older one is the second item of the history.
    const QString older = QStringLiteral("older-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString newer = QStringLiteral("newer-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(test::copyAndWaitUntilStored(home, older)) << "the application did not store the copy";
    ASSERT_TRUE(test::copyAndWaitUntilStored(home, newer)) << "the application did not store the copy";
    ASSERT_TRUE(bringForward());
    ASSERT_EQ(QApplication::focusWidget(), field);

    // The hot key works every time: the first menu is closed with Escape, the
    // second one (opened while the hot key's own grab may still hold the
    // keyboard) must answer the keys as well. Each key is pressed once the
    // menus show what the previous one did.
    const qint64 pid = app.process.processId();
    const auto openHistoryMenu = [&] {
        return xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}) && test::waitForMenuKeys(pid);
    };
    ASSERT_TRUE(openHistoryMenu()) << "the history menu did not open";
    ASSERT_TRUE(test::pressMenuKey(pid, QStringLiteral("Escape")));
    ASSERT_TRUE(test::waitUntil([&] { return visibleWindowsOf(pid).isEmpty(); }, 10000))
        << "Escape did not close the history menu";
    ASSERT_TRUE(openHistoryMenu()) << "the history menu did not open a second time";
    // 履歴 is the fifth row (after three items and a separator); its second item is the older copy.
    for (const char *key : {"Down", "Down", "Down", "Down", "Right"})
        ASSERT_TRUE(test::pressMenuKey(pid, QString::fromLatin1(key))) << key;
    ASSERT_EQ(test::menuView(pid).frames.size(), 2) << "the history submenu did not open";
    ASSERT_TRUE(test::pressMenuKey(pid, QStringLiteral("Down")));
    ASSERT_TRUE(test::pressMenuKey(pid, QStringLiteral("Return")));
    const bool pasted = test::waitUntil([&] { return field->text().contains(older); }, 10000);
    const QByteArray errors = app.process.readAllStandardError();
    EXPECT_TRUE(pasted) << "field holds: " << field->text().toStdString() << "\napplication said:\n"
                        << errors.constData();
    EXPECT_TRUE(home.log().contains(QStringLiteral("\"stage\":\"paste.sent\""))) << home.log().toStdString();
    // Without a tray (a bare X server) it runs all the same, and says so.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_TRUE(errors.contains("no system tray on this desktop")) << errors.constData();
    }
}

// The window the history menu was opened over closes while the menu is open,
// and another window comes to the front: the chosen clip is only copied, with
// the closed terminal's paste key named and put where that key reads it
// (PRIMARY); nothing is typed into the window that came up.
TEST(ShellX11, NothingIsTypedIntoAWindowThatCameToTheFrontWhileTheMenuWasOpen)
{
    OSTREL_REQUIRE_XDOTOOL();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();

    // The target, a terminal by its class (Shift+Insert pastes there), and
    // the window that comes up later.
    std::unique_ptr<QWidget> target = fieldWindow(QStringLiteral("terminal"));
    const QByteArray terminalClass("xterm\0XTerm\0", 12);
    xcb_change_property(QtX11Connection::connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(target->winId()),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(terminalClass.size()),
                        terminalClass.constData());
    xcb_flush(QtX11Connection::connection());
    const std::unique_ptr<QWidget> other = fieldWindow(QStringLiteral("chat"));
    auto *otherField = other->findChild<QLineEdit *>();

    AppHome home;
    App app(home);
    OSTREL_WAIT_UNTIL_RECORDING(home);
    const QString secret = QStringLiteral("secret-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(test::copyAndWaitUntilStored(home, secret)) << "the application did not store the copy";
    QApplication::clipboard()->clear(QClipboard::Selection);
    ASSERT_TRUE(test::makeActive(target->winId()));

    const qint64 pid = app.process.processId();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}) && test::waitForMenuKeys(pid))
        << "the history menu did not open";
    // The target goes away; the other window comes to the front.
    target.reset();
    ASSERT_TRUE(test::makeActive(other->winId())) << "the other window never became active";
    // 履歴 is the fifth row; its first item is the copy.
    for (const char *key : {"Down", "Down", "Down", "Down", "Right"})
        ASSERT_TRUE(test::pressMenuKey(pid, QString::fromLatin1(key))) << key;
    ASSERT_EQ(test::menuView(pid).frames.size(), 2) << "the history submenu did not open";
    ASSERT_TRUE(test::pressMenuKey(pid, QStringLiteral("Return")));

    ASSERT_TRUE(test::waitUntil([&] { return home.log().contains(QStringLiteral("paste.cancelled")); }, 10000))
        << home.log().toStdString();
    EXPECT_TRUE(home.log().contains(QStringLiteral("\"reason\":\"no-target-window\""))) << home.log().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::clipboard()->text() == secret; }, 10000))
        << "the clip is copied";
    EXPECT_TRUE(
        test::waitUntil([&] { return QApplication::clipboard()->text(QClipboard::Selection) == secret; }, 10000))
        << "PRIMARY holds: " << QApplication::clipboard()->text(QClipboard::Selection).toStdString();
    // A keystroke sent would have arrived by now (a key typed after it comes later).
    ASSERT_TRUE(test::waitUntil([&] { return other->isActiveWindow(); }, 10000));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("x")}));
    ASSERT_TRUE(test::waitUntil([&] { return otherField->text().contains(QLatin1Char('x')); }, 10000));
    EXPECT_EQ(otherField->text(), QStringLiteral("x")) << "typed into the window that came up";
    EXPECT_FALSE(home.log().contains(QStringLiteral("paste.sent")));
}

// The history window is open; the history menu is opened over one window and
// closed with Escape after another window came to the front, where the user
// goes on typing. A row of the history window chosen then pastes into that
// window, not into the one the menu was opened over.
TEST(ShellX11, AfterTheMenuTheHistoryWindowPastesIntoTheWindowThatCameToTheFrontMeanwhile)
{
    OSTREL_REQUIRE_XDOTOOL();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();

    const std::unique_ptr<QWidget> editor = fieldWindow(QStringLiteral("editor"));
    auto *editorField = editor->findChild<QLineEdit *>();
    AppHome home;
    App app(home);
    OSTREL_WAIT_UNTIL_RECORDING(home);
    const QString clip = QStringLiteral("clip-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(test::copyAndWaitUntilStored(home, clip)) << "the application did not store the copy";

    // The history window, opened from the menu's first row, is in front.
    const qint64 pid = app.process.processId();
    const quint64 historyWindow = openHistoryWindow(pid, *editor);
    ASSERT_NE(historyWindow, 0u) << "the history window did not come to the front";

    // The menu opened over the editor; the chat comes up and takes the focus.
    ASSERT_TRUE(test::makeActive(editor->winId()));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}) && test::waitForMenuKeys(pid))
        << "the history menu did not open over the editor";
    const std::unique_ptr<QWidget> chat = fieldWindow(QStringLiteral("chat"));
    auto *chatField = chat->findChild<QLineEdit *>();
    ASSERT_TRUE(test::makeActive(chat->winId())) << "the chat never became active";
    ASSERT_TRUE(test::pressMenuKey(pid, QStringLiteral("Escape")))
        << "menus open: " << test::menuView(pid).frames.size()
        << ", keyboard held: " << test::keyboardHeldByAnotherClient() << "\n"
        << home.log().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return test::menuView(pid).frames.isEmpty(); }, 10000));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("hi ")}));
    ASSERT_TRUE(test::waitUntil([&] { return chatField->text() == QStringLiteral("hi "); }, 10000))
        << "typed into the chat: " << chatField->text().toStdString();

    // The history window comes back; its first row pastes.
    ASSERT_TRUE(pasteFirstRow(historyWindow));
    const bool pasted = test::waitUntil([&] { return chatField->text().contains(clip); }, 10000);
    EXPECT_TRUE(pasted) << "chat holds: " << chatField->text().toStdString()
                        << "\neditor holds: " << editorField->text().toStdString() << "\n"
                        << home.log().toStdString();
    EXPECT_FALSE(editorField->text().contains(clip)) << "pasted into the window the menu was opened over";
}

// The history window is open; a text capture started over one window is
// cancelled with Escape, and another window comes to the front, where the
// user goes on typing. A row of the history window chosen then pastes into
// that window, not into the one the capture was started over.
TEST(ShellX11, AfterACancelledCaptureTheHistoryWindowPastesIntoTheWindowInFront)
{
    OSTREL_REQUIRE_XDOTOOL();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();

    const std::unique_ptr<QWidget> editor = fieldWindow(QStringLiteral("editor"));
    auto *editorField = editor->findChild<QLineEdit *>();
    AppHome home;
    App app(home);
    OSTREL_WAIT_UNTIL_RECORDING(home);
    const QString clip = QStringLiteral("clip-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(test::copyAndWaitUntilStored(home, clip)) << "the application did not store the copy";
    const qint64 pid = app.process.processId();
    const quint64 historyWindow = openHistoryWindow(pid, *editor);
    ASSERT_NE(historyWindow, 0u) << "the history window did not come to the front";

    // The text capture's hot key over the editor; Escape, once the selection
    // tool holds the keyboard (before that it reaches the editor, which
    // ignores it), cancels it.
    ASSERT_TRUE(test::makeActive(editor->winId()));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+2")}));
    ASSERT_TRUE(test::waitUntil([&] { return home.count(QStringLiteral("capture.begin")) == 1; }, 10000))
        << "the text capture did not start\n"
        << home.log().toStdString();
    QElapsedTimer sinceEscape;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            if (home.count(QStringLiteral("capture.cancelled")) == 1)
                return true;
            if (!sinceEscape.isValid() || sinceEscape.elapsed() > 500) {
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                sinceEscape.start();
            }
            return false;
        },
        30000))
        << "Escape did not cancel the capture\n"
        << home.log().toStdString();

    // The chat comes up and takes the focus.
    const std::unique_ptr<QWidget> chat = fieldWindow(QStringLiteral("chat"));
    auto *chatField = chat->findChild<QLineEdit *>();
    ASSERT_TRUE(test::makeActive(chat->winId())) << "the chat never became active";
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("hi ")}));
    ASSERT_TRUE(test::waitUntil([&] { return chatField->text() == QStringLiteral("hi "); }, 10000))
        << "typed into the chat: " << chatField->text().toStdString();

    ASSERT_TRUE(pasteFirstRow(historyWindow));
    const bool pasted = test::waitUntil([&] { return chatField->text().contains(clip); }, 10000);
    EXPECT_TRUE(pasted) << "chat holds: " << chatField->text().toStdString()
                        << "\neditor holds: " << editorField->text().toStdString() << "\n"
                        << home.log().toStdString();
    EXPECT_FALSE(editorField->text().contains(clip)) << "pasted into the window the capture was started over";
}

// The history hot key, held down for a moment as a person presses it, opens
// the menu just below the text caret of the window in front: a Qt window and a
// GTK window alike (a GTK window lets go of its caret while the hot key's key
// is down and the keyboard is this application's).
TEST(ShellX11, TheHistoryHotKeyOpensTheMenuBelowTheCaretOfTheWindowInFront)
{
    OSTREL_REQUIRE_XDOTOOL();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();
    AppHome home;
    App app(home);
    ASSERT_TRUE(test::waitUntil([&] { return home.count(QStringLiteral("shortcuts.registered")) == 1; }, 20000))
        << home.log().toStdString();
    const qint64 pid = app.process.processId();
    // One reader for the process, as the application has.
    X11Accessibility accessibility(3000);
    QObject context;

    struct Case {
        const char *name;
        const char *program;
        QStringList arguments;
    };
    const Case cases[] = {
        {"a Qt window", OSTREL_CARET_FIXTURE, {}},
        {"a GTK window", OSTREL_GTK_CARET_FIXTURE, {}},
        // The commonest moment to paste: right after Return.
        {"a GTK window, the caret on an empty line", OSTREL_GTK_CARET_FIXTURE, {QStringLiteral("empty-line")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::CaretWindow fixture(QString::fromUtf8(c.program), c.arguments);
        ASSERT_TRUE(fixture.isShown()) << fixture.problem().toStdString();
        ASSERT_TRUE(test::makeActive(fixture.window()));
        // The pointer stays far from the caret.
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("650")}));
        // The window's caret can be read (its accessibility has come up).
        const std::optional<QRect> readable = readableCaret(accessibility, context);
        ASSERT_TRUE(readable) << "the caret of the window cannot be read at all";

        // Just below the caret as the window tells it (the character's
        // height), which is where the window draws it.
        const QRect caret = *readable;
        EXPECT_TRUE(caret.intersects(fixture.caret().adjusted(-4, -4, 4, 4)));
        // A window that answers too slowly for the caret's deadline (a busy
        // machine) has the menu at the pointer; a person tries again, and so
        // does the test, up to ten times.
        EXPECT_TRUE(theHistoryMenuOpensBelow(pid, fixture.window(), caret));
    }
}

// Scaled by the desktop (the application's pixels twice or one and a half
// times the screen's), the application opens the history hot key's menu just
// below the caret of the window in front, as it does unscaled; and a click on
// the preview left open after the menu keeps it open with its keys: Return
// there pastes its clip into the window the menu was opened over.
TEST(ShellX11, ScaledTheMenuOpensAtTheCaretAndThePreviewLeftOpenKeepsItsClicks)
{
    OSTREL_REQUIRE_XDOTOOL();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();
    // One reader for the process, as the application has.
    X11Accessibility accessibility(3000);
    QObject context;
    const int corner = QGuiApplication::primaryScreen()->geometry().bottom();

    struct Case {
        const char *name;
        const char *scale; // QT_SCALE_FACTOR
    };
    const Case cases[] = {{"ratio 2", "2"}, {"ratio 1.5", "1.5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppHome home;
        home.environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
        App app(home);
        OSTREL_WAIT_UNTIL_RECORDING(home);
        const qint64 pid = app.process.processId();
        const QString clip = QStringLiteral("clip-") + QUuid::createUuid().toString(QUuid::Id128);
        ASSERT_TRUE(test::copyAndWaitUntilStored(home, clip)) << "the application did not store the copy";

        {
            test::CaretWindow fixture(QStringLiteral(OSTREL_CARET_FIXTURE));
            ASSERT_TRUE(fixture.isShown()) << fixture.problem().toStdString();
            // At the top of the screen: the menu, twice as large in the
            // screen's pixels, fits below the caret.
            ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"),
                                 QString::number(fixture.window()), QStringLiteral("200"), QStringLiteral("0")}));
            ASSERT_TRUE(test::makeActive(fixture.window()));
            ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("650")}));
            const std::optional<QRect> readable = readableCaret(accessibility, context);
            ASSERT_TRUE(readable) << "the caret of the window cannot be read at all";
            // In the screen's pixels (this process is not scaled).
            const QRect caret = *readable;
            // A caret read too late has the menu at the pointer: tried again.
            EXPECT_TRUE(theHistoryMenuOpensBelow(pid, fixture.window(), caret));
        }

        const std::unique_ptr<QWidget> pad = fieldWindow(QStringLiteral("pad"));
        auto *padField = pad->findChild<QLineEdit *>();
        ASSERT_TRUE(leaveThePreviewOpen(pid, *pad, corner));
        // Another click on the preview, now open on its own, is the preview's:
        // it stays open with the keys, and Return pastes its clip into the pad.
        ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        EXPECT_TRUE(test::waitUntil([&] { return padField->text().contains(clip); }, 10000))
            << "the pad holds: " << padField->text().toStdString() << "\n"
            << home.log().toStdString();
    }
}

// The preview of the history menu's first clip, left open by a click on it
// over the pad (the menu closes), takes the keys while the pointer rests on
// it. A window then comes up and takes the focus, and the user types a name
// and Return: the window gets them, and nothing is pasted into the pad;
// whatever the window's kind: an ordinary one the window manager makes
// active, a toolbar or a dock (never paste targets themselves), or one that
// bypasses the window manager, each taking the focus by itself.
TEST(ShellX11, AWindowTakingTheFocusAfterTheMenuGetsTheKeysThePreviewLeftOpenHeld)
{
    OSTREL_REQUIRE_XDOTOOL();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();

    const std::unique_ptr<QWidget> pad = fieldWindow(QStringLiteral("pad"));
    auto *padField = pad->findChild<QLineEdit *>();
    AppHome home;
    App app(home);
    OSTREL_WAIT_UNTIL_RECORDING(home);
    const QString clip = QStringLiteral("clip-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(test::copyAndWaitUntilStored(home, clip)) << "the application did not store the copy";
    const qint64 pid = app.process.processId();
    // The pointer in a corner of the screen, never where the preview goes (8
    // points inside the edges): the preview shows the pointer's arrival.
    const int corner = QGuiApplication::primaryScreen()->geometry().bottom();

    struct Case {
        const char *name;
        const char *type; // _NET_WM_WINDOW_TYPE; none: an ordinary window
        bool bypassesWindowManager;
    };
    const Case cases[] = {
        {"an ordinary window", nullptr, false},
        {"a toolbar", "_NET_WM_WINDOW_TYPE_TOOLBAR", false},
        {"a dock", "_NET_WM_WINDOW_TYPE_DOCK", false},
        {"a window bypassing the window manager", nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(leaveThePreviewOpen(pid, *pad, corner));

        // A window comes up and takes the focus; the user types a name there.
        auto dialog = std::make_unique<QWidget>();
        if (c.bypassesWindowManager)
            dialog->setWindowFlags(Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
        dialog->setWindowTitle(QStringLiteral("name"));
        auto *dialogField = new QLineEdit(dialog.get());
        (new QVBoxLayout(dialog.get()))->addWidget(dialogField);
        dialog->setGeometry(40, 40, 320, 80);
        if (c.type)
            test::setWindowType(xcb_window_t(dialog->winId()), c.type);
        dialog->show();
        dialogField->setFocus();
        if (c.type || c.bypassesWindowManager)
            ASSERT_TRUE(test::giveFocus(xcb_window_t(dialog->winId()))) << "the window never took the focus";
        else
            ASSERT_TRUE(test::makeActive(dialog->winId())) << "the window never took the focus";
        EXPECT_TRUE(test::waitUntil([&] { return !test::panelFrame(pid, previewTitle); }, 10000))
            << "the preview stayed open";
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("report")}));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        const bool typed = test::waitUntil([&] { return dialogField->text() == QStringLiteral("report"); }, 10000);
        EXPECT_TRUE(typed) << "the window holds: " << dialogField->text().toStdString();
        // A paste would have been sent by now (the keys typed after the Return came through).
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("!")}));
        ASSERT_TRUE(test::waitUntil([&] { return dialogField->text().endsWith(QLatin1Char('!')); }, 10000));
        EXPECT_FALSE(padField->text().contains(clip)) << "pasted into the pad the user left";
        EXPECT_FALSE(home.log().contains(QStringLiteral("paste.sent"))) << home.log().toStdString();
    }
}

// The preview of the history menu's first clip, left open by a click on it
// over the pad, takes the keys while the pointer rests on it. A window of
// another kind that names nothing (no WM_CLASS, no _NET_WM_PID) comes up and
// takes the focus by itself, and the user types a name and Return at once:
// the preview ends, the whole name reaches that window (its first keys too,
// which the preview's grab took), and nothing is pasted into the pad.
TEST(ShellX11, AWindowNamingNothingThatTakesTheFocusGetsEveryKeyTypedAtOnce)
{
    OSTREL_REQUIRE_XDOTOOL();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();

    const std::unique_ptr<QWidget> pad = fieldWindow(QStringLiteral("pad"));
    auto *padField = pad->findChild<QLineEdit *>();
    AppHome home;
    App app(home);
    OSTREL_WAIT_UNTIL_RECORDING(home);
    const QString clip = QStringLiteral("clip-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(test::copyAndWaitUntilStored(home, clip)) << "the application did not store the copy";
    const qint64 pid = app.process.processId();
    const int corner = QGuiApplication::primaryScreen()->geometry().bottom();
    const xcb_atom_t pidAtom = QtX11Connection::atom("_NET_WM_PID");

    struct Case {
        const char *name;
        const char *type; // _NET_WM_WINDOW_TYPE of a window the window manager takes
        bool bypassesWindowManager;
    };
    const Case cases[] = {
        {"a dock", "_NET_WM_WINDOW_TYPE_DOCK", false},
        {"a toolbar", "_NET_WM_WINDOW_TYPE_TOOLBAR", false},
        {"a notification", "_NET_WM_WINDOW_TYPE_NOTIFICATION", false},
        {"the desktop", "_NET_WM_WINDOW_TYPE_DESKTOP", false},
        {"a window bypassing the window manager", nullptr, true},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("name%1").arg(++number);
        ASSERT_TRUE(leaveThePreviewOpen(pid, *pad, corner));

        auto window = std::make_unique<QWidget>();
        if (c.bypassesWindowManager)
            window->setWindowFlags(Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
        auto *field = new QLineEdit(window.get());
        (new QVBoxLayout(window.get()))->addWidget(field);
        window->setGeometry(40, 40, 320, 80);
        const xcb_window_t id = xcb_window_t(window->winId());
        if (c.type)
            test::setWindowType(id, c.type);
        // It names nothing.
        xcb_connection_t *connection = QtX11Connection::connection();
        xcb_delete_property(connection, id, XCB_ATOM_WM_CLASS);
        xcb_delete_property(connection, id, pidAtom);
        xcb_flush(connection);
        window->show();
        field->setFocus();
        ASSERT_TRUE(test::giveFocus(id)) << "the window never took the focus";
        ASSERT_TRUE(xdotool({QStringLiteral("type"), name}));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        EXPECT_FALSE(QtX11Connection::windowClass(id)) << "the window names its class";
        EXPECT_TRUE(QtX11Connection::cardinals(id, pidAtom, XCB_ATOM_CARDINAL).isEmpty()) << "it names its process";

        const bool typed = test::waitUntil([&] { return field->text() == name; }, 10000);
        EXPECT_TRUE(typed) << "the window holds: " << field->text().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return !test::panelFrame(pid, previewTitle); }, 10000))
            << "the preview stayed open";
        // A paste would have been sent by now (the keys typed after the Return came through).
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("!")}));
        ASSERT_TRUE(test::waitUntil([&] { return field->text().endsWith(QLatin1Char('!')); }, 10000))
            << "the window holds: " << field->text().toStdString();
        EXPECT_EQ(field->text(), name + QLatin1Char('!'));
        EXPECT_FALSE(padField->text().contains(clip)) << "pasted into the pad the user left";
        EXPECT_FALSE(home.log().contains(QStringLiteral("paste.sent"))) << home.log().toStdString();
    }
}

// The history menu opens where its submenu opens to the left of it, and the
// room on the right of the submenu is the menu itself: the preview beside the
// submenu's row is placed off the menus, and a click on it, where it would lie
// over the menu's capture items, reaches the preview (which stays open on its
// own): no command of the menu runs.
TEST(ShellX11, AClickOnThePreviewBesideTheSubmenuNeverRunsAMenuItem)
{
    OSTREL_REQUIRE_XDOTOOL();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();

    const std::unique_ptr<QWidget> pad = fieldWindow(QStringLiteral("pad"));
    AppHome home;
    App app(home);
    OSTREL_WAIT_UNTIL_RECORDING(home);
    const QString clip = QStringLiteral("a clip with a longer first line, for a history menu of some width ")
        + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(test::copyAndWaitUntilStored(home, clip)) << "the application did not store the copy";
    const qint64 pid = app.process.processId();

    // Where the menus open now, and how wide they are.
    ASSERT_TRUE(test::makeActive(pad->winId()));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("60"), QStringLiteral("60")}));
    ASSERT_TRUE(openThePreviewOfTheFirstClip(pid)) << "the preview of the first clip did not show";
    const QList<QRect> first = test::menuView(pid).frames;
    ASSERT_TRUE(test::pressMenuKey(pid, QStringLiteral("Escape")));
    ASSERT_TRUE(test::pressMenuKey(pid, QStringLiteral("Escape")));
    ASSERT_TRUE(test::waitUntil([&] { return test::menuView(pid).frames.isEmpty(); }, 10000));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The menu's left edge where the submenu no longer fits on its right and
    // the preview (360 wide, 6 from the row, 8 from the edge) fits right of the row.
    const int left = screen.right() + 1 - 8 - 6 - 360 - 20;
    ASSERT_GT(left + first[0].width() + first[1].width(), screen.right() + 1)
        << "the menus are too narrow: " << first[0].width() << " + " << first[1].width();
    // The menu opens at the caret, else at the pointer: both move by as much.
    const int shift = left - first[0].x();
    const QPoint padAt = pad->pos() + QPoint(shift, 0);
    pad->move(padAt);
    ASSERT_TRUE(test::waitUntil([&] { return pad->pos() == padAt; }, 10000))
        << "the pad is at " << pad->x() << ", not " << padAt.x();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(60 + shift), QStringLiteral("60")}));

    // A click that came before the preview knew the pointer was on it closes
    // the preview with the menu: the user tries again.
    bool leftOpen = false;
    for (int attempt = 0; attempt < 5 && !leftOpen; ++attempt) {
        ASSERT_TRUE(test::makeActive(pad->winId()));
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(60 + shift), QStringLiteral("60")}));
        ASSERT_TRUE(openThePreviewOfTheFirstClip(pid)) << "the preview of the first clip did not show";
        const QList<QRect> menus = test::menuView(pid).frames;
        ASSERT_EQ(menus.size(), 2);
        const QRect root = menus[0];
        const QRect submenu = menus[1];
        ASSERT_LT(submenu.center().x(), root.center().x())
            << "the submenu opened to the right: menu at " << root.x() << ", submenu at " << submenu.x();
        const QRect preview = *test::panelFrame(pid, previewTitle);
        EXPECT_FALSE(preview.intersects(root)) << "the preview lies over the menu";
        EXPECT_FALSE(preview.intersects(submenu)) << "the preview lies over the submenu";
        // Below 履歴, at the height of the capture items (above the preview's
        // buttons); over the menu where the preview lies over it.
        const int y = std::clamp((submenu.top() + root.bottom()) / 2, preview.top() + 20, preview.bottom() - 90);
        const QRect over = preview.intersected(root);
        const int x = over.isEmpty() ? preview.center().x() : over.center().x();
        leftOpen = clickThePreview(pid, QPoint(x, y), xcb_window_t(pad->winId()));
        // Whatever the press reached has been handled once the menus are gone.
        ASSERT_TRUE(test::waitUntil([&] { return test::menuView(pid).frames.isEmpty(); }, 10000));
        EXPECT_EQ(app.process.state(), QProcess::Running) << "a menu item ended the application";
        EXPECT_FALSE(home.log().contains(QStringLiteral("\"stage\":\"capture."))) << home.log().toStdString();
        if (!leftOpen) {
            ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(60 + shift), QStringLiteral("60")}));
            ASSERT_TRUE(test::waitUntil([&] { return !test::panelFrame(pid, previewTitle); }, 10000));
        }
    }
    EXPECT_TRUE(leftOpen) << "the click did not reach the preview";
    // Only the preview is shown (a menu item would have opened a window).
    EXPECT_EQ(visibleWindowsOf(pid).size(), 1) << visibleWindowsOf(pid).join(QLatin1Char(' ')).toStdString();
}

// Without an accessibility bus (a minimal desktop, a dead session bus) the
// caret is unknown and menus open at the pointer; nothing else changes.
TEST(ShellX11, RunsWithoutAnAccessibilityBus)
{
    OSTREL_REQUIRE_XDOTOOL();
    struct Case {
        const char *name;
        QStringList variables; // NAME=value
    };
    const Case cases[] = {
        {"no accessibility bus at its address", {QStringLiteral("AT_SPI_BUS_ADDRESS=unix:path=/nonexistent/a11y")}},
        {"a dead session bus", {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/session")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppHome home;
        for (const QString &variable : c.variables)
            home.environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        QDir().mkpath(home.dir.path() + QStringLiteral("/config/Ostrel"));
        QFile settings(home.dir.path() + QStringLiteral("/config/Ostrel/Ostrel.conf"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nagent.templates.enabled.v1=true\n");
        settings.close();

        App app(home);
        ASSERT_TRUE(test::waitUntil([&] { return home.count(QStringLiteral("shortcuts.registered")) == 1; }, 20000))
            << home.log().toStdString();
        ASSERT_EQ(app.process.state(), QProcess::Running) << app.process.readAllStandardError().constData();

        QProcess client;
        client.setProcessEnvironment(home.environment);
        client.start(QStringLiteral(OSTREL_EXECUTABLE), {QStringLiteral("--agent-request")});
        ASSERT_TRUE(client.waitForStarted(5000));
        client.write(R"({"operation":"list"})");
        client.closeWriteChannel();
        ASSERT_TRUE(client.waitForFinished(10000));
        const QByteArray reply = client.readAllStandardOutput();
        EXPECT_TRUE(reply.contains("\"protocol\":1")) << reply.constData();

        // Escape once the menu holds the keyboard, as a person presses it
        // once they see the menu: before, it would go to the window in front.
        const qint64 pid = app.process.processId();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}));
        ASSERT_TRUE(test::waitForMenuKeys(pid))
            << "the history menu did not open or take the keys: menus open: " << test::menuView(pid).frames.size()
            << "\n"
            << home.log().toStdString();
        EXPECT_TRUE(test::pressMenuKey(pid, QStringLiteral("Escape")))
            << "menus open: " << test::menuView(pid).frames.size()
            << ", keyboard held: " << test::keyboardHeldByAnotherClient() << "\n"
            << home.log().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return visibleWindowsOf(pid).isEmpty(); }, 10000))
            << "Escape did not close the history menu";
        EXPECT_EQ(app.process.state(), QProcess::Running) << app.process.readAllStandardError().constData();
    }
}

// The end of the session (SIGTERM) closes the application as quitting does.
TEST(ShellX11, ATerminationSignalQuitsInOrder)
{
    OSTREL_REQUIRE_X11();
    AppHome home;
    App app(home);
    ASSERT_TRUE(test::waitUntil([&] { return home.count(QStringLiteral("shortcuts.registered")) == 1; }, 20000))
        << home.log().toStdString();
    app.process.terminate();
    ASSERT_TRUE(app.process.waitForFinished(10000));
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0);
}

// The end of the session is not held back by agent clients: neither by one
// that has sent only part of its frame nor by one that does not read its reply.
TEST(ShellX11, ATerminationSignalEndsTheApplicationAtOnceWhileAgentsHoldConnections)
{
    OSTREL_REQUIRE_X11();
    AppHome home;
    enableTheAgent(home);
    App app(home);
    ASSERT_TRUE(test::waitUntil([&] { return home.count(QStringLiteral("shortcuts.registered")) == 1; }, 20000))
        << home.log().toStdString();
    const QString socketPath = home.dir.path() + QStringLiteral("/run/ostrel-agent/control.sock");
    ASSERT_TRUE(QFile::exists(socketPath)) << home.log().toStdString();

    // A template whose reply is larger than the socket takes at once (every
    // quotation mark is written escaped, as two bytes).
    QString templateId;
    {
        AgentConnection creator(socketPath);
        ASSERT_TRUE(creator.connected);
        const QByteArray request = QByteArrayLiteral(R"({"operation":"create","title":"big","text":")")
            + QByteArray(200'000, '"').replace("\"", "\\\"") + QByteArrayLiteral(R"(","folder":"未分類"})");
        ASSERT_TRUE(creator.write(AgentConnection::frame(request)));
        QByteArray reply;
        while (creator.readable(15000)) {
            char buffer[4096];
            const ssize_t got = ::read(creator.fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            reply.append(buffer, got);
        }
        const QJsonObject object = QJsonDocument::fromJson(reply.mid(4)).object();
        ASSERT_EQ(object.value(QStringLiteral("ok")), true) << reply.left(200).constData();
        templateId = object.value(QStringLiteral("template")).toObject().value(QStringLiteral("id")).toString();
    }

    AgentConnection slowReader(socketPath);
    ASSERT_TRUE(slowReader.connected);
    ASSERT_TRUE(slowReader.write(
        AgentConnection::frame(QStringLiteral(R"({"operation":"get","id":"%1"})").arg(templateId).toUtf8())));
    // Its reply has begun: the server now waits for room to write the rest.
    ASSERT_TRUE(slowReader.readable(15000));
    AgentConnection halfSent(socketPath);
    ASSERT_TRUE(halfSent.connected);
    ASSERT_TRUE(halfSent.write(AgentConnection::frame("{\"operation\"", 100)));

    QElapsedTimer timer;
    timer.start();
    app.process.terminate();
    ASSERT_TRUE(app.process.waitForFinished(15000));
    const qint64 tookMs = timer.elapsed();
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0);
    // The connections' 5 s deadlines would hold it for about 5 s; it ends long
    // before (with room for a busy machine).
    EXPECT_LT(tookMs, 3000) << "SIGTERM took " << tookMs << " ms";
}

// With its runtime folders taken (as another user can when XDG_RUNTIME_DIR is
// unset and they live in /tmp), Ostrel still never runs twice: the lock in its
// private application folder decides. The log says why the instance socket
// and the agent are unavailable.
TEST(ShellX11, ASecondCopyNeverRunsWhenTheRuntimeFoldersAreTaken)
{
    OSTREL_REQUIRE_X11();
    AppHome home;
    enableTheAgent(home);
    const QString run = home.dir.path() + QStringLiteral("/run");
    const QByteArray instanceFolder = QFile::encodeName(run + QStringLiteral("/ostrel"));
    ASSERT_EQ(::mkdir(instanceFolder.constData(), 0777), 0);
    ASSERT_EQ(::chmod(instanceFolder.constData(), 0777), 0);
    if (::geteuid() == 0) { // as root, really another user's folder
        ASSERT_EQ(::chown(instanceFolder.constData(), 65534, 65534), 0);
    }
    QDir().mkpath(home.dir.path() + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(QFile::link(home.dir.path() + QStringLiteral("/elsewhere"), run + QStringLiteral("/ostrel-agent")));

    App first(home);
    // The instance socket is given up after the hot keys are registered: both are waited for.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return home.count(QStringLiteral("shortcuts.registered")) == 1
                && home.count(QStringLiteral("instance.socket.unavailable")) >= 1;
        },
        20000))
        << home.log().toStdString();
    EXPECT_EQ(home.count(QStringLiteral("instance.socket.unavailable")), 1) << home.log().toStdString();
    EXPECT_EQ(home.count(QStringLiteral("agent.start.failure")), 1) << home.log().toStdString();
    EXPECT_TRUE(home.log().contains(QStringLiteral("unsafeEndpoint"))) << home.log().toStdString();

    App second(home);
    ASSERT_TRUE(second.process.waitForFinished(15000)) << "a second copy is running";
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.process.readAllStandardError().contains("already running"));
    EXPECT_EQ(home.count(QStringLiteral("application.start")), 1); // the second copy logs nothing
    EXPECT_EQ(first.process.state(), QProcess::Running);
    // Nothing was put into the taken folders.
    EXPECT_TRUE(QDir(QFile::decodeName(instanceFolder)).isEmpty());
    EXPECT_TRUE(QDir(home.dir.path() + QStringLiteral("/elsewhere")).isEmpty());
}

// With its application folder and its settings file links (as root, to a
// folder and a file of another user; the file has a second name either way),
// Ostrel writes nothing through them: no store, log or lock in that folder, no
// settings in that file. It runs on settings in memory, and a second copy
// still never runs.
TEST(ShellX11, LinksInPlaceOfItsFolderAndSettingsAreLeftAloneAndASecondCopyStillNeverRuns)
{
    OSTREL_REQUIRE_XDOTOOL();
    AppHome home;
    const QString theirs = home.dir.path() + QStringLiteral("/theirs");
    const QString theirFolder = theirs + QStringLiteral("/folder");
    const QString theirFile = theirs + QStringLiteral("/settings.conf");
    ASSERT_TRUE(QDir().mkpath(theirFolder));
    {
        QFile file(theirFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nagent.templates.enabled.v1=true\n");
    }
    // A second name: not the user's own file even where it is theirs.
    ASSERT_EQ(::link(QFile::encodeName(theirFile).constData(),
                     QFile::encodeName(theirs + QStringLiteral("/settings-too.conf")).constData()),
              0);
    if (::geteuid() == 0) { // as root, really another user's
        ASSERT_EQ(::chown(QFile::encodeName(theirFolder).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(theirFile).constData(), 65534, 65534), 0);
    }
    ASSERT_TRUE(QDir().mkpath(home.dir.path() + QStringLiteral("/data")));
    ASSERT_TRUE(QFile::link(theirFolder, home.dir.path() + QStringLiteral("/data/Ostrel")));
    ASSERT_TRUE(QDir().mkpath(home.dir.path() + QStringLiteral("/config/Ostrel")));
    ASSERT_TRUE(QFile::link(theirFile, home.dir.path() + QStringLiteral("/config/Ostrel/Ostrel.conf")));

    App first(home);
    // No log to wait on: the instance socket says the first copy is up.
    ASSERT_TRUE(test::waitUntil(
        [&] { return QFile::exists(home.dir.path() + QStringLiteral("/run/ostrel/instance.sock")); }, 20000))
        << first.process.readAllStandardError().constData();
    App second(home);
    ASSERT_TRUE(second.process.waitForFinished(15000)) << "a second copy is running";
    EXPECT_EQ(second.process.exitCode(), 0);
    // The first copy comes forward with its status menu: its launch is done.
    EXPECT_TRUE(test::waitUntil([&] { return !visibleWindowsOf(first.process.processId()).isEmpty(); }, 10000));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_EQ(first.process.state(), QProcess::Running);
    // It started on the defaults, not on the file it must not read: the agent is off.
    EXPECT_FALSE(QFile::exists(home.dir.path() + QStringLiteral("/run/ostrel-agent/control.sock")));
    // Quitting writes what is pending.
    first.process.terminate();
    ASSERT_TRUE(first.process.waitForFinished(15000));

    EXPECT_TRUE(QDir(theirFolder).isEmpty())
        << QDir(theirFolder).entryList(QDir::AllEntries | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
    QFile file(theirFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[General]\nagent.templates.enabled.v1=true\n");
}

TEST(ShellX11, ASecondLaunchActivatesTheFirstAndExits)
{
    OSTREL_REQUIRE_XDOTOOL();
    AppHome home;
    App first(home);
    ASSERT_TRUE(test::waitUntil([&] { return home.count(QStringLiteral("application.start")) == 1; }, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return home.count(QStringLiteral("shortcuts.registered")) == 1; }, 20000));
    EXPECT_TRUE(visibleWindowsOf(first.process.processId()).isEmpty());

    App second(home);
    ASSERT_TRUE(second.process.waitForFinished(15000));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(home.count(QStringLiteral("application.start")), 1); // the second copy logs nothing
    // The first copy comes forward with its status menu.
    EXPECT_TRUE(test::waitUntil([&] { return !visibleWindowsOf(first.process.processId()).isEmpty(); }, 10000));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

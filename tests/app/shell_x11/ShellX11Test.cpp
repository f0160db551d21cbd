#include "TestSupport.h"
#include "X11TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ostrel;

namespace {

using test::AppHome;
using test::xdotool;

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

// The application's visible windows (its menus are windows too).
QStringList visibleWindowsOf(qint64 pid)
{
    QString out;
    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)},
            &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(ShellX11, HistoryHotKeyPastesTheChosenClipIntoTheWindowThatWasInFront)
{
    OSTREL_REQUIRE_X11();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        OSTREL_SKIP_WITHOUT_SERVICE() << "xdotool is not installed";
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();

    // Our small window, in front before the hot key is pressed.
    QWidget window;
    window.setWindowTitle(QStringLiteral("paste target"));
    auto *field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.resize(320, 80);
    window.show();
    field->setFocus();
    // Made active as a user would: a window manager may refuse a window's own
    // request at start-up.
    const auto bringForward = [&] {
        return test::makeActive(window.winId()) && test::waitUntil([&] { return window.isActiveWindow(); }, 10000);
    };
    ASSERT_TRUE(bringForward());

    AppHome home;
    App app(home);
    ASSERT_TRUE(test::waitUntil([&] { return home.count(QStringLiteral("shortcuts.registered")) == 1; }, 20000))
        << home.log().toStdString();
    if (home.log().contains(QStringLiteral("vault.open.failure")))
        OSTREL_SKIP_WITHOUT_SERVICE()
            << "no unlocked keyring for the vault: nothing is recorded (run through `make test`)";

    // Two copies: the older one is the second item of the history.
    const QString older = QStringLiteral("older-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString newer = QStringLiteral("newer-") + QUuid::createUuid().toString(QUuid::Id128);
    QApplication::clipboard()->setText(older);
    test::waitUntil([] { return false; }, 1500); // the application polls twice a second
    QApplication::clipboard()->setText(newer);
    test::waitUntil([] { return false; }, 1500);
    ASSERT_TRUE(bringForward());
    ASSERT_EQ(QApplication::focusWidget(), field);

    // The hot key works every time: the first menu is closed with Escape, the
    // second one (opened while the hot key's own grab may still hold the
    // keyboard) must answer the keys as well.
    const auto openHistoryMenu = [&] {
        return xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")})
            && test::waitUntil([&] { return !visibleWindowsOf(app.process.processId()).isEmpty(); }, 10000);
    };
    ASSERT_TRUE(openHistoryMenu()) << "the history menu did not open";
    test::waitUntil([] { return false; }, 150);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(test::waitUntil([&] { return visibleWindowsOf(app.process.processId()).isEmpty(); }, 10000))
        << "Escape did not close the history menu";
    ASSERT_TRUE(openHistoryMenu()) << "the history menu did not open a second time";
    // 履歴 is the fifth row (after three items and a separator); its second item is the older copy.
    for (const char *key : {"Down", "Down", "Down", "Down", "Right", "Down", "Return"}) {
        test::waitUntil([] { return false; }, 150);
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(key)}));
    }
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

// Without an accessibility bus (a minimal desktop, a dead session bus) the
// caret is unknown and menus open at the pointer; nothing else changes.
TEST(ShellX11, RunsWithoutAnAccessibilityBus)
{
    OSTREL_REQUIRE_X11();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        OSTREL_SKIP_WITHOUT_SERVICE() << "xdotool is not installed";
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
        // The caret reader connects shortly after the launch.
        test::waitUntil([] { return false; }, 2500);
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

        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}));
        EXPECT_TRUE(test::waitUntil([&] { return !visibleWindowsOf(app.process.processId()).isEmpty(); }, 10000))
            << "the history menu did not open";
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        EXPECT_TRUE(test::waitUntil([&] { return visibleWindowsOf(app.process.processId()).isEmpty(); }, 10000));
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

TEST(ShellX11, ASecondLaunchActivatesTheFirstAndExits)
{
    OSTREL_REQUIRE_X11();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        OSTREL_SKIP_WITHOUT_SERVICE() << "xdotool is not installed";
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

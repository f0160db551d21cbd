// Tests on the xcb platform move the pointer, raise windows and run a window
// manager, and leave all of it behind when they end: every test process gets an
// X server of its own (tests/support/OwnDisplay.h), so another test, before it
// or beside it, never finds them.
#include "TestSupport.h"
#include "platform/x11/QtX11Connection.h"
#include "x11/X11TestSupport.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

constexpr const char *probeVariable = "OSTREL_OWN_DISPLAY_PROBE";

// The child run: what a test finds on the display it starts with.
void probe(const QString &windowTitle)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A new server puts the pointer in the middle of the screen.
    EXPECT_EQ(QCursor::pos(), QPoint(screen.width() / 2, screen.height() / 2))
        << "the pointer is where another test left it";
    QString found;
    test::xdotool({QStringLiteral("search"), QStringLiteral("--name"), windowTitle}, &found);
    EXPECT_EQ(found.trimmed().toStdString(), "") << "another test's window is on this display";
    EXPECT_TRUE(QtX11Connection::cardinals(QtX11Connection::root(), QtX11Connection::atom("_NET_SUPPORTING_WM_CHECK"),
                                           XCB_ATOM_WINDOW)
                    .isEmpty())
        << "another test's window manager runs here";
}

} // namespace

TEST(OwnDisplay, ATestFindsNoPointerWindowOrWindowManagerOfAnother)
{
    OSTREL_REQUIRE_X11();
    const QString title = qEnvironmentVariable(probeVariable);
    if (!title.isEmpty()) {
        probe(title);
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        OSTREL_SKIP_WITHOUT_SERVICE() << "xdotool is not installed";
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();

    // This test's window in front, the pointer in a corner.
    QWidget window;
    const QString marker = QStringLiteral("left behind ") + QUuid::createUuid().toString(QUuid::Id128);
    window.setWindowTitle(marker);
    window.resize(320, 80);
    window.show();
    ASSERT_TRUE(test::makeActive(window.winId()));
    ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("7")}));
    ASSERT_TRUE(test::waitUntil([] { return QCursor::pos() == QPoint(5, 7); }, 10000));

    // Another test, started as ctest starts one, meanwhile.
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeVariable), marker);
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=OwnDisplay.ATestFindsNoPointerWindowOrWindowManagerOfAnother")});
    ASSERT_TRUE(other.waitForFinished(120000));
    const QByteArray output = other.readAll();
    EXPECT_EQ(other.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

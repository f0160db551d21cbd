// The hover preview of the history menu on a real X server, driven with
// xdotool: the panel beside the highlighted row and above the menus, Return
// over it pasting into a window of another process that kept the focus, and a
// click on the desktop closing the preview left open.
#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

using Home = test::AppHome;

const QString previewTitle = QStringLiteral("Ostrel プレビュー");

void pause(int ms)
{
    test::waitUntil([] { return false; }, ms);
}

struct Ostrel {
    QProcess process;
    explicit Ostrel(const Home &home)
    {
        process.setProcessEnvironment(home.environment);
        process.start(QStringLiteral(OSTREL_EXECUTABLE), QStringList{});
    }
    ~Ostrel()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(2000);
        }
    }
};

// The frame of a visible window of `pid` (the menus and the panel), or of the
// preview panel when `pid` is 0.
QList<QRect> visibleFrames(qint64 pid)
{
    QString ids;
    const QStringList search = pid ? QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(pid)}
                                   : QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), previewTitle};
    test::xdotool(search, &ids);
    QList<QRect> frames;
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString shell;
        if (!test::xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, &shell))
            continue;
        QRect frame;
        for (const QString &line : shell.split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                frame.moveLeft(value.toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                frame.moveTop(value.toInt());
            else if (line.startsWith(QLatin1String("WIDTH=")))
                frame.setWidth(value.toInt());
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                frame.setHeight(value.toInt());
        }
        frames.append(frame);
    }
    return frames;
}

std::optional<QRect> previewFrame()
{
    const QList<QRect> frames = visibleFrames(0);
    return frames.isEmpty() ? std::nullopt : std::optional<QRect>(frames.first());
}

struct Desk {
    test::WindowManager manager;
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    Home home;
    std::unique_ptr<Ostrel> app;
    QString newest;
    QString newestText; // what is copied last (default: a unique text)

    // False (with the reason in `problem`) when the session lacks a service.
    bool start(QString *problem)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            return *problem = QStringLiteral("xdotool is not installed"), false;
        if (!manager.isRunning())
            return *problem = manager.problem(), false;
        window.setWindowTitle(QStringLiteral("paste target"));
        (new QVBoxLayout(&window))->addWidget(field);
        window.setGeometry(40, 600, 320, 80);
        window.show();
        field->setFocus();
        app = std::make_unique<Ostrel>(home);
        if (!test::waitUntil([&] { return home.log().contains(QStringLiteral("shortcuts.registered")); }, 20000))
            return *problem = QStringLiteral("the application did not start: ") + home.log(), false;
        if (home.log().contains(QStringLiteral("vault.open.failure")))
            return *problem = QStringLiteral("no unlocked keyring for the vault"), false;
        newest = newestText.isEmpty() ? QStringLiteral("newest ") + QUuid::createUuid().toString(QUuid::Id128)
                                      : newestText;
        // Each copy is stored before the next: the newest is the first item.
        for (const QString &copy : {QStringLiteral("older ") + QUuid::createUuid().toString(QUuid::Id128), newest}) {
            if (!test::copyAndWaitUntilStored(home, copy)) {
                ADD_FAILURE() << "the application did not store the copy";
                return false;
            }
        }
        return true;
    }
    // Whether the application has mapped a file whose path holds `name`.
    bool maps(const char *name) const
    {
        QFile file(QStringLiteral("/proc/%1/maps").arg(app->process.processId()));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(name);
    }
    bool focusTarget()
    {
        return test::makeActive(window.winId()) && test::waitUntil([&] { return window.isActiveWindow(); }, 10000);
    }
    // Opens the history menu at the pointer (placed so that the preview has
    // no room right of the history submenu, and the room on its left is the
    // status menu), with the newest clip highlighted; the preview appears
    // after the dwell.
    bool openOnNewest()
    {
        const int width = QGuiApplication::primaryScreen()->geometry().width();
        if (!test::xdotool({QStringLiteral("mousemove"), QString::number(width - 700), QStringLiteral("120")}))
            return false;
        if (!test::xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}))
            return false;
        for (const char *key : {"Down", "Down", "Down", "Down", "Right"}) {
            if (!test::pressMenuKey(app->process.processId(), QString::fromLatin1(key)))
                return false;
        }
        return test::waitUntil([] { return previewFrame().has_value(); }, 5000);
    }
};

} // namespace

TEST(PreviewPanelX11, ThePreviewShowsAboveTheMenusAndReturnOverItPastesIntoTheWindowInFront)
{
    OSTREL_REQUIRE_X11();
    Desk desk;
    QString problem;
    if (!desk.start(&problem))
        OSTREL_SKIP_WITHOUT_SERVICE() << problem.toStdString();
    ASSERT_TRUE(desk.focusTarget());
    ASSERT_TRUE(desk.openOnNewest()) << "no preview beside the history menu";
    pause(300);
    const QRect panel = *previewFrame();
    QList<QRect> menus;
    for (const QRect &frame : visibleFrames(desk.app->process.processId())) {
        if (frame != panel)
            menus.append(frame);
    }
    ASSERT_GE(menus.size(), 2) << "the status menu and its history submenu";
    // Beside the submenu (on its left here), not over it.
    const QRect &submenu = *std::max_element(menus.begin(), menus.end(),
                                             [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
    EXPECT_LE(panel.right(), submenu.left()) << "the preview covers the submenu";
    // Not over the status menu either: beside the menus, on their left. Where
    // it shows, the pixels are the panel's (no menu draws over it).
    const QRect &status = *std::min_element(menus.begin(), menus.end(),
                                            [](const QRect &a, const QRect &b) { return a.left() < b.left(); });
    EXPECT_TRUE(panel.intersected(status).isEmpty()) << "the preview lies over the status menu";
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QPoint inside(panel.right() - 12, panel.bottom() - 12); // low in the card: its plain background
    const QPoint reference(panel.left() + 12, panel.bottom() - 12);
    EXPECT_EQ(screen.pixel(inside), screen.pixel(reference)) << "something draws over the preview";

    // The pointer onto the preview, then Return: the menu closes and the
    // previewed (newest) clip is pasted into the window that kept the focus.
    ASSERT_TRUE(test::xdotool(
        {QStringLiteral("mousemove"), QString::number(panel.center().x()), QString::number(panel.center().y())}));
    pause(300);
    // The X input focus stays with the window the paste goes to (the menu's
    // keyboard grab only borrows the keys).
    QString focus;
    ASSERT_TRUE(test::xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}, &focus));
    EXPECT_EQ(focus.trimmed().toULongLong(), quint64(desk.window.winId())) << "the preview took the focus";
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(test::waitUntil([&] { return desk.field->text().contains(desk.newest); }, 10000))
        << "field holds: " << desk.field->text().toStdString();
    EXPECT_TRUE(test::waitUntil([] { return !previewFrame(); }, 5000));
}

TEST(PreviewPanelX11, TheMenuClosingOverThePreviewKeepsItUntilTheDesktopIsClicked)
{
    OSTREL_REQUIRE_X11();
    Desk desk;
    QString problem;
    if (!desk.start(&problem))
        OSTREL_SKIP_WITHOUT_SERVICE() << problem.toStdString();
    ASSERT_TRUE(desk.focusTarget());
    ASSERT_TRUE(desk.openOnNewest());
    const QRect panel = *previewFrame();
    ASSERT_TRUE(test::xdotool(
        {QStringLiteral("mousemove"), QString::number(panel.center().x()), QString::number(panel.center().y())}));
    pause(300);
    const qint64 pid = desk.app->process.processId();
    ASSERT_TRUE(test::pressMenuKey(pid, QStringLiteral("Escape"))); // the submenu
    ASSERT_TRUE(test::pressMenuKey(pid, QStringLiteral("Escape"))); // the menu
    ASSERT_TRUE(test::menuView(pid).frames.isEmpty());
    pause(500); // time for a wrong close of the preview to show
    ASSERT_TRUE(previewFrame().has_value()) << "the preview closed with the menu";
    // A click on the empty desktop, far from the panel (leaving the panel also
    // closes it, 0.24 s later).
    ASSERT_TRUE(test::xdotool({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5"),
                               QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(test::waitUntil([] { return !previewFrame(); }, 5000));
    EXPECT_EQ(desk.app->process.state(), QProcess::Running);
}

// The web engine is loaded with the first web preview, never at launch (it
// would cost the start about 70 MB of OpenGL driver and engine): the
// application starts without any of it, and the preview of a copied SVG loads
// the engine's module and shows the picture.
TEST(PreviewPanelX11, TheWebEngineLoadsWithTheFirstWebPreviewNotAtLaunch)
{
    OSTREL_REQUIRE_X11();
    Desk desk;
    // The engine's sandbox cannot start as root (CI).
    desk.home.environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    desk.newestText = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                                     R"(<rect width="200" height="100" fill="#00c000"/></svg>)");
    QString problem;
    if (!desk.start(&problem))
        OSTREL_SKIP_WITHOUT_SERVICE() << problem.toStdString();
    EXPECT_FALSE(desk.maps("ostrel-web.so"));
    EXPECT_FALSE(desk.maps("libQt6WebEngineCore"));
    EXPECT_FALSE(desk.maps("libLLVM")) << "an OpenGL context was made at launch";

    ASSERT_TRUE(desk.focusTarget());
    ASSERT_TRUE(desk.openOnNewest()) << "no preview beside the history menu";
    EXPECT_TRUE(test::waitUntil([&] { return desk.maps("ostrel-web.so"); }, 10000)) << desk.home.log().toStdString();
    const auto greenPixels = [] {
        const std::optional<QRect> panel = previewFrame();
        if (!panel)
            return 0;
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(*panel);
        int green = 0;
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                const QColor c = shot.pixelColor(x, y);
                green += c.green() > 150 && c.red() < 60 && c.blue() < 60;
            }
        }
        return green;
    };
    EXPECT_TRUE(test::waitUntil([&] { return greenPixels() > 400; }, 30000))
        << "the SVG page did not render (" << greenPixels() << " green samples)";
    EXPECT_EQ(desk.app->process.state(), QProcess::Running);
}

// Where the engine's sandbox cannot start (as root, the user not having turned
// it off) the engine would end the whole process with the first web preview:
// the module is not loaded there, the preview of a copied SVG shows its
// stand-in (the SVG drawn without the engine), the log says why, and the
// application stays up.
TEST(PreviewPanelX11, AWebEngineThatCannotStartLeavesTheStandInAndTheApplicationUp)
{
    OSTREL_REQUIRE_X11();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a process where the engine's sandbox cannot start (root, as under CI)";
    Desk desk;
    desk.home.environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    desk.home.environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    desk.newestText = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                                     R"(<rect width="200" height="100" fill="#00c000"/></svg>)");
    QString problem;
    if (!desk.start(&problem))
        OSTREL_SKIP_WITHOUT_SERVICE() << problem.toStdString();
    ASSERT_TRUE(desk.focusTarget());
    ASSERT_TRUE(desk.openOnNewest()) << "no preview beside the history menu";
    EXPECT_TRUE(test::waitUntil([&] { return desk.home.count(QStringLiteral("webpreview.unavailable")) == 1; }, 10000))
        << desk.home.log().toStdString();
    EXPECT_TRUE(desk.home.log().contains(QStringLiteral("root"))) << desk.home.log().toStdString();
    pause(2000);
    ASSERT_EQ(desk.app->process.state(), QProcess::Running) << desk.app->process.readAllStandardError().toStdString();
    EXPECT_FALSE(desk.maps("ostrel-web.so"));
    EXPECT_FALSE(desk.maps("libQt6WebEngineCore"));
    // The preview stays, with the SVG drawn without the engine.
    const std::optional<QRect> panel = previewFrame();
    ASSERT_TRUE(panel.has_value());
    const auto greenPixels = [&] {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(*panel);
        int green = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                green += c.green() > 150 && c.red() < 60 && c.blue() < 60;
            }
        }
        return green;
    };
    EXPECT_TRUE(test::waitUntil([&] { return greenPixels() > 400; }, 30000))
        << "the SVG is not drawn without the engine (" << greenPixels() << " green samples)";
    // The application still answers: the menu closes and opens again.
    for (int menu = 0; menu < 2; ++menu)
        ASSERT_TRUE(test::pressMenuKey(desk.app->process.processId(), QStringLiteral("Escape")));
    ASSERT_TRUE(desk.openOnNewest());
    EXPECT_EQ(desk.app->process.state(), QProcess::Running);
}

#include "app/shell/application/MenuKeepingApplication.h"

#include "GuiTestMain.h"
#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ostrel;

namespace {

// A window of another application (an X client of its own), which the window
// manager can make active.
class AnotherApplicationsWindow {
public:
    AnotherApplicationsWindow()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t background = screen->white_pixel;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 700, 80, 320, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        const char title[] = "another application";
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(std::strlen(title)), title);
        // It takes the input focus when it is given (flags: InputHint; input: true).
        const uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                            hints);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~AnotherApplicationsWindow() { xcb_disconnect(m_connection); }
    AnotherApplicationsWindow(const AnotherApplicationsWindow &) = delete;
    AnotherApplicationsWindow &operator=(const AnotherApplicationsWindow &) = delete;

    xcb_window_t window() const { return m_window; }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

// A window of this application with a text field holding the focus, shown.
std::unique_ptr<QWidget> ownWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("own window"));
    auto *field = new QLineEdit(window.get());
    (new QVBoxLayout(window.get()))->addWidget(field);
    window->resize(320, 120);
    window->move(60, 60);
    window->show();
    field->setFocus();
    return window;
}

MenuKeepingApplication &application() { return *qobject_cast<MenuKeepingApplication *>(qApp); }

// The application is active with one of its windows in front; a menu of three
// rows opens over it and holds the keyboard; then the window manager makes a
// window of another application active. Whether the menu is still open once
// the application has taken in that it is no longer the active one.
struct Activation {
    std::unique_ptr<QWidget> window = ownWindow();
    QMenu menu;
    AnotherApplicationsWindow other;

    ::testing::AssertionResult menuOpenOverTheActiveApplication()
    {
        if (!test::makeActive(window->winId())
            || !test::waitUntil(
                [&] {
                    return window->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
                },
                10000))
            return ::testing::AssertionFailure() << "the application's window did not become active";
        for (const char *row : {"one", "two", "three"})
            menu.addAction(QString::fromLatin1(row));
        test::GrabFocusChanges changes(xcb_window_t(window->winId()));
        menu.popup(window->geometry().center());
        // Its grab takes the focus from the window.
        if (!test::waitUntil([&] { return menu.isVisible() && changes.taken() > 0; }, 10000))
            return ::testing::AssertionFailure() << "the menu did not take the keyboard";
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult anotherApplicationActivated()
    {
        if (!test::waitUntil([&] { return test::isViewable(other.window()); }, 10000))
            return ::testing::AssertionFailure() << "the other application's window did not show";
        if (!test::makeActive(other.window()))
            return ::testing::AssertionFailure() << "the other application's window did not become active";
        // Qt takes the loss of the focus for the loss of the activation only
        // after a moment without the focus coming back.
        if (!test::waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 10000))
            return ::testing::AssertionFailure() << "the application stayed active";
        return ::testing::AssertionSuccess();
    }
};

} // namespace

// A menu running (as one the hot key opened just after the user left one of
// the application's windows) stays open, and answers the keys, when the
// application loses the activation.
TEST(MenuKeepingApplication, ARunningMenuStaysOpenWhenTheApplicationLosesTheActivation)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();
    Activation activation;
    application().setMenuRunning([&] { return activation.menu.isVisible(); });
    ASSERT_TRUE(activation.menuOpenOverTheActiveApplication());
    ASSERT_TRUE(activation.anotherApplicationActivated());

    EXPECT_TRUE(activation.menu.isVisible()) << "the menu closed as the application lost the activation";
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
    EXPECT_TRUE(test::waitUntil([&] { return activation.menu.activeAction() != nullptr; }, 10000))
        << "the menu does not take the keys";
    ASSERT_TRUE(test::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(test::waitUntil([&] { return !activation.menu.isVisible(); }, 10000)) << "Escape left the menu open";
    application().setMenuRunning({});
}

// Without a menu running, the application's other pop-ups (a field's context
// menu, a combo box's list) close as the application loses the activation.
TEST(MenuKeepingApplication, OtherPopupsCloseWhenTheApplicationLosesTheActivation)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager manager;
    if (!manager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << manager.problem().toStdString();
    Activation activation;
    application().setMenuRunning([] { return false; });
    ASSERT_TRUE(activation.menuOpenOverTheActiveApplication());
    ASSERT_TRUE(activation.anotherApplicationActivated());

    EXPECT_TRUE(test::waitUntil([&] { return !activation.menu.isVisible(); }, 10000))
        << "a pop-up stayed open after the application lost the activation";
    application().setMenuRunning({});
}

// This test program's own main: the shared one makes a plain QApplication,
// and a process has one application object.
int main(int argc, char **argv) { return test::runGuiTests<MenuKeepingApplication>(argc, argv); }

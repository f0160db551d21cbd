// The quick palette panel on a real X server: a window that bypasses the
// window manager still takes the input focus when it opens, real key presses
// reach the palette's key table, and Escape gives the focus back.
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/QuitGuard.h"
#include "app/shell/panels/PalettePanel.h"

#include "TestSupport.h"
#include "fixtures/TestShell.h"

#include <QGuiApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace ostrel;

namespace {

// Asks the X server which window holds the input focus; yields XCB_NONE when the application is
// not on X11 or the request returns no reply.
xcb_window_t inputFocus()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return XCB_NONE;
    xcb_connection_t *connection = x11->connection();
    xcb_get_input_focus_reply_t *reply
        = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    // The xcb reply is heap-allocated and owned by the caller, so it is freed here once the focus
    // is copied out.
    std::free(reply);
    return focus;
}

// Runs xdotool and succeeds only if it exits normally with code 0 within ten seconds; a hang or
// crash counts as failure.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

TEST(PaletteX11, ThePaletteTakesTheFocusTakesRealKeysAndGivesTheFocusBack)
{
    OSTREL_REQUIRE_X11();
    // Without a working xdotool no real key presses can be sent, so the test is skipped rather
    // than failed.
    QProcess probe;
    probe.start(QStringLiteral("xdotool"), {QStringLiteral("version")});
    if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
        OSTREL_SKIP_WITHOUT_SERVICE() << "needs xdotool (scripts/install-deps installs it)";

    test::Shell shell;
    QList<Clip> clips;
    // Three clips with usedAt 1, 2 and 3, so each has a distinct recency.
    for (int n = 1; n <= 3; ++n) {
        Clip clip = Clip::fromText(QStringLiteral("clip %1").arg(n), QStringLiteral("test"));
        clip.usedAt = Timestamp{double(n)};
        clips.append(clip);
    }
    shell.delegate->model()->commit(clips);
    // A frontmost application with a known pid, so the test can check that Escape activates it
    // again.
    RunningApplication editor;
    editor.pid = 4242;
    shell.workspace->frontmost = editor;

    shell.delegate->palette()->togglePanel(false, false, true, QPoint(200, 200));
    PalettePanel *panel = shell.delegate->palette()->panel();
    // Visibility alone is not enough: the panel's native window id must also be the window X
    // reports as focused.
    ASSERT_TRUE(test::waitUntil([&] { return panel->isVisible() && inputFocus() == xcb_window_t(panel->winId()); }))
        << "the palette has the X input focus";
    shell.delegate->model()->previewState().setSelectedID(clips.last().id);

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Down")}));
    EXPECT_TRUE(test::waitUntil([&] {
        const auto clip = shell.delegate->model()->palette().selectedQuickClip();
        return clip && clip->text == QStringLiteral("clip 2");
    })) << "a real Down moves the selection";

    // Cleared so that the one activation checked below can only come from Escape.
    shell.workspace->activations.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(test::waitUntil([&] { return !panel->isVisible(); }));
    ASSERT_EQ(shell.workspace->activations.size(), 1) << "the focus goes back to the application it came from";
    EXPECT_EQ(shell.workspace->activations.first().pid, 4242);
}

// The outside events the shell watches: sleep and a switch of session end a
// running capture; another application in front becomes the paste target.
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/QuitGuard.h"
#include "app/shell/panels/PalettePanel.h"

#include "fixtures/TestShell.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace ostrel;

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
    test::Shell shell;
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
    // The capture tool in front while a capture runs is not either.
    model.capture().beginCapture();
    Q_EMIT shell.workspace->applicationActivated(
        RunningApplication{99, QStringLiteral("Tool"), QStringLiteral("Tool"), 9});
    EXPECT_EQ(model.previousApplication()->pid, 4242);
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

/*
 * Drives the shell's capture actions end to end. A shell script acts as the selection tool, and a
 * scripted recognition answers with text lines or QR codes. Each test checks the resulting clips,
 * toast, issue line, settings page, QR chooser windows or paste target. Many tools wait for a gate
 * file, so the test can act while the tool is still running and then release it by creating the
 * file. captureAndSettle waits for the tool and the recognition to end, and openChoosers counts
 * the visible chooser views across all windows.
 */
#include "fixtures/CaptureShell.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/capture/CaptureController.h"
#include "app/model/capture/CaptureTexts.h"
#include "app/model/capture/ColorSampler.h"
#include "app/model/permissions/PermissionController.h"
#include "app/shell/menus/MenuTexts.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/shell/panels/PalettePanel.h"
#include "app/views/qrchooser/ClampedText.h"
#include "app/views/qrchooser/QRSelectionView.h"
#include "app/views/qrchooser/QRTexts.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Runs a full capture through the action and waits until it and its recognition ended.
void captureAndSettle(CaptureShell &shell, bool qr)
{
    // qr chooses QR reading over text recognition. A failed wait stops only this helper, and the
    // calling test then goes on.
    shell.delegate->captures()->capture(qr);
    ASSERT_TRUE(shell.waitIdle());
}

// Searches every visible top-level window, so a chooser that was replaced but left visible would
// count as a second view.
QList<QRSelectionView *> openChoosers()
{
    QList<QRSelectionView *> views;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            views += window->findChildren<QRSelectionView *>();
    }
    return views;
}

} // namespace

TEST(CaptureActions, TheyAreInstalledOnlyWithACaptureTool)
{
    CaptureShell shell;
    EXPECT_TRUE(shell.delegate->captures()->available());
}

TEST(CaptureActions, ThePalettesCaptureItemsAreEnabledAsTheStatusMenusAre)
{
    // Text recognition is on and QR reading is off, so the two capture items must differ in
    // whether they are enabled.
    CaptureShell shell([](Preferences &preferences) {
        preferences.ocrEnabled = true;
        preferences.qrEnabled = false;
    });
    shell.delegate->palette()->togglePanel(true, false, false, QPoint(100, 100));
    auto *button = shell.delegate->palette()->panel()->findChild<QToolButton *>(QStringLiteral("Ostrel.quickActions"));
    ASSERT_TRUE(button && button->menu());
    // Emits aboutToShow by hand so that whatever the menu does before it shows runs without
    // actually opening it.
    Q_EMIT button->menu()->aboutToShow();
    const QList<QAction *> palette = button->menu()->actions();
    ASSERT_GE(palette.size(), 2);
    std::unique_ptr<QMenu> status(NativeMenus::makeStatusMenu(shell.delegate->menuContent()));
    // Returns the first status menu item whose text starts with title, or null if no item does.
    const auto statusItem = [&](const QString &title) -> QAction * {
        for (QAction *action : status->actions()) {
            if (action->text().startsWith(title))
                return action;
        }
        return nullptr;
    };
    ASSERT_TRUE(statusItem(MenuTexts::captureText) && statusItem(MenuTexts::captureQR));
    // The test takes the palette's first item as text capture and its second as QR capture, and
    // compares each with its status menu item.
    EXPECT_TRUE(palette[0]->isEnabled());
    EXPECT_EQ(palette[0]->isEnabled(), statusItem(MenuTexts::captureText)->isEnabled());
    EXPECT_FALSE(palette[1]->isEnabled()) << "QR reading is off";
    EXPECT_EQ(palette[1]->isEnabled(), statusItem(MenuTexts::captureQR)->isEnabled());
    shell.delegate->menus()->closePanels();
}

TEST(CaptureActions, ATextCaptureRecognisesTheSelectionAndSavesTheText)
{
    CaptureShell shell;
    shell.setToolWritingPicture();
    // One recognised line, with confidence 0.9, covering the whole area.
    shell.recognition->textAnswer.lines = {TextResult::Line{QStringLiteral("読めた文字"), 0.9, QRectF(0, 0, 1, 1)}};
    captureAndSettle(shell, false);
    ASSERT_TRUE(waitUntil([&] { return !shell.model().clips().isEmpty(); }));
    EXPECT_EQ(shell.model().clips().first().text, QStringLiteral("読めた文字"));
    EXPECT_EQ(shell.toast(), AppModelTexts::textCopiedSaved);
    // The captures directory must be empty afterwards, so no picture is left behind once its text
    // is saved.
    EXPECT_TRUE(QDir(shell.captures).isEmpty());
}

TEST(CaptureActions, AnImageCaptureSavesTheAreaAndHasNoSwitchOfItsOwn)
{
    CaptureShell shell([](Preferences &p) {
        p.qrEnabled = false;
        p.ocrEnabled = false;
    });
    shell.setToolWritingPicture(QSize(30, 20));
    // With both switches off, neither capture call may start the tool or show a toast.
    // captureImage still runs because it has no switch of its own.
    shell.delegate->captures()->capture(true); // QR capture is off: nothing at all
    shell.delegate->captures()->capture(false); // and so is text capture
    EXPECT_FALSE(shell.controller().isRunning());
    EXPECT_EQ(shell.toast(), QString());
    shell.delegate->captures()->captureImage();
    ASSERT_TRUE(shell.waitIdle());
    EXPECT_EQ(shell.toolRuns(), 1);
    ASSERT_EQ(shell.model().clips().size(), 1);
    EXPECT_EQ(shell.model().clips().first().kind, ClipKind::image);
    EXPECT_EQ(shell.toast(), AppModelTexts::imageCopiedSaved);
}

TEST(CaptureActions, NoCaptureStartsWhileOneRunsOrARecognitionIsBusy)
{
    CaptureShell shell;
    const QString gate = shell.dir.path() + QStringLiteral("/go");
    const QString picture = shell.dir.path() + QStringLiteral("/p.png");
    QImage(8, 8, QImage::Format_RGB32).save(picture, "PNG");
    // The tool waits for the gate file and then copies the picture as selection.png into the
    // directory given as its second argument.
    shell.setTool(
        QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; cp '%2' \"$2/selection.png\"").arg(gate, picture));
    // hold keeps the recognition busy until release() is called at the end.
    shell.recognition->hold = true;
    shell.delegate->captures()->capture(false);
    ASSERT_TRUE(shell.controller().isRunning());
    // These four requests all arrive while the tool is running, and each must be dropped: toolRuns
    // stays at 1.
    shell.delegate->captures()->capture(false); // the hot key again while the tool is open
    shell.delegate->captures()->capture(true);
    shell.delegate->captures()->captureImage();
    shell.delegate->captures()->captureColor();
    QFile(gate).open(QIODevice::WriteOnly);
    // Once the gate exists the tool ends. The held recognition then reports busy, and the next
    // three requests must also start nothing.
    ASSERT_TRUE(waitUntil([&] { return shell.model().capture().busy(); }, 10000));
    shell.delegate->captures()->capture(false); // the recognition is busy
    shell.delegate->captures()->captureImage();
    shell.delegate->captures()->captureColor();
    EXPECT_FALSE(shell.controller().isRunning());
    EXPECT_FALSE(shell.delegate->captures()->colorSampler()->isRunning());
    EXPECT_EQ(shell.toolRuns(), 1);
    shell.recognition->release();
}

TEST(CaptureActions, WithoutScreenAccessTheSettingsOpenOnPermissionsAndNothingIsCaptured)
{
    CaptureShell shell;
    shell.accessibility->screen = false;
    shell.delegate->captures()->capture(false);
    EXPECT_FALSE(shell.controller().isRunning());
    EXPECT_EQ(shell.toolRuns(), 0);
    EXPECT_EQ(shell.model().requestedPage(), SettingsPage::permissions);
    ASSERT_NE(shell.delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());
    EXPECT_TRUE(shell.log().contains(QStringLiteral("\"stage\":\"capture.blocked\"")));
    EXPECT_TRUE(shell.log().contains(QStringLiteral("screen-permission-not-granted")));
}

// Each failure of the tool: the toast and the model's issue line.
TEST(CaptureActions, AFailedCaptureShowsItsToastAndKeepsTheWholeTextInTheIssue)
{
    struct Case {
        const char *name;
        QString body;
        bool screenAfter; // screen access when the tool has ended
        QString toast;
        QString issue;
        bool permissionsPage;
    };
    // An exit status above 128 is 128 plus the signal number. For example, 137 is 128 + 9 for
    // SIGKILL, and the crash case expects 128 + SIGSEGV in both the toast and the issue.
    const std::vector<Case> cases{
        {"status 1", QStringLiteral("echo 'could not create image' >&2; exit 1"), true,
         QStringLiteral("画面取得に失敗（1）"),
         QStringLiteral("Ostrel.NativeCapture / 1: ") + CaptureControllerTexts::nativeFailure, false},
        {"crashed", QStringLiteral("kill -SEGV $$"), true, QStringLiteral("画面取得に失敗（%1）").arg(128 + SIGSEGV),
         QStringLiteral("Ostrel.NativeCapture / %1: ").arg(128 + SIGSEGV) + CaptureControllerTexts::nativeFailure,
         false},
        // Killed: the Linux fact, never a permission this desktop does not have.
        {"killed", QStringLiteral("kill -KILL $$"), true, QStringLiteral("画面取得に失敗（137）"),
         QStringLiteral(
             "Ostrel.NativeCapture / 137: 画面取得ツールが画像を返さずに終了しました。もう一度取り込んでください。"),
         false},
        {"screen access lost", QStringLiteral("exit 1"), false, CaptureControllerTexts::permissionToast,
         QStringLiteral("Ostrel.ScreenPermission / -3801: ") + CaptureControllerTexts::permissionDenied, true},
    };
    // Each case gets a fresh shell, so the toast, the issue and the requested page of one case
    // cannot carry over into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureShell shell;
        const QString gate = shell.dir.path() + QStringLiteral("/go");
        shell.setTool(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; %2").arg(gate, c.body));
        shell.delegate->captures()->capture(false);
        ASSERT_TRUE(shell.controller().isRunning());
        // Screen access changes while the tool is running, so the outcome depends on access when
        // the tool ends. In the last case a plain exit 1 then gives the permission toast and opens
        // the permissions page.
        shell.accessibility->screen = c.screenAfter;
        QFile(gate).open(QIODevice::WriteOnly);
        ASSERT_TRUE(shell.waitIdle());
        EXPECT_EQ(shell.toast(), c.toast);
        EXPECT_EQ(shell.model().capture().captureIssue(), std::optional<QString>(c.issue));
        EXPECT_EQ(shell.model().requestedPage() == SettingsPage::permissions, c.permissionsPage);
        EXPECT_TRUE(shell.model().clips().isEmpty());
    }
}

TEST(CaptureActions, ACancelledSelectionOnlyReturnsToThePreviousApplication)
{
    CaptureShell shell;
    const RunningApplication editor{4242, QStringLiteral("editor"), QStringLiteral("Editor"), 7};
    // The editor is in front before the capture starts, so it is the application to return to.
    shell.workspace->frontmost = editor;
    shell.setTool(QStringLiteral("exit 0"));
    shell.delegate->captures()->capture(false);
    // While the overlay is open this application is in front.
    shell.workspace->frontmost
        = RunningApplication{QCoreApplication::applicationPid(), QStringLiteral("ostrel"), QStringLiteral("Ostrel"), 8};
    // Exit 0 counts as a cancel. The only effect must be one activation of pid 4242: no clip, no
    // toast and no issue.
    ASSERT_TRUE(shell.waitIdle());
    ASSERT_EQ(shell.workspace->activations.size(), 1);
    EXPECT_EQ(shell.workspace->activations.first().pid, 4242);
    EXPECT_TRUE(shell.model().clips().isEmpty());
    EXPECT_EQ(shell.toast(), QString());
    EXPECT_EQ(shell.model().capture().captureIssue(), std::nullopt);
}

TEST(CaptureActions, SeveralCodesOpenTheChooserAndANewCaptureClearsItsCandidates)
{
    CaptureShell shell;
    shell.setToolWritingPicture();
    // Two codes are more than one, which opens the chooser instead of saving a code directly.
    shell.recognition->qrAnswer
        = {CaptureShell::code(QStringLiteral("first")), CaptureShell::code(QStringLiteral("second"))};
    captureAndSettle(shell, true);
    ASSERT_TRUE(waitUntil([&] { return shell.delegate->captures()->qrWindow() != nullptr; }));
    EXPECT_EQ(shell.model().capture().qrCandidates().size(), 2);
    EXPECT_EQ(shell.delegate->captures()->qrWindow()->windowTitle(), QRTexts::windowTitle);

    // A text capture while the chooser is open: the pending choice goes first.
    const QString gate = shell.dir.path() + QStringLiteral("/go");
    shell.setTool(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; exit 0").arg(gate));
    // The candidates must already be empty here, while the new tool still waits on its gate.
    shell.delegate->captures()->capture(false);
    EXPECT_TRUE(shell.model().capture().qrCandidates().isEmpty());
    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(shell.waitIdle());
    // That tool exits 0, a cancel, so nothing is saved from either capture.
    EXPECT_TRUE(shell.model().clips().isEmpty());
}

// A second set of candidates must not leave the first window acting on the new ticket.
TEST(CaptureActions, TheChooserIsOneWindowAfterTwoSetsOfCandidates)
{
    CaptureShell shell;
    shell.setToolWritingPicture();
    shell.recognition->qrAnswer = {CaptureShell::code(QStringLiteral("a")), CaptureShell::code(QStringLiteral("b"))};
    captureAndSettle(shell, true);
    ASSERT_TRUE(waitUntil([&] { return shell.delegate->captures()->qrWindow() != nullptr; }));
    // A QPointer turns null if the first window is deleted, so the check that follows holds
    // whether the old window was deleted or only hidden.
    QPointer<QWidget> first = shell.delegate->captures()->qrWindow();
    shell.recognition->qrAnswer = {CaptureShell::code(QStringLiteral("c")), CaptureShell::code(QStringLiteral("d"))};
    captureAndSettle(shell, true);
    ASSERT_TRUE(waitUntil([&] { return shell.delegate->captures()->qrWindow() != first.data(); }));
    // Allows up to 500 ms for the old window to be deleted. The result is ignored, because the
    // next expectation accepts either outcome.
    waitUntil([&] { return first.isNull(); }, 500);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(openChoosers().size(), 1);

    shell.delegate->captures()->showQRChoices(); // called again for the same candidates
    // Delivers any queued work from the repeated call, so a second chooser opened late would be
    // counted.
    ASSERT_TRUE(settleBackgroundWork()); // whatever the call set off has been delivered
    EXPECT_EQ(openChoosers().size(), 1);
}

TEST(CaptureActions, TheChoosersButtonsSaveOneOrAllOrNothing)
{
    CaptureShell shell;
    Preferences preferences = shell.model().preferences();
    // With the history paused, Save All is disabled, but choosing a single code still copies it.
    preferences.paused = true;
    shell.model().setPreferences(preferences);
    shell.setToolWritingPicture();
    shell.recognition->qrAnswer
        = {CaptureShell::code(QStringLiteral("first")), CaptureShell::code(QStringLiteral("<b>second</b>"))};
    captureAndSettle(shell, true);
    ASSERT_TRUE(waitUntil([&] { return shell.delegate->captures()->qrWindow() != nullptr; }));
    QWidget *window = shell.delegate->captures()->qrWindow();
    auto *title = window->findChild<QLabel *>(QStringLiteral("Ostrel.qrChooser.title"));
    ASSERT_NE(title, nullptr);
    // The title is the number of candidates, here 2, followed by the title suffix.
    EXPECT_EQ(title->text(), QStringLiteral("2") + QRTexts::titleSuffix);
    const auto choose = window->findChildren<QPushButton *>(QStringLiteral("Ostrel.qrChooser.choose"));
    ASSERT_EQ(choose.size(), 2);
    auto *saveAll = window->findChild<QPushButton *>(QStringLiteral("Ostrel.qrChooser.saveAll"));
    ASSERT_NE(saveAll, nullptr);
    EXPECT_FALSE(saveAll->isEnabled()); // the history is paused

    // Choosing the second code copies it, clears the candidates and lets the chooser close.
    choose.at(1)->click(); // "選択" still works while paused
    EXPECT_TRUE(shell.model().capture().qrCandidates().isEmpty());
    const auto text = shell.pasteboard->data(0, PasteboardType::string);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(QString::fromUtf8(*text), QStringLiteral("<b>second</b>"));
    EXPECT_TRUE(waitUntil([&] { return shell.delegate->captures()->qrWindow() == nullptr; }));
}

TEST(CaptureActions, CancelClosesTheChooserAndClearsTheCandidates)
{
    // With saving QR codes switched off, Save All is disabled as well.
    CaptureShell shell([](Preferences &p) { p.saveQR = false; });
    shell.setToolWritingPicture();
    shell.recognition->qrAnswer = {CaptureShell::code(QStringLiteral("x")), CaptureShell::code(QStringLiteral("y"))};
    captureAndSettle(shell, true);
    ASSERT_TRUE(waitUntil([&] { return shell.delegate->captures()->qrWindow() != nullptr; }));
    QWidget *window = shell.delegate->captures()->qrWindow();
    EXPECT_FALSE(window->findChild<QPushButton *>(QStringLiteral("Ostrel.qrChooser.saveAll"))->isEnabled());
    window->findChild<QPushButton *>(QStringLiteral("Ostrel.qrChooser.cancel"))->click();
    EXPECT_TRUE(shell.model().capture().qrCandidates().isEmpty());
    // Cancel copies nothing to the pasteboard.
    EXPECT_FALSE(shell.pasteboard->data(0, PasteboardType::string).has_value());
    EXPECT_TRUE(waitUntil([&] { return shell.delegate->captures()->qrWindow() == nullptr; }));
}

TEST(CaptureActions, AColourPickSavesTheColourAndOnlyOneSamplerOpens)
{
    CaptureShell shell;
    // The tool takes 0.2 s before printing a colour. The second request arrives while the first is
    // still running and must not start another sampler.
    shell.setTool(QStringLiteral("sleep 0.2; echo '#123456'"));
    shell.delegate->captures()->captureColor();
    shell.delegate->captures()->captureColor();
    ASSERT_TRUE(waitUntil([&] { return !shell.model().clips().isEmpty(); }, 10000));
    EXPECT_EQ(shell.toolRuns(), 1);
    EXPECT_EQ(shell.model().clips().first().text, QStringLiteral("#123456"));
    EXPECT_EQ(shell.toast(), AppModelTexts::colorCopiedSaved);
    // Cancelling (no output) allows the next one.
    shell.setTool(QStringLiteral("exit 0"));
    ASSERT_TRUE(waitUntil([&] { return !shell.delegate->captures()->colorSampler()->isRunning(); }));
    shell.delegate->captures()->captureColor();
    ASSERT_TRUE(waitUntil([&] { return !shell.delegate->captures()->colorSampler()->isRunning(); }, 10000));
    shell.delegate->captures()->captureColor();
    ASSERT_TRUE(waitUntil([&] { return !shell.delegate->captures()->colorSampler()->isRunning(); }, 10000));
    EXPECT_EQ(shell.toolRuns(), 3);
    EXPECT_EQ(shell.model().clips().size(), 1);
}

TEST(CaptureActions, SleepOrASessionSwitchStopsTheCaptureAndTheRecognition)
{
    for (const bool sleep : {true, false}) {
        SCOPED_TRACE(sleep ? "sleep" : "session");
        CaptureShell shell;
        QTemporaryDir marks;
        const QString trapped = marks.path() + QStringLiteral("/trapped");
        // The tool ignores SIGTERM and creates the marker file once that trap is set, so stopping
        // it must end the process despite the ignored TERM.
        shell.setTool(QStringLiteral("trap '' TERM; : > '%1'; while :; do sleep 0.05; done").arg(trapped));
        shell.delegate->captures()->capture(false);
        const qint64 pid = shell.controller().toolProcessId();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(trapped); }, 30000)); // the trap is set
        if (sleep)
            Q_EMIT shell.workspace->willSleep();
        else
            Q_EMIT shell.workspace->sessionResignedActive();
        EXPECT_FALSE(shell.controller().isRunning());
        // Signal 0 sends nothing and only checks whether the pid still exists. kill returns
        // nonzero once the process is gone.
        EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, 30000));
        EXPECT_TRUE(QDir(shell.captures).isEmpty());
        EXPECT_EQ(shell.toast(), QString());
    }
}

// However a capture ends, the paste target follows the application in front
// again: an application activated afterwards, or one that came to the front
// while the selection tool was up (its activation then ignored), is where the
// history window's paste goes. The recognition and the QR chooser after the
// tool do not hold the target (the chooser copies, it never pastes).
TEST(CaptureActions, HoweverACaptureEndsThePasteTargetFollowsTheApplicationInFrontAgain)
{
    // Kind selects which capture action is run: text recognition, QR reading or image capture.
    enum class Kind { text, qr, image };
    // What the selection tool does once let go.
    enum class Tool { cancels, fails, writesAnArea, staysUntilStopped };
    // What the user does with the QR chooser (several codes).
    enum class Chooser { none, closedFromTheTitleBar, cancelled, oneChosen };
    // When the other application comes to the front.
    enum class Front { afterTheEnd, whileTheToolIsUp, whileTheChooserIsOpen };
    struct Case {
        const char *name;
        Kind kind;
        Tool tool;
        QStringList found; // the recognised lines or codes
        bool recognitionFails;
        Chooser chooser;
        Front front;
    };
    // The lists of found lines or codes: none, one, or two codes that open the chooser.
    const QStringList none;
    const QStringList one{QStringLiteral("code-1")};
    const QStringList two{QStringLiteral("code-1"), QStringLiteral("code-2")};
    const std::vector<Case> cases{
        {"text capture cancelled (Escape, a click without a drag)", Kind::text, Tool::cancels, none, false,
         Chooser::none, Front::afterTheEnd},
        {"QR capture cancelled", Kind::qr, Tool::cancels, none, false, Chooser::none, Front::afterTheEnd},
        {"image capture cancelled", Kind::image, Tool::cancels, none, false, Chooser::none, Front::afterTheEnd},
        {"the selection tool failed", Kind::text, Tool::fails, none, false, Chooser::none, Front::afterTheEnd},
        {"no text found", Kind::text, Tool::writesAnArea, none, false, Chooser::none, Front::afterTheEnd},
        {"no QR code found", Kind::qr, Tool::writesAnArea, none, false, Chooser::none, Front::afterTheEnd},
        {"the recognition failed (the OCR worker timed out)", Kind::text, Tool::writesAnArea, none, true, Chooser::none,
         Front::afterTheEnd},
        {"several codes, the chooser closed without a choice", Kind::qr, Tool::writesAnArea, two, false,
         Chooser::closedFromTheTitleBar, Front::afterTheEnd},
        {"several codes, the chooser cancelled", Kind::qr, Tool::writesAnArea, two, false, Chooser::cancelled,
         Front::afterTheEnd},
        {"several codes, one chosen", Kind::qr, Tool::writesAnArea, two, false, Chooser::oneChosen, Front::afterTheEnd},
        {"several codes, another application in front while the chooser is open", Kind::qr, Tool::writesAnArea, two,
         false, Chooser::closedFromTheTitleBar, Front::whileTheChooserIsOpen},
        {"text committed", Kind::text, Tool::writesAnArea, one, false, Chooser::none, Front::afterTheEnd},
        {"one QR code committed", Kind::qr, Tool::writesAnArea, one, false, Chooser::none, Front::afterTheEnd},
        {"image committed", Kind::image, Tool::writesAnArea, none, false, Chooser::none, Front::afterTheEnd},
        {"stopped (the computer goes to sleep)", Kind::text, Tool::staysUntilStopped, none, false, Chooser::none,
         Front::afterTheEnd},
        {"cancelled, another application came to the front while the tool was up", Kind::text, Tool::cancels, none,
         false, Chooser::none, Front::whileTheToolIsUp},
        {"committed, another application came to the front while the tool was up", Kind::text, Tool::writesAnArea, one,
         false, Chooser::none, Front::whileTheToolIsUp},
    };
    const RunningApplication editor{4242, QStringLiteral("editor"), QStringLiteral("Editor"), 7};
    const RunningApplication chat{5151, QStringLiteral("chat"), QStringLiteral("Chat"), 8};
    // The tool shares this application's name but has another pid, so its activation is the
    // selection tool's own. The self entry has this process's pid.
    const RunningApplication tool{QCoreApplication::applicationPid() + 1, QStringLiteral("ostrel"),
                                  QStringLiteral("Ostrel"), 9};
    const RunningApplication self{QCoreApplication::applicationPid(), QStringLiteral("ostrel"),
                                  QStringLiteral("Ostrel"), 10};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaptureShell shell;
        AppModel &model = shell.model();
        // One clip in the history gives the final paste a row to use.
        ASSERT_TRUE(model.history().addHistory(Clip::fromText(QStringLiteral("clip"), QStringLiteral("t")), true));
        FakeWorkspace &workspace = *shell.workspace;
        workspace.windows = {editor, chat};
        workspace.frontmost = editor;
        // Activating the editor makes it the previous application, which is the paste target
        // before the capture starts.
        Q_EMIT workspace.applicationActivated(editor);
        ASSERT_EQ(model.previousApplication(), editor);

        const QString gate = shell.dir.path() + QStringLiteral("/go");
        const QString picture = shell.dir.path() + QStringLiteral("/picture.png");
        QImage area(64, 48, QImage::Format_RGB32);
        area.fill(Qt::white);
        ASSERT_TRUE(area.save(picture, "PNG"));
        // The wait prefix holds every tool except the one that stays up until stopped; that tool
        // ignores the gate and is ended only by willSleep below.
        const QString wait = QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; ").arg(gate);
        switch (c.tool) {
        case Tool::cancels: shell.setTool(wait + QStringLiteral("exit 0")); break;
        case Tool::fails: shell.setTool(wait + QStringLiteral("exit 1")); break;
        case Tool::writesAnArea:
            shell.setTool(wait + QStringLiteral("cp '%1' \"$2/selection.png\"").arg(picture));
            break;
        case Tool::staysUntilStopped: shell.setTool(QStringLiteral("while :; do sleep 0.05; done")); break;
        }
        if (c.kind == Kind::qr) {
            for (const QString &payload : c.found)
                shell.recognition->qrAnswer.append(CaptureShell::code(payload));
        } else {
            for (const QString &line : c.found)
                shell.recognition->textAnswer.lines.append(TextResult::Line{line, 0.9f, QRectF(0, 0, 1, 1)});
        }
        if (c.recognitionFails)
            shell.recognition->failure = RecognitionErrors::make(OCRWorkerFailure::timedOut);

        if (c.kind == Kind::image)
            shell.delegate->captures()->captureImage();
        else
            shell.delegate->captures()->capture(c.kind == Kind::qr);
        ASSERT_TRUE(shell.controller().isRunning());
        // While the tool is up what comes to the front is not the target.
        workspace.frontmost = self;
        Q_EMIT workspace.applicationActivated(tool);
        if (c.front == Front::whileTheToolIsUp) {
            workspace.frontmost = chat;
            Q_EMIT workspace.applicationActivated(chat);
        }
        EXPECT_EQ(model.previousApplication(), editor) << "changed while the selection tool was up";

        // Releases the tool: sleep ends the tool that stays up, and the gate file releases every
        // other tool.
        if (c.tool == Tool::staysUntilStopped)
            Q_EMIT workspace.willSleep();
        else
            ASSERT_TRUE(QFile(gate).open(QIODevice::WriteOnly));
        ASSERT_TRUE(shell.waitIdle());
        if (c.chooser != Chooser::none) {
            ASSERT_TRUE(waitUntil([&] { return shell.delegate->captures()->qrWindow() != nullptr; }));
            QWidget *window = shell.delegate->captures()->qrWindow();
            // With the chooser open, activating chat changes the target at once.
            if (c.front == Front::whileTheChooserIsOpen) {
                workspace.frontmost = chat;
                Q_EMIT workspace.applicationActivated(chat);
                EXPECT_EQ(model.previousApplication(), chat) << "while the chooser is open";
            }
            switch (c.chooser) {
            case Chooser::none: break;
            case Chooser::closedFromTheTitleBar: window->close(); break;
            case Chooser::cancelled:
                window->findChild<QPushButton *>(QStringLiteral("Ostrel.qrChooser.cancel"))->click();
                break;
            case Chooser::oneChosen:
                window->findChildren<QPushButton *>(QStringLiteral("Ostrel.qrChooser.choose")).first()->click();
                break;
            }
            // Waits until the chooser is hidden or no chooser window is left.
            ASSERT_TRUE(waitUntil([&] { return !window->isVisible() || !shell.delegate->captures()->qrWindow(); }));
        }
        // In the remaining cases chat was already activated earlier, so in every case the target
        // must be chat at this point.
        if (c.front == Front::afterTheEnd) {
            workspace.frontmost = chat;
            Q_EMIT workspace.applicationActivated(chat);
        }
        EXPECT_EQ(model.previousApplication(), chat);

        // A row of the history window pastes.
        ASSERT_TRUE(model.copy(model.clips().first(), {.paste = true}));
        ASSERT_TRUE(waitUntil([&] { return !shell.keys->pastes.isEmpty(); }));
        // Exactly one paste, and it goes to chat.
        EXPECT_EQ(shell.keys->pastes, QList<RunningApplication>{chat});
    }
}

TEST(QRChooser, APayloadIsPlainTextInAtMostThreeLines)
{
    // The markup is shown as literal text, and the 5000-character tail must end in an ellipsis
    // within 3 lines.
    const QString markup = QStringLiteral("<b>bold</b> ") + QString(5000, QLatin1Char('x'));
    ClampedText text(markup, 3);
    text.resize(300, 100);
    const QStringList lines = text.displayedLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_LE(lines.size(), 3);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("<b>bold</b>")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    // Only a bounded prefix is laid out, cut between grapheme clusters.
    const QString family = QStringLiteral("👨‍👩‍👧");
    QString flags;
    for (int i = 0; i < 1000; ++i)
        flags += family;
    const QString prefix = ClampedText::boundedPrefix(flags, ClampedText::prefixLimit);
    EXPECT_LE(prefix.size(), ClampedText::prefixLimit);
    EXPECT_EQ(prefix.size() % family.size(), 0);
    // A text shorter than the limit comes back whole.
    EXPECT_EQ(ClampedText::boundedPrefix(QStringLiteral("short"), 10), QStringLiteral("short"));
}

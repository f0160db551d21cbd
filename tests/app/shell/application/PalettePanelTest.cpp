// The quick palette panel in the shell: opening and closing, its size from the
// palette's rows, the preview beside a hovered row with its delayed dismissal,
// the palette's key table (Ctrl standing for both the command and the control
// key) and the focus it gives back.
#include "app/shell/panels/PalettePanel.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/QuitGuard.h"
#include "app/shell/menus/MenuTexts.h"
#include "app/shell/panels/PreviewPanel.h"
#include "app/views/palette/PaletteClipList.h"
#include "app/views/palette/PaletteRow.h"
#include "app/views/previews/PreviewView.h"
#include "core/layout/PanelLayout.h"

#include "PaletteFixture.h"
#include "TestSupport.h"
#include "fixtures/TestShell.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace ostrel;

TEST(PalettePanel, OpensResetAndClosesAgainWithTheToggle)
{
    Palette p;
    // Template scope, a query and a pinned preview are all set before opening, so each check after
    // the toggle shows that opening reset that one.
    p.palette().switchQuickScope(true);
    p.palette().setQuery(QStringLiteral("clip"));
    p.state().setPreviewPinned(true);
    // With both leading flags false this is a plain toggle of a closed palette: it opens at the
    // default placement on the screen under (100, 100).
    p.delegate().palette()->togglePanel(false, false, false, QPoint(100, 100));
    ASSERT_TRUE(p.panel().isVisible());
    EXPECT_FALSE(p.palette().templateScope()) << "opens on the history";
    EXPECT_TRUE(p.palette().showsQuickHistoryGroups());
    EXPECT_TRUE(p.palette().query().isEmpty());
    EXPECT_FALSE(p.state().previewPinned());
    EXPECT_FALSE(p.state().preview().has_value());
    // The fixture made its editor (pid 4242) the frontmost application, so opening must record
    // that pid as the previous application to paste into.
    EXPECT_EQ(p.shell.workspace->frontmost->pid, p.model().previousApplication()->pid)
        << "the application in front becomes the paste target";
    const QRect frame = p.panel().geometry();
    const QRect screen = QGuiApplication::screenAt(QPoint(100, 100))->availableGeometry();
    EXPECT_TRUE(screen.contains(frame)) << "inside the visible screen";
    EXPECT_EQ(frame.top(), screen.top() + 8) << "hangs from the top of the screen";
    // The left edge is half the screen's width minus half of 350: on a 1920-wide screen at x 0 it
    // is 960 − 175 = 785. The tolerance of 1 absorbs rounding of the half width.
    EXPECT_NEAR(frame.left(), screen.x() + screen.width() / 2.0 - 175, 1) << "centred for a 350-wide palette";
    // The false argument asks for the capacity of group rows, the true at the clip-row check asks
    // for clip rows, so each page size is tied to the panel height it is shown in.
    EXPECT_EQ(p.palette().quickPageCapacity(), PaletteLayout::capacity(frame.height(), false))
        << "the page holds what the group rows of the panel's height hold";

    // Into the newest group: clip rows, another height, the same top edge.
    p.palette().enterHistoryGroup(0);
    // The panel resizes after the model changes rather than at once, so the test polls for up to
    // 2000 ms instead of reading the geometry straight after entering the group.
    ASSERT_TRUE(test::waitUntil([&] { return p.panel().geometry() != frame; }, 2000)) << "resized for clip rows";
    EXPECT_EQ(p.panel().geometry().top(), frame.top());
    EXPECT_EQ(p.palette().quickPageCapacity(), PaletteLayout::capacity(p.panel().geometry().height(), true));
    p.palette().leaveHistoryGroup();
    // Leaving the group must bring back exactly the first frame, which shows the group-row height
    // is derived the same way each time.
    ASSERT_TRUE(test::waitUntil([&] { return p.panel().geometry() == frame; }, 2000)) << "back to group rows";

    // The first flag forces an opening, so on an already visible palette it leaves it open where a
    // plain toggle would close it.
    p.delegate().palette()->togglePanel(true, false, false, QPoint(100, 100));
    EXPECT_TRUE(p.panel().isVisible()) << "a forced opening keeps it open";
    p.delegate().palette()->togglePanel(false, false, false, QPoint(100, 100));
    EXPECT_FALSE(p.panel().isVisible()) << "the toggle closes a visible palette";

    // The second flag places the palette by the pointer: from (300, 200), 12 is taken off each
    // coordinate, giving (288, 188).
    p.delegate().palette()->togglePanel(false, true, false, QPoint(300, 200));
    ASSERT_TRUE(p.panel().isVisible());
    EXPECT_EQ(p.panel().geometry().topLeft(), QPoint(288, 188)) << "near the pointer: its top 12 above, 12 to the left";
}

TEST(PalettePanel, HoveredRowShowsThePreviewBesideItAndLeavingDismissesIt)
{
    Palette p;
    // "clip 2" is chosen because open() selects "clip 3", so the preview's id shows it follows the
    // hovered row and not the selection.
    const Clip clip = p.clips.at(1);
    // This turns automatic previews on, opens the palette and moves the fixture's fake pointer to
    // the centre of the reported row.
    const QRect row = p.hoverRowOfOpenPalette(clip);
    ASSERT_TRUE(test::waitUntil([&] { return p.preview().isVisible(); }));
    EXPECT_EQ(p.state().preview()->id, clip.id);
    const QRect frame = p.preview().geometry();
    // Either side is accepted, leaving the choice of side to the code that places the preview. The
    // gap is 6 px past the row's last pixel: with row.right() at 339, the preview's left is 339 +
    // 1 + 6 = 346.
    EXPECT_TRUE(frame.left() == row.right() + 1 + 6 || frame.right() + 1 + 6 == row.left())
        << "beside the row: " << frame.left() << " row " << row.left() << "+" << row.width();
    EXPECT_EQ(frame.top(), row.top());

    // Leaving for the preview in time keeps it.
    p.delegate().palette()->trackHistoryRow(clip, std::nullopt);
    EXPECT_TRUE(p.delegate().palette()->previewDismissalPending());
    // The dismissal reads the pointer when it fires, not when it is scheduled, so moving it into
    // the preview before the delay ends is what keeps the preview.
    p.pointer = frame.center();
    // The generous limit only bounds the wait: the loop ends as soon as the scheduled dismissal
    // has run.
    ASSERT_TRUE(test::waitUntil([&] { return !p.delegate().palette()->previewDismissalPending(); }, 10000))
        << "the dismissal's time has come";
    EXPECT_TRUE(p.preview().isVisible());
    EXPECT_TRUE(p.state().previewPointerActive()) << "the pointer reached the preview";
    EXPECT_EQ(p.state().preview()->id, clip.id);

    // Leaving the preview for empty space removes it after the delay.
    p.pointer = QPointF(2000, 2000);
    // The pointer is first moved to empty space, then the menus are told it left the preview;
    // hiding still waits for the delay, as the next check shows.
    p.delegate().menus()->trackPreviewPointer(false);
    EXPECT_TRUE(p.preview().isVisible()) << "not at once";
    // Both the model's preview and the panel must go, so neither a stale state nor a stray window
    // is left behind.
    EXPECT_TRUE(test::waitUntil([&] { return !p.state().preview().has_value() && !p.preview().isVisible(); }, 2000));
    EXPECT_FALSE(p.delegate().palette()->hoveredRow().has_value());
    EXPECT_TRUE(p.panel().isVisible()) << "the palette stays";
}

TEST(PalettePanel, BackOnTheRowOrInsideThePreviewTheDismissalDoesNothing)
{
    Palette p;
    const Clip clip = p.clips.at(0);
    p.hoverRowOfOpenPalette(clip);
    ASSERT_TRUE(test::waitUntil([&] { return p.preview().isVisible(); }));
    // The pointer is still at the row's centre from hoverRowOfOpenPalette, so when this dismissal
    // fires it finds the pointer on the row and keeps the preview.
    p.delegate().palette()->trackHistoryRow(clip, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !p.delegate().palette()->previewDismissalPending(); }, 10000))
        << "the dismissal's time has come";
    EXPECT_TRUE(p.preview().isVisible()) << "the pointer is still on the row";
    // The pointer inside the preview's content cancels a pending dismissal.
    p.delegate().palette()->schedulePreviewDismissal();
    p.pointer = QPointF(2000, 2000);
    auto *view = qobject_cast<PreviewView *>(p.preview().content());
    ASSERT_NE(view, nullptr) << "the panel shows the clip preview";
    // Emitting the signal directly stands in for the pointer entering the preview's content. The
    // cancellation is synchronous, so it is checked before any event is processed.
    Q_EMIT view->hoverChanged(true);
    EXPECT_FALSE(p.delegate().palette()->previewDismissalPending()); // no dismissal is left to come
    // Processing events gives any leftover timer its chance to fire; the preview must still be
    // shown afterwards.
    QCoreApplication::processEvents();
    EXPECT_TRUE(p.preview().isVisible());
    // Leaving the content schedules a fresh dismissal rather than hiding the preview at once.
    Q_EMIT view->hoverChanged(false);
    EXPECT_TRUE(p.delegate().palette()->previewDismissalPending()) << "leaving the preview schedules the dismissal";
}

TEST(PalettePanel, KeysInTheSearchFieldGoThroughTheKeyTableFirst)
{
    Palette p;
    p.open();
    QLineEdit *search = p.search();
    ASSERT_NE(search, nullptr);
    // open() selected the newest clip, and the fixture's clip texts run "clip 1" to "clip 3" by
    // age.
    EXPECT_EQ(p.selectedText(), QStringLiteral("clip 3"));
    const auto type = [search](int key, const QString &text = {}) {
        // Events are sent straight to the line edit instead of through the fixture's key(). This
        // checks that the field itself hands keys to the palette's key table before handling them.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(search, &press);
    };
    // Were Down left to the field it would only move the caret. Here the table takes it and moves
    // the selection to the next older clip.
    type(Qt::Key_Down);
    EXPECT_EQ(p.selectedText(), QStringLiteral("clip 2")) << "Down moves the selection, not the field's caret";
    // The text argument is what the field would insert. A plain letter is not consumed by the
    // table, so it reaches the field and becomes the query.
    type(Qt::Key_C, QStringLiteral("c"));
    EXPECT_EQ(p.palette().query(), QStringLiteral("c")) << "plain letters reach the search field";
    type(Qt::Key_Escape);
    EXPECT_FALSE(p.panel().isVisible());
}

TEST(PalettePanel, KeyTable)
{
    // before runs after open() and before the key; consumed is the expected return of handle();
    // check runs last. An empty before or check is skipped.
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<void(Palette &)> before;
        bool consumed;
        std::function<void(Palette &)> check;
    };
    const std::vector<Case> cases = {
        {"Down",
         Qt::Key_Down,
         Qt::NoModifier,
         {},
         true,
         [](Palette &p) {
             // From "clip 3", Down selects the next older clip.
             EXPECT_EQ(p.selectedText(), QStringLiteral("clip 2"));
             // A scroll request is counted once per keyboard move, so the row can be brought into
             // view.
             EXPECT_EQ(p.palette().quickKeyboardScrollRequest(), 1);
         }},
        {"Up from the top stays",
         Qt::Key_Up,
         Qt::NoModifier,
         {},
         true,
         [](Palette &p) { EXPECT_EQ(p.palette().quickKeyboardScrollRequest(), 1); }},
        {"Ctrl+Tab switches the scope",
         Qt::Key_Tab,
         Qt::ControlModifier,
         {},
         true,
         [](Palette &p) { EXPECT_TRUE(p.palette().templateScope()); }},
        {"Ctrl+2 templates",
         Qt::Key_2,
         Qt::ControlModifier,
         {},
         true,
         [](Palette &p) { EXPECT_TRUE(p.palette().templateScope()); }},
        {"Ctrl+1 history", Qt::Key_1, Qt::ControlModifier, [](Palette &p) { p.palette().switchQuickScope(true); }, true,
         [](Palette &p) { EXPECT_FALSE(p.palette().templateScope()); }},
        {"Ctrl+F focuses the search",
         Qt::Key_F,
         Qt::ControlModifier,
         {},
         true,
         [](Palette &p) { EXPECT_EQ(p.palette().searchFocusRequest(), 1); }},
        {"Ctrl+C copies the selected clip",
         Qt::Key_C,
         Qt::ControlModifier,
         {},
         true,
         [](Palette &p) {
             // No text is selected in the search field, so Ctrl+C copies the selected clip.
             // boardHolds looks through every item and type on the fake pasteboard.
             EXPECT_TRUE(p.boardHolds(QStringLiteral("clip 3")));
             EXPECT_TRUE(p.panel().isVisible()) << "a copy keeps the palette";
         }},
        {"Ctrl+C with selected search text is the field's", Qt::Key_C, Qt::ControlModifier,
         [](Palette &p) {
             // With the field focused and text selected in it, Ctrl+C belongs to the field:
             // handle() returns false and the clip is not copied.
             p.search()->setFocus();
             p.search()->setText(QStringLiteral("abc"));
             p.search()->selectAll();
         },
         false, [](Palette &p) { EXPECT_FALSE(p.boardHolds(QStringLiteral("clip 3"))); }},
        {"Ctrl+Shift+C passes",
         Qt::Key_C,
         Qt::ControlModifier | Qt::ShiftModifier,
         {},
         false,
         [](Palette &p) { EXPECT_FALSE(p.boardHolds(QStringLiteral("clip 3"))); }},
        {"Super+Down passes",
         Qt::Key_Down,
         Qt::MetaModifier,
         {},
         false,
         [](Palette &p) { EXPECT_EQ(p.selectedText(), QStringLiteral("clip 3")); }},
        {"Ctrl+Backspace asks before deleting",
         Qt::Key_Backspace,
         Qt::ControlModifier,
         {},
         true,
         [](Palette &p) { EXPECT_EQ(p.shell.alerts->shown.size(), 1); }},
        {"Ctrl+Backspace while searching is the field's", Qt::Key_Backspace, Qt::ControlModifier,
         [](Palette &p) { p.palette().setQuery(QStringLiteral("clip")); }, false,
         [](Palette &p) { EXPECT_TRUE(p.shell.alerts->shown.isEmpty()); }},
        {"Space pins the preview",
         Qt::Key_Space,
         Qt::NoModifier,
         {},
         true,
         [](Palette &p) {
             // Space with an empty query pins the preview of the selected clip.
             EXPECT_TRUE(p.state().previewPinned());
             // The preview panel appears only after the model change is processed, hence the wait.
             EXPECT_TRUE(test::waitUntil([&] { return p.preview().isVisible(); }));
         }},
        {"Space while searching is typed", Qt::Key_Space, Qt::NoModifier,
         [](Palette &p) { p.palette().setQuery(QStringLiteral("clip")); }, false,
         [](Palette &p) { EXPECT_FALSE(p.state().previewPinned()); }},
        {"Right pins the selected clip",
         Qt::Key_Right,
         Qt::NoModifier,
         {},
         true,
         [](Palette &p) { EXPECT_TRUE(p.state().previewPinned()); }},
        {"Left leaves the open group",
         Qt::Key_Left,
         Qt::NoModifier,
         {},
         true,
         [](Palette &p) { EXPECT_TRUE(p.palette().showsQuickHistoryGroups()); }},
        {"Left on the group list passes",
         Qt::Key_Left,
         Qt::NoModifier,
         [](Palette &p) { p.palette().leaveHistoryGroup(); },
         false,
         {}},
        {"Right on the group list opens a group", Qt::Key_Right, Qt::NoModifier,
         [](Palette &p) { p.palette().leaveHistoryGroup(); }, true,
         [](Palette &p) {
             // On the group list, Right opens a group instead of pinning, so the pin stays off.
             EXPECT_TRUE(p.palette().quickHistoryGroupOpen());
             EXPECT_FALSE(p.state().previewPinned());
         }},
        {"Escape closes",
         Qt::Key_Escape,
         Qt::NoModifier,
         {},
         true,
         [](Palette &p) { EXPECT_FALSE(p.panel().isVisible()); }},
        {"Return pastes",
         Qt::Key_Return,
         Qt::NoModifier,
         {},
         true,
         [](Palette &p) {
             // Return writes the clip onto the pasteboard and closes the palette; the keypad case
             // below checks only the pasteboard.
             EXPECT_TRUE(p.boardHolds(QStringLiteral("clip 3")));
             EXPECT_FALSE(p.panel().isVisible());
         }},
        {"keypad Enter pastes",
         Qt::Key_Enter,
         Qt::KeypadModifier,
         {},
         true,
         [](Palette &p) { EXPECT_TRUE(p.boardHolds(QStringLiteral("clip 3"))); }},
        {"Ctrl+Comma opens the general settings",
         Qt::Key_Comma,
         Qt::ControlModifier,
         {},
         true,
         [](Palette &p) {
             // The shortcut sets the requested page before showing the window, so the window opens
             // on the general page.
             EXPECT_EQ(p.model().requestedPage(), SettingsPage::general);
             EXPECT_TRUE(p.delegate().settingsWindow() && p.delegate().settingsWindow()->isVisible());
         }},
        {"Ctrl+Q quits through the guard",
         Qt::Key_Q,
         Qt::ControlModifier,
         {},
         true,
         [](Palette &p) {
             // Quitting goes through the guard, which cleans up and then ends the shell exactly
             // once.
             EXPECT_EQ(p.shell.terminations, 1);
             EXPECT_TRUE(p.delegate().quitGuard().cleanedUp());
         }},
        {"Alt+Down turns the page",
         Qt::Key_Down,
         Qt::AltModifier,
         {},
         true,
         [](Palette &p) { EXPECT_EQ(p.palette().quickKeyboardScrollRequest(), 1); }},
        {"Alt+Right in an open group turns the group page",
         Qt::Key_Right,
         Qt::AltModifier,
         {},
         true,
         [](Palette &p) { EXPECT_FALSE(p.state().previewPinned()) << "not the pinning Right"; }},
        {"Alt+Right while searching is the plain Right", Qt::Key_Right, Qt::AltModifier,
         [](Palette &p) {
             // With a query set, Alt+Right is treated as a plain Right. The selection is set after
             // the query so that clip 3 is selected when the key arrives.
             p.palette().setQuery(QStringLiteral("clip"));
             p.state().setSelectedID(p.clips.last().id);
         },
         true, [](Palette &p) { EXPECT_TRUE(p.state().previewPinned()); }},
        {"a letter passes", Qt::Key_A, Qt::NoModifier, {}, false, {}},
    };
    for (const Case &c : cases) {
        // Failures inside the loop are labelled with the case's name, as every case runs the same
        // lines.
        SCOPED_TRACE(c.name);
        // Each case gets a fresh palette opened on the newest group with "clip 3" selected, so no
        // state carries from one case to the next.
        Palette p;
        p.open();
        if (c.before)
            c.before(p);
        // handle() returns whether the palette took the key; false means it passes on to the
        // focused widget.
        EXPECT_EQ(p.key(c.key, c.modifiers), c.consumed);
        if (c.check)
            c.check(p);
    }
}

TEST(PalettePanel, CtrlReturnOpensTheActionMenuOfTheSelectedClip)
{
    Palette p;
    p.open();
    QStringList titles;
    // The runner replaces the real popup: it records every title and returns the Copy action as if
    // the user had chosen it.
    p.delegate().menus()->setMenuRunner([&](QMenu *menu, QPoint) -> QAction * {
        QAction *copy = nullptr;
        for (QAction *action : menu->actions()) {
            titles << action->text();
            if (action->text() == MenuTexts::copy)
                copy = action;
        }
        return copy;
    });
    // Ctrl+Return opens the menu of the selected clip instead of pasting it.
    EXPECT_TRUE(p.key(Qt::Key_Return, Qt::ControlModifier));
    // The titles are compared in order, so the menu's item order is part of what is checked.
    EXPECT_EQ(titles, (QStringList{MenuTexts::paste, MenuTexts::copy, MenuTexts::preview, MenuTexts::saveTemplate}));
    // Choosing Copy from the menu puts "clip 3" on the pasteboard.
    EXPECT_TRUE(p.boardHolds(QStringLiteral("clip 3")));
}

// The texts of a clip row's context menu in the open palette, its AI item
// chosen when it has one.
QStringList rowMenu(Palette &p, const Clip &clip)
{
    // The clip list exists only while clip rows are shown; without it the helper records a failure
    // and returns an empty list.
    auto *list = p.panel().findChild<PaletteClipList *>();
    if (!list) {
        ADD_FAILURE() << "no clip rows";
        return {};
    }
    // Emitting the list's signal asks for the row's context menu, which is then looked up as a
    // child of the list.
    Q_EMIT list->contextMenuRequested(clip, QPoint(10, 10));
    auto *menu = list->findChild<QMenu *>();
    if (!menu) {
        ADD_FAILURE() << "no context menu";
        return {};
    }
    QStringList texts;
    QAction *ai = nullptr;
    for (QAction *action : menu->actions()) {
        texts << action->text();
        if (action->text() == QStringLiteral("AIで処理…"))
            ai = action;
    }
    // Triggering the AI item lets the caller observe PaletteController::aiRequested for this clip.
    if (ai)
        ai->trigger();
    // The menu is deleted so that a later call on the same list finds only the new menu through
    // findChild.
    delete menu;
    return texts;
}

// What the palette shows of the model and asks of it goes through the parts
// the shell hands it: the notice, the settings window on a page, the row menu's AI item.
TEST(PalettePanel, ThePaletteReachesTheModelThroughTheShell)
{
    Palette p;
    p.open();
    auto *notice = p.panel().findChild<QLabel *>(QStringLiteral("paletteNotice"));
    ASSERT_TRUE(notice);
    // The notice label starts hidden and shows only while the model holds a notice.
    EXPECT_FALSE(notice->isVisibleTo(&p.panel()));
    p.model().flash(QStringLiteral("お知らせ"));
    ASSERT_TRUE(test::waitUntil([&] { return notice->isVisibleTo(&p.panel()); })) << "a notice shows";
    EXPECT_EQ(notice->text(), QStringLiteral("お知らせ"));
    p.model().clearNotice();
    ASSERT_TRUE(test::waitUntil([&] { return !notice->isVisibleTo(&p.panel()); })) << "and goes";

    int settings = 0;
    QObject::connect(&p.model(), &AppModel::settingsRequested, [&] { ++settings; });
    // The page is set to history first, so the gear's click proves it switches the request to the
    // general page.
    p.model().setRequestedPage(SettingsPage::history);
    p.panel().findChild<QToolButton *>(QStringLiteral("paletteSettings"))->click();
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(p.model().requestedPage(), SettingsPage::general) << "the gear";
    // A storage error makes the panel show a check-permissions button. It appears later, so the
    // loop looks it up again on each poll.
    p.model().history().setStorageErrorForSelfCheck(QStringLiteral("鍵がありません"));
    QPushButton *check = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        check = p.panel().findChild<QPushButton *>(QStringLiteral("paletteCheckPermissions"));
        return check != nullptr;
    }));
    check->click();
    EXPECT_EQ(settings, 2);
    EXPECT_EQ(p.model().requestedPage(), SettingsPage::permissions) << "the storage block's check";
    // The error is cleared so that the storage block is no longer shown for the row-menu checks
    // that follow.
    p.model().history().setStorageErrorForSelfCheck(std::nullopt);

    ASSERT_TRUE(test::waitUntil([&] { return p.panel().findChild<PaletteClipList *>() != nullptr; }));
    // The default fixture is not in self-check mode, so the row menu has no AI item.
    EXPECT_FALSE(rowMenu(p, p.clips.last()).contains(QStringLiteral("AIで処理…"))) << "no AI outside the self-check";

    // A second palette in self-check mode, where the AI item is offered.
    Palette checking(3, true);
    checking.open();
    QList<QUuid> ai;
    QObject::connect(checking.delegate().palette(), &PaletteController::aiRequested,
                     [&](const Clip &clip) { ai.append(clip.id); });
    ASSERT_TRUE(test::waitUntil([&] { return checking.panel().findChild<PaletteClipList *>() != nullptr; }));
    EXPECT_TRUE(rowMenu(checking, checking.clips.last()).contains(QStringLiteral("AIで処理…")));
    // rowMenu triggered the item, which emits one request carrying the clip's id.
    EXPECT_EQ(ai, QList<QUuid>{checking.clips.last().id}) << "its AI item asks for the AI window";
    const Clip blank = Clip::fromText(QStringLiteral("  "), QStringLiteral("test"));
    // Text of only spaces counts as blank, so the item is left out even in self-check mode.
    EXPECT_FALSE(rowMenu(checking, blank).contains(QStringLiteral("AIで処理…"))) << "a blank text is not offered";
}

// The items of the palette's action menu as it shows them now: title → enabled.
QMap<QString, bool> actionsMenuItems(PalettePanel &panel)
{
    QMap<QString, bool> items;
    auto *button = panel.findChild<QToolButton *>(QStringLiteral("Ostrel.quickActions"));
    // A missing button or menu yields an empty map, which the caller's size check then reports.
    if (!button || !button->menu())
        return items;
    // aboutToShow is emitted so the menu updates its enabled states as it would just before being
    // shown.
    Q_EMIT button->menu()->aboutToShow();
    for (QAction *action : button->menu()->actions())
        if (!action->isSeparator())
            items.insert(action->text(), action->isEnabled());
    return items;
}

TEST(PalettePanel, ActionsMenuStatesAreTheStatusMenus)
{
    // No capture tool: the capture items of both menus are disabled, whatever
    // the preferences; the rest follow the same rules in both.
    Palette p(0);
    Preferences preferences = p.model().preferences();
    // OCR and QR are switched on to show that preferences alone do not enable the capture items
    // when no capture tool can run.
    preferences.ocrEnabled = true;
    preferences.qrEnabled = true;
    p.model().setPreferences(preferences);
    p.open();
    std::unique_ptr<QMenu> status(NativeMenus::makeStatusMenu(p.delegate().menuContent()));
    // Titles are matched by prefix. A missing title records a failure and returns true, so the
    // EXPECT_FALSE checks also fail instead of passing quietly.
    const auto statusItem = [&](const QString &title) {
        for (QAction *action : status->actions()) {
            if (action->text().startsWith(title))
                return action->isEnabled();
        }
        ADD_FAILURE() << title.toStdString();
        return true;
    };
    QMap<QString, bool> items = actionsMenuItems(p.panel());
    // Seven items remain once separators are left out.
    ASSERT_EQ(items.size(), 7);
    const QStringList captures{QStringLiteral("画面の文字をコピー…  "), QStringLiteral("QRを読み取る…  ")};
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (it.key().startsWith(captures[0]) || it.key().startsWith(captures[1])) {
            EXPECT_FALSE(it.value()) << it.key().toStdString() << ": no capture tool can run";
        }
    }
    EXPECT_FALSE(statusItem(MenuTexts::captureText));
    EXPECT_FALSE(statusItem(MenuTexts::captureQR));
    // The default of true makes a missing item fail this check instead of passing.
    EXPECT_FALSE(items.value(QStringLiteral("履歴を削除…"), true)) << "no history to clear";
    EXPECT_FALSE(statusItem(MenuTexts::resetHistory));
    EXPECT_TRUE(items.value(QStringLiteral("履歴一覧を開く")));
    EXPECT_TRUE(items.value(QStringLiteral("Ostrelを終了")));

    // With history the clear item follows; quit from the palette quits.
    p.model().commit({Clip::fromText(QStringLiteral("one"), QStringLiteral("test"))});
    // The map is rebuilt through aboutToShow, so the clear item's state reflects the newly
    // committed clip.
    items = actionsMenuItems(p.panel());
    EXPECT_TRUE(items.value(QStringLiteral("履歴を削除…")));
    auto *button = p.panel().findChild<QToolButton *>(QStringLiteral("Ostrel.quickActions"));
    // The last action is quit, so this relies on the menu's order.
    button->menu()->actions().last()->trigger();
    EXPECT_EQ(p.shell.terminations, 1);
}

TEST(PalettePanel, ClosingWithoutAPasteGivesTheFocusBack)
{
    Palette p;
    p.open();
    // The activation check needs the panel to have been the active window; some platforms never
    // give it focus, so the test is skipped there.
    if (!test::waitUntil([&] { return QApplication::activeWindow() == &p.panel(); }, 2000))
        GTEST_SKIP() << "this platform gives no window the focus";
    // Activations recorded while opening are cleared, so only the one made by closing is counted.
    p.shell.workspace->activations.clear();
    EXPECT_TRUE(p.key(Qt::Key_Escape));
    ASSERT_EQ(p.shell.workspace->activations.size(), 1);
    // Focus goes back to the fixture's frontmost editor, pid 4242.
    EXPECT_EQ(p.shell.workspace->activations.first().pid, 4242);
}

TEST(PalettePanel, AClickOutsideClosesItAndAClickOnItDoesNot)
{
    Palette p;
    p.open();
    // The pointer monitor reports a global press; a press inside the panel's frame keeps it open.
    p.shell.pointerMonitor->press(p.panel().geometry().center());
    EXPECT_TRUE(p.panel().isVisible());
    // 40 px past the bottom-right corner is outside the frame, so the press closes the palette.
    p.shell.pointerMonitor->press(p.panel().geometry().bottomRight() + QPoint(40, 40));
    EXPECT_FALSE(p.panel().isVisible());
}

TEST(PalettePanel, ThePreviewPanelShowsTheClipPreview)
{
    Palette p;
    // The preview panel's content is a PreviewView even before the palette opens.
    auto *view = qobject_cast<PreviewView *>(p.preview().content());
    ASSERT_NE(view, nullptr);
    p.open();
    EXPECT_TRUE(p.key(Qt::Key_Space));
    // The card is built only once a preview is shown, so both conditions are polled together.
    ASSERT_TRUE(test::waitUntil([&] { return p.preview().isVisible() && view->card() != nullptr; }));
}

// The panel and everything on it follow the appearance: dark behind, light
// text, also after switching while the palette exists (and back).
TEST(PalettePanel, ThePanelAndItsTextsFollowTheAppearance)
{
    Palette p;
    const auto appearance = [&](Preferences::Appearance value) {
        Preferences preferences = p.model().preferences();
        preferences.appearance = value;
        p.model().setPreferences(preferences);
    };
    // Starting from light makes the first switch to dark a change made while the palette already
    // exists.
    appearance(Preferences::Appearance::light);
    p.open();
    ASSERT_TRUE(p.panel().isVisible());
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        appearance(dark ? Preferences::Appearance::dark : Preferences::Appearance::light);
        // Lightness below 128 counts as dark. The loop waits until the application palette has
        // switched before drawing anything.
        ASSERT_TRUE(test::waitUntil(
            [&] { return (QApplication::palette().color(QPalette::Window).lightness() < 128) == dark; }));
        // Pending events are processed so the panel repaints in the new appearance before it is
        // grabbed.
        QCoreApplication::processEvents();
        const QImage picture = p.panel().grab().toImage();
        ASSERT_FALSE(picture.isNull());
        // Inside the border: the left margin, the top one and the one between the rows and the hints.
        for (const QPoint at : {QPoint(6, picture.height() / 2), QPoint(picture.width() / 2, 5),
                                QPoint(picture.width() - 7, picture.height() / 3)}) {
            // Each sampled point sits inside the border, where the panel's own background shows
            // through.
            const int lightness = picture.pixelColor(at).lightness();
            EXPECT_EQ(lightness < 128, dark) << at.x() << "," << at.y() << " lightness " << lightness;
        }
        // Every text stands out from the palette's background.
        const QWidget *view = p.panel().findChild<QWidget *>(QStringLiteral("quickPalette"));
        ASSERT_NE(view, nullptr);
        // The quickPalette widget's background-role colour is the reference every label is
        // compared against.
        const QColor background = view->palette().color(view->backgroundRole());
        EXPECT_EQ(background.lightness() < 128, dark);
        for (const QLabel *label : view->findChildren<QLabel *>()) {
            // Hidden or empty labels draw nothing, so they are not checked.
            if (!label->isVisibleTo(view) || label->text().isEmpty())
                continue;
            const QColor ink = label->palette().color(label->foregroundRole());
            // The gap must exceed 90 on Qt's 0–255 lightness scale: over a background of 40, ink
            // must be lighter than 130.
            EXPECT_GT(std::abs(ink.lightness() - background.lightness()), 90)
                << label->objectName().toStdString() << " " << label->text().toStdString();
        }
    }
}

/*
 * Drives a native clip menu the way a user would and turns what it saw into a record of twelve
 * Booleans. verify first sets every key to false and checks the status menu. It then builds a
 * one-clip native menu, ties a tick timer to it through Paths::runWhileShown, and opens it from
 * the event loop. Each tick reads and writes one shared State: it first highlights the row and
 * moves the test pointer into the preview, then waits for the page, posts one wheel turn and asks
 * the page whether it scrolled. The menu closes through State::finish, the tick limit or the
 * backstop, and verify then copies State into the record.
 */
#include "app/selfcheck/NativeMenuPreviewCheck.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/selfcheck/SelfCheckKeys.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/menus/MenuTexts.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/shell/panels/PreviewPanel.h"
#include "app/views/previews/WebPreviewParts.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace ostrel::NativeMenuPreviewCheck {

namespace {

const QString checkName = QStringLiteral("nativeMenuPreview");
// Should the menu never close on its own (no tick ever ran), it is closed after this long.
constexpr int backstopMs = 30'000;

// Each Key registers itself with the enclosing RecordKeys through `this`; wheelWhileNativeMenuOpen
// takes its name from the public wheelWhileOpenKey instead of a literal.
struct Keys : RecordKeys {
    Key shortcutBuildsNativeMenu{this, "shortcutBuildsNativeMenu"};
    Key nativeRowFound{this, "nativeRowFound"};
    Key nativeRowAligned{this, "nativeRowAligned"};
    Key nativeMenuStayedOpenOnHover{this, "nativeMenuStayedOpenOnHover"};
    Key nativePreviewLoadedOnHover{this, "nativePreviewLoadedOnHover"};
    Key wheelWhileNativeMenuOpen{this, wheelWhileOpenKey};
    Key nativeMenuTrackingTimerFired{this, "nativeMenuTrackingTimerFired"};
    Key nativeMenuWindowDetected{this, "nativeMenuWindowDetected"};
    Key nativeMenuEventHookInstalled{this, "nativeMenuEventHookInstalled"};
    Key webExistsDuringNativeMenu{this, "webExistsDuringNativeMenu"};
    Key webReadyDuringNativeMenu{this, "webReadyDuringNativeMenu"};
    Key wheelDeliveredToNativeMenuHook{this, "wheelDeliveredToNativeMenuHook"};
};

// One shared Keys instance from RecordKeys::of serves the record, the key names and the
// expectations table.
const Keys &recordKeys() { return RecordKeys::of<Keys>(); }

// Starts the timer when the menu is shown and stops it when the menu hides.
class ShownTimerGate : public QObject {
public:
    // Parented to the menu, so it is deleted with it; the timer is held through a QPointer, so a
    // timer destroyed first is simply no longer started or stopped.
    ShownTimerGate(QMenu *menu, QTimer &timer) : QObject(menu), m_timer(&timer) { menu->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_timer)
            m_timer->start();
        else if (event->type() == QEvent::Hide && m_timer)
            m_timer->stop();
        // Returning false lets the menu handle its own show and hide events as usual.
        return false;
    }

private:
    QPointer<QTimer> m_timer;
};

// What the check and its ticks share.
struct State {
    // A copy of the clip under test; its id is what the hovered row must carry.
    Clip clip;
    // A QPointer, so a deleted menu reads as null and the ticks treat it as not shown.
    QPointer<QMenu> menu;
    // Counts only the ticks that got past the visibility checks; it decides both the tick limit
    // and the first wheel tick.
    int ticks = 0;
    bool done = false; // the ticks do nothing more (the menu is closing or closed)
    bool returned = false; // the check has built its record
    bool firedOutside = false; // a tick ran while the menu was not shown
    std::optional<QPointF> pointer; // the test pointer, once in the preview
    QElapsedTimer sincePointerInPreview;
    // Set once, at the first tick that finds the page ready: 1540 ms after the pointer entered
    // gives 1.54; stays empty if the page is never ready.
    std::optional<double> pageReadySeconds;
    bool rowFound = false;
    bool rowAligned = false;
    // From here on each flag is only ever set to true, so one tick that sees the condition is
    // enough.
    bool stayedOpen = false;
    bool wheelSeenWhileOpen = false;
    bool windowDetected = false;
    bool webExists = false;
    bool webReady = false;
    bool wheelSent = false;

    // The ticks end and the menu closes.
    void finish()
    {
        // Set before closing, so a tick that is still queued while the menu closes does nothing.
        done = true;
        if (menu && menu->isVisible())
            menu->close();
    }
};

void postWheel(QMenu *menu, QPointF at)
{
    // Not aimed at a window of ours: the open menu receives it, and the menu
    // event hook hands it to the preview under the (test) pointer.
    const QPoint delta(0, wheelDelta);
    // Posted rather than sent, so it is delivered later from the running event loop; the global
    // point is mapped into the menu's coordinates, and the same delta serves as both pixel and
    // angle delta.
    QCoreApplication::postEvent(menu,
                                new QWheelEvent(menu->mapFromGlobal(at), at, delta, delta, Qt::NoButton, Qt::NoModifier,
                                                Qt::NoScrollPhase, false));
}

// Runs in two phases, chosen by whether the test pointer is set yet: placing the pointer, then
// watching the preview.
void tick(const std::shared_ptr<State> &state, MenuPresenter &menus, AppModel &model, const Paths &paths, QTimer &timer)
{
    State &s = *state;
    if (s.done)
        return;
    QMenu *open = menus.nativeMenu();
    // Both the presenter's current native menu and the check's own menu must be shown; a tick that
    // finds otherwise marks the timer as running outside the menu, which fails
    // nativeMenuTrackingTimerFired.
    if (!open || !open->isVisible() || !s.menu || !s.menu->isVisible()) {
        s.firedOutside = true;
        timer.stop();
        return;
    }
    // An empty menu has no row to hover, so the ticks stop without marking the timer as misplaced.
    if (open->actions().isEmpty()) {
        timer.stop();
        return;
    }
    // With tickLimit 28, the 29th counted tick closes the menu instead of working.
    if (++s.ticks > tickLimit)
        return s.finish();
    MenuHoverPreview *hover = menus.menuHover();
    PreviewPanel *panel = menus.previewPanel();
    // Without a hover preview or a preview panel, the tick does nothing and waits for the next
    // one.
    if (!hover || !panel)
        return;

    if (!s.pointer) {
        // The pointer onto the clip's row.
        if (!hover->hoverId()) {
            // As the menu does when the pointer enters the row.
            open->setActiveAction(open->actions().constFirst());
            // The next tick checks again for a hover id before going on.
            return;
        }
        const QList<QRectF> frames = MenuPresenter::menuWindowFrames();
        // No menu window was found yet, so the next tick tries again.
        if (frames.isEmpty())
            return;
        s.windowDetected = true;
        // Any earlier hover is cancelled before the hover preview is ticked at the centre of the
        // first menu window, as if the pointer stood there.
        model.previewState().cancelHover();
        hover->tick(frames.constFirst().center());
        const std::optional<MenuHoverPreview::Row> row = paths.hoveredRow(menus);
        // The hovered row must be the clip's own row; alignment is only measured when some row
        // exists.
        s.rowFound = row && row->id == s.clip.id;
        if (row)
            s.rowAligned = rowAligned(paths.previewFrame(menus), row->frame);
        // Then into the preview: the test pointer stands for the pointer.
        s.pointer = QRectF(panel->frameGeometry()).center();
        // The lambda keeps its own copy of the point, so it does not depend on State.
        menus.setTestPointer([point = *s.pointer] { return point; });
        s.sincePointerInPreview.start();
        hover->tick();
        return;
    }

    // The pointer in the preview.
    s.stayedOpen = s.stayedOpen || (hover->previewHovered() && model.previewState().previewPointerActive());
    QWidget *content = panel->content();
    const bool web = SelfCheckElements::firstWebView(content) != nullptr;
    s.webExists = s.webExists || web;
    const WebPreviewParts &parts = WebPreviewParts::current();
    // Ready only when the panel has content and the web-part hook exists and reports the page
    // ready; a missing hook counts as not ready.
    const bool ready = content && parts.webPageReady && parts.webPageReady(content);
    if (ready && !s.pageReadySeconds)
        s.pageReadySeconds = double(s.sincePointerInPreview.elapsed()) / 1000.0;
    s.webReady = s.webReady || ready;
    // After the wheel turn, each tick asks the page for scrollScript. With no web view or no
    // script runner, the ticks just return until the tick limit or the backstop closes the menu.
    if (s.wheelSent) {
        if (!web || !parts.runWebScript)
            return;
        parts.runWebScript(
            content, scrollScript, [state, presenter = QPointer<MenuPresenter>(&menus)](const QVariant &value) {
                State &shared = *state;
                // returned means verify has already built the record, so a late reply changes
                // nothing; the captured shared_ptr keeps State alive for it.
                if (shared.returned || !SelfCheckElements::positiveScriptNumber(value))
                    return;
                // Only a scroll seen while the check's menu is still open counts.
                const bool stillOpen = presenter && presenter->nativeMenu() && shared.menu && shared.menu->isVisible();
                shared.wheelSeenWhileOpen = shared.wheelSeenWhileOpen || stillOpen;
                // Any positive scroll reply closes the menu, whether or not it still counted as
                // open.
                shared.finish();
            });
        return;
    }
    // Once, from the fourth tick on, as soon as the page can take it (at once
    // when the preview holds no web page to wait for).
    if (s.ticks >= firstWheelTick && (ready || !web)) {
        // Marked before posting, so no later tick posts a second turn.
        s.wheelSent = true;
        postWheel(open, *s.pointer);
    }
}

} // namespace

const QStringList &keys()
{
    // Built once from the key names and reused on every call.
    static const QStringList all = recordKeys().names();
    return all;
}

QList<Expectation> expectations(const QStringList &arguments) { return recordKeys().table(arguments); }

const QStringList &snapshots()
{
    // The check leaves no snapshots, so the list is empty.
    static const QStringList none;
    return none;
}

Paths realPaths()
{
    Paths paths;
    paths.previewFrame = [](MenuPresenter &menus) {
        // An empty rectangle when there is no preview panel.
        return menus.previewPanel() ? QRectF(menus.previewPanel()->frameGeometry()) : QRectF();
    };
    paths.hoveredRow = [](MenuPresenter &menus) -> std::optional<MenuHoverPreview::Row> {
        return menus.menuHover() ? menus.menuHover()->hoveredRow() : std::nullopt;
    };
    paths.hookEvents = [](MenuPresenter &menus) { return menus.menuHookEvents(); };
    paths.runWhileShown = [](QMenu *menu, QTimer &timer) { new ShownTimerGate(menu, timer); };
    return paths;
}

bool statusMenuOffersHistory(const QMenu *menu)
{
    if (!menu)
        return false;
    const QList<QAction *> items = menu->actions();
    // A null or empty menu, or one whose first item is not the history command, fails without
    // looking further.
    if (items.isEmpty() || NativeMenus::command(items.constFirst()) != MenuCommand::showHistory)
        return false;
    bool ocr = false;
    bool history = false;
    // Every item is scanned; the text-recognition item and the history submenu may be different
    // items, and both must be found.
    for (const QAction *item : items) {
        ocr = ocr || NativeMenus::command(item) == MenuCommand::ocr;
        history = history || (item->text() == MenuTexts::history && item->menu());
    }
    return ocr && history;
}

bool rowAligned(const QRectF &panel, const QRectF &row)
{
    // For example, a panel top of 100.4 against a row top of 100 differs by 0.4, which passes even
    // if the bottoms are 30 apart.
    return std::abs(panel.top() - row.top()) < 1 || std::abs(panel.bottom() - row.bottom()) < 1;
}

QJsonObject verify(SelfCheckRun &run, const Clip &clip) { return verify(run, clip, realPaths()); }

QJsonObject verify(SelfCheckRun &run, const Clip &clip, const Paths &paths)
{
    const Keys &k = recordKeys();
    CheckRecord record(run, checkName, k);
    // Every key starts false, so an early return still yields a complete record in which the
    // unmeasured keys fail.
    for (const RecordKeys::Key *key : k.all())
        record.put(*key, false);
    AppDelegate &shell = run.shell();
    AppModel &model = run.model();
    MenuPresenter *menus = shell.menus();

    record.step(QStringLiteral("status menu"));
    {
        // Built and destroyed inside this block; only its items are checked.
        const std::unique_ptr<QMenu> status(NativeMenus::makeStatusMenu(shell.menuContent()));
        record.put(k.shortcutBuildsNativeMenu, statusMenuOffersHistory(status.get()));
    }
    // Without a menu presenter, only shortcutBuildsNativeMenu can be true.
    if (!menus)
        return record.record();

    auto state = std::make_shared<State>();
    state->clip = clip;
    // The menu holds only the given clip, so its first action is that clip's row.
    auto *menu = new NativeMenu;
    NativeMenus::appendClipItems({clip}, menu);
    state->menu = menu;
    // Zeroed so that testWheelCount later counts only the wheel turns of this run.
    menus->resetTestWheelCount();
    // Read before the menu opens, so the hook key needs events seen after this point.
    const qint64 hookEventsBefore = paths.hookEvents(*menus);

    QTimer timer;
    timer.setInterval(tickMs);
    QObject::connect(&timer, &QTimer::timeout, &timer,
                     [state, menus, &model, &paths, &timer] { tick(state, *menus, model, paths, timer); });
    // The timer is not started here; it starts when the menu is shown.
    paths.runWhileShown(menu, timer);
    // Absent until the ticks move it into the preview: the real pointer counts until then.
    menus->setTestPointer({});

    record.step(QStringLiteral("menu open"));
    QEventLoop loop;
    bool closed = false;
    // Queued with the presenter as context; setting closed and quitting end the local loop.
    QTimer::singleShot(0, menus, [&] {
        // Opened from the event loop after the current event; returns once the menu closed.
        QTimer::singleShot(backstopMs, menu, [state] { state->finish(); });
        menus->presentNativeMenu(menu, false, 1);
        closed = true;
        loop.quit();
    });
    // If the queued call already ran, exec is skipped, because a quit issued before exec would not
    // end it.
    if (!closed)
        loop.exec();

    // The timer should stop when the menu hides; a timer still active here, or a tick that ran
    // while the menu was unshown, means it ran outside the menu.
    const bool timerOutsideMenu = state->firedOutside || timer.isActive();
    timer.stop();
    // These keep any pending tick or late script reply from changing State.
    state->done = true;
    state->returned = true;
    // Cleared again so that the real pointer counts after the check.
    menus->setTestPointer({});
    // For example, 1540 ms is logged as seconds 1.54; "never" is logged when no tick saw the page
    // ready.
    if (state->pageReadySeconds)
        DiagnosticLog::record(QStringLiteral("selfcheck.nativemenu.pageready"),
                              {{QStringLiteral("seconds"), QString::number(*state->pageReadySeconds, 'f', 2)}});
    else
        DiagnosticLog::record(QStringLiteral("selfcheck.nativemenu.pageready"),
                              {{QStringLiteral("seconds"), QStringLiteral("never")}});

    const State &s = *state;
    record.put(k.nativeRowFound, s.rowFound);
    record.put(k.nativeRowAligned, s.rowAligned);
    record.put(k.nativeMenuStayedOpenOnHover, s.stayedOpen);
    // Read after the menu closed, so the preview panel must still be visible then.
    record.put(k.nativePreviewLoadedOnHover, menus->previewPanel() && menus->previewPanel()->isVisible());
    record.put(k.wheelWhileNativeMenuOpen, s.wheelSeenWhileOpen);
    // Needs at least one counted tick and no sign that the timer ran outside the menu.
    record.put(k.nativeMenuTrackingTimerFired, s.ticks > 0 && !timerOutsideMenu);
    record.put(k.nativeMenuWindowDetected, s.windowDetected);
    record.put(k.nativeMenuEventHookInstalled, paths.hookEvents(*menus) > hookEventsBefore);
    record.put(k.webExistsDuringNativeMenu, s.webExists);
    record.put(k.webReadyDuringNativeMenu, s.webReady);
    record.put(k.wheelDeliveredToNativeMenuHook, menus->testWheelCount() > 0);
    return record.record();
}

} // namespace ostrel::NativeMenuPreviewCheck

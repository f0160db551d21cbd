#include "app/shell/application/MenuPresenter.h"

#include "app/shell/application/CommandActions.h"
#include "app/shell/application/FrontmostApplication.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/ScreenLookup.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/shell/panels/PalettePanel.h"
#include "platform/desktop/Accessibility.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/preferences/Preferences.h"
#include "app/shell/panels/MenuHoverPreview.h"
#include "app/views/previews/PreviewView.h"
#include "app/views/previews/WebPreviewParts.h"
#include "core/layout/PanelLayout.h"
#include "platform/desktop/Workspace.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace ostrel {

namespace {

constexpr int hoverTickMs = 35;
constexpr int standaloneDismissalMs = 240;

using ScreenLookup::primaryGeometry;
using ScreenLookup::screenAt;
using ScreenLookup::screenOf;

// The widget of the panel under a screen point (the panel itself when none).
QWidget *widgetAt(QWidget *panel, QPointF global)
{
    const QPoint local = panel->mapFromGlobal(global.toPoint());
    QWidget *child = panel->childAt(local);
    return child ? child : panel;
}

// Return or Enter without Shift, Control, Alt or Meta held.
bool isPlainReturn(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held
        = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && !held;
}

} // namespace

MenuPresenter::MenuPresenter(AppModel &model, CommandActions &commands, std::shared_ptr<Accessibility> accessibility,
                             std::shared_ptr<Workspace> workspace, const PreviewPanel::ContentFactory &previewContent,
                             QObject *parent)
    : QObject(parent), m_model(model), m_commands(commands), m_accessibility(std::move(accessibility)),
      m_workspace(std::move(workspace))
{
    const PreviewPanel::ContentFactory factory
        = previewContent ? previewContent : [](AppModel &owner) -> QWidget * { return new PreviewView(owner); };
    m_previewPanel = new PreviewPanel(m_model, factory);
    if (auto *view = qobject_cast<PreviewView *>(m_previewPanel->content())) {
        connect(view, &PreviewView::hoverChanged, this, &MenuPresenter::trackPreviewPointer);
        connect(view, &PreviewView::aiRequested, this, &MenuPresenter::aiRequested);
    }
    m_hoverTimer.setInterval(hoverTickMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] {
        if (m_menuHover && m_nativeMenu)
            m_menuHover->tick();
    });
    // The preview left open after a menu closes once the pointer stays away.
    m_standaloneDismissal.setSingleShot(true);
    m_standaloneDismissal.setInterval(standaloneDismissalMs);
    connect(&m_standaloneDismissal, &QTimer::timeout, this, [this] {
        if (m_standalone && !m_previewPanel->frameGeometry().contains(pointer().toPoint()))
            closePanels();
    });
    connect(m_previewPanel, &PreviewPanel::pointerLeft, this, [this] {
        m_previewPanel->setTakesKeys(false);
        if (m_standalone)
            m_standaloneDismissal.start();
    });
    connect(m_previewPanel, &PreviewPanel::pointerEntered, this, [this] {
        m_standaloneDismissal.stop();
        // The standalone preview takes keys only while the pointer is on it.
        if (m_standalone)
            m_previewPanel->setTakesKeys(true);
    });
    connect(m_previewPanel, &PreviewPanel::keyPressed, this, &MenuPresenter::previewKeyPressed);
    m_deferredWebScroll.setSingleShot(true);
    connect(&m_deferredWebScroll, &QTimer::timeout, this, &MenuPresenter::checkDeferredWebScroll);
    makeMenuHover();
}

MenuPresenter::~MenuPresenter()
{
    qApp->removeEventFilter(this);
    delete m_previewPanel;
}

// --- Menus -----------------------------------------------------------------------------------

void MenuPresenter::openOnRunLoop(std::function<QMenu *()> make, bool nearCaret, int submenuLevels)
{
    // After the current event (the hot-key press or the click) has been handled.
    QTimer::singleShot(0, this, [this, make = std::move(make), nearCaret, submenuLevels] {
        presentNativeMenu(make(), nearCaret, submenuLevels);
    });
}

void MenuPresenter::showNativeStatusMenu()
{
    openOnRunLoop([this] { return NativeMenus::makeStatusMenu(m_commands.content()); }, false, 3);
}

void MenuPresenter::showNativeHistoryMenu()
{
    openOnRunLoop([this] { return NativeMenus::makeStatusMenu(m_commands.content()); }, true, 3);
}

void MenuPresenter::showNativeTemplatesMenu()
{
    openOnRunLoop([this] { return NativeMenus::makeTemplatesShortcutMenu(m_commands.content()); }, true, 2);
}

void MenuPresenter::presentNativeMenu(QMenu *menu, bool nearCaret, int submenuLevels)
{
    if (m_nativeMenu) {
        delete menu; // one native menu at a time
        return;
    }
    rememberFrontmostApplication(m_model, m_workspace.get());
    closePanels();
    m_model.previewState().displayPreview(std::nullopt);
    NativeMenus::applyContentFont(menu, m_model.contentFont());
    m_nativeMenu = menu;
    m_submenuLevels = submenuLevels;
    if (!nearCaret || !m_accessibility) {
        runMenu(menu, QCursor::pos());
        return;
    }
    // The caret answer comes later on the main thread and within a short
    // deadline; without one the menu opens at the pointer.
    QPointer<QMenu> guard(menu);
    m_accessibility->caretRect(this, [this, guard](std::optional<QRect> caret) {
        if (!guard)
            return;
        QPoint point = QCursor::pos();
        if (caret && !caret->isNull() && caret->height() > 0)
            point = QPoint(caret->x(), caret->y() + caret->height()); // just below the caret
        runMenu(guard, point);
    });
}

QAction *MenuPresenter::runPopup(QMenu *menu, QPoint position)
{
    return m_menuRunner ? m_menuRunner(menu, position) : menu->exec(position);
}

void MenuPresenter::runMenu(QMenu *menu, QPoint qtPoint)
{
    // Layout space keeps the anchor for the preview placement; the conversion to
    // Qt's screen space is the shared one.
    const QRectF reference = primaryGeometry();
    m_anchorPoint = ScreenSpace::fromQt(QPointF(qtPoint), reference);
    const QPoint position = ScreenSpace::toQt(*m_anchorPoint, reference).toPoint();
    Q_EMIT nativeMenuOpened(position);
    NativeMenus::holdInputWhileOpen(menu);
    startMenuPreview(menu);
    QAction *chosen = runPopup(menu, position);
    finishMenuPreview();
    Q_EMIT itemChosen(NativeMenus::command(chosen), chosen);
    m_nativeMenu = nullptr;
    m_anchorPoint.reset();
    menu->deleteLater();
}

QList<QRectF> MenuPresenter::menuWindowFrames()
{
    QList<QRectF> frames;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu *>(widget) && widget->isVisible())
            frames.append(QRectF(widget->frameGeometry()));
    }
    return frames;
}

std::optional<QRectF> MenuPresenter::rowFrame(QMenu *menu, QAction *action)
{
    if (!menu || !action || !menu->isVisible())
        return std::nullopt;
    const QRect row = menu->actionGeometry(action);
    if (row.isEmpty())
        return std::nullopt;
    return QRectF(QRect(menu->mapToGlobal(row.topLeft()), row.size()));
}

void MenuPresenter::pointerPressedAnywhere(QPoint position)
{
    // An open menu closes itself on a click outside it (and keeps the preview
    // when the click is on it); a click on the panel is the panel's.
    const bool previewVisible = m_previewPanel && m_previewPanel->isVisible();
    PalettePanel *palette = m_palette ? m_palette->panel() : nullptr;
    const bool paletteVisible = palette && palette->isVisible();
    if (m_nativeMenu || (!previewVisible && !paletteVisible))
        return;
    if (previewVisible && m_previewPanel->frameGeometry().contains(position))
        return;
    if (paletteVisible && palette->frameGeometry().contains(position))
        return;
    closePanels();
}

// --- The hover preview -----------------------------------------------------------------------

void MenuPresenter::makeMenuHover()
{
    MenuHoverPreview::Environment env;
    env.now = [this] { return now(); };
    env.pointer = [this] { return pointer(); };
    env.menuWindowFrames = &MenuPresenter::menuWindowFrames;
    env.rowFrame = &MenuPresenter::rowFrame;
    env.activeAction = [](QMenu *menu) { return menu ? menu->activeAction() : nullptr; };
    env.clipOf = [this](QAction *action) { return NativeMenus::actionClip(action, m_model.clips()); };
    env.automaticPreview = [this] { return m_model.preferences().previewAutomatically; };
    env.panelVisible = [this] { return m_previewPanel->isVisible(); };
    env.panelFrame = [this] { return QRectF(m_previewPanel->frameGeometry()); };
    env.preview = [this] { return m_model.previewState().preview(); };
    env.displayPreview = [this](const std::optional<Clip> &clip) { m_model.previewState().displayPreview(clip); };
    env.placePreview = [this](const Clip &clip) { showPreview(clip); };
    env.pointerOnPreview = [this](std::optional<QPointF> point) {
        m_model.previewState().setPreviewPointerActive(point.has_value());
        m_model.previewState().sendMenuPreviewPointer(point);
        if (!point) {
            m_pressedControl.clear();
            m_previewScroll = {};
        } else if (!m_previewScroll.isNull() && webPageReady()) {
            scrollWebPreview(std::exchange(m_previewScroll, QPointF()));
        }
    };
    env.cancelMenu = [this] {
        if (m_nativeMenu)
            m_nativeMenu->close();
    };
    m_menuHover = std::make_unique<MenuHoverPreview>(std::move(env));
}

double MenuPresenter::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e9;
}

QPointF MenuPresenter::pointer() const { return m_testPointer ? m_testPointer() : QPointF(QCursor::pos()); }

void MenuPresenter::showPreview(const std::optional<Clip> &clip)
{
    if (!m_previewPanel)
        return;
    PalettePanel *palettePanel = m_palette ? m_palette->panel() : nullptr;
    const bool paletteVisible = palettePanel && palettePanel->isVisible();
    if (!clip || (!paletteVisible && !m_menuPreviewActive && !m_model.previewState().previewPinned())) {
        m_previewPanel->hide();
        return;
    }
    const QRectF reference = primaryGeometry();
    const QPointF referencePoint = m_anchorPoint ? ScreenSpace::toQt(*m_anchorPoint, reference) : pointer();
    QScreen *screen = paletteVisible ? screenOf(palettePanel) : screenAt(referencePoint);
    // The row beside which the preview stands: the palette's hovered row, else
    // the previewed menu row.
    std::optional<QRectF> rowFrame;
    if (const std::optional<std::pair<QUuid, QRect>> paletteRow
        = paletteVisible ? m_palette->hoveredRow() : std::nullopt;
        paletteRow && paletteRow->first == clip->id)
        rowFrame = QRectF(paletteRow->second);
    else if (const std::optional<MenuHoverPreview::Row> row = m_menuHover ? m_menuHover->hoveredRow() : std::nullopt;
             row && row->id == clip->id)
        rowFrame = row->frame;
    QRectF frame;
    if (rowFrame) {
        const QSizeF preferred = Clip::isWebURL(clip->text) ? QSizeF(440, 450) : QSizeF(360, 400);
        if (QScreen *rowScreen = QGuiApplication::screenAt(rowFrame->center().toPoint()))
            screen = rowScreen;
        const QRectF visible = ScreenSpace::fromQt(QRectF(screen->availableGeometry()), reference);
        frame = PreviewLayout::frame(visible, ScreenSpace::fromQt(*rowFrame, reference), preferred);
    } else {
        const QRectF visible = ScreenSpace::fromQt(QRectF(screen->availableGeometry()), reference);
        const std::optional<QRectF> palette = paletteVisible
            ? std::optional<QRectF>(ScreenSpace::fromQt(QRectF(palettePanel->frameGeometry()), reference))
            : std::nullopt;
        frame = PreviewLayout::frame(visible, palette, m_menuPreviewActive ? m_anchorPoint : std::nullopt,
                                     m_submenuLevels);
    }
    m_previewPanel->showAt(ScreenSpace::toQt(frame, reference).toAlignedRect());
}

void MenuPresenter::previewKeyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Escape) {
        closePanels();
        return;
    }
    if (!isPlainReturn(key, modifiers) || !m_standalone)
        return;
    // Read before closePanels(), which clears the preview.
    const std::optional<Clip> clip = m_model.previewState().preview();
    if (!clip)
        return;
    closePanels();
    m_model.copy(*clip, {.paste = true});
}

void MenuPresenter::closePanels()
{
    m_standalone = false;
    m_standaloneDismissal.stop();
    m_deferredWebScroll.stop();
    m_model.previewState().sendMenuPreviewPointer(std::nullopt);
    if (m_nativeMenu)
        m_nativeMenu->close();
    if (m_menuHover)
        m_menuHover->clearHoveredRow();
    if (m_palette)
        m_palette->forgetHoveredRow();
    m_model.previewState().setPreviewPointerActive(false);
    if (m_palette)
        m_palette->hidePanel();
    if (m_previewPanel)
        m_previewPanel->hide();
    m_model.previewState().setPreviewPinned(false);
    m_model.previewState().select(std::nullopt, false);
    m_model.previewState().cancelLinkPreview();
}

void MenuPresenter::trackPreviewPointer(bool inside)
{
    if (m_standalone) {
        m_standaloneDismissal.stop();
        if (!inside)
            m_standaloneDismissal.start();
        return;
    }
    if (m_palette && m_previewPanel->isVisible())
        m_palette->trackPreviewPointer(inside);
}

void MenuPresenter::startMenuPreview(QMenu *menu)
{
    m_menuPreviewActive = true;
    m_previewCommit.reset();
    m_pressedControl.clear();
    m_previewScroll = {};
    // A fresh tracker per run: nothing of the last menu survives.
    makeMenuHover();
    QPointer<QMenu> root(menu);
    connect(menu, &QMenu::hovered, this, [this, root](QAction *action) {
        if (!m_menuHover || !action)
            return;
        // Submenus report their highlights through the root menu too; the
        // action's own menu holds it.
        QMenu *holder = qobject_cast<QMenu *>(action->parent());
        m_menuHover->highlight(holder ? holder : root.data(), action);
    });
    qApp->installEventFilter(this);
    m_hoverTimer.start();
}

void MenuPresenter::finishMenuPreview()
{
    qApp->removeEventFilter(this);
    m_hoverTimer.stop();
    const std::optional<Clip> commit = m_previewCommit;
    const QPointF scroll = std::exchange(m_previewScroll, QPointF());
    const bool keep = !commit && m_menuHover && m_menuHover->previewHovered() && m_previewPanel->isVisible()
        && m_previewPanel->frameGeometry().contains(pointer().toPoint());
    m_menuPreviewActive = false;
    m_previewCommit.reset();
    m_pressedControl.clear();
    if (keep) {
        m_standalone = true;
        m_model.previewState().setPreviewPinned(true);
        m_model.previewState().sendMenuPreviewPointer(std::nullopt);
        m_previewPanel->raise();
        if (m_previewPanel->frameGeometry().contains(QCursor::pos()))
            m_previewPanel->setTakesKeys(true);
        if (!scroll.isNull())
            scrollAfterMenuCloses(scroll);
    } else {
        closePanels();
    }
    if (commit)
        m_model.copy(*commit, {.paste = true});
}

// While a menu is open it holds the pointer and the keyboard: every event
// reaches the menu. The presses, releases, wheel turns and Return that fall on
// the preview panel are handed to it instead.
bool MenuPresenter::eventFilter(QObject *watched, QEvent *event)
{
    if (!qobject_cast<QMenu *>(watched))
        return false;
    if (m_nativeMenu)
        ++m_menuHookEvents;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::KeyPress: return handleEventOverPreview(event);
    case QEvent::Show:
        // A submenu mapped above the panel: raise the panel once it is on screen.
        if (m_previewPanel && m_previewPanel->isVisible())
            QTimer::singleShot(0, m_previewPanel, [panel = m_previewPanel] {
                if (panel->isVisible())
                    panel->raise();
            });
        return false;
    default: return false;
    }
}

bool MenuPresenter::handleEventOverPreview(QEvent *event)
{
    if (!m_nativeMenu || !m_menuHover || !m_menuHover->previewHovered() || !m_previewPanel->isVisible())
        return false;
    const QPointF p = pointer();
    if (!m_previewPanel->frameGeometry().contains(p.toPoint())) {
        m_pressedControl.clear();
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        QWidget *hit = widgetAt(m_previewPanel, p);
        for (int depth = 0; hit && depth < 4; ++depth, hit = hit->parentWidget()) {
            if (auto *button = qobject_cast<QAbstractButton *>(hit); button && button->isEnabled()) {
                m_pressedControl = button;
                return true;
            }
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressedControl)
            return false;
        QPointer<QWidget> pressed = m_pressedControl;
        m_pressedControl.clear();
        const QRect frame(pressed->mapToGlobal(QPoint(0, 0)), pressed->size());
        if (frame.contains(p.toPoint())) {
            // After this event, and only while the menu is still open.
            QTimer::singleShot(0, this, [this, pressed] {
                if (m_nativeMenu && pressed)
                    if (auto *button = qobject_cast<QAbstractButton *>(pressed.data()))
                        button->click();
            });
        }
        return true;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!isPlainReturn(key->key(), key->modifiers()))
            return false;
        const std::optional<Clip> &clip = m_model.previewState().preview();
        if (!clip)
            return false;
        m_previewCommit = clip;
        QTimer::singleShot(0, this, [this] {
            if (m_nativeMenu)
                m_nativeMenu->close();
        });
        return true;
    }
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (m_model.isSelfCheck())
            ++m_testWheelCount;
        // A web page: its view takes no wheel events from here, so the scroll is
        // collected and run in the page as a script (on the next tracking step
        // when the page is there; else the menu closes, keeping the preview,
        // and the scroll waits for the page).
        const std::optional<Clip> &shown = m_model.previewState().preview();
        if (shown && Clip::isWebURL(shown->text)
            && m_model.preferences().linkPreview != Preferences::LinkPreview::off) {
            const bool precise = !wheel->pixelDelta().isNull();
            const QPointF delta = precise ? QPointF(wheel->pixelDelta()) : QPointF(wheel->angleDelta()) / 120.0 * 16;
            m_previewScroll -= delta;
            if (!webPageReady())
                QTimer::singleShot(0, this, [this] {
                    if (m_nativeMenu)
                        m_nativeMenu->close();
                });
            return true;
        }
        for (QWidget *hit = widgetAt(m_previewPanel, p); hit; hit = hit->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(hit)) {
                // Scrolled here: the application drops wheel events for
                // windows other than an open pop-up menu.
                const auto scroll = [](QScrollBar *bar, int pixels, int angle) {
                    if (!bar || (!pixels && !angle))
                        return;
                    const int delta
                        = pixels ? pixels : int(angle / 120.0 * QApplication::wheelScrollLines() * bar->singleStep());
                    bar->setValue(bar->value() - delta);
                };
                scroll(area->verticalScrollBar(), wheel->pixelDelta().y(), wheel->angleDelta().y());
                scroll(area->horizontalScrollBar(), wheel->pixelDelta().x(), wheel->angleDelta().x());
                return true;
            }
        }
        return false;
    }
    default: return false;
    }
}

bool MenuPresenter::webPageReady() const
{
    const WebPreviewParts &parts = WebPreviewParts::current();
    return m_previewPanel && m_previewPanel->content() && parts.webPageReady
        && parts.webPageReady(m_previewPanel->content());
}

void MenuPresenter::scrollWebPreview(QPointF distance)
{
    const WebPreviewParts &parts = WebPreviewParts::current();
    if (!m_previewPanel || !m_previewPanel->content() || !parts.scrollWebPage)
        return;
    // Whole numbers, truncated towards zero.
    const auto axis = [](qreal value) { return int(std::clamp<qreal>(value, -2400, 2400)); };
    parts.scrollWebPage(m_previewPanel->content(), axis(distance.x()), axis(distance.y()));
}

void MenuPresenter::scrollAfterMenuCloses(QPointF distance)
{
    const std::optional<Clip> &shown = m_model.previewState().preview();
    m_deferredScroll = {.distance = distance, .preview = shown ? std::optional<QUuid>(shown->id) : std::nullopt};
    m_deferredWebScroll.start(0);
}

void MenuPresenter::checkDeferredWebScroll()
{
    const std::optional<Clip> &shown = m_model.previewState().preview();
    if (!m_previewPanel->isVisible()
        || (shown ? std::optional<QUuid>(shown->id) : std::nullopt) != m_deferredScroll.preview)
        return;
    if (webPageReady())
        return scrollWebPreview(m_deferredScroll.distance);
    if (++m_deferredScroll.checks < 100)
        m_deferredWebScroll.start(100);
}

} // namespace ostrel

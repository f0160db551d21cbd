#include "app/shell/application/MenuPresenter.h"

#include "app/shell/application/CommandActions.h"
#include "app/shell/application/FrontChangeWatch.h"
#include "app/shell/application/FrontmostApplication.h"
#include "app/shell/application/KeyHandOver.h"
#include "app/shell/application/MenuPreviewInput.h"
#include "app/shell/application/PanelNeighbour.h"
#include "app/shell/application/ScreenLookup.h"
#include "app/shell/application/ViewParts.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/shell/shortcuts/HotKeyRelease.h"
#include "platform/desktop/Accessibility.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/preferences/Preferences.h"
#include "app/shell/panels/MenuHoverPreview.h"
#include "app/views/previews/PreviewView.h"
#include "core/layout/PanelLayout.h"
#include "core/layout/ScreenPixels.h"
#include "platform/desktop/KeySynthesizer.h"
#include "platform/desktop/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <utility>

namespace ostrel {

namespace {

constexpr int hoverTickMs = 35;
constexpr int standaloneDismissalMs = 240;

using ScreenLookup::primaryGeometry;
using ScreenLookup::screenAt;
using ScreenLookup::screenOf;

} // namespace

MenuPresenter::MenuPresenter(AppModel &model, CommandActions &commands, std::shared_ptr<Accessibility> accessibility,
                             std::shared_ptr<Workspace> workspace, std::shared_ptr<KeySynthesizer> keys,
                             const PreviewPanel::ContentFactory &previewContent, QObject *parent)
    : QObject(parent), m_model(model), m_commands(commands), m_accessibility(std::move(accessibility)),
      m_workspace(std::move(workspace)), m_keys(std::move(keys))
{
    const PreviewPanel::ContentFactory factory = previewContent ? previewContent : [](AppModel &owner) -> QWidget * {
        return new PreviewView(previewModel(owner));
    };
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
    MenuPreviewInput::Environment input;
    input.pointer = [this] { return pointer(); };
    input.openMenu = [this] { return m_nativeMenu.data(); };
    input.previewHovered = [this] { return m_menuHover && m_menuHover->previewHovered(); };
    input.menuFrames = &MenuPresenter::menuWindowFrames;
    m_input = std::make_unique<MenuPreviewInput>(m_model, m_previewPanel, std::move(input));
    // The preview left open pastes into the window the menu was opened over:
    // once the user is in another window, it ends (and gives the keys back).
    m_frontWatch = std::make_unique<FrontChangeWatch>(m_workspace);
    connect(m_frontWatch.get(), &FrontChangeWatch::anotherWindowInFront, this, &MenuPresenter::anotherWindowInFront);
    // Each key of the preview left open is the preview's only while the focus
    // is still where the menu was opened (or in this application's windows);
    // else the X server gives it, and the keys typed after it, in their
    // order, to the window holding the focus, and the preview ends.
    m_keyHandOver = new KeyHandOver([this] { return !m_standalone || !m_frontWatch->focusElsewhere(); }, this);
    connect(m_previewPanel, &PreviewPanel::keysTaken, this, [this] { m_keyHandOver->hold(m_previewPanel->winId()); });
    connect(m_previewPanel, &PreviewPanel::keysReleasing, m_keyHandOver, &KeyHandOver::release);
    connect(m_keyHandOver, &KeyHandOver::keysLeft, this, [this] {
        if (!m_frontWatch->lookNow())
            closePanels(); // the keys went on all the same
    });
    makeMenuHover();
}

MenuPresenter::~MenuPresenter()
{
    m_input.reset();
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
    openOnRunLoop([this] { return statusMenu(); }, false, 3);
}

void MenuPresenter::showNativeHistoryMenu()
{
    openOnRunLoop([this] { return statusMenu(); }, true, 3);
}

void MenuPresenter::showNativeTemplatesMenu()
{
    openOnRunLoop(
        [this] {
            m_commands.refresh();
            return NativeMenus::makeTemplatesShortcutMenu(m_commands.content(), m_commands.lookup());
        },
        true, 2);
}

QMenu *MenuPresenter::statusMenu()
{
    m_commands.refresh();
    return NativeMenus::makeStatusMenu(m_commands.content(), m_commands.lookup());
}

void MenuPresenter::presentNativeMenu(QMenu *menu, bool nearCaret, int submenuLevels)
{
    if (m_nativeMenu) {
        delete menu; // one native menu at a time
        return;
    }
    // The panels close first: a preview left open by the last menu ends its
    // hold before the application in front when the menu opens becomes this
    // menu's target (runMenu).
    closePanels();
    m_model.previewState().displayPreview(std::nullopt);
    NativeMenus::applyContentFont(menu, m_model.contentFont());
    m_nativeMenu = menu;
    m_submenuLevels = submenuLevels;
    updateHold();
    if (!nearCaret || !m_accessibility) {
        runMenu(menu, QCursor::pos());
        return;
    }
    // The caret is read once the hot key's key has come up: until then the
    // application in front counts as not focused (a GTK one hides its caret).
    // Its answer comes later on the main thread and within a short deadline;
    // without one the menu opens at the pointer.
    QPointer<QMenu> guard(menu);
    const auto readCaret = [this, guard] {
        if (!guard)
            return;
        m_accessibility->caretRect(this, [this, guard](std::optional<QRect> caret) {
            if (!guard)
                return;
            QPoint point = QCursor::pos();
            if (caret && !caret->isNull() && caret->height() > 0) {
                // Just below the caret's line, else above it, never over it
                // (the menu would be pushed up over it where it does not fit
                // below), on the screen holding the caret, else the nearest.
                QList<QRect> screens;
                for (const QScreen *screen : QGuiApplication::screens())
                    screens.append(screen->availableGeometry());
                point = MenuPlacement::atCaret(*caret, guard->sizeHint(), screens);
            }
            runMenu(guard, point);
        });
    };
    if (m_hotKeyRelease)
        m_hotKeyRelease->whenReleased(this, readCaret);
    else
        readCaret();
}

QAction *MenuPresenter::runPopup(QMenu *menu, QPoint position)
{
    return m_menuRunner ? m_menuRunner(menu, position) : menu->exec(position);
}

void MenuPresenter::runMenu(QMenu *menu, QPoint qtPoint)
{
    // The target is the application in front as the menu opens, not at the
    // hot key's press: the user may have gone to another window while the
    // key was down.
    m_openedOver = rememberFrontmostApplication(m_model, m_workspace.get());
    m_keysFollow.reset();
    m_keysToRetype.clear();
    // Layout space keeps the anchor for the preview placement; the conversion to
    // Qt's screen space is the shared one.
    const QRectF reference = primaryGeometry();
    m_anchorPoint = ScreenSpace::fromQt(QPointF(qtPoint), reference);
    const QPoint position = ScreenSpace::toQt(*m_anchorPoint, reference).toPoint();
    Q_EMIT nativeMenuOpened(position);
    NativeMenus::holdInputWhileOpen(menu);
    startMenuPreview(menu);
    QAction *chosen = nullptr;
    {
        // The menu triggers a chosen command action as it closes: the command
        // runs below, once the menu and its preview are done.
        const CommandActions::Hold hold(m_commands);
        chosen = runPopup(menu, position);
    }
    finishMenuPreview();
    Q_EMIT itemChosen(NativeMenus::command(chosen), chosen);
    m_nativeMenu = nullptr;
    m_anchorPoint.reset();
    menu->deleteLater();
    // What the desktop reported while the menu was open arrives queued behind
    // its close: the menu counts as open until that has been handled.
    m_closing = true;
    QTimer::singleShot(0, this, [this] {
        m_closing = false;
        // The preview left open holds the keys only while the focus stays in
        // the window the menu was opened over (or comes back to this
        // application's): a window that took it meanwhile or takes it later
        // ends it.
        if (m_standalone)
            m_frontWatch->start(m_openedOver);
        updateHold();
    });
}

void MenuPresenter::updateHold()
{
    const bool holding = isMenuOpen();
    if (holding == m_holding)
        return;
    m_holding = holding;
    if (holding)
        Q_EMIT menuHoldStarted();
    else
        Q_EMIT menuHoldEnded();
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
    QWidget *palette = m_palette ? m_palette->neighbourPanel() : nullptr;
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
        m_input->pointerOnPreview(point.has_value());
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
    QWidget *palettePanel = m_palette ? m_palette->neighbourPanel() : nullptr;
    const bool paletteVisible = palettePanel && palettePanel->isVisible();
    if (!clip || (!paletteVisible && !m_menuPreviewActive && !m_model.previewState().previewPinned())) {
        m_previewPanel->hide();
        // The preview left open after a menu is gone (its clip deleted, the
        // history cleared): so is the menu's hold.
        if (m_standalone) {
            endStandalone();
            m_model.previewState().setPreviewPinned(false);
            updateHold();
        }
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
    // Beside the open menus, never over one: a press there would reach the
    // menu's item beneath, which the preview hides.
    QList<QRectF> menus;
    for (const QRectF &menu : menuWindowFrames())
        menus.append(ScreenSpace::fromQt(menu, reference));
    const QRectF visible = ScreenSpace::fromQt(QRectF(screen->availableGeometry()), reference);
    frame = PreviewLayout::clearOf(frame, visible, menus);
    m_previewPanel->showAt(ScreenSpace::toQt(frame, reference).toAlignedRect());
}

void MenuPresenter::previewKeyPressed(int key, Qt::KeyboardModifiers modifiers, TypedKey typed)
{
    // A key typed in a window that took the focus since the last look (it
    // reached the preview through its grab, or before the grab let go) is
    // that window's.
    if (m_keysFollow) {
        // The keys that reached the panel already come first, at once.
        if (m_keysToRetype.isEmpty())
            QTimer::singleShot(0, this, [this] { retypeInFront(); });
        m_keysToRetype.append(typed);
        return;
    }
    if (m_standalone) {
        m_lookingKey = typed;
        const bool elsewhere = m_frontWatch->lookNow();
        m_lookingKey.reset();
        if (elsewhere)
            return;
    }
    if (key == Qt::Key_Escape) {
        closePanels();
        return;
    }
    if (!MenuPreviewInput::isPlainReturn(key, modifiers) || !m_standalone)
        return;
    // Copied before the panels close: the paste goes where the menu holds
    // the target, and closing ends that hold.
    const std::optional<Clip> clip = m_model.previewState().preview();
    if (!clip)
        return;
    m_model.copy(*clip, {.paste = true});
    closePanels();
}

void MenuPresenter::anotherWindowInFront()
{
    m_keysFollow = m_frontWatch->inFront();
    m_keysToRetype.clear();
    // The key that found the focus elsewhere goes there, as the preview lets
    // go of the keyboard.
    if (m_lookingKey) {
        m_keysToRetype.append(*m_lookingKey);
        retypeInFront();
    }
    closePanels();
}

void MenuPresenter::retypeInFront()
{
    const QList<TypedKey> keys = std::exchange(m_keysToRetype, {});
    if (keys.isEmpty() || !m_keys || !m_keysFollow || m_keysFollow->window == 0)
        return;
    // Into that window only, and only while it holds the focus: nowhere the
    // user did not type.
    if (!m_workspace->holdsKeyboardFocus(m_keysFollow->window))
        return;
    m_keys->retypeKeys(keys);
}

void MenuPresenter::endStandalone()
{
    m_standalone = false;
    m_standaloneDismissal.stop();
    m_input->cancelDeferredScroll();
    m_frontWatch->stop();
}

void MenuPresenter::closePanels()
{
    endStandalone();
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
    updateHold();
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
    m_input->start();
    m_hoverTimer.start();
}

void MenuPresenter::finishMenuPreview()
{
    m_hoverTimer.stop();
    const auto [commit, scroll] = m_input->finish();
    const bool keep = !commit && m_menuHover && m_menuHover->previewHovered() && m_previewPanel->isVisible()
        && m_previewPanel->frameGeometry().contains(pointer().toPoint());
    m_menuPreviewActive = false;
    if (keep) {
        m_standalone = true;
        m_keysFollow.reset();
        m_keysToRetype.clear();
        m_model.previewState().setPreviewPinned(true);
        m_model.previewState().sendMenuPreviewPointer(std::nullopt);
        m_previewPanel->raise();
        if (m_previewPanel->frameGeometry().contains(QCursor::pos()))
            m_previewPanel->setTakesKeys(true);
        if (!scroll.isNull())
            m_input->scrollWhenReady(scroll);
    } else {
        closePanels();
    }
    if (commit)
        m_model.copy(*commit, {.paste = true});
}

QPointF MenuPresenter::pendingPreviewScroll() const { return m_input->pendingScroll(); }

int MenuPresenter::testWheelCount() const { return m_input->testWheelCount(); }

void MenuPresenter::resetTestWheelCount() { m_input->resetTestWheelCount(); }

qint64 MenuPresenter::menuHookEvents() const { return m_input->menuHookEvents(); }

} // namespace ostrel

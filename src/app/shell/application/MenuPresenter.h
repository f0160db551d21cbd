#pragma once

#include "app/model/preferences/Commands.h"
#include "app/shell/panels/PreviewPanel.h"
#include "core/clip/Clip.h"
#include "platform/desktop/RunningApplication.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace ostrel {

class Accessibility;
class AppModel;
class CommandActions;
class FrontChangeWatch;
class KeyHandOver;
class HotKeyRelease;
class KeySynthesizer;
class MenuHoverPreview;
class MenuPreviewInput;
class PanelNeighbour;
class Workspace;

// The native menus and the preview panel beside them: opening the status,
// history and templates menus (one at a time, at the caret or the pointer),
// the hover preview of their clip rows, the preview kept open after a menu
// closed over it (until another window comes to the front) and closing every
// panel. The presses, Return and wheel turns
// over the preview while a menu holds the input are MenuPreviewInput's. The clock, the pointer
// and the menu run can be replaced (tests and the self-check mode).
class MenuPresenter : public QObject {
    Q_OBJECT
public:
    // Receives each menu as it opens instead of the blocking pop-up and
    // returns the chosen action (or null).
    using MenuRunner = std::function<QAction *(QMenu *menu, QPoint position)>;

    // `previewContent` makes the preview panel's content; absent: a stand-in
    // card. `keys` types again the keys the preview left open took after
    // another window took the focus.
    MenuPresenter(AppModel &model, CommandActions &commands, std::shared_ptr<Accessibility> accessibility,
                  std::shared_ptr<Workspace> workspace, std::shared_ptr<KeySynthesizer> keys,
                  const PreviewPanel::ContentFactory &previewContent, QObject *parent = nullptr);
    ~MenuPresenter() override;

    // The palette whose panel closes with the others and whose rows the
    // preview stands beside.
    void setPalette(PanelNeighbour *palette) { m_palette = palette; }
    // What tells when the hot key that opens a menu has come up: the caret is
    // read only then (none: at once).
    void setHotKeyRelease(HotKeyRelease *release) { m_hotKeyRelease = release; }

    // Menus.
    void showNativeStatusMenu();
    void showNativeHistoryMenu();
    void showNativeTemplatesMenu();
    // Opens `menu` (taking it over) at the caret or the pointer; ignored while
    // another native menu is open. The chosen item runs once the menu closed.
    void presentNativeMenu(QMenu *menu, bool nearCaret, int submenuLevels);
    // Runs a pop-up menu at `position` through the menu runner (or exec()).
    QAction *runPopup(QMenu *menu, QPoint position);
    QMenu *nativeMenu() const { return m_nativeMenu; }
    // A native menu is open (from the moment it is asked to open, through its
    // submenus, until its chosen item has run and what the desktop reported
    // meanwhile has arrived), or its hover preview is up: beside the menu, or
    // left open on its own after it. It holds the paste target meanwhile
    // (menuHoldStarted, menuHoldEnded).
    bool isMenuOpen() const { return m_nativeMenu || m_closing || m_menuPreviewActive || m_standalone; }
    // Where the last native menu opened, in layout space (y up).
    std::optional<QPointF> nativeMenuAnchorPoint() const { return m_anchorPoint; }

    // The preview panel.
    PreviewPanel *previewPanel() const { return m_previewPanel; }
    // Places and shows the panel for a clip (beside the previewed menu row or
    // palette row, or beside the open menu), or hides it for none.
    void showPreview(const std::optional<Clip> &clip);
    // Hides the panels, closes an open menu and ends every hover and preview state.
    void closePanels();
    // A key on the panel while it takes keys: Escape closes the panels; Return
    // or keypad Enter without modifiers pastes the previewed clip of the
    // preview left open after a menu. Each key of the preview left open
    // first looks at the focus: once it is in another window, the preview
    // ends, and that key and those that reach the panel after it are typed
    // again into that window (`typed`), never anywhere else.
    void previewKeyPressed(int key, Qt::KeyboardModifiers modifiers, TypedKey typed = {});
    // The pointer entered or left the preview's content.
    void trackPreviewPointer(bool inside);
    // A press anywhere on the desktop: outside every panel it closes them.
    void pointerPressedAnywhere(QPoint position);
    // The preview stayed open on its own after a menu closed over it.
    bool standaloneMenuPreview() const { return m_standalone; }
    MenuHoverPreview *menuHover() const { return m_menuHover.get(); }

    // Self-check and test operations.
    void setMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }
    // The hover preview's clock (seconds) and pointer; absent: the real ones.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }
    void setTestPointer(std::function<QPointF()> pointer) { m_testPointer = std::move(pointer); }
    QPointF pointer() const;
    double now() const;
    // The frames of the menu windows open now (Qt screen coordinates).
    static QList<QRectF> menuWindowFrames();
    // A menu item's row on screen; none while the menu is hidden.
    static std::optional<QRectF> rowFrame(QMenu *menu, QAction *action);
    // The wheel turns collected over a web page preview, not yet scrolled.
    QPointF pendingPreviewScroll() const;
    // Self-check operation: the wheel turns handled over the preview while a
    // menu was open, counted in the self-check mode only (set back to 0 here).
    int testWheelCount() const;
    void resetTestWheelCount();
    // Self-check operation: how many events of an open native menu the menu
    // event hook has seen since this presenter was made.
    qint64 menuHookEvents() const;

Q_SIGNALS:
    // A native menu opened at this point (Qt screen coordinates).
    void nativeMenuOpened(QPoint position);
    // A menu's item was chosen (the action lives until the menu is released).
    void itemChosen(Command command, const QAction *action);
    // A menu is open from now on (isMenuOpen() became true), and none is any
    // longer: the menu and its preview have closed, a paste they started has
    // begun.
    void menuHoldStarted();
    void menuHoldEnded();
    // The preview beside the menu asks for the AI window on its clip.
    void aiRequested(const Clip &clip);

private:
    void openOnRunLoop(std::function<QMenu *()> make, bool nearCaret, int submenuLevels);
    // The status menu with the command actions as its items.
    QMenu *statusMenu();
    void runMenu(QMenu *menu, QPoint position);
    void makeMenuHover();
    void startMenuPreview(QMenu *menu);
    void finishMenuPreview();
    // Tells whether isMenuOpen() changed since it was last told.
    void updateHold();
    // The preview is no longer left open on its own (nor waits to scroll).
    void endStandalone();
    // Another window took the front from the preview left open.
    void anotherWindowInFront();
    // Types the keys waiting to be typed again into the window that took
    // the front, while it holds the input focus; nothing otherwise.
    void retypeInFront();

    AppModel &m_model;
    CommandActions &m_commands;
    std::shared_ptr<Accessibility> m_accessibility;
    std::shared_ptr<Workspace> m_workspace;
    std::shared_ptr<KeySynthesizer> m_keys;
    PanelNeighbour *m_palette = nullptr;
    HotKeyRelease *m_hotKeyRelease = nullptr;
    MenuRunner m_menuRunner;
    std::function<double()> m_clock;
    std::function<QPointF()> m_testPointer;
    QPointer<QMenu> m_nativeMenu;
    std::optional<QPointF> m_anchorPoint;
    // The application in front as the last menu opened.
    std::optional<RunningApplication> m_openedOver;
    int m_submenuLevels = 1;
    PreviewPanel *m_previewPanel = nullptr;
    std::unique_ptr<MenuHoverPreview> m_menuHover;
    std::unique_ptr<MenuPreviewInput> m_input;
    // While the preview stands alone: another window in front ends it.
    std::unique_ptr<FrontChangeWatch> m_frontWatch;
    // The preview's keyboard grab, one key at a time (its keys' way on).
    KeyHandOver *m_keyHandOver = nullptr;
    // The window that took the front from the last preview left open: the
    // keys its grab took meanwhile go there (until the next preview is left open).
    std::optional<RunningApplication> m_keysFollow;
    // The key that looks at the focus now, and the keys waiting to be typed again.
    std::optional<TypedKey> m_lookingKey;
    QList<TypedKey> m_keysToRetype;
    QTimer m_hoverTimer;
    QTimer m_standaloneDismissal;
    bool m_menuPreviewActive = false;
    bool m_standalone = false;
    // The turn of the event loop in which the last menu closed.
    bool m_closing = false;
    // isMenuOpen() as last told.
    bool m_holding = false;
};

} // namespace ostrel

#pragma once

#include "app/model/capture/CaptureTool.h"
#include "app/model/preferences/KeyBinding.h"
#include "app/shell/application/LaunchArguments.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/shell/panels/PalettePanel.h"
#include "app/shell/panels/PreviewPanel.h"
#include "app/views/settingsframe/SettingsFrame.h"
#include "core/clip/Clip.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QKeyEvent;
class QMenu;
class QWidget;

namespace ostrel {

class AIClient;
class AIWindows;
class AppLauncher;

class Accessibility;
class AlertPresenter;
class AppUpdates;
class AppModel;
class CaptureController;
class ColorSampler;
class FeedbackController;
class HotKeyCenter;
class KeyStore;
class Recognition;
class KeySynthesizer;
class LinkMetadataFetcher;
class Pasteboard;
class Scheduler;

class SettingsStore;
class ShortcutManager;
class StatusItem;
class SystemColorScheme;
class TemplateEditor;
class Theme;
class UpdateFeedFetcher;
class UrlOpener;
class Workspace;
class MenuHoverPreview;
class PointerMonitor;

// The application shell: owns the model, the hot keys, the toast, the status
// item, the menus and the windows, and connects the model's requests (signals) to them.
// Everything runs on the main thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The desktop services the shell and the model work through.
    struct Backends {
        std::shared_ptr<HotKeyCenter> hotKeys;
        std::shared_ptr<Workspace> workspace;
        std::shared_ptr<KeySynthesizer> keys;
        std::shared_ptr<Accessibility> accessibility;
        std::shared_ptr<Pasteboard> pasteboard;
        std::shared_ptr<KeyStore> keyStore;
        std::shared_ptr<SettingsStore> settings;
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<AlertPresenter> alerts; // the model's confirmations
        std::shared_ptr<LinkMetadataFetcher> linkFetcher; // link metadata of previewed web addresses
        std::shared_ptr<UrlOpener> urlOpener; // opens the web address of a captured QR code
        std::shared_ptr<PointerMonitor> pointerMonitor; // clicks anywhere close the panels
        // The vault folder outside the self-check mode; empty: the application folder.
        QString applicationDirectory;
        // The update check's downloads; absent: over the network (only when the build has an update feed).
        std::shared_ptr<UpdateFeedFetcher> updateFetcher;
        // The update feed address and public key; absent: the build's own settings.
        std::optional<std::pair<QString, QString>> updateSettings;
        // Text and barcode recognition of captures; absent: every recognition fails.
        std::shared_ptr<Recognition> recognition;
        // The screen selection and colour pick tool; absent: no screen capture.
        std::optional<CaptureTool> captureTool;
        // Where capture folders are made; empty: the runtime folder.
        QString captureDirectory;
        // The AI feature's HTTPS client and desktop-application launcher; absent (and
        // always in the self-check mode): the model's refusing, counting stand-ins.
        std::shared_ptr<AIClient> aiClient;
        std::shared_ptr<AppLauncher> appLauncher;
    };

    explicit AppDelegate(Backends backends, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; the model exists afterwards.
    void launch(const LaunchArguments &arguments);

    AppModel *model() const { return m_model.get(); }
    ShortcutManager &shortcuts() const { return *m_shortcuts; }
    FeedbackController &feedback() const { return *m_feedback; }
    Theme &theme() const { return *m_theme; }
    StatusItem *statusItem() const { return m_statusItem; }
    QWidget *settingsWindow() const { return m_settingsWindow; }
    SettingsFrame *settingsFrame() const { return m_settingsFrame; }
    QMenu *nativeMenu() const { return m_nativeMenu; }
    // The update check; null without an update feed in the build and in the self-check mode.
    AppUpdates *updates() const { return m_updates.get(); }
    // Where the last native menu opened, in layout space (y up).
    std::optional<QPointF> nativeMenuAnchorPoint() const { return m_nativeMenuAnchorPoint; }

    // Applies the preferences to the shell: hot keys (when `registerKeys` and not
    // in the self-check mode), the status item and the appearance.
    void configure(bool registerKeys);
    // The model's preferences changed: configures the shell, registering the hot
    // keys again only when the bindings to register differ from the last ones.
    void applyPreferenceChange();
    // The settings window's way to change one binding.
    void changeShortcut(const QString &name, const std::optional<KeyBinding> &value);
    // What a global hot key starts.
    void hotKeyAction(const QString &name);

    // Menus.
    void showNativeStatusMenu();
    void showNativeHistoryMenu();
    void showNativeTemplatesMenu();
    void openMenuOnRunLoop(std::function<void()> body);
    // Opens `menu` (taking it over) at the caret or the pointer; ignored while
    // another native menu is open. The chosen item runs once the menu closed.
    void presentNativeMenu(QMenu *menu, bool nearCaret, int submenuLevels);
    MenuContent menuContent() const;
    void perform(MenuCommand command, const QAction *action);
    // A test hook: receives each menu as it opens instead of the blocking
    // pop-up; return the chosen action (or null).
    std::function<QAction *(QMenu *menu, QPoint position)> menuRunnerForTesting;

    // The preview panel (made at launch). Its content comes from this factory,
    // set before launch; absent: a stand-in card.
    PreviewPanel::ContentFactory previewContentFactory;
    PreviewPanel *previewPanel() const { return m_previewPanel; }
    // Places and shows the panel for a clip (beside the previewed menu row, or
    // beside the open menu), or hides it for none.
    void showPreview(const std::optional<Clip> &clip);
    // Hides the panel, closes an open menu and ends every hover and preview state.
    void closePanels();
    // A key on the panel while it takes keys: Escape closes the panels; Return
    // or keypad Enter without modifiers pastes the previewed clip of the
    // preview left open after a menu.
    void previewKeyPressed(int key, Qt::KeyboardModifiers modifiers);
    // The quick palette panel (made at launch; QuickPanel.cpp).
    PalettePanel *palettePanel() const { return m_palettePanel; }
    // Opens the palette (at the pointer with `nearPointer`, else centred at the
    // top of the screen of `origin` or the pointer), or closes the panels when
    // it is visible and opening is not forced. With `openingLatestHistory` the
    // newest history group opens.
    void togglePanel(bool forceOpen, bool nearPointer, bool openingLatestHistory,
                     std::optional<QPoint> origin = std::nullopt);
    // Fits the visible palette to its content (group/folder rows or clip rows).
    void resizePanel();
    // The pointer entered a palette row (its frame, Qt screen coordinates) or left it (none).
    void trackHistoryRow(const Clip &clip, std::optional<QRect> frame);
    // The pointer entered or left the preview's content.
    void trackPreviewPointer(bool inside);
    // Removes the palette's preview 0.34 s later unless the pointer reached the
    // preview or went back to its row.
    void schedulePreviewDismissal();
    bool previewDismissalPending() const { return m_previewDismissal.isActive(); }
    // The palette row the preview stands beside (Qt screen coordinates).
    std::optional<std::pair<QUuid, QRect>> paletteHoveredRow() const { return m_paletteRow; }
    // A key pressed in the palette panel: true when it was consumed. Inside our
    // windows Ctrl stands for both the command and the control key of the
    // palette's key table.
    bool handlePaletteKey(QKeyEvent *event);
    // The small action menu of the palette's selected clip.
    void showItemActions();
    // The preview stayed open on its own after a menu closed over it.
    bool standaloneMenuPreview() const { return m_standaloneMenuPreview; }
    MenuHoverPreview *menuHover() const { return m_menuHover.get(); }
    // Tests drive the hover preview with their own clock (seconds) and pointer.
    std::function<double()> clockForTesting;
    std::function<QPointF()> pointerForTesting;

    // Windows.
    void showSettings();
    // Self-check operation: a new settings window titled `title` (every page,
    // the frame bound to the model) takes the place of the current one, which
    // is hidden and released; the new one is returned, not shown.
    QWidget *replaceSettingsWindow(const QString &title);
    // The content of a settings page, made when the page is first shown (the
    // window may not exist yet).
    void setSettingsPage(SettingsPage page, SettingsFrame::PageFactory factory);
    void showTemplates();
    void editTemplate(const Clip &clip);
    // The AI window on a clip (self-check mode only; AIWindows.cpp) and the AI windows kept.
    void showAI(const Clip &clip);
    AIWindows *aiWindows() const { return m_aiWindows.get(); }
    void rememberFrontmostApplication();

    // Quitting. Every way out asks through requestQuit(): the guard runs (it may
    // ask about unsaved templates), then the clean-up, then the event loop ends.
    // A request while the guard's alert is open is ignored.
    void requestQuit();
    // The guard: false (stay) while the user keeps an unsaved template; true
    // after the clean-up ran. Answers true at once before the model exists.
    bool applicationShouldTerminate();
    // True when the settings window holds no unsaved template draft; else it
    // comes to the front, an alert says so, and the answer is false.
    bool settingsDraftAllowsClosing();
    // Asks about each visible editor with an unsaved draft, in opening order
    // ("保存", "保存せず閉じる", "戻る"); false when the user stays.
    bool unsavedEditorsAllowClosing();
    // A termination signal or the end of the session: the clean-up without questions.
    void terminateWithoutQuestions();
    // Stores every unsaved template draft that can be stored, without asking;
    // the others (no name) are left in the diagnostic log.
    void saveDraftsWithoutQuestions();
    // Starts this program again on the permissions page once this copy has ended,
    // then quits; does nothing in the self-check mode or while the store reconnects.
    void restartForPermissions();
    // How the relaunch starts its waiting script (replaced by tests); absent:
    // a detached process with its output on the null device.
    std::function<bool(const QString &program, const QStringList &arguments)> startProcess;
    // The template editor windows open now (the editor feature adds and removes them).
    QList<std::shared_ptr<TemplateEditor>> &templateEditors() { return m_templateEditors; }
    bool cleanedUp() const { return m_cleanedUp; }

    // Told after stopCapture() ran (tests observe the clean-up through it).
    std::function<void()> onCaptureStopped;
    // Capture actions of the screen-capture feature; absent until it is installed.
    std::function<void(bool qr)> capture;
    std::function<void()> captureColor;
    std::function<void()> captureImage;
    // Records and shows one failed capture (CaptureActions.cpp).
    void reportCaptureFailure(const Error &error);
    // Opens the QR chooser on the model's candidates, closing an earlier one first.
    void showQRChoices();
    QWidget *qrWindow() const { return m_qrWindow; }
    // Ends a running capture or colour pick and cancels the recognition (quit,
    // sleep, another session).
    void stopCapture();
    CaptureController *captureController() const { return m_captureController.get(); }
    ColorSampler *colorSampler() const { return m_colorSampler.get(); }

    // The desktop's accent colour (for the "system" colour mode).
    static QColor desktopAccent();

Q_SIGNALS:
    // A native menu opened at this point (Qt screen coordinates).
    void nativeMenuOpened(QPoint position);
    // The quit went through (the clean-up ran); the event loop ends next.
    void terminating();

private:
    void connectModelSignals();
    // Makes the AI windows' keeper once the model exists (AIWindows.cpp).
    void installAIWindows();
    // Installs the capture actions when a capture tool is given (CaptureActions.cpp).
    void installCapture();
    void captureArea(bool qr, bool image);
    // A capture, a colour sample or a recognition is under way.
    bool captureBusy() const;
    // Makes the settings window (not shown) and keeps it as the settings window.
    void buildSettingsWindow(const QString &title);
    // Gives every settings page its content factory (SettingsPages.cpp).
    void installSettingsPages();
    // Asks the desktop, without waiting, whether it wants reduced motion, and
    // tells the frame (SettingsPages.cpp).
    static void followReducedMotion(SettingsFrame *frame);
    void refreshMenuIcon();
    // Creates the update check when the build has an update feed (BuildInfo.cpp).
    void createUpdates(bool selfCheck);
    void runMenu(QMenu *menu, QPoint position);
    // Ends the screenshot, the recognition and the agent server; once.
    void cleanUpForQuit();
    // The hover preview of a menu run (MenuPreview.cpp).
    void makePreviewPanel();
    void makePalettePanel();
    void makeMenuHover();
    // Watches the outside events (a click elsewhere closes the panels).
    void installMonitors();
    void pointerPressedAnywhere(QPoint position);
    void startMenuPreview(QMenu *menu);
    void finishMenuPreview();
    QPointF pointer() const;
    double now() const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool handleEventOverPreview(QEvent *event);
    // A web page in the preview scrolled from outside (wheel events over the
    // preview go to an open menu): whether the preview's web view shows a
    // page, the scroll itself (each axis within ±2400), and the scroll left
    // over when the menu closed, applied once the page is there.
    bool nativeWebPageReady() const;
    void scrollWebPreview(QPointF distance);
    void scrollAfterMenuCloses(QPointF distance);
    void checkDeferredWebScroll();

    Backends m_backends;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ShortcutManager> m_shortcuts;
    std::unique_ptr<FeedbackController> m_feedback;
    std::unique_ptr<SystemColorScheme> m_systemScheme;
    std::unique_ptr<Theme> m_theme;
    std::unique_ptr<AppUpdates> m_updates;
    std::unique_ptr<AIWindows> m_aiWindows;
    StatusItem *m_statusItem = nullptr;
    QPointer<QWidget> m_settingsWindow;
    QPointer<SettingsFrame> m_settingsFrame;
    QMap<SettingsPage, SettingsFrame::PageFactory> m_settingsPages;
    // The open template editor windows, in opening order.
    QList<std::shared_ptr<TemplateEditor>> m_templateEditors;
    bool m_quitGuardRunning = false;
    bool m_cleanedUp = false;
    bool m_configuring = false;
    // The bindings the hot keys were last registered for, by action name.
    std::optional<QMap<QString, std::optional<KeyBinding>>> m_registeredBindings;
    bool m_launched = false;
    QPointer<QMenu> m_nativeMenu;
    bool m_menuPending = false;
    std::optional<QPointF> m_nativeMenuAnchorPoint;
    int m_nativeMenuSubmenuLevels = 1;
    std::unique_ptr<CaptureController> m_captureController;
    std::unique_ptr<ColorSampler> m_colorSampler;
    QPointer<QWidget> m_qrWindow;
    PreviewPanel *m_previewPanel = nullptr;
    PalettePanel *m_palettePanel = nullptr;
    std::optional<std::pair<QUuid, QRect>> m_paletteRow;
    QTimer m_previewDismissal;
    std::unique_ptr<MenuHoverPreview> m_menuHover;
    QTimer m_hoverTimer;
    QTimer m_standaloneDismissal;
    bool m_menuPreviewActive = false;
    bool m_standaloneMenuPreview = false;
    std::optional<Clip> m_nativePreviewCommit;
    QPointer<QWidget> m_pressedControl;
    QPointF m_nativePreviewScroll;
    // The scroll waiting for the kept preview's page (checked every 0.1 s, 100
    // times at most, for the preview it was meant for).
    struct DeferredWebScroll {
        QPointF distance;
        std::optional<QUuid> preview;
        int checks = 0;
    } m_deferredScroll;
    QTimer m_deferredWebScroll;
};

} // namespace ostrel

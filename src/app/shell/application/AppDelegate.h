#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/capture/CaptureTool.h"
#include "app/model/preferences/KeyBinding.h"
#include "app/shell/application/LaunchArguments.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/shell/panels/PreviewPanel.h"
#include "app/views/settingsframe/SettingsFrame.h"
#include "core/clip/Clip.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>

class QAction;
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
class CaptureCoordinator;
class CommandActions;
class MenuPresenter;
class PaletteController;
class PasteTargetFollower;
class QuitGuard;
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
class HotKeyRelease;
class StatusItem;
class SystemColorScheme;
class TemplateEditor;
class Theme;
class UpdateFeedFetcher;
class UrlOpener;
class Workspace;
class PointerMonitor;

// The application shell. It owns the model and the desktop's services and
// builds its parts at launch, then connects the model's requests to them:
// - CommandActions: one action per command (status menu, palette, hot keys);
// - MenuPresenter: the native menus, the preview panel and the menus' hover
//   preview, the test pointer and clock;
// - PaletteController: the quick palette panel and its key table;
// - PasteTargetFollower: the paste target following the application in
//   front, held while a menu is open (made with the monitors);
// - CaptureCoordinator: the screen captures and the QR chooser;
// - QuitGuard: every way out, the open template editors, the restart.
// Itself it keeps the hot keys, the status item, the settings window, the
// toast and the appearance. Everything runs on the main thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The desktop services the shell and the model work through.
    struct Backends {
        // What the model is given: the desktop services, the stores, the
        // alerts, the link fetcher, the URL opener, recognition (absent: the
        // worker beside the executable) and the vault folder (empty: the
        // application folder). The shell adds its own parts at the launch.
        AppModel::Services services;
        std::shared_ptr<HotKeyCenter> hotKeys;
        std::shared_ptr<PointerMonitor> pointerMonitor; // clicks anywhere close the panels
        // The update check's downloads; absent: over the network (only when the build has an update feed).
        std::shared_ptr<UpdateFeedFetcher> updateFetcher;
        // The update feed address and public key; absent: the build's own settings.
        std::optional<std::pair<QString, QString>> updateSettings;
        // The screen selection and colour pick tool; absent: no screen capture.
        std::optional<CaptureTool> captureTool;
        // Where capture folders are made; empty: the runtime folder.
        QString captureDirectory;
        // The AI feature's HTTPS client and desktop-application launcher; absent (and
        // always in the self-check mode): the model's refusing, counting stand-ins.
        std::shared_ptr<AIClient> aiClient;
        std::shared_ptr<AppLauncher> appLauncher;
        // The preview panel's content; absent: the clip preview.
        PreviewPanel::ContentFactory previewContent;
    };

    explicit AppDelegate(Backends backends, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; the model and the parts exist afterwards.
    void launch(const LaunchArguments &arguments);

    AppModel *model() const { return m_model.get(); }
    // The parts (null before the launch, except the quit guard).
    CommandActions *commands() const { return m_commands.get(); }
    MenuPresenter *menus() const { return m_menus.get(); }
    PaletteController *palette() const { return m_palette.get(); }
    CaptureCoordinator *captures() const { return m_captures.get(); }
    // Self-check operation: the desktop's applications (activating another one).
    Workspace *workspace() const { return m_backends.services.workspace.get(); }
    QuitGuard &quitGuard() const { return *m_quitGuard; }
    ShortcutManager &shortcuts() const { return *m_shortcuts; }
    FeedbackController &feedback() const { return *m_feedback; }
    // The launch showed a notice of its own (the store did not open, or the
    // settings could not be read or are kept in memory only), which a later
    // launch notice must not hide.
    bool launchNoticeShown() const;
    Theme &theme() const { return *m_theme; }
    StatusItem *statusItem() const { return m_statusItem; }
    QWidget *settingsWindow() const { return m_settingsWindow; }
    SettingsFrame *settingsFrame() const { return m_settingsFrame; }
    // The update check; null without an update feed in the build and in the self-check mode.
    AppUpdates *updates() const { return m_updates.get(); }
    // The state the menus are built from and the command actions take theirs from.
    MenuContent menuContent() const;

    // Applies the preferences to the shell: hot keys (when `registerKeys` and not
    // in the self-check mode), the status item and the appearance.
    void configure(bool registerKeys);
    // The model's preferences changed: configures the shell, registering the hot
    // keys again only when the bindings to register differ from the last ones.
    void applyPreferenceChange();
    // The settings window's way to change one binding.
    void changeShortcut(const QString &name, const std::optional<KeyBinding> &value);
    // What a global hot key starts: its command's action.
    void hotKeyAction(const QString &name);
    // Runs a menu's choice: a command on one clip with the clip of `action`,
    // any other through its command action.
    void perform(MenuCommand command, const QAction *action);

    // Windows.
    void showSettings();
    // The settings window on the history library page, the frontmost other
    // application remembered as the paste target.
    void showHistory();
    // Self-check operation: a new settings window titled `title` (every page,
    // the frame bound to the model) takes the place of the current one, which
    // is hidden and released; the new one is returned, not shown.
    QWidget *replaceSettingsWindow(const QString &title);
    // The content of a settings page, made when the page is first shown (the
    // window may not exist yet).
    void setSettingsPage(SettingsPage page, SettingsFrame::PageFactory factory);
    void showTemplates();
    void editTemplate(const Clip &clip);
    // The AI window on a clip (self-check mode only) and the AI windows kept.
    void showAI(const Clip &clip);
    AIWindows *aiWindows() const { return m_aiWindows.get(); }
    void rememberFrontmostApplication();
    // Self-check operation: stops and forgets the pointer monitor whose presses
    // outside the panels close them; it stays removed for the rest of the
    // process. False when none was installed.
    bool removeOutsideMonitor();

    // The parts' operations the launcher, the self-check mode and the
    // benchmarks reach through the delegate.
    void requestQuit();
    void terminateWithoutQuestions();
    QList<std::shared_ptr<TemplateEditor>> &templateEditors();
    CaptureController *captureController() const;

    // The desktop's accent colour (for the "system" colour mode).
    static QColor desktopAccent();

Q_SIGNALS:
    // The quit went through (the clean-up ran); the event loop ends next.
    void terminating();

private:
    // What the launch says of the stored settings (launchSettingsNotice).
    std::optional<QString> settingsNotice() const;
    void makeParts();
    void connectModelSignals();
    // What a command action starts.
    void run(Command command);
    // Makes the AI windows' keeper once the model exists.
    void installAIWindows();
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
    // Watches the outside events (Monitors.cpp).
    void installMonitors();

    Backends m_backends;
    // What the shell's windows are given of the desktop (built once from the backends).
    ViewServices m_viewServices;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ShortcutManager> m_shortcuts;
    std::unique_ptr<HotKeyRelease> m_hotKeyRelease;
    std::unique_ptr<FeedbackController> m_feedback;
    std::unique_ptr<SystemColorScheme> m_systemScheme;
    std::unique_ptr<Theme> m_theme;
    std::unique_ptr<AppUpdates> m_updates;
    std::unique_ptr<QuitGuard> m_quitGuard;
    std::unique_ptr<CommandActions> m_commands;
    std::unique_ptr<CaptureCoordinator> m_captures;
    std::unique_ptr<MenuPresenter> m_menus;
    std::unique_ptr<PaletteController> m_palette;
    // The paste target following the application in front (made with the monitors).
    std::unique_ptr<PasteTargetFollower> m_pasteTarget;
    std::unique_ptr<AIWindows> m_aiWindows;
    StatusItem *m_statusItem = nullptr;
    QPointer<QWidget> m_settingsWindow;
    QPointer<SettingsFrame> m_settingsFrame;
    QMap<SettingsPage, SettingsFrame::PageFactory> m_settingsPages;
    bool m_configuring = false;
    // The bindings the hot keys were last registered for, by action name.
    std::optional<QMap<QString, std::optional<KeyBinding>>> m_registeredBindings;
    bool m_launched = false;
};

} // namespace ostrel

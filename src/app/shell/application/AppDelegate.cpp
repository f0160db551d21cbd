/*
 * Wires the application shell around AppModel. The constructor makes what exists before launch
 * (shortcuts, hot-key release, feedback, colour scheme, theme, quit guard); launch() builds the
 * model once, then the command actions, capture coordinator, menus, palette, AI windows and
 * settings pages, and connects their signals. Hot keys, menu items and palette choices all reach
 * perform(), which handles per-clip items itself and hands other commands to CommandActions, whose
 * triggered signal leads to run(). configure() reapplies preferences to hot keys, theme and status
 * icon and is guarded against reentry. The settings window is built lazily from stored page
 * factories.
 */
#include "app/shell/application/AppDelegate.h"

#include "app/model/appmodel/AppModelTexts.h"

#include "app/kit/feedback/FeedbackController.h"
#include "app/kit/theme/SystemColorScheme.h"
#include "app/kit/theme/Theme.h"
#include "app/kit/windows/WindowHost.h"
#include "app/model/agent/TemplateAgentController.h"
#include "app/model/ai/AISettings.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/SettingsPageRequest.h"
#include "app/model/capture/CaptureController.h"
#include "app/model/capture/ColorSampler.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/model/updates/AppUpdates.h"
#include "app/shell/application/AIWindows.h"
#include "app/shell/application/AccentColor.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/CommandActions.h"
#include "app/shell/application/FrontmostApplication.h"
#include "app/shell/application/LaunchSettingsNotice.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/PasteTargetFollower.h"
#include "app/shell/application/QuitGuard.h"
#include "app/shell/application/ScreenLookup.h"
#include "app/shell/application/ShellTexts.h"
#include "app/shell/application/StatusItem.h"
#include "app/shell/shortcuts/HotKeyRelease.h"
#include "app/shell/shortcuts/ShortcutManager.h"
#include "app/views/settingsframe/SettingsFrame.h"
#include "app/views/templates/EditorWindowController.h"
#include "app/views/webpreview/WebPreviewLoader.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/layout/PanelLayout.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/HotKeyCenter.h"
#include "platform/desktop/Workspace.h"
#include "platform/recognition/SystemRecognition.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace ostrel {

namespace {

// How long a menu at the caret waits for the hot key's key to come up before
// it reads the caret all the same.
constexpr int hotKeyHeldLimitMs = 400;

// The binding each hot key is registered with under these preferences.
QMap<QString, std::optional<KeyBinding>> bindingsToRegister(const Preferences &preferences)
{
    // One entry per shortcut name, including names with no binding (nullopt), so comparing two
    // such maps notices a binding being removed as well as one being changed.
    QMap<QString, std::optional<KeyBinding>> bindings;
    for (const QString &name : ShortcutManager::names())
        bindings.insert(name, ShortcutManager::bindingToRegister(preferences, name));
    return bindings;
}

} // namespace

// These initialisers read m_backends after it has been moved in, so it must stay declared before
// every member built from it.
AppDelegate::AppDelegate(Backends backends, QObject *parent)
    : QObject(parent), m_backends(std::move(backends)),
      m_viewServices(ViewServices::withDialogs(m_backends.services.urlOpener, m_backends.services.alerts,
                                               m_backends.services.scheduler)),
      m_shortcuts(std::make_unique<ShortcutManager>(m_backends.hotKeys.get())),
      m_hotKeyRelease(std::make_unique<HotKeyRelease>(m_backends.hotKeys.get(), hotKeyHeldLimitMs)),
      m_feedback(std::make_unique<FeedbackController>(m_backends.services.scheduler)),
      m_systemScheme(std::make_unique<SystemColorScheme>()), m_theme(std::make_unique<Theme>(m_systemScheme.get())),
      m_quitGuard(std::make_unique<QuitGuard>(m_backends.services.alerts))
{
    desktopAccent(); // taken before the theme replaces the application's palette
    connect(m_quitGuard.get(), &QuitGuard::terminating, this, &AppDelegate::terminating);
    // m_captures is null until launch() has made the parts, so a quit before launch skips stopping
    // a capture.
    connect(m_quitGuard.get(), &QuitGuard::cleaningUp, this, [this] {
        if (m_captures)
            m_captures->stopCapture();
    });
    // Before the settings window has been built there is nothing to show, and the request is
    // ignored.
    connect(m_quitGuard.get(), &QuitGuard::settingsWindowWanted, this, [this] {
        if (m_settingsWindow) {
            m_settingsWindow->show();
            m_settingsWindow->raise();
            m_settingsWindow->activateWindow();
        }
    });
}

AppDelegate::~AppDelegate()
{
    // The window is held only by a QPointer, so it is deleted here unless it is already gone.
    if (m_settingsWindow)
        delete m_settingsWindow.data();
    // The panels go before the parts they call.
    m_palette.reset();
    // The palette's callbacks hold a raw MenuPresenter pointer, which is why it is reset before
    // the menus.
    m_menus.reset();
}

void AppDelegate::requestQuit() { m_quitGuard->requestQuit(); }

void AppDelegate::terminateWithoutQuestions() { m_quitGuard->terminateWithoutQuestions(); }

QList<std::shared_ptr<TemplateEditor>> &AppDelegate::templateEditors() { return m_quitGuard->editors(); }

// Null before launch(), since the coordinator is made in makeParts().
CaptureController *AppDelegate::captureController() const { return m_captures ? m_captures->controller() : nullptr; }

QColor AppDelegate::desktopAccent()
{
    // The static is initialised on the first call only; every later call returns that first
    // reading, even after the theme has replaced the application's palette.
    static const QColor accent = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return accent;
}

void AppDelegate::launch(const LaunchArguments &arguments)
{
    // launch() runs once; any later call is a no-op.
    if (m_launched)
        return;
    m_launched = true;
    const bool selfCheck = arguments.isSelfCheck();
    // In self-check mode the directory argument is dereferenced: diagnostics go under its
    // "diagnostics" folder and the vault under its "vault" folder.
    if (selfCheck)
        DiagnosticLog::setDirectory(*arguments.selfCheckDirectory + QStringLiteral("/diagnostics"));

    Accessibility *accessibility = m_backends.services.accessibility.get();
    // Without an accessibility backend both permission fields are recorded as "false".
    DiagnosticLog::record(
        QStringLiteral("application.start"),
        {{QStringLiteral("path"), QCoreApplication::applicationFilePath()},
         {QStringLiteral("version"), QStringLiteral(OSTREL_VERSION)},
         {QStringLiteral("screenPermission"),
          accessibility && accessibility->canCaptureScreen() ? QStringLiteral("true") : QStringLiteral("false")},
         {QStringLiteral("pastePermission"),
          accessibility && accessibility->isTrusted() ? QStringLiteral("true") : QStringLiteral("false")}});

    AppModel::Services services = m_backends.services;
    // The model always gets the web preview loader's snapshotter factory, whatever the backends
    // supplied.
    services.makePageSnapshotter = [] { return WebPreviewLoader::makePageSnapshotter(); };
    // The AI backends factory is set only when both an AI client and an app launcher were
    // supplied; otherwise makeAIBackends stays as it came in the backends' services.
    if (m_backends.aiClient && m_backends.appLauncher) {
        // The shared handles are captured by value, so each call builds a fresh AIBackends from
        // the same client, key store, launcher and settings store.
        services.makeAIBackends = [client = m_backends.aiClient, keyStore = m_backends.services.keyStore,
                                   launcher = m_backends.appLauncher, settings = m_backends.services.settings] {
            AIBackends ai;
            ai.client = client;
            ai.keyStore = keyStore;
            ai.launcher = launcher;
            ai.settings = AISettings::over(settings);
            return ai;
        };
    }
    // Codes are read in process, text by the worker executable beside this one
    // (self-check mode included: the text engine never runs in this process).
    services.recognition = m_backends.services.recognition
        ? m_backends.services.recognition
        : std::make_shared<SystemRecognition>(
            OCRWorker::Options{.executable = OCRWorker::workerExecutable(QCoreApplication::applicationDirPath())});
    // Outside self-check the model gets no directory (nullopt).
    std::optional<QString> selfCheckDirectory;
    if (selfCheck)
        selfCheckDirectory = *arguments.selfCheckDirectory + QStringLiteral("/vault");
    m_model = std::make_unique<AppModel>(std::move(services), selfCheckDirectory);
    m_quitGuard->setModel(m_model.get());

    // Agents may change templates only while no template is being edited here.
    QPointer<AppDelegate> self(this);
    // Checked whenever an agent wants to change templates: false once this delegate or its model
    // is gone, while a template draft is open in the settings sheet, or while the quit guard
    // reports an editor editing.
    m_model->agents().setCanModify([self] {
        if (!self || !self->m_model || self->m_model->settingsTemplateDraft)
            return false;
        return !self->m_quitGuard->editing();
    });
    connect(&m_model->agents(), &TemplateAgentController::startFailed, this,
            [this](const QString &notice) { m_feedback->show(notice, false); });
    // Agents are configured only in a normal launch, never in self-check mode.
    if (!selfCheck)
        m_model->agents().configure();
    createUpdates(selfCheck);

    // Parented to this delegate, so Qt deletes it with it; no smart pointer is needed.
    m_statusItem = new StatusItem(this);
    // m_menus is created later in makeParts(); the lambda only runs on a click, by which time
    // launch() has finished.
    connect(m_statusItem, &StatusItem::clicked, this, [this] { m_menus->showNativeStatusMenu(); });
    connect(m_systemScheme.get(), &SystemColorScheme::changed, this, &AppDelegate::refreshMenuIcon);
    m_systemScheme->watchPortal();
    // The theme asks for the accent per scheme; until the model exists, or once this delegate is
    // gone, it gets an invalid QColor, otherwise one computed fresh from the current preferences.
    m_theme->setAccentProvider([self](bool dark) {
        if (!self || !self->m_model)
            return QColor();
        return accessibleAccent(self->m_model->preferences(), dark, desktopAccent());
    });
    m_theme->applyToApplication(true);

    // The order matters: connectModelSignals() connects to m_captures and m_menus, which
    // makeParts() creates, and the AI windows' closePanels action calls m_menus.
    makeParts();
    installMonitors();
    connectModelSignals();
    installAIWindows();
    installSettingsPages();
    // Guarded like the other callbacks: a hot key firing after this delegate is destroyed does
    // nothing.
    m_shortcuts->action = [self](const QString &name) {
        if (self)
            self->hotKeyAction(name);
    };

    // In self-check mode no hot keys are registered (configure() also refuses while the model is
    // in self-check).
    configure(!selfCheck);
    if (!selfCheck) {
        DiagnosticLog::record(QStringLiteral("shortcuts.registered"), m_model->shortcutsStatus());

        // Every normal launch marks the preferences as onboarded.
        Preferences preferences = m_model->preferences();
        preferences.onboarded = true;
        m_model->adjustPreferences(preferences);
        m_model->watch().startMonitoring();
        // A closed store would otherwise look like an empty history; default
        // settings standing in for unread ones would otherwise look like the
        // user's, and settings kept in memory would look saved.
        QStringList notices;
        if (m_model->storageError())
            notices.append(AppModelTexts::storageUnavailable);
        if (const std::optional<QString> settings = settingsNotice())
            notices.append(*settings);
        if (!notices.isEmpty())
            m_feedback->show(notices.join(QLatin1Char('\n')), false);
        // A storage error alone selects the permissions page without opening the window; the
        // window opens only when the settings or permissions argument was given.
        if (m_model->storageError() || arguments.permissions)
            m_model->setRequestedPage(SettingsPage::permissions);
        if (arguments.settings || arguments.permissions)
            showSettings();
    }
}

std::optional<QString> AppDelegate::settingsNotice() const
{
    // Built from the model's preference state and the settings store of the backends.
    return launchSettingsNotice(m_model->preferenceState(), m_backends.services.settings.get());
}

bool AppDelegate::launchNoticeShown() const
{
    // Mirrors the notices of launch(): true only outside self-check when storage failed or a
    // settings notice exists.
    return m_model && !m_model->isSelfCheck() && (m_model->storageError() || settingsNotice());
}

void AppDelegate::makeParts()
{
    // The command actions read the menu content through this callback, so each refresh sees the
    // current clips, hot keys and update state.
    m_commands = std::make_unique<CommandActions>([this] { return menuContent(); });
    connect(m_commands.get(), &CommandActions::triggered, this, &AppDelegate::run);
    m_captures = std::make_unique<CaptureCoordinator>(*m_model, m_backends.captureTool, m_backends.captureDirectory,
                                                      m_backends.services.workspace, m_theme.get(), *m_feedback);
    // Each capture start records the frontmost application first.
    connect(m_captures.get(), &CaptureCoordinator::captureStarting, this, &AppDelegate::rememberFrontmostApplication);
    connect(m_captures.get(), &CaptureCoordinator::permissionsPageRequested, this, [this] {
        m_model->setRequestedPage(SettingsPage::permissions);
        showSettings();
    });
    m_menus = std::make_unique<MenuPresenter>(*m_model, *m_commands, m_backends.services.accessibility,
                                              m_backends.services.workspace, m_backends.services.keys,
                                              m_backends.previewContent);
    connect(m_menus.get(), &MenuPresenter::itemChosen, this, &AppDelegate::perform);
    PaletteController::Surroundings surroundings;
    // The palette reaches the menus only through these callbacks, which capture the raw
    // MenuPresenter pointer.
    surroundings.pointer = [menus = m_menus.get()] { return menus->pointer(); };
    // The preview frame is reported only while the panel exists and is visible; otherwise nullopt.
    surroundings.previewFrame = [menus = m_menus.get()]() -> std::optional<QRect> {
        const PreviewPanel *preview = menus->previewPanel();
        return preview && preview->isVisible() ? std::optional(preview->frameGeometry()) : std::nullopt;
    };
    surroundings.runPopup
        = [menus = m_menus.get()](QMenu *menu, QPoint position) { return menus->runPopup(menu, position); };
    m_palette = std::make_unique<PaletteController>(*m_model, std::move(surroundings), *m_commands,
                                                    m_backends.services.workspace);
    connect(m_palette.get(), &PaletteController::itemChosen, this, &AppDelegate::perform);
    connect(m_palette.get(), &PaletteController::closePanelsRequested, m_menus.get(), &MenuPresenter::closePanels);
    connect(m_palette.get(), &PaletteController::previewPlacementRequested, m_menus.get(),
            [menus = m_menus.get()](const Clip &clip) { menus->showPreview(clip); });
    connect(m_menus.get(), &MenuPresenter::aiRequested, this, &AppDelegate::showAI);
    connect(m_palette.get(), &PaletteController::aiRequested, this, &AppDelegate::showAI);
    m_menus->setPalette(m_palette.get());
    m_menus->setHotKeyRelease(m_hotKeyRelease.get());

    // What the actions' states are made of.
    const auto refresh = [this] { m_commands->refresh(); };
    connect(m_model.get(), &AppModel::preferencesChanged, m_commands.get(), refresh);
    connect(&m_model->history(), &HistoryStore::clipsChanged, m_commands.get(), refresh);
    connect(&m_model->history(), &HistoryStore::storageErrorChanged, m_commands.get(), refresh);
    connect(&m_model->capture(), &CaptureSession::busyChanged, m_commands.get(), refresh);
    // Updates may be absent; then no update state feeds the actions.
    if (m_updates)
        connect(m_updates.get(), &AppUpdates::changed, m_commands.get(), refresh);
    // An initial refresh, since none of the signals above has fired yet.
    m_commands->refresh();
}

void AppDelegate::connectModelSignals()
{
    AppModel *model = m_model.get();
    connect(model, &AppModel::preferencesApplied, this, &AppDelegate::applyPreferenceChange);
    connect(model, &AppModel::captureRequested, m_captures.get(), &CaptureCoordinator::capture);
    connect(model, &AppModel::captureImageRequested, m_captures.get(), &CaptureCoordinator::captureImage);
    connect(model, &AppModel::captureColorRequested, m_captures.get(), &CaptureCoordinator::captureColor);
    connect(model, &AppModel::feedbackRequested, this,
            [this](const QString &text, bool success) { m_feedback->show(text, success); });
    connect(model, &AppModel::historyRequested, this, [this] {
        m_model->setRequestedPage(SettingsPage::history);
        showSettings();
    });
    connect(model, &AppModel::settingsRequested, this, &AppDelegate::showSettings);
    connect(model, &AppModel::templatesRequested, this, &AppDelegate::showTemplates);
    connect(model, &AppModel::saveTemplateRequested, this, &AppDelegate::editTemplate);
    connect(model, &AppModel::previewRequested, m_menus.get(), &MenuPresenter::showPreview);
    connect(model, &AppModel::closePanelRequested, m_menus.get(), &MenuPresenter::closePanels);
    connect(model, &AppModel::restartRequested, m_quitGuard.get(), &QuitGuard::restartForPermissions);
    // However the event loop ends, the clean-up runs (once).
    connect(qApp, &QCoreApplication::aboutToQuit, m_quitGuard.get(), &QuitGuard::cleanUpForQuit);
}

void AppDelegate::configure(bool registerKeys)
{
    // Reentry is refused: adjustPreferences below emits preferencesApplied, which calls
    // applyPreferenceChange and so configure again. Also does nothing before the model exists.
    if (m_configuring || !m_model)
        return;
    m_configuring = true;
    const Preferences &preferences = m_model->preferences();
    // Even when asked, hot keys are never registered while the model is in self-check mode.
    if (registerKeys && !m_model->isSelfCheck()) {
        const auto bindings = bindingsToRegister(preferences);
        // Remembered so applyPreferenceChange can tell whether the wanted bindings differ from
        // those last registered.
        m_registeredBindings = bindings;
        // Starts from the model's current status: a failing name gets its message, a successful
        // one loses its entry, and names outside ShortcutManager::names() stay as they were.
        QMap<QString, QString> status = m_model->shortcutsStatus();
        for (const QString &name : ShortcutManager::names()) {
            const auto message = m_shortcuts->registerBinding(name, bindings.value(name));
            if (message)
                status.insert(name, *message);
            else
                status.remove(name);
        }
        m_model->setShortcutsStatus(status);
    }
    // A hidden icon is allowed only while the history hot key is registered; otherwise the icon is
    // turned back on and a notice flashed.
    if (!m_model->preferences().showIcon && !m_shortcuts->isRegistered(QStringLiteral("history"))) {
        Preferences changed = m_model->preferences();
        changed.showIcon = true;
        m_model->adjustPreferences(changed); // its notification returns at once: we are configuring
        m_model->flash(ShellTexts::iconShownNotice);
    }
    m_theme->setAppearance(Preferences::rawValue(m_model->preferences().appearance));
    m_theme->refresh();
    // The menu icon follows the system colour scheme's darkness, not the chosen appearance.
    refreshMenuIcon();
    if (m_commands)
        m_commands->refresh(); // the hot keys shown beside them
    if (m_statusItem) {
        m_statusItem->setToolTip(ShellTexts::statusTooltip);
        // The icon's visibility is read after the adjustment above, so a forced icon shows at
        // once.
        m_statusItem->setVisible(m_model->preferences().showIcon);
    }
    m_configuring = false;
}

void AppDelegate::applyPreferenceChange()
{
    if (!m_model)
        return;
    // A change elsewhere (a slider's tick) leaves the hot keys alone.
    configure(m_registeredBindings != bindingsToRegister(m_model->preferences()));
}

void AppDelegate::refreshMenuIcon()
{
    if (m_statusItem)
        m_statusItem->refreshIcon(m_systemScheme->isDark());
}

void AppDelegate::changeShortcut(const QString &name, const std::optional<KeyBinding> &value)
{
    if (!m_model)
        return;
    // On failure the preference is left untouched and only the status records the message; a
    // nullopt value asks to unregister the binding.
    if (const auto message = m_shortcuts->registerBinding(name, value)) {
        QMap<QString, QString> status = m_model->shortcutsStatus();
        status.insert(name, *message);
        m_model->setShortcutsStatus(status);
        return;
    }
    Preferences preferences = m_model->preferences();
    if (value)
        preferences.shortcuts.insert(name, *value);
    else
        preferences.shortcuts.remove(name);
    // Only a successful registration reaches the preferences: the binding is stored, or removed
    // for nullopt, and the name's error cleared.
    m_model->setPreferences(preferences);
    QMap<QString, QString> status = m_model->shortcutsStatus();
    status.remove(name);
    m_model->setShortcutsStatus(status);
}

void AppDelegate::hotKeyAction(const QString &name)
{
    // Names with no command are ignored; the action is null because no menu item was chosen.
    if (const std::optional<Command> command = Commands::forHotKey(name))
        perform(*command, nullptr);
}

MenuContent AppDelegate::menuContent() const
{
    MenuContent content;
    // Before launch the menus get empty content.
    if (!m_model)
        return content;
    const Preferences &preferences = m_model->preferences();
    content.clips = m_model->clips();
    content.templates = m_model->templates();
    content.folders = m_model->folders();
    // historyGroupSize is copied only when set; otherwise MenuContent's own default stands.
    if (preferences.historyGroupSize)
        content.historyGroupSize = int(*preferences.historyGroupSize);
    content.ocrEnabled = preferences.ocrEnabled;
    content.qrEnabled = preferences.qrEnabled;
    content.busy = m_model->capture().busy();
    content.displayName = ShellTexts::displayName;
    content.captureAvailable = m_captures && m_captures->available();
    if (m_updates)
        content.updates = MenuContent::Updates{m_updates->canCheckForUpdates(), m_updates->scheduledUpdateVersion()};
    if (m_model->storageError())
        content.storageNotice = AppModelTexts::storageUnavailable;
    // Only hot keys marked shownInMenus that currently have a binding are shown beside their
    // commands.
    for (const Commands::HotKey &hotKey : Commands::hotKeys()) {
        if (!hotKey.shownInMenus)
            continue;
        if (const auto binding = m_shortcuts->binding(hotKey.name.toString()))
            content.hotKeys.insert(hotKey.command, MenuHotKey{binding->key, binding->modifiers});
    }
    return content;
}

void AppDelegate::rememberFrontmostApplication()
{
    if (m_model)
        ostrel::rememberFrontmostApplication(*m_model, m_backends.services.workspace.get());
}

void AppDelegate::perform(MenuCommand command, const QAction *action)
{
    if (!m_model)
        return;
    switch (command) {
    case MenuCommand::itemPaste:
    case MenuCommand::itemCopy:
        // The action is resolved to one of the model's clips; when none matches, nothing happens.
        // Only itemPaste sets the paste option.
        if (const auto clip = NativeMenus::actionClip(action, m_model->clips()))
            m_model->copy(*clip, {.paste = command == MenuCommand::itemPaste});
        break;
    case MenuCommand::itemPreview:
        if (const auto clip = NativeMenus::actionClip(action, m_model->clips())) {
            // The preview is pinned before the clip is selected.
            m_model->previewState().setPreviewPinned(true);
            m_model->previewState().select(*clip, false);
        }
        break;
    case MenuCommand::itemTemplate:
        if (const auto clip = NativeMenus::actionClip(action, m_model->clips()))
            editTemplate(*clip);
        break;
    default:
        if (m_commands)
            m_commands->trigger(command);
        break;
    }
}

void AppDelegate::run(Command command)
{
    if (!m_model)
        return;
    switch (command) {
    case Command::showHistory: showHistory(); break;
    case Command::templates: showTemplates(); break;
    case Command::historyMenu: m_menus->showNativeHistoryMenu(); break;
    case Command::templatesMenu: m_menus->showNativeTemplatesMenu(); break;
    // A new template starts as an empty clip with the unknown source in the default folder and
    // goes through editTemplate like an existing one.
    case Command::newTemplate: {
        Clip clip = Clip::fromText(QString(), ShellTexts::unknownSource);
        clip.folder = defaultFolder;
        editTemplate(clip);
        break;
    }
    case Command::ocr:
    // OCR and QR share one capture path; the flag is true only for QR.
    case Command::qr: m_captures->capture(command == Command::qr); break;
    case Command::color: m_captures->captureColor(); break;
    case Command::image: m_captures->captureImage(); break;
    case Command::settings:
        m_model->setRequestedPage(SettingsPage::general);
        showSettings();
        break;
    case Command::resetHistory: m_model->editing().confirmClearHistory(); break;
    case Command::quit: requestQuit(); break;
    case Command::storageStatus:
        m_model->setRequestedPage(SettingsPage::permissions);
        showSettings();
        break;
    // Example: when a version is known but its download page fails to open, the update check runs
    // instead.
    case Command::checkForUpdates:
        // A version already found opens its download page; otherwise the check runs.
        if (m_updates && !(m_updates->availableVersion() && m_updates->openDownloadPage()))
            m_updates->checkForUpdates(true);
        break;
    default: break;
    }
}

// --- Windows ---------------------------------------------------------------------------------

void AppDelegate::showSettings()
{
    if (!m_model)
        return;
    // The reference point is the native menu's anchor converted from screen space to Qt
    // coordinates against the primary screen, or else the cursor.
    const std::optional<QPointF> anchor = m_menus ? m_menus->nativeMenuAnchorPoint() : std::nullopt;
    const QPoint reference
        = anchor ? ScreenSpace::toQt(*anchor, ScreenLookup::primaryGeometry()).toPoint() : QCursor::pos();
    // Screen choice: the active window's screen, then the screen under the reference point, then
    // the primary screen.
    QScreen *target = nullptr;
    if (QWidget *active = QApplication::activeWindow())
        target = active->screen();
    if (!target)
        target = QGuiApplication::screenAt(reference);
    if (!target)
        target = QGuiApplication::primaryScreen();

    if (!m_settingsWindow)
        buildSettingsWindow(ShellTexts::settingsTitle);
    QWidget *window = m_settingsWindow;
    // The window is recentred only when hidden or on another screen; a visible window on the
    // target screen keeps its position.
    if (target && (!window->isVisible() || window->screen() != target))
        WindowHost::centre(window, target->availableGeometry());
    if (window->isMinimized())
        window->showNormal();
    // Every showing reapplies preferences and registers the hot keys again.
    configure(true);
    window->show();
    window->raise();
    window->activateWindow();
}

// Returns null before launch; otherwise the old window is hidden, scheduled for deletion, and a
// new one built with the given title.
QWidget *AppDelegate::replaceSettingsWindow(const QString &title)
{
    if (!m_model)
        return nullptr;
    if (m_settingsWindow) {
        m_settingsWindow->hide();
        m_settingsWindow->deleteLater();
    }
    buildSettingsWindow(title);
    return m_settingsWindow;
}

void AppDelegate::buildSettingsWindow(const QString &title)
{
    // The new frame receives every page factory registered so far; later ones arrive through
    // setSettingsPage().
    auto *frame = new SettingsFrame(m_model->offersAI());
    for (auto it = m_settingsPages.cbegin(); it != m_settingsPages.cend(); ++it)
        frame->setPageFactory(it.key(), it.value());
    frame->bindTo(m_model->pageRequest());
    followReducedMotion(frame);
    m_settingsFrame = frame;
    // m_settingsFrame and m_settingsWindow are replaced together, so setSettingsPage() always
    // targets the frame of the current window.
    m_settingsWindow = WindowHost::hostWindow(m_theme.get(), title, QSize(960, 700), frame);
    // The window answers Ctrl+, and Ctrl+Q through the command actions.
    m_settingsWindow->addActions({m_commands->action(Command::settings), m_commands->action(Command::quit)});
}

void AppDelegate::setSettingsPage(SettingsPage page, SettingsFrame::PageFactory factory)
{
    // The factory is kept for frames built later and, when a frame exists, applied to it as well.
    m_settingsPages.insert(page, factory);
    if (m_settingsFrame)
        m_settingsFrame->setPageFactory(page, std::move(factory));
}

// Records the frontmost application before the settings window takes focus, then opens the history
// page.
void AppDelegate::showHistory()
{
    if (!m_model)
        return;
    rememberFrontmostApplication();
    m_model->setRequestedPage(SettingsPage::history);
    showSettings();
}

void AppDelegate::showTemplates()
{
    if (!m_model)
        return;
    rememberFrontmostApplication();
    m_model->setRequestedPage(SettingsPage::templates);
    showSettings();
}

void AppDelegate::editTemplate(const Clip &clip)
{
    if (!m_model)
        return;
    // One template is never edited in the sheet and in a window at once.
    if (m_model->settingsTemplateDraft && m_model->settingsTemplateDraft->id() == clip.id) {
        // The draft already open in the settings sheet is shown on the templates page instead of
        // opening a second editor.
        showTemplates();
        return;
    }
    // The panels stay above every window: they close before the editor opens.
    m_menus->closePanels();
    // Closed editors are released when another one opens.
    QList<std::shared_ptr<TemplateEditor>> &editors = m_quitGuard->editors();
    editors.removeIf([](const std::shared_ptr<TemplateEditor> &editor) { return !editor->isOpen(); });
    // The quit guard's list owns the editor, so it stays alive while open and the guard can see it
    // when quitting.
    auto editor = std::make_shared<EditorWindowController>(TemplateStore{m_model->history(), m_model->editing()},
                                                           m_model->contentFont(), clip, m_viewServices, m_theme.get());
    editors.append(editor);
    editor->bringToFront();
}

// The shell's side: the keeper is made with the model, and the AI window's
// settings action shows the settings window and then asks for the AI page.
void AppDelegate::installAIWindows()
{
    QPointer<AppDelegate> self(this);
    AIWindows::Actions actions;
    // Both actions go through a QPointer, so an AI window acting after this delegate is gone does
    // nothing.
    actions.closePanels = [self] {
        if (self)
            self->m_menus->closePanels();
    };
    actions.showSettings = [self] {
        if (self)
            self->showSettings();
    };
    m_aiWindows = std::make_unique<AIWindows>(*m_model, m_theme.get(), std::move(actions));
}

void AppDelegate::showAI(const Clip &clip)
{
    // Before launch, or before the AI windows are installed, the request is ignored.
    if (m_model && m_aiWindows)
        m_aiWindows->show(clip);
}

} // namespace ostrel

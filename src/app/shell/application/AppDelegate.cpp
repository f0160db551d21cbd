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
#include "app/model/appmodel/NeighbourServices.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/capture/CaptureController.h"
#include "app/model/capture/ColorSampler.h"
#include "app/model/updates/AppUpdates.h"
#include "app/shell/application/AIWindows.h"
#include "app/shell/application/AccentColor.h"
#include "app/shell/application/ScreenLookup.h"
#include "app/shell/application/ShellTexts.h"
#include "app/shell/application/StatusItem.h"
#include "app/shell/panels/MenuHoverPreview.h"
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

// The binding each hot key is registered with under these preferences.
QMap<QString, std::optional<KeyBinding>> bindingsToRegister(const Preferences &preferences)
{
    QMap<QString, std::optional<KeyBinding>> bindings;
    for (const QString &name : ShortcutManager::names())
        bindings.insert(name, ShortcutManager::bindingToRegister(preferences, name));
    return bindings;
}

} // namespace

AppDelegate::AppDelegate(Backends backends, QObject *parent)
    : QObject(parent), m_backends(std::move(backends)),
      m_shortcuts(std::make_unique<ShortcutManager>(m_backends.hotKeys.get())),
      m_feedback(std::make_unique<FeedbackController>(m_backends.scheduler)),
      m_systemScheme(std::make_unique<SystemColorScheme>()), m_theme(std::make_unique<Theme>(m_systemScheme.get()))
{
    desktopAccent(); // taken before the theme replaces the application's palette
}

AppDelegate::~AppDelegate()
{
    if (m_qrWindow)
        delete m_qrWindow.data();
    if (m_settingsWindow)
        delete m_settingsWindow.data();
    delete m_previewPanel;
    delete m_palettePanel;
}

QColor AppDelegate::desktopAccent()
{
    static const QColor accent = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return accent;
}

void AppDelegate::launch(const LaunchArguments &arguments)
{
    if (m_launched)
        return;
    m_launched = true;
    const bool selfCheck = arguments.isSelfCheck();
    if (selfCheck)
        DiagnosticLog::setDirectory(*arguments.selfCheckDirectory + QStringLiteral("/diagnostics"));

    Accessibility *accessibility = m_backends.accessibility.get();
    DiagnosticLog::record(
        QStringLiteral("application.start"),
        {{QStringLiteral("path"), QCoreApplication::applicationFilePath()},
         {QStringLiteral("version"), QStringLiteral(OSTREL_VERSION)},
         {QStringLiteral("screenPermission"),
          accessibility && accessibility->canCaptureScreen() ? QStringLiteral("true") : QStringLiteral("false")},
         {QStringLiteral("pastePermission"),
          accessibility && accessibility->isTrusted() ? QStringLiteral("true") : QStringLiteral("false")}});

    AppModel::Services services;
    services.pasteboard = m_backends.pasteboard;
    services.workspace = m_backends.workspace;
    services.keys = m_backends.keys;
    services.accessibility = m_backends.accessibility;
    services.scheduler = m_backends.scheduler;
    services.settings = m_backends.settings;
    services.keyStore = m_backends.keyStore;
    services.alerts = m_backends.alerts;
    services.linkFetcher = m_backends.linkFetcher;
    services.urlOpener = m_backends.urlOpener;
    services.makePageSnapshotter = [] { return WebPreviewLoader::makePageSnapshotter(); };
    services.applicationDirectory = m_backends.applicationDirectory;
    if (m_backends.aiClient && m_backends.appLauncher) {
        services.makeAIBackends = [client = m_backends.aiClient, keyStore = m_backends.keyStore,
                                   launcher = m_backends.appLauncher, settings = m_backends.settings] {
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
    services.recognition = m_backends.recognition
        ? m_backends.recognition
        : std::make_shared<SystemRecognition>(
            OCRWorker::Options{.executable = OCRWorker::workerExecutable(QCoreApplication::applicationDirPath())});
    std::optional<QString> selfCheckDirectory;
    if (selfCheck)
        selfCheckDirectory = *arguments.selfCheckDirectory + QStringLiteral("/vault");
    m_model = std::make_unique<AppModel>(std::move(services), selfCheckDirectory);

    // Agents may change templates only while no template is being edited here.
    QPointer<AppDelegate> self(this);
    m_model->agents().setCanModify([self] {
        if (!self || !self->m_model || self->m_model->settingsTemplateDraft)
            return false;
        return std::none_of(self->m_templateEditors.cbegin(), self->m_templateEditors.cend(),
                            [](const std::shared_ptr<TemplateEditor> &editor) { return editor->isOpen(); });
    });
    connect(&m_model->agents(), &TemplateAgentController::startFailed, this,
            [this](const QString &notice) { m_feedback->show(notice, false); });
    if (!selfCheck)
        m_model->agents().configure();
    createUpdates(selfCheck);

    m_statusItem = new StatusItem(this);
    connect(m_statusItem, &StatusItem::clicked, this, &AppDelegate::showNativeStatusMenu);
    connect(m_systemScheme.get(), &SystemColorScheme::changed, this, &AppDelegate::refreshMenuIcon);
    m_systemScheme->watchPortal();
    m_theme->setAccentProvider([self](bool dark) {
        if (!self || !self->m_model)
            return QColor();
        return accessibleAccent(self->m_model->preferences(), dark, desktopAccent());
    });
    m_theme->applyToApplication(true);

    makePreviewPanel();
    installMonitors();
    connectModelSignals();
    installAIWindows();
    installSettingsPages();
    installCapture();
    m_shortcuts->action = [self](const QString &name) {
        if (self)
            self->hotKeyAction(name);
    };

    configure(!selfCheck);
    if (!selfCheck) {
        DiagnosticLog::record(QStringLiteral("shortcuts.registered"), m_model->shortcutsStatus());

        Preferences preferences = m_model->preferences();
        preferences.onboarded = true;
        m_model->setPreferences(preferences);
        m_model->watch().startMonitoring();
        // A closed store would otherwise look like an empty history.
        if (m_model->storageError())
            m_feedback->show(AppModelTexts::storageUnavailable, false);
        if (m_model->storageError() || arguments.permissions)
            m_model->setRequestedPage(SettingsPage::permissions);
        if (arguments.settings || arguments.permissions)
            showSettings();
    }
}

void AppDelegate::connectModelSignals()
{
    AppModel *model = m_model.get();
    connect(model, &AppModel::preferencesApplied, this, &AppDelegate::applyPreferenceChange);
    connect(model, &AppModel::captureRequested, this, [this](bool qr) {
        if (capture)
            capture(qr);
    });
    connect(model, &AppModel::captureImageRequested, this, [this] {
        if (captureImage)
            captureImage();
    });
    connect(model, &AppModel::captureColorRequested, this, [this] {
        if (captureColor)
            captureColor();
    });
    connect(model, &AppModel::feedbackRequested, this,
            [this](const QString &text, bool success) { m_feedback->show(text, success); });
    connect(model, &AppModel::historyRequested, this, [this] {
        m_model->setRequestedPage(SettingsPage::history);
        showSettings();
    });
    connect(model, &AppModel::settingsRequested, this, &AppDelegate::showSettings);
    connect(model, &AppModel::templatesRequested, this, &AppDelegate::showTemplates);
    connect(model, &AppModel::saveTemplateRequested, this, &AppDelegate::editTemplate);
    connect(model, &AppModel::previewRequested, this, &AppDelegate::showPreview);
    connect(model, &AppModel::closePanelRequested, this, &AppDelegate::closePanels);
    connect(model, &AppModel::restartRequested, this, &AppDelegate::restartForPermissions);
    // However the event loop ends, the clean-up runs (once).
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::cleanUpForQuit);
}

void AppDelegate::configure(bool registerKeys)
{
    if (m_configuring || !m_model)
        return;
    m_configuring = true;
    const Preferences &preferences = m_model->preferences();
    if (registerKeys && !m_model->isSelfCheck()) {
        const auto bindings = bindingsToRegister(preferences);
        m_registeredBindings = bindings;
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
    if (!m_model->preferences().showIcon && !m_shortcuts->isRegistered(QStringLiteral("history"))) {
        Preferences changed = m_model->preferences();
        changed.showIcon = true;
        m_model->setPreferences(changed); // its notification returns at once: we are configuring
        m_model->flash(ShellTexts::iconShownNotice);
    }
    m_theme->setAppearance(Preferences::rawValue(m_model->preferences().appearance));
    m_theme->refresh();
    refreshMenuIcon();
    if (m_statusItem) {
        m_statusItem->setToolTip(ShellTexts::statusTooltip);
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
    m_model->setPreferences(preferences);
    QMap<QString, QString> status = m_model->shortcutsStatus();
    status.remove(name);
    m_model->setShortcutsStatus(status);
}

void AppDelegate::hotKeyAction(const QString &name)
{
    if (const std::optional<Command> command = Commands::forHotKey(name))
        perform(*command, nullptr);
}

// --- Menus -----------------------------------------------------------------------------------

void AppDelegate::openMenuOnRunLoop(std::function<void()> body)
{
    // After the current event (the hot-key press or the click) has been handled.
    QTimer::singleShot(0, this, std::move(body));
}

void AppDelegate::showNativeStatusMenu()
{
    openMenuOnRunLoop([this] { presentNativeMenu(NativeMenus::makeStatusMenu(menuContent()), false, 3); });
}

void AppDelegate::showNativeHistoryMenu()
{
    openMenuOnRunLoop([this] { presentNativeMenu(NativeMenus::makeStatusMenu(menuContent()), true, 3); });
}

void AppDelegate::showNativeTemplatesMenu()
{
    openMenuOnRunLoop([this] { presentNativeMenu(NativeMenus::makeTemplatesShortcutMenu(menuContent()), true, 2); });
}

MenuContent AppDelegate::menuContent() const
{
    MenuContent content;
    if (!m_model)
        return content;
    const Preferences &preferences = m_model->preferences();
    content.clips = m_model->clips();
    content.templates = m_model->templates();
    content.folders = m_model->folders();
    if (preferences.historyGroupSize)
        content.historyGroupSize = int(*preferences.historyGroupSize);
    content.ocrEnabled = preferences.ocrEnabled;
    content.qrEnabled = preferences.qrEnabled;
    content.busy = m_model->capture().busy();
    content.displayName = ShellTexts::displayName;
    content.captureAvailable = bool(capture);
    if (m_updates)
        content.updates = MenuContent::Updates{m_updates->canCheckForUpdates(), m_updates->scheduledUpdateVersion()};
    if (m_model->storageError())
        content.storageNotice = AppModelTexts::storageUnavailable;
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
    if (!m_model || !m_backends.workspace)
        return;
    const auto front = m_backends.workspace->frontmostApplication();
    if (!front || front->pid != QCoreApplication::applicationPid())
        m_model->setPreviousApplication(front);
}

void AppDelegate::presentNativeMenu(QMenu *menu, bool nearCaret, int submenuLevels)
{
    if (m_nativeMenu || !m_model) {
        delete menu; // one native menu at a time
        return;
    }
    rememberFrontmostApplication();
    closePanels();
    m_model->previewState().displayPreview(std::nullopt);
    NativeMenus::applyContentFont(menu, m_model->contentFont());
    m_nativeMenu = menu;
    m_nativeMenuSubmenuLevels = submenuLevels;
    if (!nearCaret || !m_backends.accessibility) {
        runMenu(menu, QCursor::pos());
        return;
    }
    // The caret answer comes later on the main thread and within a short
    // deadline; without one the menu opens at the pointer.
    QPointer<QMenu> guard(menu);
    m_backends.accessibility->caretRect(this, [this, guard](std::optional<QRect> caret) {
        if (!guard)
            return;
        QPoint point = QCursor::pos();
        if (caret && !caret->isNull() && caret->height() > 0)
            point = QPoint(caret->x(), caret->y() + caret->height()); // just below the caret
        runMenu(guard, point);
    });
}

void AppDelegate::runMenu(QMenu *menu, QPoint qtPoint)
{
    // Layout space keeps the anchor for the preview placement; the conversion to
    // Qt's screen space is the shared one.
    const QRectF reference = ScreenLookup::primaryGeometry();
    m_nativeMenuAnchorPoint = ScreenSpace::fromQt(QPointF(qtPoint), reference);
    const QPoint position = ScreenSpace::toQt(*m_nativeMenuAnchorPoint, reference).toPoint();
    Q_EMIT nativeMenuOpened(position);
    NativeMenus::holdInputWhileOpen(menu);
    startMenuPreview(menu);
    QAction *chosen = menuRunnerForTesting ? menuRunnerForTesting(menu, position) : menu->exec(position);
    finishMenuPreview();
    perform(NativeMenus::command(chosen), chosen);
    m_nativeMenu = nullptr;
    m_nativeMenuAnchorPoint.reset();
    menu->deleteLater();
}

void AppDelegate::perform(MenuCommand command, const QAction *action)
{
    if (!m_model)
        return;
    switch (command) {
    case MenuCommand::itemPaste:
    case MenuCommand::itemCopy:
        if (const auto clip = NativeMenus::actionClip(action, m_model->clips()))
            m_model->copy(*clip, {.paste = command == MenuCommand::itemPaste});
        break;
    case MenuCommand::itemPreview:
        if (const auto clip = NativeMenus::actionClip(action, m_model->clips())) {
            m_model->previewState().setPreviewPinned(true);
            m_model->previewState().select(*clip, false);
        }
        break;
    case MenuCommand::itemTemplate:
        if (const auto clip = NativeMenus::actionClip(action, m_model->clips()))
            editTemplate(*clip);
        break;
    case MenuCommand::showHistory:
        rememberFrontmostApplication();
        m_model->setRequestedPage(SettingsPage::history);
        showSettings();
        break;
    case MenuCommand::templates: showTemplates(); break;
    case MenuCommand::historyMenu: showNativeHistoryMenu(); break;
    case MenuCommand::templatesMenu: showNativeTemplatesMenu(); break;
    case MenuCommand::newTemplate: {
        Clip clip = Clip::fromText(QString(), ShellTexts::unknownSource);
        clip.folder = defaultFolder;
        editTemplate(clip);
        break;
    }
    case MenuCommand::ocr:
    case MenuCommand::qr:
        if (capture)
            capture(command == MenuCommand::qr);
        break;
    case MenuCommand::color:
        if (captureColor)
            captureColor();
        break;
    case MenuCommand::image:
        if (captureImage)
            captureImage();
        break;
    case MenuCommand::settings:
        m_model->setRequestedPage(SettingsPage::general);
        showSettings();
        break;
    case MenuCommand::resetHistory: m_model->editing().confirmClearHistory(); break;
    case MenuCommand::quit: requestQuit(); break;
    case MenuCommand::storageStatus:
        m_model->setRequestedPage(SettingsPage::permissions);
        showSettings();
        break;
    case MenuCommand::checkForUpdates:
        // A version already found opens its download page; otherwise the check runs.
        if (m_updates && !(m_updates->availableVersion() && m_updates->openDownloadPage()))
            m_updates->checkForUpdates(true);
        break;
    case MenuCommand::none: break;
    }
}

// --- Windows ---------------------------------------------------------------------------------

void AppDelegate::showSettings()
{
    if (!m_model)
        return;
    const QPoint reference = m_nativeMenuAnchorPoint
        ? ScreenSpace::toQt(*m_nativeMenuAnchorPoint, ScreenLookup::primaryGeometry()).toPoint()
        : QCursor::pos();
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
    if (target && (!window->isVisible() || window->screen() != target))
        WindowHost::centre(window, target->availableGeometry());
    if (window->isMinimized())
        window->showNormal();
    configure(true);
    window->show();
    window->raise();
    window->activateWindow();
}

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
    auto *frame = new SettingsFrame(m_model->isSelfCheck());
    for (auto it = m_settingsPages.cbegin(); it != m_settingsPages.cend(); ++it)
        frame->setPageFactory(it.key(), it.value());
    frame->bindTo(*m_model);
    followReducedMotion(frame);
    m_settingsFrame = frame;
    m_settingsWindow = WindowHost::hostWindow(m_theme.get(), title, QSize(960, 700), frame);
    auto *settings = new QAction(m_settingsWindow);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, [this] {
        m_model->setRequestedPage(SettingsPage::general);
        showSettings();
    });
    auto *quit = new QAction(m_settingsWindow);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &AppDelegate::requestQuit);
    m_settingsWindow->addActions({settings, quit});
}

void AppDelegate::setSettingsPage(SettingsPage page, SettingsFrame::PageFactory factory)
{
    m_settingsPages.insert(page, factory);
    if (m_settingsFrame)
        m_settingsFrame->setPageFactory(page, std::move(factory));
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
        showTemplates();
        return;
    }
    // The panels stay above every window: they close before the editor opens.
    closePanels();
    // Closed editors are released when another one opens.
    m_templateEditors.removeIf([](const std::shared_ptr<TemplateEditor> &editor) { return !editor->isOpen(); });
    auto editor = std::make_shared<EditorWindowController>(*m_model, clip, m_backends.alerts, m_theme.get());
    m_templateEditors.append(editor);
    editor->bringToFront();
}

} // namespace ostrel

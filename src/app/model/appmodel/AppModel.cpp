#include "app/model/appmodel/AppModel.h"

#include "app/model/agent/TemplateAgentController.h"
#include "app/model/ai/AIController.h"
#include "app/model/appmodel/AppModelAgentBridge.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/model/appmodel/SettingsPageRequest.h"
#include "app/model/appmodel/VaultClipStore.h"
#include "app/model/permissions/PermissionController.h"
#include "app/model/preferences/SettingsStore.h"
#include "core/common/AppPaths.h"
#include "core/common/Text.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/pasteboard/Pasteboard.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Workspace.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include <QPointer>

namespace ostrel {

namespace {

// How long a flash() notice stays before its scheduled clear, in milliseconds.
constexpr int noticeMs = 5000;

// Stands in when no desktop services were given: nothing is trusted.
class NoAccessibility final : public Accessibility {
public:
    bool isTrusted() override { return false; }
    bool requestTrust() override { return false; }
    bool canCaptureScreen() override { return false; }
    void requestScreenAccess() override {}
    // The answer is queued on the context's event loop, so the callback never runs inside the call
    // that asked for it.
    void checkScreenCapture(QObject *context, std::function<void(Result<int>)> done) override
    {
        QMetaObject::invokeMethod(
            context, [done] { done(0); }, Qt::QueuedConnection);
    }
    // Queued the same way; no caret position is ever known here, so the answer is always absent.
    void caretRect(QObject *context, std::function<void(std::optional<QRect>)> done) override
    {
        QMetaObject::invokeMethod(
            context, [done] { done(std::nullopt); }, Qt::QueuedConnection);
    }
};

} // namespace

// The model uses the pasteboard layer's own constant, so both sides agree on the marker.
const QString &AppModel::selfMarker() { return PasteboardType::marker; }

AppModel::AppModel(Services services, const std::optional<QString> &selfCheckDirectory, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // Filled before any other use: the default PermissionController and accessibilityTrusted()
    // both dereference this service without a null check.
    if (!m_services.accessibility)
        m_services.accessibility = std::make_shared<NoAccessibility>();

    // Created first, but its change callback uses m_scheduler, m_capture, m_watch and
    // m_previewState. So no set() may run before those exist; the constructor's first adjustments
    // come only after all the parts are made.
    m_preferenceState = std::make_unique<PreferenceState>(
        m_services.fontAvailable, [this](const Preferences &old) { preferencesDidChange(old); });
    connect(m_preferenceState.get(), &PreferenceState::changed, this, &AppModel::preferencesChanged);
    m_pageRequest = std::make_unique<SettingsPageRequest>();
    connect(m_pageRequest.get(), &SettingsPageRequest::changed, this, &AppModel::requestedPageChanged);

    // Initial values.
    m_scheduler = m_services.scheduler ? m_services.scheduler : std::make_shared<QtScheduler>();
    // A factory from Services replaces the default controller; without one, the controller works
    // through the accessibility service filled in above.
    m_permissions = m_services.makePermissions ? m_services.makePermissions()
                                               : std::make_unique<PermissionController>(*m_services.accessibility);
    // Without an opener from Services, the store is the vault opener built on the key store.
    m_history = std::make_unique<HistoryStore>(
        *this, m_services.openStore ? m_services.openStore : VaultClipStore::opener(m_services.keyStore),
        m_services.keyStore, m_scheduler);
    m_editing = std::make_unique<ClipEditing>(*this, m_services.alerts);
    m_copying = std::make_unique<CopyAndPaste>(*this, m_scheduler, m_services.workspace, m_services.keys);
    m_previewState = std::make_unique<PreviewState>(
        *this, m_scheduler, m_services.linkFetcher,
        m_services.makePageSnapshotter ? m_services.makePageSnapshotter() : std::make_unique<PageSnapshotter>());
    m_palette = std::make_unique<QuickPalette>(*this);
    m_capture = std::make_unique<CaptureSession>(*this, m_services.recognition, m_services.urlOpener);
    // Trust is read once here; updatePasteAvailable refreshes it later.
    m_pasteAvailable = accessibilityTrusted();

    // 2.-3. Mode and the AI state.
    m_selfCheck = selfCheckDirectory.has_value();
    // Self-check mode always gets refusing backends, even when a factory was given, so no AI
    // service is reached there.
    AIBackends aiBackends
        = !m_selfCheck && m_services.makeAIBackends ? m_services.makeAIBackends() : AIBackends::refusing();
    // A runner that came with the backends is kept; only a missing one is filled from the model's
    // runner.
    if (!aiBackends.runInBackground && m_services.runInBackground)
        aiBackends.runInBackground = m_services.runInBackground;
    m_ai = std::make_unique<AIController>(m_selfCheck, std::move(aiBackends));

    // The pasteboard: a private one in self-check mode, so the desktop
    // clipboard is never read or written there.
    if (m_selfCheck || !m_services.pasteboard)
        m_pasteboard = std::make_shared<MemoryPasteboard>();
    else
        m_pasteboard = m_services.pasteboard;
    m_watch = std::make_unique<ClipboardWatch>(*this, m_scheduler, m_services.workspace);

    // The vault folder.
    if (m_selfCheck)
        m_directory = *selfCheckDirectory;
    else if (!m_services.applicationDirectory.isEmpty())
        m_directory = m_services.applicationDirectory;
    else
        m_directory = AppPaths::applicationDirectory();

    // Preferences (defaults in self-check mode; never read or written there).
    if (!m_selfCheck && m_services.settings) {
        // A settings write that failed, or a file found malformed while
        // running, is told to the user: at the next turn of the event loop,
        // since at start the shell listens only once the model exists.
        m_services.settings->setTroubleHandler([this](SettingsStore::Trouble trouble) {
            // While setPreferencesNow is writing, its caller reports the failure, so no toast is
            // queued for it.
            if (trouble == SettingsStore::Trouble::writeFailed && m_answeredWrite)
                return false; // the agent is told, not the user
            const QString text = trouble == SettingsStore::Trouble::writeFailed ? AppModelTexts::settingsNotSaved
                                                                                : AppModelTexts::settingsFileMalformed;
            // The QPointer guards the delayed emit: if the model is destroyed before the task
            // runs, nothing is emitted.
            QPointer<AppModel> self(this);
            // Assigning the handle replaces any toast still waiting, so several troubles within
            // one turn of the event loop show one toast with the last trouble's text.
            m_settingsToast = m_scheduler->after(0, [self, text] {
                if (self)
                    Q_EMIT self->feedbackRequested(text, false);
            });
            return true;
        });
        // The store's unread, limits and nothing-stored states are passed along with the record,
        // because they later decide whether the record may be written back (storable).
        const Preferences stored = m_services.settings->loadPreferences();
        m_preferenceState->load(stored, m_services.settings->unread(), m_services.settings->limitsStandIn(),
                                m_services.settings->nothingStored());
    }

    // Storage: never waits for the keyring at start. Whether settings that
    // were not there are a first start's is known once the history is read,
    // before the preferences are stored.
    m_history->openAtStart();

    // 7.-9. Old hot keys and the capture migration.
    migratePreferences();

    // The content font.
    checkContentFont();
    // While this is false, historyRead skips its first-start store; during construction,
    // migratePreferences stores the record anyway.
    m_started = true;
}

AppModel::~AppModel()
{
    // Cleared first, so a failure of the final save below is only logged and no toast is queued
    // for a model that is going away.
    if (!m_selfCheck && m_services.settings)
        m_services.settings->setTroubleHandler({}); // what fails from now on is logged only
    // No setting is lost: a change waiting for its save is written now.
    savePendingPreferences();
    // Stop the work that calls back into the model before the members go.
    m_agents.reset();
    // The agent controller, released just above, holds a reference to this bridge, so the bridge
    // must go after it.
    m_agentBridge.reset();
    m_copying.reset();
    m_watch.reset();
    m_noticeTask.reset();
    m_capture.reset();
    m_palette.reset();
    m_previewState.reset();
    m_editing.reset();
    m_history.reset();
}

// Rewrites bindings that still equal old defaults. Outside self-check mode it then writes the
// record and runs the capture migration once per settings store.
void AppModel::migratePreferences()
{
    struct OldBinding {
        QString action;
        KeyBinding binding;
    };
    // A binding is replaced only when it equals one of these exact old defaults; a user's own
    // binding for the same action is kept.
    const OldBinding oldDefaults[] = {
        {QStringLiteral("ocr"), KeyBinding{19, KeyBinding::command, QStringLiteral("⌘2")}},
        {QStringLiteral("qr"), KeyBinding{18, KeyBinding::command, QStringLiteral("⌘1")}},
    };
    for (const OldBinding &old : oldDefaults) {
        const auto found = preferences().shortcuts.constFind(old.action);
        if (found == preferences().shortcuts.constEnd() || !(*found == old.binding))
            continue;
        Preferences next = preferences();
        // The action's current default replaces the old binding, or the binding is dropped when
        // the action no longer has a default.
        const auto fresh = KeyBinding::defaults().constFind(old.action);
        if (fresh != KeyBinding::defaults().constEnd())
            next.shortcuts.insert(old.action, *fresh);
        else
            next.shortcuts.remove(old.action);
        adjustPreferences(next);
    }
    // An image binding equal to this old one is removed, not replaced.
    const KeyBinding oldImage{21, KeyBinding::command | KeyBinding::shift, QStringLiteral("⇧⌘4")};
    const auto image = preferences().shortcuts.constFind(QStringLiteral("image"));
    if (image != preferences().shortcuts.constEnd() && *image == oldImage) {
        Preferences next = preferences();
        next.shortcuts.remove(QStringLiteral("image"));
        adjustPreferences(next);
    }

    if (m_selfCheck)
        return;
    storePreferences();
    // Stand-in preferences are not stored, nor the mark that they were migrated.
    if (m_services.settings && m_preferenceState->storable()
        && !m_services.settings->flag(SettingsStore::captureMigrationKey).value_or(false)) {
        // Guarded by the migration flag. Capture is unpaused, and a qr binding is added with its
        // default only when none exists, so a binding the user removed earlier comes back once.
        Preferences next = preferences();
        next.paused = false;
        adjustPreferences(next);
        if (!preferences().shortcuts.contains(QStringLiteral("qr"))) {
            next = preferences();
            next.shortcuts.insert(QStringLiteral("qr"), KeyBinding::defaults().value(QStringLiteral("qr")));
            adjustPreferences(next);
        }
        savePendingPreferences(); // the record before the flag that says it was migrated
        m_services.settings->setFlag(SettingsStore::captureMigrationKey, true);
    }
}

// When the chosen font is missing, switches to the system font and shows a notice that stays until
// another notice replaces it.
void AppModel::checkContentFont()
{
    if (m_preferenceState->contentFontAvailable())
        return;
    Preferences next = preferences();
    next.font = QStringLiteral("system");
    adjustPreferences(next);
    // Not cleared after 5 s: the next notice replaces it.
    m_noticeTask.reset();
    setNotice(AppModelTexts::fontMissing);
}

// --- Preferences ------------------------------------------------------------------------

const Preferences &AppModel::preferences() const { return m_preferenceState->value(); }

void AppModel::setPreferences(const Preferences &value) { m_preferenceState->set(value); }

bool AppModel::setPreferencesNow(const Preferences &value)
{
    // A change of the user's, written as the change would write it (the
    // limits' mark goes while the limits are what they were).
    if (!m_selfCheck && m_services.settings) {
        const std::optional<SettingsStore::Unread> standIn = PreferenceState::sameLimits(preferences(), value)
            ? m_preferenceState->limitsStandInReason()
            : std::nullopt;
        // Raised only for the duration of the write, so the trouble handler skips the toast for a
        // failure this function reports by returning false.
        m_answeredWrite = true;
        const bool written = m_services.settings->savePreferences(value, standIn);
        m_answeredWrite = false;
        // On failure nothing is set, so the preferences in memory still match the stored record.
        if (!written)
            return false;
    }
    setPreferences(value);
    // Dropped after set(), whose change handling has just scheduled a save; the value is already
    // written.
    m_preferencesSave.reset(); // written above
    return true;
}

void AppModel::adjustPreferences(const Preferences &value)
{
    m_preferenceState->set(value, PreferenceState::ChangedBy::application);
}

// Each callback captures this, so the returned requests must not be called after the model is
// destroyed.
ShellRequests AppModel::requests()
{
    ShellRequests requests;
    requests.capture = [this](bool qr) { requestCapture(qr); };
    requests.imageCapture = [this] { requestImageCapture(); };
    requests.colorPick = [this] { requestColorPick(); };
    requests.feedback = [this](const QString &message, bool success) { showFeedback(message, success); };
    requests.history = [this] { openHistory(); };
    requests.settings = [this] { openSettings(); };
    requests.templates = [this] { openTemplates(); };
    requests.closePanel = [this] { closePanel(); };
    requests.saveTemplate = [this](const Clip &clip) { saveAsTemplate(clip); };
    requests.restart = [this] { restart(); };
    return requests;
}

QFont AppModel::contentFont() const { return m_preferenceState->contentFont(); }

void AppModel::storePreferences()
{
    // Any waiting save is cancelled first, so a direct write and a scheduled one never both run.
    m_preferencesSave.reset();
    if (m_selfCheck || !m_services.settings || !m_preferenceState->storable())
        return;
    m_services.settings->savePreferences(preferences(), m_preferenceState->limitsStandInReason());
}

void AppModel::savePendingPreferences()
{
    // Writes only when a save is scheduled; with none waiting, nothing is written.
    if (m_preferencesSave)
        storePreferences();
}

// Compares the old value with the new one, so each reaction below runs only on the transition it
// concerns.
void AppModel::preferencesDidChange(const Preferences &old)
{
    if (!m_selfCheck && m_services.settings) {
        // Each change restarts the wait; the last value is the one written.
        m_preferencesSave = m_scheduler->after(preferencesSaveDelayMs, [this] { storePreferences(); });
    }
    // Only switching a recognizer off cancels recognition; switching one on does nothing here.
    if ((old.ocrEnabled && !preferences().ocrEnabled) || (old.qrEnabled && !preferences().qrEnabled))
        m_capture->cancelRecognition();
    Q_EMIT preferencesApplied();
    // A change of the pause flag in either direction makes the watch skip to the current
    // pasteboard contents.
    if (old.paused != preferences().paused)
        m_watch->skipToCurrent();
    // Only a switch to off cancels the link preview; other changes of the setting keep it.
    if (old.linkPreview != preferences().linkPreview && preferences().linkPreview == Preferences::LinkPreview::off)
        m_previewState->cancelLinkPreview();
}

// --- The names forwarded to the parts ---------------------------------------------------

const QList<Clip> &AppModel::clips() const { return m_history->clips(); }

bool AppModel::commit(const QList<Clip> &list) { return m_history->commit(list); }

const std::optional<QString> &AppModel::storageError() const { return m_history->storageError(); }

bool AppModel::copy(Clip clip, CopyOptions options) { return m_copying->copy(std::move(clip), options); }

QList<Clip> AppModel::templates() const { return m_editing->templates(); }

QStringList AppModel::folders() const { return m_editing->folders(); }

void AppModel::resumeWatchAfterReconnect()
{
    m_watch->skipToCurrent();
    m_watch->startMonitoring();
}

void AppModel::historyRead(bool empty)
{
    // PreferenceState decides whether this read marks a first start. Outside construction, in
    // normal mode with a settings store, the record is written here.
    if (!m_preferenceState->historyRead(empty) || !m_started || m_selfCheck || !m_services.settings)
        return;
    // A first start, known only now that the store opened: its settings are
    // stored as a first start's launch stores them.
    storePreferences();
    // Setting the flag here keeps the capture migration from running later on a first start's
    // settings.
    if (!m_services.settings->flag(SettingsStore::captureMigrationKey).value_or(false))
        m_services.settings->setFlag(SettingsStore::captureMigrationKey, true);
}

void AppModel::runInBackground(std::function<void()> work, std::function<void()> finished)
{
    // The runner from Services is passed on as given, even when it is empty.
    runWith(m_services.runInBackground, std::move(work), std::move(finished));
}

TemplateAgentController &AppModel::agents()
{
    // Created on first use. The bridge is made first because the controller keeps a reference to
    // it.
    if (!m_agents) {
        m_agentBridge = std::make_unique<AppModelAgentBridge>(*this);
        m_agents = std::make_unique<TemplateAgentController>(*m_agentBridge);
    }
    return *m_agents;
}

// --- Small shared helpers ---------------------------------------------------------------

bool AppModel::offersAI(const Clip &clip) const
{
    // The emptiness check runs first; text that is only whitespace, such as "  \n", is then
    // refused after trimming.
    return offersAI() && !clip.text.isEmpty() && !text::trimmed(clip.text.toString()).isEmpty();
}

bool AppModel::accessibilityTrusted() const { return m_services.accessibility->isTrusted(); }

void AppModel::setPasteAvailable(bool value) { publish(m_pasteAvailable, value, &AppModel::pasteAvailableChanged); }

void AppModel::flash(const QString &text)
{
    // The earlier clear is cancelled first, so an older timer cannot remove this newer notice
    // early.
    m_noticeTask.reset();
    setNotice(text);
    QPointer<AppModel> self(this);
    // The QPointer turns the clear into a no-op when the model is destroyed before noticeMs
    // passes.
    m_noticeTask = m_scheduler->after(noticeMs, [self] {
        if (self)
            self->setNotice(std::nullopt);
    });
}

void AppModel::clearNotice()
{
    m_noticeTask.reset();
    setNotice(std::nullopt);
}

MemoryPasteboard *AppModel::selfCheckPasteboard() const
{
    // Null outside self-check mode, even when the desktop pasteboard given in Services is itself a
    // MemoryPasteboard.
    return m_selfCheck ? dynamic_cast<MemoryPasteboard *>(m_pasteboard.get()) : nullptr;
}

// publish emits only on a change: flashing the same text again emits no noticeChanged, though
// flash still restarts the timer.
void AppModel::setNotice(std::optional<QString> text) { publish(m_notice, std::move(text), &AppModel::noticeChanged); }

SettingsPage AppModel::requestedPage() const { return m_pageRequest->page(); }

void AppModel::setRequestedPage(SettingsPage value) { m_pageRequest->setPage(value); }

void AppModel::setShortcutsStatus(const QMap<QString, QString> &value)
{
    publish(m_shortcutsStatus, value, &AppModel::shortcutsStatusChanged);
}

} // namespace ostrel

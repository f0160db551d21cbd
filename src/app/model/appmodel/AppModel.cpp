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
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/model/appmodel/VaultClipStore.h"
#include "app/model/permissions/PermissionController.h"
#include "app/model/preferences/SettingsStore.h"
#include "core/common/AppPaths.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/pasteboard/Pasteboard.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Workspace.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

constexpr int noticeMs = 5000;

bool systemHasFont(const QString &font, double size)
{
    Q_UNUSED(size);
    // Without a GUI application object there is no font database to ask.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    const QStringList families = QFontDatabase::families();
    return families.contains(font, Qt::CaseInsensitive);
}

// Stands in when no desktop services were given: nothing is trusted.
class NoAccessibility final : public Accessibility {
public:
    bool isTrusted() override { return false; }
    bool requestTrust() override { return false; }
    bool canCaptureScreen() override { return false; }
    void requestScreenAccess() override {}
    void checkScreenCapture(QObject *context, std::function<void(Result<int>)> done) override
    {
        QMetaObject::invokeMethod(
            context, [done] { done(0); }, Qt::QueuedConnection);
    }
    void caretRect(QObject *context, std::function<void(std::optional<QRect>)> done) override
    {
        QMetaObject::invokeMethod(
            context, [done] { done(std::nullopt); }, Qt::QueuedConnection);
    }
};

} // namespace

const QString &AppModel::selfMarker() { return PasteboardType::marker; }

AppModel::AppModel(Services services, const std::optional<QString> &selfCheckDirectory, QObject *parent)
    : QObject(parent), services_(std::move(services))
{
    if (!services_.accessibility)
        services_.accessibility = std::make_shared<NoAccessibility>();

    // 1. Initial values.
    scheduler_ = services_.scheduler ? services_.scheduler : std::make_shared<QtScheduler>();
    permissions_ = services_.makePermissions ? services_.makePermissions()
                                             : std::make_unique<PermissionController>(*services_.accessibility);
    history_ = std::make_unique<HistoryStore>(
        *this, services_.openStore ? services_.openStore : VaultClipStore::opener(services_.keyStore),
        services_.keyStore, scheduler_);
    editing_ = std::make_unique<ClipEditing>(*this, services_.alerts);
    copying_ = std::make_unique<CopyAndPaste>(*this, scheduler_, services_.workspace, services_.keys);
    previewState_ = std::make_unique<PreviewState>(*this, scheduler_, services_.linkFetcher,
                                                   services_.makePageSnapshotter ? services_.makePageSnapshotter()
                                                                                 : std::make_unique<PageSnapshotter>());
    palette_ = std::make_unique<QuickPalette>(*this);
    capture_ = std::make_unique<CaptureSession>(*this, services_.recognition, services_.urlOpener);
    pasteAvailable_ = accessibilityTrusted();

    // 2.-3. Mode and the AI state.
    selfCheck_ = selfCheckDirectory.has_value();
    AIBackends aiBackends
        = !selfCheck_ && services_.makeAIBackends ? services_.makeAIBackends() : AIBackends::refusing();
    if (!aiBackends.runInBackground && services_.runInBackground)
        aiBackends.runInBackground = services_.runInBackground;
    ai_ = std::make_unique<AIController>(selfCheck_, std::move(aiBackends));

    // 4. The pasteboard: a private one in self-check mode, so the desktop
    // clipboard is never read or written there.
    if (selfCheck_ || !services_.pasteboard)
        pasteboard_ = std::make_shared<MemoryPasteboard>();
    else
        pasteboard_ = services_.pasteboard;
    watch_ = std::make_unique<ClipboardWatch>(*this, scheduler_, services_.workspace);

    // 5. The vault folder.
    if (selfCheck_)
        directory_ = *selfCheckDirectory;
    else if (!services_.applicationDirectory.isEmpty())
        directory_ = services_.applicationDirectory;
    else
        directory_ = AppPaths::applicationDirectory();

    // 6. Preferences (defaults in self-check mode; never read or written there).
    if (!selfCheck_ && services_.settings) {
        preferences_ = services_.settings->loadPreferences();
    }

    // 7.-9. Old hot keys and the capture migration.
    migratePreferences();

    // 10. Storage: never waits for the keyring at start.
    history_->openAtStart();

    // 11. The content font.
    checkContentFont();
}

AppModel::~AppModel()
{
    // No setting is lost: a change waiting for its save is written now.
    savePendingPreferences();
    // Stop the work that calls back into the model before the members go.
    agents_.reset();
    agentBridge_.reset();
    copying_.reset();
    watch_.reset();
    noticeTask_.reset();
    capture_.reset();
    palette_.reset();
    previewState_.reset();
    editing_.reset();
    history_.reset();
}

void AppModel::migratePreferences()
{
    struct OldBinding {
        QString action;
        KeyBinding binding;
    };
    const OldBinding oldDefaults[] = {
        {QStringLiteral("ocr"), KeyBinding{19, KeyBinding::command, QStringLiteral("⌘2")}},
        {QStringLiteral("qr"), KeyBinding{18, KeyBinding::command, QStringLiteral("⌘1")}},
    };
    for (const OldBinding &old : oldDefaults) {
        const auto found = preferences_.shortcuts.constFind(old.action);
        if (found == preferences_.shortcuts.constEnd() || !(*found == old.binding))
            continue;
        Preferences next = preferences_;
        const auto fresh = KeyBinding::defaults().constFind(old.action);
        if (fresh != KeyBinding::defaults().constEnd())
            next.shortcuts.insert(old.action, *fresh);
        else
            next.shortcuts.remove(old.action);
        setPreferences(next);
    }
    const KeyBinding oldImage{21, KeyBinding::command | KeyBinding::shift, QStringLiteral("⇧⌘4")};
    const auto image = preferences_.shortcuts.constFind(QStringLiteral("image"));
    if (image != preferences_.shortcuts.constEnd() && *image == oldImage) {
        Preferences next = preferences_;
        next.shortcuts.remove(QStringLiteral("image"));
        setPreferences(next);
    }

    if (selfCheck_)
        return;
    storePreferences();
    if (services_.settings && !services_.settings->flag(SettingsStore::captureMigrationKey).value_or(false)) {
        Preferences next = preferences_;
        next.paused = false;
        setPreferences(next);
        if (!preferences_.shortcuts.contains(QStringLiteral("qr"))) {
            next = preferences_;
            next.shortcuts.insert(QStringLiteral("qr"), KeyBinding::defaults().value(QStringLiteral("qr")));
            setPreferences(next);
        }
        savePendingPreferences(); // the record before the flag that says it was migrated
        services_.settings->setFlag(SettingsStore::captureMigrationKey, true);
    }
}

void AppModel::checkContentFont()
{
    if (preferences_.font == QLatin1String("system"))
        return;
    const auto available = services_.fontAvailable ? services_.fontAvailable : systemHasFont;
    if (available(preferences_.font, preferences_.fontSize))
        return;
    Preferences next = preferences_;
    next.font = QStringLiteral("system");
    setPreferences(next);
    // Not cleared after 5 s: the next notice replaces it.
    noticeTask_.reset();
    setNotice(AppModelTexts::fontMissing);
}

// --- Preferences ------------------------------------------------------------------------

void AppModel::setPreferences(const Preferences &value)
{
    const Preferences old = preferences_;
    preferences_ = value;
    Q_EMIT preferencesChanged();
    preferencesDidChange(old);
}

QFont AppModel::contentFont() const
{
    QFont font = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
        : QFont();
    const auto available = services_.fontAvailable ? services_.fontAvailable : systemHasFont;
    if (preferences_.font != QLatin1String("system") && available(preferences_.font, preferences_.fontSize)) {
        font = QFont(preferences_.font);
        font.setWeight(QFont::Normal);
        font.setStyle(QFont::StyleNormal);
    }
    // The size is in points of the design, one to a device-independent pixel.
    if (std::isfinite(preferences_.fontSize) && preferences_.fontSize > 0)
        font.setPixelSize(std::max(1, int(std::lround(preferences_.fontSize))));
    return font;
}

void AppModel::storePreferences()
{
    preferencesSave_.reset();
    if (selfCheck_ || !services_.settings)
        return;
    services_.settings->savePreferences(preferences_);
}

void AppModel::savePendingPreferences()
{
    if (preferencesSave_)
        storePreferences();
}

void AppModel::preferencesDidChange(const Preferences &old)
{
    if (!selfCheck_ && services_.settings) {
        // Each change restarts the wait; the last value is the one written.
        preferencesSave_ = scheduler_->after(preferencesSaveDelayMs, [this] { storePreferences(); });
    }
    if ((old.ocrEnabled && !preferences_.ocrEnabled) || (old.qrEnabled && !preferences_.qrEnabled))
        capture_->cancelRecognition();
    Q_EMIT preferencesApplied();
    if (old.paused != preferences_.paused)
        watch_->skipToCurrent();
    if (old.linkPreview != preferences_.linkPreview && preferences_.linkPreview == Preferences::LinkPreview::off)
        previewState_->cancelLinkPreview();
}

// --- The names forwarded to the parts ---------------------------------------------------

const QList<Clip> &AppModel::clips() const { return history_->clips(); }

bool AppModel::commit(const QList<Clip> &list) { return history_->commit(list); }

const std::optional<QString> &AppModel::storageError() const { return history_->storageError(); }

bool AppModel::copy(Clip clip, CopyOptions options) { return copying_->copy(std::move(clip), options); }

QList<Clip> AppModel::templates() const { return editing_->templates(); }

QStringList AppModel::folders() const { return editing_->folders(); }

void AppModel::resumeWatchAfterReconnect()
{
    watch_->skipToCurrent();
    watch_->startMonitoring();
}

void AppModel::runInBackground(std::function<void()> work, std::function<void()> finished)
{
    if (services_.runInBackground)
        services_.runInBackground(std::move(work), std::move(finished));
    else
        runOnNewThread(std::move(work), std::move(finished));
}

TemplateAgentController &AppModel::agents()
{
    if (!agents_) {
        agentBridge_ = std::make_unique<AppModelAgentBridge>(*this);
        agents_ = std::make_unique<TemplateAgentController>(*agentBridge_);
    }
    return *agents_;
}

// --- Small shared helpers ---------------------------------------------------------------

bool AppModel::accessibilityTrusted() const { return services_.accessibility->isTrusted(); }

void AppModel::setPasteAvailable(bool value) { publish(pasteAvailable_, value, &AppModel::pasteAvailableChanged); }

void AppModel::flash(const QString &text)
{
    noticeTask_.reset();
    setNotice(text);
    QPointer<AppModel> self(this);
    noticeTask_ = scheduler_->after(noticeMs, [self] {
        if (self)
            self->setNotice(std::nullopt);
    });
}

void AppModel::clearNotice()
{
    noticeTask_.reset();
    setNotice(std::nullopt);
}

MemoryPasteboard *AppModel::selfCheckPasteboard() const
{
    return selfCheck_ ? dynamic_cast<MemoryPasteboard *>(pasteboard_.get()) : nullptr;
}

void AppModel::setNotice(std::optional<QString> text) { publish(notice_, std::move(text), &AppModel::noticeChanged); }

void AppModel::setRequestedPage(SettingsPage value) { publish(requestedPage_, value, &AppModel::requestedPageChanged); }

void AppModel::setShortcutsStatus(const QMap<QString, QString> &value)
{
    publish(shortcutsStatus_, value, &AppModel::shortcutsStatusChanged);
}

} // namespace ostrel

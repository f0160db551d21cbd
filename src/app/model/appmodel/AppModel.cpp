#include "app/model/appmodel/AppModel.h"

#include "app/model/agent/TemplateAgentController.h"
#include "app/model/appmodel/AppModelAgentBridge.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/VaultClipStore.h"
#include "app/model/permissions/PermissionController.h"
#include "app/model/preferences/SettingsStore.h"
#include "core/common/AppPaths.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/pasteboard/Pasteboard.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/Workspace.h"
#include "platform/pasteboard/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>

namespace ostrel {

namespace {

// Clip equality that first compares shared data by address, so the copies of
// an unchanged list (which share every buffer) compare without reading them.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

bool sameText(const QString &a, const QString &b)
{
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

bool sameClip(const Clip &a, const Clip &b)
{
    if (a.id != b.id || a.createdAt != b.createdAt || a.usedAt != b.usedAt || a.kind != b.kind
        || a.isTemplate != b.isTemplate || a.origin != b.origin || !sameText(a.text, b.text)
        || a.source != b.source || a.name != b.name || a.folder != b.folder || a.tags != b.tags
        || a.recognizedBlocks != b.recognizedBlocks)
        return false;
    if (a.originImage.has_value() != b.originImage.has_value()
        || (a.originImage && !sameBytes(*a.originImage, *b.originImage)))
        return false;
    if (a.representations.size() != b.representations.size())
        return false;
    for (qsizetype i = 0; i < a.representations.size(); ++i) {
        const Representation &x = a.representations[i];
        const Representation &y = b.representations[i];
        if (x.item != y.item || x.type != y.type || !sameBytes(x.data, y.data))
            return false;
    }
    return true;
}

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
        QMetaObject::invokeMethod(context, [done] { done(0); }, Qt::QueuedConnection);
    }
    void caretRect(QObject *context, std::function<void(std::optional<QRect>)> done) override
    {
        QMetaObject::invokeMethod(context, [done] { done(std::nullopt); }, Qt::QueuedConnection);
    }
};

} // namespace

const QString &AppModel::selfMarker() { return PasteboardType::marker; }

AppModel::AppModel(Services services, const std::optional<QString> &testDirectory, QObject *parent)
    : QObject(parent)
    , services_(std::move(services))
{
    if (!services_.accessibility)
        services_.accessibility = std::make_shared<NoAccessibility>();

    // 1. Initial values.
    scheduler_ = services_.scheduler ? services_.scheduler : std::make_shared<QtScheduler>();
    permissions_ = services_.makePermissions ? services_.makePermissions()
                                             : std::make_unique<PermissionController>(*services_.accessibility);
    pageSnapshot_ = services_.makePageSnapshotter ? services_.makePageSnapshotter()
                                                  : std::make_unique<PageSnapshotter>();
    recognitionCancellation_ = std::make_shared<RecognitionCancellation>();
    pasteAvailable_ = accessibilityTrusted();
    lastPrune_ = Clock::now();
    linkGeneration_ = QUuid::createUuid();

    // 2.-3. Mode and the AI state.
    isTest_ = testDirectory.has_value();
    ai_ = services_.makeAIService ? services_.makeAIService(isTest_) : std::make_unique<AIService>();

    // 4. The pasteboard: a private one in self-check mode, so the desktop
    // clipboard is never read or written there.
    if (isTest_ || !services_.pasteboard)
        pasteboard_ = std::make_shared<MemoryPasteboard>();
    else
        pasteboard_ = services_.pasteboard;
    lastChange_ = pasteboard_->changeCount();

    // 5. The vault folder.
    if (isTest_)
        directory_ = *testDirectory;
    else if (!services_.applicationDirectory.isEmpty())
        directory_ = services_.applicationDirectory;
    else
        directory_ = AppPaths::applicationDirectory();

    // 6. Preferences (defaults in self-check mode; never read or written there).
    if (!isTest_ && services_.settings) {
        preferences_ = services_.settings->loadPreferences();
    }

    // 7.-9. Old hot keys and the capture migration.
    migratePreferences();

    // 10. Storage: never waits for the keyring at start.
    openStore_ = services_.openStore ? services_.openStore : VaultClipStore::opener(services_.keyStore);
    openStorageAtStart();

    // 11. The content font.
    checkContentFont();
}

AppModel::~AppModel()
{
    // No setting is lost: a change waiting for its save is written now.
    savePendingPreferences();
    // Stop the work that calls back into the model before the members go.
    pasteTasks_.clear();
    timer_.reset();
    pasteboardChanges_.reset();
    noticeTask_.reset();
    hoverTask_.reset();
    recognitionTask_.reset();
    ++reconnectGeneration_;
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

    if (isTest_)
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

void AppModel::openStorageAtStart()
{
    ClipStoreRequest request;
    request.directory = directory_;
    request.allowAuthentication = false;
    if (isTest_) {
        // A fresh key that is never stored: a self-check run touches no keyring.
        auto key = SymmetricKey::random();
        if (!key) {
            setStorageError(key.error().message);
            return;
        }
        request.key = *key;
    }
    auto opened = openStore_(request);
    Result<QList<Clip>> loaded = opened ? (*opened)->load() : fail(opened.error());
    if (!loaded) {
        setStorageError(loaded.error().message);
        if (!isTest_)
            DiagnosticLog::failure(QStringLiteral("vault.open.failure"), loaded.error(), keyStoreFailure());
        return;
    }
    vault_ = std::move(*opened);
    fingerprints_.clear();
    byteCounts_.clear();
    setClips(*loaded, {}, {}, false);
    prune();
    if (!isTest_)
        DiagnosticLog::record(QStringLiteral("vault.open.success"),
                              {{QStringLiteral("records"), QString::number(clips_.size())}});
}

QMap<QString, QString> AppModel::keyStoreFailure() const
{
    const QString reason = services_.keyStore ? services_.keyStore->lastFailureReason() : QString();
    if (reason.isEmpty())
        return {};
    return {{QStringLiteral("reason"), reason}};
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

void AppModel::storePreferences()
{
    preferencesSave_.reset();
    if (isTest_ || !services_.settings)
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
    if (!isTest_ && services_.settings) {
        // Each change restarts the wait; the last value is the one written.
        preferencesSave_ = scheduler_->after(preferencesSaveDelayMs, [this] { storePreferences(); });
    }
    if ((old.ocrEnabled && !preferences_.ocrEnabled) || (old.qrEnabled && !preferences_.qrEnabled))
        cancelRecognitionHook();
    if (onPreferencesChanged)
        onPreferencesChanged();
    if (old.paused != preferences_.paused)
        lastChange_ = currentChangeCount();
    if (old.linkPreview != preferences_.linkPreview && preferences_.linkPreview == Preferences::LinkPreview::off)
        cancelLinkPreviewHook();
}

// --- Storage ----------------------------------------------------------------------------

bool AppModel::commit(const QList<Clip> &list) { return commitList(list, nullptr); }

bool AppModel::commitList(const QList<Clip> &list, const QSet<QUuid> *changed)
{
    if (!vault_ || storageError_) {
        flash(AppModelTexts::storageUnavailable);
        return false;
    }
    QHash<QUuid, qsizetype> current;
    current.reserve(clips_.size());
    for (qsizetype i = 0; i < clips_.size(); ++i)
        current.insert(clips_[i].id, i); // a repeated id: the last one counts
    QList<Clip> upsert;
    QSet<QUuid> kept;
    kept.reserve(list.size());
    for (const Clip &clip : list) {
        kept.insert(clip.id);
        const auto found = current.constFind(clip.id);
        if (found == current.constEnd()) {
            upsert.append(clip);
            continue;
        }
        if (changed && !changed->contains(clip.id))
            continue;
        if (!sameClip(clips_[*found], clip))
            upsert.append(clip);
    }
    QList<QUuid> removed;
    QSet<QUuid> seen;
    for (const Clip &clip : std::as_const(clips_)) {
        if (!kept.contains(clip.id) && !seen.contains(clip.id)) {
            removed.append(clip.id);
            seen.insert(clip.id);
        }
    }
    if (auto applied = vault_->apply(upsert, removed); !applied) {
        setStorageError(applied.error().message);
        return false;
    }
    setClips(list, upsert, removed);
    return true;
}

void AppModel::setClips(QList<Clip> list, const QList<Clip> &upserted, const QList<QUuid> &removed, bool committed)
{
    for (const Clip &clip : upserted) {
        fingerprints_.remove(clip.id);
        byteCounts_.remove(clip.id);
    }
    for (const QUuid &id : removed) {
        fingerprints_.remove(id);
        byteCounts_.remove(id);
    }
    clips_ = std::move(list);
    if (committed)
        Q_EMIT clipsCommitted(upserted, removed);
    Q_EMIT clipsChanged();
}

const QString &AppModel::fingerprintOf(const Clip &clip) const
{
    auto found = fingerprints_.find(clip.id);
    if (found == fingerprints_.end())
        found = fingerprints_.insert(clip.id, clip.fingerprint());
    return *found;
}

void AppModel::prune()
{
    QList<QUuid> dropped;
    std::vector<const Clip *> all;
    all.reserve(std::size_t(clips_.size()));
    for (const Clip &clip : std::as_const(clips_))
        all.push_back(&clip);
    const QList<Clip> result = retained(all, Clock::now(), nullptr, &dropped);
    // A change of order alone is not committed.
    if (dropped.isEmpty())
        return;
    commitKnown(result, {}, dropped);
}

void AppModel::setStorageError(std::optional<QString> error) { publish(storageError_, std::move(error), &AppModel::storageErrorChanged); }

void AppModel::reconnectStorage()
{
    if (storageConnecting_ || !storageError_ || isTest_)
        return;
    publish(storageConnecting_, true, &AppModel::storageConnectingChanged);
    const quint64 generation = ++reconnectGeneration_;

    struct Outcome {
        Result<std::unique_ptr<ClipStore>> store = fail(Error{});
        Result<QList<Clip>> clips = fail(Error{});
    };
    auto outcome = std::make_shared<Outcome>();
    ClipStoreRequest request;
    request.directory = directory_;
    request.allowAuthentication = true;
    // The keyring may prompt and wait for the user: open and load off the main thread.
    QThread *thread = QThread::create([opener = openStore_, request, outcome] {
        outcome->store = opener(request);
        outcome->clips = outcome->store ? (*outcome->store)->load() : fail(outcome->store.error());
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, outcome, generation] {
        if (generation != reconnectGeneration_)
            return; // replaced or the model is going away
        publish(storageConnecting_, false, &AppModel::storageConnectingChanged);
        if (!outcome->clips) {
            setStorageError(outcome->clips.error().message);
            DiagnosticLog::failure(QStringLiteral("vault.reconnect.failure"), outcome->clips.error(), keyStoreFailure());
            return;
        }
        const qsizetype loaded = outcome->clips->size();
        vault_ = std::move(*outcome->store);
        fingerprints_.clear();
        byteCounts_.clear();
        setClips(std::move(*outcome->clips), {}, {}, false);
        setStorageError(std::nullopt);
        publish(storageReconnected_, true, &AppModel::storageReconnectedChanged);
        prune();
        lastChange_ = currentChangeCount();
        startMonitoring();
        DiagnosticLog::record(QStringLiteral("vault.reconnect.success"),
                              {{QStringLiteral("records"), QString::number(loaded)}});
    });
    thread->start();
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

bool AppModel::accessibilityTrusted() const
{
    return services_.accessibility->isTrusted();
}

qint64 AppModel::currentChangeCount() const { return pasteboard_->changeCount(); }

void AppModel::setPasteAvailable(bool value) { publish(pasteAvailable_, value, &AppModel::pasteAvailableChanged); }

void AppModel::setClipboardIssue(std::optional<QString> issue)
{
    publish(clipboardIssue_, std::move(issue), &AppModel::clipboardIssueChanged);
}

void AppModel::setNotice(std::optional<QString> text) { publish(notice_, std::move(text), &AppModel::noticeChanged); }

void AppModel::cancelRecognitionHook() { cancelRecognition(); }

void AppModel::cancelLinkPreviewHook() { cancelLinkPreview(); }

void AppModel::setPreviewPointerActive(bool value)
{
    publish(previewPointerActive_, value, &AppModel::previewPointerActiveChanged);
}

void AppModel::setRequestedPage(SettingsPage value) { publish(requestedPage_, value, &AppModel::requestedPageChanged); }

void AppModel::requestSearchFocus()
{
    ++searchFocusRequest_;
    Q_EMIT searchFocusRequestChanged();
}

void AppModel::setPreviewPinned(bool value) { publish(previewPinned_, value, &AppModel::previewPinnedChanged); }

void AppModel::setShortcutsStatus(const QMap<QString, QString> &value)
{
    publish(shortcutsStatus_, value, &AppModel::shortcutsStatusChanged);
}

} // namespace ostrel

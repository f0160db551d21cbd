#pragma once

#include "app/model/appmodel/BackgroundWork.h"
#include "app/model/appmodel/ClipStore.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/model/preferences/Preferences.h"
#include "core/clip/Clip.h"
#include "core/clip/RetentionPolicy.h"
#include "core/pasteboard/Pasteboard.h"
#include "platform/desktop/RunningApplication.h"
#include "platform/scheduler/Scheduler.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QImage;

namespace ostrel {

class Accessibility;
class AlertPresenter;
class CaptureSession;
class LinkMetadataFetcher;
class PreviewState;
class QuickPalette;
class Recognition;
class UrlOpener;
class KeyStore;
class KeySynthesizer;
class Pasteboard;
class PermissionController;
class SettingsStore;
class TemplateAgentController;
class TemplateAgentModel;
class Workspace;

// How AppModel::copy writes a clip.
struct CopyOptions {
    bool plain = false;     // the text alone
    bool imageOnly = false; // the image alone, as PNG
    bool paste = false;     // then type the paste chord into the previous application
};

// The one model of the application: every view, panel, menu and controller
// reads it and calls it, on the main thread. It watches the clipboard, records,
// prunes and commits clips, copies them back and pastes them into the previous
// application. The quick palette (QuickPalette), the selection and preview
// (PreviewState) and screen captures (CaptureSession) are parts it owns, each
// with its own header and signals: a view includes the parts it reads.
//
// Published state has a getter and a change signal (emitted when the value
// changes). The model's own operations are spread over several sources by topic:
// AppModel.cpp (start-up, preferences, storage), AppModelRecording.cpp
// (clipboard watch, recording, notices), AppModelCopy.cpp (copy and automatic
// paste), AppModelEditing.cpp (templates, folders, deletion).
class AppModel : public QObject {
    Q_OBJECT

public:
    // The desktop services the model works through. The shell passes the real
    // backends; tests and the self-check mode pass fakes or private instances.
    struct Services {
        std::shared_ptr<Pasteboard> pasteboard;       // the desktop clipboard (not used in self-check mode)
        std::shared_ptr<Workspace> workspace;         // frontmost application, activation, modifier keys
        std::shared_ptr<KeySynthesizer> keys;         // the synthesized paste chord
        std::shared_ptr<Accessibility> accessibility; // trust for synthesized input
        std::shared_ptr<Scheduler> scheduler;         // timers; a QtScheduler when absent
        std::shared_ptr<SettingsStore> settings;      // where "preferences.v1" lives; absent: nothing stored
        std::shared_ptr<KeyStore> keyStore;           // the vault key's store (not used in self-check mode)
        ClipStoreOpener openStore;                    // absent: the encrypted vault in `directory`
        QString applicationDirectory;                 // empty: the application folder ($XDG_DATA_HOME/Ostrel)
        // Whether a content font of this name or family exists; absent: the font database.
        std::function<bool(const QString &font, double size)> fontAvailable;
        // Neighbouring features created with the model; absent: do-nothing stand-ins.
        std::function<std::unique_ptr<PageSnapshotter>()> makePageSnapshotter;
        std::function<std::unique_ptr<AIService>(bool selfCheck)> makeAIService;
        std::function<std::unique_ptr<PermissionController>()> makePermissions;
        // Text and barcode recognition; absent: every recognition fails.
        std::shared_ptr<Recognition> recognition;
        // Link metadata of previewed web addresses; absent: fetched over the network.
        std::shared_ptr<LinkMetadataFetcher> linkFetcher;
        // Opens the web address of a captured QR code; absent: the desktop's URL handler.
        std::shared_ptr<UrlOpener> urlOpener;
        // The confirmation alerts; absent: every confirmation answers "cancel".
        std::shared_ptr<AlertPresenter> alerts;
        // The one background runner (recognition, reopening the store): runs `work` on
        // a background thread, then `finished` on the main thread; absent: a new thread per job.
        BackgroundRunner runInBackground;
    };

    // `selfCheckDirectory` set: self-check mode with that folder as the vault folder.
    explicit AppModel(Services services, const std::optional<QString> &selfCheckDirectory = std::nullopt,
                      QObject *parent = nullptr);
    ~AppModel() override;

    AppModel(const AppModel &) = delete;
    AppModel &operator=(const AppModel &) = delete;

    // --- Start-up, preferences and storage ------------------------------------------------

    const Preferences &preferences() const { return preferences_; }
    // Stores the value (outside self-check mode) and runs the change handling,
    // even when it equals the current one.
    void setPreferences(const Preferences &value);

    const QList<Clip> &clips() const { return clips_; }

    // The single path by which a changed clip list reaches the store: only new
    // or changed clips and vanished ids are handed on. False when not stored.
    bool commit(const QList<Clip> &list);
    // Applies the retention rule now; commits only when the set of ids changes.
    void prune();
    // Opens the store again in the background (the keyring may ask the user).
    void reconnectStorage();

    const std::optional<QString> &storageError() const { return storageError_; }
    bool storageConnecting() const { return storageConnecting_; }
    bool storageReconnected() const { return storageReconnected_; }

    bool isSelfCheck() const { return selfCheck_; }
    const QString &directory() const { return directory_; }
    Pasteboard &pasteboard() const { return *pasteboard_; }
    PermissionController &permissions() const { return *permissions_; }
    AIService &ai() const { return *ai_; }
    // The template agent integration, created on first use.
    TemplateAgentController &agents();
    // The settings store (none in self-check mode, where nothing is stored).
    SettingsStore *settingsStore() const { return selfCheck_ ? nullptr : services_.settings.get(); }

    // The pasteboard type added with the value "1" to everything the model writes.
    static const QString &selfMarker();

    // --- Clipboard watch and recording ----------------------------------------------------

    // Starts the 0.5 s poll, and a poll at once whenever the pasteboard
    // announces another application's copy (nothing happens while it already
    // runs).
    void startMonitoring();
    bool isMonitoring() const { return bool(timer_); }
    // One tick of the watch (the timer's action, and the action on the
    // pasteboard's change notice).
    void poll();
    // De-duplicates, applies the retention rule and commits; true when the
    // history was committed with the clip in it.
    // The editing calls below take their clip by value: callers pass elements of
    // `clips()`, which a commit replaces while the call still reads its argument.
    bool addHistory(Clip clip, bool manual);
    // The retention rule from the preferences.
    RetentionPolicy policy() const;
    // Shows a notice for 5 seconds (a newer one replaces it).
    void flash(const QString &text);

    // --- Copy and automatic paste ---------------------------------------------------------

    // Writes the clip to the pasteboard (and, with `options.paste`, types the paste
    // chord into the previous application). True when the pasteboard was written.
    bool copy(Clip clip, CopyOptions options = {});
    // The PNG an image clip is exported as, or nothing when the clip has no usable image.
    static std::optional<QByteArray> exportablePNG(const Clip &clip);
    // An image as PNG bytes, or nothing for a null image or a failed encoding.
    static std::optional<QByteArray> encodedPNG(const QImage &image);
    // Writes an exported image atomically; the view chooses the path and shows the failure.
    static Result<void> writeExport(const QByteArray &png, const QString &path);

    // --- Template, folder and history editing (AppModelEditing.cpp) ------------------------

    // The templates in the saved template order.
    QList<Clip> templates() const;
    // The folder names: the saved order, then the other folders of templates.
    QStringList folders() const;
    qsizetype historyCount() const;
    bool canUndoDelete() const { return deletedClip_.has_value(); }
    // Replaces the template with the clip's id, or appends the clip; the result of commit.
    bool saveTemplate(Clip clip);
    bool moveTemplate(QUuid id, const QString &folder);
    // insertAfter absent: dropped onto the target; true/false: right after/before it.
    void reorderTemplate(QUuid moved, QUuid target, std::optional<bool> insertAfter);
    void reorderFolder(const QString &moved, const QString &target, std::optional<bool> insertAfter);
    void shiftFolder(const QString &name, int offset);
    void remove(Clip clip);
    void undoDelete();
    void clearHistory();
    // Ask first (modal), then remove or clear.
    void confirmDelete(Clip clip);
    void confirmClearHistory();

    // --- The parts, each with its own header -------------------------------------------------

    // The quick palette's search, scope, grouping and paging (QuickPalette.h).
    QuickPalette &palette() const { return *palette_; }
    // The selected clip, its preview and the link card (PreviewState.h).
    PreviewState &previewState() const { return *previewState_; }
    // Screen captures, recognition and their commits (CaptureSession.h).
    CaptureSession &capture() const { return *capture_; }

    // Runs `work` on the model's background runner, then `finished` on the main thread.
    void runInBackground(std::function<void()> work, std::function<void()> finished);

    // --- Published state ------------------------------------------------------------------

    const QString &requestedPage() const { return requestedPage_; }
    void setRequestedPage(const QString &value);
    const std::optional<QString> &notice() const { return notice_; }
    const QMap<QString, QString> &shortcutsStatus() const { return shortcutsStatus_; }
    void setShortcutsStatus(const QMap<QString, QString> &value);
    bool pasteAvailable() const { return pasteAvailable_; }
    const std::optional<QString> &clipboardIssue() const { return clipboardIssue_; }

    // The template draft open on the settings window's template page.
    std::shared_ptr<EditorDraft> settingsTemplateDraft;

    // The paste target: the application that was frontmost before a menu, panel or capture opened.
    const std::optional<RunningApplication> &previousApplication() const { return previousApplication_; }
    void setPreviousApplication(std::optional<RunningApplication> application)
    {
        previousApplication_ = std::move(application);
    }

Q_SIGNALS:
    // --- Requests to the shell (any number of listeners; the model goes on without one) ---

    // The change handling of setPreferences ran (after storing): the shell
    // applies the preferences (hot keys, status icon, appearance).
    void preferencesApplied();
    // A preview window shows this clip (or closes on nothing).
    void previewRequested(const std::optional<Clip> &clip);
    // Start a text (or, with `qr`, QR code) recognition capture, an image capture, a colour pick.
    void captureRequested(bool qr);
    void captureImageRequested();
    void captureColorRequested();
    // A toast with the outcome of an action.
    void feedbackRequested(const QString &message, bool success);
    // Open the settings window on the history page, on its current page, the template manager.
    void historyRequested();
    void settingsRequested();
    void templatesRequested();
    // Close the open panel (a paste goes to the previous application).
    void closePanelRequested();
    // Open the template editor on this clip.
    void saveTemplateRequested(const Clip &clip);

    // --- Published state -------------------------------------------------------------------
    void preferencesChanged();
    void clipsChanged();
    void requestedPageChanged();
    void noticeChanged();
    void storageErrorChanged();
    void storageConnectingChanged();
    void storageReconnectedChanged();
    void shortcutsStatusChanged();
    void pasteAvailableChanged();
    void clipboardIssueChanged();

protected:
    // Sets a published field and emits its signal when the value changed.
    template <typename T, typename U>
    void publish(T &field, U &&value, void (AppModel::*signal)())
    {
        if (field == value)
            return;
        field = std::forward<U>(value);
        Q_EMIT(this->*signal)();
    }

    // The commit behind commit(): `changed`, when given, names every id whose
    // clip may differ from the one in `clips`; the others are known to be equal
    // and are not compared again.
    bool commitList(const QList<Clip> &list, const QSet<QUuid> *changed);
    void setClips(QList<Clip> list, const QList<Clip> &upserted, const QList<QUuid> &removed);
    // The fingerprint of a clip of `clips`, computed once per content.
    const QString &fingerprintOf(const Clip &clip) const;
    // The byte count of a clip of `clips`, measured once per content.
    qint64 byteCountOf(const Clip &clip) const;
    // The retention rule of `policy()` applied to `list`, with the byte counts of
    // stored clips taken from the cache (`fresh`, when given, is not stored yet and
    // is measured). `dropped` receives the ids of the clips left out, in list order.
    QList<Clip> retained(std::span<const Clip *const> list, Timestamp now, const Clip *fresh,
                         QList<QUuid> *dropped) const;
    // Commits a list whose difference to `clips` the caller knows exactly.
    bool commitKnown(const QList<Clip> &list, const QList<Clip> &upsert, const QList<QUuid> &remove);
    void setStorageError(std::optional<QString> error);
    void storePreferences() const;
    void preferencesDidChange(const Preferences &old);
    void openStorageAtStart();
    void finishReconnect(Result<std::unique_ptr<ClipStore>> store, Result<QList<Clip>> clips);
    // The key store's reason for the latest failure, as a detail of the log.
    QMap<QString, QString> keyStoreFailure() const;
    void migratePreferences();
    void checkContentFont();
    bool accessibilityTrusted() const;
    qint64 currentChangeCount() const;
    void setPasteAvailable(bool value);
    void setClipboardIssue(std::optional<QString> issue);
    void setNotice(std::optional<QString> text);

    // Automatic paste: one waiting keystroke (two may overlap).
    struct PasteTask {
        quint64 id = 0;
        RunningApplication target;
        qint64 changeCount = 0;
        int checks = 0;
        TaskHandle next;
    };
    void pasteCopiedContent(qint64 changeCount);
    void checkPaste(quint64 taskId);
    void finishPaste(quint64 taskId);

    // --- Stored state (in the order the views and the other operations rely on) ---------

    Preferences preferences_;
    QList<Clip> clips_;
    QString requestedPage_;
    std::optional<QString> notice_;
    std::optional<QString> storageError_;
    bool storageConnecting_ = false;
    bool storageReconnected_ = false;
    std::unique_ptr<PermissionController> permissions_;
    QMap<QString, QString> shortcutsStatus_;
    bool pasteAvailable_ = false;
    std::optional<QString> clipboardIssue_;
    std::unique_ptr<TemplateAgentModel> agentBridge_;
    std::unique_ptr<TemplateAgentController> agents_;
    std::unique_ptr<AIService> ai_;
    std::optional<RunningApplication> previousApplication_;
    QString directory_;
    bool selfCheck_ = false;
    std::shared_ptr<Pasteboard> pasteboard_;
    std::unique_ptr<ClipStore> vault_;
    TaskHandle timer_;
    PasteboardSubscription pasteboardChanges_;
    qint64 lastChange_ = 0;
    Timestamp lastPrune_;
    TaskHandle noticeTask_;
    std::optional<Clip> deletedClip_;

    // Services and caches.
    Services services_;
    std::shared_ptr<Scheduler> scheduler_;
    ClipStoreOpener openStore_;
    mutable QHash<QUuid, QString> fingerprints_; // by clip id; dropped when the clip changes
    mutable QHash<QUuid, qint64> byteCounts_;    // likewise
    StaleGuard reconnect_;
    std::list<std::unique_ptr<PasteTask>> pasteTasks_;
    quint64 nextPasteTaskId_ = 0;

    // The parts (made after the services they use, gone before them).
    std::unique_ptr<PreviewState> previewState_;
    std::unique_ptr<QuickPalette> palette_;
    std::unique_ptr<CaptureSession> capture_;
};

} // namespace ostrel

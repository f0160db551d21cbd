#pragma once

#include "app/model/appmodel/ClipStore.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/model/preferences/Preferences.h"
#include "app/model/preferences/SettingsPage.h"
#include "core/clip/CollectionPage.h"
#include "core/clip/HistoryGrouping.h"
#include "core/clip/CaptureCommitGate.h"
#include "core/clip/Clip.h"
#include "core/clip/RetentionPolicy.h"
#include "core/pasteboard/Pasteboard.h"
#include "platform/desktop/RunningApplication.h"
#include "platform/linkmeta/LinkMetadataFetcher.h"
#include "platform/scheduler/Scheduler.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRectF>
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

namespace ostrel {

class Accessibility;
class AlertPresenter;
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

// The one model of the application: every view, panel, menu and controller
// reads it and calls it, on the main thread. It watches the clipboard, records,
// prunes and commits clips, copies them back and pastes them into the previous
// application, and holds the state of the quick palette and the preview.
//
// Published state has a getter and a change signal (emitted when the value
// changes). The operations are spread over several sources by topic:
// AppModel.cpp (start-up, preferences, storage), AppModelRecording.cpp
// (clipboard watch, recording, notices, filtered list), AppModelCopy.cpp
// (copy and automatic paste); editing, captures, the palette and the preview
// add their own sources.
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
        std::function<std::unique_ptr<AIService>(bool isTest)> makeAIService;
        std::function<std::unique_ptr<PermissionController>()> makePermissions;
        // Text and barcode recognition; absent: every recognition fails.
        std::shared_ptr<Recognition> recognition;
        // Link metadata of previewed web addresses; absent: fetched over the network.
        std::shared_ptr<LinkMetadataFetcher> linkFetcher;
        // Opens the web address of a captured QR code; absent: the desktop's URL handler.
        std::shared_ptr<UrlOpener> urlOpener;
        // The confirmation alerts; absent: every confirmation answers "cancel".
        std::shared_ptr<AlertPresenter> alerts;
        // Runs `work` on a background thread, then `finished` on the main thread;
        // absent: a new thread per job.
        std::function<void(std::function<void()> work, std::function<void()> finished)> runInBackground;
    };

    // `testDirectory` set: self-check mode with that folder as the vault folder.
    explicit AppModel(Services services, const std::optional<QString> &testDirectory = std::nullopt,
                      QObject *parent = nullptr);
    ~AppModel() override;

    AppModel(const AppModel &) = delete;
    AppModel &operator=(const AppModel &) = delete;

    // --- Start-up, preferences and storage ------------------------------------------------

    const Preferences &preferences() const { return preferences_; }
    // Runs the change handling, even when the value equals the current one, and
    // stores the value (outside self-check mode) once changes have paused for
    // preferencesSaveDelayMs, so a slider's ticks write the record once.
    void setPreferences(const Preferences &value);
    // Writes a change still waiting to be stored (also done when the model goes).
    void savePendingPreferences();
    bool preferencesSavePending() const { return bool(preferencesSave_); }
    static constexpr int preferencesSaveDelayMs = 500;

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

    bool isTest() const { return isTest_; }
    const QString &directory() const { return directory_; }
    Pasteboard &pasteboard() const { return *pasteboard_; }
    PermissionController &permissions() const { return *permissions_; }
    PageSnapshotter &pageSnapshot() const { return *pageSnapshot_; }
    AIService &ai() const { return *ai_; }
    // The template agent integration, created on first use.
    TemplateAgentController &agents();
    // The settings store (none in self-check mode, where nothing is stored).
    SettingsStore *settingsStore() const { return isTest_ ? nullptr : services_.settings.get(); }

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
    // The searchable list shown by the quick palette and the history views.
    QList<Clip> filtered() const;

    // --- Copy and automatic paste ---------------------------------------------------------

    // Writes the clip to the pasteboard (and, with `paste`, types the paste chord
    // into the previous application). True when the pasteboard was written.
    bool copy(Clip clip, bool plain, bool imageOnly, bool paste);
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

    // --- Capture and recognition commits (AppModelCapture.cpp) ----------------------------

    // A ticket for a screen capture that starts now (the pasteboard's change count taken).
    CaptureCommitGate::Ticket beginCapture();
    const CaptureCommitGate &captureGate() const { return captureGate_; }
    void recognize(const QImage &image, bool qr, std::optional<CaptureCommitGate::Ticket> ticket);
    void acceptRecognition(Clip clip, bool qr, const CaptureCommitGate::Ticket &ticket);
    void acceptQRCandidate(Clip clip);
    void saveAllQRCandidates();
    void saveColor(const QString &hex);
    void saveCaptureImage(const QImage &image, std::optional<CaptureCommitGate::Ticket> ticket);
    void cancelRecognition();

    // --- Quick palette state (AppModelPalette.cpp) ----------------------------------------

    // Stores the search text; a changed text resets the paging and closes an open group.
    void setQuery(const QString &text);
    void setQuickPageCapacity(int rows);
    void requestQuickKeyboardScroll();
    bool showsQuickHistoryGroups() const;
    bool showsQuickFolders() const;
    HistoryGrouping quickGrouping() const;
    CollectionPage quickCollectionPage() const;
    QList<Clip> quickItems() const;
    QList<Clip> visibleQuickItems() const;
    std::optional<Clip> selectedQuickClip() const;
    void switchQuickScope(bool templates);
    void enterHistoryGroup(std::optional<int> index);
    void leaveHistoryGroup();
    void changeHistoryPage(int index);
    void changeQuickListPage(int page);
    void enterQuickFolder(const std::optional<QString> &name);
    void leaveQuickFolder();
    void moveSelection(int step);
    void activateQuickSelection(bool plain);

    // --- Preview and link state (AppModelPreview.cpp) -------------------------------------

    // Selects a clip (or nothing) and previews it: a hover after 160 ms and only
    // while automatic preview is on; a pinned preview ignores hovers.
    void select(const std::optional<Clip> &clip, bool hover);
    void displayPreview(const std::optional<Clip> &clip);
    void fetchLink(Clip clip);
    void cancelLinkPreview();
    const QHash<QUrl, LinkMetadata> &linkCache() const { return linkCache_; }

    // --- Published state ------------------------------------------------------------------

    bool previewPointerActive() const { return previewPointerActive_; }
    void setPreviewPointerActive(bool value);
    SettingsPage requestedPage() const { return requestedPage_; }
    void setRequestedPage(SettingsPage value);
    const QString &query() const { return query_; }
    int searchFocusRequest() const { return searchFocusRequest_; }
    void requestSearchFocus();
    int quickKeyboardScrollRequest() const { return quickKeyboardScrollRequest_; }
    int quickListPage() const { return quickListPage_; }
    int quickPageCapacity() const { return quickPageCapacity_; }
    int quickHistoryPage() const { return quickHistoryPage_; }
    bool quickHistoryGroupOpen() const { return quickHistoryGroupOpen_; }
    std::optional<int> selectedHistoryGroup() const { return selectedHistoryGroup_; }
    bool templateScope() const { return templateScope_; }
    const std::optional<QString> &quickFolder() const { return quickFolder_; }
    const std::optional<QString> &selectedFolder() const { return selectedFolder_; }
    std::optional<QUuid> selectedID() const { return selectedID_; }
    const std::optional<Clip> &preview() const { return preview_; }
    bool previewPinned() const { return previewPinned_; }
    void setPreviewPinned(bool value);
    const std::optional<QString> &notice() const { return notice_; }
    const std::optional<QString> &captureIssue() const { return captureIssue_; }
    bool busy() const { return busy_; }
    const QMap<QString, QString> &shortcutsStatus() const { return shortcutsStatus_; }
    void setShortcutsStatus(const QMap<QString, QString> &value);
    const std::optional<LinkMetadata> &linkMetadata() const { return linkMetadata_; }
    bool linkLoading() const { return linkLoading_; }
    const std::optional<QString> &linkError() const { return linkError_; }
    const QList<Clip> &qrCandidates() const { return qrCandidates_; }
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

    // Sends a pointer position of the native menu's hover tracking (none ends it).
    void sendMenuPreviewPointer(std::optional<QPointF> point) { Q_EMIT menuPreviewPointer(point); }

    // --- Callbacks into the shell (each optional; the model goes on without it) -------------

    std::function<void(const Clip &, std::optional<QRectF>)> onQuickRowHover;
    std::function<void(bool)> onPreviewHover;
    std::function<void()> onPreferencesChanged;
    std::function<void()> onQuickLayoutChanged;
    std::function<void(const std::optional<Clip> &)> onPreview;
    std::function<void(bool qr)> onCapture;
    std::function<void()> onCaptureImage;
    std::function<void()> onCaptureColor;
    std::function<void(const QString &message, bool success)> onFeedback;
    std::function<void()> onHistory;
    std::function<void()> onSettings;
    std::function<void()> onRestart;
    std::function<void()> onTemplates;
    std::function<void()> onClosePanel;
    std::function<void(const Clip &)> onSaveTemplate;
    std::function<void(const Clip &)> onAI;

Q_SIGNALS:
    void preferencesChanged();
    // A commit reached the store: the clips added or changed and the ids removed,
    // emitted once `clips()` holds the new list and before clipsChanged. A list
    // loaded from the store (at start, on reconnection) emits clipsChanged alone.
    void clipsCommitted(const QList<Clip> &upserted, const QList<QUuid> &removed);
    void clipsChanged();
    void previewPointerActiveChanged();
    void menuPreviewPointer(std::optional<QPointF> point);
    void requestedPageChanged();
    void queryChanged();
    void searchFocusRequestChanged();
    void quickKeyboardScrollRequestChanged();
    void quickListPageChanged();
    void quickPageCapacityChanged();
    void quickHistoryPageChanged();
    void quickHistoryGroupOpenChanged();
    void selectedHistoryGroupChanged();
    void templateScopeChanged();
    void quickFolderChanged();
    void selectedFolderChanged();
    void selectedIDChanged();
    void previewChanged();
    void previewPinnedChanged();
    void noticeChanged();
    void storageErrorChanged();
    void storageConnectingChanged();
    void storageReconnectedChanged();
    void captureIssueChanged();
    void busyChanged();
    void shortcutsStatusChanged();
    void linkMetadataChanged();
    void linkLoadingChanged();
    void linkErrorChanged();
    void qrCandidatesChanged();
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
    // `committed`: the list comes from a commit (clipsCommitted is emitted), not a load.
    void setClips(QList<Clip> list, const QList<Clip> &upserted, const QList<QUuid> &removed, bool committed = true);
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
    // Writes the record now (a waiting save is dropped: this one replaces it).
    void storePreferences();
    void preferencesDidChange(const Preferences &old);
    void openStorageAtStart();
    // The key store's reason for the latest failure, as a detail of the log.
    QMap<QString, QString> keyStoreFailure() const;
    void migratePreferences();
    void checkContentFont();
    bool accessibilityTrusted() const;
    qint64 currentChangeCount() const;
    void setPasteAvailable(bool value);
    void setClipboardIssue(std::optional<QString> issue);
    void setNotice(std::optional<QString> text);
    void cancelRecognitionHook();
    void cancelLinkPreviewHook();
    // Editing, captures, palette and preview helpers.
    void setSelectedID(std::optional<QUuid> id);
    void setPreview(std::optional<Clip> clip);
    void clearPreviewCaches();
    bool consumeCapture(const CaptureCommitGate::Ticket &ticket);
    void setCaptureIssue(std::optional<QString> issue);
    void setBusy(bool value);
    void setQRCandidates(QList<Clip> candidates);
    void feedback(const QString &message, bool success);
    // Copies a clip made by a capture and records it, then says how that went.
    void copyAndSave(
        const Clip &clip, const QString &copiedSaved, const QString &notSaved, const QString &notCopied);
    void runInBackground(std::function<void()> work, std::function<void()> finished);
    void linkFetched(const QUrl &url, const QUuid &generation, Result<LinkPageInfo> result);
    void selectFirst(const QList<Clip> &list);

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
    bool previewPointerActive_ = false;
    SettingsPage requestedPage_ = SettingsPage::history;
    QString query_;
    int searchFocusRequest_ = 0;
    int quickKeyboardScrollRequest_ = 0;
    int quickListPage_ = 0;
    int quickPageCapacity_ = 10;
    int quickHistoryPage_ = 0;
    bool quickHistoryGroupOpen_ = false;
    std::optional<int> selectedHistoryGroup_;
    bool templateScope_ = false;
    std::optional<QString> quickFolder_;
    std::optional<QString> selectedFolder_;
    std::optional<QUuid> selectedID_;
    std::optional<Clip> preview_;
    bool previewPinned_ = false;
    std::optional<QString> notice_;
    std::optional<QString> storageError_;
    bool storageConnecting_ = false;
    bool storageReconnected_ = false;
    std::unique_ptr<PermissionController> permissions_;
    std::optional<QString> captureIssue_;
    bool busy_ = false;
    QMap<QString, QString> shortcutsStatus_;
    std::optional<LinkMetadata> linkMetadata_;
    bool linkLoading_ = false;
    std::optional<QString> linkError_;
    std::unique_ptr<PageSnapshotter> pageSnapshot_;
    QHash<QUrl, LinkMetadata> linkCache_;
    QList<Clip> qrCandidates_;
    bool pasteAvailable_ = false;
    std::optional<QString> clipboardIssue_;
    std::unique_ptr<TemplateAgentModel> agentBridge_;
    std::unique_ptr<TemplateAgentController> agents_;
    std::unique_ptr<AIService> ai_;
    std::optional<RunningApplication> previousApplication_;
    QString directory_;
    bool isTest_ = false;
    std::shared_ptr<Pasteboard> pasteboard_;
    std::unique_ptr<ClipStore> vault_;
    TaskHandle timer_;
    PasteboardSubscription pasteboardChanges_;
    qint64 lastChange_ = 0;
    Timestamp lastPrune_;
    TaskHandle noticeTask_;
    TaskHandle preferencesSave_;
    TaskHandle hoverTask_;
    QUuid linkGeneration_;
    std::optional<Clip> deletedClip_;
    CaptureCommitGate captureGate_;
    std::shared_ptr<RecognitionCancellation> recognitionCancellation_;
    TaskHandle recognitionTask_;
    std::optional<CaptureCommitGate::Ticket> qrTicket_;
    std::unique_ptr<LinkFetch> provider_;

    // Services and caches.
    Services services_;
    std::shared_ptr<Scheduler> scheduler_;
    ClipStoreOpener openStore_;
    mutable QHash<QUuid, QString> fingerprints_; // by clip id; dropped when the clip changes
    mutable QHash<QUuid, qint64> byteCounts_;    // likewise
    quint64 reconnectGeneration_ = 0;
    std::list<std::unique_ptr<PasteTask>> pasteTasks_;
    quint64 nextPasteTaskId_ = 0;
};

} // namespace ostrel

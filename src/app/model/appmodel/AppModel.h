#pragma once

#include "app/model/ai/AIBackends.h"
#include "app/model/appmodel/BackgroundWork.h"
#include "app/model/appmodel/ClipStore.h"
#include "app/model/appmodel/CopyOptions.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/model/appmodel/ShellRequests.h"
#include "app/model/preferences/Preferences.h"
#include "app/model/preferences/SettingsPage.h"
#include "core/clip/Clip.h"
#include "platform/desktop/RunningApplication.h"
#include "platform/scheduler/Scheduler.h"

#include <QFont>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

class AIController;
class Accessibility;
class AlertPresenter;
class CaptureSession;
class ClipEditing;
class ClipboardWatch;
class CopyAndPaste;
class HistoryStore;
class KeyStore;
class KeySynthesizer;
class LinkMetadataFetcher;
class MemoryPasteboard;
class Pasteboard;
class PermissionController;
class PreferenceState;
class PreviewState;
class QuickPalette;
class Recognition;
class Scheduler;
class SettingsPageRequest;
class SettingsStore;
class TemplateAgentController;
class TemplateAgentModel;
class UrlOpener;
class Workspace;

// The one model of the application: every view, panel, menu and controller
// reads it and calls it, on the main thread. It is a thin owner of its parts,
// each an object with its own header and signals (a view includes the parts it
// reads):
//
//   HistoryStore    the clips, their store, recording, retention and the commit path
//   ClipEditing     template, folder and history editing (saving, ordering, deleting)
//   ClipboardWatch  the poll of the pasteboard that records each new copy
//   CopyAndPaste    copying a clip back and the automatic paste
//   CaptureSession  screen captures, recognition and their commits
//   QuickPalette    the quick palette's search, scope, grouping and paging
//   PreviewState    the selected clip, its preview and the link card
//   PreferenceState the preferences and the content font they choose
//   SettingsPageRequest the settings page asked for, which the settings window follows
//
// The model itself stores and applies the preferences (their change handling
// in AppModel.cpp), holds the notice, the paste right and target, and the
// requests to the shell (signals).
//
// Published state has a getter and a change signal (emitted when the value changes).
class AppModel : public QObject {
    Q_OBJECT

public:
    // The desktop services the model works through. The shell passes the real
    // backends; tests and the self-check mode pass fakes or private instances.
    struct Services {
        std::shared_ptr<Pasteboard> pasteboard; // the desktop clipboard (not used in self-check mode)
        std::shared_ptr<Workspace> workspace; // frontmost application, activation, modifier keys
        std::shared_ptr<KeySynthesizer> keys; // the synthesized paste chord
        std::shared_ptr<Accessibility> accessibility; // trust for synthesized input
        std::shared_ptr<Scheduler> scheduler; // timers; a QtScheduler when absent
        std::shared_ptr<SettingsStore> settings; // where "preferences.v1" lives; absent: nothing stored
        std::shared_ptr<KeyStore> keyStore; // the vault key's store (not used in self-check mode)
        ClipStoreOpener openStore; // absent: the encrypted vault in `directory`
        QString applicationDirectory; // empty: the application folder ($XDG_DATA_HOME/Ostrel)
        // Whether a content font of this name or family exists; absent: the font database.
        std::function<bool(const QString &font, double size)> fontAvailable;
        // Neighbouring features created with the model; absent: do-nothing stand-ins.
        std::function<std::unique_ptr<PageSnapshotter>()> makePageSnapshotter;
        // The AI feature's desktop services (client, key store, launcher, settings) outside
        // the self-check mode; absent, and always in the self-check mode: backends that
        // refuse everything and count the calls made to them.
        std::function<AIBackends()> makeAIBackends;
        std::function<std::unique_ptr<PermissionController>()> makePermissions;
        // Text and barcode recognition; absent: every recognition fails.
        std::shared_ptr<Recognition> recognition;
        // Link metadata of previewed web addresses; absent: none is fetched.
        std::shared_ptr<LinkMetadataFetcher> linkFetcher;
        // Opens the web address of a captured QR code; absent: it is not opened.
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

    // --- The parts ---------------------------------------------------------------------------

    HistoryStore &history() const { return *m_history; }
    ClipEditing &editing() const { return *m_editing; }
    ClipboardWatch &watch() const { return *m_watch; }
    CopyAndPaste &copying() const { return *m_copying; }
    CaptureSession &capture() const { return *m_capture; }
    QuickPalette &palette() const { return *m_palette; }
    PreviewState &previewState() const { return *m_previewState; }

    // The names nearly every caller uses, forwarded to their part.
    const QList<Clip> &clips() const; // history().clips()
    bool commit(const QList<Clip> &list); // history().commit()
    const std::optional<QString> &storageError() const; // history().storageError()
    bool copy(Clip clip, CopyOptions options = {}); // copying().copy()
    QList<Clip> templates() const; // editing().templates()
    QStringList folders() const; // editing().folders()

    // --- Preferences and start-up -----------------------------------------------------------

    // The preferences part, for views that read and change the preferences only.
    PreferenceState &preferenceState() const { return *m_preferenceState; }
    const Preferences &preferences() const; // preferenceState().value()
    // preferenceState().set(): runs the change handling, even when the value equals the current one, and
    // stores the value (outside self-check mode) once changes have paused for
    // preferencesSaveDelayMs, so a slider's ticks write the record once.
    void setPreferences(const Preferences &value);
    // The same, the value written at once (a waiting save goes with it):
    // false, when it could not be written, leaves the preferences unchanged
    // (the caller answers the failure: the user is not told of it here).
    bool setPreferencesNow(const Preferences &value);
    // The same for a change the application makes of itself (a migration, a
    // fallback, the launch's own mark): preferences that stand in for unread
    // ones are not stored for it (PreferenceState::storable).
    void adjustPreferences(const Preferences &value);
    // Writes a change still waiting to be stored (also done when the model goes).
    void savePendingPreferences();
    bool preferencesSavePending() const { return bool(m_preferencesSave); }
    static constexpr int preferencesSaveDelayMs = 500;
    // The font of clip content (preferenceState().contentFont()).
    QFont contentFont() const;

    bool isSelfCheck() const { return m_selfCheck; }
    // Whether the AI feature is offered (its actions in the palette, the
    // library and the previews, its settings page): only in the self-check
    // mode, whose AI client refuses every request; no real service is reached.
    bool offersAI() const { return m_selfCheck; }
    // Whether a clip is offered to the AI window ("AIで処理…"): where the feature
    // is offered, for a text that is not blank (an AI job would not run on it).
    bool offersAI(const Clip &clip) const;
    const QString &directory() const { return m_directory; }
    Pasteboard &pasteboard() const { return *m_pasteboard; }
    // Self-check operation: the private pasteboard of the self-check mode, whose
    // setContents() stands for another application's copy (no marker added);
    // null outside that mode.
    MemoryPasteboard *selfCheckPasteboard() const;
    PermissionController &permissions() const { return *m_permissions; }
    // The AI feature: settings, keys, connection checks, the client and the hand-off.
    AIController &ai() const { return *m_ai; }
    // The template agent integration, created on first use.
    TemplateAgentController &agents();
    // The settings store (none in self-check mode, where nothing is stored).
    SettingsStore *settingsStore() const { return m_selfCheck ? nullptr : m_services.settings.get(); }

    // The pasteboard type added with the value "1" to everything the model writes.
    static const QString &selfMarker();

    // Runs `work` on the model's one background runner, then `finished` on the main thread.
    void runInBackground(std::function<void()> work, std::function<void()> finished);

    // --- Notices, paste right and the paste target --------------------------------------------

    // Shows a notice for 5 seconds (a newer one replaces it).
    void flash(const QString &text);
    const std::optional<QString> &notice() const { return m_notice; }
    // Self-check operation: removes the notice at once (and its pending end).
    void clearNotice();

    // Whether synthesized input is trusted (so a paste can be typed).
    bool accessibilityTrusted() const;
    bool pasteAvailable() const { return m_pasteAvailable; }
    void setPasteAvailable(bool value);
    void updatePasteAvailable() { setPasteAvailable(accessibilityTrusted()); }

    // The paste target: the application that was frontmost before a menu, panel or capture opened.
    const std::optional<RunningApplication> &previousApplication() const { return m_previousApplication; }
    void setPreviousApplication(std::optional<RunningApplication> application)
    {
        m_previousApplication = std::move(application);
    }

    // Called by the history store once the store is open again: the watch
    // skips what was copied meanwhile and starts.
    void resumeWatchAfterReconnect();
    // Called by the history store once it has read the history (at start, or
    // when the store opens later), before the limits apply to it: settings
    // that were not there are a first start's only beside an empty vault.
    void historyRead(bool empty);

    // --- Shell state ------------------------------------------------------------------------

    // The settings page asked for, for a view that follows it and reads no more of the model.
    SettingsPageRequest &pageRequest() const { return *m_pageRequest; }
    SettingsPage requestedPage() const; // pageRequest().page()
    void setRequestedPage(SettingsPage value); // pageRequest().setPage()
    const QMap<QString, QString> &shortcutsStatus() const { return m_shortcutsStatus; }
    void setShortcutsStatus(const QMap<QString, QString> &value);

    // The template draft open on the settings window's template page.
    std::shared_ptr<EditorDraft> settingsTemplateDraft;

    // --- Requests to the shell (each emits the request signal of the same meaning) ----------

    void requestCapture(bool qr) { Q_EMIT captureRequested(qr); }
    void requestImageCapture() { Q_EMIT captureImageRequested(); }
    void requestColorPick() { Q_EMIT captureColorRequested(); }
    void showFeedback(const QString &message, bool success) { Q_EMIT feedbackRequested(message, success); }
    void openHistory() { Q_EMIT historyRequested(); }
    void openSettings() { Q_EMIT settingsRequested(); }
    void openTemplates() { Q_EMIT templatesRequested(); }
    void closePanel() { Q_EMIT closePanelRequested(); }
    void saveAsTemplate(const Clip &clip) { Q_EMIT saveTemplateRequested(clip); }
    void restart() { Q_EMIT restartRequested(); }
    // These requests as callbacks, for a view that makes requests and reads no more of the model.
    ShellRequests requests();

Q_SIGNALS:
    // --- Requests to the shell (any number of listeners; the model goes on without one) ---

    // The change handling of setPreferences ran (the save is scheduled): the shell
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
    // Start the application again (the permissions page's relaunch).
    void restartRequested();

    // --- Published state -------------------------------------------------------------------
    void preferencesChanged();
    void requestedPageChanged();
    void noticeChanged();
    void shortcutsStatusChanged();
    void pasteAvailableChanged();

private:
    // Sets a published field and emits its signal when the value changed.
    template <typename T, typename U>
    void publish(T &field, U &&value, void (AppModel::*signal)())
    {
        if (field == value)
            return;
        field = std::forward<U>(value);
        Q_EMIT(this->*signal)();
    }

    // Writes the record now (a waiting save is dropped: this one replaces it).
    // Preferences that stand in for stored ones that could not be read are not
    // written: the stored record stays until the user changes a preference.
    void storePreferences();
    void preferencesDidChange(const Preferences &old);
    void migratePreferences();
    void checkContentFont();
    void setNotice(std::optional<QString> text);

    std::unique_ptr<PreferenceState> m_preferenceState;
    std::unique_ptr<SettingsPageRequest> m_pageRequest;
    std::optional<QString> m_notice;
    std::unique_ptr<PermissionController> m_permissions;
    QMap<QString, QString> m_shortcutsStatus;
    bool m_pasteAvailable = false;
    std::unique_ptr<TemplateAgentModel> m_agentBridge;
    std::unique_ptr<TemplateAgentController> m_agents;
    std::unique_ptr<AIController> m_ai;
    std::optional<RunningApplication> m_previousApplication;
    QString m_directory;
    bool m_selfCheck = false;
    bool m_started = false; // the creation's steps are done
    std::shared_ptr<Pasteboard> m_pasteboard;
    TaskHandle m_noticeTask;
    TaskHandle m_settingsToast; // a settings write that failed, told at the next turn of the event loop
    bool m_answeredWrite = false; // a settings write whose failure its caller answers (setPreferencesNow)
    TaskHandle m_preferencesSave;

    Services m_services;
    std::shared_ptr<Scheduler> m_scheduler;

    // The parts (made after the services they use, gone before them).
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<ClipEditing> m_editing;
    std::unique_ptr<ClipboardWatch> m_watch;
    std::unique_ptr<CopyAndPaste> m_copying;
    std::unique_ptr<PreviewState> m_previewState;
    std::unique_ptr<QuickPalette> m_palette;
    std::unique_ptr<CaptureSession> m_capture;
};

} // namespace ostrel

#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ostrel {

class AlertPresenter;
class AppModel;
class TemplateEditor;

// The way out. Every quit asks through requestQuit(): the guard runs (it may
// ask about unsaved templates), then the clean-up, then the event loop ends.
// It also keeps the open template editor windows it asks about, and restarts
// the program for the permissions page.
class QuitGuard : public QObject {
    Q_OBJECT
public:
    // How the relaunch starts its waiting script.
    using ProcessStarter = std::function<bool(const QString &program, const QStringList &arguments)>;

    explicit QuitGuard(std::shared_ptr<AlertPresenter> alerts, QObject *parent = nullptr);

    // The model the guard asks about (none during the launch).
    void setModel(AppModel *model) { m_model = model; }
    // Replaces how the relaunch's script starts (tests); absent: a detached
    // process with its output on the null device.
    void setProcessStarter(ProcessStarter starter) { m_startProcess = std::move(starter); }

    // Quits unless the guard keeps the application; a request while the
    // guard's alert is open is ignored.
    void requestQuit();
    // The guard: false (stay) while the user keeps an unsaved template; true
    // after the clean-up ran. Answers true at once before the model exists.
    bool applicationShouldTerminate();
    // True when the settings window holds no unsaved template draft; else it
    // comes to the front (settingsWindowWanted()), an alert says so, and the
    // answer is false.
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
    // Ends the screenshot, the recognition and the agent server; once.
    void cleanUpForQuit();
    bool cleanedUp() const { return m_cleanedUp; }

    // The template editor windows open now, in opening order (the editor
    // feature adds them; closed ones are released when another opens).
    QList<std::shared_ptr<TemplateEditor>> &editors() { return m_editors; }
    // Whether an editor window is open.
    bool editing() const;

Q_SIGNALS:
    // The settings window holds an unsaved draft: it is wanted in front.
    void settingsWindowWanted();
    // The clean-up runs (a capture under way ends).
    void cleaningUp();
    // The quit went through (the clean-up ran); the event loop ends next.
    void terminating();

private:
    std::shared_ptr<AlertPresenter> m_alerts;
    AppModel *m_model = nullptr;
    ProcessStarter m_startProcess;
    QList<std::shared_ptr<TemplateEditor>> m_editors;
    bool m_running = false;
    bool m_cleanedUp = false;
};

} // namespace ostrel

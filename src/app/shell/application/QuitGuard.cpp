#include "app/shell/application/QuitGuard.h"

#include "app/model/agent/TemplateAgentController.h"
#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/shell/application/ShellTexts.h"
#include "app/views/templates/TemplateDraft.h"
#include "app/views/templates/TemplateSaving.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>

namespace ostrel {

namespace {

// Waits for the quitting copy (its process id is $1) to end, checking every
// 0.1 s and giving up after 100 checks, then starts the executable ($2) on the
// permissions page. The id and path are arguments, never part of the script.
const QString restartScript = QStringLiteral(
    "n=0; while kill -0 \"$1\" 2>/dev/null; do n=$((n+1)); [ \"$n\" -ge 100 ] && exit 1; sleep 0.1; done; "
    "exec \"$2\" --permissions");

bool startDetached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace

QuitGuard::QuitGuard(std::shared_ptr<AlertPresenter> alerts, QObject *parent)
    : QObject(parent), m_alerts(std::move(alerts))
{}

bool QuitGuard::editing() const
{
    return std::any_of(m_editors.cbegin(), m_editors.cend(),
                       [](const std::shared_ptr<TemplateEditor> &editor) { return editor->isOpen(); });
}

void QuitGuard::requestQuit()
{
    // A request while the guard asks (its alert is open) is ignored.
    if (m_running || m_cleanedUp)
        return;
    if (applicationShouldTerminate()) {
        Q_EMIT terminating();
        QCoreApplication::quit();
    }
}

void QuitGuard::terminateWithoutQuestions()
{
    saveDraftsWithoutQuestions();
    cleanUpForQuit();
    Q_EMIT terminating();
    // Not quit(): that closes every window first, and an editor with changes
    // would ask whether to save them (and keep the application running).
    QCoreApplication::exit(0);
}

void QuitGuard::saveDraftsWithoutQuestions()
{
    if (!m_model)
        return;
    const auto keep = [](EditorDraft &draft, TemplateEditor::QuietSave outcome, const QString &where) {
        if (outcome == TemplateEditor::QuietSave::saved) {
            DiagnosticLog::record(QStringLiteral("templates.draft.saved"), {{QStringLiteral("editor"), where}});
        } else {
            DiagnosticLog::record(QStringLiteral("templates.draft.unsaved"),
                                  {{QStringLiteral("editor"), where},
                                   {QStringLiteral("reason"),
                                    outcome == TemplateEditor::QuietSave::noName ? QStringLiteral("no name")
                                                                                 : QStringLiteral("refused")}});
        }
        // Nothing asks about it any more on the way out.
        draft.setSaved(true);
    };
    if (auto *sheet = dynamic_cast<TemplateDraft *>(m_model->settingsTemplateDraft.get());
        sheet && !sheet->isSaved() && sheet->isDirty())
        keep(*sheet, TemplateSaving::storeWithoutQuestions({m_model->history(), m_model->editing()}, *sheet),
             QStringLiteral("sheet"));
    const QList<std::shared_ptr<TemplateEditor>> editors = m_editors;
    for (const std::shared_ptr<TemplateEditor> &editor : editors) {
        if (!editor || !editor->isOpen() || editor->draft().isSaved() || !editor->draft().isDirty())
            continue;
        keep(editor->draft(), editor->saveWithoutQuestions(), QStringLiteral("window"));
    }
}

bool QuitGuard::applicationShouldTerminate()
{
    if (!m_model)
        return true; // quitting during the launch
    if (m_cleanedUp)
        return true;
    m_running = true;
    const bool allowed = settingsDraftAllowsClosing() && unsavedEditorsAllowClosing();
    m_running = false;
    if (!allowed || m_cleanedUp) // a signal ended the application meanwhile
        return allowed;
    cleanUpForQuit();
    return true;
}

bool QuitGuard::settingsDraftAllowsClosing()
{
    if (!m_model || !m_model->settingsTemplateDraft || !m_model->settingsTemplateDraft->isDirty())
        return true;
    Q_EMIT settingsWindowWanted();
    if (m_alerts)
        m_alerts->run(Alert{ShellTexts::draftOpenMessage,
                            ShellTexts::draftOpenInformative,
                            {ShellTexts::okButton},
                            std::nullopt,
                            AlertKind::warning});
    return false;
}

bool QuitGuard::unsavedEditorsAllowClosing()
{
    // A copy: saving or discarding closes an editor, which may leave the list.
    const QList<std::shared_ptr<TemplateEditor>> editors = m_editors;
    for (const std::shared_ptr<TemplateEditor> &editor : editors) {
        if (!editor || !editor->isOpen() || editor->draft().isSaved() || !editor->draft().isDirty())
            continue;
        editor->bringToFront();
        std::optional<int> answer;
        if (m_alerts)
            answer = m_alerts->run(Alert{ShellTexts::saveChangesMessage,
                                         ShellTexts::saveChangesInformative,
                                         {ShellTexts::saveButton, ShellTexts::discardButton, ShellTexts::backButton},
                                         1,
                                         AlertKind::question});
        if (m_cleanedUp)
            return false;
        if (answer == 0) {
            if (!editor->save())
                return false;
        } else if (answer == 1) {
            // Closing the window too: an editor left open but marked saved
            // would lose later typing at the next quit without a question.
            editor->discard();
        } else {
            return false;
        }
    }
    return true;
}

void QuitGuard::cleanUpForQuit()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    Q_EMIT cleaningUp();
    if (!m_model)
        return;
    // Answers a request waiting for this thread at once, then ends the
    // server's connections: nothing waits for an agent's deadline.
    m_model->agents().shutdown();
}

void QuitGuard::restartForPermissions()
{
    if (!m_model || m_model->isSelfCheck() || m_model->history().storageConnecting())
        return;
    if (!settingsDraftAllowsClosing() || !unsavedEditorsAllowClosing())
        return;
    const QStringList arguments{QStringLiteral("-c"), restartScript, QStringLiteral("Ostrel-restart"),
                                QString::number(QCoreApplication::applicationPid()),
                                QCoreApplication::applicationFilePath()};
    const bool started = m_startProcess ? m_startProcess(QStringLiteral("/bin/sh"), arguments)
                                        : startDetached(QStringLiteral("/bin/sh"), arguments);
    if (!started) {
        m_model->flash(ShellTexts::restartFailed);
        return;
    }
    requestQuit();
}

} // namespace ostrel

/*
 * Manages which desktop application receives a handed-off prompt, and launches it. Outside the
 * self-check mode the chosen entry path is loaded from and stored to settings under storageKey.
 * installedApplications probes a fixed table of desktop-file IDs through the launcher. choices
 * appends the user's own pick when the table does not yield it. open reports once through its
 * completion: by a zero-delay timer when nothing is launched, and by the launcher's callback
 * otherwise.
 */
#include "app/model/ai/AIHandoffController.h"

#include "app/model/ai/AISettings.h"
#include "core/ai/AITexts.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace ostrel {

const QList<AIHandoffController::KnownApplication> &AIHandoffController::knownApplications()
{
    // Built once, on first use. An application's IDs are tried in the listed order.
    static const QList<KnownApplication> known{
        {QStringLiteral("ChatGPT"), {QStringLiteral("com.openai.chat.desktop")}},
        {QStringLiteral("Claude"),
         {QStringLiteral("com.anthropic.claudefordesktop.desktop"), QStringLiteral("claude-desktop.desktop")}},
        {QStringLiteral("LM Studio"),
         {QStringLiteral("ai.elementlabs.lmstudio.desktop"), QStringLiteral("lm-studio.desktop"),
          QStringLiteral("lmstudio.desktop")}},
        {QStringLiteral("Ollama"), {QStringLiteral("com.ollama.ollama.desktop")}},
    };
    return known;
}

AIHandoffController::AIHandoffController(bool isTest, std::shared_ptr<AppLauncher> launcher,
                                         std::shared_ptr<AISettings> settings, QObject *parent)
    : QObject(parent), m_isTest(isTest), m_launcher(std::move(launcher)), m_settings(std::move(settings))
{
    // Without a settings backend the path stays empty, which means copy only.
    if (!m_isTest && m_settings)
        m_applicationPath = m_settings->string(storageKey).value_or(QString());
}

void AIHandoffController::setApplicationPath(const QString &path)
{
    const bool changed = path != m_applicationPath;
    m_applicationPath = path;
    // Stored even when unchanged; an empty path is stored as well.
    if (!m_isTest && m_settings)
        m_settings->setString(storageKey, path);
    if (changed)
        Q_EMIT applicationPathChanged();
}

QList<DesktopApplication> AIHandoffController::installedApplications() const
{
    QList<DesktopApplication> found;
    if (m_isTest || !m_launcher)
        return found;
    for (const KnownApplication &known : knownApplications()) {
        for (const QString &id : known.desktopIds) {
            if (std::optional<DesktopApplication> entry = m_launcher->find(id)) {
                found.append(*entry);
                // Stops at the first ID found, so an application installed under several IDs is
                // listed once.
                break;
            }
        }
    }
    return found;
}

QList<DesktopApplication> AIHandoffController::choices() const
{
    QList<DesktopApplication> list = installedApplications();
    // An empty path means copy only, so nothing is appended.
    if (m_applicationPath.isEmpty())
        return list;
    for (const DesktopApplication &entry : list) {
        if (entry.path == m_applicationPath)
            return list;
    }
    // The user's own choice is listed even when its file is gone.
    list.append(DesktopApplication{m_applicationPath, displayName(m_applicationPath)});
    return list;
}

QList<DesktopApplication> AIHandoffController::pickableApplications() const
{
    if (m_isTest || !m_launcher)
        return {};
    return m_launcher->installed();
}

QString AIHandoffController::displayName(const QString &path) const
{
    if (!m_isTest && m_launcher) {
        if (std::optional<DesktopApplication> entry = m_launcher->describe(path))
            return entry->name;
    }
    // Falls back to the file name without its last suffix; for example "/x/a.b.desktop" gives
    // "a.b".
    return QFileInfo(path).completeBaseName();
}

bool AIHandoffController::chooseApplication(const QString &path)
{
    if (m_isTest || !m_launcher || path.isEmpty())
        return false;
    // The path is stored only when it is not this application's own entry and the launcher can
    // describe it.
    if (m_launcher->isOwnEntry(path) || !m_launcher->describe(path))
        return false;
    setApplicationPath(path);
    return true;
}

void AIHandoffController::open(std::function<void(const QString &notice)> completion)
{
    // Defers the report to a later event-loop turn. The controller is the context, so the report
    // is dropped if the controller is destroyed first.
    const auto later = [this](std::function<void(const QString &)> report, QString notice) {
        QTimer::singleShot(0, this, [report = std::move(report), notice = std::move(notice)] { report(notice); });
    };
    // Nothing is launched here: the notice only says the prompt was copied.
    if (m_isTest || m_applicationPath.isEmpty() || !m_launcher) {
        later(std::move(completion), AITexts::handoffCopied);
        return;
    }
    QPointer<AIHandoffController> self(this);
    m_launcher->launch(m_applicationPath, [self, completion = std::move(completion)](LaunchOutcome outcome) {
        // No completion runs if the controller was destroyed during the launch.
        if (!self)
            return;
        switch (outcome) {
        case LaunchOutcome::launched: completion(AITexts::handoffOpened); break;
        case LaunchOutcome::missing: completion(AITexts::handoffMissing); break;
        // Refused and failed launches share one notice.
        case LaunchOutcome::refused:
        case LaunchOutcome::failed: completion(AITexts::handoffFailed); break;
        }
    });
}

} // namespace ostrel

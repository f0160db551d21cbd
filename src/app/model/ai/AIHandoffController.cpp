#include "app/model/ai/AIHandoffController.h"

#include "app/model/ai/AISettings.h"
#include "core/ai/AITexts.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace ostrel {

const QList<AIHandoffController::KnownApplication> &AIHandoffController::knownApplications()
{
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
    : QObject(parent), isTest_(isTest), launcher_(std::move(launcher)), settings_(std::move(settings))
{
    if (!isTest_ && settings_)
        applicationPath_ = settings_->string(storageKey).value_or(QString());
}

void AIHandoffController::setApplicationPath(const QString &path)
{
    const bool changed = path != applicationPath_;
    applicationPath_ = path;
    if (!isTest_ && settings_)
        settings_->setString(storageKey, path);
    if (changed)
        Q_EMIT applicationPathChanged();
}

QList<DesktopApplication> AIHandoffController::installedApplications() const
{
    QList<DesktopApplication> found;
    if (isTest_ || !launcher_)
        return found;
    for (const KnownApplication &known : knownApplications()) {
        for (const QString &id : known.desktopIds) {
            if (std::optional<DesktopApplication> entry = launcher_->find(id)) {
                found.append(*entry);
                break;
            }
        }
    }
    return found;
}

QList<DesktopApplication> AIHandoffController::choices() const
{
    QList<DesktopApplication> list = installedApplications();
    if (applicationPath_.isEmpty())
        return list;
    for (const DesktopApplication &entry : list) {
        if (entry.path == applicationPath_)
            return list;
    }
    // The user's own choice is listed even when its file is gone.
    list.append(DesktopApplication{applicationPath_, displayName(applicationPath_)});
    return list;
}

QList<DesktopApplication> AIHandoffController::pickableApplications() const
{
    if (isTest_ || !launcher_)
        return {};
    return launcher_->installed();
}

QString AIHandoffController::displayName(const QString &path) const
{
    if (!isTest_ && launcher_) {
        if (std::optional<DesktopApplication> entry = launcher_->describe(path))
            return entry->name;
    }
    return QFileInfo(path).completeBaseName();
}

bool AIHandoffController::chooseApplication(const QString &path)
{
    if (isTest_ || !launcher_ || path.isEmpty())
        return false;
    if (launcher_->isOwnEntry(path) || !launcher_->describe(path))
        return false;
    setApplicationPath(path);
    return true;
}

void AIHandoffController::open(std::function<void(const QString &notice)> completion)
{
    const auto later = [this](std::function<void(const QString &)> report, QString notice) {
        QTimer::singleShot(0, this, [report = std::move(report), notice = std::move(notice)] { report(notice); });
    };
    if (isTest_ || applicationPath_.isEmpty() || !launcher_) {
        later(std::move(completion), AITexts::handoffCopied);
        return;
    }
    QPointer<AIHandoffController> self(this);
    launcher_->launch(applicationPath_, [self, completion = std::move(completion)](LaunchOutcome outcome) {
        if (!self)
            return;
        switch (outcome) {
        case LaunchOutcome::launched: completion(AITexts::handoffOpened); break;
        case LaunchOutcome::missing: completion(AITexts::handoffMissing); break;
        case LaunchOutcome::refused:
        case LaunchOutcome::failed: completion(AITexts::handoffFailed); break;
        }
    });
}

} // namespace ostrel

#pragma once

#include "platform/launcher/AppLauncher.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace ostrel {

class AISettings;

// The hand-off of a prompt to a desktop AI application: the chosen application
// (its desktop entry's path; "" means copy only), the known AI applications
// that are installed, and opening the chosen one. The caller copies the prompt
// before it calls open(). Outside the self-check mode the path is stored under
// "ai.handoff.application"; in it nothing is read, stored or launched.
class AIHandoffController : public QObject {
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("ai.handoff.application");

    // A known AI application: its name and the desktop-file IDs it is installed under.
    struct KnownApplication {
        QString name;
        QStringList desktopIds;
    };
    // ChatGPT, Claude, LM Studio, Ollama, in this order.
    static const QList<KnownApplication> &knownApplications();

    AIHandoffController(bool isTest, std::shared_ptr<AppLauncher> launcher, std::shared_ptr<AISettings> settings,
                        QObject *parent = nullptr);

    bool isTest() const { return m_isTest; }
    const QString &applicationPath() const { return m_applicationPath; }
    // Publishes the path; stores it outside the self-check mode (also "").
    void setApplicationPath(const QString &path);

    // The known applications found, in table order (computed on every call;
    // empty in the self-check mode).
    QList<DesktopApplication> installedApplications() const;
    // installedApplications(), followed by the chosen application when it is not among them.
    QList<DesktopApplication> choices() const;
    // What "アプリを選ぶ…" offers: every installed application entry (empty in
    // the self-check mode).
    QList<DesktopApplication> pickableApplications() const;
    // The display name of an entry (its Name, else the file's stem).
    QString displayName(const QString &path) const;
    // The user picked an entry (from the list or a file chooser on *.desktop):
    // this application's own entry, or a path that is not an application
    // entry, changes nothing (false).
    bool chooseApplication(const QString &path);

    // Opens the chosen application and reports the notice exactly once, later.
    void open(std::function<void(const QString &notice)> completion);

Q_SIGNALS:
    void applicationPathChanged();

private:
    const bool m_isTest;
    std::shared_ptr<AppLauncher> m_launcher;
    std::shared_ptr<AISettings> m_settings;
    QString m_applicationPath;
};

} // namespace ostrel

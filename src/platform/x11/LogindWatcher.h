#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace ostrel {

// Watches systemd-logind for the moments the user leaves the desktop: the
// computer about to sleep (Manager.PrepareForSleep(true)) and this session
// giving up the seat (its Active property turning false) or being locked
// (Session.Lock). Everything is asynchronous; signals arrive on the main thread.
// Without logind on the bus nothing is ever emitted.
class LogindWatcher : public QObject {
    Q_OBJECT
public:
    // `service` is the bus name of logind (tests run a stand-in on the session bus).
    explicit LogindWatcher(const QDBusConnection &bus,
                           const QString &service = QStringLiteral("org.freedesktop.login1"),
                           QObject *parent = nullptr);

    // The object path of this session once known (empty before).
    QString sessionPath() const { return m_sessionPath; }

Q_SIGNALS:
    void sleeping();
    void sessionResignedActive();
    // The session's object path was found and its signals are watched.
    void sessionWatched();

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onSessionLock();
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void watchSession(const QString &path);

    QDBusConnection m_bus;
    QString m_service;
    QString m_sessionPath;
};

} // namespace ostrel

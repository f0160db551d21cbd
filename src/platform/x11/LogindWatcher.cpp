/*
 * Reports when the user leaves the desktop by listening to logind over D-Bus. The constructor
 * subscribes to the manager's PrepareForSleep signal at once, then asks asynchronously for this
 * session's object path. Only when that reply arrives does watchSession subscribe to the session's
 * Lock signal and its PropertiesChanged signal. The three slots turn these into sleeping() or
 * sessionResignedActive(). Each D-Bus signal reaches its slot through the QObject event loop that
 * owns this object.
 */
#include "platform/x11/LogindWatcher.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace ostrel {

namespace {
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
} // namespace

LogindWatcher::LogindWatcher(const QDBusConnection &bus, const QString &service, QObject *parent)
    : QObject(parent), m_bus(bus), m_service(service)
{
    // On a disconnected bus nothing is subscribed and the session is never looked up, so no signal
    // is ever emitted.
    if (!m_bus.isConnected())
        return;
    m_bus.connect(m_service, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                  SLOT(onPrepareForSleep(bool)));

    // This session: by its id when the login set one, else by this process.
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    // The method name and the argument pushed below must agree: GetSession takes the string id,
    // and GetSessionByPID takes a 32-bit process id.
    QDBusMessage call = sessionId.isEmpty()
        ? QDBusMessage::createMethodCall(m_service, managerPath, managerInterface, QStringLiteral("GetSessionByPID"))
        : QDBusMessage::createMethodCall(m_service, managerPath, managerInterface, QStringLiteral("GetSession"));
    if (sessionId.isEmpty())
        call << quint32(QCoreApplication::applicationPid());
    else
        call << sessionId;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        // The watcher is still emitting finished, so it is deleted later rather than at once.
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        // An error reply leaves sessionPath empty, and the session's Lock and Active changes are
        // then never watched.
        if (reply.isValid())
            watchSession(reply.value().path());
    });
}

void LogindWatcher::watchSession(const QString &path)
{
    // Only the first non-empty path is kept, so a repeated call cannot connect the session signals
    // twice.
    if (path.isEmpty() || !m_sessionPath.isEmpty())
        return;
    m_sessionPath = path;
    m_bus.connect(m_service, path, sessionInterface, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
    m_bus.connect(m_service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    Q_EMIT sessionWatched();
}

void LogindWatcher::onPrepareForSleep(bool start)
{
    if (start)
        Q_EMIT sleeping();
}

void LogindWatcher::onSessionLock() { Q_EMIT sessionResignedActive(); }

void LogindWatcher::onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    if (interface != sessionInterface)
        return;
    const auto active = changed.constFind(QStringLiteral("Active"));
    // A change without an Active key is ignored, and Active turning true emits nothing.
    if (active != changed.constEnd() && !active->toBool())
        Q_EMIT sessionResignedActive();
}

} // namespace ostrel

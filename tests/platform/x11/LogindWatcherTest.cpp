/*
 * Tests LogindWatcher against a fake logind manager that each test process exports on the session
 * bus under its own service name. SetUp exports the fake at the manager's object path, claims the
 * name and clears XDG_SESSION_ID. TearDown releases both. Each test builds a watcher on that name,
 * waits until it reports the session path the fake hands out, then drives it with manager and
 * session signals and counts what it reports.
 */
#include "platform/x11/LogindWatcher.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Every lookup answers with this path, and emitSessionSignal sends from it, so the session signals
// come from the session the watcher was given.
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_37");

// A stand-in for logind's manager object on the session bus.
class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Counts calls to either lookup slot; the first test expects one call once the session is
    // known.
    int lookups = 0;

public Q_SLOTS:
    QDBusObjectPath GetSessionByPID(uint) { return lookup(); }
    QDBusObjectPath GetSession(const QString &) { return lookup(); }

Q_SIGNALS:
    void PrepareForSleep(bool start);

private:
    QDBusObjectPath lookup()
    {
        ++lookups;
        return QDBusObjectPath(sessionPath);
    }
};

class LogindWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            OSTREL_SKIP_WITHOUT_SERVICE() << "needs a session bus (run through `make test`)";
        // The process id keeps test processes running side by side on one session bus from
        // claiming the same name.
        service = QStringLiteral("org.ostrel.test.logind.p%1").arg(QCoreApplication::applicationPid());
        // Signals are exported too, so emitting PrepareForSleep on this object sends it over the
        // bus.
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(bus.registerService(service));
        qunsetenv("XDG_SESSION_ID");
    }
    void TearDown() override
    {
        if (!bus.isConnected())
            return;
        bus.unregisterService(service);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    }

    void emitSessionSignal(const QString &interface, const QString &name, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createSignal(sessionPath, interface, name);
        message.setArguments(arguments);
        ASSERT_TRUE(bus.send(message));
    }

    // Starts unconnected; TearDown checks isConnected, so a test skipped for want of a bus
    // unregisters nothing.
    QDBusConnection bus{QString()};
    QString service;
    FakeLogindManager manager;
};

TEST_F(LogindWatcherTest, SleepAndLeavingTheSessionAreReported)
{
    LogindWatcher watcher(bus, service);
    int sleeps = 0;
    int resigned = 0;
    QObject::connect(&watcher, &LogindWatcher::sleeping, [&] { ++sleeps; });
    QObject::connect(&watcher, &LogindWatcher::sessionResignedActive, [&] { ++resigned; });
    ASSERT_TRUE(test::waitUntil([&] { return watcher.sessionPath() == sessionPath; }));
    EXPECT_EQ(manager.lookups, 1);

    // In this order, a watcher that also counted waking would reach 2 by the final check.
    Q_EMIT manager.PrepareForSleep(false); // waking up is not a departure
    Q_EMIT manager.PrepareForSleep(true);
    ASSERT_TRUE(test::waitUntil([&] { return sleeps == 1; }));

    const QString session = QStringLiteral("org.freedesktop.login1.Session");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    // Only the change to false and the later Lock count, raising resigned to 1 and then 2.
    emitSessionSignal(properties, QStringLiteral("PropertiesChanged"),
                      {session, QVariantMap{{QStringLiteral("Active"), true}}, QStringList()});
    emitSessionSignal(properties, QStringLiteral("PropertiesChanged"),
                      {session, QVariantMap{{QStringLiteral("Active"), false}}, QStringList()});
    ASSERT_TRUE(test::waitUntil([&] { return resigned == 1; }));
    emitSessionSignal(session, QStringLiteral("Lock"), {});
    ASSERT_TRUE(test::waitUntil([&] { return resigned == 2; }));
    EXPECT_EQ(sleeps, 1);
}

TEST_F(LogindWatcherTest, WithoutLogindNothingHappens)
{
    LogindWatcher watcher(bus, QStringLiteral("org.ostrel.test.absent"));
    // A later watcher of a present service finds its session after the absent
    // one's lookup has been refused.
    LogindWatcher later(bus, service);
    // The 30-second deadline leaves room for that refusal to come first.
    ASSERT_TRUE(test::waitUntil([&] { return later.sessionPath() == sessionPath; }, 30000));
    EXPECT_TRUE(watcher.sessionPath().isEmpty());
}

} // namespace
} // namespace ostrel

#include "LogindWatcherTest.moc"

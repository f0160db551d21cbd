/*
 * Helpers for tests: environment checks, polling the event loop until a condition holds, draining
 * the global thread pool, and running code in a child process under the nobody account.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::test {

bool hasX11Display()
{
    // The GUI test main switches to offscreen unless a test asked for xcb and a
    // display exists; core tests that talk to X directly only need DISPLAY.
    return !qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("xcb")) == QLatin1String("xcb");
}

bool servicesRequired() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The short sleep keeps the loop from spinning when no events are pending.
        QThread::msleep(2);
    }
    return true;
}

bool settleBackgroundWork(int timeoutMs)
{
    if (!QThreadPool::globalInstance()->waitForDone(timeoutMs))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

int runAsUnprivilegedChild(const std::function<int()> &body)
{
    if (geteuid() != 0)
        return -1;
    const passwd *nobody = getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (setgid(gid) != 0 || setuid(uid) != 0)
            _exit(125);
        _exit(body());
    }
    int status = 0;
    // Retries the wait whenever it fails, for example when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}

} // namespace ostrel::test

#include "X11TestSupport.h"

#include "TestSupport.h"
#include "platform/x11/QtX11Connection.h"
#include "platform/x11/X11Workspace.h"

#include <QElapsedTimer>

#include <QStandardPaths>

namespace ostrel::test {

namespace {
// A window manager sets _NET_SUPPORTING_WM_CHECK on the root window to a
// window of its own; the property can outlive a window manager that ended, so
// the window must still exist.
bool windowManagerPresent()
{
    const QList<uint32_t> check = QtX11Connection::cardinals(
        QtX11Connection::root(), QtX11Connection::atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
    return !check.isEmpty() && QtX11Connection::windowExists(check.first());
}
} // namespace

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

WindowManager::WindowManager()
{
    if (windowManagerPresent()) {
        m_running = true;
        return;
    }
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        m_problem = QStringLiteral("openbox is not installed");
        return;
    }
    m_process.setProgram(openbox);
    m_process.setArguments({QStringLiteral("--sm-disable")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_problem = QStringLiteral("openbox did not start");
        return;
    }
    m_running = waitUntil(windowManagerPresent, 10000);
    if (!m_running)
        m_problem = QStringLiteral("openbox did not take the display");
}

WindowManager::~WindowManager()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool makeActive(quint64 window)
{
    // A window mapped without user input is not focused by the window manager
    // (it has no user time), so ask as a pager would, again until the window
    // manager has taken the window.
    X11Workspace workspace;
    const RunningApplication application{0, {}, {}, window};
    QElapsedTimer sinceRequest;
    return waitUntil([&] {
        if (QtX11Connection::activeWindow() == window)
            return true;
        if (!sinceRequest.isValid() || sinceRequest.elapsed() > 200) {
            workspace.activate(application);
            sinceRequest.start();
        }
        return false;
    });
}

HeldKey::HeldKey(const QString &key) : m_key(key)
{
    m_held = xdotool({QStringLiteral("keydown"), m_key});
}

HeldKey::~HeldKey()
{
    if (m_held)
        xdotool({QStringLiteral("keyup"), m_key});
}

} // namespace ostrel::test

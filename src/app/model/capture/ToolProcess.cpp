/*
 * Wraps one QProcess at a time: start launches the child with its signal setup done between fork
 * and exec, collect drains both pipes into capped buffers, and the finished handler packs them
 * into an Outcome for `done`. A non-null m_process marks a run; it is cleared before `done` is
 * called, so the callback may start another run, while stop and the destructor disconnect the
 * process first so `done` can no longer fire.
 */
#include "app/model/capture/ToolProcess.h"

#include <QProcess>
#include <QTimer>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace ostrel {

ToolProcess::ToolProcess(qsizetype outputLimit, QObject *parent) : QObject(parent), m_outputLimit(outputLimit) {}

ToolProcess::~ToolProcess()
{
    // Clearing `done` and disconnecting first keeps the finished handler from running on a
    // half-destroyed object while the child is waited for below.
    if (!m_process)
        return;
    m_done = nullptr;
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // Blocks the main thread: up to killDelayMs for SIGTERM to work, then as long again after
        // SIGKILL.
        if (!m_process->waitForFinished(killDelayMs)) {
            m_process->kill();
            m_process->waitForFinished(killDelayMs);
        }
    }
    delete m_process;
}

bool ToolProcess::start(const QString &program, const QStringList &arguments, std::function<void(Outcome)> done,
                        QString *error)
{
    if (m_process) {
        if (error)
            *error = QStringLiteral("a tool is already running");
        return false;
    }
    m_output.clear();
    m_errors.clear();
    m_done = std::move(done);
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // A limit of 0 means the standard output is never wanted, so it goes to the null device
    // instead of being read and dropped.
    if (m_outputLimit == 0)
        m_process->setStandardOutputFile(QProcess::nullDevice());
    // The application's pid is taken before fork so the child can compare it with its own parent
    // after the death signal is armed.
    const pid_t parent = ::getpid();
    m_process->setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl armed the signal; then no SIGKILL would ever come,
        // so the child ends itself.
        if (::getppid() != parent)
            ::_exit(127); // the application is already gone
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        // Signals ignored or blocked in the application stay so across exec; default actions and
        // an empty mask let the SIGTERM sent by stop() end the tool.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] { collect(false); });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] { collect(true); });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus exitStatus) {
        // Drains whatever is still in both pipes so the Outcome holds all kept output and errors.
        collect(false);
        collect(true);
        Outcome outcome;
        outcome.crashed = exitStatus == QProcess::CrashExit;
        // Qt reports the signal's number as the exit code of a crash.
        outcome.status = outcome.crashed ? 128 + exitCode : exitCode;
        outcome.output = std::exchange(m_output, {});
        outcome.errors = std::exchange(m_errors, {});
        // The QProcess is deleted later since this runs inside its own signal, and m_process is
        // cleared before the callback so a new start from it is accepted.
        m_process->deleteLater();
        m_process = nullptr;
        if (auto callback = std::exchange(m_done, nullptr))
            callback(std::move(outcome));
    });
    m_process->start(QIODevice::ReadOnly);
    // Blocks up to five seconds; on failure the process is disconnected and deleted at once and
    // `done` is dropped, so no callback follows a false return.
    if (!m_process->waitForStarted(5000)) {
        if (error)
            *error = m_process->errorString();
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning)
            m_process->kill();
        delete m_process;
        m_process = nullptr;
        m_done = nullptr;
        return false;
    }
    return true;
}

bool ToolProcess::isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }

qint64 ToolProcess::processId() const { return m_process ? m_process->processId() : 0; }

void ToolProcess::stop()
{
    // Cleared even when no child runs, so a pending `done` can never be called after stop.
    m_done = nullptr;
    if (!m_process)
        return;
    // Detached at once, so this object can start a new child while the old one is still ending.
    QProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // The child outlives this object until it ended, then deletes itself; should
    // the application end first, the parent-death signal ends the child.
    process->setParent(nullptr);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    // The process is the timer's context, so once it has finished and deleted itself the pending
    // SIGKILL is dropped.
    QTimer::singleShot(killDelayMs, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void ToolProcess::collect(bool errorChannel)
{
    if (!m_process)
        return;
    QByteArray &buffer = errorChannel ? m_errors : m_output;
    const qsizetype limit = errorChannel ? errorLimit : m_outputLimit;
    // read() takes from the current read channel, so it is switched to the channel being
    // collected.
    m_process->setReadChannel(errorChannel ? QProcess::StandardError : QProcess::StandardOutput);
    // Everything available is read even past the limit, so the pipe keeps draining and the child
    // never blocks on a full pipe; only the first bytes are kept.
    while (m_process->bytesAvailable() > 0) {
        const QByteArray chunk = m_process->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        // Example: limit 64, buffer at 60 bytes, a 10-byte chunk appends its first 4; later chunks
        // are read and dropped.
        if (buffer.size() < limit)
            buffer.append(chunk.left(limit - buffer.size()));
    }
}

} // namespace ostrel

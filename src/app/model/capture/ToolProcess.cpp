#include "app/model/capture/ToolProcess.h"

#include <QProcess>
#include <QTimer>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace ostrel {

ToolProcess::ToolProcess(qsizetype outputLimit, QObject *parent) : QObject(parent), outputLimit_(outputLimit) {}

ToolProcess::~ToolProcess()
{
    if (!process_)
        return;
    done_ = nullptr;
    process_->disconnect(this);
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(killDelayMs)) {
            process_->kill();
            process_->waitForFinished(killDelayMs);
        }
    }
    delete process_;
}

bool ToolProcess::start(const QString &program, const QStringList &arguments, std::function<void(Outcome)> done,
                        QString *error)
{
    if (process_) {
        if (error)
            *error = QStringLiteral("a tool is already running");
        return false;
    }
    output_.clear();
    errors_.clear();
    done_ = std::move(done);
    process_ = new QProcess(this);
    process_->setProgram(program);
    process_->setArguments(arguments);
    process_->setStandardInputFile(QProcess::nullDevice());
    if (outputLimit_ == 0)
        process_->setStandardOutputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process_->setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127); // the application is already gone
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
    connect(process_, &QProcess::readyReadStandardOutput, this, [this] { collect(false); });
    connect(process_, &QProcess::readyReadStandardError, this, [this] { collect(true); });
    connect(process_, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus exitStatus) {
        collect(false);
        collect(true);
        Outcome outcome;
        outcome.crashed = exitStatus == QProcess::CrashExit;
        // Qt reports the signal's number as the exit code of a crash.
        outcome.status = outcome.crashed ? 128 + exitCode : exitCode;
        outcome.output = std::exchange(output_, {});
        outcome.errors = std::exchange(errors_, {});
        process_->deleteLater();
        process_ = nullptr;
        if (auto callback = std::exchange(done_, nullptr))
            callback(std::move(outcome));
    });
    process_->start(QIODevice::ReadOnly);
    if (!process_->waitForStarted(5000)) {
        if (error)
            *error = process_->errorString();
        process_->disconnect(this);
        if (process_->state() != QProcess::NotRunning)
            process_->kill();
        delete process_;
        process_ = nullptr;
        done_ = nullptr;
        return false;
    }
    return true;
}

bool ToolProcess::isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

qint64 ToolProcess::processId() const { return process_ ? process_->processId() : 0; }

void ToolProcess::stop()
{
    done_ = nullptr;
    if (!process_)
        return;
    QProcess *process = std::exchange(process_, nullptr);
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
    QTimer::singleShot(killDelayMs, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void ToolProcess::collect(bool errorChannel)
{
    if (!process_)
        return;
    QByteArray &buffer = errorChannel ? errors_ : output_;
    const qsizetype limit = errorChannel ? errorLimit : outputLimit_;
    process_->setReadChannel(errorChannel ? QProcess::StandardError : QProcess::StandardOutput);
    while (process_->bytesAvailable() > 0) {
        const QByteArray chunk = process_->read(64 * 1024);
        if (chunk.isEmpty())
            break;
        if (buffer.size() < limit)
            buffer.append(chunk.left(limit - buffer.size()));
    }
}

} // namespace ostrel

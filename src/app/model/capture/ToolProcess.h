#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;

namespace ostrel {

// One run of the capture tool as a child process. The child dies with this
// process (its parent-death signal is SIGKILL, set between fork and exec, and a
// child whose parent already went away exits at once), starts with the default
// action for SIGTERM, and writes into bounded buffers: at most `outputLimit`
// bytes of its standard output and `errorLimit` of its standard error are kept.
// `done` is called once on the main thread when the child ended by itself;
// never after stop(). Main thread only.
class ToolProcess : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        bool crashed = false; // ended by a signal
        int status = 0; // the exit status, or 128 + the signal's number when it crashed
        QByteArray output;
        QByteArray errors;
    };
    static constexpr qsizetype errorLimit = 64 * 1024;
    static constexpr int killDelayMs = 1000;

    ToolProcess(qsizetype outputLimit, QObject *parent = nullptr);
    // Stops a running child and waits for it (at most killDelayMs before SIGKILL).
    ~ToolProcess() override;

    // Starts the child; false (with `error` set) when it could not be started.
    bool start(const QString &program, const QStringList &arguments, std::function<void(Outcome)> done, QString *error);
    bool isRunning() const;
    qint64 processId() const;
    // Ends the child without calling `done`: SIGTERM now, SIGKILL after
    // killDelayMs when it still runs. Returns at once; the child is reaped later.
    void stop();

private:
    void collect(bool errorChannel);

    qsizetype m_outputLimit;
    QProcess *m_process = nullptr;
    std::function<void(Outcome)> m_done;
    QByteArray m_output;
    QByteArray m_errors;
};

} // namespace ostrel

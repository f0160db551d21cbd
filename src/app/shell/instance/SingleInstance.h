#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace ostrel {

// One running copy per user. The first copy holds an exclusive lock on
// "instance.lock" in the user's private runtime folder and listens on
// "instance.sock" beside it; a later copy finds the lock taken, sends the one
// message "activate" and quits. Only the same user's processes are heard
// (the peer's uid is checked on both sides), and nothing but "activate" is
// accepted.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary, // this process holds the lock and listens
        secondary, // another copy runs; it was asked to activate
        unguarded, // the runtime folder is unusable: runs without the guard
    };

    // `folder` empty: "ostrel" in the runtime folder ($XDG_RUNTIME_DIR when it is
    // private, else "/tmp/ostrel-<uid>").
    explicit SingleInstance(const QString &folder = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or, when another copy holds it, asks that copy to activate.
    // The wait for the other copy is bounded (one second).
    Role acquire();

    QString folder() const { return m_folder; }
    QString lockPath() const;
    QString socketPath() const;
    // Why the role is `unguarded` (for the log).
    QString problem() const { return m_problem; }

    static QString defaultFolder();
    static inline const QByteArray activateMessage = QByteArrayLiteral("activate\n");

Q_SIGNALS:
    // Another copy was started and asked this one to come forward.
    void activateRequested();

private:
    bool prepareFolder();
    void onConnection();
    bool sendActivate();

    QString m_folder;
    QString m_problem;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

} // namespace ostrel

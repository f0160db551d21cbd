#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace ostrel {

// One running copy per user. The first copy holds an exclusive lock on
// "instance.lock" in each of two private folders, which no other user can
// create or replace: the application folder and the user's runtime folder,
// where it also listens on "instance.sock". A later copy finds a lock taken,
// sends the one message "activate" and quits. Only the same user's processes
// are heard (the peer's uid is checked on both sides), and nothing but
// "activate" is accepted.
//
// Either folder may be unusable: the runtime folder taken by another user
// (with no XDG_RUNTIME_DIR it is "/tmp/ostrel-<uid>", which anyone may create
// first), or the application folder a link or not the user's. The lock in the
// other folder still decides, so a second copy never runs; without the
// runtime folder it only cannot bring the first one forward (socketProblem()
// says why). Only when neither folder can hold a lock does a copy run unguarded.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary, // this process holds the lock (and listens unless socketProblem() says why not)
        secondary, // another copy holds the lock; it was asked to activate when it listens
        unguarded, // no lock can be taken at all (neither folder is usable): problem() says why
    };

    // `lockFolder` empty: the application folder ($XDG_DATA_HOME/Ostrel).
    // `socketFolder` empty: "ostrel" in the runtime folder ($XDG_RUNTIME_DIR
    // when it is private, else "/tmp/ostrel-<uid>").
    explicit SingleInstance(const QString &lockFolder = QString(), const QString &socketFolder = QString(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or, when another copy holds it, asks that copy to activate.
    // The wait for the other copy is bounded (one second).
    Role acquire();

    QString lockFolder() const { return m_lockFolder; }
    QString socketFolder() const { return m_socketFolder; }
    QString lockPath() const; // the lock in the application folder (the other is in the socket folder)
    QString socketPath() const;
    // Why the role is `unguarded` (for the log); empty otherwise.
    QString problem() const { return m_problem; }
    // Why the activation socket is not used (by the primary: not listening; by
    // a secondary: the first copy could not be asked); empty when it is.
    QString socketProblem() const { return m_socketProblem; }

    static QString defaultSocketFolder();
    static inline const QString lockName = QStringLiteral("instance.lock");
    static inline const QString socketName = QStringLiteral("instance.sock");
    static inline const QByteArray activateMessage = QByteArrayLiteral("activate\n");

Q_SIGNALS:
    // Another copy was started and asked this one to come forward.
    void activateRequested();

private:
    // The locked descriptor of "instance.lock" in `folder`, or -1 (and why, or
    // `heldElsewhere` when another copy holds it).
    static int lockIn(const QString &folder, bool &heldElsewhere, QString &problem);
    void releaseLocks();
    bool prepareSocketFolder();
    void listen();
    void onConnection();
    void sendActivate();

    QString m_lockFolder;
    QString m_socketFolder;
    QString m_problem;
    QString m_socketProblem;
    int m_lockFd = -1; // in the application folder
    int m_socketLockFd = -1; // in the socket folder
    QLocalServer *m_server = nullptr;
};

} // namespace ostrel

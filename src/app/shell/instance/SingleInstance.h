#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace ostrel {

// One running copy per user. The first copy holds an exclusive lock on
// "instance.lock" in the private application folder, which no other user can
// create or replace, and listens on "instance.sock" in the user's runtime
// folder; a later copy finds the lock taken, sends the one message "activate"
// and quits. Only the same user's processes are heard (the peer's uid is
// checked on both sides), and nothing but "activate" is accepted.
//
// The runtime folder can be taken by another user (with no XDG_RUNTIME_DIR it
// is "/tmp/ostrel-<uid>", which anyone may create first): then the socket is
// not opened, but the lock still decides, so a second copy never runs; it only
// cannot bring the first one forward. socketProblem() says why.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary, // this process holds the lock (and listens unless socketProblem() says why not)
        secondary, // another copy holds the lock; it was asked to activate when it listens
        unguarded, // the lock cannot be taken at all (the application folder is unusable): problem() says why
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
    QString lockPath() const;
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
    bool takeLock(bool &heldElsewhere);
    bool prepareSocketFolder();
    void listen();
    void onConnection();
    void sendActivate();

    QString m_lockFolder;
    QString m_socketFolder;
    QString m_problem;
    QString m_socketProblem;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

} // namespace ostrel

/*
 * Keeps one running copy per user by taking exclusive flock locks on a lock file, first in the
 * application folder and then in the socket folder. acquire() decides the role. If a lock is found
 * held elsewhere, this copy releases whatever it took and sends the activate message over a local
 * socket. If it holds any lock, it is primary and then listens. If it holds none, it runs
 * unguarded and reports the joined reasons. The primary's server accepts only same-uid peers and
 * exactly the activate bytes, then emits activateRequested(). Each lock lasts as long as its open
 * descriptor, which releaseLocks() and the destructor close.
 */
#include "app/shell/instance/SingleInstance.h"

#include "core/common/AppPaths.h"
#include "core/vault/PrivateStorage.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

// Per-connection read bound: reading stops one byte past this, so an overlong message is seen and
// rejected.
constexpr int maxMessage = 64;
constexpr int waitMs = 1000;

// Linux peer credentials; a failed or short query counts as a different user.
bool peerIsSameUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return length == sizeof credentials && credentials.uid == ::geteuid();
}

// A private folder of ours: a real directory (not a link), owned by us, 0700.
bool isPrivateFolder(const QByteArray &path)
{
    // lstat does not follow a final symlink, so a link to a private folder is refused.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

SingleInstance::SingleInstance(const QString &lockFolder, const QString &socketFolder, QObject *parent)
    : QObject(parent), m_lockFolder(lockFolder.isEmpty() ? AppPaths::applicationDirectory() : lockFolder),
      m_socketFolder(socketFolder.isEmpty() ? defaultSocketFolder() : socketFolder)
{}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        QFile::remove(socketPath());
    }
    releaseLocks();
}

// Example: with the runtime folder "/tmp" and uid 1000 this is "/tmp/ostrel-1000"; otherwise it is
// "ostrel" under the runtime folder.
QString SingleInstance::defaultSocketFolder()
{
    const QString runtime = AppPaths::runtimeDirectory();
    if (runtime == QLatin1String("/tmp"))
        return QStringLiteral("/tmp/ostrel-%1").arg(::geteuid());
    return runtime + QStringLiteral("/ostrel");
}

QString SingleInstance::lockPath() const { return m_lockFolder + QLatin1Char('/') + lockName; }

QString SingleInstance::socketPath() const { return m_socketFolder + QLatin1Char('/') + socketName; }

int SingleInstance::lockIn(const QString &folder, bool &heldElsewhere, QString &problem)
{
    heldElsewhere = false;
    const QString path = folder + QLatin1Char('/') + lockName;
    const QByteArray lock = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symlink as the last path part; O_CREAT with 0600 creates a missing
    // file.
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = QStringLiteral("cannot open %1: %2").arg(path, systemError(errno));
        return -1;
    }
    struct stat info {};
    // The open file must be a regular file of this user with a single link; its mode is then
    // forced to 0600 whatever it was.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1
        || ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        problem = QStringLiteral("%1 is not a plain file of this user").arg(path);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // Only EWOULDBLOCK means another copy holds the lock, and then problem stays empty.
        heldElsewhere = error == EWOULDBLOCK;
        if (!heldElsewhere)
            problem = QStringLiteral("cannot lock %1: %2").arg(path, systemError(error));
        return -1;
    }
    return fd;
}

bool SingleInstance::prepareSocketFolder()
{
    const QByteArray path = QFile::encodeName(m_socketFolder);
    // An existing folder is accepted here and left to isPrivateFolder to judge.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        m_socketProblem = QStringLiteral("cannot create %1: %2").arg(m_socketFolder, systemError(errno));
        return false;
    }
    if (!isPrivateFolder(path)) {
        m_socketProblem = QStringLiteral("%1 is not a private folder of this user").arg(m_socketFolder);
        return false;
    }
    return true;
}

SingleInstance::Role SingleInstance::acquire()
{
    // Every usable place is locked, the same places in the same order by each
    // copy: two copies that can both use one of them never both run.
    QStringList problems;
    bool heldElsewhere = false;
    // The application folder is checked as the store checks it: ours alone.
    if (auto folder = PrivateStorage::directory(m_lockFolder); !folder) {
        problems
            << QStringLiteral("%1 is not a private folder of this user: %2").arg(m_lockFolder, folder.error().message);
    } else {
        QString problem;
        m_lockFd = lockIn(m_lockFolder, heldElsewhere, problem);
        if (!problem.isEmpty())
            problems << problem;
    }
    // When the application lock is held elsewhere, the socket folder is not touched; otherwise its
    // lock is tried whether the first lock succeeded or failed.
    if (!heldElsewhere) {
        if (prepareSocketFolder()) {
            QString problem;
            m_socketLockFd = lockIn(m_socketFolder, heldElsewhere, problem);
            if (!problem.isEmpty())
                problems << problem;
        } else {
            problems << m_socketProblem;
        }
    }
    if (heldElsewhere) {
        // A lock already taken in the application folder is given up. Earlier socket errors are
        // cleared, so socketProblem() reports only the activation attempt.
        releaseLocks();
        m_socketProblem.clear();
        sendActivate();
        return Role::secondary;
    }
    // A lock in either folder is enough to be primary.
    if (m_lockFd < 0 && m_socketLockFd < 0) {
        m_problem = problems.join(QStringLiteral("; "));
        return Role::unguarded;
    }
    // A failed listen still leaves this copy primary, with socketProblem() set.
    listen();
    return Role::primary;
}

void SingleInstance::releaseLocks()
{
    for (int *fd : {&m_lockFd, &m_socketLockFd}) {
        if (*fd >= 0)
            ::close(*fd); // releases the lock
        *fd = -1;
    }
}

void SingleInstance::listen()
{
    if (!prepareSocketFolder())
        return;
    // We hold the lock, so a socket file left there belongs to a copy that ended.
    QFile::remove(socketPath());
    m_server = new QLocalServer(this);
    // UserAccessOption restricts the socket file to its owner.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_socketProblem = QStringLiteral("cannot listen on %1: %2").arg(socketPath(), m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Every accepted socket deletes itself on disconnect.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Shared, so the readyRead handler keeps the bytes received so far between reads.
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QLocalSocket> guard(socket);
        // A peer that never finishes its message is dropped after the wait.
        QTimer::singleShot(waitMs, socket, [guard] {
            if (guard)
                guard->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            // Example: "acti" followed by "vate\n" builds the nine-byte message across two reads.
            // A buffer that is no longer a prefix of the message, including one longer than it, is
            // aborted.
            buffer->append(socket->read(maxMessage + 1 - buffer->size()));
            if (!activateMessage.startsWith(*buffer)) { // anything but "activate" ends the connection
                socket->abort();
                return;
            }
            // Only the complete message emits the signal; a partial prefix waits for more bytes or
            // for the timeout.
            if (*buffer == activateMessage) {
                socket->disconnectFromServer();
                Q_EMIT activateRequested();
            }
        });
    }
}

// Each failure only records socketProblem; the role stays secondary either way.
void SingleInstance::sendActivate()
{
    // Never connect through a folder someone else controls.
    if (!isPrivateFolder(QFile::encodeName(m_socketFolder))) {
        m_socketProblem = QStringLiteral("%1 is not a private folder of this user").arg(m_socketFolder);
        return;
    }
    QLocalSocket socket;
    // The connect and the write each wait at most waitMs, so an unresponsive primary holds this
    // copy up for about a second per step.
    socket.connectToServer(socketPath(), QIODevice::WriteOnly);
    if (!socket.waitForConnected(waitMs)) {
        m_socketProblem = QStringLiteral("cannot connect to %1: %2").arg(socketPath(), socket.errorString());
        return;
    }
    // The listening side must be the same user too.
    if (!peerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        m_socketProblem = QStringLiteral("%1 belongs to another user").arg(socketPath());
        return;
    }
    socket.write(activateMessage);
    if (!socket.waitForBytesWritten(waitMs))
        m_socketProblem = QStringLiteral("cannot write to %1: %2").arg(socketPath(), socket.errorString());
    socket.disconnectFromServer();
}

} // namespace ostrel

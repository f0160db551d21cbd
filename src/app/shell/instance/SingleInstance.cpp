#include "app/shell/instance/SingleInstance.h"

#include "core/common/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

constexpr int maxMessage = 64;
constexpr int waitMs = 1000;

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
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder.isEmpty() ? defaultFolder() : folder)
{}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close();
        QFile::remove(socketPath());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString SingleInstance::defaultFolder()
{
    const QString runtime = AppPaths::runtimeDirectory();
    if (runtime == QLatin1String("/tmp"))
        return QStringLiteral("/tmp/ostrel-%1").arg(::geteuid());
    return runtime + QStringLiteral("/ostrel");
}

QString SingleInstance::lockPath() const { return m_folder + QStringLiteral("/instance.lock"); }

QString SingleInstance::socketPath() const { return m_folder + QStringLiteral("/instance.sock"); }

bool SingleInstance::prepareFolder()
{
    const QByteArray path = QFile::encodeName(m_folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        m_problem = QStringLiteral("cannot create %1: %2").arg(m_folder, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (!isPrivateFolder(path)) {
        m_problem = QStringLiteral("%1 is not a private folder of this user").arg(m_folder);
        return false;
    }
    return true;
}

SingleInstance::Role SingleInstance::acquire()
{
    if (!prepareFolder())
        return Role::unguarded;
    const QByteArray lock = QFile::encodeName(lockPath());
    m_lockFd = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        m_problem = QStringLiteral("cannot open %1: %2").arg(lockPath(), QString::fromLocal8Bit(strerror(errno)));
        return Role::unguarded;
    }
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(m_lockFd);
        m_lockFd = -1;
        if (error != EWOULDBLOCK) {
            m_problem = QStringLiteral("cannot lock %1: %2").arg(lockPath(), QString::fromLocal8Bit(strerror(error)));
            return Role::unguarded;
        }
        sendActivate();
        return Role::secondary;
    }
    // We hold the lock, so a socket file left there belongs to a copy that ended.
    QFile::remove(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_problem = QStringLiteral("cannot listen on %1: %2").arg(socketPath(), m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return Role::primary; // still the one copy; a later copy just quits without activating us
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return Role::primary;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QLocalSocket> guard(socket);
        // A peer that never finishes its message is dropped after the wait.
        QTimer::singleShot(waitMs, socket, [guard] {
            if (guard)
                guard->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->read(maxMessage + 1 - buffer->size()));
            if (!activateMessage.startsWith(*buffer)) { // anything but "activate" ends the connection
                socket->abort();
                return;
            }
            if (*buffer == activateMessage) {
                socket->disconnectFromServer();
                Q_EMIT activateRequested();
            }
        });
    }
}

bool SingleInstance::sendActivate()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(), QIODevice::WriteOnly);
    if (!socket.waitForConnected(waitMs))
        return false;
    // The listening side must be the same user too.
    if (!peerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(activateMessage);
    const bool written = socket.waitForBytesWritten(waitMs);
    socket.disconnectFromServer();
    return written;
}

} // namespace ostrel

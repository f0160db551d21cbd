#include "core/agent/AgentSocket.h"

#include "core/common/AppPaths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ostrel {

namespace {

using Failure = AgentSocket::Failure;

std::unexpected<Error> failWith(Failure failure) { return fail(AgentSocket::error(failure)); }

// Closes a descriptor when it leaves scope.
class Fd {
public:
    explicit Fd(int fd = -1) : value(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&other) noexcept : value(other.release()) {}
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            value = other.release();
        }
        return *this;
    }
    int get() const { return value; }
    bool valid() const { return value >= 0; }
    int release()
    {
        const int fd = value;
        value = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (value >= 0)
            ::close(value);
        value = fd;
    }

private:
    int value;
};

QByteArray pathBytes(const QString &path) { return QFile::encodeName(path); }

QString childPath(const QString &directory, const QString &name)
{
    QString base = directory;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + name;
}

Result<sockaddr_un> address(const QString &path, socklen_t &length)
{
    const QByteArray bytes = pathBytes(path);
    if (bytes.size() + 1 > AgentSocket::maxAddressPath || bytes.contains('\0') || bytes.isEmpty())
        return failWith(Failure::unsafeEndpoint);
    sockaddr_un record{};
    record.sun_family = AF_UNIX;
    std::memcpy(record.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(bytes.size()) + 1);
    return record;
}

bool ownerOnly(const struct stat &info) { return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0; }

} // namespace

Error AgentSocket::error(Failure failure) { return Error{errorDomain, static_cast<int>(failure), QString()}; }

std::optional<AgentSocket::Failure> AgentSocket::failureOf(const Error &error)
{
    if (error.domain != errorDomain || error.code < 0 || error.code > static_cast<int>(Failure::invalidMessage))
        return std::nullopt;
    return static_cast<Failure>(error.code);
}

QString AgentSocket::name(Failure failure)
{
    switch (failure) {
    case Failure::unavailable: return QStringLiteral("unavailable");
    case Failure::unsafeEndpoint: return QStringLiteral("unsafeEndpoint");
    case Failure::timeout: return QStringLiteral("timeout");
    case Failure::invalidMessage: return QStringLiteral("invalidMessage");
    }
    return QString();
}

QString AgentSocket::directory()
{
    const QString runtime = AppPaths::runtimeDirectory();
    if (runtime == QLatin1String("/tmp"))
        return QStringLiteral("/tmp/ostrel-agent-%1").arg(::geteuid());
    return runtime + QStringLiteral("/ostrel-agent");
}

std::uint64_t AgentSocket::nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

bool AgentSocket::Peer::connected() const
{
    // A full close of the other end shows as POLLHUP; a shutdown of its
    // sending side only as POLLRDHUP, and such a client still reads.
    pollfd probe{fd, POLLRDHUP, 0};
    if (::poll(&probe, 1, 0) < 0)
        return true;
    return (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

// ---- shared steps ----

Result<void> AgentSocket::Detail::prepare(int fd)
{
    const int fdFlags = ::fcntl(fd, F_GETFD);
    if (fdFlags < 0 || ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) < 0)
        return failWith(Failure::unavailable);
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) < 0)
        return failWith(Failure::unavailable);
    // Linux has no per-socket SIGPIPE switch: every send passes MSG_NOSIGNAL.
    return {};
}

Result<void> AgentSocket::Detail::verifyPeer(int fd)
{
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof(peer)
        || peer.uid != ::geteuid())
        return failWith(Failure::unsafeEndpoint);
    return {};
}

Result<void> AgentSocket::Detail::wait(int fd, short events, std::uint64_t deadline, int cancelFd)
{
    for (;;) {
        const std::uint64_t now = nowNs();
        if (now >= deadline)
            return failWith(Failure::timeout);
        const std::uint64_t leftMs = (deadline - now) / 1'000'000ULL;
        const int timeoutMs = static_cast<int>(std::min<std::uint64_t>(leftMs, 4'999)) + 1;
        pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        const int count = ::poll(fds, cancelFd >= 0 ? 2 : 1, timeoutMs);
        if (count < 0) {
            if (errno == EINTR)
                continue; // the deadline is checked again at the top
            return failWith(Failure::timeout);
        }
        if (count == 0)
            continue; // one poll waits 5 s at most: the deadline decides at the top
        // What the socket can do now is still done after a cancel; only a
        // wait for more ends.
        if (fds[0].revents & events)
            return {};
        return failWith(Failure::unavailable);
    }
}

Result<QByteArray> AgentSocket::Detail::read(int fd, qsizetype count, std::uint64_t deadline, int cancelFd)
{
    QByteArray bytes(count, '\0');
    qsizetype filled = 0;
    while (filled < count) {
        if (auto ready = wait(fd, POLLIN, deadline, cancelFd); !ready)
            return fail(ready.error());
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<size_t>(count - filled));
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return failWith(Failure::unavailable);
        }
        if (got == 0)
            return failWith(Failure::unavailable);
        filled += got;
    }
    return bytes;
}

Result<quint32> AgentSocket::Detail::payloadLength(const char prefix[4])
{
    const auto *p = reinterpret_cast<const unsigned char *>(prefix);
    const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    if (length == 0 || length > static_cast<quint32>(maxPayload))
        return failWith(Failure::invalidMessage);
    return length;
}

Result<QByteArray> AgentSocket::Detail::receive(int fd, std::uint64_t deadline, int cancelFd)
{
    auto prefix = read(fd, 4, deadline, cancelFd);
    if (!prefix)
        return fail(prefix.error());
    auto length = payloadLength(prefix->constData());
    if (!length)
        return fail(length.error());
    return read(fd, static_cast<qsizetype>(*length), deadline, cancelFd);
}

Result<QByteArray> AgentSocket::Detail::frame(const QByteArray &payload)
{
    if (payload.isEmpty() || payload.size() > maxPayload)
        return failWith(Failure::invalidMessage);
    const auto n = static_cast<quint32>(payload.size());
    QByteArray bytes;
    bytes.reserve(payload.size() + 4);
    bytes.append(static_cast<char>((n >> 24) & 0xff));
    bytes.append(static_cast<char>((n >> 16) & 0xff));
    bytes.append(static_cast<char>((n >> 8) & 0xff));
    bytes.append(static_cast<char>(n & 0xff));
    bytes.append(payload);
    return bytes;
}

Result<void> AgentSocket::Detail::send(const QByteArray &payload, int fd, std::uint64_t deadline, int cancelFd)
{
    auto bytes = frame(payload);
    if (!bytes)
        return fail(bytes.error());
    qsizetype written = 0;
    while (written < bytes->size()) {
        if (auto ready = wait(fd, POLLOUT, deadline, cancelFd); !ready)
            return fail(ready.error());
        const ssize_t put
            = ::send(fd, bytes->constData() + written, static_cast<size_t>(bytes->size() - written), MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return failWith(Failure::unavailable);
        }
        if (put == 0)
            return failWith(Failure::unavailable);
        written += put;
    }
    return {};
}

Result<void> AgentSocket::Detail::privateDirectory(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(QLatin1Char('/')))
        return failWith(Failure::unsafeEndpoint);
    // Create what is missing, one component at a time, owner-only.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        struct stat info {};
        if (::lstat(pathBytes(current).constData(), &info) == 0)
            continue;
        if (errno != ENOENT)
            return failWith(Failure::unsafeEndpoint);
        if (::mkdir(pathBytes(current).constData(), 0700) != 0 && errno != EEXIST)
            return failWith(Failure::unsafeEndpoint);
    }
    Fd folder(::open(pathBytes(clean).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return failWith(Failure::unsafeEndpoint);
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || ::fchmod(folder.get(), 0700) != 0)
        return failWith(Failure::unsafeEndpoint);
    return {};
}

// ---- client ----

Result<QByteArray> AgentSocket::request(const QByteArray &payload, const QString &directory)
{
    struct stat info {};
    if (::lstat(pathBytes(directory).constData(), &info) != 0 || !S_ISDIR(info.st_mode) || !ownerOnly(info))
        return failWith(Failure::unsafeEndpoint);
    const QString socketPath = childPath(directory, socketName);
    if (::lstat(pathBytes(socketPath).constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || !ownerOnly(info))
        return failWith(Failure::unavailable);

    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return failWith(Failure::unavailable);
    if (auto prepared = Detail::prepare(fd.get()); !prepared)
        return fail(prepared.error());
    const std::uint64_t connectDeadline = nowNs() + connectionBudgetNs;

    socklen_t length = 0;
    auto record = address(socketPath, length);
    if (!record)
        return fail(record.error());
    // A full listen backlog makes a non-blocking Unix connect fail with
    // EAGAIN on Linux: keep trying until the deadline, as a client queued in
    // the backlog would wait.
    int connected = ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*record), length);
    while (connected != 0 && (errno == EAGAIN || errno == EINTR)) {
        if (nowNs() >= connectDeadline)
            return failWith(Failure::timeout);
        ::poll(nullptr, 0, 10);
        connected = ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*record), length);
    }
    if (connected != 0) {
        if (errno != EINPROGRESS)
            return failWith(Failure::unavailable);
        if (auto ready = Detail::wait(fd.get(), POLLOUT, connectDeadline); !ready)
            return fail(ready.error());
        int pending = 0;
        socklen_t size = sizeof(pending);
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0)
            return failWith(Failure::unavailable);
    }
    // Connected means queued: the server's deadline for this connection ends
    // before this one (see Server), so a request it evaluates is answered to a
    // client that still waits.
    const std::uint64_t deadline = nowNs() + clientReplyBudgetNs;
    if (auto peer = Detail::verifyPeer(fd.get()); !peer)
        return fail(peer.error());
    if (auto sent = Detail::send(payload, fd.get(), deadline); !sent)
        return fail(sent.error());
    return Detail::receive(fd.get(), deadline);
}

// ---- server ----

namespace {

// The server's deadline for a connection falls this long before the client's
// at the latest, for the reply's way through the socket.
constexpr std::uint64_t replySlackNs = 500'000'000ULL;
// Where the kernel keeps no scheduler accounts (see busyNs), the accept thread
// looks at the backlog this often while idle, so the moment it last saw it
// empty is never older than this.
constexpr int idleCheckMs = 250;
// The CPU time of a running thread is brought up to date only at the
// scheduler's ticks: its accounts may lag by this much at most.
constexpr std::uint64_t accountsLagNs = 50'000'000ULL;

// The time the calling thread has spent on a CPU or waiting for one, in ns
// (the first two fields of /proc/thread-self/schedstat); 0 where the kernel
// does not keep these accounts. The rest of its time it slept.
std::uint64_t busyNs()
{
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return 0;
    return running + waiting;
}

} // namespace

struct AgentSocket::Server::State {
    struct Connection {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    Fd listener;
    Fd lock;
    Fd stopEvent; // readable once stop() was called; never read
    Fd doneEvent; // a connection thread finished (a slot is free)
    QString socketPath;
    Handler handler;
    std::thread acceptor;
    std::list<Connection> connections; // the accept thread's alone

    void acceptLoop(std::uint64_t listening);
    void reapFinished(bool all);
    void serveOne(int connection, std::uint64_t requestDeadline, std::uint64_t deadline);
};

AgentSocket::Server::Server() = default;

AgentSocket::Server::~Server() { stop(); }

bool AgentSocket::Server::isListening() const { return state != nullptr; }

Result<void> AgentSocket::Server::start(const QString &directory, Handler handler)
{
    if (state)
        return {};
    if (auto folder = Detail::privateDirectory(directory); !folder)
        return fail(folder.error());

    auto next = std::make_unique<State>();
    const QByteArray lockPath = pathBytes(childPath(directory, lockName));
    next->lock.reset(::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!next->lock.valid())
        return failWith(Failure::unsafeEndpoint);
    struct stat info {};
    if (::fstat(next->lock.get(), &info) != 0 || info.st_uid != ::geteuid() || info.st_nlink != 1
        || !S_ISREG(info.st_mode) || ::fchmod(next->lock.get(), 0600) != 0
        || ::flock(next->lock.get(), LOCK_EX | LOCK_NB) != 0)
        return failWith(Failure::unavailable); // a second running server ends here

    next->listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!next->listener.valid())
        return failWith(Failure::unavailable);
    if (auto prepared = Detail::prepare(next->listener.get()); !prepared)
        return fail(prepared.error());

    next->socketPath = childPath(directory, socketName);
    const QByteArray socketBytes = pathBytes(next->socketPath);
    if (::lstat(socketBytes.constData(), &info) == 0) {
        if (info.st_uid != ::geteuid() || !S_ISSOCK(info.st_mode) || ::unlink(socketBytes.constData()) != 0)
            return failWith(Failure::unsafeEndpoint); // left in place
    } else if (errno != ENOENT) {
        return failWith(Failure::unsafeEndpoint);
    }

    socklen_t length = 0;
    auto record = address(next->socketPath, length);
    if (!record)
        return fail(record.error());
    if (::bind(next->listener.get(), reinterpret_cast<const sockaddr *>(&*record), length) != 0)
        return failWith(Failure::unavailable);
    // Nobody can be queued before the listen: the backlog is empty now.
    const std::uint64_t listening = nowNs();
    if (::chmod(socketBytes.constData(), 0600) != 0 || ::listen(next->listener.get(), listenBacklog) != 0) {
        ::unlink(socketBytes.constData());
        return failWith(Failure::unavailable);
    }
    next->stopEvent.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    next->doneEvent.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!next->stopEvent.valid() || !next->doneEvent.valid()) {
        ::unlink(socketBytes.constData());
        return failWith(Failure::unavailable);
    }
    next->handler = std::move(handler);
    State *raw = next.get();
    next->acceptor = std::thread([raw, listening] { raw->acceptLoop(listening); });
    ::pthread_setname_np(next->acceptor.native_handle(), acceptThreadName);
    state = std::move(next);
    return {};
}

void AgentSocket::Server::stop()
{
    if (!state)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(state->stopEvent.get(), &one, sizeof(one));
    if (state->acceptor.joinable())
        state->acceptor.join(); // it joins the connection threads
    // The socket file goes before the lock is released, so a next server never
    // sees a half-removed endpoint.
    ::unlink(pathBytes(state->socketPath).constData());
    state->listener.reset();
    state->lock.reset(); // releases the lock
    state.reset();
}

void AgentSocket::Server::State::reapFinished(bool all)
{
    for (auto it = connections.begin(); it != connections.end();) {
        if (all || it->finished.load()) {
            if (it->thread.joinable())
                it->thread.join();
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

void AgentSocket::Server::State::acceptLoop(std::uint64_t listening)
{
    // The last moment the backlog was seen empty: a connection accepted later
    // was queued after it, and its client connected after it. (Not the start
    // of this thread, which a busy machine can delay past the first clients.)
    std::uint64_t lastEmpty = listening;
    for (;;) {
        reapFinished(false);
        const bool room = connections.size() < static_cast<size_t>(maxConnections);
        pollfd fds[3] = {{stopEvent.get(), POLLIN, 0}, {doneEvent.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}};
        // While idle the thread sleeps until a client, a finished connection or
        // the stop wakes it. Where the backlog is empty as it begins to wait,
        // the time it then sleeps tells when it was woken: its clock at the
        // wake-up, less the time it has run or waited to run since it read its
        // accounts, is no later than the wake-up, and so no later than the
        // arrival of the first client queued since.
        const std::uint64_t busyBefore = room ? busyNs() : 0;
        const std::uint64_t pollStart = nowNs();
        bool emptyAtStart = false;
        int count = 0;
        if (busyBefore != 0) {
            count = ::poll(fds, 3, 0);
            emptyAtStart = count == 0;
            if (emptyAtStart)
                count = ::poll(fds, 3, -1);
        } else {
            count = ::poll(fds, room ? 3 : 2, idleCheckMs);
        }
        const std::uint64_t woke = nowNs();
        if (count < 0 && errno != EINTR)
            break;
        if (fds[0].revents != 0)
            break;
        if (fds[1].revents != 0) {
            std::uint64_t value = 0;
            [[maybe_unused]] const ssize_t got = ::read(doneEvent.get(), &value, sizeof(value));
        }
        if (!room)
            continue;
        if (emptyAtStart) {
            lastEmpty = pollStart;
            const std::uint64_t busyAfter = busyNs();
            if (busyAfter >= busyBefore) {
                const std::uint64_t busy = busyAfter - busyBefore + accountsLagNs;
                if (woke > busy)
                    lastEmpty = std::max(lastEmpty, woke - busy);
            }
        } else if (count == 0) {
            lastEmpty = pollStart; // nothing was queued all along
            continue;
        }
        if (fds[2].revents & (POLLERR | POLLNVAL))
            break;
        if (!(fds[2].revents & POLLIN))
            continue;
        // Take everything queued, up to the free slots.
        while (connections.size() < static_cast<size_t>(maxConnections)) {
            const std::uint64_t before = nowNs();
            const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    lastEmpty = before;
                break;
            }
            const std::uint64_t deadline
                = std::min(before + connectionBudgetNs, lastEmpty + clientReplyBudgetNs - replySlackNs);
            // The request itself must arrive soon after the accept: a client
            // that connects and sends nothing gives its slot back quickly.
            const std::uint64_t requestDeadline = std::min(deadline, before + requestBudgetNs);
            Connection &connection = connections.emplace_back();
            try {
                connection.thread = std::thread([this, fd, deadline, requestDeadline, &connection] {
                    serveOne(fd, requestDeadline, deadline);
                    ::close(fd);
                    connection.finished = true;
                    const std::uint64_t one = 1;
                    [[maybe_unused]] const ssize_t ignored = ::write(doneEvent.get(), &one, sizeof(one));
                });
            } catch (const std::system_error &) {
                ::close(fd); // no thread for it now: dropped like a failed connection
                connections.pop_back();
                break;
            }
        }
    }
    reapFinished(true);
}

void AgentSocket::Server::State::serveOne(int connection, std::uint64_t requestDeadline, std::uint64_t deadline)
{
    // Every failure ends the connection silently: no reply, no log.
    if (!Detail::prepare(connection))
        return;
    if (!Detail::verifyPeer(connection))
        return;
    auto request = Detail::receive(connection, requestDeadline, stopEvent.get());
    if (!request)
        return;
    // A client that already gave up and closed is not served: nothing would
    // reach it, so nothing is applied on its behalf.
    const Peer peer(connection);
    if (!peer.connected())
        return;
    const QByteArray reply = handler(*request, deadline, peer);
    // While stopping, the reply goes out only as far as the socket takes it
    // at once: a client that does not read never holds the stop back.
    [[maybe_unused]] auto sent = Detail::send(reply, connection, deadline, stopEvent.get());
}

} // namespace ostrel

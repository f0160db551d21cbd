/*
 * Length-prefixed request and reply exchange over a Unix stream socket in an owner-only directory.
 * Each frame is a 4-byte big-endian length followed by 1 to maxPayload bytes. The client side
 * connects, checks the peer's uid, sends one frame and reads one frame against deadlines. The
 * server owns a lock file and a listening socket. One epoll thread accepts connections, reads
 * frames through FrameReader, queues jobs for a small pool of handler threads and writes their
 * answers back. The two sides share the jobs and answers queues under one mutex and an eventfd
 * wake-up. Per-connection deadlines sit in an ordered timer set, and an expired connection is
 * closed without a reply.
 */
#include "core/agent/AgentSocket.h"

#include "core/common/AppPaths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ostrel {

namespace {

using Failure = AgentSocket::Failure;

// Wraps a Failure in this module's error domain so every step can return it directly as a Result
// error.
std::unexpected<Error> failWith(Failure failure) { return fail(AgentSocket::error(failure)); }

// Closes a descriptor when it leaves scope.
class Fd {
public:
    // -1 means empty; only non-negative values are ever closed.
    explicit Fd(int fd = -1) : value(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    // Moving transfers ownership and leaves the source empty, so exactly one Fd closes the
    // descriptor.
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
    // Gives up ownership without closing; the caller must close the returned descriptor.
    int release()
    {
        const int fd = value;
        value = -1;
        return fd;
    }
    // Closes the currently held descriptor before taking the new one, so reusing an Fd never leaks
    // its previous descriptor.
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

// Strips trailing slashes before joining, so "/run/x//" and "/run/x" both give "/run/x/" followed
// by the name.
QString childPath(const QString &directory, const QString &name)
{
    QString base = directory;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + name;
}

// Refuses an empty path, an embedded NUL or a path that does not fit together with its terminator.
// The zero-initialised record supplies the terminating NUL after the copied bytes. The length
// counts that NUL: a 20-byte path gives the offset of sun_path plus 21.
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

// The file must belong to the effective user and grant nothing to group or others.
bool ownerOnly(const struct stat &info) { return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0; }

} // namespace

// The message text is left empty; callers turn the code into a name with name().
Error AgentSocket::error(Failure failure) { return Error{errorDomain, static_cast<int>(failure), QString()}; }

// Only codes of this domain from 0 up to invalidMessage's value map back to a Failure; anything
// else gives nullopt.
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
    // Reached only for a value outside the four named cases.
    return QString();
}

// A shared /tmp runtime directory gets a per-uid name, so two users on one machine never compete
// for the same path.
QString AgentSocket::directory()
{
    const QString runtime = AppPaths::runtimeDirectory();
    if (runtime == QLatin1String("/tmp"))
        return QStringLiteral("/tmp/ostrel-agent-%1").arg(::geteuid());
    return runtime + QStringLiteral("/ostrel-agent");
}

// Monotonic clock, so deadlines are unaffected by changes to the wall clock.
std::uint64_t AgentSocket::nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

// Checks without waiting. A poll error is treated as still connected, so the handler runs rather
// than skipping a live client.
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
    // Close-on-exec keeps the socket out of child processes; non-blocking lets every read and
    // write go through wait() with a deadline.
    const int fdFlags = ::fcntl(fd, F_GETFD);
    if (fdFlags < 0 || ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) < 0)
        return failWith(Failure::unavailable);
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) < 0)
        return failWith(Failure::unavailable);
    // Linux has no per-socket SIGPIPE switch: every send passes MSG_NOSIGNAL.
    return {};
}

// Refuses a peer whose credentials cannot be read in full or whose uid differs from ours; both the
// client and the server check each other this way.
Result<void> AgentSocket::Detail::verifyPeer(int fd)
{
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof(peer)
        || peer.uid != ::geteuid())
        return failWith(Failure::unsafeEndpoint);
    return {};
}

// Sleeps at most 5 s per poll and always at least 1 ms. With 12.3 s left the wait is 4999 + 1 =
// 5000 ms; with 0.4 ms left it is 0 + 1 = 1 ms. The deadline is never passed by much, and a zero
// timeout never spins. If poll returns without the wanted event (hang-up or error only), the
// result is unavailable.
Result<void> AgentSocket::Detail::wait(int fd, short events, std::uint64_t deadline)
{
    for (;;) {
        const std::uint64_t now = nowNs();
        if (now >= deadline)
            return failWith(Failure::timeout);
        const std::uint64_t leftMs = (deadline - now) / 1'000'000ULL;
        const int timeoutMs = static_cast<int>(std::min<std::uint64_t>(leftMs, 4'999)) + 1;
        pollfd probe{fd, events, 0};
        const int count = ::poll(&probe, 1, timeoutMs);
        if (count < 0) {
            if (errno == EINTR)
                continue; // the deadline is checked again at the top
            return failWith(Failure::timeout);
        }
        if (count == 0)
            continue; // one poll waits 5 s at most: the deadline decides at the top
        if (probe.revents & events)
            return {};
        return failWith(Failure::unavailable);
    }
}

// Reads exactly `count` bytes or fails. End of stream before that is unavailable, and the shared
// deadline covers the whole read, not each piece.
Result<QByteArray> AgentSocket::Detail::read(int fd, qsizetype count, std::uint64_t deadline)
{
    QByteArray bytes(count, '\0');
    qsizetype filled = 0;
    while (filled < count) {
        if (auto ready = wait(fd, POLLIN, deadline); !ready)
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

// Big-endian: bytes 00 00 01 00 give 256. Zero and anything above maxPayload are invalid, so an
// empty frame is never accepted.
Result<quint32> AgentSocket::Detail::payloadLength(const char prefix[4])
{
    const auto *p = reinterpret_cast<const unsigned char *>(prefix);
    const quint32 length = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    if (length == 0 || length > static_cast<quint32>(maxPayload))
        return failWith(Failure::invalidMessage);
    return length;
}

// Both reads use the same deadline, so a slow prefix leaves less time for the payload.
Result<QByteArray> AgentSocket::Detail::receive(int fd, std::uint64_t deadline)
{
    auto prefix = read(fd, 4, deadline);
    if (!prefix)
        return fail(prefix.error());
    auto length = payloadLength(prefix->constData());
    if (!length)
        return fail(length.error());
    return read(fd, static_cast<qsizetype>(*length), deadline);
}

// The same size limits as payloadLength(), so any frame sent here is one the receiver accepts.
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

// Frames first, so an empty or oversized payload fails before anything is written. MSG_NOSIGNAL
// turns a closed peer into an error instead of SIGPIPE.
Result<void> AgentSocket::Detail::send(const QByteArray &payload, int fd, std::uint64_t deadline)
{
    auto bytes = frame(payload);
    if (!bytes)
        return fail(bytes.error());
    qsizetype written = 0;
    while (written < bytes->size()) {
        if (auto ready = wait(fd, POLLOUT, deadline); !ready)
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

// Creates each missing path component with mode 0700; components that already exist are passed
// over as they are. The final directory is then opened without following a symlink. It must be a
// directory of the effective user, and it is forced to 0700 through the open descriptor.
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
        // EEXIST is accepted in case the component appeared between the lstat and the mkdir.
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
    // The directory must be a real directory, not a symlink, and owner-only; the socket inside it
    // must be an owner-only socket. A bad directory is reported as unsafeEndpoint, while a missing
    // or wrong socket is unavailable (no server running).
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
    // The connect budget starts before the first connect, so retrying on a full backlog is bounded
    // by it too.
    const std::uint64_t connectDeadline = nowNs() + connectionBudgetNs;

    socklen_t length = 0;
    auto record = address(socketPath, length);
    if (!record)
        return fail(record.error());
    // A full listen backlog makes a non-blocking Unix connect fail with
    // EAGAIN on Linux: keep trying until the deadline, as a client queued in
    // the backlog would wait.
    int connected = ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*record), length);
    // Retries every 10 ms while the listener's backlog is full or the call is interrupted.
    while (connected != 0 && (errno == EAGAIN || errno == EINTR)) {
        if (nowNs() >= connectDeadline)
            return failWith(Failure::timeout);
        ::poll(nullptr, 0, 10);
        connected = ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*record), length);
    }
    // A pending connect completes when the socket becomes writable; SO_ERROR then tells whether it
    // succeeded.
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
    // Connected means queued, and the server accepts a queued client at once:
    // waiting its budget plus a margin from here, the client still waits when
    // a reply comes at the end of the server's budget or shortly after it.
    const std::uint64_t deadline = nowNs() + clientReplyBudgetNs;
    // The server must run as the same user, so a socket someone else bound in our directory gets
    // no request.
    if (auto peer = Detail::verifyPeer(fd.get()); !peer)
        return fail(peer.error());
    if (auto sent = Detail::send(payload, fd.get(), deadline); !sent)
        return fail(sent.error());
    // One request and one reply per connection; the socket closes when fd leaves scope.
    return Detail::receive(fd.get(), deadline);
}

// ---- frame reader ----

qsizetype AgentSocket::FrameReader::wanted() const
{
    // Zero once the frame is complete or invalid. Otherwise it is first what remains of the 4-byte
    // prefix, then what remains of the announced payload.
    if (m_status != Status::incomplete)
        return 0;
    if (m_prefixFilled < 4)
        return 4 - m_prefixFilled;
    return m_length - m_payload.size();
}

// Input larger than wanted() is ignored and the status returned unchanged, so callers must never
// pass more than wanted() bytes. readFrom keeps to this by reading at most wanted() each time. A
// bad prefix ends the frame as invalid.
AgentSocket::FrameReader::Status AgentSocket::FrameReader::append(const char *data, qsizetype size)
{
    if (size <= 0 || size > wanted())
        return m_status;
    if (m_prefixFilled < 4) {
        std::memcpy(m_prefix + m_prefixFilled, data, static_cast<size_t>(size));
        m_prefixFilled += size;
        if (m_prefixFilled == 4) {
            auto length = Detail::payloadLength(m_prefix);
            if (!length) {
                m_status = Status::invalid;
                return m_status;
            }
            m_length = static_cast<qsizetype>(*length);
            // Grown as the bytes come: an announced length costs nothing until sent.
            m_payload.reserve(std::min<qsizetype>(m_length, 65'536));
        }
        return m_status;
    }
    // Payload bytes only; the size check below turns the status to complete at exactly the
    // announced length.
    m_payload.append(data, size);
    if (m_payload.size() == m_length)
        m_status = Status::complete;
    return m_status;
}

// ---- server ----

namespace {

// A paused accept (the descriptor limit reached) is tried again this often
// even when no connection of ours has ended meanwhile.
constexpr std::uint64_t acceptRetryNs = 100'000'000ULL;
// Bytes read from one connection per readiness event at most, so one client
// sending a large frame does not keep the others waiting.
constexpr qsizetype readChunk = 65'536;

// The connections the server may hold at once: at most maxConnections and at
// most half the soft descriptor limit, which is first raised (never beyond
// the hard limit) to leave the rest of the process as many again.
int connectionCapacity()
{
    // Example: a soft limit of 100 that cannot be raised to 2 × maxConnections gives 50
    // connections. If getrlimit fails, 64 is used. An unlimited or large enough limit gives
    // maxConnections. Raising the limit changes it for the whole process.
    constexpr rlim_t wanted = 2 * static_cast<rlim_t>(AgentSocket::maxConnections);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 64;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        if (raised.rlim_cur > limit.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return AgentSocket::maxConnections;
    return std::max(1, static_cast<int>(limit.rlim_cur / 2));
}

} // namespace

// Everything a running server holds, owned by Server through a unique_ptr and shared by the I/O
// thread and the handler threads.
struct AgentSocket::Server::State {
    struct Connection {
        Fd fd;
        // Fixed at accept; the handler's job carries the same deadline.
        std::uint64_t deadline = 0; // the accept plus the connection's budget
        std::uint64_t expiry = 0; // the timer running now (0: none)
        // Reading while a frame arrives, handling while a job is queued or running (no epoll
        // watch, no timer), writing while the reply is sent.
        enum class Phase { reading, handling, writing } phase = Phase::reading;
        FrameReader reader;
        QByteArray out;
        qsizetype written = 0;
    };
    struct Job {
        int fd = -1;
        QByteArray request;
        std::uint64_t deadline = 0;
    };
    struct Answer {
        int fd = -1;
        // Both an absent reply and a reply that cannot be framed lead to the connection being
        // closed without sending anything.
        std::optional<QByteArray> reply; // none: the handler was not called
    };

    Fd listener;
    Fd lock;
    Fd poller; // epoll
    // A counter eventfd: any number of signals before the loop reads it cost one wake-up.
    Fd wake; // eventfd: the stop, or a handler's answer
    QString socketPath;
    Handler handler;
    // Replaced at start() by connectionCapacity().
    int capacity = maxConnections;
    std::thread io;
    // Atomic because stop() sets it from another thread while ioLoop() reads it.
    std::atomic<bool> stopping{false};

    // The reading thread's alone.
    std::unordered_map<int, Connection> connections;
    // Ordered by expiry, ties broken by descriptor, so begin() is always the soonest timer and
    // each connection has at most one entry.
    std::set<std::pair<std::uint64_t, int>> timers; // expiry, descriptor
    bool accepting = true;
    // Nonzero only while accepting is paused by descriptor exhaustion.
    std::uint64_t acceptRetryAt = 0; // while paused by the descriptor limit

    // Shared with the handler threads, under `guard`.
    std::mutex guard;
    std::condition_variable jobReady;
    // Jobs go from the I/O thread to the handlers; answers come back the same way.
    std::deque<Job> jobs;
    std::deque<Answer> answers;
    std::vector<std::thread> handlers;
    // Counted by each handler while it waits, so dispatch() can tell whether a new thread is
    // needed.
    int idleHandlers = 0;
    // Set by finish(); tells waiting handlers to exit.
    bool closing = false;

    void ioLoop();
    void acceptAll();
    void readFrom(Connection &connection);
    void dispatch(Connection &connection);
    void deliverAnswers(bool once);
    bool writeSome(Connection &connection, bool once);
    void setTimer(Connection &connection, std::uint64_t expiry);
    void watch(int fd, std::uint32_t events, int op);
    void drop(int fd);
    void setAccepting(bool on);
    void handlerLoop();
    void signalWake();
    void finish();
};

AgentSocket::Server::Server() = default;

AgentSocket::Server::~Server() { stop(); }

bool AgentSocket::Server::isListening() const { return state != nullptr; }

// A second start() while running returns success and ignores the new directory and handler. The
// steps run in order: the private directory, then the lock, and only once the lock is held is a
// leftover socket removed and a new one bound. So a second server can never unlink a running
// server's socket.
Result<void> AgentSocket::Server::start(const QString &directory, Handler handler)
{
    if (state)
        return {};
    if (auto folder = Detail::privateDirectory(directory); !folder)
        return fail(folder.error());

    auto next = std::make_unique<State>();
    const QByteArray lockPath = pathBytes(childPath(directory, lockName));
    // O_NOFOLLOW refuses a symlinked lock file, and the checks below refuse a hard-linked one
    // (st_nlink must be 1).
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
    // A leftover endpoint is removed only if it is our own socket; anything else at that path
    // stays and start() fails.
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
    // From here on a failure unlinks the socket just bound, so no dead endpoint remains for
    // clients to find.
    if (::chmod(socketBytes.constData(), 0600) != 0 || ::listen(next->listener.get(), listenBacklog) != 0) {
        ::unlink(socketBytes.constData());
        return failWith(Failure::unavailable);
    }
    next->poller.reset(::epoll_create1(EPOLL_CLOEXEC));
    next->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Both descriptors are level-triggered; ioLoop tells them apart by data.fd.
    epoll_event listenEvent{EPOLLIN, {.fd = next->listener.get()}};
    epoll_event wakeEvent{EPOLLIN, {.fd = next->wake.get()}};
    if (!next->poller.valid() || !next->wake.valid()
        || ::epoll_ctl(next->poller.get(), EPOLL_CTL_ADD, next->listener.get(), &listenEvent) != 0
        || ::epoll_ctl(next->poller.get(), EPOLL_CTL_ADD, next->wake.get(), &wakeEvent) != 0) {
        ::unlink(socketBytes.constData());
        return failWith(Failure::unavailable);
    }
    next->capacity = connectionCapacity();
    next->handler = std::move(handler);
    // The thread gets a raw pointer; State outlives it because stop() joins the thread before
    // resetting state.
    State *raw = next.get();
    try {
        next->io = std::thread([raw] { raw->ioLoop(); });
    } catch (const std::system_error &) {
        ::unlink(socketBytes.constData());
        return failWith(Failure::unavailable);
    }
    ::pthread_setname_np(next->io.native_handle(), ioThreadName);
    // Only a fully started server is stored, so isListening() is true exactly between a successful
    // start() and stop().
    state = std::move(next);
    return {};
}

// Sets stopping, wakes the loop and waits for it. ioLoop() then runs finish(), which joins the
// handlers and closes every connection before join() returns.
void AgentSocket::Server::stop()
{
    if (!state)
        return;
    state->stopping = true;
    state->signalWake();
    if (state->io.joinable())
        state->io.join(); // it joins the handler threads
    // The socket file goes before the lock is released, so a next server never
    // sees a half-removed endpoint.
    ::unlink(pathBytes(state->socketPath).constData());
    state->listener.reset();
    state->lock.reset(); // releases the lock
    state.reset();
}

// A failed write is ignored: it can only fail when the counter is already nonzero, which wakes the
// loop anyway.
void AgentSocket::Server::State::signalWake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake.get(), &one, sizeof(one));
}

// Errors from epoll_ctl are ignored here.
void AgentSocket::Server::State::watch(int fd, std::uint32_t events, int op)
{
    epoll_event event{events, {.fd = fd}};
    ::epoll_ctl(poller.get(), op, fd, &event);
}

// Keeps connection.expiry and the timers set in step. It must run while the descriptor is still
// open, since the entry is keyed by fd.get(); drop() calls it first for that reason. An expiry of
// 0 means no timer.
void AgentSocket::Server::State::setTimer(Connection &connection, std::uint64_t expiry)
{
    if (connection.expiry != 0)
        timers.erase({connection.expiry, connection.fd.get()});
    connection.expiry = expiry;
    if (expiry != 0)
        timers.insert({expiry, connection.fd.get()});
}

// Pausing sets the listener's events to 0 rather than removing it, so resuming is a single
// EPOLL_CTL_MOD.
void AgentSocket::Server::State::setAccepting(bool on)
{
    if (on == accepting)
        return;
    accepting = on;
    watch(listener.get(), on ? std::uint32_t{EPOLLIN} : 0U, EPOLL_CTL_MOD);
}

// An unknown descriptor is ignored, which covers answers for connections already dropped. The
// descriptor leaves epoll and the timer set before its Fd closes it, so a reused number never
// inherits stale entries.
void AgentSocket::Server::State::drop(int fd)
{
    auto it = connections.find(fd);
    if (it == connections.end())
        return;
    setTimer(it->second, 0);
    ::epoll_ctl(poller.get(), EPOLL_CTL_DEL, fd, nullptr);
    connections.erase(it); // closes it
    // A free place: take the next client (unless the descriptor limit paused it).
    if (!accepting && acceptRetryAt == 0)
        setAccepting(true);
}

// Waits until the soonest of the connection timers and the accept retry. Example: 1.5 ms away
// gives (1.5 ms + 999 999 ns) / 1 ms = 2 ms. Waits are capped at 60 s, and with neither pending
// the wait is unbounded.
void AgentSocket::Server::State::ioLoop()
{
    epoll_event events[64];
    while (!stopping) {
        int timeoutMs = -1;
        std::uint64_t next = timers.empty() ? 0 : timers.begin()->first;
        if (acceptRetryAt != 0 && (next == 0 || acceptRetryAt < next))
            next = acceptRetryAt;
        if (next != 0) {
            const std::uint64_t now = nowNs();
            // Rounded up, so a wake-up never comes before what it waits for.
            timeoutMs = next <= now
                ? 0
                : static_cast<int>(std::min<std::uint64_t>((next - now + 999'999) / 1'000'000, 60'000));
        }
        // An interrupted wait just goes round again; any other epoll error ends the loop and the
        // server winds down through finish().
        const int count = ::epoll_wait(poller.get(), events, 64, timeoutMs);
        if (count < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wake.get()) {
                std::uint64_t value = 0;
                // Reading drains the counter, so the wake descriptor stops being ready until the
                // next signal.
                [[maybe_unused]] const ssize_t got = ::read(wake.get(), &value, sizeof(value));
            } else if (fd == listener.get()) {
                acceptAll();
            } else if (auto it = connections.find(fd); it != connections.end()) {
                Connection &connection = it->second;
                // Only reading and writing connections are watched; a handling connection has no
                // epoll entry, so it never arrives here.
                if (connection.phase == Connection::Phase::reading)
                    readFrom(connection);
                else if (connection.phase == Connection::Phase::writing && !writeSome(connection, false))
                    drop(fd);
            }
        }
        if (stopping)
            break;
        // Runs after every wake-up, whether caused by a handler's answer or by something else.
        deliverAnswers(false);
        const std::uint64_t now = nowNs();
        // Drops every connection whose time is up, soonest first. drop() erases the entry, so the
        // loop always moves on.
        while (!timers.empty() && timers.begin()->first <= now)
            drop(timers.begin()->second); // silent: no reply, no log
        if (acceptRetryAt != 0 && acceptRetryAt <= now) {
            acceptRetryAt = 0;
            setAccepting(true);
        }
    }
    finish();
}

// Accepts until the connection count reaches capacity or the backlog is empty. On EAGAIN it
// returns with accepting left on. Descriptor exhaustion pauses accepting and schedules a retry 100
// ms later.
void AgentSocket::Server::State::acceptAll()
{
    while (static_cast<int>(connections.size()) < capacity) {
        const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // No descriptor now: pause until one of ours ends or a moment passes.
                acceptRetryAt = nowNs() + acceptRetryNs;
                setAccepting(false);
            }
            return;
        }
        Fd accepted(fd);
        // The budget runs from the accept, so the time a client spent waiting in the backlog does
        // not count against it.
        const std::uint64_t deadline = nowNs() + connectionBudgetNs;
        // On continue, accepted closes the descriptor, so a peer of another uid is hung up on
        // without a byte.
        if (!Detail::prepare(fd) || !Detail::verifyPeer(fd))
            continue; // closed without a reply
        epoll_event event{EPOLLIN, {.fd = fd}};
        if (::epoll_ctl(poller.get(), EPOLL_CTL_ADD, fd, &event) != 0)
            continue;
        Connection &connection = connections[fd];
        connection.fd = std::move(accepted);
        connection.deadline = deadline;
        setTimer(connection, deadline);
    }
    setAccepting(false); // full: the next client waits in the backlog until a place frees
}

// Reads at most readChunk bytes per event and never more than the frame still wants. Epoll is
// level-triggered, so whatever remains unread raises the next event and other clients get their
// turn in between.
void AgentSocket::Server::State::readFrom(Connection &connection)
{
    const int fd = connection.fd.get();
    char buffer[readChunk];
    qsizetype taken = 0;
    while (taken < readChunk) {
        const qsizetype want = std::min(connection.reader.wanted(), readChunk - taken);
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                drop(fd);
            return;
        }
        if (got == 0) {
            // Also reached when the client closes after sending only part of a frame.
            drop(fd); // the peer closed before its frame was whole
            return;
        }
        taken += got;
        switch (connection.reader.append(buffer, got)) {
        case FrameReader::Status::invalid: drop(fd); return;
        case FrameReader::Status::complete: dispatch(connection); return;
        case FrameReader::Status::incomplete: break;
        }
    }
}

// The descriptor leaves epoll, so bytes a client sends after its frame are not read. The timer is
// cleared too, so nothing but the answer path or finish() closes the connection while a handler
// may still use its descriptor. A new thread is started only when more jobs wait than idle
// handlers and fewer than handlerThreads exist.
void AgentSocket::Server::State::dispatch(Connection &connection)
{
    const int fd = connection.fd.get();
    ::epoll_ctl(poller.get(), EPOLL_CTL_DEL, fd, nullptr);
    setTimer(connection, 0); // the handler's side now
    connection.phase = Connection::Phase::handling;
    std::unique_lock lockGuard(guard);
    jobs.push_back({fd, connection.reader.payload(), connection.deadline});
    connection.reader = FrameReader();
    if (static_cast<int>(jobs.size()) > idleHandlers && static_cast<int>(handlers.size()) < handlerThreads) {
        try {
            handlers.emplace_back([this] { handlerLoop(); });
        } catch (const std::system_error &) {
            // If other handler threads exist, the job stays queued for them.
            if (handlers.empty()) { // nobody to take it: dropped like a failed connection
                jobs.pop_back();
                lockGuard.unlock();
                drop(fd);
                return;
            }
        }
    }
    jobReady.notify_one();
}

// The handler is called outside the lock, so several handlers run at once, and a slow one blocks
// neither the queue nor the I/O thread.
void AgentSocket::Server::State::handlerLoop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lockGuard(guard);
            ++idleHandlers;
            jobReady.wait(lockGuard, [this] { return closing || !jobs.empty(); });
            --idleHandlers;
            // On closing, a handler exits even if jobs remain; finish() clears them anyway.
            if (closing)
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // A request whose time is up, or whose client already gave up and
        // closed, is not handled: nothing would reach the client, so nothing
        // is done on its behalf.
        std::optional<QByteArray> reply;
        const Peer peer(job.fd);
        if (nowNs() < job.deadline && peer.connected())
            reply = handler(job.request, job.deadline, peer);
        {
            std::lock_guard lockGuard(guard);
            answers.push_back({job.fd, std::move(reply)});
        }
        // Every job gives exactly one answer, with or without a reply, so the I/O thread can
        // always close or answer the connection.
        signalWake();
    }
}

// Returns true while bytes remain and the socket would block, meaning try again on the next
// EPOLLOUT. Returns false when everything is written or the send failed, and the caller then drops
// the connection. With `once`, a full socket also returns false, so nothing is waited for.
bool AgentSocket::Server::State::writeSome(Connection &connection, bool once)
{
    while (connection.written < connection.out.size()) {
        const ssize_t put = ::send(connection.fd.get(), connection.out.constData() + connection.written,
                                   static_cast<size_t>(connection.out.size() - connection.written), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return !once;
        if (put <= 0)
            return false;
        connection.written += put;
    }
    return false; // all written: done with it
}

void AgentSocket::Server::State::deliverAnswers(bool once)
{
    // Swapping under the lock keeps the critical section short; framing and writing happen without
    // it.
    std::deque<Answer> ready;
    {
        std::lock_guard lockGuard(guard);
        ready.swap(answers);
    }
    for (Answer &answer : ready) {
        auto it = connections.find(answer.fd);
        if (it == connections.end())
            continue;
        Connection &connection = it->second;
        // A missing reply is turned into an error here, so it leads to a silent drop just like an
        // empty or oversized reply that fails framing.
        auto framed = answer.reply ? Detail::frame(*answer.reply) : Result<QByteArray>(failWith(Failure::timeout));
        if (!framed) {
            drop(answer.fd);
            continue;
        }
        connection.out = std::move(*framed);
        connection.written = 0;
        connection.phase = Connection::Phase::writing;
        // False also means the whole reply went out at once, in which case the connection is
        // closed right away.
        if (!writeSome(connection, once)) {
            drop(answer.fd);
            continue;
        }
        // The rest as the client reads it: until the connection's deadline,
        // or for the margin after a reply that came later.
        setTimer(connection, std::max(connection.deadline, nowNs() + replyMarginNs));
        // Added rather than modified, because dispatch() removed the descriptor from epoll.
        watch(answer.fd, EPOLLOUT, EPOLL_CTL_ADD);
    }
}

// The order matters. closing and the cleared queue stop new handler work, and the joins wait for
// handlers that are running. Only then are their answers delivered, with one attempt per
// connection, before all descriptors close.
void AgentSocket::Server::State::finish()
{
    // Requests not yet taken up are dropped; handlers still running finish
    // (their owner answers them first) and their replies go out below.
    {
        std::lock_guard lockGuard(guard);
        closing = true;
        jobs.clear();
    }
    jobReady.notify_all();
    for (std::thread &thread : handlers)
        thread.join();
    handlers.clear();
    // What the sockets take at once goes out; nothing is waited for.
    for (auto &[fd, connection] : connections)
        if (connection.phase == Connection::Phase::writing)
            writeSome(connection, true);
    // With once set, a reply is written only as far as the socket takes it immediately.
    deliverAnswers(true);
    timers.clear();
    // Clearing the map closes every remaining connection through its Fd.
    connections.clear();
}

} // namespace ostrel

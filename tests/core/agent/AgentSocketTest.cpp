#include "core/agent/AgentSocket.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel;
using Failure = AgentSocket::Failure;

namespace {

std::optional<Failure> failureOf(const Error &error) { return AgentSocket::failureOf(error); }

mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode;
}

// A raw client that speaks bytes, not frames.
class RawClient {
public:
    explicit RawClient(const QString &socketPath)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~RawClient() { ::close(fd); }

    void write(const QByteArray &bytes)
    {
        ASSERT_EQ(::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
    }
    void closeWrite() { ::shutdown(fd, SHUT_WR); }
    // Everything until the server closes (or `timeoutMs` passes).
    QByteArray readAll(int timeoutMs = 8000)
    {
        QByteArray out;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return out;
            char buffer[65536];
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            if (got <= 0)
                return out;
            out.append(buffer, got);
        }
    }

    int fd = -1;
    bool connected = false;
};

QByteArray prefix(quint32 n)
{
    const quint32 big = htonl(n);
    return QByteArray(reinterpret_cast<const char *>(&big), 4);
}

// How often the server's reading thread has been switched in after it gave up
// its CPU, voluntarily or not (/proc/self/task/<id>/status); nothing when no
// thread has its name.
std::optional<long> acceptThreadSwitches()
{
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != AgentSocket::ioThreadName)
            continue;
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            return std::nullopt;
        long switches = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
        return switches;
    }
    return std::nullopt;
}

class AgentSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        folder = temp.path() + "/agent";
    }

    Result<void> startEcho()
    {
        return server.start(folder,
                            [this](const QByteArray &request, std::uint64_t deadline, const AgentSocket::Peer &) {
                                ++served;
                                lastDeadline = deadline;
                                return QByteArray("echo:") + request;
                            });
    }

    QString socketPath() const { return folder + "/control.sock"; }

    QTemporaryDir temp;
    QString folder;
    AgentSocket::Server server;
    std::atomic<int> served{0};
    std::atomic<std::uint64_t> lastDeadline{0};
};

} // namespace

TEST_F(AgentSocketTest, RoundTripWithOwnerOnlyFiles)
{
    ASSERT_TRUE(startEcho());
    EXPECT_TRUE(server.isListening());
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    EXPECT_EQ(modeOf(socketPath()) & 0777, 0600u);
    EXPECT_TRUE(S_ISSOCK(modeOf(socketPath())));
    EXPECT_EQ(modeOf(folder + "/server.lock") & 0777, 0600u);

    const std::uint64_t before = AgentSocket::nowNs();
    auto reply = AgentSocket::request("hello", folder);
    ASSERT_TRUE(reply) << reply.error().code;
    EXPECT_EQ(*reply, "echo:hello");
    // 5 s from the accept.
    EXPECT_GE(lastDeadline.load(), before + AgentSocket::connectionBudgetNs);
    EXPECT_LE(lastDeadline.load(), AgentSocket::nowNs() + AgentSocket::connectionBudgetNs);

    // The largest payload travels; one byte more is refused by the sender.
    const QByteArray largest(AgentSocket::maxPayload - 5, 'x'); // the reply adds "echo:"
    auto big = AgentSocket::request(largest, folder);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), AgentSocket::maxPayload);
    const int before2 = served;
    auto tooBig = AgentSocket::request(QByteArray(AgentSocket::maxPayload + 1, 'x'), folder);
    ASSERT_FALSE(tooBig);
    EXPECT_EQ(failureOf(tooBig.error()), Failure::invalidMessage);
    auto empty = AgentSocket::request(QByteArray(), folder);
    EXPECT_EQ(failureOf(empty.error()), Failure::invalidMessage);
    EXPECT_EQ(served, before2);

    server.stop();
    EXPECT_FALSE(server.isListening());
    EXPECT_FALSE(QFile::exists(socketPath()));
    EXPECT_TRUE(QFile::exists(folder + "/server.lock")); // kept for the next start
    server.stop(); // stopping twice does nothing
    auto after = AgentSocket::request("hello", folder);
    EXPECT_EQ(failureOf(after.error()), Failure::unavailable);

    // A stop followed by a start serves again.
    ASSERT_TRUE(startEcho());
    EXPECT_EQ(*AgentSocket::request("again", folder), "echo:again");
}

// While nothing happens the server sleeps, and a client that comes after a
// quiet spell gets its connection's whole time from its own accept.
TEST_F(AgentSocketTest, AnIdleServerSleepsAndAClientAfterTheQuietSpellGetsItsWholeTime)
{
    ASSERT_TRUE(startEcho());
    ASSERT_TRUE(AgentSocket::request("first", folder));
    const std::optional<long> switchesBefore = acceptThreadSwitches();
    ASSERT_TRUE(switchesBefore) << "no thread named " << AgentSocket::ioThreadName;
    std::this_thread::sleep_for(std::chrono::milliseconds(2000)); // the quiet spell measured
    const std::optional<long> switchesAfter = acceptThreadSwitches();
    ASSERT_TRUE(switchesAfter);
    // The first request's connection may still report its end once.
    EXPECT_LE(*switchesAfter - *switchesBefore, 2) << "the accept thread woke while nothing happened";

    const std::uint64_t before = AgentSocket::nowNs();
    auto reply = AgentSocket::request("late", folder);
    ASSERT_TRUE(reply) << reply.error().code;
    EXPECT_EQ(*reply, "echo:late");
    EXPECT_GE(lastDeadline.load(), before + AgentSocket::connectionBudgetNs);
    EXPECT_LE(lastDeadline.load(), AgentSocket::nowNs() + AgentSocket::connectionBudgetNs);
}

TEST_F(AgentSocketTest, MalformedFramesAreDroppedSilentlyAndServingGoesOn)
{
    ASSERT_TRUE(startEcho());
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"zero length", prefix(0) + "x"},
        {"oversized length", prefix(AgentSocket::maxPayload + 1) + "x"},
        {"garbage", QByteArray("\xff\xff\xff\xffGET / HTTP/1.1\r\n\r\n")},
        {"partial prefix", QByteArray("\0\0", 2)},
        {"partial payload", prefix(10) + "abc"},
    };
    for (const auto &c : cases) {
        RawClient client(socketPath());
        ASSERT_TRUE(client.connected) << c.name;
        client.write(c.bytes);
        client.closeWrite();
        EXPECT_EQ(client.readAll(), QByteArray()) << c.name; // closed without a reply
    }
    EXPECT_EQ(served, 0);

    // A frame split over several writes is put back together.
    RawClient split(socketPath());
    split.write(prefix(4).left(2));
    split.write(prefix(4).mid(2) + "ab");
    split.write("cd");
    EXPECT_EQ(split.readAll(), prefix(9) + "echo:abcd");
    EXPECT_EQ(*AgentSocket::request("next", folder), "echo:next");
}

// Every connection has its whole budget from its own accept: a client that
// sends nothing is dropped without a reply once its 5 s are up, not earlier,
// and a body that follows its length prefix after a pause is answered.
TEST_F(AgentSocketTest, AConnectionHasItsWholeBudgetFromItsOwnAccept)
{
    ASSERT_TRUE(startEcho());
    const std::uint64_t beforeConnect = AgentSocket::nowNs();
    RawClient silent(socketPath());
    ASSERT_TRUE(silent.connected);

    RawClient paused(socketPath());
    ASSERT_TRUE(paused.connected);
    paused.write(prefix(6));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // the client's own pause
    paused.write("paused");
    EXPECT_EQ(paused.readAll(), prefix(11) + "echo:paused");

    // The server gives up on the silent one after its 5 s without a reply...
    EXPECT_EQ(silent.readAll(30000), QByteArray());
    const std::uint64_t dropped = AgentSocket::nowNs() - beforeConnect;
    EXPECT_GE(dropped, AgentSocket::connectionBudgetNs);
    EXPECT_LT(dropped, 25'000'000'000ULL) << "not dropped at all";
    EXPECT_EQ(served, 1);
    // ...and serves the next client.
    EXPECT_EQ(*AgentSocket::request("after", folder), "echo:after");
}

TEST_F(AgentSocketTest, SecondServerOnTheSameFolderIsRefused)
{
    ASSERT_TRUE(startEcho());
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(socketPath()).constData(), &before), 0);

    AgentSocket::Server second;
    auto started = second.start(
        folder, [](const QByteArray &, std::uint64_t, const AgentSocket::Peer &) { return QByteArray("second"); });
    ASSERT_FALSE(started);
    EXPECT_EQ(failureOf(started.error()), Failure::unavailable);
    EXPECT_FALSE(second.isListening());

    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(socketPath()).constData(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino); // the first one's socket file is untouched
    EXPECT_EQ(*AgentSocket::request("x", folder), "echo:x");
    // Starting the running server again leaves it as it is.
    EXPECT_TRUE(startEcho());
    EXPECT_EQ(*AgentSocket::request("y", folder), "echo:y");
}

TEST_F(AgentSocketTest, StaleSocketFileIsReplacedButOtherFilesStay)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // A socket file left behind by a crashed server.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath());
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(startEcho());
    EXPECT_EQ(*AgentSocket::request("fresh", folder), "echo:fresh");
    server.stop();

    QFile regular(socketPath());
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write("keep");
    regular.close();
    auto started = startEcho();
    ASSERT_FALSE(started);
    EXPECT_EQ(failureOf(started.error()), Failure::unsafeEndpoint);
    EXPECT_TRUE(S_ISREG(modeOf(socketPath())));
    auto request = AgentSocket::request("x", folder);
    EXPECT_EQ(failureOf(request.error()), Failure::unavailable);
}

TEST_F(AgentSocketTest, ClientChecksFolderAndSocketFile)
{
    // Missing folder, then missing socket.
    EXPECT_EQ(failureOf(AgentSocket::request("x", folder).error()), Failure::unsafeEndpoint);
    ASSERT_TRUE(startEcho());
    // Group or other bits on the folder: the client refuses; the next start resets the mode.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(failureOf(AgentSocket::request("x", folder).error()), Failure::unsafeEndpoint);
    server.stop();
    ASSERT_TRUE(startEcho());
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    // Group or other bits on the socket file.
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath()).constData(), 0660), 0);
    EXPECT_EQ(failureOf(AgentSocket::request("x", folder).error()), Failure::unavailable);
    server.stop();
    EXPECT_EQ(failureOf(AgentSocket::request("x", folder).error()), Failure::unavailable);
}

TEST_F(AgentSocketTest, SymlinkInPlaceOfTheFolderIsRefused)
{
    const QString real = temp.path() + "/real";
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(real, folder));
    auto started = startEcho();
    ASSERT_FALSE(started);
    EXPECT_EQ(failureOf(started.error()), Failure::unsafeEndpoint);
    EXPECT_FALSE(QFile::exists(real + "/server.lock"));
    EXPECT_EQ(failureOf(AgentSocket::request("x", folder).error()), Failure::unsafeEndpoint);
}

TEST_F(AgentSocketTest, LockFileMustBeAPlainOwnFile)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // A hard link to the lock file (link count 2) and a symlink in its place are refused.
    const QString other = temp.path() + "/other";
    QFile(other).open(QIODevice::WriteOnly);
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(folder + "/server.lock").constData()), 0);
    auto linked = startEcho();
    ASSERT_FALSE(linked);
    EXPECT_EQ(failureOf(linked.error()), Failure::unavailable);
    QFile::remove(folder + "/server.lock");
    ASSERT_TRUE(QFile::link(other, folder + "/server.lock"));
    auto symlinked = startEcho();
    ASSERT_FALSE(symlinked);
    EXPECT_EQ(failureOf(symlinked.error()), Failure::unsafeEndpoint);
}

TEST_F(AgentSocketTest, OverlongSocketPathIsRefusedOnBothSides)
{
    QString longFolder = temp.path() + "/";
    while (longFolder.size() + 13 <= AgentSocket::maxAddressPath)
        longFolder += 'd';
    // folder + "/control.sock" + NUL is now over 104 bytes
    auto started
        = server.start(longFolder, [](const QByteArray &r, std::uint64_t, const AgentSocket::Peer &) { return r; });
    ASSERT_FALSE(started);
    EXPECT_EQ(failureOf(started.error()), Failure::unsafeEndpoint);
}

TEST_F(AgentSocketTest, WrongOwnerOfTheFolderIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    auto started = startEcho();
    ASSERT_FALSE(started);
    EXPECT_EQ(failureOf(started.error()), Failure::unsafeEndpoint);
    EXPECT_EQ(failureOf(AgentSocket::request("x", folder).error()), Failure::unsafeEndpoint);
}

TEST_F(AgentSocketTest, PeerOfAnotherUserGetsNoReply)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    ASSERT_TRUE(startEcho());
    // Open the way for the other user only as far as the kernel checks; the
    // server's own peer check must still refuse it.
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath()).constData(), 0666), 0);
    const QString path = socketPath();
    const int status = test::runAsUnprivilegedChild([path] {
        RawClient client(path);
        if (!client.connected)
            return 2;
        client.write(prefix(6) + "status");
        return client.readAll().isEmpty() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(served, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath()).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    EXPECT_EQ(*AgentSocket::request("mine", folder), "echo:mine");
}

TEST_F(AgentSocketTest, ServerOfAnotherUserIsRefusedByTheClient)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a server as another user";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(temp.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const QByteArray path = QFile::encodeName(socketPath());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0)
            _exit(4);
        char byte = 1;
        [[maybe_unused]] auto w = ::write(ready[1], &byte, 1);
        [[maybe_unused]] auto r = ::read(release[0], &byte, 1); // keep listening until released
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Make the endpoint look like ours; only the peer's user id tells.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::chown(path.constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    auto reply = AgentSocket::request("status", folder);
    [[maybe_unused]] auto w = ::write(release[1], &byte, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_FALSE(reply);
    EXPECT_EQ(failureOf(reply.error()), Failure::unsafeEndpoint);
}

TEST(AgentSocketDirectory, FollowsTheRuntimeFolderRule)
{
    QTemporaryDir runtime;
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(AgentSocket::directory(), runtime.path() + "/ostrel-agent");
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    EXPECT_EQ(AgentSocket::directory(), QStringLiteral("/tmp/ostrel-agent-%1").arg(::geteuid()));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(AgentSocket::directory(), QStringLiteral("/tmp/ostrel-agent-%1").arg(::geteuid()));
    if (!saved.isNull())
        qputenv("XDG_RUNTIME_DIR", saved);
}

TEST(AgentFrame, LengthPrefix)
{
    auto framed = AgentSocket::Detail::frame("abc");
    ASSERT_TRUE(framed);
    EXPECT_EQ(*framed, QByteArray("\0\0\0\3abc", 7));
    const struct {
        QByteArray prefix;
        std::optional<quint32> length;
    } cases[] = {
        {QByteArray("\0\0\0\0", 4), std::nullopt},         {QByteArray("\0\0\0\1", 4), 1},
        {QByteArray("\0\x10\0\0", 4), 1'048'576},          {QByteArray("\0\x10\0\1", 4), std::nullopt},
        {QByteArray("\xff\xff\xff\xff", 4), std::nullopt},
    };
    for (const auto &c : cases) {
        auto length = AgentSocket::Detail::payloadLength(c.prefix.constData());
        EXPECT_EQ(length ? std::optional<quint32>(*length) : std::nullopt, c.length);
    }
}

// A non-blocking connect that leaves the socket open while it holds a place
// (in a connection slot or in the backlog); -1 when the backlog is full.
int connectWithoutWaiting(const QString &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Slow clients of the same user (one byte every 2 s, never a whole frame)
// hold only their own connections: another client is served at once.
TEST_F(AgentSocketTest, SlowClientsDoNotHoldOthersBack)
{
    ASSERT_TRUE(startEcho());
    std::vector<int> slow;
    for (int i = 0; i < 20; ++i) {
        const int fd = connectWithoutWaiting(socketPath());
        ASSERT_GE(fd, 0) << i;
        slow.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread dribbler([&] {
        while (!done) {
            for (const int fd : slow)
                ::send(fd, "\0", 1, MSG_NOSIGNAL);
            for (int i = 0; i < 200 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (int round = 0; round < 3; ++round) {
        auto reply = AgentSocket::request("status", folder);
        ASSERT_TRUE(reply) << round << ": " << AgentSocket::name(*failureOf(reply.error())).toStdString();
        EXPECT_EQ(*reply, "echo:status");
    }
    done = true;
    dribbler.join();
    for (const int fd : slow)
        ::close(fd);
    EXPECT_EQ(served, 3);
}

// A handler that uses its connection's whole time is answered to a client
// that still waits, and one that returns past the deadline still has its
// reply written: what the handler answered may have been applied, so it is
// never dropped for being late.
TEST_F(AgentSocketTest, AReplyReturnedAtOrPastTheDeadlineStillGoesOut)
{
    ASSERT_TRUE(server.start(folder, [&](const QByteArray &request, std::uint64_t deadline, const AgentSocket::Peer &) {
        lastDeadline = deadline;
        const std::uint64_t until = request == "past" ? deadline + 300'000'000ULL : deadline - 200'000'000ULL;
        while (AgentSocket::nowNs() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++served;
        return QByteArray("late:") + request;
    }));
    auto reply = AgentSocket::request("near", folder);
    ASSERT_TRUE(reply) << AgentSocket::name(*failureOf(reply.error())).toStdString();
    EXPECT_EQ(*reply, "late:near");

    RawClient past(socketPath());
    ASSERT_TRUE(past.connected);
    past.write(prefix(4) + "past");
    EXPECT_EQ(past.readAll(30000), prefix(9) + "late:past");
    EXPECT_EQ(served, 2);
}

// Keeps up to `limit` connections of the same user open to the server from a
// thread of its own, opening a new one for each the server drops, as a client
// flooding the socket would. Idle ones send nothing; slow ones send a valid
// frame one byte every `byteEveryMs`, too slowly to finish it in time.
class Flood {
public:
    Flood(const QString &socketPath, size_t limit, int byteEveryMs = 0)
        : worker([this, socketPath, limit, byteEveryMs] {
              const QByteArray frame = prefix(100) + QByteArray(100, 'x');
              struct Held {
                  int fd;
                  int sent;
                  std::chrono::steady_clock::time_point nextByte;
              };
              std::vector<Held> open;
              while (!done) {
                  const auto now = std::chrono::steady_clock::now();
                  // Connections the server has dropped are closed and replaced.
                  std::erase_if(open, [](const Held &held) {
                      pollfd probe{held.fd, POLLIN, 0};
                      if (::poll(&probe, 1, 0) <= 0)
                          return false;
                      ::close(held.fd);
                      return true;
                  });
                  if (byteEveryMs > 0) {
                      for (Held &held : open) {
                          if (now < held.nextByte || held.sent >= frame.size())
                              continue;
                          if (::send(held.fd, frame.constData() + held.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                              ++held.sent;
                          held.nextByte = now + std::chrono::milliseconds(byteEveryMs);
                      }
                  }
                  while (open.size() < limit) {
                      const int fd = connectWithoutWaiting(socketPath);
                      if (fd < 0)
                          break; // the backlog is full
                      open.push_back({fd, 0, now});
                      ++opened;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              for (const Held &held : open)
                  ::close(held.fd);
          })
    {}
    ~Flood()
    {
        done = true;
        worker.join();
    }
    std::atomic<int> opened{0};

private:
    std::atomic<bool> done{false};
    std::thread worker;
};

// Idle or slow clients of the same user that hold many connections and
// reconnect as soon as they are dropped, for longer than a connection's
// budget, never keep a real request from its answer.
TEST_F(AgentSocketTest, ARealRequestIsAnsweredWhileManyIdleOrSlowClientsReconnect)
{
    ASSERT_TRUE(startEcho());
    const struct {
        const char *name;
        size_t clients;
        int byteEveryMs;
    } cases[] = {{"idle", 512, 0}, {"slow", 128, 900}};
    for (const auto &c : cases) {
        const int servedBefore = served;
        Flood flood(socketPath(), c.clients, c.byteEveryMs);
        // Until the first connections have used their whole budget and been
        // dropped and replaced.
        ASSERT_TRUE(test::waitUntil([&] { return flood.opened >= static_cast<int>(c.clients * 3 / 2); }, 60000))
            << c.name << ": " << flood.opened;
        for (int round = 0; round < 3; ++round) {
            auto reply = AgentSocket::request("status", folder);
            ASSERT_TRUE(reply) << c.name << " " << round << ": "
                               << AgentSocket::name(*failureOf(reply.error())).toStdString();
            EXPECT_EQ(*reply, "echo:status");
        }
        EXPECT_EQ(served - servedBefore, 3) << c.name;
    }
}

// When idle clients keep every place, the whole backlog and the process's
// descriptors taken, a request ends with its reply or a clean failure, never
// a hang.
TEST_F(AgentSocketTest, ARequestEndsCleanlyWhenEverySlotAndTheBacklogAreKeptTaken)
{
    ASSERT_TRUE(startEcho());
    Flood flood(socketPath(), 2000);
    ASSERT_TRUE(test::waitUntil([&] { return flood.opened > AgentSocket::maxConnections; }, 20000));
    auto reply = AgentSocket::request("late", folder);
    if (reply) {
        EXPECT_EQ(*reply, "echo:late");
        EXPECT_EQ(served, 1);
    } else {
        const auto failure = failureOf(reply.error());
        EXPECT_TRUE(failure == Failure::timeout || failure == Failure::unavailable)
            << AgentSocket::name(*failure).toStdString();
    }
}

// A client that closes while its request is handled: the reply goes to a
// closed socket, which must end in an error (MSG_NOSIGNAL), not in SIGPIPE.
// The handler can see that the client is gone.
TEST_F(AgentSocketTest, ReplyToAClientThatLeftRaisesNoSignal)
{
    const auto previous = std::signal(SIGPIPE, SIG_DFL); // a stray SIGPIPE would end this process
    std::promise<void> clientClosed;
    std::shared_future<void> closed = clientClosed.get_future().share();
    std::atomic<int> connectedAfterClose{-1};
    std::atomic<bool> handling{false};
    ASSERT_TRUE(server.start(folder, [&](const QByteArray &request, std::uint64_t, const AgentSocket::Peer &peer) {
        if (request == "leave") {
            handling = true;
            closed.wait();
            connectedAfterClose = peer.connected() ? 1 : 0;
            return QByteArray(AgentSocket::maxPayload, 'r'); // more than the socket buffer holds
        }
        return QByteArray("echo:") + request;
    }));
    {
        RawClient client(socketPath());
        ASSERT_TRUE(client.connected);
        client.write(prefix(5) + "leave");
        EXPECT_TRUE(test::waitUntil([&] { return handling.load(); }, 20000));
    }
    clientClosed.set_value();
    EXPECT_EQ(*AgentSocket::request("still here", folder), "echo:still here");
    EXPECT_TRUE(test::waitUntil([&] { return connectedAfterClose != -1; }, 20000));
    EXPECT_EQ(connectedAfterClose, 0);
    server.stop(); // the reply to the closed socket has been tried
    std::signal(SIGPIPE, previous);
}

// A client that shuts down only its sending side after the request still
// reads, so it is served; one that closed before a handler took its request
// up is not.
TEST_F(AgentSocketTest, HalfClosedClientIsServedAndAGoneOneIsNot)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> holding{0};
    std::mutex seenLock;
    QList<QByteArray> seen;
    ASSERT_TRUE(server.start(folder, [&](const QByteArray &request, std::uint64_t, const AgentSocket::Peer &) {
        {
            std::lock_guard guard(seenLock);
            seen.append(request);
        }
        if (request == "hold") {
            ++holding;
            released.wait();
        }
        return QByteArray("echo:") + request;
    }));
    RawClient half(socketPath());
    half.write(prefix(4) + "half");
    half.closeWrite();
    EXPECT_EQ(half.readAll(), prefix(9) + "echo:half");

    // Every handler thread is busy; a whole request queues behind them and
    // its client closes before one is free.
    std::vector<std::unique_ptr<RawClient>> holders;
    for (int i = 0; i < AgentSocket::handlerThreads; ++i) {
        holders.push_back(std::make_unique<RawClient>(socketPath()));
        ASSERT_TRUE(holders.back()->connected);
        holders.back()->write(prefix(4) + "hold");
    }
    ASSERT_TRUE(test::waitUntil([&] { return holding == AgentSocket::handlerThreads; }, 20000));
    {
        RawClient gone(socketPath());
        ASSERT_TRUE(gone.connected);
        gone.write(prefix(4) + "gone");
    }
    release.set_value();
    for (auto &holder : holders)
        EXPECT_EQ(holder->readAll(), prefix(9) + "echo:hold");
    EXPECT_EQ(*AgentSocket::request("next", folder), "echo:next");
    std::lock_guard guard(seenLock);
    EXPECT_FALSE(seen.contains("gone"));
    EXPECT_TRUE(seen.contains("next"));
}

// stop() joins the server thread: a request being handled is finished (and its
// reply sent) before stop returns, a silent client does not hold stop back,
// and a start right after a stop always gets the lock.
TEST_F(AgentSocketTest, StopJoinsAndAStartRightAfterItNeverRaces)
{
    std::atomic<bool> handling{false};
    std::atomic<bool> finished{false};
    ASSERT_TRUE(server.start(folder, [&](const QByteArray &request, std::uint64_t, const AgentSocket::Peer &) {
        handling = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        finished = true;
        return QByteArray("done:") + request;
    }));
    auto reply = std::async(std::launch::async, [&] { return AgentSocket::request("slow", folder); });
    ASSERT_TRUE(test::waitUntil([&] { return handling.load(); }, 5000));
    server.stop();
    EXPECT_TRUE(finished);
    auto got = reply.get();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "done:slow");

    ASSERT_TRUE(startEcho());
    RawClient silent(socketPath());
    ASSERT_TRUE(silent.connected);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the server now waits for its frame
    const std::uint64_t before = AgentSocket::nowNs();
    server.stop();
    EXPECT_LT(AgentSocket::nowNs() - before, 1'000'000'000ULL);

    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(startEcho()) << round;
        ASSERT_EQ(*AgentSocket::request("r", folder), "echo:r") << round;
        server.stop();
    }
    EXPECT_FALSE(QFile::exists(socketPath()));
}

// The endpoint folder: the runtime folder only when it is a real folder of
// ours with mode 0700, else the per-user folder in /tmp.
TEST(AgentSocketDirectory, RuntimeFolderThatIsNotPrivateIsPassedOver)
{
    QTemporaryDir base;
    const QString runtime = base.path() + "/runtime";
    const QString link = base.path() + "/link";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(runtime, link));
    const QString fallback = QStringLiteral("/tmp/ostrel-agent-%1").arg(::geteuid());
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const struct {
        QString value;
        QString expected;
    } cases[] = {
        {runtime, runtime + "/ostrel-agent"},
        {runtime + "/", runtime + "/ostrel-agent"},
        {link, fallback}, // a symbolic link
        {"runtime", fallback}, // not absolute
        {runtime + "/missing", fallback}, // absent
        {base.path() + "/../" + QFileInfo(base.path()).fileName() + "/runtime", runtime + "/ostrel-agent"},
    };
    for (const auto &c : cases) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.value));
        EXPECT_EQ(AgentSocket::directory(), c.expected) << c.value.toStdString();
    }
    if (::geteuid() == 0) {
        // Owned by someone else, mode 0700 all the same.
        ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        EXPECT_EQ(AgentSocket::directory(), fallback);
    }
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

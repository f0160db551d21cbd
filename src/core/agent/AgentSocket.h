#pragma once

#include "core/common/Error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// One framed request and one framed reply between a local coding agent and the
// running application, over the per-user Unix-domain socket "control.sock".
//
// A frame is a 4-byte big-endian payload length N (1 <= N <= 1 MiB) followed
// by N bytes; the transport never looks inside the payload. Every socket is
// non-blocking and close-on-exec, every exchange is bounded by one 5 s deadline
// on the monotonic clock, and the folder, the socket file, the lock file and the
// peer's user id are all checked against the effective user.
class AgentSocket {
public:
    enum class Failure { unavailable, unsafeEndpoint, timeout, invalidMessage };

    static inline const QString errorDomain = QStringLiteral("Ostrel.AgentSocket");
    static constexpr qsizetype maxPayload = 1'048'576;
    // The server's budget for one connection, from its own accept: its
    // request must arrive and its reply go out within it.
    static constexpr std::uint64_t connectionBudgetNs = 5'000'000'000ULL;
    // The client waits for its reply this long from the moment it is
    // connected: the server's budget plus a margin, so a reply the server
    // writes shortly past its budget (a change applied just in time, see
    // Server) still reaches a client that waits.
    static constexpr std::uint64_t replyMarginNs = 1'000'000'000ULL;
    static constexpr std::uint64_t clientReplyBudgetNs = connectionBudgetNs + replyMarginNs;
    // Connections the server holds at once at most (fewer where the
    // file-descriptor limit leaves less room, see Server), and the listen
    // backlog behind them.
    static constexpr int maxConnections = 1024;
    static constexpr int listenBacklog = 128;
    // Threads that call the handler with complete requests, at most.
    static constexpr int handlerThreads = 8;
    static inline const QString socketName = QStringLiteral("control.sock");
    static inline const QString lockName = QStringLiteral("server.lock");
    // The name of the server's thread that accepts and reads connections
    // (as the system lists it).
    static constexpr const char *ioThreadName = "ostrel-agent";
    // Socket path plus its NUL must fit in this many bytes.
    static constexpr qsizetype maxAddressPath = 104;

    static Error error(Failure failure);
    // The failure of an error made by error(); nullopt for errors of other domains.
    static std::optional<Failure> failureOf(const Error &error);
    static QString name(Failure failure);

    // The per-user endpoint folder: "$XDG_RUNTIME_DIR/ostrel-agent" when the
    // runtime folder is safe, else "/tmp/ostrel-agent-<euid>".
    static QString directory();

    // The monotonic clock the deadlines use, in nanoseconds.
    static std::uint64_t nowNs();

    // Sends one request frame to the server in `directory` and returns the reply
    // payload (1 byte to 1 MiB). Connecting takes at most 5 s (a full backlog
    // is retried until then); once connected, the request and its reply take
    // at most clientReplyBudgetNs (6 s).
    static Result<QByteArray> request(const QByteArray &payload, const QString &directory);

    // The client end of the connection being served, as the handler may ask
    // about it: whether the client is still there to read a reply. Valid only
    // while the handler runs.
    class Peer {
    public:
        explicit Peer(int descriptor) : fd(descriptor) {}
        // False once the client has closed the connection (a client that only
        // shut down its sending side still counts as connected).
        bool connected() const;

    private:
        int fd;
    };

    // Called on one of the server's handler threads (several may run at
    // once) with the request payload, the connection's deadline (monotonic ns)
    // and its peer; returns the reply payload.
    using Handler = std::function<QByteArray(const QByteArray &request, std::uint64_t deadlineNs, const Peer &peer)>;

    // Reads one request frame as its bytes arrive, a piece at a time.
    class FrameReader {
    public:
        enum class Status { incomplete, complete, invalid };
        // How many more bytes the frame needs now (0 once complete or invalid).
        qsizetype wanted() const;
        // Takes `size` bytes (1 to wanted()) of the frame. A length prefix
        // of 0 or above maxPayload makes the frame invalid at once.
        Status append(const char *data, qsizetype size);
        Status status() const { return m_status; }
        // The payload once complete.
        const QByteArray &payload() const { return m_payload; }

    private:
        char m_prefix[4] = {};
        qsizetype m_prefixFilled = 0;
        qsizetype m_length = 0;
        QByteArray m_payload;
        Status m_status = Status::incomplete;
    };

    // The listening side. start() and stop() are called from one thread (the
    // main thread).
    //
    // One thread accepts every client as soon as it is queued and reads all
    // connections' requests at once (epoll); a connection waiting for its
    // bytes holds nothing but its descriptor, so idle or slow clients never
    // hold others back. Each connection has its own deadline, its accept
    // plus connectionBudgetNs: a client that sends nothing, or not all of
    // its frame, is dropped then without a reply. Only a complete request
    // goes to a handler thread (at most handlerThreads; further complete
    // requests wait for one, their deadlines running). A request whose
    // deadline has passed, or whose client has closed, before a handler
    // takes it up is dropped without calling the handler.
    //
    // The handler's reply is written by the reading thread too, within the
    // connection's deadline or, when the handler returns later than that,
    // within replyMarginNs of its return: once the handler has answered (and
    // may have applied a change), its answer goes out to a client that still
    // waits. A reply the handler returns is never dropped for being late.
    //
    // The server holds at most maxConnections at once, and no more than half
    // the process's file-descriptor limit; start() raises the soft limit
    // towards what that takes, never beyond the hard limit. Clients beyond
    // it wait in the backlog. While nothing happens the reading thread
    // sleeps; it wakes for a client, a byte, a reply, a deadline or the stop.
    class Server {
    public:
        Server();
        ~Server();
        Server(const Server &) = delete;
        Server &operator=(const Server &) = delete;

        // Prepares the folder, takes the lock, binds and listens. Does nothing
        // when already listening.
        Result<void> start(const QString &directory, Handler handler);
        // Stops listening and ends every connection at once: a client still
        // sending its frame is dropped, a request not yet taken up by a
        // handler is dropped, and a reply ready now is written as far as the
        // socket takes it without waiting. Joins the server's threads,
        // removes the socket file and releases the lock. Does nothing when
        // stopped. A handler still running is waited for: its owner answers
        // it first.
        void stop();
        bool isListening() const;

    private:
        struct State;
        std::unique_ptr<State> state;
    };

    // Internal steps, public for the tests and the fuzz targets.
    struct Detail {
        static Result<void> prepare(int fd);
        static Result<void> verifyPeer(int fd);
        // Waits for `events` on `fd` until `deadline`.
        static Result<void> wait(int fd, short events, std::uint64_t deadline);
        static Result<QByteArray> read(int fd, qsizetype count, std::uint64_t deadline);
        static Result<QByteArray> receive(int fd, std::uint64_t deadline);
        static Result<void> send(const QByteArray &payload, int fd, std::uint64_t deadline);
        // The frame bytes for a payload (length prefix and payload).
        static Result<QByteArray> frame(const QByteArray &payload);
        // The payload length a 4-byte prefix announces, or invalidMessage.
        static Result<quint32> payloadLength(const char prefix[4]);
        // Checks the private-folder rule: creates the folder with mode 0700
        // when absent, opens it without following links, requires the
        // effective user as owner and forces mode 0700.
        static Result<void> privateDirectory(const QString &path);
    };

    AgentSocket() = delete;
};

} // namespace ostrel

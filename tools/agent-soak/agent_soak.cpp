// Soak test of the template agent socket: 10,000 requests from 8 concurrent
// clients, valid and malformed mixed, against one server in this process,
// over a loopback Unix socket in a private folder. Checks that nothing
// crashes, that every create answered "ok" was applied exactly once and every
// create answered otherwise not at all, and that every client got a reply or
// a clean time-out, also while the main thread stalls past the deadline
// three times. Exit status 0 when all checks hold.
//
// With `--flood idle|slow --clients N [--seconds S]` it measures instead how
// often a real "status" request is answered while N clients of the same user
// hold connections and reconnect as soon as they are dropped: idle ones send
// nothing, slow ones a frame at one byte every 900 ms. One probe asks again
// and again for S seconds (20 by default, at most 120; N at most 2,000).
// Prints the success rate; exit status 0 when every request was answered.

#include "app/model/agent/TemplateAgentController.h"
#include "core/agent/AgentSocket.h"
#include "core/common/StrictJsonReader.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace ostrel;

namespace {

// Runs the template agent server on the Qt main thread over an in-memory SoakModel and drives it
// from worker threads, through AgentSocket::request or raw Unix sockets. In soak mode, client
// threads claim request numbers from one shared atomic counter, pick a request kind at random and
// record results in a shared Tally. Once all threads are joined, its createOutcome map is checked
// against the templates the model holds. In flood mode, runFlood pairs a thread that holds
// connections open with a probe thread that counts answered status requests. Both modes keep the
// main thread in app.exec() so the server can serve, and a 20 ms QTimer quits it when the workers
// are done.
constexpr int clientCount = 8;
// Requests are numbered 0 to 9,999 by the shared counter; the stall schedule in main splits this
// range into quarters.
constexpr int totalRequests = 10'000;
// Past this, the main loop quits even with clients unfinished, and the run fails because inTime is
// then false.
constexpr int limitSeconds = 60;

// commit always succeeds and replaces the whole list, so a create refused by the server comes from
// the controller, never from storage; commits counts every commit call.
class SoakModel : public TemplateAgentModel {
public:
    QList<Clip> items;
    // Starts with only defaultFolder; setSavedFolders replaces the whole list.
    QStringList saved{defaultFolder};
    int commits = 0;
    bool isSelfCheck() const override { return false; }
    QList<Clip> clips() const override { return items; }
    bool hasStorageError() const override { return false; }
    // Saved folders first, then each template's folder not yet listed, in clip order; e.g. saved
    // {defaultFolder} and two templates in "soak/f1" give {defaultFolder, "soak/f1"}.
    QStringList folders() const override
    {
        QStringList result = saved;
        for (const Clip &c : items)
            if (c.isTemplate && !result.contains(c.folder))
                result.append(c.folder);
        return result;
    }
    bool commit(const QList<Clip> &clips) override
    {
        ++commits;
        items = clips;
        return true;
    }
    void setSavedFolders(const QStringList &folders) override { saved = folders; }
    bool storedAgentEnabled() const override { return true; }
    void storeAgentEnabled(bool) override {}
};

// Shared by all client threads: the counters are atomic, and createOutcome is only touched under
// lock. Each request adds to exactly one of transportFailures, rawDropped, rawAnswered,
// rawFailures, unexpected, okReplies, timeoutReplies or errorReplies. sent counts every request.
struct Tally {
    std::mutex lock;
    QHash<QString, QString> createOutcome; // title -> "ok" / error code / "transport:<failure>"
    std::atomic<int> sent{0};
    std::atomic<int> okReplies{0};
    std::atomic<int> errorReplies{0};
    std::atomic<int> timeoutReplies{0};
    std::atomic<int> transportFailures{0};
    std::atomic<int> rawDropped{0};
    std::atomic<int> rawAnswered{0};
    std::atomic<int> rawFailures{0};
    std::atomic<int> unexpected{0};
    // A subset of transportFailures: only AgentSocket requests whose failure is not a time-out, or
    // has no known kind; raw connects that fail are not counted here.
    std::atomic<int> transportOther{0};
};

// A raw malformed exchange: the server must close without replying.
void rawMalformed(const QString &socketPath, int variant, Tally &tally)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // A failed connect counts as a plain transport failure, not as a raw outcome, so on its own it
    // does not fail the run.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ++tally.transportFailures;
        ::close(fd);
        return;
    }
    QByteArray bytes;
    // variant is the request number, so the four malformed kinds come up in turn as numbers rise.
    switch (variant % 4) {
    case 0: bytes = QByteArray("\0\0\0\0", 4); break; // zero length
    case 1: bytes = QByteArray("\x00\x10\x00\x01", 4) + "x"; break; // one byte over the limit
    case 2: bytes = QByteArray("\0\0\0\x20", 4) + "{\"operation\""; break; // truncated, then closed
    default: bytes = QByteArray("\xde\xad\xbe\xef garbage"); break;
    }
    [[maybe_unused]] auto w = ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    pollfd p{fd, POLLIN, 0};
    char buffer[64];
    // Waits up to 6 s; when nothing is readable, got stays -1 with readable false, and the
    // exchange counts as rawFailures.
    const bool readable = ::poll(&p, 1, 6000) > 0;
    const ssize_t got = readable ? ::read(fd, buffer, sizeof(buffer)) : -1;
    // Closed (a reset when our unread bytes were left behind) without a reply.
    if (got == 0 || (got < 0 && readable && errno == ECONNRESET))
        ++tally.rawDropped;
    else if (got > 0)
        ++tally.rawAnswered; // a reply to a malformed frame would be a fault
    else
        ++tally.rawFailures;
    ::close(fd);
}

// Loops, claiming unique numbers from next until all 10,000 are taken, so across threads each
// number is used once and sent reaches totalRequests only when every request was made.
void client(int index, const QString &directory, std::atomic<int> &next, Tally &tally)
{
    // Each thread's seed depends only on its index, so its sequence of picks repeats between runs,
    // though which numbers it draws depends on scheduling.
    std::mt19937 random(static_cast<unsigned>(index) * 7919u + 1u);
    for (;;) {
        const int n = next.fetch_add(1);
        if (n >= totalRequests)
            return;
        ++tally.sent;
        // Out of 100: 10 raw malformed, 30 tracked creates, 10 folder-create, 15 list, 7 status, 6
        // get of an unknown id, 6 duplicate member, 6 non-JSON, 5 unknown operation, 5 blank-title
        // create.
        const int pick = static_cast<int>(random() % 100);
        QByteArray request;
        QString createTitle;
        if (pick < 10) {
            rawMalformed(directory + "/control.sock", n, tally);
            continue;
        } else if (pick < 40) {
            // Index and number make each title unique in the run, so createOutcome gets one entry
            // per tracked create.
            createTitle = QStringLiteral("soak-%1-%2").arg(index).arg(n);
            request = QStringLiteral(R"({"operation":"create","title":"%1","text":"body %2","folder":"%3"})")
                          .arg(createTitle)
                          .arg(n)
                          .arg(n % 3 ? QStringLiteral("未分類") : QStringLiteral("soak/f%1").arg(n % 10))
                          .toUtf8();
        } else if (pick < 50) {
            request = QStringLiteral(R"({"operation":"folder-create","folder":"soak/f%1"})").arg(n % 10).toUtf8();
        } else if (pick < 65) {
            request = QStringLiteral(R"({"operation":"list","offset":0})").toUtf8();
        } else if (pick < 72) {
            request = R"({"operation":"status"})";
        } else if (pick < 78) {
            request = R"({"operation":"get","id":"00000000-0000-0000-0000-000000000000"})";
        } else if (pick < 84) {
            request = "{\"operation\":\"status\",\"operation\":\"list\"}"; // duplicate member
        } else if (pick < 90) {
            request = "this is not json";
        } else if (pick < 95) {
            request = R"({"operation":"explode"})";
        } else {
            // Leaves createTitle empty, so this refused create is not checked by the exactly-once
            // count.
            request = R"({"operation":"create","title":"   ","text":"","folder":"未分類"})";
        }

        // Blocks this thread until a reply, a time-out or another transport failure.
        auto reply = AgentSocket::request(request, directory);
        QString outcome;
        if (!reply) {
            ++tally.transportFailures;
            const auto failure = AgentSocket::failureOf(reply.error());
            // An unknown failure kind also counts as "other" and is recorded as "transport:?".
            if (failure != AgentSocket::Failure::timeout)
                ++tally.transportOther;
            outcome = QStringLiteral("transport:") + (failure ? AgentSocket::name(*failure) : QStringLiteral("?"));
        } else {
            auto parsed = StrictJsonReader::parse(*reply);
            if (!parsed || !parsed->isObject()) {
                ++tally.unexpected;
                outcome = QStringLiteral("unparsable");
            } else {
                const QJsonObject object = parsed->toObject();
                // A missing or non-boolean "ok" counts as an error reply, whose outcome is the
                // "error" string, possibly empty.
                if (object.value("ok").toBool()) {
                    ++tally.okReplies;
                    outcome = QStringLiteral("ok");
                } else {
                    outcome = object.value("error").toString();
                    if (outcome == QLatin1String("timeout"))
                        ++tally.timeoutReplies;
                    else
                        ++tally.errorReplies;
                }
            }
        }
        // Only creates with a tracked title are recorded, whatever their outcome, so each one can
        // be matched with the stored templates later.
        if (!createTitle.isEmpty()) {
            std::lock_guard guard(tally.lock);
            tally.createOutcome.insert(createTitle, outcome);
        }
    }
}

// A non-blocking connection to `socketPath`, -1 when it cannot be made now.
int connectWithoutWaiting(const QByteArray &socketPath)
{
    // Non-blocking, so a connect that cannot complete at once, such as one against a full listen
    // queue, fails straight away and the flood loop stops opening until its next round.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Holds `clients` connections open, replacing each the server drops; a slow
// one sends a valid frame one byte every `byteEveryMs`.
void flood(const QByteArray &socketPath, size_t clients, int byteEveryMs, const std::atomic<bool> &done,
           std::atomic<int> &opened)
{
    // A four-byte header and a 100-byte body; at one byte every 900 ms, a slow client takes about
    // 104 × 0.9 ≈ 94 s to send it all.
    QByteArray frame("\0\0\0\x64", 4);
    frame += QByteArray(100, 'x');
    struct Held {
        int fd;
        int sent;
        std::chrono::steady_clock::time_point nextByte;
    };
    std::vector<Held> open;
    while (!done) {
        const auto now = std::chrono::steady_clock::now();
        // Poll with zero timeout: a held connection that turns readable or hung up means the
        // server replied or closed it, so it is closed and later replaced.
        std::erase_if(open, [](const Held &held) {
            pollfd probe{held.fd, POLLIN, 0};
            if (::poll(&probe, 1, 0) <= 0)
                return false;
            ::close(held.fd);
            return true;
        });
        if (byteEveryMs > 0) {
            for (Held &held : open) {
                // Skips connections not yet due and those that have sent the whole frame; these
                // stay open without sending.
                if (now < held.nextByte || held.sent >= frame.size())
                    continue;
                if (::send(held.fd, frame.constData() + held.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                    ++held.sent;
                // Advanced even when the send fails, so a retry waits another full interval.
                held.nextByte = now + std::chrono::milliseconds(byteEveryMs);
            }
        }
        // Refills up to clients each 5 ms round and stops at the first refused connect, trying
        // again next round.
        while (open.size() < clients) {
            const int fd = connectWithoutWaiting(socketPath);
            if (fd < 0)
                break;
            // nextByte set to now makes a slow connection's first byte go out on the next round.
            open.push_back({fd, 0, now});
            ++opened;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const Held &held : open)
        ::close(held.fd);
}

// The probe thread times itself and sets finished; the main thread serves in app.exec() until the
// timer sees that. The flooder is stopped only after the probe is joined, so the load lasts the
// whole measurement.
int runFlood(QCoreApplication &app, TemplateAgentController &controller, bool slow, int clients, int seconds)
{
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};
    std::atomic<bool> finished{false};
    QHash<QString, int> failures;
    std::mutex failuresLock;
    const QByteArray socketPath = QFile::encodeName(controller.socketDirectory() + QStringLiteral("/control.sock"));
    std::thread flooder([&] { flood(socketPath, static_cast<size_t>(clients), slow ? 900 : 0, done, opened); });
    std::thread probe([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            auto reply = AgentSocket::request(R"({"operation":"status"})", controller.socketDirectory());
            bool ok = false;
            if (reply) {
                const auto parsed = StrictJsonReader::parse(*reply);
                ok = parsed && parsed->toObject().value(QStringLiteral("ok")).toBool();
            }
            if (ok) {
                ++answered;
                continue;
            }
            ++failed;
            // A transport failure is keyed by its name; an error reply, an unparsable reply or an
            // unknown failure kind is keyed "error reply".
            const auto failure = reply ? std::nullopt : AgentSocket::failureOf(reply.error());
            std::lock_guard guard(failuresLock);
            ++failures[failure ? AgentSocket::name(*failure) : QStringLiteral("error reply")];
        }
        finished = true;
    });
    QTimer poll;
    // Runs on the main thread every 20 ms, so quitting waits at most one tick after the probe
    // ends.
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (finished)
            app.quit();
    });
    poll.start(20);
    app.exec();
    probe.join();
    done = true;
    flooder.join();
    // Read after both threads are joined, so the counts and the failures map are final.
    const int total = answered + failed;
    std::printf("flood %s, %d clients, %d s: connections opened %d; status answered %d of %d (%.1f %%)\n",
                slow ? "slow (1 byte / 900 ms)" : "idle", clients, seconds, opened.load(), answered.load(), total,
                total > 0 ? 100.0 * answered / total : 0.0);
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        std::printf("  failed with %s: %d\n", qPrintable(it.key()), it.value());
    // Exit 0 needs at least one answer and no failure at all.
    return failed == 0 && answered > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype floodAt = arguments.indexOf(QStringLiteral("--flood"));
    const qsizetype clientsAt = arguments.indexOf(QStringLiteral("--clients"));
    const qsizetype secondsAt = arguments.indexOf(QStringLiteral("--seconds"));
    const QString floodMode = floodAt >= 0 ? arguments.value(floodAt + 1) : QString();
    // Defaults are 128 clients and 20 s; a value that does not parse becomes 0 and fails the range
    // check below.
    const int floodClients = clientsAt >= 0 ? arguments.value(clientsAt + 1).toInt() : 128;
    const int floodSeconds = secondsAt >= 0 ? arguments.value(secondsAt + 1).toInt() : 20;
    // Checked only with --flood; a missing mode reads as an empty string and gets the usage
    // message.
    if (floodAt >= 0
        && ((floodMode != QLatin1String("idle") && floodMode != QLatin1String("slow")) || floodClients < 1
            || floodClients > 2000 || floodSeconds < 1 || floodSeconds > 120)) {
        std::fprintf(stderr, "usage: agent_soak [--flood idle|slow --clients 1..2000 --seconds 1..120]\n");
        return 2;
    }
    // A private temporary folder, mode 0700, set as XDG_RUNTIME_DIR before the controller is made;
    // it is removed when main returns.
    QTemporaryDir runtime;
    if (!runtime.isValid() || ::chmod(QFile::encodeName(runtime.path()).constData(), 0700) != 0)
        return 2;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    DiagnosticLog::setDirectory(runtime.path() + QStringLiteral("/diagnostics"));
    QLoggingCategory::setFilterRules(QStringLiteral("com.lumenfold.Ostrel.pipeline=false"));

    SoakModel model;
    // One non-template clip, which the exactly-once count ignores because it counts only
    // templates.
    model.items.append(Clip::fromText(QStringLiteral("history"), QStringLiteral("clipboard")));
    TemplateAgentController controller(model);
    controller.setEnabled(true);
    // Without a listening server, neither mode can run, so this exits with status 2 like a usage
    // error.
    if (!controller.server().isListening()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(controller.status()));
        return 2;
    }
    if (floodAt >= 0)
        return runFlood(app, controller, floodMode == QLatin1String("slow"), floodClients, floodSeconds);

    Tally tally;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    // Threads capture by reference; all are joined before main's locals go out of scope.
    for (int i = 0; i < clientCount; ++i)
        threads.emplace_back([&, i] {
            client(i, controller.socketDirectory(), next, tally);
            ++finished;
        });

    // Three times the main thread stalls past the reply reserve, as a long
    // modal or a slow store would, so requests meet their deadlines mid-flight.
    int stalls = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (finished == clientCount || timer.elapsed() > limitSeconds * 1000) {
            app.quit();
            return;
        }
        // Stalls when the claimed count first reaches 2,500, 5,000 and 7,500; each 4.3 s sleep
        // blocks the server's thread, so requests in flight run into their deadlines.
        if (stalls < 3 && next.load() >= (stalls + 1) * totalRequests / 4) {
            ++stalls;
            std::this_thread::sleep_for(std::chrono::milliseconds(4300));
        }
    });
    poll.start(20);
    app.exec();
    const qint64 elapsed = timer.elapsed();
    // Read before joining: if the time limit ended the loop, the run fails even though the threads
    // are still joined.
    const bool inTime = finished == clientCount;
    for (auto &t : threads)
        t.join();
    // Lets events still queued run before the model is read.
    QCoreApplication::processEvents();

    // Exactly-once: each create title appears once when answered "ok", never otherwise.
    QHash<QString, int> stored;
    for (const Clip &clip : model.items)
        if (clip.isTemplate)
            ++stored[clip.name];
    int createsOk = 0, createsOther = 0, duplicates = 0, lost = 0, appliedButRefused = 0, transportCreates = 0,
        appliedButTimedOut = 0;
    // Sorts each tracked create by its reply. An "ok" must be stored exactly once, or it counts as
    // lost. Any other reply, or no reply, must leave nothing stored. E.g. an "ok" stored twice
    // counts as both a duplicate and lost.
    for (auto it = tally.createOutcome.begin(); it != tally.createOutcome.end(); ++it) {
        const int count = stored.value(it.key());
        if (count > 1)
            ++duplicates;
        if (it.value() == QLatin1String("ok")) {
            ++createsOk;
            if (count != 1)
                ++lost;
        } else if (it.value().startsWith(QLatin1String("transport:"))) {
            // The client saw no reply: a change applied all the same would be
            // retried by an agent and made twice.
            ++transportCreates;
            if (count != 0)
                ++appliedButTimedOut;
        } else {
            ++createsOther;
            if (count != 0)
                ++appliedButRefused;
        }
    }

    std::printf("requests %d from %d clients in %.2f s (%.0f/s)\n", tally.sent.load(), clientCount, elapsed / 1000.0,
                tally.sent.load() * 1000.0 / std::max<qint64>(elapsed, 1));
    std::printf("replies: ok %d, error %d, timeout %d; transport failures %d; unparsable %d\n", tally.okReplies.load(),
                tally.errorReplies.load(), tally.timeoutReplies.load(), tally.transportFailures.load(),
                tally.unexpected.load());
    std::printf("raw malformed frames: dropped without reply %d, answered %d, other %d\n", tally.rawDropped.load(),
                tally.rawAnswered.load(), tally.rawFailures.load());
    std::printf("creates: ok %d (lost %d), refused %d (applied anyway %d), transport-failed %d (applied anyway %d), "
                "duplicates %d\n",
                createsOk, lost, createsOther, appliedButRefused, transportCreates, appliedButTimedOut, duplicates);
    std::printf("transport failures other than a clean time-out: %d\n", tally.transportOther.load());
    std::printf("main-thread stalls of 4.3 s: %d\n", stalls);
    std::printf("templates stored %lld, commits %d, folders %lld\n", static_cast<long long>(stored.size()),
                model.commits, static_cast<long long>(model.folders().size()));

    // Time-outs and error replies are allowed; the run fails on any lost, duplicated or wrongly
    // applied create, any transport failure other than a time-out, any answered or unresolved raw
    // frame, or any unparsable reply.
    const bool passed = inTime && tally.sent == totalRequests && lost == 0 && appliedButRefused == 0
        && appliedButTimedOut == 0 && duplicates == 0 && tally.transportOther == 0 && tally.rawAnswered == 0
        && tally.rawFailures == 0 && tally.unexpected == 0;
    std::printf("%s\n", passed ? "PASS" : "FAIL");
    return passed ? 0 : 1;
}

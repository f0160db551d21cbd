/*
 * Runs text recognition in a separate worker process and exchanges data with it through unnamed
 * files. recognize() checks and encodes the image as PNG, writes an OCRExchange request into an
 * unnamed file and passes its descriptor to execute(). execute() makes a second unnamed file for
 * the reply and starts the worker with the request as standard input, the reply as standard output
 * and /dev/null as standard error, then waits up to the timeout. Lifetime ties the child to the
 * RecognitionCancellation, and the reply bytes are read back bounded and decoded into a
 * TextResult.
 */
#include "platform/recognition/OCRWorker.h"

#include "core/common/AppPaths.h"
#include "core/common/Descriptor.h"
#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The parent's environment, filtered by launch() into the child's envp.
extern char **environ;

namespace ostrel::OCRWorker {

namespace {

using Clock = std::chrono::steady_clock;

// A system error carries only the errno value, with an empty message.
Error systemError(int code) { return Error{systemDomain, code, QString()}; }

// Environment variables the child does not get: the display, the session bus
// and the engine's own thread settings (replaced by a limit of one thread).
bool inheritedVariable(const char *entry)
{
    static const char *const dropped[]
        = {"DISPLAY=", "WAYLAND_DISPLAY=", "XAUTHORITY=", "DBUS_SESSION_BUS_ADDRESS=", "SSH_AUTH_SOCK=", "OMP_"};
    // The dropped names include their '=', so only exact names match and a variable such as
    // DISPLAYX is kept. "OMP_" has no '=', so it drops every variable with that prefix, for
    // example OMP_NUM_THREADS=8.
    for (const char *prefix : dropped)
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0)
            return false;
    return true;
}

// One child process and the right to start it: a stop before the start means
// no start, and a stop after it kills the child through its pidfd.
class Lifetime {
public:
    // The three descriptors are borrowed, not closed here; launch() duplicates them in the child,
    // so they must stay open until start() returns.
    Lifetime(QByteArray executable, QList<QByteArray> arguments, int input, int output, int error)
        : m_executable(std::move(executable)), m_arguments(std::move(arguments)), m_input(input), m_output(output),
          m_error(error)
    {}
    // Only the pidfd is owned. Since a Lifetime is shared, the last holder closes it, which may be
    // the detached reaper thread in execute().
    ~Lifetime()
    {
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }

    // The check of m_stopped and the launch happen under one lock with stop(). A concurrent stop
    // either runs first, so nothing starts, or waits and then finds the pidfd set and kills the
    // child.
    Result<void> start()
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return fail(RecognitionErrors::cancelled());
        return launch();
    }

    // stop() may run several times: from the cancel callback, after a timeout, and from Cleanup.
    // Each call once the child exists sends SIGKILL again, and the result is not checked.
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        if (m_pidfd >= 0)
            ::syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0);
    }

    // pidfd() is read without the lock; it is -1 until start() has succeeded.
    int pidfd() const { return m_pidfd; }

private:
    Result<void> launch()
    {
        // Everything the child needs is built before the fork: after it, the
        // child only makes system calls.
        std::vector<char *> argv;
        // argv holds pointers into the stored byte arrays, which stay alive for the whole launch.
        // argv[0] is also the path passed to execve.
        argv.push_back(m_executable.data());
        for (QByteArray &argument : m_arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (char **entry = environ; entry && *entry; ++entry)
            if (inheritedVariable(*entry))
                envp.push_back(*entry);
        // A static buffer gives envp a writable char pointer that outlives this call.
        static char threadLimit[] = "OMP_THREAD_LIMIT=1";
        envp.push_back(threadLimit);
        envp.push_back(nullptr);
        // The parent's pid is taken before the fork so the child can tell whether the parent
        // already died before the death signal was armed.
        const pid_t parent = ::getpid();

        const pid_t pid = ::fork();
        if (pid < 0)
            return fail(systemError(errno));
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent exited before prctl took effect, the child has been reparented and
            // getppid differs, so it exits instead of running unwatched.
            if (::getppid() != parent)
                ::_exit(127);
            // Core dumps are disabled in the child.
            const struct rlimit noCore {
                0, 0
            };
            ::setrlimit(RLIMIT_CORE, &noCore);
            // The signal mask and an ignored SIGPIPE both survive exec, so they are reset to give
            // the engine default signal handling.
            sigset_t all;
            ::sigemptyset(&all);
            ::sigprocmask(SIG_SETMASK, &all, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            // Lift the three files above 2 first: in a process started without
            // standard input one of them may itself be 0, 1 or 2.
            const int in = ::fcntl(m_input, F_DUPFD, 3);
            const int out = ::fcntl(m_output, F_DUPFD, 3);
            const int err = ::fcntl(m_error, F_DUPFD, 3);
            // dup2 leaves FD_CLOEXEC off on 0, 1 and 2, so they survive exec, while close_range
            // closes everything from 3 up, including the lifted copies. Any failure exits with
            // 127, which the parent treats as a failed recognition.
            if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
                ::_exit(127);
            ::syscall(SYS_close_range, 3U, ~0U, 0U);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // The child is not reaped yet, so this pid still names it when the pidfd is opened.
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) {
            // Our own child, not reaped yet: its pid cannot have been reused.
            const int code = errno;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return fail(systemError(code));
        }
        // m_pidfd is set under the lock that start() holds, so a later stop() sees it.
        m_pidfd = pidfd;
        return {};
    }

    std::mutex m_mutex;
    bool m_stopped = false;
    int m_pidfd = -1;
    QByteArray m_executable;
    QList<QByteArray> m_arguments;
    int m_input;
    int m_output;
    int m_error;
};

// Waits until the child behind the pidfd ends or the time is up; true when it ended.
bool waitForExit(int pidfd, std::chrono::milliseconds limit)
{
    // A fixed deadline means a poll interrupted by EINTR resumes with the time left: with a 30000
    // ms limit, an interrupt at 10000 ms leads to a 20000 ms poll.
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{pidfd, POLLIN, 0};
        // A pidfd becomes readable when its process exits. A deadline already past is clamped to
        // 0, so poll returns at once.
        const int ready = ::poll(&entry, 1, int(std::max<qint64>(left.count(), 0)));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        // Any other poll failure counts as not ended, so the caller goes on to kill the child.
        if (errno != EINTR)
            return false;
    }
}

// Reaps the ended child; its exit status, or -1 for a signal or no status.
int reap(int pidfd)
{
    siginfo_t info{};
    constexpr idtype_t byPidfd = idtype_t(3); // P_PIDFD
    // waitid is retried on EINTR; any other failure gives -1.
    while (::waitid(byPidfd, id_t(pidfd), &info, WEXITED) != 0)
        if (errno != EINTR)
            return -1;
    // Only a normal exit yields its status: exit 3 gives 3, while a kill by SIGKILL gives -1, and
    // execute() treats both as failure.
    return info.si_code == CLD_EXITED ? info.si_status : -1;
}

Result<QByteArray> pngOf(const RecognitionImage &image)
{
    // The QImage wraps the image's bytes with a stride of width times 4 and does not copy them.
    const QImage view(reinterpret_cast<const uchar *>(image.rgba.constData()), image.width, image.height,
                      qsizetype(image.width) * 4, QImage::Format_RGBA8888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Qt's default compression: the lowest level stores the pixels uncompressed
    // (256 MB for the largest image the size rule allows, over the exchange's
    // limit), and encoding them takes longer than compressing them.
    QImageWriter writer(&buffer, "png");
    // Every writer failure is reported as imageTooLarge.
    if (!writer.write(view))
        return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    return png;
}

} // namespace

QString workerExecutable(const QString &applicationDirectory)
{
    return applicationDirectory + u'/' + QLatin1String(workerExecutableName);
}

std::optional<QString> privateDirectory()
{
    // The directory is per user, named after the effective uid: uid 1000 gives ostrel-ocr-1000
    // under the runtime directory.
    const QString path = AppPaths::runtimeDirectory() + QStringLiteral("/ostrel-ocr-") + QString::number(::geteuid());
    const QByteArray native = QFile::encodeName(path);
    // An existing directory is accepted here; isSafeRuntimeDirectory then decides whether it can
    // be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!AppPaths::isSafeRuntimeDirectory(path))
        return std::nullopt;
    return path;
}

namespace {

// The folder of the exchange files: the options' own, else the private one.
std::optional<QString> exchangeDirectory(const Options &options)
{
    // A folder given in the options is used as is, without the isSafeRuntimeDirectory check.
    if (!options.exchangeDirectory.isEmpty())
        return options.exchangeDirectory;
    return privateDirectory();
}

} // namespace

Result<int> anonymousFile(const QString &directory)
{
    const QByteArray native = QFile::encodeName(directory);
    // O_TMPFILE gives a file with no name in the directory. O_CLOEXEC keeps it out of the child
    // except through the dup2 onto 0 or 1.
    const int fd = ::open(native.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    QByteArray pattern = native + "/Ostrel-OCR-XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named < 0)
        return fail(RecognitionErrors::make(RecognitionInputError::unreadableImage));
    // Unlinking right away leaves the descriptor as the only way to reach the file; if the unlink
    // fails, the file is closed and the call fails.
    if (::unlink(pattern.constData()) != 0) {
        ::close(named);
        return fail(RecognitionErrors::make(RecognitionInputError::unreadableImage));
    }
    return named;
}

// `input` must be positioned at the start of the request, because the child reads it as standard
// input from its current offset.
Result<QByteArray> execute(const Options &options, int input, RecognitionCancellation &cancellation)
{
    const std::optional<QString> directory = exchangeDirectory(options);
    if (!directory)
        return fail(RecognitionErrors::make(RecognitionInputError::unreadableImage));
    const Result<int> replyFile = anonymousFile(*directory);
    if (!replyFile)
        return fail(replyFile.error());
    // reply is declared before lifetime and cleanup, so it is destroyed only after Cleanup has
    // stopped the child.
    const Descriptor reply(*replyFile);
    const Descriptor nullDevice(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (nullDevice.get() < 0)
        return fail(systemError(errno));

    QList<QByteArray> arguments;
    for (const QString &argument : options.arguments)
        arguments.append(argument.toLocal8Bit());
    auto lifetime = std::make_shared<Lifetime>(QFile::encodeName(options.executable), arguments, input, reply.get(),
                                               nullDevice.get());
    // The callback holds its own reference, so a cancel from another thread always finds the
    // Lifetime alive.
    cancellation.setOnCancel([lifetime] { lifetime->stop(); });
    // Cleanup runs on every return. It clears the callback first, so no later cancel calls in, and
    // then stops, which kills a running child and blocks any later start.
    struct Cleanup {
        RecognitionCancellation &cancellation;
        std::shared_ptr<Lifetime> lifetime;
        ~Cleanup()
        {
            cancellation.setOnCancel({});
            lifetime->stop();
        }
    } cleanup{cancellation, lifetime};

    // A cancel that arrives before this point means no process is started at all.
    if (cancellation.isCancelled())
        return fail(RecognitionErrors::cancelled());
    if (const Result<void> started = lifetime->start(); !started)
        return fail(started.error());

    if (!waitForExit(lifetime->pidfd(), options.timeout)) {
        lifetime->stop();
        // After SIGKILL, the wait is bounded by killWait rather than the full timeout.
        if (waitForExit(lifetime->pidfd(), options.killWait)) {
            reap(lifetime->pidfd());
        } else {
            // Still not gone (a process stuck in the kernel): reap it when it goes.
            std::thread([lifetime] { reap(lifetime->pidfd()); }).detach();
        }
        // A cancel is reported as cancelled, even though the same kill ends the child as a timeout
        // would.
        if (cancellation.isCancelled())
            return fail(RecognitionErrors::cancelled());
        return fail(RecognitionErrors::make(OCRWorkerFailure::timedOut));
    }
    const int status = reap(lifetime->pidfd());
    if (cancellation.isCancelled())
        return fail(RecognitionErrors::cancelled());
    // A non-zero exit, or the -1 that reap returns for a signal, is reported as recognitionFailed.
    if (status != 0)
        return fail(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed));
    // The child wrote through a copy of this descriptor that shares its offset, which now sits at
    // the end, so it is rewound before reading.
    if (::lseek(reply.get(), 0, SEEK_SET) != 0)
        return fail(systemError(errno));
    Result<QByteArray> bytes
        = OCRExchange::readBounded(OCRExchange::descriptorReader(reply.get()), OCRExchange::replyLimit);
    if (!bytes)
        return fail(bytes.error());
    // An empty reply means the child exited with 0 but wrote nothing.
    if (bytes->isEmpty())
        return fail(RecognitionErrors::make(OCRWorkerFailure::invalidResponse));
    return bytes;
}

Result<TextResult> recognize(const RecognitionImage &image, const Options &options, bool correction,
                             const QStringList &languages, RecognitionCancellation &cancellation)
{
    if (const Result<void> checked = cancellation.check(); !checked)
        return fail(checked.error());
    if (!Recognition::sizeAllowed(image.width, image.height))
        return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    if (!image.isValid())
        return fail(RecognitionErrors::make(RecognitionInputError::unreadableImage));
    const Result<QByteArray> png = pngOf(image);
    if (!png)
        return fail(png.error());
    // The request file bytes are built from the correction flag, the languages and the PNG.
    const Result<QByteArray> file = OCRExchange::requestFile(OCRExchange::Request{correction, languages}, *png);
    if (!file)
        return fail(file.error());

    const std::optional<QString> directory = exchangeDirectory(options);
    if (!directory)
        return fail(RecognitionErrors::make(RecognitionInputError::unreadableImage));
    const Result<int> requestFile = anonymousFile(*directory);
    if (!requestFile)
        return fail(requestFile.error());
    const Descriptor request(*requestFile);
    if (!OCRExchange::writeAll(request.get(), *file))
        return fail(systemError(errno));
    // The child's standard input shares this offset, so the request must be rewound after writing
    // or the child would read nothing.
    if (::lseek(request.get(), 0, SEEK_SET) != 0)
        return fail(systemError(errno));
    if (const Result<void> checked = cancellation.check(); !checked)
        return fail(checked.error());

    // The resolved folder is passed on, so execute() places the reply file next to the request
    // instead of resolving the private directory again.
    Options resolved = options;
    resolved.exchangeDirectory = *directory;
    const Result<QByteArray> replyBytes = execute(resolved, request.get(), cancellation);
    if (!replyBytes)
        return fail(replyBytes.error());
    const Result<OCRExchange::Reply> reply = OCRExchange::decodeReply(*replyBytes);
    if (!reply)
        return fail(reply.error());
    // The decoded reply is turned into the final TextResult.
    return OCRExchange::outcome(*reply);
}

} // namespace ostrel::OCRWorker

/*
 * Tests OCRWorker by running it against a stub child executable whose first argument picks what
 * the child does, and checks cancellation, the time limit, what the child inherits, size limits
 * and reply parsing. The fixture gives each test an exchange directory, passed to the worker as
 * Options::exchangeDirectory, and a scratch directory where the sleeping stub writes its pid.
 * Tests read that pid back by polling and probe it with kill to prove the child was reaped.
 * execute takes a descriptor that becomes the child's standard input and returns what the child
 * wrote; recognize builds that request from an image and parses the reply. Most tests end by
 * checking that the exchange directory is empty, so the worker must not leave files behind.
 */
#include "platform/recognition/OCRWorker.h"
#include "core/common/AppPaths.h"
#include "core/recognition/RecognitionErrors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <future>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::test {
namespace {

using namespace std::chrono_literals;

// Short builders for the two kinds of expected error, so each expectation reads as one call.
Error input(RecognitionInputError e) { return RecognitionErrors::make(e); }
Error worker(OCRWorkerFailure e) { return RecognitionErrors::make(e); }

// Owns one POSIX descriptor and closes it on destruction; a negative value from a failed open is
// left alone.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

class OCRWorkerTest : public ::testing::Test {
protected:
    // The timeout is left at its default; only the time-limit test lowers it.
    OCRWorker::Options stub(QStringList arguments) const
    {
        return OCRWorker::Options{.executable = QStringLiteral(OSTREL_STUB_CHILD),
                                  .arguments = std::move(arguments),
                                  .exchangeDirectory = exchange.path()};
    }

    // The stub's pid, once it has written it; 0 when it did not within the wait.
    pid_t waitForPid(std::chrono::milliseconds wait = 5s) const
    {
        QElapsedTimer timer;
        timer.start();
        // Polls every 5 ms. An empty file counts as not yet written, because the stub creates the
        // file before it prints its pid. A return of 0 is never a real child's pid.
        while (timer.elapsed() < wait.count()) {
            QFile file(pidFile());
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll();
                if (!text.isEmpty())
                    return pid_t(text.toInt());
            }
            QThread::msleep(5);
        }
        return 0;
    }

    QString pidFile() const { return scratch.filePath(QStringLiteral("pid")); }

    // Signal 0 only checks that the process exists. A zombie still exists until it is reaped, so
    // ESRCH here proves the worker waited for the child, not just killed it.
    static bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

    QStringList exchangeFiles() const
    {
        return QDir(exchange.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir exchange;
    QTemporaryDir scratch;
    // Opened close-on-exec, so this descriptor is given to the child only as its input and is not
    // inherited a second time.
    Fd nothing{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
};

TEST_F(OCRWorkerTest, CancelKillsTheRunningChildAtOnceAndReapsIt)
{
    RecognitionCancellation token;
    // execute blocks, so it runs on another thread while this one cancels. The pid wait makes sure
    // the child is running before the cancel.
    auto run = std::async(std::launch::async, [&] {
        return OCRWorker::execute(stub({QStringLiteral("sleep"), pidFile()}), nothing.get(), token);
    });
    const pid_t pid = waitForPid();
    ASSERT_NE(pid, 0);
    QElapsedTimer timer;
    timer.start();
    token.cancel();
    const Result<QByteArray> result = run.get();
    // 30 s is well under the stub's 60 s sleep, so passing shows the run ended at the cancel.
    EXPECT_LT(timer.elapsed(), 30'000) << "ended at the cancel, not with the child";
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(RecognitionErrors::isCancellation(result.error()));
    EXPECT_TRUE(gone(pid)) << "the killed child is reaped, not left a zombie";
    // A late cancel (the token's hook is gone) reaches nothing.
    token.cancel();
    EXPECT_TRUE(exchangeFiles().isEmpty());
}

TEST_F(OCRWorkerTest, ChildOverTheTimeLimitIsKilledAndReaped)
{
    // The limit leaves a busy machine time to start the child (it writes its
    // pid first); the child itself would sleep for a minute.
    OCRWorker::Options options = stub({QStringLiteral("sleep"), pidFile()});
    // With a 3 s limit the run should end long before the stub's minute of sleep.
    options.timeout = 3s;
    RecognitionCancellation token;
    QElapsedTimer timer;
    timer.start();
    const Result<QByteArray> result = OCRWorker::execute(options, nothing.get(), token);
    EXPECT_EQ(result.error(), worker(OCRWorkerFailure::timedOut));
    EXPECT_LT(timer.elapsed(), 30'000) << "ended at the limit, not with the child";
    // execute has already returned here; the pid file was written by the child before it was
    // killed, so a longer wait is only slack.
    const pid_t pid = waitForPid(10s);
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(gone(pid));
}

TEST_F(OCRWorkerTest, CancelBeforeTheLaunchLaunchesNothing)
{
    RecognitionCancellation token;
    token.cancel();
    const Result<QByteArray> result
        = OCRWorker::execute(stub({QStringLiteral("sleep"), pidFile()}), nothing.get(), token);
    EXPECT_TRUE(RecognitionErrors::isCancellation(result.error()));
    // No pid after 300 ms means no child was started. The same must hold for recognize, checked
    // below with a 1×1 opaque white image.
    EXPECT_EQ(waitForPid(300ms), 0);

    const RecognitionImage image{1, 1, QByteArray(4, '\xff')};
    EXPECT_TRUE(RecognitionErrors::isCancellation(
        OCRWorker::recognize(image, stub({QStringLiteral("sleep"), pidFile()}), false, {}, token).error()));
    EXPECT_EQ(waitForPid(100ms), 0);
}

// The test holds three extra descriptors open without close-on-exec: a /dev/null and both ends of
// a socket pair. It also sets DISPLAY. The stub's report must show none of them.
TEST_F(OCRWorkerTest, ChildGetsOnlyItsThreeStandardDescriptorsNoCoreNoDisplay)
{
    // Descriptors the application holds open without close-on-exec (as a
    // library might) must not reach the child.
    const Fd leaked(::open("/dev/null", O_RDONLY));
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const Fd left(pair[0]), right(pair[1]);
    // DISPLAY is removed again before any assertion, so a failing ASSERT cannot leave it set for
    // later tests.
    qputenv("DISPLAY", ":42");
    const Result<int> request = OCRWorker::anonymousFile(exchange.path());
    ASSERT_TRUE(request.has_value());
    const Fd requestFile(*request);
    RecognitionCancellation token;
    const Result<QByteArray> result = OCRWorker::execute(stub({QStringLiteral("inspect")}), requestFile.get(), token);
    qunsetenv("DISPLAY");
    ASSERT_TRUE(result.has_value()) << result.error().domain.toStdString() << result.error().code;
    const QList<QByteArray> lines = result->split('\n');
    // The stub writes seven lines without a trailing newline, so the split gives exactly seven
    // parts.
    ASSERT_EQ(lines.size(), 7) << result->constData();
    EXPECT_EQ(lines[0], "fds 0 1 2");
    EXPECT_EQ(lines[1], "core 0 0");
    EXPECT_EQ(lines[2], "DISPLAY (none)");
    EXPECT_EQ(lines[3], "OMP_THREAD_LIMIT 1");
    // Standard input and output are files in the exchange directory that were unlinked while still
    // open, so the /proc link ends with "(deleted)".
    for (const int i : {4, 5}) {
        EXPECT_TRUE(lines[i].contains(QFile::encodeName(exchange.path()) + '/')) << lines[i].constData();
        EXPECT_TRUE(lines[i].endsWith("(deleted)")) << lines[i].constData();
    }
    EXPECT_EQ(lines[6], "stderr /dev/null");
    EXPECT_TRUE(exchangeFiles().isEmpty());
}

TEST_F(OCRWorkerTest, ChildGetsItsFilesWhenTheApplicationHasNoStandardInput)
{
    // Started without standard input, the application's next file is number 0.
    const int saved = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    ::close(0);
    const Result<int> request = OCRWorker::anonymousFile(exchange.path());
    RecognitionCancellation token;
    // If anonymousFile failed, the result carries its error, and the assertions below report it.
    const Result<QByteArray> result = request ? OCRWorker::execute(stub({QStringLiteral("inspect")}), *request, token)
                                              : Result<QByteArray>(fail(request.error()));
    // Standard input is restored before any ASSERT that could return early and leave the process
    // without it.
    if (request)
        ::close(*request);
    ::dup2(saved, 0);
    ::close(saved);
    // The worker has to move the request from descriptor 0 without losing it when it sets up the
    // child's 0 and 1.
    ASSERT_EQ(request, 0);
    ASSERT_TRUE(result.has_value());
    const QList<QByteArray> lines = result->split('\n');
    ASSERT_EQ(lines.size(), 7) << result->constData();
    EXPECT_EQ(lines[0], "fds 0 1 2");
    EXPECT_TRUE(lines[4].startsWith("stdin " + QFile::encodeName(exchange.path()) + '/')) << lines[4].constData();
    EXPECT_TRUE(lines[5].startsWith("stdout " + QFile::encodeName(exchange.path()) + '/')) << lines[5].constData();
}

TEST_F(OCRWorkerTest, ExitStatusAndReplySizeAtTheirLimits)
{
    // Fills an anonymous exchange file with size bytes and rewinds it, so the echoing child reads
    // it from the start.
    const auto fileOf = [&](qsizetype size) {
        const int fd = *OCRWorker::anonymousFile(exchange.path());
        const QByteArray bytes(size, 'r');
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(size)), ssize_t(size));
        ::lseek(fd, 0, SEEK_SET);
        return fd;
    };
    RecognitionCancellation token;
    // A reply of exactly replyLimit bytes passes, but one byte more is refused, so the limit is
    // inclusive.
    const Fd exact(fileOf(OCRExchange::replyLimit));
    EXPECT_EQ(OCRWorker::execute(stub({QStringLiteral("echo")}), exact.get(), token)->size(), OCRExchange::replyLimit);
    const Fd over(fileOf(OCRExchange::replyLimit + 1));
    EXPECT_EQ(OCRWorker::execute(stub({QStringLiteral("echo")}), over.get(), token).error(),
              input(RecognitionInputError::imageTooLarge));

    struct Case {
        const char *mode;
        Error error;
    };
    // A nonzero exit (3, and 9 for an unknown mode) gives recognitionFailed. No output gives
    // invalidResponse, and the 8 MiB + 1 byte output gives imageTooLarge, like the over-limit echo
    // above.
    const Case cases[] = {
        {"exit", worker(OCRWorkerFailure::recognitionFailed)},
        {"empty", worker(OCRWorkerFailure::invalidResponse)},
        {"big", input(RecognitionInputError::imageTooLarge)},
        {"no-such-mode", worker(OCRWorkerFailure::recognitionFailed)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OCRWorker::execute(stub({QString::fromLatin1(c.mode)}), nothing.get(), token).error(), c.error)
            << c.mode;

    // An executable that does not exist counts as a failed recognition, and it must not leave
    // files behind either.
    OCRWorker::Options missing = stub({});
    missing.executable = scratch.filePath(QStringLiteral("missing"));
    EXPECT_EQ(OCRWorker::execute(missing, nothing.get(), token).error(), worker(OCRWorkerFailure::recognitionFailed));
    EXPECT_TRUE(exchangeFiles().isEmpty());
}

TEST_F(OCRWorkerTest, RecognizeSendsTheRequestFileAndReadsTheReply)
{
    // Two RGBA pixels: one opaque colour and one fully transparent black.
    const RecognitionImage image{2, 1, QByteArray("\x10\x20\x30\xff\x00\x00\x00\x00", 8)};
    RecognitionCancellation token;
    // The echoing stub returns the request file itself: not a reply.
    EXPECT_EQ(OCRWorker::recognize(image, stub({QStringLiteral("echo")}), true, {}, token).error(),
              worker(OCRWorkerFailure::invalidResponse));

    struct Case {
        const char *reply;
        Result<TextResult> expected;
    };
    // Built to match the first reply. "bounds" [[0,0.5],[1,0.5]] becomes QRectF(0, 0.5, 1, 0.5),
    // so the first pair is the position and the second pair is the width and height.
    TextResult result;
    result.revision = 3;
    result.languages = {QStringLiteral("en-US")};
    result.lines = {{QStringLiteral(" a "), 0.5f, QRectF(0, 0.5, 1, 0.5)}};
    // A failure field wins even when a result is present. A failure alone maps to its input error.
    // An object with neither gives recognitionFailed, and a result without its fields gives
    // invalidResponse.
    const Case cases[] = {
        {R"({"result":{"lines":[{"text":" a ","confidence":0.5,"bounds":[[0,0.5],[1,0.5]]}],"revision":3,"languages":["en-US"]}})",
         result},
        {R"({"result":{"lines":[],"revision":3,"languages":[]},"failure":"unsupportedLanguage"})",
         fail(input(RecognitionInputError::unsupportedLanguage))},
        {R"({"failure":"imageTooLarge"})", fail(input(RecognitionInputError::imageTooLarge))},
        {R"({})", fail(worker(OCRWorkerFailure::recognitionFailed))},
        {R"({"result":{}})", fail(worker(OCRWorkerFailure::invalidResponse))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OCRWorker::recognize(image, stub({QStringLiteral("reply"), QString::fromLatin1(c.reply)}), false, {},
                                       token),
                  c.expected)
            << c.reply;
    EXPECT_TRUE(exchangeFiles().isEmpty());
}

TEST_F(OCRWorkerTest, RecognizeRefusesOversizedInputBeforeAnyChildStarts)
{
    RecognitionCancellation token;
    const OCRWorker::Options options = stub({QStringLiteral("sleep"), pidFile()});
    // Three refusals: 32,768 × 1,954 breaks the size rule, zero width does too, and a list
    // argument holding one string of requestLimit characters makes the request too large. No child
    // starts for any of them, as the pid check confirms.
    EXPECT_EQ(OCRWorker::recognize(RecognitionImage{32'768, 1'954, {}}, options, false, {}, token).error(),
              input(RecognitionInputError::imageTooLarge));
    EXPECT_EQ(OCRWorker::recognize(RecognitionImage{0, 1, {}}, options, false, {}, token).error(),
              input(RecognitionInputError::imageTooLarge));
    const RecognitionImage image{1, 1, QByteArray(4, '\0')};
    EXPECT_EQ(OCRWorker::recognize(image, options, false, {QString(OCRExchange::requestLimit, u'x')}, token).error(),
              input(RecognitionInputError::imageTooLarge));
    EXPECT_EQ(waitForPid(100ms), 0);
}

TEST_F(OCRWorkerTest, TheLargestImageTheSizeRuleAllowsReachesTheChild)
{
    // 32,768 × 1,953 passes the size rule; its PNG must fit the exchange's limit.
    const RecognitionImage image{32'768, 1'953, QByteArray(qsizetype(32'768) * 1'953 * 4, '\xff')};
    RecognitionCancellation token;
    const char *reply = R"({"result":{"lines":[],"revision":3,"languages":["en-US"]}})";
    const Result<TextResult> result
        = OCRWorker::recognize(image, stub({QStringLiteral("reply"), QString::fromLatin1(reply)}), false, {}, token);
    ASSERT_TRUE(result.has_value()) << result.error().domain.toStdString() << " " << result.error().code;
    EXPECT_EQ(result->languages, QStringList{QStringLiteral("en-US")});
    EXPECT_TRUE(exchangeFiles().isEmpty());
}

TEST(OCRWorkerFolder, PrivateExchangeFolderIsOursAndClosed)
{
    // The folder is the runtime directory plus "/ostrel-ocr-" and the effective uid. The 07777
    // mask also catches setuid, setgid and sticky bits, so the mode must be exactly 0700.
    const std::optional<QString> folder = OCRWorker::privateDirectory();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, AppPaths::runtimeDirectory() + QStringLiteral("/ostrel-ocr-") + QString::number(::geteuid()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

} // namespace
} // namespace ostrel::test

/*
 * Tests DiagnosticLog, which writes each event as one JSON line to pipeline.jsonl and also emits
 * it through a Qt logging category. The line has sorted keys, a time to the second and string
 * details. The log folder is created owner-only, the file is emptied once it exceeds sizeLimit,
 * and writing through links or into another owner's folder is refused. The fixture points the log
 * at a fresh temporary folder, freezes the clock and captures the category's messages. A few tests
 * cover the default and runtime folders from AppPaths.
 */
#include "core/diagnostics/DiagnosticLog.h"
#include "core/common/AppPaths.h"
#include "core/common/Timestamp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ostrel;

namespace {

// 2026-01-31T09:15:02.75Z
const Timestamp fixedTime = Timestamp::fromUnixSeconds(1769850902.75);

// Each entry is the message type number, a space and the text. Only the log's category is kept, so
// unrelated Qt output does not change the counts.
QStringList capturedMessages;
QMutex capturedMutex;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&capturedMutex); // records may come from several threads
    if (QString::fromLatin1(context.category) == QStringLiteral("com.lumenfold.Ostrel.pipeline"))
        capturedMessages << QString::number(int(type)) + QLatin1Char(' ') + message;
}

class DiagnosticLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The folder lies under two missing parents, so record must create the whole chain; their
        // modes are checked later.
        logDir = dir.path() + QStringLiteral("/a/b/diagnostics");
        DiagnosticLog::setDirectory(logDir);
        capturedMessages.clear();
        // The handler that was in place is kept so TearDown can put it back.
        previous = qInstallMessageHandler(captureMessage);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        // An empty directory selects the default folder again, so tests outside this fixture start
        // from it.
        DiagnosticLog::setDirectory({});
    }

    QByteArray contents() const
    {
        QFile file(logDir + QStringLiteral("/pipeline.jsonl"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static int mode(const QString &path)
    {
        struct stat info {};
        // Keeps all permission bits, including setuid, setgid and sticky. A failed stat returns
        // -1, so a missing path never matches a mode.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }

    QTemporaryDir dir;
    QString logDir;
    // Freezes every record at fixedTime; the written time drops its fractional .75 seconds.
    ScopedClock clock{[] { return fixedTime; }};
    QtMessageHandler previous = nullptr;
};

TEST_F(DiagnosticLogTest, LineHasTheExactStoredForm)
{
    struct Case {
        QString stage;
        DiagnosticLog::Details details;
        QByteArray line;
    } cases[] = {
        {QStringLiteral("application.start"),
         {},
         R"({"details":{},"stage":"application.start","time":"2026-01-31T09:15:02Z"})"
         "\n"},
        {QStringLiteral("vault.open.failure"),
         {{QStringLiteral("domain"), QStringLiteral("Ostrel.Vault")}, {QStringLiteral("code"), QStringLiteral("2")}},
         R"({"details":{"code":"2","domain":"Ostrel.Vault"},"stage":"vault.open.failure","time":"2026-01-31T09:15:02Z"})"
         "\n"},
        {QStringLiteral("capture.saved"),
         {{QStringLiteral("path"), QStringLiteral("/tmp/a")}, {QStringLiteral("名前"), QStringLiteral("履歴 \"x\"")}},
         QByteArray(
             R"({"details":{"path":"\/tmp\/a","名前":"履歴 \"x\""},"stage":"capture.saved","time":"2026-01-31T09:15:02Z"})"
             "\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stage.toStdString());
        // Details are written as strings under sorted keys, with slashes escaped and non-ASCII
        // text kept as UTF-8. Each line ends in a newline.
        EXPECT_EQ(DiagnosticLog::line(c.stage, c.details), c.line);
    }
}

TEST_F(DiagnosticLogTest, RecordCreatesPrivateFolderAndFileAndLogsTheCategoryLine)
{
    DiagnosticLog::record(QStringLiteral("paste.sent"), {{QStringLiteral("path"), QStringLiteral("/x")}});
    EXPECT_EQ(contents(),
              DiagnosticLog::line(QStringLiteral("paste.sent"), {{QStringLiteral("path"), QStringLiteral("/x")}}));
    // Both created folders, the parent and the log folder, are owner-only, and the file is owner
    // read-write.
    EXPECT_EQ(mode(dir.path() + QStringLiteral("/a")), 0700);
    EXPECT_EQ(mode(logDir), 0700);
    EXPECT_EQ(mode(logDir + QStringLiteral("/pipeline.jsonl")), 0600);
    ASSERT_EQ(capturedMessages.size(), 1);
    // The category message is the stage, a colon, then the details in bracketed key-value form;
    // empty details print as [:].
    EXPECT_EQ(capturedMessages[0], QString::number(int(QtInfoMsg)) + QStringLiteral(" paste.sent: [\"path\": \"/x\"]"));

    DiagnosticLog::record(QStringLiteral("application.start"));
    EXPECT_EQ(capturedMessages.last(), QString::number(int(QtInfoMsg)) + QStringLiteral(" application.start: [:]"));
    EXPECT_EQ(contents().count('\n'), 2);

    // A removed file is made again, owner-only, by the next record.
    ASSERT_TRUE(QFile::remove(logDir + QStringLiteral("/pipeline.jsonl")));
    DiagnosticLog::record(QStringLiteral("application.start"));
    EXPECT_EQ(contents().count('\n'), 1);
    EXPECT_EQ(mode(logDir + QStringLiteral("/pipeline.jsonl")), 0600);
}

TEST_F(DiagnosticLogTest, ExistingFolderKeepsItsMode)
{
    ASSERT_TRUE(QDir().mkpath(logDir));
    ASSERT_TRUE(QFile::setPermissions(
        logDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    DiagnosticLog::record(QStringLiteral("application.start"));
    EXPECT_EQ(mode(logDir), 0750);
}

TEST_F(DiagnosticLogTest, FileIsEmptiedOnlyOnceLargerThanTheLimit)
{
    ASSERT_TRUE(QDir().mkpath(logDir));
    QFile file(logDir + QStringLiteral("/pipeline.jsonl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Fills the file to exactly sizeLimit bytes before the first record.
    file.write(QByteArray(DiagnosticLog::sizeLimit, 'x'));
    file.close();

    const QByteArray line = DiagnosticLog::line(QStringLiteral("clipboard.write"), {});
    DiagnosticLog::record(QStringLiteral("clipboard.write"));
    EXPECT_EQ(contents().size(), DiagnosticLog::sizeLimit + line.size()); // exactly at the limit: appended

    // The file now holds sizeLimit plus one line, so it has passed the limit.
    DiagnosticLog::record(QStringLiteral("clipboard.write"));
    EXPECT_EQ(contents(), line); // past the limit: emptied first, only the new line
    EXPECT_EQ(mode(logDir + QStringLiteral("/pipeline.jsonl")), 0600);
    EXPECT_EQ(QDir(logDir).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left behind
}

TEST_F(DiagnosticLogTest, UnwritableFolderLogsAnErrorAndTheNextRecordRetries)
{
    // A regular file where a parent folder should be: creation fails even for root.
    QFile blocker(dir.path() + QStringLiteral("/a"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    DiagnosticLog::record(QStringLiteral("paste.blocked"));
    // A failed write still emits the info message first, followed by exactly one critical message.
    ASSERT_EQ(capturedMessages.size(), 2);
    EXPECT_EQ(capturedMessages[0], QString::number(int(QtInfoMsg)) + QStringLiteral(" paste.blocked: [:]"));
    EXPECT_EQ(capturedMessages[1], QString::number(int(QtCriticalMsg)) + QStringLiteral(" diagnostic write failed"));

    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // Once the obstacle is removed, the next record creates the folders and writes, so a failure
    // does not stop later records.
    DiagnosticLog::record(QStringLiteral("paste.blocked"));
    EXPECT_EQ(contents(), DiagnosticLog::line(QStringLiteral("paste.blocked"), {}));
}

TEST_F(DiagnosticLogTest, FailureRecordsDomainAndCode)
{
    // Only the error's domain and code are recorded; its message text does not reach the file, as
    // the two-entry check shows.
    DiagnosticLog::failure(QStringLiteral("vault.open.failure"),
                           Error{QStringLiteral("Ostrel.Vault"), -25308, QStringLiteral("秘密ではない説明")});
    const QJsonObject object = QJsonDocument::fromJson(contents()).object();
    const QJsonObject details = object.value(QStringLiteral("details")).toObject();
    EXPECT_EQ(details.size(), 2);
    EXPECT_EQ(details.value(QStringLiteral("domain")).toString(), QStringLiteral("Ostrel.Vault"));
    EXPECT_EQ(details.value(QStringLiteral("code")).toString(), QStringLiteral("-25308"));
}

TEST_F(DiagnosticLogTest, ConcurrentWritersKeepEveryLineWhole)
{
    // 4 threads times 100 records give 400 lines, plus one empty piece after the final newline
    // when the contents are split.
    constexpr int threads = 4;
    constexpr int perThread = 100;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                DiagnosticLog::record(
                    QStringLiteral("agent.request"),
                    {{QStringLiteral("worker"), QString::number(t)}, {QStringLiteral("i"), QString::number(i)}});
        });
    }
    for (auto &worker : workers)
        worker.join();
    const QList<QByteArray> lines = contents().split('\n');
    ASSERT_EQ(lines.size(), threads * perThread + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    for (int i = 0; i < threads * perThread; ++i) {
        QJsonParseError error;
        QJsonDocument::fromJson(lines[i], &error);
        // Every line must parse on its own, which fails if two writes interleaved within a line.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << lines[i].constData();
    }
}

// The log is written only into folders of the user's that are not links, as a
// plain file of the user's: a link there (or, as root, a folder of another
// owner) fails the write and leaves what it points to as it is.
TEST_F(DiagnosticLogTest, NeverWritesThroughALinkOrIntoAnotherOwnersFolder)
{
    // A folder off the log path, holding a file that every case must leave byte-for-byte
    // unchanged.
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString target = elsewhere + QStringLiteral("/pipeline.jsonl");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("someone's lines\n");
    file.close();
    // The default folder lives under the data folder of a home of the test's own.
    struct RestoredHome {
        // Restores HOME on scope exit, even when a failed ASSERT returns early.
        QByteArray value = qgetenv("HOME");
        ~RestoredHome() { qputenv("HOME", value); }
    } restoredHome;
    // Points HOME into the temporary folder, so the default application folder resolves there.
    qputenv("HOME", QFile::encodeName(dir.path() + QStringLiteral("/home")));
    const QString application = AppPaths::applicationDirectory();
    ASSERT_TRUE(application.startsWith(dir.path() + QStringLiteral("/home/")));
    // Only the parent of the application folder is made, so a case can put a link where the
    // application folder would be.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(application).path()));

    struct Case {
        const char *title;
        QString directory; // empty: the default folder
        std::function<bool()> make; // false: not possible here
    } cases[] = {
        {"the folder is a link", logDir, [&] { return QFile::link(elsewhere, logDir); }},
        {"the file is a link", logDir,
         [&] { return QDir().mkpath(logDir) && QFile::link(target, logDir + QStringLiteral("/pipeline.jsonl")); }},
        {"the file has a second name", logDir,
         [&] {
             // A hard link makes the log file another name for target, so any append would change
             // target.
             return QDir().mkpath(logDir)
                 && ::link(QFile::encodeName(target).constData(),
                           QFile::encodeName(logDir + QStringLiteral("/pipeline.jsonl")).constData())
                 == 0;
         }},
        {"the application folder is a link", QString(), [&] { return QFile::link(elsewhere, application); }},
        {"the diagnostics folder is a link", QString(),
         [&] {
             return QDir().mkpath(application) && QFile::link(elsewhere, application + QStringLiteral("/Diagnostics"));
         }},
        {"the folder is another owner's", logDir,
         [&] {
             // Only root can give a folder away.
             return ::geteuid() == 0 && QDir().mkpath(logDir)
                 && ::chmod(QFile::encodeName(logDir).constData(), 0777) == 0
                 && ::chown(QFile::encodeName(logDir).constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        // Clears the three paths the cases can create, so a link or folder from one case does not
        // carry into the next.
        for (const QString &path : {logDir, application, application + QStringLiteral("/Diagnostics")}) {
            QFile::remove(path); // a link, never what it points to
            QDir(path).removeRecursively();
        }
        if (!c.make()) {
            std::cout << "skipped " << c.title << ": needs root to make a folder of another owner\n";
            continue;
        }
        // An empty directory means the default folder, used by the two cases that place links
        // under the application folder.
        DiagnosticLog::setDirectory(c.directory);
        capturedMessages.clear();
        DiagnosticLog::record(QStringLiteral("paste.sent"));
        // value(1) is the message after the info line. It returns an empty string if absent, so a
        // missing failure fails the check instead of indexing past the end.
        EXPECT_EQ(capturedMessages.value(1),
                  QString::number(int(QtCriticalMsg)) + QStringLiteral(" diagnostic write failed"));
        QFile read(target);
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll(), "someone's lines\n");
        // elsewhere must still hold only its own file, so nothing was created through a folder
        // link.
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("pipeline.jsonl")});
        if (QString::fromLatin1(c.title).contains(QLatin1String("owner"))) {
            // For a folder owned by someone else, the log file must not even be created.
            EXPECT_FALSE(QFile::exists(logDir + QStringLiteral("/pipeline.jsonl")));
        }
    }
    // The default folder, made afresh, is written as before.
    for (const QString &path : {application, application + QStringLiteral("/Diagnostics")})
        QFile::remove(path);
    // With the links removed, the default folder is created again and the record lands in it.
    DiagnosticLog::setDirectory({});
    DiagnosticLog::record(QStringLiteral("paste.sent"));
    EXPECT_TRUE(QFile::exists(application + QStringLiteral("/Diagnostics/pipeline.jsonl")));
}

TEST(DiagnosticLogDirectory, DefaultsToTheApplicationFolderAndCanBeRedirected)
{
    DiagnosticLog::setDirectory({});
    // The default is the application folder with /Diagnostics appended.
    EXPECT_EQ(DiagnosticLog::directory(), AppPaths::applicationDirectory() + QStringLiteral("/Diagnostics"));
    EXPECT_TRUE(AppPaths::applicationDirectory().endsWith(QStringLiteral("/Ostrel")));
    DiagnosticLog::setDirectory(QStringLiteral("/run/check/diagnostics"));
    // filePath joins the chosen folder and pipeline.jsonl.
    EXPECT_EQ(DiagnosticLog::filePath(), QStringLiteral("/run/check/diagnostics/pipeline.jsonl"));
    DiagnosticLog::setDirectory({});
}

TEST(AppPathsRuntime, OnlyAnOwnerOnlyRealDirectoryIsSafe)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString safe = dir.path() + QStringLiteral("/safe");
    const QString open = dir.path() + QStringLiteral("/open");
    const QString link = dir.path() + QStringLiteral("/link");
    const QString file = dir.path() + QStringLiteral("/file");
    ASSERT_EQ(::mkdir(QFile::encodeName(safe).constData(), 0700), 0);
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0700), 0);
    // mkdir's mode is reduced by the umask, so chmod sets 0755 exactly.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(safe, link));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // Only the owner-only real directory passes. A group- and world-readable folder, a link even
    // to the safe folder, a plain file, an empty path and a relative path all fail.
    EXPECT_TRUE(AppPaths::isSafeRuntimeDirectory(safe));
    EXPECT_FALSE(AppPaths::isSafeRuntimeDirectory(open));
    EXPECT_FALSE(AppPaths::isSafeRuntimeDirectory(link));
    EXPECT_FALSE(AppPaths::isSafeRuntimeDirectory(file));
    EXPECT_FALSE(AppPaths::isSafeRuntimeDirectory(QString()));
    EXPECT_FALSE(AppPaths::isSafeRuntimeDirectory(QStringLiteral("relative")));

    // runtimeDirectory takes XDG_RUNTIME_DIR only when it passes that check, and uses /tmp when it
    // is unsafe or unset.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(safe));
    EXPECT_EQ(AppPaths::runtimeDirectory(), safe);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
    EXPECT_EQ(AppPaths::runtimeDirectory(), QStringLiteral("/tmp"));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(AppPaths::runtimeDirectory(), QStringLiteral("/tmp"));
}

} // namespace

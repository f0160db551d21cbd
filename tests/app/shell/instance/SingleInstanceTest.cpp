/*
 * Checks SingleInstance, which keeps a second copy from running by using two guards: a lock file
 * in the application folder and a local socket (plus a lock of its own) in a runtime folder. The
 * first copy to call acquire() becomes primary. Later copies become secondary and send an
 * activation message over the socket, which the primary turns into activateRequested. Each test
 * builds both folders inside a fresh QTemporaryDir, and a copy releases its lock when its object
 * goes out of scope. The later tests make one guard unusable on purpose, check that the other
 * still holds, and check that only with both refused does acquire() report unguarded.
 */
#include "app/shell/instance/SingleInstance.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

// Returns the permission bits of the path itself (setuid, setgid and sticky included), or -1 if it
// cannot be examined; lstat reports a symbolic link's own mode rather than its target's.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file-type bits of st_mode, so a private directory compares equal to 0700
    // rather than to a value carrying the directory type.
    return int(info.st_mode & 07777);
}

} // namespace

TEST(SingleInstance, SecondCopyActivatesTheFirst)
{
    QTemporaryDir dir;
    // Neither folder exists yet; acquire() must create them, which is why their modes are checked
    // once it returns.
    const QString app = dir.path() + QStringLiteral("/app");
    const QString folder = dir.path() + QStringLiteral("/ostrel");
    SingleInstance first(app, folder);
    int activations = 0;
    // The lambda captures activations by reference, so the counter must outlive first; both live
    // until the end of the test.
    QObject::connect(&first, &SingleInstance::activateRequested, [&activations] { ++activations; });
    // problem() is printed only when the assertion fails, to show why the lock could not be taken.
    ASSERT_EQ(first.acquire(), SingleInstance::Role::primary) << first.problem().toStdString();
    EXPECT_TRUE(first.socketProblem().isEmpty()) << first.socketProblem().toStdString();
    EXPECT_EQ(modeOf(app), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    // The lock sits directly in the application folder, and must be readable and writable by the
    // owner alone.
    EXPECT_EQ(first.lockPath(), app + QStringLiteral("/instance.lock"));
    EXPECT_EQ(modeOf(first.lockPath()), 0600);

    {
        // Scoped so the second copy is destroyed before the wait; its activation must still reach
        // the first copy after it is gone.
        SingleInstance second(app, folder);
        EXPECT_EQ(second.acquire(), SingleInstance::Role::secondary);
        EXPECT_TRUE(second.socketProblem().isEmpty()) << second.socketProblem().toStdString();
    }
    // Exactly one activation, so a secondary copy sends its message once, and its destruction adds
    // nothing.
    EXPECT_TRUE(test::waitUntil([&] { return activations == 1; }));
    // The second copy leaving changes nothing for the first.
    SingleInstance third(app, folder);
    // A third copy still finds the lock held and the socket listening, so the count rises to
    // exactly two.
    EXPECT_EQ(third.acquire(), SingleInstance::Role::secondary);
    EXPECT_TRUE(test::waitUntil([&] { return activations == 2; }));
}

// Destroying the primary must free the lock, so a later copy in the same folders becomes primary
// again instead of taking the leftover lock file for a running copy.
TEST(SingleInstance, TheLockIsFreedWhenTheFirstCopyEnds)
{
    QTemporaryDir dir;
    const QString app = dir.path() + QStringLiteral("/app");
    const QString folder = dir.path() + QStringLiteral("/ostrel");
    {
        SingleInstance first(app, folder);
        ASSERT_EQ(first.acquire(), SingleInstance::Role::primary);
    }
    SingleInstance next(app, folder);
    EXPECT_EQ(next.acquire(), SingleInstance::Role::primary);
}

TEST(SingleInstance, OnlyTheActivateMessageIsHeard)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path() + QStringLiteral("/app"), dir.path() + QStringLiteral("/ostrel"));
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activateRequested, [&activations] { ++activations; });
    ASSERT_EQ(first.acquire(), SingleInstance::Role::primary);
    // Each message differs from one "activate\n" line: another command, the right line twice, 4096
    // bytes with no newline, and a line cut short before its newline. None of them may raise
    // activateRequested.
    for (const QByteArray &message : {QByteArrayLiteral("quit\n"), QByteArrayLiteral("activate\nactivate\n"),
                                      QByteArray(4096, 'a'), QByteArrayLiteral("activat")}) {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(message);
        socket.waitForBytesWritten(1000);
        // Let the server read it, and time out the unfinished one.
        test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 1500);
        // abort() drops the client side at once, whether or not the server has already closed the
        // connection.
        socket.abort();
    }
    EXPECT_EQ(activations, 0);
    // A proper message afterwards is heard, and is the only one.
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(10000));
    socket.write("activate\n");
    socket.flush();
    // The proper message comes after every rejected one, so a final count of exactly one shows
    // that none of the earlier messages was counted late.
    ASSERT_TRUE(test::waitUntil([&] { return activations > 0; }, 30000));
    EXPECT_EQ(activations, 1);
}

// The runtime folder can be taken by someone else (with no XDG_RUNTIME_DIR it
// is /tmp/ostrel-<uid>, which any user may create first). Its socket is then
// not used, but the lock in the application folder still keeps a second copy
// from running, and both copies say why the socket is missing.
TEST(SingleInstance, ATakenRuntimeFolderLeavesTheSocketOutButNeverLetsASecondCopyRun)
{
    QTemporaryDir dir;
    const QString app = dir.path() + QStringLiteral("/app");
    // Each case makes its folder under a different name inside dir, so the cases do not disturb
    // one another; app is shared, but both copies of a pass are destroyed at the end of it, which
    // frees the lock for the next pass.
    struct Case {
        const char *title;
        std::function<QString()> make; // empty: not possible here
    } cases[] = {
        {"open to everyone",
         [&] {
             // mkdir's mode is reduced by the umask, so the chmod that follows is what makes the
             // folder 0777.
             const QString path = dir.path() + QStringLiteral("/open");
             ::mkdir(QFile::encodeName(path).constData(), 0777);
             ::chmod(QFile::encodeName(path).constData(), 0777);
             return path;
         }},
        {"a symbolic link",
         [&] {
             const QString target = dir.path() + QStringLiteral("/target");
             ::mkdir(QFile::encodeName(target).constData(), 0700);
             const QString link = dir.path() + QStringLiteral("/link");
             // The link points to a private folder of the user's own, so the link itself is the
             // only reason to refuse it.
             QFile::link(target, link);
             return link;
         }},
        {"a folder of another user",
         [&] {
             if (::geteuid() != 0)
                 return QString(); // only root can give a folder away
             const QString path = dir.path() + QStringLiteral("/foreign");
             ::mkdir(QFile::encodeName(path).constData(), 0700);
             // A failing chown is also treated as a case that cannot be set up here.
             if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
                 return QString();
             return path;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const QString folder = c.make();
        // A case that cannot be set up is reported and skipped rather than failed.
        if (folder.isEmpty()) {
            std::cout << "skipped " << c.title << ": needs root\n";
            continue;
        }
        SingleInstance first(app, folder);
        // The application-folder lock alone makes this copy primary, and problem() stays empty;
        // only the socket is missing, and socketProblem() must name the refused folder.
        ASSERT_EQ(first.acquire(), SingleInstance::Role::primary);
        EXPECT_TRUE(first.problem().isEmpty());
        EXPECT_TRUE(first.socketProblem().contains(folder)) << first.socketProblem().toStdString();
        // For the link case, QFile::exists follows the link, so this also checks that no socket
        // was made in the link's target.
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/instance.sock")));

        SingleInstance second(app, folder);
        // The second copy cannot reach the socket either, so it is secondary without any
        // activation, and it must still say why the socket is missing.
        EXPECT_EQ(second.acquire(), SingleInstance::Role::secondary);
        EXPECT_FALSE(second.socketProblem().isEmpty());
    }
}

// An application folder that is not private, or a lock there that is not a
// plain file of the user's, is left alone; the lock in the runtime folder
// still keeps a second copy from running. Only with neither does a copy run
// unguarded.
TEST(SingleInstance, AnApplicationFolderOrLockThatIsNotPrivateIsLeftAloneAndTheGuardStillHolds)
{
    QTemporaryDir dir;
    // target is where any followed link in these cases leads; the check at the end of the test
    // shows that nothing was written there.
    const QString target = dir.path() + QStringLiteral("/target");
    ::mkdir(QFile::encodeName(target).constData(), 0700);
    struct Case {
        const char *title;
        std::function<QString()> make; // empty: not possible here
    } cases[] = {
        {"the folder is a symbolic link",
         [&] {
             const QString link = dir.path() + QStringLiteral("/applink");
             QFile::link(target, link);
             return link;
         }},
        {"the folder is another user's",
         [&] {
             if (::geteuid() != 0)
                 return QString(); // only root can give a folder away
             const QString app = dir.path() + QStringLiteral("/foreign");
             ::mkdir(QFile::encodeName(app).constData(), 0700);
             if (::chown(QFile::encodeName(app).constData(), 65534, 65534) != 0)
                 return QString();
             return app;
         }},
        {"the lock is a symbolic link",
         [&] {
             const QString app = dir.path() + QStringLiteral("/app1");
             ::mkdir(QFile::encodeName(app).constData(), 0700);
             // The link points to a file that does not exist; opening the lock through it would
             // create "elsewhere" inside target.
             QFile::link(target + QStringLiteral("/elsewhere"), app + QStringLiteral("/instance.lock"));
             return app;
         }},
        {"the lock has a second name",
         [&] {
             const QString app = dir.path() + QStringLiteral("/app2");
             ::mkdir(QFile::encodeName(app).constData(), 0700);
             // An empty regular file that then gets a second hard link named instance.lock in the
             // application folder, so the lock has two names.
             QFile file(target + QStringLiteral("/lock"));
             file.open(QIODevice::WriteOnly);
             file.close();
             ::link(QFile::encodeName(file.fileName()).constData(),
                    QFile::encodeName(app + QStringLiteral("/instance.lock")).constData());
             return app;
         }},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const QString app = c.make();
        if (app.isEmpty()) {
            std::cout << "skipped " << c.title << ": needs root\n";
            continue;
        }
        // Each pass gets a new runtime folder, ostrel1, ostrel2 and so on, because its
        // instance.lock stays behind and must be made afresh for each case.
        const QString socketFolder = dir.path() + QStringLiteral("/ostrel%1").arg(++number);
        SingleInstance first(app, socketFolder);
        int activations = 0;
        QObject::connect(&first, &SingleInstance::activateRequested, [&activations] { ++activations; });
        ASSERT_EQ(first.acquire(), SingleInstance::Role::primary) << first.problem().toStdString();
        EXPECT_TRUE(first.problem().isEmpty());
        // The runtime folder holds a lock of its own, and that lock is the guard that still works
        // when the application-folder lock is refused.
        EXPECT_TRUE(QFile::exists(socketFolder + QStringLiteral("/instance.lock")));
        SingleInstance second(app, socketFolder);
        EXPECT_EQ(second.acquire(), SingleInstance::Role::secondary);
        // The second copy is refused by the runtime lock and reaches the first through the socket,
        // so exactly one activation arrives in each pass.
        EXPECT_TRUE(test::waitUntil([&] { return activations == 1; }));
        {
            // With the runtime folder unusable too, nothing is guarded.
            const QString open = dir.path() + QStringLiteral("/open%1").arg(number);
            ::mkdir(QFile::encodeName(open).constData(), 0777);
            ::chmod(QFile::encodeName(open).constData(), 0777);
            SingleInstance alone(app, open);
            // With both locks refused, acquire() still returns, but as unguarded, and problem()
            // names the open runtime folder.
            EXPECT_EQ(alone.acquire(), SingleInstance::Role::unguarded);
            EXPECT_TRUE(alone.problem().contains(open)) << alone.problem().toStdString();
        }
    }
    // target may hold only the "lock" file from the hard-link case; an "elsewhere" file or any
    // other entry would mean a link was followed.
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("lock")})
        << "followed a link";
}

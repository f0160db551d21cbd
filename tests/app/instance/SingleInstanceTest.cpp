/*
 * Tests SingleInstance, which lets one copy of the program hold a lock file inside a folder and
 * lets later copies reach it through a local socket. acquire() returns primary for the copy that
 * takes the lock and secondary for one that finds it held and asks the holder to activate. It
 * returns unguarded, with problem() set, when the folder is open to others or is a symbolic link.
 * The holder reports each activation as an activateRequested signal.
 */
#include "app/shell/instance/SingleInstance.h"

#include "TestSupport.h"

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

// lstat does not follow a symbolic link, so this reads the path's own mode; the mask keeps the
// setuid, setgid and sticky bits with the permission bits; -1 means the path is missing.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

TEST(SingleInstance, SecondCopyActivatesTheFirst)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/ostrel");
    SingleInstance first(folder);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activateRequested, [&activations] { ++activations; });
    ASSERT_EQ(first.acquire(), SingleInstance::Role::primary) << first.problem().toStdString();
    // The folder is made owner-only and the lock file owner read-write.
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(first.lockPath()), 0600);

    {
        SingleInstance second(folder);
        EXPECT_EQ(second.acquire(), SingleInstance::Role::secondary);
    }
    // The activation arrives over the socket asynchronously, so the test polls for it.
    EXPECT_TRUE(test::waitUntil([&] { return activations == 1; }));
    // The second copy leaving changes nothing for the first.
    SingleInstance third(folder);
    // The first copy still holds the lock after the second has gone, so a third copy is also
    // secondary and its request is counted too.
    EXPECT_EQ(third.acquire(), SingleInstance::Role::secondary);
    EXPECT_TRUE(test::waitUntil([&] { return activations == 2; }));
}

TEST(SingleInstance, TheLockIsFreedWhenTheFirstCopyEnds)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/ostrel");
    {
        SingleInstance first(folder);
        ASSERT_EQ(first.acquire(), SingleInstance::Role::primary);
    }
    SingleInstance next(folder);
    // Destroying the holder frees the lock, so the next copy becomes primary.
    EXPECT_EQ(next.acquire(), SingleInstance::Role::primary);
}

TEST(SingleInstance, OnlyTheActivateMessageIsHeard)
{
    QTemporaryDir dir;
    SingleInstance first(dir.path() + QStringLiteral("/ostrel"));
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activateRequested, [&activations] { ++activations; });
    ASSERT_EQ(first.acquire(), SingleInstance::Role::primary);
    // None of these may activate: an unknown command, the right word twice in one message, 4096
    // bytes with no newline, and the word cut short without a newline.
    for (const QByteArray &message : {QByteArrayLiteral("quit\n"), QByteArrayLiteral("activate\nactivate\n"),
                                      QByteArray(4096, 'a'), QByteArrayLiteral("activat")}) {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(message);
        socket.waitForBytesWritten(1000);
        // Let the server read it, and time out the unfinished one.
        test::waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 1500);
        socket.abort();
    }
    // A pause that always runs its full time, so a late signal would arrive before the count is
    // checked.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(activations, 0);
}

TEST(SingleInstance, AFolderThatIsNotPrivateIsNotUsed)
{
    QTemporaryDir dir;
    struct Case {
        const char *title;
        std::function<QString()> make;
    } cases[] = {
        {"open to others",
         [&] {
             const QString path = dir.path() + QStringLiteral("/open");
             ::mkdir(QFile::encodeName(path).constData(), 0755);
             ::chmod(QFile::encodeName(path).constData(), 0755);
             return path;
         }},
        {"a symbolic link",
         [&] {
             const QString target = dir.path() + QStringLiteral("/target");
             ::mkdir(QFile::encodeName(target).constData(), 0700);
             const QString link = dir.path() + QStringLiteral("/link");
             // The link's target is owner-only, so only its being a link can cause the refusal.
             QFile::link(target, link);
             return link;
         }},
    };
    for (const Case &c : cases) {
        SingleInstance instance(c.make());
        EXPECT_EQ(instance.acquire(), SingleInstance::Role::unguarded) << c.title;
        EXPECT_FALSE(instance.problem().isEmpty());
    }
}

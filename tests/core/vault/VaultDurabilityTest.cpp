#include "core/vault/Vault.h"

#include "fixtures/VaultTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The clip a writer applies in round `round`, step `step`: rebuilt identically
// by the checker from the two numbers alone.
Clip clipFor(quint32 round, quint32 step)
{
    Clip clip = Clip::fromText(QStringLiteral("round %1 step %2 ").arg(round).arg(step).repeated(int(1 + step % 40)),
                               QStringLiteral("Writer"));
    clip.id = QUuid(round, quint16(step >> 16), quint16(step & 0xffff), 1, 2, 3, 4, 5, 6, 7, 8);
    clip.createdAt = Timestamp{double(round) * 1000 + step};
    clip.usedAt = clip.createdAt;
    return clip;
}

// Applies clips in a loop and reports each step through the pipe once its apply
// has returned; every tenth step also deletes the clip of an earlier step.
[[noreturn]] void writeUntilKilled(const QString &folder, const SymmetricKey &key, quint32 round, int out)
{
    auto vault = Vault::open(folder, key, false, nullptr);
    if (!vault)
        _exit(3);
    for (quint32 step = 0;; ++step) {
        QList<QUuid> remove;
        if (step % 10 == 9)
            remove.append(clipFor(round, step - 5).id);
        if (!(*vault)->apply({clipFor(round, step)}, remove))
            _exit(4);
        if (::write(out, &step, sizeof step) != ssize_t(sizeof step))
            _exit(5);
    }
}

} // namespace

TEST(VaultDurability, EveryReturnedApplySurvivesAKill)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Vault"));
    const SymmetricKey key = fixedKey('d');
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delayMs(5, 120);

    QList<Clip> expected;
    QSet<QUuid> deleted;
    // Clips that the one apply after the last reported one may have deleted:
    // it can have committed just before the kill, unreported.
    QSet<QUuid> maybeDeleted;
    for (quint32 round = 1; round <= 6; ++round) {
        SCOPED_TRACE(round);
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            writeUntilKilled(folder, key, round, channel[1]);
        }
        ::close(channel[1]);
        // Let the writer get going (on a busy disk its first apply can take a
        // while), then kill it at a random moment.
        quint32 first = 0;
        ASSERT_EQ(::read(channel[0], &first, sizeof first), ssize_t(sizeof first));
        ASSERT_EQ(first, 0u);
        expected.append(clipFor(round, 0));
        qint64 last = 0;
        ::usleep(useconds_t(delayMs(random)) * 1000);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with status " << WEXITSTATUS(status);

        quint32 step = 0;
        while (::read(channel[0], &step, sizeof step) == ssize_t(sizeof step)) {
            expected.append(clipFor(round, step));
            if (step % 10 == 9)
                deleted.insert(clipFor(round, step - 5).id);
            last = step;
        }
        ::close(channel[0]);
        if (const quint32 next = quint32(last + 1); next % 10 == 9)
            maybeDeleted.insert(clipFor(round, next - 5).id);

        auto vault = Vault::open(folder, key, false, nullptr);
        ASSERT_TRUE(vault) << vault.error().message.toStdString();
        auto loaded = (*vault)->load();
        ASSERT_TRUE(loaded) << loaded.error().message.toStdString();
        QHash<QUuid, Clip> stored;
        for (const Clip &clip : *loaded)
            stored.insert(clip.id, clip);
        for (const Clip &clip : expected) {
            if (deleted.contains(clip.id)) {
                EXPECT_FALSE(stored.contains(clip.id));
                continue;
            }
            if (maybeDeleted.contains(clip.id) && !stored.contains(clip.id))
                continue;
            ASSERT_TRUE(stored.contains(clip.id)) << clip.text.prefix(30).toStdString();
            EXPECT_EQ(stored.value(clip.id), clip);
        }
    }
    EXPECT_GT(expected.size(), 0);
}

namespace {

// The inode numbers of the files on which process `pid` holds a POSIX lock, as
// /proc/locks lists them ("1: POSIX ADVISORY READ 1234 08:01:5678 128 128").
QSet<quint64> lockedInodes(pid_t pid)
{
    QSet<quint64> inodes;
    const QList<QByteArray> lines = fileBytes(QStringLiteral("/proc/locks")).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "POSIX" || fields.at(4).toLongLong() != pid)
            continue;
        inodes.insert(fields.at(5).split(':').value(2).toULongLong());
    }
    return inodes;
}

quint64 inodeOf(const QString &path)
{
    struct stat entry {};
    return ::stat(QFile::encodeName(path).constData(), &entry) == 0 ? quint64(entry.st_ino) : 0;
}

// Runs one command a step for the parent: 'a' + a byte n applies the clip of
// step n and answers 'k'; 'q' ends the child.
[[noreturn]] void applyOnRequest(const QString &folder, const SymmetricKey &key, int in, int out)
{
    auto vault = Vault::open(folder, key, false, nullptr);
    if (!vault)
        _exit(3);
    char ready = 'r';
    if (::write(out, &ready, 1) != 1)
        _exit(5);
    for (;;) {
        char command[2];
        if (::read(in, command, 2) != 2 || command[0] != 'a')
            _exit(0);
        if (!(*vault)->apply({clipFor(99, quint32(quint8(command[1])))}, {}))
            _exit(4);
        char done = 'k';
        if (::write(out, &done, 1) != 1)
            _exit(5);
    }
}

} // namespace

TEST(VaultDurability, OpeningTheVaultKeepsSQLitesLocks)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Vault"));
    auto vault = Vault::open(folder, fixedKey('l'), false, nullptr);
    ASSERT_TRUE(vault) << vault.error().message.toStdString();
    // A connection in WAL mode holds a read lock on the shared-memory file for
    // as long as it is open: that is how others know it is there.
    const quint64 shm = inodeOf(QDir(folder).filePath(QStringLiteral("Vault.sqlite-shm")));
    ASSERT_NE(shm, 0u);
    EXPECT_TRUE(lockedInodes(::getpid()).contains(shm));
    ASSERT_TRUE((*vault)->apply({clipFor(1, 1)}, {}));
    EXPECT_TRUE(lockedInodes(::getpid()).contains(shm));
}

// Another program opening the store read-write while the application runs (a
// backup tool, sqlite3 on the command line) must not make it lose what it
// writes afterwards.
TEST(VaultDurability, CommitsAfterAnOutsideConnectionSurviveAKill)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Vault"));
    const SymmetricKey key = fixedKey('o');
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        applyOnRequest(folder, key, toChild[0], fromChild[1]);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    const auto applyStep = [&](char step) {
        const char command[2] = {'a', step};
        char answer = 0;
        return ::write(toChild[1], command, 2) == 2 && ::read(fromChild[0], &answer, 1) == 1 && answer == 'k';
    };
    char ready = 0;
    ASSERT_EQ(::read(fromChild[0], &ready, 1), 1);
    ASSERT_TRUE(applyStep(0));
    {
        RawStore outside(QDir(folder).filePath(QStringLiteral("Vault.sqlite")));
        EXPECT_EQ(outside.rowCount(), 1);
    }
    ASSERT_TRUE(applyStep(1));
    ASSERT_TRUE(applyStep(2));
    {
        RawStore outside(QDir(folder).filePath(QStringLiteral("Vault.sqlite")));
        EXPECT_EQ(outside.rowCount(), 3);
    }
    ASSERT_TRUE(applyStep(3));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(toChild[1]);
    ::close(fromChild[0]);

    auto vault = Vault::open(folder, key, false, nullptr);
    ASSERT_TRUE(vault) << vault.error().message.toStdString();
    auto loaded = (*vault)->load();
    ASSERT_TRUE(loaded) << loaded.error().message.toStdString();
    QList<Clip> expected;
    for (quint32 step = 0; step < 4; ++step)
        expected.append(clipFor(99, step));
    EXPECT_EQ(*loaded, expected);
}

/*
 * Checks the rules PrivateStorage applies to the vault folder and its store files on a POSIX file
 * system. The fixture gives each test a fresh temporary folder, and helpers create files with an
 * exact mode and read modes with lstat. Owned plain folders are created or narrowed to 0700 and
 * files to 0600. Links, wrong entry types and entries of other owners are refused as unsafePath
 * and left unchanged. Tests that need a second user run only as root.
 */
#include "core/vault/PrivateStorage.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

// Returns the permission and special bits, or 0 when lstat fails, as for a missing path. lstat
// describes a symlink itself, not its target.
mode_t modeOf(const QString &path)
{
    struct stat entry {};
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return 0;
    return entry.st_mode & 07777;
}

// chmod after writing sets the exact mode, since the mode a new file gets depends on the umask.
void makeFile(const QString &path, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// A missing or unreadable file reads as empty, which then fails any content comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Error unsafe() { return PrivateStorage::error(PrivateStorage::Failure::unsafePath); }
Error inaccessible() { return PrivateStorage::error(PrivateStorage::Failure::inaccessible); }

class PrivateStorageTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return root.filePath(name); }
    // QTemporaryDir removes the folder and everything under it when the fixture is destroyed.
    QTemporaryDir root;
};

} // namespace

TEST_F(PrivateStorageTest, CreatesMissingFoldersOwnerOnlyAndAcceptsThemAgain)
{
    const QString folder = path(QStringLiteral("a/b/Vault"));
    ASSERT_TRUE(PrivateStorage::directory(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
    // Intermediate folders such as "a" are created owner-only too, not just the last one.
    EXPECT_EQ(modeOf(path(QStringLiteral("a"))), 0700u);

    struct stat before {};
    ::lstat(QFile::encodeName(folder).constData(), &before);
    EXPECT_TRUE(PrivateStorage::directory(folder + QStringLiteral("/")));
    struct stat after {};
    ::lstat(QFile::encodeName(folder).constData(), &after);
    // An unchanged inode shows the existing folder was accepted in place, trailing slash and all,
    // not removed and made again.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0700u);
}

TEST_F(PrivateStorageTest, NarrowsAWiderFolderInsteadOfRefusingIt)
{
    const QString folder = path(QStringLiteral("open"));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0755), 0);
    // mkdir's mode is reduced by the umask, so chmod makes sure the folder really starts at 0755.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_TRUE(PrivateStorage::directory(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(PrivateStorageTest, RefusesLinksAndFilesInPlaceOfTheFolder)
{
    const QString real = path(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkdir(real));
    const QString link = path(QStringLiteral("link"));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
    const QString file = path(QStringLiteral("file"));
    makeFile(file, 0600);

    // With a trailing slash, path lookup would follow the link to the real folder, so that form is
    // checked as well.
    for (const QString &candidate : {link, link + QStringLiteral("/"), file}) {
        SCOPED_TRACE(candidate.toStdString());
        const auto result = PrivateStorage::directory(candidate);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), unsafe());
    }
}

TEST_F(PrivateStorageTest, StoreFilesAreNarrowedOrRefusedUntouched)
{
    const QString folder = root.path();
    const QString store = path(QStringLiteral("Vault.sqlite"));

    // A folder holding none of the store files passes.
    EXPECT_TRUE(PrivateStorage::vaultFiles(folder)) << "no store files is fine";

    makeFile(store, 0644);
    EXPECT_TRUE(PrivateStorage::fileIfPresent(store));
    EXPECT_EQ(modeOf(store), 0600u);

    // A hard-linked -shm stops the check after the first file was narrowed.
    ASSERT_EQ(::chmod(QFile::encodeName(store).constData(), 0644), 0);
    const QString other = path(QStringLiteral("elsewhere"));
    makeFile(other, 0644);
    const QString shm = path(QStringLiteral("Vault.sqlite-shm"));
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(shm).constData()), 0);
    const auto result = PrivateStorage::vaultFiles(folder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), unsafe());
    // The store file keeps the 0600 it was narrowed to before the refusal.
    EXPECT_EQ(modeOf(store), 0600u);
    EXPECT_EQ(modeOf(shm), 0644u) << "a refused file keeps its mode";
}

TEST_F(PrivateStorageTest, RefusesALinkedStoreFile)
{
    const QString target = path(QStringLiteral("target"));
    makeFile(target, 0644);
    const QString symlinked = path(QStringLiteral("sym/Vault.sqlite"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("sym"))));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(symlinked).constData()), 0);
    const QString hardlinked = path(QStringLiteral("hard/Vault.sqlite"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("hard"))));
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(hardlinked).constData()), 0);
    const QString folderInstead = path(QStringLiteral("dir/Vault.sqlite"));
    ASSERT_TRUE(QDir().mkpath(folderInstead));

    // The symlink and the hard link both lead to the target, and the folder is the wrong type.
    // Each is refused without changing the target's mode or bytes.
    for (const QString &candidate : {symlinked, hardlinked, folderInstead}) {
        SCOPED_TRACE(candidate.toStdString());
        const auto result = PrivateStorage::fileIfPresent(candidate);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), unsafe());
    }
    EXPECT_EQ(modeOf(target), 0644u);
    EXPECT_EQ(readAll(target), QByteArray("data"));
}

TEST_F(PrivateStorageTest, RefusesEntriesOwnedBySomeoneElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const passwd *nobody = ::getpwnam("nobody");
    // Falls back to uid 65534 when the system has no "nobody" entry.
    const uid_t other = nobody ? nobody->pw_uid : 65534;
    const QString folder = path(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = path(QStringLiteral("Vault.sqlite"));
    makeFile(file, 0644);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), other, gid_t(-1)), 0);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), other, gid_t(-1)), 0);

    for (const auto &result : {PrivateStorage::directory(folder), PrivateStorage::fileIfPresent(file)}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), unsafe());
    }
    // The refused file keeps the mode it had.
    EXPECT_EQ(modeOf(file), 0644u);
}

TEST_F(PrivateStorageTest, UnsearchableParentIsInaccessible)
{
    // Root searches any folder, so the check runs as an unprivileged user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to prepare folders for another user";
    const passwd *nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    // 0711 lets the unprivileged child pass through the temporary folder without being able to
    // list it.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0711), 0);
    const QString parent = path(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkdir(parent));
    ASSERT_EQ(::chown(QFile::encodeName(parent).constData(), uid, gid_t(-1)), 0);
    // 0600 has no execute bit, so only root can search "closed". Nothing inside can be looked up,
    // and both calls must report inaccessible rather than unsafe.
    ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0600), 0);

    const int status = test::runAsUnprivilegedChild([&] {
        const auto folder = PrivateStorage::directory(parent + QStringLiteral("/Vault"));
        const auto file = PrivateStorage::fileIfPresent(parent + QStringLiteral("/Vault.sqlite"));
        // Distinct exit codes tell which of the two checks went wrong.
        if (folder || folder.error() != inaccessible())
            return 1;
        if (file || file.error() != inaccessible())
            return 2;
        return 0;
    });
    // The helper returns -1 when it cannot drop privileges, so the test is skipped rather than
    // failed.
    if (status == -1)
        GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(status, 0);
}

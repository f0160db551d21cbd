#include "core/vault/PrivateStorage.h"

#include "core/common/Descriptor.h"
#include "core/vault/VaultTexts.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::PrivateStorage {

namespace {

// Trailing slashes would make the kernel follow a final symbolic link.
QByteArray nativePath(const QString &path) { return QFile::encodeName(QDir::cleanPath(path)); }

// mkdir -p with mode 0700 for every folder it creates.
int makeFolders(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) == 0)
        return 0;
    if (errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0)
        return ENOENT;
    if (const int failure = makeFolders(path.left(slash)))
        return failure;
    if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

} // namespace

Error error(Failure failure)
{
    switch (failure) {
    case Failure::unsafePath: return Error{domain, 1, VaultTexts::unsafePath};
    case Failure::inaccessible: return Error{domain, 2, VaultTexts::inaccessible};
    }
    return Error{domain, 1, VaultTexts::unsafePath};
}

Error creationError(int errorNumber)
{
    return Error{QStringLiteral("Ostrel.FileSystem"), errorNumber,
                 VaultTexts::creationFailureHead + QString::number(errorNumber) + VaultTexts::creationFailureTail};
}

const QStringList &vaultFileNames()
{
    static const QStringList names{QStringLiteral("Vault.sqlite"), QStringLiteral("Vault.sqlite-wal"),
                                   QStringLiteral("Vault.sqlite-shm")};
    return names;
}

Result<void> directory(const QString &path)
{
    const QByteArray native = nativePath(path);
    struct stat entry {};
    if (::lstat(native.constData(), &entry) != 0) {
        if (errno != ENOENT)
            return fail(error(Failure::inaccessible));
        if (const int failure = makeFolders(native))
            return fail(creationError(failure));
    }

    Descriptor folder(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return fail(error(Failure::unsafePath));
    struct stat opened {};
    if (::fstat(folder.get(), &opened) != 0 || opened.st_uid != ::geteuid() || ::fchmod(folder.get(), 0700) != 0)
        return fail(error(Failure::unsafePath));
    return {};
}

Result<void> ownedDirectory(const QString &path)
{
    Descriptor folder(::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return fail(error(errno == ENOENT || errno == EACCES ? Failure::inaccessible : Failure::unsafePath));
    struct stat opened {};
    if (::fstat(folder.get(), &opened) != 0 || opened.st_uid != ::geteuid())
        return fail(error(Failure::unsafePath));
    return {};
}

Result<void> fileIfPresent(const QString &path)
{
    const QByteArray native = nativePath(path);
    struct stat entry {};
    if (::lstat(native.constData(), &entry) != 0) {
        if (errno == ENOENT)
            return {};
        return fail(error(Failure::inaccessible));
    }
    if (!S_ISREG(entry.st_mode) || entry.st_nlink != 1 || entry.st_uid != ::geteuid())
        return fail(error(Failure::unsafePath));

    // A path-only descriptor: closing a descriptor that was opened for reading
    // would drop every POSIX lock this process holds on the file, SQLite's
    // included, and another connection would then take itself for the last one
    // and checkpoint and delete the journal this process still writes into.
    // Closing an O_PATH descriptor releases no lock.
    Descriptor file(::open(native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid())
        return fail(error(Failure::unsafePath));
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != entry.st_ino
        || opened.st_dev != entry.st_dev || opened.st_nlink != 1 || opened.st_uid != ::geteuid())
        return fail(error(Failure::unsafePath));
    // fchmod() does not take an O_PATH descriptor; its /proc name reaches the
    // same, verified file.
    if ((opened.st_mode & 07777) != 0600) {
        const QByteArray byDescriptor = "/proc/self/fd/" + QByteArray::number(file.get());
        if (::chmod(byDescriptor.constData(), 0600) != 0)
            return fail(error(Failure::unsafePath));
    }
    return {};
}

Result<void> vaultFiles(const QString &folder)
{
    for (const QString &name : vaultFileNames()) {
        if (auto checked = fileIfPresent(QDir(folder).filePath(name)); !checked)
            return checked;
    }
    return {};
}

} // namespace ostrel::PrivateStorage

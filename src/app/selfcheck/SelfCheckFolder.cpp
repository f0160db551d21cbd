/*
 * Tidies the self-check folder before and after a run with descriptor-relative POSIX calls. Each
 * public function opens its target folder once without following a link. It then unlinks a fixed
 * list of names relative to that descriptor through unlinkAll, closes it, and logs the outcome.
 * resetVault first requires the private-storage checks to accept the vault folder and its files,
 * removeArtefacts turns a folder it cannot open into a per-file report, and removeSocketFolder
 * ignores every failure.
 */
#include "app/selfcheck/SelfCheckFolder.h"

#include "core/agent/AgentSocket.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/PrivateStorage.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::SelfCheckFolder {

namespace {

// Removes `names` inside the folder `fd` refers to; the names that failed,
// each with the cause.
QList<std::pair<QString, QString>> unlinkAll(int fd, const QStringList &names, QStringList *removed)
{
    QList<std::pair<QString, QString>> failed;
    for (const QString &name : names) {
        const QByteArray file = name.toLocal8Bit();
        // Flags 0 unlinks only non-directories, and a link is removed itself; a folder under one
        // of these names fails and is reported with its errno text, while a name already gone
        // counts as neither removed nor failed.
        if (::unlinkat(fd, file.constData(), 0) == 0)
            removed->append(name);
        else if (errno != ENOENT)
            failed.append({name, QString::fromLocal8Bit(std::strerror(errno))});
    }
    return failed;
}

QString joined(const QList<std::pair<QString, QString>> &failed)
{
    QStringList parts;
    for (const auto &[name, why] : failed)
        parts.append(QStringLiteral("%1 (%2)").arg(name, why));
    return parts.join(QStringLiteral(", "));
}

int openFolder(const QString &path)
{
    // O_NOFOLLOW makes a folder path that is a link fail to open, and O_DIRECTORY makes a path to
    // a plain file fail with ENOTDIR.
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

QString resetVault(const QString &directory)
{
    const QString vault = directory + QStringLiteral("/vault");
    const QFileInfo info(vault);
    // A dangling link reports that it does not exist but is still a link, so it goes on to the
    // checks rather than passing as a first run.
    if (!info.exists() && !info.isSymLink())
        return QString(); // a first run: nothing to reset
    const auto refused = [&](const Error &error) {
        DiagnosticLog::failure(QStringLiteral("selfcheck.vault.reset"), error);
        // The cause shown is judged from the QFileInfo taken before the checks ran.
        const QString what = info.isSymLink() ? QStringLiteral("is a symbolic link")
            : !info.isDir()                   ? QStringLiteral("is not a folder")
                                              : QStringLiteral("fails the private-storage checks");
        return QStringLiteral("%1 %2, so the store refuses it: %3").arg(vault, what, error.message);
    };
    if (const auto folder = PrivateStorage::directory(vault); !folder)
        return refused(folder.error());
    if (const auto files = PrivateStorage::vaultFiles(vault); !files)
        return refused(files.error());
    const int fd = openFolder(vault);
    if (fd < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        DiagnosticLog::record(QStringLiteral("selfcheck.vault.reset"), {{QStringLiteral("error"), why}});
        return QStringLiteral("%1 cannot be opened: %2").arg(vault, why);
    }
    QStringList removed;
    // Only the store file names PrivateStorage lists are removed; anything else in the vault
    // folder stays.
    const QList<std::pair<QString, QString>> failed = unlinkAll(fd, PrivateStorage::vaultFileNames(), &removed);
    ::close(fd);
    DiagnosticLog::Details details{{QStringLiteral("removed"), removed.join(QLatin1Char(','))}};
    if (!failed.isEmpty())
        details.insert(QStringLiteral("failed"), joined(failed));
    DiagnosticLog::record(QStringLiteral("selfcheck.vault.reset"), details);
    if (failed.isEmpty())
        return QString();
    return QStringLiteral("the store of an earlier run in %1 cannot be removed: %2").arg(vault, joined(failed));
}

QList<std::pair<QString, QString>> removeArtefacts(const QString &directory, const QStringList &names)
{
    const int fd = openFolder(directory);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {}; // no folder yet (or not a folder): nothing stale in it
        // A folder that cannot be opened (a link, no access): what is in it stays.
        const QString why
            = QStringLiteral("the folder cannot be opened: ") + QString::fromLocal8Bit(std::strerror(errno));
        QList<std::pair<QString, QString>> failed;
        for (const QString &name : names) {
            const QFileInfo file(directory + QLatin1Char('/') + name);
            // exists() follows a link, so isSymLink also reports a link whose target is gone.
            if (file.exists() || file.isSymLink())
                failed.append({name, why});
        }
        return failed;
    }
    QStringList removed;
    const QList<std::pair<QString, QString>> failed = unlinkAll(fd, names, &removed);
    ::close(fd);
    if (!removed.isEmpty())
        DiagnosticLog::record(QStringLiteral("selfcheck.artefacts.removed"),
                              {{QStringLiteral("files"), removed.join(QLatin1Char(','))}});
    if (!failed.isEmpty())
        DiagnosticLog::record(QStringLiteral("selfcheck.artefacts.stale"), {{QStringLiteral("files"), joined(failed)}});
    return failed;
}

void removeSocketFolder(const QString &directory)
{
    const int fd = openFolder(directory);
    if (fd < 0)
        return;
    QStringList removed;
    // Failures are ignored here: whatever could not be removed keeps the folder non-empty, so the
    // rmdir below fails too.
    unlinkAll(fd, {AgentSocket::socketName, AgentSocket::lockName}, &removed);
    ::close(fd);
    ::rmdir(QFile::encodeName(directory).constData());
}

} // namespace ostrel::SelfCheckFolder

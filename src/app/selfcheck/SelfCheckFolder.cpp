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

// Removes `names` inside the folder `fd` refers to; the names that failed.
QStringList unlinkAll(int fd, const QStringList &names, QStringList *removed)
{
    QStringList failed;
    for (const QString &name : names) {
        const QByteArray file = name.toLocal8Bit();
        if (::unlinkat(fd, file.constData(), 0) == 0)
            removed->append(name);
        else if (errno != ENOENT)
            failed.append(name + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno))
                          + QLatin1Char(')'));
    }
    return failed;
}

int openFolder(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool resetVault(const QString &directory)
{
    const QString vault = directory + QStringLiteral("/vault");
    const QFileInfo info(vault);
    if (!info.exists() && !info.isSymLink())
        return true; // a first run: nothing to reset
    if (const auto folder = PrivateStorage::directory(vault); !folder) {
        DiagnosticLog::failure(QStringLiteral("selfcheck.vault.reset"), folder.error());
        return false;
    }
    if (const auto files = PrivateStorage::vaultFiles(vault); !files) {
        DiagnosticLog::failure(QStringLiteral("selfcheck.vault.reset"), files.error());
        return false;
    }
    const int fd = openFolder(vault);
    if (fd < 0) {
        DiagnosticLog::record(QStringLiteral("selfcheck.vault.reset"),
                              {{QStringLiteral("error"), QString::fromLocal8Bit(std::strerror(errno))}});
        return false;
    }
    QStringList removed;
    const QStringList failed = unlinkAll(fd, PrivateStorage::vaultFileNames(), &removed);
    ::close(fd);
    DiagnosticLog::Details details{{QStringLiteral("removed"), removed.join(QLatin1Char(','))}};
    if (!failed.isEmpty())
        details.insert(QStringLiteral("failed"), failed.join(QLatin1Char(',')));
    DiagnosticLog::record(QStringLiteral("selfcheck.vault.reset"), details);
    return failed.isEmpty();
}

void removeArtefacts(const QString &directory, const QStringList &names)
{
    const int fd = openFolder(directory);
    if (fd < 0)
        return; // no folder yet (or not a folder): nothing stale in it
    QStringList removed;
    unlinkAll(fd, names, &removed);
    ::close(fd);
    if (!removed.isEmpty())
        DiagnosticLog::record(QStringLiteral("selfcheck.artefacts.removed"),
                              {{QStringLiteral("files"), removed.join(QLatin1Char(','))}});
}

void removeSocketFolder(const QString &directory)
{
    const int fd = openFolder(directory);
    if (fd < 0)
        return;
    QStringList removed;
    unlinkAll(fd, {AgentSocket::socketName, AgentSocket::lockName}, &removed);
    ::close(fd);
    ::rmdir(QFile::encodeName(directory).constData());
}

} // namespace ostrel::SelfCheckFolder

/*
 * Finds the per-user folders. The data folder comes from QStandardPaths. The runtime folder is
 * $XDG_RUNTIME_DIR only when it passes an ownership and mode check; otherwise it is "/tmp".
 */
#include "core/common/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::AppPaths {

QString applicationDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Ostrel");
}

bool isSafeRuntimeDirectory(const QString &path)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link fails S_ISDIR below.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Masking with 07777 also refuses set-id and sticky bits, not only wider permissions.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

QString runtimeDirectory()
{
    QString candidate = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!candidate.isEmpty())
        candidate = QDir::cleanPath(candidate);
    if (isSafeRuntimeDirectory(candidate))
        return candidate;
    return QStringLiteral("/tmp");
}

} // namespace ostrel::AppPaths

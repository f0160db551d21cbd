/*
 * Sends each pipeline record to the logging category as text and appends it as one JSON line to a
 * file. The folder is the default under the application folder, or an override from setDirectory
 * that is read under a mutex once per record. append() opens the folder chain descriptor by
 * descriptor, refusing links and other users' folders. It empties the file past the size limit and
 * appends with O_APPEND. Failures go only to the logging category, never to the caller.
 */
#include "core/diagnostics/DiagnosticLog.h"

#include "core/common/AppPaths.h"
#include "core/common/Descriptor.h"
#include "core/common/Json.h"
#include "core/common/Timestamp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

Q_LOGGING_CATEGORY(lcPipeline, "com.lumenfold.Ostrel.pipeline", QtInfoMsg)

namespace {

QMutex &directoryMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &overrideDirectory()
{
    static QString path;
    return path;
}

QString defaultDirectory() { return AppPaths::applicationDirectory() + QStringLiteral("/Diagnostics"); }

QString timeText()
{
    // Floored to whole seconds, so 12.9 seconds past the minute is written as 12.
    const double unix = std::floor(Clock::now().unixSeconds());
    const QDateTime time = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(unix), Qt::UTC);
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString quoted(const QString &text)
{
    // Backslashes are doubled before quotes are escaped; in the other order the backslash put
    // before each quote would be doubled too.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Creates the missing folders of `path`, each with mode 0700; existing ones keep theirs.
bool makeDirectories(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    QStringList parts = clean.split(QLatin1Char('/'));
    // A relative path is rebuilt from "." so each prefix stays relative; an absolute one starts
    // empty and gets its leading slash from the first part.
    QString current = clean.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        // Only EEXIST is tolerated, and only when the existing entry is a folder; a file in the
        // way fails the whole call.
        if (errno != EEXIST)
            return false;
        struct stat info {};
        if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

// Where the log file goes: the folders of `base`, as they are named, and the
// folders `own` inside it, which are never links and belong to the user.
struct LogFolder {
    QString base;
    QStringList own;
};

LogFolder logFolder(const QString &directory, bool isDefault)
{
    const QFileInfo folder(QDir::cleanPath(directory));
    // A redirected folder has only its last component created and checked as the user's own; for
    // example "/x/y" gives base "/x" and own ["y"]. The default checks both the application folder
    // and Diagnostics.
    if (!isDefault)
        return {folder.path(), folder.fileName().isEmpty() ? QStringList() : QStringList{folder.fileName()}};
    // The application folder and its "Diagnostics" folder.
    const QFileInfo application(folder.path());
    return {application.path(), {application.fileName(), folder.fileName()}};
}

// The log's folder, opened; creates what is missing (0700) on the way.
int openLogFolder(const LogFolder &folder)
{
    if (!makeDirectories(folder.base))
        return -1;
    int fd = ::open(QFile::encodeName(folder.base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each part is created and opened relative to its parent's descriptor with O_NOFOLLOW, so no
    // part of the own chain is reached through a symbolic link.
    for (const QString &part : folder.own) {
        if (fd < 0)
            return -1;
        const Descriptor parent(fd);
        const QByteArray name = QFile::encodeName(part);
        if (::mkdirat(parent.get(), name.constData(), 0700) != 0 && errno != EEXIST)
            return -1;
        fd = ::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        // A folder not owned by the effective user is refused. A failed openat leaves fd negative,
        // which the next step or the caller sees.
        if (fd >= 0 && (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

// Replaces the log file in `folder` by an empty one in one rename.
bool replaceWithEmptyFile(int folder)
{
    // O_EXCL and a random base-36 suffix keep two writers off one temporary file; the rename then
    // swaps the empty file in for the oversized log.
    const QByteArray temporary = ".pipeline.jsonl." + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The mode is set explicitly because the creation mode is narrowed by the process umask.
    const bool modeSet = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!modeSet
        || ::renameat(folder, temporary.constData(), folder, QFile::encodeName(DiagnosticLog::fileName).constData())
            != 0) {
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // Short writes continue where they stopped and EINTR is retried; any other error gives up,
        // possibly after part of the line was written.
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += n;
    }
    return true;
}

// Never through a link, and only into folders and a file of the user's own.
bool append(const LogFolder &where, const QByteArray &line)
{
    const Descriptor folder(openLogFolder(where));
    if (!folder.valid())
        return false;
    const QByteArray name = QFile::encodeName(DiagnosticLog::fileName);
    struct stat info {};
    // Examined without following a link; only a regular file is size-checked, and anything else is
    // left to the checks after the open.
    if (::fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
        && info.st_size > DiagnosticLog::sizeLimit) {
        if (!replaceWithEmptyFile(folder.get()))
            return false;
    }
    // O_APPEND: each line lands at the end of the file in one write, so two
    // writers (threads or processes) never overwrite each other's lines.
    const Descriptor file(
        ::openat(folder.get(), name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The opened file must be a regular file of the effective user with exactly one link, so a
    // hard link to some other file is not written to.
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || info.st_nlink != 1)
        return false;
    return writeAll(file.get(), line);
}

} // namespace

QString DiagnosticLog::directory()
{
    QMutexLocker lock(&directoryMutex());
    const QString &path = overrideDirectory();
    return path.isEmpty() ? defaultDirectory() : path;
}

void DiagnosticLog::setDirectory(const QString &path)
{
    QMutexLocker lock(&directoryMutex());
    overrideDirectory() = path;
}

QString DiagnosticLog::filePath() { return directory() + QLatin1Char('/') + fileName; }

QString DiagnosticLog::describe(const Details &details)
{
    // Example: {"a": "b", "c": "d"} gives ["a": "b", "c": "d"], keys in QMap's sorted order.
    if (details.isEmpty())
        return QStringLiteral("[:]");
    QStringList pairs;
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        pairs << quoted(it.key()) + QStringLiteral(": ") + quoted(it.value());
    return QLatin1Char('[') + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QByteArray DiagnosticLog::line(const QString &stage, const Details &details)
{
    QJsonObject detailObject;
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        detailObject.insert(it.key(), it.value());
    QJsonObject object;
    object.insert(QStringLiteral("details"), detailObject);
    object.insert(QStringLiteral("stage"), stage);
    object.insert(QStringLiteral("time"), timeText());
    return json::write(object) + '\n';
}

void DiagnosticLog::record(const QString &stage, const Details &details)
{
    // The guard keeps describe() from running when the category's info messages are off.
    if (lcPipeline().isInfoEnabled())
        qCInfo(lcPipeline, "%s: %s", qUtf8Printable(stage), qUtf8Printable(describe(details)));
    const QByteArray bytes = line(stage, details);
    bool isDefault = false;
    QString folder;
    {
        // Both values are taken under one lock so a concurrent setDirectory cannot make the folder
        // and the default flag disagree.
        QMutexLocker lock(&directoryMutex());
        isDefault = overrideDirectory().isEmpty();
        folder = isDefault ? defaultDirectory() : overrideDirectory();
    }
    if (!append(logFolder(folder, isDefault), bytes))
        qCCritical(lcPipeline, "diagnostic write failed");
}

void DiagnosticLog::failure(const QString &stage, const Error &error, const Details &more)
{
    // QMap::insert replaces existing keys, so the error's domain and code win over any "domain" or
    // "code" in more.
    Details details = more;
    details.insert(QStringLiteral("domain"), error.domain);
    details.insert(QStringLiteral("code"), QString::number(error.code));
    record(stage, details);
}

} // namespace ostrel

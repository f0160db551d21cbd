#include "core/diagnostics/DiagnosticLog.h"

#include "core/common/AppPaths.h"
#include "core/common/Json.h"
#include "core/common/Timestamp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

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
    const double unix = std::floor(Clock::now().unixSeconds());
    const QDateTime time = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(unix), Qt::UTC);
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString quoted(const QString &text)
{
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
    QString current = clean.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
    for (const QString &part : parts) {
        if (part.isEmpty())
            continue;
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            return false;
        struct stat info {};
        if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

// Replaces the file at `path` by an empty one in one rename.
bool replaceWithEmptyFile(const QString &directory, const QString &path)
{
    QByteArray pattern = QFile::encodeName(directory + QStringLiteral("/.pipeline.jsonl.XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    const bool modeSet = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!modeSet || ::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(pattern.constData());
        return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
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

bool append(const QString &directory, const QByteArray &line)
{
    if (!makeDirectories(directory))
        return false;
    const QString path = directory + QLatin1Char('/') + DiagnosticLog::fileName;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) == 0 && info.st_size > DiagnosticLog::sizeLimit) {
        if (!replaceWithEmptyFile(directory, path))
            return false;
    }
    // O_APPEND: each line lands at the end of the file in one write, so two
    // writers (threads or processes) never overwrite each other's lines.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, line);
    ::close(fd);
    return ok;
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
    if (lcPipeline().isInfoEnabled())
        qCInfo(lcPipeline, "%s: %s", qUtf8Printable(stage), qUtf8Printable(describe(details)));
    const QByteArray bytes = line(stage, details);
    if (!append(directory(), bytes))
        qCCritical(lcPipeline, "diagnostic write failed");
}

void DiagnosticLog::failure(const QString &stage, const Error &error, const Details &more)
{
    Details details = more;
    details.insert(QStringLiteral("domain"), error.domain);
    details.insert(QStringLiteral("code"), QString::number(error.code));
    record(stage, details);
}

} // namespace ostrel

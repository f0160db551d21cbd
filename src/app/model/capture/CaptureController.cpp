/*
 * Runs an external selection tool to capture part of the screen into a private per-capture folder,
 * reads the image it leaves there and reports it through a single completion callback. It can also
 * grab a rectangle straight from a screen and sweep leftover capture folders. start() makes the
 * folder and launches the tool. toolEnded() turns the tool's exit into an image, a cancel or an
 * error. finish() is the one exit: it stops the process, removes the folder and calls the
 * completion at most once. A set m_completion marks a capture in progress.
 */
#include "app/model/capture/CaptureController.h"

#include "app/model/capture/CaptureTexts.h"
#include "app/model/capture/ToolProcess.h"
#include "core/capture/CaptureImageError.h"
#include "core/common/AppPaths.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

// Backend name recorded with the capture diagnostics.
const QString backend = QStringLiteral("x11-overlay");

// Text form of a boolean for diagnostic fields.
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A file descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
};

// The names in an opened directory, without "." and ".." and without hidden
// entries; nullopt when it cannot be listed. Takes over `fd`.
std::optional<QList<QByteArray>> listNames(int fd)
{
    // On success fdopendir takes over fd and closedir later closes it; on failure fd is still this
    // function's and is closed here.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return std::nullopt;
    }
    QList<QByteArray> names;
    // readdir returns null both at the end and on an error, so errno is cleared first and only a
    // set errno marks a failed listing.
    errno = 0;
    while (dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        names.append(QByteArray(entry->d_name));
    }
    // errno is read before closedir, which may change it.
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed)
        return std::nullopt;
    return names;
}

bool isCaptureFolderName(const QByteArray &name)
{
    // QUuid::fromString also takes the braced form (38 characters), which the length check below
    // rules out.
    const QByteArray prefix = CaptureController::folderPrefix.toLatin1();
    if (!name.startsWith(prefix))
        return false;
    const QByteArray rest = name.mid(prefix.size());
    // The standard text form: 36 characters, 8-4-4-4-12 hexadecimal digits.
    return rest.size() == 36 && !QUuid::fromString(QLatin1String(rest)).isNull();
}

// Removes one abandoned folder `name` of the opened directory `parent` when every rule holds.
void removeIfAbandoned(int parent, const QByteArray &name, double cutoffUnix)
{
    struct stat folder {};
    // AT_SYMLINK_NOFOLLOW looks at a symbolic link itself, so a link fails the directory test
    // instead of being followed.
    if (::fstatat(parent, name.constData(), &folder, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    // Only directories owned by the effective user are ever touched.
    if (!S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid())
        return;
    const double modified = double(folder.st_mtim.tv_sec) + double(folder.st_mtim.tv_nsec) / 1e9;
    // Written as a negation so a time that fails to compare, such as NaN, also keeps the folder.
    if (!(modified < cutoffUnix))
        return;
    // O_NOFOLLOW makes the open fail if a link was put in place after the check above.
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // The duplicate stays usable after listNames takes over and closes fd.
    Descriptor inner(::dup(fd));
    const std::optional<QList<QByteArray>> names = listNames(fd);
    // Only a folder holding exactly the capture file and nothing else qualifies.
    if (inner.fd < 0 || !names || names->size() != 1 || names->first() != CaptureController::fileName.toLatin1())
        return;
    const QByteArray file = CaptureController::fileName.toLatin1();
    struct stat image {};
    if (::fstatat(inner.fd, file.constData(), &image, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    // The file itself must be a regular file owned by the effective user, not a link.
    if (!S_ISREG(image.st_mode) || image.st_uid != ::geteuid())
        return;
    // The file goes first; the folder is removed only once it is empty.
    if (::unlinkat(inner.fd, file.constData(), 0) != 0)
        return;
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR); // kept when something else appeared meanwhile
}

} // namespace

// An empty directory means the runtime directory, in start() and when sweeping.
CaptureController::CaptureController(CaptureTool tool, std::function<bool()> screenGranted, QString directory,
                                     QObject *parent)
    : QObject(parent), m_tool(std::move(tool)), m_screenGranted(std::move(screenGranted)),
      m_directory(std::move(directory))
{}

CaptureController::~CaptureController()
{
    // The completion is cleared before the process stops, so a tool callback during the stop
    // reaches finish() with nothing to report.
    m_completion = nullptr;
    m_process.reset(); // stops a running tool and waits for it
    // A capture still in progress leaves its folder behind; it is removed here.
    if (m_folder)
        QDir(*m_folder).removeRecursively();
}

void CaptureController::start(Completion completion)
{
    // While a capture is in progress a further start() is ignored and its completion is never
    // called.
    if (m_completion)
        return;
    m_completion = std::move(completion);

    const QString parent = m_directory.isEmpty() ? AppPaths::runtimeDirectory() : m_directory;
    // Prefix plus an uppercase brace-less UUID, the form isCaptureFolderName() looks for when
    // sweeping leftovers.
    const QString folder
        = parent + QLatin1Char('/') + folderPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Mode 0700 keeps the folder to the user, and mkdir fails if the name exists; errno is saved
    // before other calls can change it.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        const int code = errno;
        finish(fail(Error{QStringLiteral("Ostrel.Capture.Folder"), code, QString::fromLocal8Bit(std::strerror(code))}));
        return;
    }
    // Set only after the folder exists, so finish() removes only a folder this call made.
    m_folder = folder;

    m_process = std::make_unique<ToolProcess>(0);
    QStringList arguments = m_tool.selectionArguments;
    // toolEnded() later looks for the image in this folder under fileName.
    arguments.append(folder);
    DiagnosticLog::record(QStringLiteral("capture.begin"), {{QStringLiteral("backend"), backend}});
    QString problem;
    // The tool's end is routed to toolEnded(), which finishes the capture.
    const bool started = m_process->start(
        m_tool.program, arguments,
        [this](ToolProcess::Outcome outcome) { toolEnded(outcome.status, outcome.crashed, outcome.errors); }, &problem);
    // A launch failure is reported at once; finish() also removes the new folder.
    if (!started) {
        Error error{QStringLiteral("Ostrel.Capture.Launch"), 1, problem};
        DiagnosticLog::failure(QStringLiteral("capture.failure"), error);
        finish(fail(std::move(error)));
    }
}

void CaptureController::finish(Outcome outcome)
{
    if (m_process) {
        m_process->stop();
        // Deleted later: finish() may run inside the tool's own callback.
        m_process.release()->deleteLater();
    }
    // std::exchange clears each member before acting, so a nested or repeated finish() finds
    // nothing left; the completion runs last, after cleanup.
    if (const std::optional<QString> folder = std::exchange(m_folder, std::nullopt))
        QDir(*folder).removeRecursively();
    if (Completion completion = std::exchange(m_completion, nullptr))
        completion(std::move(outcome));
}

void CaptureController::stop()
{
    // With nothing running no completion is called; otherwise stopping is reported as a cancel (an
    // empty image).
    if (!m_completion && !m_process)
        return;
    finish(std::optional<QImage>());
}

// 0 when no tool is running.
qint64 CaptureController::toolProcessId() const { return m_process ? m_process->processId() : 0; }

QString CaptureController::classify(const QByteArray &errors)
{
    // Case-insensitive keyword match on the tool's error output; permission words are checked
    // first, so text with both kinds gives "permission".
    const QString text = QString::fromUtf8(errors).toLower();
    if (text.contains(QStringLiteral("permission")) || text.contains(QStringLiteral("not authorized")))
        return QStringLiteral("permission");
    if (text.contains(QStringLiteral("could not create image")))
        return QStringLiteral("image-unavailable");
    return QStringLiteral("native-error");
}

Result<QImage> CaptureController::readSelection(const QString &path)
{
    const QFileInfo info(path);
    // The size is checked before opening and again on the opened file, as the file may change in
    // between.
    if (info.size() > fileLimit)
        return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(Error{QStringLiteral("Ostrel.Capture.File"), int(file.error()), file.errorString()});
    if (file.size() > fileLimit)
        return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    QImageReader reader(&file);
    // The image is taken as stored, without orientation metadata applied.
    reader.setAutoTransform(false);
    const QSize size = reader.size(); // the header only
    // Dimensions come from the header, so an oversized image is refused before its pixels are
    // decoded.
    if (!size.isValid())
        return fail(captureError(CaptureImageError::missingImage));
    if (!Recognition::sizeAllowed(size.width(), size.height()))
        return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fail(captureError(CaptureImageError::missingImage));
    return image;
}

Result<QImage> CaptureController::snapshot(const QRect &rect)
{
    // An empty rectangle is refused before any screen lookup.
    if (rect.isEmpty())
        return fail(captureError(CaptureImageError::invalidSelection));
    if (QGuiApplication::screens().isEmpty())
        return fail(captureError(CaptureImageError::noDisplays));
    // The screen under the rectangle's centre is used; parts on other screens are cut off.
    QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        return fail(captureError(CaptureImageError::invalidSelection));
    // The part of the rectangle on that screen, in the screen's own coordinates.
    const QRect area = rect.intersected(screen->geometry()).translated(-screen->geometry().topLeft());
    const double ratio = screen->devicePixelRatio();
    // The allowed size is checked in device pixels; e.g. a 400×300 area at ratio 2 is checked as
    // 800×600.
    if (area.isEmpty() || !Recognition::sizeAllowed(int(area.width() * ratio), int(area.height() * ratio)))
        return fail(captureError(CaptureImageError::invalidSelection));
    // Window 0 grabs from the whole screen, here limited to the area.
    const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (picture.isNull())
        return fail(captureError(CaptureImageError::missingImage));
    // Converted to 32-bit RGB so callers always get one pixel format.
    QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return fail(captureError(CaptureImageError::missingImage));
    DiagnosticLog::record(QStringLiteral("capture.snapshot"),
                          {{QStringLiteral("width"), QString::number(image.width())},
                           {QStringLiteral("height"), QString::number(image.height())}});
    return image;
}

void CaptureController::toolEnded(int status, bool crashed, const QByteArray &errors)
{
    // No folder means finish() already ran, so a late tool callback is ignored.
    if (!m_folder)
        return;
    const QString path = *m_folder + QLatin1Char('/') + fileName;
    const QString reason = classify(errors);

    // An image file wins over the exit: it is read whatever status or error output the tool gave.
    if (QFileInfo::exists(path)) {
        Result<QImage> image = readSelection(path);
        if (!image) {
            DiagnosticLog::failure(QStringLiteral("capture.failure"), image.error());
            finish(fail(image.error()));
            return;
        }
        // -1 records an image without a valid colour space.
        const int colorModel = image->colorSpace().isValid() ? int(image->colorSpace().primaries()) : -1;
        DiagnosticLog::record(QStringLiteral("capture.success"),
                              {{QStringLiteral("backend"), backend},
                               {QStringLiteral("width"), QString::number(image->width())},
                               {QStringLiteral("height"), QString::number(image->height())},
                               {QStringLiteral("bitsPerComponent"), QString::number(image->pixelFormat().redSize())},
                               {QStringLiteral("bitsPerPixel"), QString::number(image->depth())},
                               {QStringLiteral("colorModel"), QString::number(colorModel)}});
        finish(std::optional<QImage>(std::move(*image)));
        return;
    }
    // A crash is never the user's cancel, whatever it left on standard error.
    if (!crashed && status == 0 && errors.isEmpty()) {
        DiagnosticLog::record(QStringLiteral("capture.cancelled"), {{QStringLiteral("status"), QStringLiteral("0")}});
        finish(std::optional<QImage>());
        return;
    }
    // Without a permission check the screen counts as granted; a denied permission reports a
    // permission error instead of the tool's status.
    const bool granted = m_screenGranted ? m_screenGranted() : true;
    DiagnosticLog::record(QStringLiteral("capture.native.failure"),
                          {{QStringLiteral("status"), QString::number(status)},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("screenPermission"), flag(granted)}});
    Error error = granted
        ? Error{CaptureControllerTexts::nativeDomain, status, CaptureControllerTexts::nativeFailure}
        : Error{CaptureControllerTexts::permissionDomain, CaptureControllerTexts::permissionDeniedCode,
                CaptureControllerTexts::permissionDenied};
    DiagnosticLog::failure(QStringLiteral("capture.failure"), error);
    finish(fail(std::move(error)));
}

void CaptureController::removeAbandonedCaptureFiles(Timestamp now, const QString &directory)
{
    // Best effort: failing to open or list the directory leaves everything in place.
    const QString path = directory.isEmpty() ? AppPaths::runtimeDirectory() : directory;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Duplicated because listNames takes over and closes fd.
    Descriptor parent(::dup(fd));
    const std::optional<QList<QByteArray>> names = listNames(fd);
    if (parent.fd < 0 || !names)
        return;
    // Folders last modified before the cutoff are removed; e.g. with now at 10000 seconds and an
    // age of 3600, the cutoff is 6400.
    const double cutoff = now.unixSeconds() - abandonedAge;
    for (const QByteArray &name : *names) {
        // Only names of the capture folder form are examined; any other entry is left alone.
        if (isCaptureFolderName(name))
            removeIfAbandoned(parent.fd, name, cutoff);
    }
}

} // namespace ostrel

/*
 * Finds, lists, describes and launches desktop entries through GIO's GDesktopAppInfo. A launch
 * reads the entry file once through readChecked, which checks the link, both folders and the
 * opened descriptor. It then parses those same bytes into a GKeyFile and builds the app info from
 * it, so the entry launched is exactly the one checked. An entry counts as our own if its file
 * name equals the own desktop ID, or if its Exec program, resolved on PATH and canonicalized, is
 * our executable. launch does its work on the calling thread and posts only the outcome through a
 * zero-time timer.
 */
#include "platform/launcher/gio/GioAppLauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gio/gdesktopappinfo.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace ostrel {

namespace {

// Deleter that releases the GObject reference owned by an AppInfo.
struct ObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
using AppInfo = std::unique_ptr<GDesktopAppInfo, ObjectUnref>;

struct KeyFileFree {
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};

// An entry larger than this is not a desktop entry anyone wrote.
constexpr qsizetype maxEntryBytes = 1024 * 1024;

// Only the group and other write bits count; the owner may write.
bool writableByOthers(const struct stat &entry) { return (entry.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A blank or whitespace-only Name falls back to the file stem, e.g.
// "/usr/share/applications/org.example.App.desktop" gives "org.example.App".
QString nameOf(GDesktopAppInfo *info, const QString &path)
{
    const char *name = g_app_info_get_name(G_APP_INFO(info));
    const QString text = name ? QString::fromUtf8(name).trimmed() : QString();
    return text.isEmpty() ? QFileInfo(path).completeBaseName() : text;
}

QString filenameOf(GDesktopAppInfo *info)
{
    const char *file = g_desktop_app_info_get_filename(info);
    return file ? QFile::decodeName(file) : QString();
}

// Resolves symlinks, "." and ".."; returns empty on any failure, including a missing file.
QString canonical(const QString &path)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return {};
    return QFile::decodeName(resolved);
}

// The entry's bytes, read once from a regular file that neither group nor
// others may change, in a folder they may not change either.
enum class Read { ok, missing, unsafe };
Read readChecked(const QString &path, QByteArray &bytes)
{
    struct stat link {};
    // lstat looks at the path itself without following a link. ENOENT or ENOTDIR means missing;
    // any other error, such as EACCES, means unsafe.
    if (::lstat(QFile::encodeName(path).constData(), &link) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Read::missing : Read::unsafe;
    const QString real = canonical(path);
    // A dangling symlink passes lstat, but realpath fails on it, so it is reported as missing.
    if (real.isEmpty())
        return Read::missing;
    // The folders of the path as given and of the file it names.
    for (const QString &folder : {QFileInfo(path).absolutePath(), QFileInfo(real).absolutePath()}) {
        struct stat entry {};
        if (::stat(QFile::encodeName(folder).constData(), &entry) != 0 || !S_ISDIR(entry.st_mode)
            || writableByOthers(entry))
            return Read::unsafe;
    }
    // O_NOFOLLOW refuses a link swapped in after realpath. O_NONBLOCK keeps open from waiting if a
    // FIFO is swapped in, and fstat then rejects it as not regular.
    const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return Read::unsafe;
    struct stat file {};
    // These checks run on the open descriptor, so they hold for the very bytes read below. The
    // size limit is 1 MiB.
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || writableByOthers(file) || file.st_size > maxEntryBytes) {
        ::close(fd);
        return Read::unsafe;
    }
    bytes.resize(qsizetype(file.st_size));
    qsizetype done = 0;
    // Retries reads interrupted by signals and stops at end of file or on an error; the resize
    // keeps only the bytes actually read.
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    bytes.resize(done);
    return Read::ok;
}

// Our own entry: by its desktop-file ID, or by an Exec that starts our executable.
bool isOwn(const GioAppLauncher::Options &options, const QString &path, GDesktopAppInfo *info)
{
    if (QFileInfo(path).fileName() == options.ownDesktopId)
        return true;
    // The program of Exec as GIO splits it (g_app_info_get_executable stops at the first space).
    gchar *exec = info ? g_desktop_app_info_get_string(info, G_KEY_FILE_DESKTOP_KEY_EXEC) : nullptr;
    gchar **argv = nullptr;
    // If Exec is missing, cannot be parsed or gives an empty argv, the entry is not matched by its
    // program.
    const bool parsed = exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr) && argv && argv[0];
    gchar *found = parsed ? g_find_program_in_path(argv[0]) : nullptr;
    const QString program = found ? canonical(QFile::decodeName(found)) : QString();
    g_free(found);
    g_strfreev(argv);
    g_free(exec);
    // Comparing canonical paths makes a symlinked launcher of our executable match; an empty
    // program never matches.
    return !program.isEmpty() && program == canonical(options.ownExecutable);
}

} // namespace

GioAppLauncher::GioAppLauncher() : GioAppLauncher(Options{}) {}

GioAppLauncher::GioAppLauncher(Options options) : m_options(std::move(options))
{
    // With no executable given, our own is the running application's file.
    if (m_options.ownExecutable.isEmpty())
        m_options.ownExecutable = QCoreApplication::applicationFilePath();
}

std::optional<DesktopApplication> GioAppLauncher::find(const QString &desktopId)
{
    // GIO looks up the ID in its application folders; a hidden or unknown entry gives nothing.
    AppInfo info(g_desktop_app_info_new(desktopId.toUtf8().constData()));
    if (!info || g_desktop_app_info_get_is_hidden(info.get()))
        return std::nullopt;
    const QString path = filenameOf(info.get());
    if (path.isEmpty())
        return std::nullopt;
    return DesktopApplication{path, nameOf(info.get(), path)};
}

QList<DesktopApplication> GioAppLauncher::installed()
{
    QList<DesktopApplication> list;
    // The list owns one reference per element, all released by g_list_free_full below.
    GList *all = g_app_info_get_all();
    for (GList *entry = all; entry; entry = entry->next) {
        if (!G_IS_DESKTOP_APP_INFO(entry->data))
            continue;
        auto *info = G_DESKTOP_APP_INFO(entry->data);
        if (g_desktop_app_info_get_is_hidden(info) || g_desktop_app_info_get_nodisplay(info))
            continue;
        const QString path = filenameOf(info);
        // Each remaining entry is opened again by isOwnEntry, which leaves our own entry out of
        // the picker.
        if (path.isEmpty() || isOwnEntry(path))
            continue;
        list.append(DesktopApplication{path, nameOf(info, path)});
    }
    g_list_free_full(all, g_object_unref);
    // Sorts by locale-aware name, with ties broken by path, so entries with equal names keep a
    // fixed order.
    std::sort(list.begin(), list.end(), [](const DesktopApplication &a, const DesktopApplication &b) {
        const int order = a.name.localeAwareCompare(b.name);
        return order != 0 ? order < 0 : a.path < b.path;
    });
    return list;
}

std::optional<DesktopApplication> GioAppLauncher::describe(const QString &path)
{
    // Accepts whatever GIO can load from the file, with none of the safety checks of launch.
    AppInfo info(g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData()));
    if (!info)
        return std::nullopt;
    return DesktopApplication{path, nameOf(info.get(), path)};
}

bool GioAppLauncher::isOwnEntry(const QString &path)
{
    AppInfo info(g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData()));
    return isOwn(m_options, path, info.get());
}

LaunchOutcome GioAppLauncher::launchNow(const QString &path)
{
    QByteArray bytes;
    switch (readChecked(path, bytes)) {
    case Read::missing: return LaunchOutcome::missing;
    case Read::unsafe: return LaunchOutcome::refused;
    case Read::ok: break;
    }
    std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), bytes.constData(), gsize(bytes.size()), G_KEY_FILE_NONE, nullptr))
        return LaunchOutcome::refused;
    // A missing Type yields null, and g_strcmp0 treats null as unequal, so the entry is refused.
    gchar *type = g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr);
    const bool application = g_strcmp0(type, G_KEY_FILE_DESKTOP_TYPE_APPLICATION) == 0;
    g_free(type);
    if (!application)
        return LaunchOutcome::refused;
    // From the bytes checked above, not from the file again.
    AppInfo info(g_desktop_app_info_new_from_keyfile(file.get()));
    // Hidden and own-entry checks run again, this time on the parsed bytes rather than the
    // installed file.
    if (!info || g_desktop_app_info_get_is_hidden(info.get()) || isOwn(m_options, path, info.get()))
        return LaunchOutcome::refused;
    GError *error = nullptr;
    // Launched with no files or URIs and the default launch context; the error details are
    // discarded.
    const gboolean launched = g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    return launched ? LaunchOutcome::launched : LaunchOutcome::failed;
}

void GioAppLauncher::launch(const QString &path, std::function<void(LaunchOutcome)> done)
{
    // The checks and the launch run synchronously on the calling thread; only the `done` callback
    // is deferred.
    const LaunchOutcome outcome = launchNow(path);
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done), outcome] { done(outcome); });
}

} // namespace ostrel

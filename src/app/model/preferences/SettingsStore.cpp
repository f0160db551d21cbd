#include "app/model/preferences/SettingsStore.h"

#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/PrivateStorage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

// Values are stored as text; a byte value written by another tool is read as UTF-8.
std::optional<QString> textValue(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.canConvert<QString>())
        return value.toString();
    return QString();
}

// What a symbolic link in the settings' place leads to, all links followed;
// empty when it leads nowhere.
QString linkTarget(const QFileInfo &entry) { return entry.isSymLink() ? entry.canonicalFilePath() : QString(); }

// Why a place was refused: the check's error and what it says to the user.
struct Refusal {
    Error error;
    SettingsStore::Unread reason;
};

// The reason a check of `path` failed with `error`: a folder or file that
// cannot be reached or made, or one that is not the user's (another owner's,
// or of the wrong kind).
Refusal refusal(const Error &error, const QString &path)
{
    using Unread = SettingsStore::Unread;
    if (error != PrivateStorage::error(PrivateStorage::Failure::unsafePath))
        return {error, Unread::fileUnreadable};
    struct stat entry {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &entry) == 0 && entry.st_uid != ::geteuid())
        return {error, Unread::otherOwner};
    // The user's own folder that they closed to themselves (mode 000): it is
    // theirs, it just cannot be read.
    if (S_ISDIR(entry.st_mode) && ::access(native.constData(), R_OK | X_OK) != 0)
        return {error, Unread::fileUnreadable};
    return {error, Unread::notOwnFile};
}

Refusal leadsNowhere()
{
    return {PrivateStorage::error(PrivateStorage::Failure::unsafePath), SettingsStore::Unread::linkLeadsNowhere};
}

// The settings file's folder and the file itself must be the user's own: a
// folder of theirs (made 0700 when missing, narrowed to 0700) and a plain file
// of theirs with one name (made 0600 when missing, so that each later write,
// which replaces the file by one of the same mode, keeps it private; narrowed
// to 0600). The file names folders, templates and the excluded applications.
// Either may be a symbolic link (a dotfile manager's): then what it leads to is
// checked by the same rules, and a link that leads nowhere or to anything else
// is refused. Nothing of another owner is changed.
std::optional<Refusal> ownFolderAndFile(const QString &file)
{
    const QFileInfo place(file);
    const QFileInfo folderEntry(place.absolutePath());
    QString folder = folderEntry.absoluteFilePath();
    if (folderEntry.isSymLink()) {
        folder = linkTarget(folderEntry);
        if (folder.isEmpty())
            return leadsNowhere();
    }
    if (auto own = PrivateStorage::directory(folder); !own)
        return refusal(own.error(), folder);
    const QFileInfo entry(QDir(folder).filePath(place.fileName()));
    if (entry.isSymLink()) {
        // The file it leads to must be there: a new one is never made through a link.
        const QString target = linkTarget(entry);
        if (target.isEmpty())
            return leadsNowhere();
        // Its folder must be the user's own, but is not the application's:
        // its mode is left as the user set it.
        const QString targetFolder = QFileInfo(target).absolutePath();
        if (auto own = PrivateStorage::ownedDirectory(targetFolder); !own)
            return refusal(own.error(), targetFolder);
        if (auto own = PrivateStorage::fileIfPresent(target); !own)
            return refusal(own.error(), target);
        return std::nullopt;
    }
    // O_EXCL: an entry already there, a link included, is never opened here.
    const int fd = ::open(QFile::encodeName(entry.absoluteFilePath()).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    if (auto own = PrivateStorage::fileIfPresent(entry.absoluteFilePath()); !own)
        return refusal(own.error(), entry.absoluteFilePath());
    return std::nullopt;
}

const std::array<std::pair<SettingsStore::Unread, QLatin1StringView>, 7> unreadNames{{
    {SettingsStore::Unread::linkLeadsNowhere, QLatin1StringView("linkLeadsNowhere")},
    {SettingsStore::Unread::otherOwner, QLatin1StringView("otherOwner")},
    {SettingsStore::Unread::notOwnFile, QLatin1StringView("notOwnFile")},
    {SettingsStore::Unread::fileUnreadable, QLatin1StringView("fileUnreadable")},
    {SettingsStore::Unread::recordUnreadable, QLatin1StringView("recordUnreadable")},
    {SettingsStore::Unread::settingsMissing, QLatin1StringView("settingsMissing")},
    {SettingsStore::Unread::fileMalformed, QLatin1StringView("fileMalformed")},
}};

} // namespace

std::unique_ptr<SettingsStore> SettingsStore::openUserStore()
{
    // Where the file is, learnt from a settings object of a name beside it
    // that is never made: a settings object reads its file at once, and the
    // file is read only once it is found to be the user's own (a special file
    // in its place would stall the start). That object's organisation is
    // named inside the folder, so that the places it also reads (the
    // organisation's files of the user and of the system) are never made
    // either.
    const QSettings beside(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrel/.location"),
                           QStringLiteral("location"));
    const QString file
        = QFileInfo(QFileInfo(beside.fileName()).absolutePath()).dir().filePath(QStringLiteral("Ostrel.conf"));
    if (const std::optional<Refusal> refused = ownFolderAndFile(file)) {
        auto store = std::make_unique<SettingsStore>(nullptr);
        store->m_file = file;
        store->m_refusedAtStart = refused->reason; // whatever the file holds was never read
        store->keepInMemory(refused->error);
        return store;
    }
    // The user's own file alone, by its path: not the organisation's or the
    // system's files a settings object of the application's name also reads.
    // The file's place is checked again before each write.
    return checked(std::make_unique<QSettings>(file, QSettings::IniFormat), file);
}

std::unique_ptr<SettingsStore> SettingsStore::openFile(const QString &path)
{
    return checked(std::make_unique<QSettings>(path, QSettings::IniFormat), QString());
}

namespace {

// The settings files this process found malformed, as they were then. The
// reader keeps each file it read for the whole process and does not read it
// again while it is unchanged, so a later reader of the same file would not
// hear that it is malformed.
struct MalformedFile {
    QString path;
    qint64 size = 0;
    QDateTime modified;
    bool operator==(const MalformedFile &) const = default;
};

QList<MalformedFile> &malformedFiles()
{
    static QList<MalformedFile> files;
    return files;
}

MalformedFile asItIsNow(const QString &path)
{
    const QFileInfo info(path);
    return {info.absoluteFilePath(), info.size(), info.lastModified()};
}

// Reads every line of the file: the reader parses the lines of a section only
// when a value of it is first asked for, and only then finds those it cannot
// parse. The status after that is the whole file's.
QSettings::Status parsedWhole(QSettings &settings)
{
    settings.allKeys();
    return settings.status();
}

// The number of values a settings file names, when each of its lines is one
// the settings writer writes: blank, a comment (';'), the header of the one
// section the store writes, or one whole `key=value`, which no quote leaves
// open, no backslash continues onto the next line and no ';' ends early.
// Nothing when a line is anything else, or the file is not UTF-8: the reader
// would take it for something other than what it says (a value joined to the
// next line, a line cut short, a line dropped).
std::optional<qsizetype> valueLines(QByteArrayView bytes)
{
    if (!bytes.isValidUtf8())
        return std::nullopt;
    qsizetype values = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1); // a line end written elsewhere
        if (line.contains('\r'))
            return std::nullopt; // the reader ends a line there
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line == QByteArrayView("[General]"))
            continue;
        if (line.startsWith('['))
            return std::nullopt; // a section the store never writes, or a header left open
        bool quoted = false;
        qsizetype equals = -1;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\\') {
                if (++i == line.size())
                    return std::nullopt; // continued onto the next line
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ';' && !quoted) {
                return std::nullopt; // the reader would drop the rest
            } else if (c == '=' && !quoted && equals < 0) {
                equals = i;
            }
        }
        if (quoted || equals < 0 || line.first(equals).trimmed().isEmpty())
            return std::nullopt; // a quote left open, or no key
        ++values;
    }
    return values;
}

// Whether `reader` understood the bytes it read as they say, given their
// value lines (valueLines; nothing: a line not as the writer writes it):
// each value line a key of its own (two lines the reader takes for one key,
// however spelt, leave it fewer keys).
// The status after that is the whole file's.
bool readAsWritten(QSettings &reader, const std::optional<qsizetype> &lines)
{
    const QStringList keys = reader.allKeys(); // every line parsed (see parsedWhole)
    return lines && reader.status() != QSettings::FormatError && keys.size() == *lines;
}

// Whether the file as it is now is malformed, read afresh: a reader of the
// file itself would share what this process read of it before (and a change
// not yet written). Its bytes are read through a private copy of a name never
// used before, made beside the file (in the settings' own folder when the
// file is a link) and removed after. Nothing: the file could not be read or
// copied.
std::optional<bool> malformedNow(const QString &path, const QString &folder)
{
    QFile in(path);
    if (!in.exists())
        return false;
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = in.readAll();
    const std::optional<qsizetype> lines = valueLines(bytes);
    if (!lines)
        return true;
    QTemporaryFile copy(QDir(folder).filePath(QStringLiteral(".Ostrel.conf.read-XXXXXX")));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return std::nullopt;
    QSettings reader(copy.fileName(), QSettings::IniFormat);
    return !readAsWritten(reader, lines);
}

} // namespace

std::unique_ptr<SettingsStore> SettingsStore::checked(std::unique_ptr<QSettings> settings, const QString &file)
{
    // Decided once, after the whole file was read: the reader keeps what it
    // could not read (or parse) as its status, and would write the file again
    // without it; what it read otherwise than the lines say it would write
    // back as it understood it.
    QByteArray bytes;
    bool read = true;
    if (QFile in(settings->fileName()); in.exists()) {
        read = in.open(QIODevice::ReadOnly);
        bytes = in.readAll();
    }
    QSettings::Status status = parsedWhole(*settings);
    if (status == QSettings::NoError && !read)
        status = QSettings::AccessError;
    else if (status == QSettings::NoError && !readAsWritten(*settings, valueLines(bytes)))
        status = QSettings::FormatError;
    const MalformedFile now = asItIsNow(settings->fileName());
    if (status == QSettings::FormatError && !malformedFiles().contains(now))
        malformedFiles().append(now);
    else if (status == QSettings::NoError && malformedFiles().contains(now))
        status = QSettings::FormatError;
    auto store = std::make_unique<SettingsStore>(std::move(settings));
    store->m_file = file;
    if (status == QSettings::FormatError)
        store->leaveUnreadFile(Unread::fileMalformed);
    else if (status != QSettings::NoError)
        store->leaveUnreadFile(Unread::fileUnreadable);
    else
        store->remember();
    return store;
}

std::unique_ptr<SettingsStore> SettingsStore::openNone() { return std::make_unique<SettingsStore>(nullptr); }

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::name(Unread reason)
{
    for (const auto &[value, text] : unreadNames) {
        if (value == reason)
            return text;
    }
    return QString();
}

std::optional<SettingsStore::Unread> SettingsStore::unreadNamed(const QString &name)
{
    for (const auto &[value, text] : unreadNames) {
        if (name == text)
            return value;
    }
    return std::nullopt;
}

Preferences SettingsStore::loadPreferences()
{
    m_pendingUnreadable.reset();
    m_unreadableError.reset();
    m_unread.reset();
    m_limitsStandIn.reset();
    m_nothingStored = false;
    const std::optional<QString> stored = textValue(value(preferencesKey));
    if (!stored) {
        if (m_refusedAtStart)
            m_unread = m_refusedAtStart; // the file could not be read
        else if (value(limitsStandInKey).isValid())
            m_unread = Unread::settingsMissing; // the mark went before a record that never came
        else
            m_nothingStored = m_settings != nullptr;
        return Preferences();
    }
    auto decoded = Preferences::decode(stored->toUtf8());
    if (decoded) {
        // A mark that names no reason still says the limits are not the user's.
        if (const std::optional<QString> mark = textValue(value(limitsStandInKey)))
            m_limitsStandIn = unreadNamed(*mark).value_or(Unread::recordUnreadable);
        return *decoded;
    }
    m_pendingUnreadable = *stored;
    m_unreadableError = decoded.error();
    m_unread = Unread::recordUnreadable;
    return Preferences();
}

bool SettingsStore::savePreferences(const Preferences &preferences, std::optional<Unread> limitsStandIn)
{
    if (m_pendingUnreadable) {
        if (!write(unreadablePreferencesKey, *m_pendingUnreadable))
            return false; // keep the unreadable record rather than overwrite it uncopied
        m_pendingUnreadable.reset();
        DiagnosticLog::Details details{{QStringLiteral("key"), preferencesKey},
                                       {QStringLiteral("copy"), unreadablePreferencesKey}};
        if (m_unreadableError) {
            details.insert(QStringLiteral("code"), QString::number(m_unreadableError->code));
            details.insert(QStringLiteral("reason"), m_unreadableError->message);
        }
        DiagnosticLog::record(QStringLiteral("preferences.unreadable"), details);
    }
    // A record is never stored whose limits a later start would take for the
    // user's: the mark goes first, and only goes once the record is written.
    if (limitsStandIn && !write(limitsStandInKey, name(*limitsStandIn)))
        return false;
    if (!write(preferencesKey, QString::fromUtf8(preferences.encoded())))
        return false;
    return limitsStandIn || !value(limitsStandInKey).isValid() || erase(limitsStandInKey);
}

std::optional<QString> SettingsStore::string(const QString &key) const { return textValue(value(key)); }

bool SettingsStore::setString(const QString &key, const QString &text) { return write(key, text); }

std::optional<bool> SettingsStore::flag(const QString &key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // The INI file keeps flags as the words true and false.
    const QString text = stored.toString();
    if (text == QStringLiteral("true"))
        return true;
    if (text == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

bool SettingsStore::setFlag(const QString &key, bool on) { return write(key, on); }

bool SettingsStore::remove(const QString &key) { return erase(key); }

QVariant SettingsStore::value(const QString &key) const
{
    if (m_memory)
        return m_memory->value(key);
    return m_settings ? m_settings->value(key) : QVariant();
}

bool SettingsStore::write(const QString &key, const QVariant &stored)
{
    if (!followFile())
        return failed(key);
    if (m_memory) {
        m_memory->insert(key, stored);
        return true;
    }
    if (!m_settings)
        return false;
    if (m_settings->status() != QSettings::NoError)
        renewReader();
    m_settings->setValue(key, stored);
    return commit() ? written() : failed(key);
}

bool SettingsStore::erase(const QString &key)
{
    if (!followFile())
        return failed(key);
    if (m_memory) {
        m_memory->remove(key);
        return true;
    }
    if (!m_settings)
        return false;
    if (m_settings->status() != QSettings::NoError)
        renewReader();
    m_settings->remove(key);
    return commit() ? written() : failed(key);
}

bool SettingsStore::followFile()
{
    if (m_settings && !ownLocation())
        keepInMemory(*m_refused);
    if (!m_settings)
        return true;
    const MalformedFile now = asItIsNow(m_settings->fileName());
    if (now.size == m_seen.size && now.modified == m_seen.modified)
        return true;
    // Changed by another program since it was last read or written: read again.
    const QString folder = QFileInfo(m_file.isEmpty() ? now.path : m_file).absolutePath();
    const std::optional<bool> malformed = malformedNow(now.path, folder);
    if (!malformed)
        return false; // not known: not written this time, and looked at again at the next write
    if (*malformed) {
        if (!malformedFiles().contains(now))
            malformedFiles().append(now);
        // This run's values go on in memory, as for a file malformed at start.
        m_settings.reset();
        m_memory = m_held;
        DiagnosticLog::record(QStringLiteral("settings.file.unread"),
                              {{QStringLiteral("reason"), name(Unread::fileMalformed)},
                               {QStringLiteral("path"), now.path},
                               {QStringLiteral("when"), QStringLiteral("changed while open")}});
        if (m_trouble)
            m_trouble(Trouble::fileMalformed);
    }
    return true;
}

void SettingsStore::setTroubleHandler(std::function<bool(Trouble)> handler) { m_trouble = std::move(handler); }

bool SettingsStore::failed(const QString &key)
{
    DiagnosticLog::record(QStringLiteral("settings.write.failed"),
                          {{QStringLiteral("key"), key},
                           {QStringLiteral("path"), m_settings ? m_settings->fileName() : m_file},
                           {QStringLiteral("status"), QString::number(m_settings ? int(m_settings->status()) : -1)}});
    // Told once, until a write is made again.
    if (!m_failing && m_trouble && m_trouble(Trouble::writeFailed))
        m_failing = true;
    return false;
}

bool SettingsStore::written()
{
    m_failing = false;
    return true;
}

void SettingsStore::remember()
{
    const MalformedFile now = asItIsNow(m_settings->fileName());
    m_seen = {now.size, now.modified};
    m_held.clear();
    for (const QString &key : m_settings->allKeys())
        m_held.insert(key, m_settings->value(key));
}

bool SettingsStore::ownLocation()
{
    if (m_file.isEmpty())
        return true; // a file of the caller's choosing (tests, tools)
    const std::optional<Refusal> refused = ownFolderAndFile(m_file);
    if (refused)
        m_refused = refused->error;
    return !refused;
}

void SettingsStore::keepInMemory(const Error &why)
{
    m_refused = why;
    QVariantHash values;
    if (m_settings) {
        // What was read and written so far goes on in memory; every change was
        // written at once, so dropping the file's store writes nothing.
        for (const QString &key : m_settings->allKeys())
            values.insert(key, m_settings->value(key));
        m_settings.reset();
    }
    m_memory = std::move(values);
    DiagnosticLog::failure(QStringLiteral("settings.store.refused"), why, {{QStringLiteral("path"), m_file}});
}

void SettingsStore::leaveUnreadFile(Unread reason)
{
    m_settings.reset();
    m_memory = QVariantHash();
    m_refusedAtStart = reason;
    DiagnosticLog::record(QStringLiteral("settings.file.unread"),
                          {{QStringLiteral("reason"), name(reason)}, {QStringLiteral("path"), m_file}});
}

void SettingsStore::renewReader()
{
    auto fresh = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
    if (fresh->status() != QSettings::NoError)
        return;
    // What this reader held goes on (a write that failed is tried again with the next).
    for (const QString &key : fresh->allKeys()) {
        if (!m_settings->contains(key))
            fresh->remove(key);
    }
    for (const QString &key : m_settings->allKeys()) {
        if (fresh->value(key) != m_settings->value(key))
            fresh->setValue(key, m_settings->value(key));
    }
    m_settings = std::move(fresh);
}

bool SettingsStore::commit()
{
    m_settings->sync();
    // Only a write that could not be made failed (not a problem the reader
    // met before it).
    if (m_settings->status() == QSettings::AccessError)
        return false;
    remember();
    return true;
}

} // namespace ostrel

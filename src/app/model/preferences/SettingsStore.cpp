#include "app/model/preferences/SettingsStore.h"

#include "core/diagnostics/DiagnosticLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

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

// Makes the settings file's folder (0700) and the file (0600) before the first
// write creates them with the default modes, and narrows both when an earlier
// start left them open to others: the file names folders, templates and the
// excluded applications. Never through a link, and only what the user owns.
void makePrivate(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath()); // the user's config folder
    const QByteArray folderPath = QFile::encodeName(folder);
    const auto failed = [](const char *step) {
        DiagnosticLog::record(
            QStringLiteral("settings.private.failure"),
            {{QStringLiteral("step"), QString::fromLatin1(step)}, {QStringLiteral("code"), QString::number(errno)}});
    };
    if (::mkdir(folderPath.constData(), 0700) != 0 && errno != EEXIST)
        return failed("folder");
    struct stat entry {};
    if (::lstat(folderPath.constData(), &entry) != 0 || !S_ISDIR(entry.st_mode) || entry.st_uid != ::geteuid())
        return;
    if ((entry.st_mode & 07777) != 0700 && ::chmod(folderPath.constData(), 0700) != 0)
        return failed("folder-mode");
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failed("file");
    if (::fstat(fd, &entry) == 0 && S_ISREG(entry.st_mode) && entry.st_uid == ::geteuid()
        && (entry.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)
        failed("file-mode");
    ::close(fd);
}

} // namespace

std::unique_ptr<SettingsStore> SettingsStore::openUserStore()
{
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrel"),
                                                QStringLiteral("Ostrel"));
    // Each later write replaces the file with one of the same mode.
    makePrivate(settings->fileName());
    return std::make_unique<SettingsStore>(std::move(settings));
}

std::unique_ptr<SettingsStore> SettingsStore::openFile(const QString &path)
{
    return std::make_unique<SettingsStore>(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

std::unique_ptr<SettingsStore> SettingsStore::openNone() { return std::make_unique<SettingsStore>(nullptr); }

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {}

SettingsStore::~SettingsStore() = default;

Preferences SettingsStore::loadPreferences()
{
    m_pendingUnreadable.reset();
    m_unreadableError.reset();
    if (!m_settings)
        return Preferences();
    const std::optional<QString> stored = textValue(m_settings->value(preferencesKey));
    if (!stored)
        return Preferences();
    auto decoded = Preferences::decode(stored->toUtf8());
    if (decoded)
        return *decoded;
    m_pendingUnreadable = *stored;
    m_unreadableError = decoded.error();
    return Preferences();
}

bool SettingsStore::savePreferences(const Preferences &preferences)
{
    if (!m_settings)
        return false;
    if (m_pendingUnreadable) {
        m_settings->setValue(unreadablePreferencesKey, *m_pendingUnreadable);
        if (!commit())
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
    m_settings->setValue(preferencesKey, QString::fromUtf8(preferences.encoded()));
    return commit();
}

std::optional<QString> SettingsStore::string(const QString &key) const
{
    if (!m_settings)
        return std::nullopt;
    return textValue(m_settings->value(key));
}

bool SettingsStore::setString(const QString &key, const QString &value)
{
    if (!m_settings)
        return false;
    m_settings->setValue(key, value);
    return commit();
}

std::optional<bool> SettingsStore::flag(const QString &key) const
{
    if (!m_settings)
        return std::nullopt;
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI file keeps flags as the words true and false.
    const QString text = value.toString();
    if (text == QStringLiteral("true"))
        return true;
    if (text == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

bool SettingsStore::setFlag(const QString &key, bool value)
{
    if (!m_settings)
        return false;
    m_settings->setValue(key, value);
    return commit();
}

bool SettingsStore::remove(const QString &key)
{
    if (!m_settings)
        return false;
    m_settings->remove(key);
    return commit();
}

bool SettingsStore::commit()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

} // namespace ostrel

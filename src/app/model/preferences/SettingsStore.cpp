#include "app/model/preferences/SettingsStore.h"

#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/PrivateStorage.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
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

// The settings file's folder and the file itself must be the user's own: a
// real folder (made 0700 when missing, narrowed to 0700) and a plain file with
// one name (made 0600 when missing, so that each later write, which replaces
// the file by one of the same mode, keeps it private; narrowed to 0600). The
// file names folders, templates and the excluded applications. Nothing is
// followed through a link, and nothing of another owner is changed.
Result<void> ownFolderAndFile(const QString &file)
{
    if (auto folder = PrivateStorage::directory(QFileInfo(file).absolutePath()); !folder)
        return folder;
    // O_EXCL: an entry already there, a link included, is never opened here.
    const int fd
        = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    return PrivateStorage::fileIfPresent(file);
}

} // namespace

std::unique_ptr<SettingsStore> SettingsStore::openUserStore()
{
    // Made only to learn where the file is: reading it writes nothing.
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrel"),
                                                QStringLiteral("Ostrel"));
    const QString file = settings->fileName();
    if (auto own = ownFolderAndFile(file); !own) {
        settings.reset(); // nothing was set, so nothing is written
        auto store = std::make_unique<SettingsStore>(nullptr);
        store->m_file = file;
        store->keepInMemory(own.error());
        return store;
    }
    // The file's place is checked again before each write.
    auto store = std::make_unique<SettingsStore>(std::move(settings));
    store->m_file = file;
    return store;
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
    const std::optional<QString> stored = textValue(value(preferencesKey));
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
    return write(preferencesKey, QString::fromUtf8(preferences.encoded()));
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
    if (m_settings && !ownLocation())
        keepInMemory(*m_refused);
    if (m_memory) {
        m_memory->insert(key, stored);
        return true;
    }
    if (!m_settings)
        return false;
    m_settings->setValue(key, stored);
    return commit();
}

bool SettingsStore::erase(const QString &key)
{
    if (m_settings && !ownLocation())
        keepInMemory(*m_refused);
    if (m_memory) {
        m_memory->remove(key);
        return true;
    }
    if (!m_settings)
        return false;
    m_settings->remove(key);
    return commit();
}

bool SettingsStore::ownLocation()
{
    if (m_file.isEmpty())
        return true; // a file of the caller's choosing (tests, tools)
    auto own = ownFolderAndFile(m_file);
    if (!own)
        m_refused = own.error();
    return own.has_value();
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

bool SettingsStore::commit()
{
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

} // namespace ostrel

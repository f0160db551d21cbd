#include "app/model/preferences/SettingsStore.h"

#include "core/diagnostics/DiagnosticLog.h"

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

} // namespace

std::unique_ptr<SettingsStore> SettingsStore::openUserStore()
{
    return std::make_unique<SettingsStore>(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrel"), QStringLiteral("Ostrel")));
}

std::unique_ptr<SettingsStore> SettingsStore::openFile(const QString &path)
{
    return std::make_unique<SettingsStore>(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

std::unique_ptr<SettingsStore> SettingsStore::openNone() { return std::make_unique<SettingsStore>(nullptr); }

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings) : settings_(std::move(settings)) {}

SettingsStore::~SettingsStore() = default;

Preferences SettingsStore::loadPreferences()
{
    pendingUnreadable_.reset();
    unreadableError_.reset();
    if (!settings_)
        return Preferences();
    const std::optional<QString> stored = textValue(settings_->value(preferencesKey));
    if (!stored)
        return Preferences();
    auto decoded = Preferences::decode(stored->toUtf8());
    if (decoded)
        return *decoded;
    pendingUnreadable_ = *stored;
    unreadableError_ = decoded.error();
    return Preferences();
}

bool SettingsStore::savePreferences(const Preferences &preferences)
{
    if (!settings_)
        return false;
    if (pendingUnreadable_) {
        settings_->setValue(unreadablePreferencesKey, *pendingUnreadable_);
        if (!commit())
            return false; // keep the unreadable record rather than overwrite it uncopied
        pendingUnreadable_.reset();
        DiagnosticLog::Details details{{QStringLiteral("key"), preferencesKey},
                                       {QStringLiteral("copy"), unreadablePreferencesKey}};
        if (unreadableError_) {
            details.insert(QStringLiteral("code"), QString::number(unreadableError_->code));
            details.insert(QStringLiteral("reason"), unreadableError_->message);
        }
        DiagnosticLog::record(QStringLiteral("preferences.unreadable"), details);
    }
    settings_->setValue(preferencesKey, QString::fromUtf8(preferences.encoded()));
    return commit();
}

std::optional<QString> SettingsStore::string(const QString &key) const
{
    if (!settings_)
        return std::nullopt;
    return textValue(settings_->value(key));
}

bool SettingsStore::setString(const QString &key, const QString &value)
{
    if (!settings_)
        return false;
    settings_->setValue(key, value);
    return commit();
}

std::optional<bool> SettingsStore::flag(const QString &key) const
{
    if (!settings_)
        return std::nullopt;
    const QVariant value = settings_->value(key);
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
    if (!settings_)
        return false;
    settings_->setValue(key, value);
    return commit();
}

bool SettingsStore::remove(const QString &key)
{
    if (!settings_)
        return false;
    settings_->remove(key);
    return commit();
}

bool SettingsStore::commit()
{
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

} // namespace ostrel

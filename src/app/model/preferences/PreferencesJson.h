#pragma once

// Strict readers of the stored settings JSON: a value must have the JSON type of
// its field and fit it, or the read fails with the key path in the error.

#include "app/model/preferences/KeyBinding.h"
#include "core/common/Error.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace ostrel::preferences_json {

inline const QString errorDomain = QStringLiteral("Ostrel.Preferences");

enum class DecodeFailure { notAnObject = 1, missingKey = 2, wrongType = 3, outOfRange = 4, tooLarge = 5 };

// While reading, an error's message holds the JSON key path of the failing value
// ("shortcuts.qr.key"); described() turns it into the final sentence.
Error decodeError(DecodeFailure failure, const QString &path);
// The error with `prefix` + "." put in front of its key path.
Error nested(const Error &error, const QString &prefix);
Error described(const Error &error);

Result<bool> readBool(const QJsonObject &object, const QString &key);
Result<qint64> readInt(const QJsonObject &object, const QString &key);
Result<quint32> readUInt32(const QJsonObject &object, const QString &key);
Result<double> readDouble(const QJsonObject &object, const QString &key);
Result<QString> readString(const QJsonObject &object, const QString &key);
Result<QStringList> readStringArray(const QJsonObject &object, const QString &key);
// Missing or null: absent.
Result<std::optional<qint64>> readOptionalInt(const QJsonObject &object, const QString &key);
Result<std::optional<QList<QUuid>>> readOptionalUuidArray(const QJsonObject &object, const QString &key);

// A KeyBinding object; the error's path is relative to the binding ("key").
Result<KeyBinding> readKeyBinding(const QJsonValue &value);

} // namespace ostrel::preferences_json

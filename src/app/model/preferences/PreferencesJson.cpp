/*
 * Strict typed readers for the settings JSON. required finds a key, and integral checks that a
 * number is whole and in range. Every reader returns either a value or an Error whose message is
 * only the failing key path. nested prefixes that path for values inside sub-objects, and
 * described finally swaps the path for a full sentence. The readers are independent, and the
 * caller picks the order and stops at the first failure.
 */
#include "app/model/preferences/PreferencesJson.h"

#include "app/model/preferences/PreferencesTexts.h"
#include "core/common/Uuid.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace ostrel::preferences_json {

namespace {

Result<QJsonValue> required(const QJsonObject &object, const QString &key)
{
    // Only a truly absent key fails here; a present null goes on and is rejected by the type check
    // of the reader.
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return fail(decodeError(DecodeFailure::missingKey, key));
    return *it;
}

// An integral JSON number within [minimum, maximum] that fits a 64-bit integer.
Result<qint64> integral(const QJsonValue &value, const QString &key, double minimum, double maximum)
{
    // Any JSON number arrives as a double, so whole numbers, range and exactness are checked in
    // separate steps.
    if (!value.isDouble())
        return fail(decodeError(DecodeFailure::wrongType, key));
    const double number = value.toDouble();
    // 3.5 fails the floor check, and -1 fails when the minimum is 0.
    if (!std::isfinite(number) || number != std::floor(number) || number < minimum || number > maximum)
        return fail(decodeError(DecodeFailure::outOfRange, key));
    // toInteger returns its argument when the number cannot be a qint64, so two different defaults
    // differ only in that case. The maximum 9223372036854775807.0 rounds to 2^63 as a double, so
    // 2^63 passes the range check, but it gives 0 and 1 here and is rejected.
    const qint64 exact = value.toInteger(0);
    if (exact != value.toInteger(1)) // not representable as qint64
        return fail(decodeError(DecodeFailure::outOfRange, key));
    return exact;
}

} // namespace

Error decodeError(DecodeFailure failure, const QString &path) { return Error{errorDomain, int(failure), path}; }

// An empty path gives just the prefix; a wrongType from readKeyBinding nested under "shortcuts.qr"
// reads "shortcuts.qr".
Error nested(const Error &error, const QString &prefix)
{
    return Error{error.domain, error.code,
                 error.message.isEmpty() ? prefix : prefix + QLatin1Char('.') + error.message};
}

Error described(const Error &error)
{
    // During reading, the message holds the key path, which is used below as %1.
    const QString &path = error.message;
    QString message;
    // All five failures have a text; a code outside the enum leaves the message empty, while
    // domain and code are kept as they were.
    switch (DecodeFailure(error.code)) {
    case DecodeFailure::notAnObject: message = PreferencesTexts::notAnObject; break;
    case DecodeFailure::tooLarge: message = PreferencesTexts::tooLarge; break;
    case DecodeFailure::missingKey: message = PreferencesTexts::missingKey.arg(path); break;
    case DecodeFailure::wrongType: message = PreferencesTexts::wrongType.arg(path); break;
    case DecodeFailure::outOfRange: message = PreferencesTexts::outOfRange.arg(path); break;
    }
    return Error{error.domain, error.code, message};
}

Result<bool> readBool(const QJsonObject &object, const QString &key)
{
    auto value = required(object, key);
    if (!value)
        return fail(value.error());
    if (!value->isBool())
        return fail(decodeError(DecodeFailure::wrongType, key));
    return value->toBool();
}

Result<qint64> readInt(const QJsonObject &object, const QString &key)
{
    auto value = required(object, key);
    if (!value)
        return fail(value.error());
    return integral(*value, key, -9223372036854775808.0, 9223372036854775807.0);
}

Result<quint32> readUInt32(const QJsonObject &object, const QString &key)
{
    auto value = required(object, key);
    if (!value)
        return fail(value.error());
    auto number = integral(*value, key, 0, 4294967295.0);
    if (!number)
        return fail(number.error());
    // The range check above already limits the value to 0 to 4,294,967,295, so the narrowing keeps
    // it exact.
    return quint32(*number);
}

Result<double> readDouble(const QJsonObject &object, const QString &key)
{
    auto value = required(object, key);
    if (!value)
        return fail(value.error());
    // Any JSON number passes, including whole numbers, with no range check.
    if (!value->isDouble())
        return fail(decodeError(DecodeFailure::wrongType, key));
    return value->toDouble();
}

Result<QString> readString(const QJsonObject &object, const QString &key)
{
    auto value = required(object, key);
    if (!value)
        return fail(value.error());
    if (!value->isString())
        return fail(decodeError(DecodeFailure::wrongType, key));
    return value->toString();
}

Result<QStringList> readStringArray(const QJsonObject &object, const QString &key)
{
    auto value = required(object, key);
    if (!value)
        return fail(value.error());
    if (!value->isArray())
        return fail(decodeError(DecodeFailure::wrongType, key));
    QStringList strings;
    const QJsonArray array = value->toArray();
    for (const QJsonValue &entry : array) {
        // One non-string entry fails the whole key, and the path names the key, not the index.
        if (!entry.isString())
            return fail(decodeError(DecodeFailure::wrongType, key));
        strings << entry.toString();
    }
    return strings;
}

Result<std::optional<qint64>> readOptionalInt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Null counts as absent, just like a missing key.
    if (value.isUndefined() || value.isNull())
        return std::optional<qint64>();
    auto number = integral(value, key, -9223372036854775808.0, 9223372036854775807.0);
    if (!number)
        return fail(number.error());
    return std::optional<qint64>(*number);
}

Result<std::optional<QList<QUuid>>> readOptionalUuidArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QList<QUuid>>();
    if (!value.isArray())
        return fail(decodeError(DecodeFailure::wrongType, key));
    QList<QUuid> ids;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &entry : array) {
        if (!entry.isString())
            return fail(decodeError(DecodeFailure::wrongType, key));
        const auto id = uuid::parse(entry.toString());
        // A string that does not parse as a UUID is reported as outOfRange, not as wrongType.
        if (!id)
            return fail(decodeError(DecodeFailure::outOfRange, key));
        ids << *id;
    }
    return std::optional<QList<QUuid>>(ids);
}

} // namespace ostrel::preferences_json

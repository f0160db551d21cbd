/*
 * Converts AIPreferences to and from one compact JSON object with the keys "provider", "models"
 * and "configured", and resolves the model for a provider. toJson sorts the configured set before
 * writing it, so equal records always give equal bytes even though QSet iteration order is
 * unspecified. fromJson builds the record field by field and gives up on the first field of the
 * wrong type, so it never returns a partly filled record.
 */
#include "app/model/ai/AIPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ostrel {

QString AIPreferences::model(AIProvider forProvider) const
{
    // Keys are the provider's raw value. A stored empty string is found and returned as it is, so
    // only an absent entry falls back to the default.
    const auto found = models.constFind(AIProviders::rawValue(forProvider));
    return found != models.cend() ? *found : AIProviders::defaultModel(forProvider);
}

QByteArray AIPreferences::toJson() const
{
    QJsonObject modelObject;
    for (auto it = models.cbegin(); it != models.cend(); ++it)
        modelObject.insert(it.key(), it.value());
    // Sorted because QSet order varies between runs: a set holding "b" and "a" is always written
    // as ["a","b"].
    QStringList names(configured.cbegin(), configured.cend());
    std::sort(names.begin(), names.end());
    QJsonObject object;
    object.insert(QStringLiteral("provider"), AIProviders::rawValue(provider));
    object.insert(QStringLiteral("models"), modelObject);
    object.insert(QStringLiteral("configured"), QJsonArray::fromStringList(names));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AIPreferences> AIPreferences::fromJson(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue providerValue = object.value(QStringLiteral("provider"));
    const QJsonValue modelsValue = object.value(QStringLiteral("models"));
    const QJsonValue configuredValue = object.value(QStringLiteral("configured"));
    // A missing key reads as an undefined value and fails its type check, so all three keys are
    // required.
    if (!providerValue.isString() || !modelsValue.isObject() || !configuredValue.isArray())
        return std::nullopt;
    const std::optional<AIProvider> provider = AIProviders::fromRawValue(providerValue.toString());
    if (!provider)
        return std::nullopt;
    AIPreferences preferences;
    preferences.provider = *provider;
    const QJsonObject modelObject = modelsValue.toObject();
    for (auto it = modelObject.constBegin(); it != modelObject.constEnd(); ++it) {
        // One non-string value, such as a number stored under a provider, rejects the whole record
        // and not just that entry.
        if (!it.value().isString())
            return std::nullopt;
        preferences.models.insert(it.key(), it.value().toString());
    }
    for (const QJsonValue &name : configuredValue.toArray()) {
        if (!name.isString())
            return std::nullopt;
        // Duplicate names in the array collapse into one entry of the set.
        preferences.configured.insert(name.toString());
    }
    return preferences;
}

} // namespace ostrel

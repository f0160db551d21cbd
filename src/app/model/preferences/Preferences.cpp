/*
 * Holds the settings record's JSON form. Choice enums map to stored strings by their position in
 * fixed name arrays. toJson writes every field, omitting the two optional ones when absent.
 * fromJson starts from a default record and reads each key strictly in a fixed order, stopping at
 * the first failure. decode guards the size and parse step before fromJson, and every failure
 * leaves the reader as an Error whose key path described() has turned into a sentence.
 */
#include "app/model/preferences/Preferences.h"

#include "app/model/preferences/PreferencesJson.h"
#include "core/common/Json.h"
#include "core/common/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <array>

namespace ostrel {

using namespace preferences_json;

namespace {

QJsonArray stringArray(const QStringList &strings) { return QJsonArray::fromStringList(strings); }

// The stored strings of one choice type, in the order of its enumerators.
template <typename Enum, std::size_t N>
QString rawOf(Enum value, const std::array<QLatin1StringView, N> &names)
{
    // The enumerator's value is used as the array index; a value beyond the array gives an empty
    // string.
    const auto index = std::size_t(value);
    return index < N ? QString(names[index]) : QString();
}

template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const QString &raw, const std::array<QLatin1StringView, N> &names)
{
    // An exact, case-sensitive comparison against each name in enumerator order; "Dark" names no
    // choice.
    for (std::size_t i = 0; i < N; ++i) {
        if (raw == names[i])
            return Enum(i);
    }
    return std::nullopt;
}

// Each array's order must match its enum's enumerator order, because both directions index by
// enumerator value; ColorMode::custom is 2, which is "custom".
constexpr std::array appearanceNames{QLatin1StringView("system"), QLatin1StringView("light"),
                                     QLatin1StringView("dark")};
constexpr std::array colorModeNames{QLatin1StringView("mono"), QLatin1StringView("system"),
                                    QLatin1StringView("custom")};
constexpr std::array ocrLanguageNames{QLatin1StringView("ja-en"), QLatin1StringView("en"), QLatin1StringView("auto")};
constexpr std::array linkPreviewNames{QLatin1StringView("automatic"), QLatin1StringView("manual"),
                                      QLatin1StringView("off")};

// A choice read from its stored string; a string that names no choice reads as
// `fallback` (a wrong JSON type still fails).
template <typename Enum>
Result<Enum> readChoice(const QJsonObject &object, const QString &key, std::optional<Enum> (*parse)(const QString &),
                        Enum fallback)
{
    // A missing key or a non-string value still fails; only an unknown string falls back.
    auto raw = readString(object, key);
    if (!raw)
        return fail(raw.error());
    return parse(*raw).value_or(fallback);
}

} // namespace

QString Preferences::rawValue(Appearance value) { return rawOf(value, appearanceNames); }
QString Preferences::rawValue(ColorMode value) { return rawOf(value, colorModeNames); }
QString Preferences::rawValue(OcrLanguage value) { return rawOf(value, ocrLanguageNames); }
QString Preferences::rawValue(LinkPreview value) { return rawOf(value, linkPreviewNames); }

std::optional<Preferences::Appearance> Preferences::appearanceFromRaw(const QString &raw)
{
    return fromRaw<Appearance>(raw, appearanceNames);
}

std::optional<Preferences::ColorMode> Preferences::colorModeFromRaw(const QString &raw)
{
    return fromRaw<ColorMode>(raw, colorModeNames);
}

std::optional<Preferences::OcrLanguage> Preferences::ocrLanguageFromRaw(const QString &raw)
{
    return fromRaw<OcrLanguage>(raw, ocrLanguageNames);
}

std::optional<Preferences::LinkPreview> Preferences::linkPreviewFromRaw(const QString &raw)
{
    return fromRaw<LinkPreview>(raw, linkPreviewNames);
}

QJsonObject Preferences::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("onboarded"), onboarded);
    object.insert(QStringLiteral("paused"), paused);
    object.insert(QStringLiteral("maxCount"), maxCount);
    object.insert(QStringLiteral("expire"), expire);
    object.insert(QStringLiteral("days"), days);
    object.insert(QStringLiteral("maxMiB"), maxMiB);
    object.insert(QStringLiteral("pasteOnSelect"), pasteOnSelect);
    object.insert(QStringLiteral("moveToFront"), moveToFront);
    object.insert(QStringLiteral("deduplicate"), deduplicate);
    object.insert(QStringLiteral("appearance"), rawValue(appearance));
    object.insert(QStringLiteral("colorMode"), rawValue(colorMode));
    object.insert(QStringLiteral("hex"), hex);
    object.insert(QStringLiteral("font"), font);
    object.insert(QStringLiteral("fontSize"), fontSize);
    object.insert(QStringLiteral("showIcon"), showIcon);
    object.insert(QStringLiteral("showStatus"), showStatus);
    object.insert(QStringLiteral("pauseBadge"), pauseBadge);
    object.insert(QStringLiteral("ocrEnabled"), ocrEnabled);
    object.insert(QStringLiteral("qrEnabled"), qrEnabled);
    object.insert(QStringLiteral("correction"), correction);
    object.insert(QStringLiteral("preserveLines"), preserveLines);
    object.insert(QStringLiteral("ocrLanguage"), rawValue(ocrLanguage));
    object.insert(QStringLiteral("saveOCR"), saveOCR);
    object.insert(QStringLiteral("saveQR"), saveQR);
    object.insert(QStringLiteral("saveOCRImage"), saveOCRImage);
    object.insert(QStringLiteral("excludedApps"), stringArray(excludedApps));
    // A QSet has no defined order, so the types are sorted to make the stored text stable; the
    // defaults become ["file","image","rich","text","url"].
    QStringList types(enabledTypes.cbegin(), enabledTypes.cend());
    std::sort(types.begin(), types.end());
    object.insert(QStringLiteral("enabledTypes"), stringArray(types));
    object.insert(QStringLiteral("previewAutomatically"), previewAutomatically);
    object.insert(QStringLiteral("showNumbers"), showNumbers);
    object.insert(QStringLiteral("previewImages"), previewImages);
    object.insert(QStringLiteral("titleLength"), titleLength);
    object.insert(QStringLiteral("visibleRows"), visibleRows);
    // Absent is written as no key at all, which readOptionalInt reads back as absent, so a round
    // trip keeps the distinction.
    if (historyGroupSize)
        object.insert(QStringLiteral("historyGroupSize"), *historyGroupSize);
    object.insert(QStringLiteral("linkPreview"), rawValue(linkPreview));
    QJsonObject bindings;
    // Each binding becomes its own nested object under its name, in QMap key order.
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it)
        bindings.insert(it.key(), it.value().toJson());
    object.insert(QStringLiteral("shortcuts"), bindings);
    object.insert(QStringLiteral("folders"), stringArray(folders));
    // Absent writes no key, while an empty list writes [], which reads back as an empty list
    // rather than as absent.
    if (templateOrder) {
        QJsonArray ids;
        for (const QUuid &id : *templateOrder)
            ids.append(uuid::text(id));
        object.insert(QStringLiteral("templateOrder"), ids);
    }
    return object;
}

QByteArray Preferences::encoded() const { return json::write(toJson()); }

Result<Preferences> Preferences::fromJson(const QJsonObject &object)
{
    Preferences p;
    Error error;
    bool ok = true;
    // Reads one field; the first failure stops the rest.
    auto take = [&](auto result, auto &field) {
        if (!ok)
            return;
        if (!result) {
            error = result.error();
            ok = false;
            return;
        }
        field = *result;
    };
    take(readBool(object, QStringLiteral("onboarded")), p.onboarded);
    take(readBool(object, QStringLiteral("paused")), p.paused);
    // readInt rejects a fraction, so 100.5 fails with outOfRange rather than being truncated.
    take(readInt(object, QStringLiteral("maxCount")), p.maxCount);
    take(readBool(object, QStringLiteral("expire")), p.expire);
    take(readInt(object, QStringLiteral("days")), p.days);
    take(readInt(object, QStringLiteral("maxMiB")), p.maxMiB);
    take(readBool(object, QStringLiteral("pasteOnSelect")), p.pasteOnSelect);
    take(readBool(object, QStringLiteral("moveToFront")), p.moveToFront);
    take(readBool(object, QStringLiteral("deduplicate")), p.deduplicate);
    // The field still holds its default here, so an unknown string such as "sepia" reads as
    // Appearance::system.
    take(readChoice(object, QStringLiteral("appearance"), &appearanceFromRaw, p.appearance), p.appearance);
    take(readChoice(object, QStringLiteral("colorMode"), &colorModeFromRaw, p.colorMode), p.colorMode);
    take(readString(object, QStringLiteral("hex")), p.hex);
    take(readString(object, QStringLiteral("font")), p.font);
    // Any JSON number is accepted, and no range is checked.
    take(readDouble(object, QStringLiteral("fontSize")), p.fontSize);
    take(readBool(object, QStringLiteral("showIcon")), p.showIcon);
    take(readBool(object, QStringLiteral("showStatus")), p.showStatus);
    take(readBool(object, QStringLiteral("pauseBadge")), p.pauseBadge);
    take(readBool(object, QStringLiteral("ocrEnabled")), p.ocrEnabled);
    take(readBool(object, QStringLiteral("qrEnabled")), p.qrEnabled);
    take(readBool(object, QStringLiteral("correction")), p.correction);
    take(readBool(object, QStringLiteral("preserveLines")), p.preserveLines);
    take(readChoice(object, QStringLiteral("ocrLanguage"), &ocrLanguageFromRaw, p.ocrLanguage), p.ocrLanguage);
    take(readBool(object, QStringLiteral("saveOCR")), p.saveOCR);
    take(readBool(object, QStringLiteral("saveQR")), p.saveQR);
    take(readBool(object, QStringLiteral("saveOCRImage")), p.saveOCRImage);
    take(readStringArray(object, QStringLiteral("excludedApps")), p.excludedApps);
    QStringList types;
    // Read through a list first; if this read fails, types stays empty, but the whole record then
    // fails anyway.
    take(readStringArray(object, QStringLiteral("enabledTypes")), types);
    p.enabledTypes = QSet<QString>(types.cbegin(), types.cend());
    take(readBool(object, QStringLiteral("previewAutomatically")), p.previewAutomatically);
    take(readBool(object, QStringLiteral("showNumbers")), p.showNumbers);
    take(readBool(object, QStringLiteral("previewImages")), p.previewImages);
    take(readInt(object, QStringLiteral("titleLength")), p.titleLength);
    take(readInt(object, QStringLiteral("visibleRows")), p.visibleRows);
    take(readOptionalInt(object, QStringLiteral("historyGroupSize")), p.historyGroupSize);
    take(readChoice(object, QStringLiteral("linkPreview"), &linkPreviewFromRaw, p.linkPreview), p.linkPreview);
    // Skipped after an earlier failure, so the first failing key is the one reported.
    if (ok) {
        const QJsonValue value = object.value(QStringLiteral("shortcuts"));
        // A missing key and a non-object value are told apart by failure kind, both with the path
        // "shortcuts".
        if (value.isUndefined()) {
            error = decodeError(DecodeFailure::missingKey, QStringLiteral("shortcuts"));
            ok = false;
        } else if (!value.isObject()) {
            error = decodeError(DecodeFailure::wrongType, QStringLiteral("shortcuts"));
            ok = false;
        } else {
            // Clears the default bindings so that the stored map replaces them instead of merging;
            // a stored {} leaves no shortcuts at all.
            p.shortcuts.clear();
            const QJsonObject bindings = value.toObject();
            // The loop stops at the first bad binding; a missing "key" in "qr" reports
            // "shortcuts.qr.key".
            for (auto it = bindings.constBegin(); ok && it != bindings.constEnd(); ++it) {
                auto binding = readKeyBinding(it.value());
                if (!binding) {
                    error = nested(binding.error(), QStringLiteral("shortcuts.") + it.key());
                    ok = false;
                } else {
                    p.shortcuts.insert(it.key(), *binding);
                }
            }
        }
    }
    // These reads run after the shortcuts block; take skips them if that block failed.
    take(readStringArray(object, QStringLiteral("folders")), p.folders);
    take(readOptionalUuidArray(object, QStringLiteral("templateOrder")), p.templateOrder);
    // Only the first error is kept, and it is turned from a key path into its sentence.
    if (!ok)
        return fail(described(error));
    return p;
}

Result<Preferences> Preferences::decode(const QByteArray &json)
{
    // The size is checked on the raw bytes before parsing, so text over 16,777,216 bytes is never
    // parsed.
    if (json.size() > maxEncodedSize)
        return fail(described(decodeError(DecodeFailure::tooLarge, QString())));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Malformed JSON and valid JSON that is not an object, such as an array, both report
    // notAnObject.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(described(decodeError(DecodeFailure::notAnObject, QString())));
    return fromJson(document.object());
}

} // namespace ostrel

#pragma once

#include "app/model/preferences/KeyBinding.h"
#include "core/clip/Clip.h"
#include "core/common/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace ostrel {

// The one record of user settings. Stored as one compact JSON object whose keys
// are the field names; reading is strict: a missing key (other than
// historyGroupSize and templateOrder), a value of the wrong JSON type or a number
// that does not fit its field fails the whole record. The choice fields are
// typed here; their stored raw strings appear only at the JSON boundary, where a
// string that names no choice reads as the field's default (the choice it has
// always acted as).
struct Preferences {
    enum class Appearance { system, light, dark }; // "system", "light", "dark"
    enum class ColorMode { mono, system, custom }; // "mono", "system", "custom"
    enum class OcrLanguage { japaneseEnglish, english, automatic }; // "ja-en", "en", "auto"
    enum class LinkPreview { automatic, manual, off }; // "automatic", "manual", "off"

    bool onboarded = false;
    bool paused = false;
    qint64 maxCount = 100;
    bool expire = true;
    qint64 days = 30;
    qint64 maxMiB = 500;
    bool pasteOnSelect = true;
    bool moveToFront = true;
    bool deduplicate = true;
    Appearance appearance = Appearance::system;
    ColorMode colorMode = ColorMode::mono;
    QString hex = QStringLiteral("#1D1D1D"); // accent while colorMode is custom
    QString font = QStringLiteral("system"); // "system", a font name or a family name
    double fontSize = 14.0;
    bool showIcon = true;
    bool showStatus = false;
    bool pauseBadge = true;
    bool ocrEnabled = true;
    bool qrEnabled = true;
    bool correction = false;
    bool preserveLines = true;
    OcrLanguage ocrLanguage = OcrLanguage::japaneseEnglish;
    bool saveOCR = true;
    bool saveQR = true;
    bool saveOCRImage = false;
    QStringList excludedApps;
    QSet<QString> enabledTypes{QStringLiteral("text"), QStringLiteral("rich"), QStringLiteral("image"),
                               QStringLiteral("url"), QStringLiteral("file")};
    bool previewAutomatically = true;
    bool showNumbers = true;
    bool previewImages = true;
    qint64 titleLength = 40;
    qint64 visibleRows = 8;
    std::optional<qint64> historyGroupSize; // absent: the default group size
    LinkPreview linkPreview = LinkPreview::manual;
    QMap<QString, KeyBinding> shortcuts = KeyBinding::defaults();
    QStringList folders{defaultFolder};
    std::optional<QList<QUuid>> templateOrder; // absent: no saved order

    // Stored text larger than this is not read.
    static constexpr qsizetype maxEncodedSize = 16 * 1024 * 1024;

    // The stored strings of the choices, and back (none for a string that names no choice).
    static QString rawValue(Appearance value);
    static QString rawValue(ColorMode value);
    static QString rawValue(OcrLanguage value);
    static QString rawValue(LinkPreview value);
    static std::optional<Appearance> appearanceFromRaw(const QString &raw);
    static std::optional<ColorMode> colorModeFromRaw(const QString &raw);
    static std::optional<OcrLanguage> ocrLanguageFromRaw(const QString &raw);
    static std::optional<LinkPreview> linkPreviewFromRaw(const QString &raw);

    QJsonObject toJson() const;
    // Compact JSON with sorted keys (enabledTypes sorted too), as stored.
    QByteArray encoded() const;
    static Result<Preferences> fromJson(const QJsonObject &object);
    // Fails with domain "Ostrel.Preferences" and a message naming the failing key.
    static Result<Preferences> decode(const QByteArray &json);

    friend bool operator==(const Preferences &, const Preferences &) = default;
};

} // namespace ostrel

/*
 * Tests the stored JSON form of Preferences, along with the KeyBinding and HexColor values it
 * holds. The default record must encode byte for byte as expected, every field must survive encode
 * and decode, and decode must accept some variant forms and refuse others with the offending key
 * in its message. Most cases parse the default encoding with defaultObject, change one key, and
 * pass bytes() of the result to decode, so each case differs from a valid record only by its edit.
 */
#include "app/model/preferences/Preferences.h"
#include "app/model/preferences/HexColor.h"
#include "app/model/preferences/KeyBinding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;

namespace {

// Built from encoded() itself, so the cases start from exactly what the default record writes and
// need no second list of its keys.
QJsonObject defaultObject() { return QJsonDocument::fromJson(Preferences().encoded()).object(); }

// Compact output has no whitespace, the same form encoded() gives for an equal object, which lets
// the choice test compare bytes directly.
QByteArray bytes(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

TEST(Preferences, DefaultsEncodeAsTheStoredRecord)
{
    // Keys come out in sorted order, as QJsonObject keeps them, and enabledTypes is written sorted
    // too; historyGroupSize and templateOrder are absent because they are unset by default.
    const QByteArray expected
        = R"({"appearance":"system","colorMode":"mono","correction":false,"days":30,"deduplicate":true,)"
          R"("enabledTypes":["file","image","rich","text","url"],"excludedApps":[],"expire":true,)"
          R"("folders":["未分類"],"font":"system","fontSize":14,"hex":"#1D1D1D","linkPreview":"manual",)"
          R"("maxCount":100,"maxMiB":500,"moveToFront":true,"ocrEnabled":true,"ocrLanguage":"ja-en",)"
          R"("onboarded":false,"pasteOnSelect":true,"pauseBadge":true,"paused":false,"preserveLines":true,)"
          R"("previewAutomatically":true,"previewImages":true,"qrEnabled":true,"saveOCR":true,"saveOCRImage":false,)"
          R"("saveQR":true,"shortcuts":{"history":{"display":"⇧⌘V","key":9,"modifiers":768},)"
          R"("ocr":{"display":"⇧⌘2","key":19,"modifiers":768},"qr":{"display":"⇧⌘1","key":18,"modifiers":768},)"
          R"("templates":{"display":"⇧⌘B","key":11,"modifiers":768}},"showIcon":true,"showNumbers":true,)"
          R"("showStatus":false,"titleLength":40,"visibleRows":8})";
    EXPECT_EQ(Preferences().encoded(), expected);
    // 35 keys: the two optional ones are left out when unset, which is why the round trip with
    // both set counts 37.
    EXPECT_EQ(defaultObject().size(), 35);
}

TEST(Preferences, EveryFieldRoundTrips)
{
    // Every field is moved off its default, so a field dropped or misread by encode or decode
    // would make the decoded record differ from p.
    Preferences p;
    p.onboarded = true;
    p.paused = true;
    p.maxCount = 7;
    p.expire = false;
    p.days = 2;
    p.maxMiB = 9;
    p.pasteOnSelect = false;
    p.moveToFront = false;
    p.deduplicate = false;
    p.appearance = Preferences::Appearance::dark;
    p.colorMode = Preferences::ColorMode::custom;
    p.hex = QStringLiteral("#FF8000");
    p.font = QStringLiteral("Noto Sans CJK JP");
    // A fractional size must come back as it is.
    p.fontSize = 12.5;
    p.showIcon = false;
    p.showStatus = true;
    p.pauseBadge = false;
    p.ocrEnabled = false;
    p.qrEnabled = false;
    p.correction = true;
    p.preserveLines = false;
    p.ocrLanguage = Preferences::OcrLanguage::automatic;
    p.saveOCR = false;
    p.saveQR = false;
    p.saveOCRImage = true;
    // The second id holds a slash, quotes, a comma and a backslash, which the encoding must escape
    // and decode must restore.
    p.excludedApps = {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("a/b \"c\",d\\e")};
    p.enabledTypes = {QStringLiteral("text")};
    p.previewAutomatically = false;
    p.showNumbers = false;
    p.previewImages = false;
    p.titleLength = 80;
    p.visibleRows = 12;
    p.historyGroupSize = 50;
    p.linkPreview = Preferences::LinkPreview::off;
    // A default binding removed and a non-default one added: if decode filled in the defaults, qr
    // would come back and the records would differ.
    p.shortcuts.remove(QStringLiteral("qr"));
    p.shortcuts.insert(QStringLiteral("color"), {8, KeyBinding::control | KeyBinding::option, QStringLiteral("⌃⌥C")});
    p.folders = {QStringLiteral("仕事"), QStringLiteral("未分類")};
    // Fresh random ids each run; only their order and values must survive.
    p.templateOrder = QList<QUuid>{QUuid::createUuid(), QUuid::createUuid()};

    const auto decoded = Preferences::decode(p.encoded());
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
    EXPECT_EQ(*decoded, p);
    const QJsonObject object = QJsonDocument::fromJson(p.encoded()).object();
    EXPECT_EQ(object.size(), 37);
    const QString id = object.value(QStringLiteral("templateOrder")).toArray().at(0).toString();
    // Ids are written upper case and without braces: 32 hex digits and 4 dashes make 36
    // characters.
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(id.size(), 36);
}

TEST(Preferences, AcceptedStoredForms)
{
    // edit changes the default object; check looks at what decode made of it.
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> edit;
        std::function<void(const Preferences &)> check;
    } cases[] = {
        {"optional keys missing", [](QJsonObject &) {},
         [](const Preferences &p) {
             // Without the optional keys decode still succeeds and leaves both empty.
             EXPECT_FALSE(p.historyGroupSize.has_value());
             EXPECT_FALSE(p.templateOrder.has_value());
         }},
        {"optional keys null",
         [](QJsonObject &o) {
             // A null is read as a missing key, not refused.
             o.insert(QStringLiteral("historyGroupSize"), QJsonValue::Null);
             o.insert(QStringLiteral("templateOrder"), QJsonValue::Null);
         },
         [](const Preferences &p) {
             EXPECT_FALSE(p.historyGroupSize.has_value());
             EXPECT_FALSE(p.templateOrder.has_value());
         }},
        {"integral font size", [](QJsonObject &o) { o.insert(QStringLiteral("fontSize"), 14); },
         [](const Preferences &p) { EXPECT_EQ(p.fontSize, 14.0); }},
        {"repeated enabled type",
         [](QJsonObject &o) {
             // A repeated type collapses into the set instead of failing the record.
             o.insert(QStringLiteral("enabledTypes"),
                      QJsonArray{QStringLiteral("text"), QStringLiteral("url"), QStringLiteral("text")});
         },
         [](const Preferences &p) {
             EXPECT_EQ(p.enabledTypes, (QSet<QString>{QStringLiteral("text"), QStringLiteral("url")}));
         }},
        {"unknown keys ignored", [](QJsonObject &o) { o.insert(QStringLiteral("future"), QJsonArray{1}); },
         [](const Preferences &p) { EXPECT_EQ(p, Preferences()); }},
        {"largest key code and lower-case id",
         [](QJsonObject &o) {
             // value() returns a copy, so the nested object is edited and then inserted back.
             QJsonObject shortcuts = o.value(QStringLiteral("shortcuts")).toObject();
             // 4294967295 is the largest unsigned 32-bit value and the highest key code decode
             // takes; one more is refused.
             shortcuts.insert(QStringLiteral("image"),
                              QJsonObject{{QStringLiteral("key"), 4294967295.0},
                                          {QStringLiteral("modifiers"), 0},
                                          {QStringLiteral("display"), QString()}});
             o.insert(QStringLiteral("shortcuts"), shortcuts);
             // A lower-case id is accepted and reads as the same QUuid as its upper-case spelling.
             o.insert(QStringLiteral("templateOrder"),
                      QJsonArray{QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")});
             o.insert(QStringLiteral("historyGroupSize"), 10);
         },
         [](const Preferences &p) {
             // The key code is read as unsigned, keeping the full 32-bit value.
             EXPECT_EQ(p.shortcuts.value(QStringLiteral("image")).key, 4294967295u);
             ASSERT_TRUE(p.templateOrder.has_value());
             EXPECT_EQ(p.templateOrder->at(0),
                       QUuid::fromString(QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")));
             EXPECT_EQ(p.historyGroupSize, 10);
         }},
    };
    // Each case starts from a fresh default object, so edits never add up.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject object = defaultObject();
        c.edit(object);
        const auto decoded = Preferences::decode(bytes(object));
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
        c.check(*decoded);
    }
}

// The choice fields are typed; their stored strings are the ones written before
// they were, and a string that names no choice reads as the field's default.
TEST(Preferences, ChoicesReadAndWriteTheirStoredStrings)
{
    struct Case {
        const char *key;
        QString raw;
        std::function<bool(const Preferences &)> holds;
    };
    const Case cases[] = {
        {"appearance", QStringLiteral("system"),
         [](const Preferences &p) { return p.appearance == Preferences::Appearance::system; }},
        {"appearance", QStringLiteral("light"),
         [](const Preferences &p) { return p.appearance == Preferences::Appearance::light; }},
        {"appearance", QStringLiteral("dark"),
         [](const Preferences &p) { return p.appearance == Preferences::Appearance::dark; }},
        {"colorMode", QStringLiteral("mono"),
         [](const Preferences &p) { return p.colorMode == Preferences::ColorMode::mono; }},
        {"colorMode", QStringLiteral("system"),
         [](const Preferences &p) { return p.colorMode == Preferences::ColorMode::system; }},
        {"colorMode", QStringLiteral("custom"),
         [](const Preferences &p) { return p.colorMode == Preferences::ColorMode::custom; }},
        {"ocrLanguage", QStringLiteral("ja-en"),
         [](const Preferences &p) { return p.ocrLanguage == Preferences::OcrLanguage::japaneseEnglish; }},
        {"ocrLanguage", QStringLiteral("en"),
         [](const Preferences &p) { return p.ocrLanguage == Preferences::OcrLanguage::english; }},
        {"ocrLanguage", QStringLiteral("auto"),
         [](const Preferences &p) { return p.ocrLanguage == Preferences::OcrLanguage::automatic; }},
        {"linkPreview", QStringLiteral("automatic"),
         [](const Preferences &p) { return p.linkPreview == Preferences::LinkPreview::automatic; }},
        {"linkPreview", QStringLiteral("manual"),
         [](const Preferences &p) { return p.linkPreview == Preferences::LinkPreview::manual; }},
        {"linkPreview", QStringLiteral("off"),
         [](const Preferences &p) { return p.linkPreview == Preferences::LinkPreview::off; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.raw.toStdString());
        QJsonObject object = defaultObject();
        // insert replaces the default value of that key.
        object.insert(QLatin1String(c.key), c.raw);
        const auto decoded = Preferences::decode(bytes(object));
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message.toStdString();
        EXPECT_TRUE(c.holds(*decoded));
        // Re-encoding gives back identical bytes, so each choice writes the very string it was
        // read from.
        EXPECT_EQ(decoded->encoded(), bytes(object)); // the same stored bytes
    }
    for (const char *key : {"appearance", "colorMode", "ocrLanguage", "linkPreview"}) {
        SCOPED_TRACE(key);
        QJsonObject object = defaultObject();
        // Every other key is already default, so the decoded record must equal Preferences() as a
        // whole.
        object.insert(QLatin1String(key), QStringLiteral("bogus"));
        const auto decoded = Preferences::decode(bytes(object));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, Preferences());
        object.insert(QLatin1String(key), 1); // the wrong JSON type still fails the record
        EXPECT_FALSE(Preferences::decode(bytes(object)).has_value());
    }
}

TEST(Preferences, EveryRequiredKeyIsRequired)
{
    const QJsonObject object = defaultObject();
    // Removes each key of the default record in turn; the optional keys are not in it, so only
    // required ones are tried.
    for (const QString &key : object.keys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject edited = object;
        edited.remove(key);
        const auto decoded = Preferences::decode(bytes(edited));
        ASSERT_FALSE(decoded.has_value());
        // A missing key fails with the Preferences error domain and a message naming that key.
        EXPECT_EQ(decoded.error().domain, QStringLiteral("Ostrel.Preferences"));
        EXPECT_TRUE(decoded.error().message.contains(key));
    }
}

TEST(Preferences, RefusedStoredForms)
{
    // Builds a binding whose modifiers and display are valid, so only the key value decides the
    // outcome.
    auto binding = [](QJsonValue key) {
        return QJsonObject{{QStringLiteral("key"), key},
                           {QStringLiteral("modifiers"), 768},
                           {QStringLiteral("display"), QStringLiteral("⇧⌘1")}};
    };
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> edit;
        const char *path; // the key named in the error
    } cases[] = {
        {"font size as text", [](QJsonObject &o) { o.insert(QStringLiteral("fontSize"), QStringLiteral("14")); },
         "fontSize"},
        {"flag as number", [](QJsonObject &o) { o.insert(QStringLiteral("paused"), 1); }, "paused"},
        {"fractional count", [](QJsonObject &o) { o.insert(QStringLiteral("maxCount"), 1.5); }, "maxCount"},
        {"count beyond 64 bits", [](QJsonObject &o) { o.insert(QStringLiteral("days"), 1e19); }, "days"},
        {"group size as text",
         [](QJsonObject &o) { o.insert(QStringLiteral("historyGroupSize"), QStringLiteral("20")); },
         "historyGroupSize"},
        {"excluded app not text",
         [](QJsonObject &o) {
             // One non-string entry fails the whole list.
             o.insert(QStringLiteral("excludedApps"), QJsonArray{QStringLiteral("a"), 2});
         },
         "excludedApps"},
        {"folders not an array", [](QJsonObject &o) { o.insert(QStringLiteral("folders"), QStringLiteral("未分類")); },
         "folders"},
        {"template id not a uuid",
         [](QJsonObject &o) {
             // Braces around the id are refused; only the bare form is read.
             o.insert(QStringLiteral("templateOrder"),
                      QJsonArray{QStringLiteral("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}")});
         },
         "templateOrder"},
        {"key code negative",
         [&](QJsonObject &o) {
             QJsonObject s = o.value(QStringLiteral("shortcuts")).toObject();
             // -1 fails, as key codes are unsigned.
             s.insert(QStringLiteral("qr"), binding(-1));
             o.insert(QStringLiteral("shortcuts"), s);
         },
         "shortcuts.qr.key"},
        {"key code past 32 bits",
         [&](QJsonObject &o) {
             QJsonObject s = o.value(QStringLiteral("shortcuts")).toObject();
             s.insert(QStringLiteral("qr"), binding(4294967296.0));
             o.insert(QStringLiteral("shortcuts"), s);
         },
         "shortcuts.qr.key"},
        {"binding without display",
         [](QJsonObject &o) {
             QJsonObject s = o.value(QStringLiteral("shortcuts")).toObject();
             // A binding missing display is refused, with the error pointing at the missing field
             // inside it.
             s.insert(QStringLiteral("ocr"),
                      QJsonObject{{QStringLiteral("key"), 19}, {QStringLiteral("modifiers"), 768}});
             o.insert(QStringLiteral("shortcuts"), s);
         },
         "shortcuts.ocr.display"},
        {"binding not an object",
         [](QJsonObject &o) {
             QJsonObject s = o.value(QStringLiteral("shortcuts")).toObject();
             // A binding given as plain text rather than an object is refused at the binding's own
             // path.
             s.insert(QStringLiteral("ocr"), QStringLiteral("⇧⌘2"));
             o.insert(QStringLiteral("shortcuts"), s);
         },
         "shortcuts.ocr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject object = defaultObject();
        object.insert(QStringLiteral("maxCount"), 5); // a non-default field that must not survive alone
        c.edit(object);
        const auto decoded = Preferences::decode(bytes(object));
        ASSERT_FALSE(decoded.has_value());
        // The error names the failing key wrapped in 「」, nested keys joined by dots as in
        // shortcuts.qr.key.
        EXPECT_TRUE(decoded.error().message.contains(QStringLiteral("「%1」").arg(QLatin1String(c.path))))
            << decoded.error().message.toStdString();
    }
    // A top-level array, text that is not JSON, empty input and cut-off JSON are refused too.
    for (const QByteArray &text : {QByteArray("[]"), QByteArray("not json"), QByteArray(), QByteArray("{\"a\":")})
        EXPECT_FALSE(Preferences::decode(text).has_value()) << text.constData();
}

TEST(KeyBinding, DefaultsAndModifierSymbols)
{
    const auto &defaults = KeyBinding::defaults();
    // Only these four commands have a default binding, listed in this order.
    EXPECT_EQ(defaults.keys(),
              (QStringList{QStringLiteral("history"), QStringLiteral("ocr"), QStringLiteral("qr"),
                           QStringLiteral("templates")}));
    // The history default matches the stored default record: key 9, modifiers 0x300 (768), display
    // ⇧⌘V.
    EXPECT_EQ(defaults.value(QStringLiteral("history")), (KeyBinding{9, 0x300, QStringLiteral("⇧⌘V")}));
    // Symbols come out in the order ⌃⌥⇧⌘, each set bit adding its own; no bits give an empty
    // string.
    EXPECT_EQ(KeyBinding::modifierSymbols(0x1000 | 0x800 | 0x200 | 0x100), QStringLiteral("⌃⌥⇧⌘"));
    EXPECT_EQ(KeyBinding::modifierSymbols(0x100 | 0x1000), QStringLiteral("⌃⌘"));
    EXPECT_EQ(KeyBinding::modifierSymbols(0), QString());

    // An integral key and modifiers with a display decode into the binding.
    const auto decoded = KeyBinding::fromJson(QJsonObject{{QStringLiteral("key"), 19},
                                                          {QStringLiteral("modifiers"), 256},
                                                          {QStringLiteral("display"), QStringLiteral("⌘2")}});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, (KeyBinding{19, 0x100, QStringLiteral("⌘2")}));
    // A fractional key code is refused, and the message names the key in 「」.
    const auto refused = KeyBinding::fromJson(QJsonObject{
        {QStringLiteral("key"), 19.5}, {QStringLiteral("modifiers"), 256}, {QStringLiteral("display"), QString()}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("「key」")));
}

TEST(HexColor, ParsesOnlyTheExactForm)
{
    struct Case {
        QString text;
        std::optional<QString> back; // hexString of the colour, nothing when refused
    } cases[] = {
        {QStringLiteral("#FF8000"), QStringLiteral("#FF8000")},
        {QStringLiteral("#1d1d1d"), QStringLiteral("#1D1D1D")},
        {QStringLiteral("#000000"), QStringLiteral("#000000")},
        {QStringLiteral("#ffffff"), QStringLiteral("#FFFFFF")},
        {QStringLiteral("FF8000"), std::nullopt},
        {QStringLiteral("#FF80001"), std::nullopt},
        {QStringLiteral("#FF800"), std::nullopt},
        {QStringLiteral(" #FF8000"), std::nullopt},
        {QStringLiteral("#FF8000 "), std::nullopt},
        {QStringLiteral("#FF8000\n"), std::nullopt},
        {QStringLiteral("#GG8000"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Only # followed by exactly six hex digits, in either case, is accepted; a missing #, a
        // digit too few or too many, surrounding whitespace, a non-hex digit or empty text are
        // refused.
        const auto color = HexColor::fromHex(c.text);
        ASSERT_EQ(color.has_value(), c.back.has_value());
        if (color) {
            // toHex writes upper-case digits whatever case was parsed.
            EXPECT_EQ(HexColor::toHex(*color), *c.back);
            // Every accepted case gives a fully opaque colour.
            EXPECT_EQ(color->alphaF(), 1.0f);
        }
    }
}

TEST(HexColor, FormatsAnyColourThroughSRGB)
{
    EXPECT_EQ(HexColor::toHex(QColor()), QStringLiteral("#000000")); // cannot be converted
    // Colours given in HSV or CMYK are converted to sRGB before formatting: hue 0 at full
    // saturation and value is #FF0000.
    EXPECT_EQ(HexColor::toHex(QColor::fromHsvF(0, 1, 1)), QStringLiteral("#FF0000"));
    EXPECT_EQ(HexColor::toHex(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), QStringLiteral("#808080")); // 127.5 rounds up
    // Full black ink in CMYK comes out as #000000.
    EXPECT_EQ(HexColor::toHex(QColor::fromCmykF(0, 0, 0, 1)), QStringLiteral("#000000"));
}

} // namespace

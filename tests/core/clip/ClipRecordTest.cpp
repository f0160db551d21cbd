/*
 * Google Test cases that pin the behaviour of Clip: how fromText picks a kind, what make and
 * asTemplate fill in, the isHex and isWebURL checks, field-by-field equality, the kind and origin
 * tables, and the JSON form. The JSON tests fix the exact written bytes and the strict rules
 * decode and fromJson apply to every key, nested object and base64 string. Most decoding tests
 * start from minimalObject, change one key and check that the clip is accepted or refused. The
 * last group checks RepresentationBody, which after decoding can hold a plain-text body as the
 * clip's text instead of a second copy of the bytes.
 */
#include "core/clip/Clip.h"

#include "core/common/Json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel {
namespace {

// Shared source for every clip built here; it is non-ASCII, so the source key's round trip also
// covers UTF-8 text.
const QString source = QStringLiteral("テスト");

// fromText must call a text color only when the trimmed text is exactly '#' plus six hex digits,
// and url only when the trimmed text is a whole http or https URL with a host. Every other text is
// text. Whatever the kind, the stored text and its single representation keep the untrimmed input.
TEST(ClipBuilding, KindDetectionFromText)
{
    struct Case {
        const char16_t *text;
        ClipKind kind;
    };
    const Case cases[] = {
        {u"  #A1b2C3\n", ClipKind::color},
        {u"#a1b2c3", ClipKind::color},
        {u"\u3000#ABCDEF\u2028", ClipKind::color}, // Unicode white space is trimmed
        {u"#ABC", ClipKind::text},
        {u"#A1B2C3D", ClipKind::text},
        {u"A1B2C3", ClipKind::text},
        {u"# A1B2C3", ClipKind::text},
        {u"#A1B2G3", ClipKind::text},
        {u"#A1\nB2C3", ClipKind::text},
        {u"https://example.com/path?q=1", ClipKind::url},
        {u"HTTP://EXAMPLE.COM", ClipKind::url},
        {u"https://ja.wikipedia.org/wiki/東京", ClipKind::url},
        {u"https://例え.jp/", ClipKind::url},
        {u" https://example.com\n", ClipKind::url},
        {u"https://example.com more", ClipKind::text},
        {u"example.com", ClipKind::text},
        {u"mailto:someone@example.com", ClipKind::text},
        {u"file:///tmp/a.txt", ClipKind::text},
        {u"https://", ClipKind::text},
        {u"ftp://example.com", ClipKind::text},
        {u"", ClipKind::text},
        {u"ただの文章", ClipKind::text},
    };
    for (const Case &c : cases) {
        // The empty literal gives an empty QString, which must come out as text with an empty
        // string body.
        const QString text = QString::fromUtf16(c.text);
        const Clip clip = Clip::fromText(text, source);
        // The streamed text labels which case failed.
        EXPECT_EQ(clip.kind, c.kind) << text.toStdString();
        EXPECT_EQ(clip.text, text);
        ASSERT_EQ(clip.representations.size(), 1);
        // The only representation must be a string body holding the UTF-8 of the untrimmed text at
        // item 0.
        EXPECT_EQ(clip.representations[0], (Representation{PasteboardType::string, text.toUtf8(), 0}));
    }
}

// Trimming is used only to choose the kind. "  #A1b2C3\n" is two spaces, seven color characters
// and a newline, so 10 characters, and since all are ASCII its UTF-8 is also 10 bytes.
TEST(ClipBuilding, ColorClipKeepsUntrimmedTextAndBytes)
{
    const QString text = QStringLiteral("  #A1b2C3\n");
    const Clip clip = Clip::fromText(text, source);
    EXPECT_EQ(clip.kind, ClipKind::color);
    EXPECT_EQ(clip.text.toString().size(), 10);
    EXPECT_EQ(clip.representations[0].data.size(), 10);
}

TEST(ClipBuilding, NewClipDefaults)
{
    // ScopedClock replaces the clock for this scope, so createdAt and usedAt must both be the
    // fixed 1000.25.
    const ScopedClock clock([] { return Timestamp{1000.25}; });
    // Even with no text and no representations, make must give a non-null id, no template flag, an
    // empty name, the default folder, no tags and none of the three optional fields.
    const Clip clip = Clip::make(ClipKind::image, QString(), {}, source);
    EXPECT_FALSE(clip.id.isNull());
    EXPECT_EQ(clip.createdAt, Timestamp{1000.25});
    EXPECT_EQ(clip.usedAt, Timestamp{1000.25});
    EXPECT_FALSE(clip.isTemplate);
    EXPECT_EQ(clip.name, QString());
    EXPECT_EQ(clip.folder, QStringLiteral("未分類"));
    EXPECT_TRUE(clip.tags.isEmpty());
    EXPECT_FALSE(clip.originImage || clip.origin || clip.recognizedBlocks);
    // A second make must draw a fresh id, so ids never repeat between calls.
    EXPECT_NE(Clip::make(ClipKind::text, {}, {}, source).id, clip.id);
}

// Unlike kind detection, isHex trims nothing: a leading space fails. It accepts only ASCII hex
// digits, so full-width letters and other scripts' digits fail even where a Unicode-aware digit
// test would accept them.
TEST(ClipBuilding, HexTestIsExactAndUntrimmed)
{
    EXPECT_TRUE(Clip::isHex(QStringLiteral("#A1B2C3")));
    EXPECT_TRUE(Clip::isHex(QStringLiteral("#abcdef")));
    // A final newline must not slip through, as "$" of a regular expression would let it.
    EXPECT_FALSE(Clip::isHex(QStringLiteral("#A1B2C3\n")));
    EXPECT_FALSE(Clip::isHex(QStringLiteral(" #A1B2C3")));
    EXPECT_FALSE(Clip::isHex(QString::fromUtf16(u"#\uFF21\uFF21\uFF21\uFF21\uFF21\uFF21"))); // full-width A
    EXPECT_FALSE(Clip::isHex(QString::fromUtf16(u"#\u0661\u0662\u0663\u0664\u0665\u0666"))); // Arabic digits
}

TEST(ClipBuilding, WebURLTest)
{
    struct Case {
        const char16_t *text;
        bool web;
    };
    const Case cases[] = {
        {u"http://example.com", true},
        {u"https://example.com:8443/a/b?c#d", true},
        {u"HtTpS://Example.COM", true},
        {u"https://user@example.com/", true},
        {u" https://example.com", false},
        {u"https://example.com\n", false},
        {u"https://exa\u00A0mple.com", false},
        {u"https://exa\u3000mple.com", false},
        {u"https://example.com/\u2028", false},
        {u"https://", false},
        {u"https:///path", false},
        {u"http:example.com", false},
        {u"//example.com", false},
        {u"example.com", false},
        {u"javascript:alert(1)", false},
        {u"https://exa mple.com", false},
        {u"https://[::1", false},
        {u"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Clip::isWebURL(QString::fromUtf16(c.text)), c.web) << QString::fromUtf16(c.text).toStdString();
}

// asTemplate returns a changed copy and leaves the original untouched. The copy gets a new id, the
// current clock for both timestamps and the template flag. It takes the name and tags exactly as
// given, with no trimming, and copies the content and all three optional fields.
TEST(ClipBuilding, AsTemplate)
{
    Clip original = Clip::fromText(QStringLiteral("本文"), source);
    original.origin = ClipOrigin::screenOCR;
    original.originImage = QByteArray("png");
    original.recognizedBlocks = QList<RecognizedTextBlock>{{QStringLiteral("本文"), 0.5f, QRectF(0, 0, 1, 1)}};
    // Snapshot taken before the call, so the check below shows asTemplate does not change the clip
    // it is called on.
    const Clip before = original;

    // The clock is set only after the original is built, so only the copy's timestamps can be
    // 5000.
    const ScopedClock clock([] { return Timestamp{5000}; });
    const Clip copy
        = original.asTemplate(QStringLiteral(" 名前 "), QString(), {QStringLiteral("a"), QStringLiteral(" b")});
    EXPECT_EQ(original, before);
    EXPECT_NE(copy.id, original.id);
    EXPECT_EQ(copy.createdAt, Timestamp{5000});
    EXPECT_EQ(copy.usedAt, Timestamp{5000});
    EXPECT_TRUE(copy.isTemplate);
    EXPECT_EQ(copy.name, QStringLiteral(" 名前 "));
    // An empty folder argument gives the default folder, while the single-space folder below is
    // kept as it is, so only emptiness, not blankness, falls back.
    EXPECT_EQ(copy.folder, QStringLiteral("未分類"));
    EXPECT_EQ(copy.tags, (QStringList{QStringLiteral("a"), QStringLiteral(" b")}));
    EXPECT_EQ(copy.kind, original.kind);
    EXPECT_EQ(copy.text, original.text);
    EXPECT_EQ(copy.representations, original.representations);
    EXPECT_EQ(copy.source, original.source);
    EXPECT_EQ(copy.originImage, original.originImage);
    EXPECT_EQ(copy.origin, original.origin);
    EXPECT_EQ(copy.recognizedBlocks, original.recognizedBlocks);

    EXPECT_EQ(original.asTemplate({}, QStringLiteral(" "), {}).folder, QStringLiteral(" "));
}

// Every field counts: a usedAt one microsecond off already makes the clips unequal, so timestamps
// compare exactly with no tolerance.
TEST(ClipBuilding, EqualityComparesEveryField)
{
    const Clip base = Clip::fromText(QStringLiteral("x"), source);
    Clip other = base;
    EXPECT_EQ(base, other);
    other.usedAt = other.usedAt + 1e-6;
    EXPECT_NE(base, other);
    other = base;
    other.originImage = QByteArray();
    EXPECT_NE(base, other); // present but empty differs from absent
    other = base;
    // As with originImage above, an empty block list differs from no list.
    other.recognizedBlocks = QList<RecognizedTextBlock>{};
    EXPECT_NE(base, other);
}

// Each row pins one kind's raw value, label and symbol, in allCases order. fromRawValue must
// invert rawValue exactly: it ignores no case or spaces and gives an empty optional for anything
// else. ClipOrigins follows the same rule.
TEST(ClipKinds, RawValuesLabelsSymbols)
{
    struct Case {
        ClipKind kind;
        const char *raw;
        const char16_t *label;
        const char *symbol;
    };
    const Case cases[] = {
        {ClipKind::text, "text", u"文章", "text.alignleft"},
        {ClipKind::image, "image", u"画像", "photo"},
        {ClipKind::url, "url", u"URL", "link"},
        {ClipKind::color, "color", u"色", "paintpalette"},
        {ClipKind::qr, "qr", u"QR", "qrcode"},
        {ClipKind::file, "file", u"ファイル", "doc"},
    };
    // Asserted first, so the indexed loop cannot run past allCases and no kind can be added
    // without a row here.
    ASSERT_EQ(std::size(cases), ClipKinds::allCases.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(ClipKinds::allCases[i], c.kind);
        EXPECT_EQ(ClipKinds::rawValue(c.kind), QLatin1String(c.raw));
        EXPECT_EQ(ClipKinds::fromRawValue(QLatin1String(c.raw)), c.kind);
        EXPECT_EQ(ClipKinds::label(c.kind), QString::fromUtf16(c.label));
        EXPECT_EQ(ClipKinds::symbol(c.kind), QLatin1String(c.symbol));
    }
    EXPECT_FALSE(ClipKinds::fromRawValue(QStringLiteral("Text")));
    EXPECT_FALSE(ClipKinds::fromRawValue(QStringLiteral("text ")));
    EXPECT_EQ(ClipOrigins::fromRawValue(QStringLiteral("screenOCR")), ClipOrigin::screenOCR);
    EXPECT_FALSE(ClipOrigins::fromRawValue(QStringLiteral("screenocr")));
}

// ---------------------------------------------------------------- JSON

Clip fullClip()
{
    // Builds a clip that sets every field, with values JSON makes hard to keep. The text holds a
    // newline, quotes, a slash and a character outside the Basic Multilingual Plane. One body is
    // three bytes with an embedded NUL, so its length is passed explicitly. Other bodies are 1000
    // bytes of 0xff and an empty rtf body.
    Clip clip = Clip::make(ClipKind::qr, QStringLiteral("line\n\"quoted\" / ✓ 😀"),
                           {Representation{PasteboardType::string, QByteArray("a\0b", 3), 0},
                            Representation{PasteboardType::png, QByteArray(1000, '\xff'), 1},
                            Representation{PasteboardType::rtf, QByteArray(), 2}},
                           source);
    // This literal has more digits than a double holds; the written form at WrittenForm shows the
    // shortest decimal that reads back as the same double.
    clip.createdAt = Timestamp{787654321.123456789};
    clip.usedAt = Timestamp{-0.1};
    clip.isTemplate = true;
    clip.name = QStringLiteral("名前");
    clip.folder = QStringLiteral("フォルダ");
    // An empty tag must survive the round trip as an empty string.
    clip.tags = {QStringLiteral("a"), QString()};
    clip.originImage = QByteArray("\x89PNG\r\n", 6);
    clip.origin = ClipOrigin::barcode;
    // The values test number forms: 0.30000000000000004 needs all 17 digits, 1/3 and 1e-40 are
    // floats (the latter subnormal), and -0.0 and 1e-300 are extreme doubles.
    clip.recognizedBlocks = QList<RecognizedTextBlock>{
        {QStringLiteral("一行目"), 0.9f, QRectF(0.1, 0.2, 0.30000000000000004, 0.4)},
        {QString(), 1.0f / 3.0f, QRectF(0, 0, 1, 1)},
        {QStringLiteral("x"), 1e-40f, QRectF(-0.0, 1e-300, 0.5, 0.25)}, // subnormal float
    };
    return clip;
}

QJsonObject minimalObject()
{
    // Encodes the plainest clip and parses it back, so the object holds exactly the required keys
    // and no optional one. Each test changes its own copy.
    return QJsonDocument::fromJson(Clip::fromText(QStringLiteral("t"), source).encoded()).object();
}

// Decoding what was encoded must give an equal clip and the same bytes again. The confidence
// compares exactly with 0.9f, though it is written as the decimal 0.9.
TEST(ClipJson, RoundTripIsExact)
{
    const Clip clip = fullClip();
    const auto decoded = Clip::decode(clip.encoded());
    ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
    EXPECT_EQ(*decoded, clip);
    EXPECT_EQ(decoded->encoded(), clip.encoded());
    EXPECT_EQ((*decoded->recognizedBlocks)[0].confidence, 0.9f);
}

// A byte order mark is text like any other: at the start of a string it is written
// escaped, since a JSON reader may take a raw one there for an encoding mark and drop it.
TEST(ClipJson, LeadingByteOrderMarkSurvivesTheRoundTrip)
{
    // The byte order mark starts the text, name and tag, and also ends the text.
    const QString bom(QChar(0xFEFF));
    Clip clip = Clip::fromText(bom + QStringLiteral("先頭") + bom, source);
    clip.name = bom;
    clip.tags = {bom + QStringLiteral("x")};
    const QByteArray bytes = clip.encoded();
    // Checks that the text's leading mark is written as an escape, not as raw bytes.
    EXPECT_TRUE(bytes.contains("\"text\":\"\\ufeff")) << bytes.toStdString();
    const auto decoded = Clip::decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error().message.toStdString();
    EXPECT_EQ(*decoded, clip);
    EXPECT_EQ(decoded->encoded(), bytes);
}

// Keys are written in sorted order, so createdAt comes first. The id is upper case without braces,
// numbers take their shortest form, and bodies are base64 inside objects whose keys are also
// sorted.
TEST(ClipJson, WrittenForm)
{
    const Clip clip = fullClip();
    const QByteArray bytes = clip.encoded();
    EXPECT_TRUE(bytes.startsWith("{\"createdAt\":787654321.1234568,")) << bytes.left(60).toStdString();
    EXPECT_TRUE(bytes.contains("\"id\":\"" + clip.id.toString(QUuid::WithoutBraces).toUpper().toLatin1() + "\""));
    EXPECT_TRUE(bytes.contains("\"confidence\":0.9,"));
    EXPECT_TRUE(bytes.contains("\"bounds\":[[0.1,0.2],[0.30000000000000004,0.4]]"));
    EXPECT_TRUE(bytes.contains("{\"data\":\"YQBi\",\"item\":0,\"type\":\"public.utf8-plain-text\"}"));
    EXPECT_TRUE(bytes.contains("\"originImage\":\"iVBORw0K\""));
    EXPECT_TRUE(bytes.contains("\"origin\":\"barcode\""));

    const QByteArray plain = Clip::fromText(QStringLiteral("t"), source).encoded();
    // The quote after origin makes the search match that whole key and not just the start of
    // originImage. A clip without the optional fields must leave all three keys out, leaving the
    // 11 required keys.
    for (const char *key : {"originImage", "origin\"", "recognizedBlocks"})
        EXPECT_FALSE(plain.contains(key)) << key;
    EXPECT_EQ(minimalObject().keys().size(), 11);
}

// Missing and null optional keys both read as absent, and a key the decoder does not know is
// ignored rather than refused.
TEST(ClipJson, OptionalKeysReadAsAbsentWhenMissingOrNull)
{
    QJsonObject object = minimalObject();
    auto decoded = Clip::fromJson(object);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->originImage || decoded->origin || decoded->recognizedBlocks);

    object.insert(QStringLiteral("originImage"), QJsonValue::Null);
    object.insert(QStringLiteral("origin"), QJsonValue::Null);
    object.insert(QStringLiteral("recognizedBlocks"), QJsonValue::Null);
    object.insert(QStringLiteral("somethingNew"), QStringLiteral("ignored"));
    decoded = Clip::fromJson(object);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->originImage || decoded->origin || decoded->recognizedBlocks);
}

// The id is accepted only as the 36-character hyphenated form, in lower or upper case. Braces,
// missing hyphens, a trailing space, a non-hex digit, a hyphen replaced (index 8 is the first
// hyphen) and an empty string all fail.
TEST(ClipJson, UuidInEitherCaseOnlyCanonicalForm)
{
    const QString lower = QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    struct Case {
        QString id;
        bool ok;
    };
    const Case cases[] = {
        {lower, true},
        {lower.toUpper(), true},
        {QStringLiteral("{") + lower + QStringLiteral("}"), false},
        {QString(lower).remove(QLatin1Char('-')), false},
        {lower + QStringLiteral(" "), false},
        {QString(lower).replace(0, 1, QStringLiteral("g")), false},
        {QString(lower).replace(8, 1, QStringLiteral("x")), false},
        {QString(), false},
    };
    for (const Case &c : cases) {
        QJsonObject object = minimalObject();
        object.insert(QStringLiteral("id"), c.id);
        const auto decoded = Clip::fromJson(object);
        EXPECT_EQ(decoded.has_value(), c.ok) << c.id.toStdString();
        if (decoded) {
            // Both accepted spellings must decode to the same QUuid.
            EXPECT_EQ(decoded->id, QUuid::fromString(lower));
        }
    }
}

// Each of the 11 required keys fails the whole clip when it is missing or null.
TEST(ClipJson, MissingOrMistypedRequiredKeyFailsTheClip)
{
    const QJsonObject base = minimalObject();
    const char *required[] = {"id",     "createdAt",  "usedAt", "kind",   "text", "representations",
                              "source", "isTemplate", "name",   "folder", "tags"};
    for (const char *key : required) {
        QJsonObject missing = base;
        missing.remove(QLatin1String(key));
        EXPECT_FALSE(Clip::fromJson(missing)) << "missing " << key;
        QJsonObject null = base;
        null.insert(QLatin1String(key), QJsonValue::Null);
        EXPECT_FALSE(Clip::fromJson(null)) << "null " << key;
    }
    struct Wrong {
        const char *key;
        QJsonValue value;
    };
    // Values are never converted: a number in a string, a bool for a number, or 0 for false all
    // fail. kind and origin must be known raw values in exact case. The optional keys, when
    // present and not null, must also have the right type.
    const Wrong wrongs[] = {
        {"createdAt", QStringLiteral("0")},
        {"usedAt", true},
        {"kind", QStringLiteral("Text")},
        {"kind", QStringLiteral("video")},
        {"kind", 0},
        {"text", 1},
        {"representations", QJsonObject{}},
        {"representations", QJsonArray{QStringLiteral("x")}},
        {"source", QJsonArray{}},
        {"isTemplate", 0},
        {"isTemplate", QStringLiteral("false")},
        {"name", false},
        {"folder", 1.5},
        {"tags", QStringLiteral("a")},
        {"tags", QJsonArray{1}},
        {"origin", QStringLiteral("Clipboard")},
        {"origin", 1},
        {"originImage", 1},
        {"recognizedBlocks", QJsonObject{}},
    };
    for (const Wrong &wrong : wrongs) {
        QJsonObject object = base;
        object.insert(QLatin1String(wrong.key), wrong.value);
        const auto decoded = Clip::fromJson(object);
        ASSERT_FALSE(decoded) << wrong.key;
        // Every refusal must carry the clip error domain shown, not just fail.
        EXPECT_EQ(decoded.error().domain, QStringLiteral("Ostrel.Clip"));
    }
}

// A representation needs a string type, base64 data and an item number. A block needs a string
// text, a numeric confidence and bounds given as exactly two pairs of two numbers.
TEST(ClipJson, RepresentationAndBlockObjectsAreStrict)
{
    const QJsonObject goodRep{{QStringLiteral("type"), PasteboardType::png},
                              {QStringLiteral("data"), QStringLiteral("AAEC")},
                              {QStringLiteral("item"), 3}};
    const QJsonObject goodBlock{{QStringLiteral("text"), QStringLiteral("x")},
                                {QStringLiteral("confidence"), 0.5},
                                {QStringLiteral("bounds"), QJsonArray{QJsonArray{0, 0}, QJsonArray{1, 1}}}};
    auto withRep = [&](const QJsonObject &rep) {
        QJsonObject object = minimalObject();
        object.insert(QStringLiteral("representations"), QJsonArray{rep});
        return Clip::fromJson(object);
    };
    auto withBlock = [&](const QJsonObject &block) {
        QJsonObject object = minimalObject();
        object.insert(QStringLiteral("recognizedBlocks"), QJsonArray{block});
        return Clip::fromJson(object);
    };
    const auto good = withRep(goodRep);
    ASSERT_TRUE(good);
    // The item value 3 must carry through unchanged, with the data decoded from base64.
    EXPECT_EQ(good->representations[0], (Representation{PasteboardType::png, QByteArray("\x00\x01\x02", 3), 3}));
    ASSERT_TRUE(withBlock(goodBlock));

    struct Change {
        const char *key;
        QJsonValue value; // Undefined removes the key
    };
    // item must be a JSON number that is whole and within the range the decoder accepts: 1.5 and
    // 1e12 both fail, as does a numeric string.
    const Change badReps[] = {
        {"type", QJsonValue::Undefined},
        {"data", QJsonValue::Undefined},
        {"item", QJsonValue::Undefined},
        {"type", 1},
        {"item", QStringLiteral("0")},
        {"item", 1.5},
        {"item", 1e12},
        {"data", 5},
    };
    for (const Change &change : badReps) {
        QJsonObject rep = goodRep;
        // An Undefined value in a change means remove the key; any other value overwrites the good
        // one.
        if (change.value.isUndefined())
            rep.remove(QLatin1String(change.key));
        else
            rep.insert(QLatin1String(change.key), change.value);
        EXPECT_FALSE(withRep(rep)) << change.key;
    }
    // Any missing key, a string confidence, a confidence too large for a float, flat bounds, one
    // pair, a string coordinate or a three-number point all fail.
    const Change badBlocks[] = {
        {"text", QJsonValue::Undefined},
        {"confidence", QJsonValue::Undefined},
        {"bounds", QJsonValue::Undefined},
        {"confidence", QStringLiteral("0.5")},
        {"confidence", 1e300}, // does not fit a 32-bit float
        {"bounds", QJsonArray{0, 0, 1, 1}},
        {"bounds", QJsonArray{QJsonArray{0, 0}}},
        {"bounds", QJsonArray{QJsonArray{0, 0}, QJsonArray{1, QStringLiteral("1")}}},
        {"bounds", QJsonArray{QJsonArray{0, 0, 0}, QJsonArray{1, 1}}},
    };
    for (const Change &change : badBlocks) {
        QJsonObject block = goodBlock;
        if (change.value.isUndefined())
            block.remove(QLatin1String(change.key));
        else
            block.insert(QLatin1String(change.key), change.value);
        EXPECT_FALSE(withBlock(block)) << change.key;
    }
}

// Base64 is read strictly. It uses only the standard alphabet, so '-' and '_' fail. The length
// must be a multiple of four, with at most two '=' and only at the end. No white space or line
// breaks are allowed, and the empty string is valid. The same rule applies to originImage and to
// representation data.
TEST(ClipJson, Base64IsDecodedStrictly)
{
    struct Case {
        const char *data;
        bool ok;
    };
    const Case cases[] = {
        {"", true},       {"AA==", true},    {"AAA=", true},  {"AAAA", true},  {"+/+/", true},      {"AA", false},
        {"AA=", false},   {"AAA", false},    {"A===", false}, {"=AAA", false}, {"AA==AAAA", false}, {"AA=A", false},
        {"AA AA", false}, {"AAAA\n", false}, {"-_-_", false}, {"AAA*", false}, {"QUJD\r\n", false}, {"YWJj====", false},
    };
    for (const Case &c : cases) {
        QJsonObject object = minimalObject();
        object.insert(QStringLiteral("originImage"), QLatin1String(c.data));
        EXPECT_EQ(Clip::fromJson(object).has_value(), c.ok) << "originImage " << c.data;
        object = minimalObject();
        object.insert(QStringLiteral("representations"),
                      QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("t")},
                                             {QStringLiteral("data"), QLatin1String(c.data)},
                                             {QStringLiteral("item"), 0}}});
        EXPECT_EQ(Clip::fromJson(object).has_value(), c.ok) << "data " << c.data;
    }
}

TEST(ClipJson, DecodeRejectsNonObjectsAndBrokenJson)
{
    // An empty input, a non-object top level and broken JSON must all fail with a non-empty
    // message.
    for (const char *bytes : {"", "[]", "null", "\"x\"", "{", "{\"id\":}", "42"}) {
        const auto decoded = Clip::decode(QByteArray(bytes));
        ASSERT_FALSE(decoded) << bytes;
        EXPECT_FALSE(decoded.error().message.isEmpty());
    }
}

TEST(ClipJson, DatesRoundTripExactly)
{
    Clip clip = Clip::fromText(QStringLiteral("t"), source);
    // Each value, from 0.1 + 0.2 and 1e15 + 0.5 to the next double after 1.0, must come back with
    // exactly the same value, in both signs.
    for (double seconds : {0.0, 1.0, -1.5, 786000000.000001, 0.1 + 0.2, 1e15 + 0.5, std::nextafter(1.0, 2.0)}) {
        clip.createdAt = Timestamp{seconds};
        clip.usedAt = Timestamp{-seconds};
        const auto decoded = Clip::decode(clip.encoded());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->createdAt.seconds, seconds);
        EXPECT_EQ(decoded->usedAt.seconds, -seconds);
    }
}

// The exact bytes of the JSON form: template versions are derived from their hash,
// so any change to key order, escaping or number form shows up here.
TEST(ClipJson, EncodedBytesArePinned)
{
    // Built from a default Clip with a fixed id, so every byte of the output is determined by the
    // fields set here.
    Clip full;
    full.id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    full.createdAt = Timestamp{787654321.123456789};
    full.usedAt = Timestamp{-0.1};
    full.kind = ClipKind::qr;
    full.text = QStringLiteral("a\n\t\"q\"\\ / \x01\x1f\x7f ✓ 😀 \r\b\f");
    // The negative item -2 and a type that is not one of the named PasteboardType values are both
    // written as they are.
    full.representations = {Representation{PasteboardType::string, QByteArray("\xff\xfe\xfd\xfc\x00/", 6), 0},
                            Representation{PasteboardType::png, QByteArray(), -2},
                            Representation{QStringLiteral("x/y"), QByteArray("\xfb\xff", 2), 7}};
    full.source = QStringLiteral("テスト");
    full.isTemplate = true;
    full.name = QStringLiteral("名前");
    full.folder = QStringLiteral("フォルダ");
    full.tags = {QStringLiteral("a/b"), QString()};
    full.originImage = QByteArray("\x89PNG\r\n\xff\xff\xff", 9);
    full.origin = ClipOrigin::screenOCR;
    full.recognizedBlocks = QList<RecognizedTextBlock>{
        {QStringLiteral("一行目"), 0.9f, QRectF(0.1, 0.2, 0.30000000000000004, 0.4)},
        {QString(), 1.0f / 3.0f, QRectF(0, -0.0, 1e15, 9007199254740994.0)},
        {QStringLiteral("x"), 1e-40f, QRectF(-3, 1e-300, 1e21, 123456789012.5)},
    };

    // The empty case keeps an empty block list, which is written as [], while the other optional
    // fields are reset and left out.
    Clip empty = full;
    empty.createdAt = Timestamp{1e15};
    empty.usedAt = Timestamp{-9007199254740992.0};
    empty.kind = ClipKind::text;
    empty.text = ClipText();
    empty.representations.clear();
    empty.source.clear();
    empty.isTemplate = false;
    empty.name.clear();
    empty.folder = defaultFolder;
    empty.tags.clear();
    empty.originImage.reset();
    empty.origin.reset();
    empty.recognizedBlocks = QList<RecognizedTextBlock>{};

    // The plain case drops the block list too, so that key disappears. Its usedAt, beyond the
    // 64-bit integer range, is still written as plain digits, while 1e21 in the full case takes
    // exponent form.
    Clip plain = empty;
    plain.createdAt = Timestamp{0};
    plain.usedAt = Timestamp{18446744073709551616.0};
    plain.recognizedBlocks.reset();

    struct Case {
        // Held by reference; the three clips live until the loop ends.
        const Clip &clip;
        const char *bytes;
    };
    // Non-ASCII text is written as raw UTF-8, and '/' is escaped everywhere, including inside
    // base64 text and tags.
    const Case cases[] = {
        {full,
         "{\"createdAt\":787654321.1234568,\"folder\":\"フォルダ\",\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\","
         "\"isTemplate\":true,\"kind\":\"qr\",\"name\":\"名前\",\"origin\":\"screenOCR\",\"originImage\":\"iVBORw0K\\/"
         "\\/\\/\\/"
         "\",\"recognizedBlocks\":[{\"bounds\":[[0.1,0.2],[0.30000000000000004,0.4]],\"confidence\":0.9,\"text\":"
         "\"一行目\"},{\"bounds\":[[0,0],[1000000000000000,9007199254740994]],\"confidence\":0.33333334,\"text\":\"\"},"
         "{\"bounds\":[[-3,1e-300],[1e+21,123456789012.5]],\"confidence\":1e-40,\"text\":\"x\"}],\"representations\":[{"
         "\"data\":\"\\/\\/79\\/"
         "AAv\",\"item\":0,\"type\":\"public.utf8-plain-text\"},{\"data\":\"\",\"item\":-2,\"type\":\"public.png\"},{"
         "\"data\":\"+\\/8=\",\"item\":7,\"type\":\"x\\/y\"}],\"source\":\"テスト\",\"tags\":[\"a\\/"
         "b\",\"\"],\"text\":\"a\\n\\t\\\"q\\\"\\\\ \\/ \\u0001\\u001f\177 ✓ 😀 \\r\\b\\f\",\"usedAt\":-0.1}"},
        {empty,
         "{\"createdAt\":1000000000000000,\"folder\":\"未分類\",\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\","
         "\"isTemplate\":false,\"kind\":\"text\",\"name\":\"\",\"recognizedBlocks\":[],\"representations\":[],"
         "\"source\":\"\",\"tags\":[],\"text\":\"\",\"usedAt\":-9007199254740992}"},
        {plain,
         "{\"createdAt\":0,\"folder\":\"未分類\",\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\",\"isTemplate\":false,"
         "\"kind\":\"text\",\"name\":\"\",\"representations\":[],\"source\":\"\",\"tags\":[],\"text\":\"\",\"usedAt\":"
         "18446744073709551616}"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.clip.encoded(), QByteArray(c.bytes));
}

// A plain-text body that is exactly the UTF-8 of the clip's text is held as the
// text once decoded (no second copy), and gives the same bytes, fingerprint,
// byte count and stored form as the body it was read from; any other body stays
// as its bytes.
TEST(ClipBody, PlainTextEqualToTheTextIsHeldOnce)
{
    struct Case {
        const char *name;
        QString text;
        QList<Representation> representations;
        QList<bool> heldAsText; // per representation, once decoded
    };
    // Two texts to test: a long ASCII one, and one with multibyte characters and a character that
    // needs a surrogate pair.
    const QString ascii = QStringLiteral("plain ASCII text ") + QString(200, QLatin1Char('a'));
    const QString mixed = QString::fromUtf16(u"東京の天気 ✓ 😀 café");
    // A body is held as the text only if it is a string-type body whose bytes are exactly the
    // text's UTF-8. A one-byte difference, a case change, an extra newline, another type such as
    // html, or Latin-1 bytes of equal length all stay as bytes.
    const Case cases[] = {
        {"ascii", ascii, {Representation{PasteboardType::string, ascii.toUtf8(), 0}}, {true}},
        {"mixed", mixed, {Representation{PasteboardType::string, mixed.toUtf8(), 0}}, {true}},
        {"empty", QString(), {Representation{PasteboardType::string, QByteArray(), 0}}, {true}},
        {"question mark is not the surrogate's text",
         QStringLiteral("?x"),
         {Representation{PasteboardType::string, QByteArray("?x"), 0}},
         {true}},
        {"one byte differs",
         ascii,
         {Representation{PasteboardType::string, ascii.toUtf8().replace(5, 1, "b"), 0}},
         {false}},
        {"last byte differs",
         mixed,
         {Representation{PasteboardType::string, mixed.toUtf8().chopped(1) + QByteArray("\xaa"), 0}},
         {false}},
        {"case differs",
         QStringLiteral("Abc"),
         {Representation{PasteboardType::string, QByteArray("abc"), 0}},
         {false}},
        {"longer body",
         QStringLiteral("abc"),
         {Representation{PasteboardType::string, QByteArray("abc\n"), 0}},
         {false}},
        {"Latin-1 bytes of the same length",
         QStringLiteral("é"),
         {Representation{PasteboardType::string, QByteArray("\xc3\xa9", 2), 0},
          Representation{PasteboardType::string, QByteArray("\xe9\x00", 2), 1}},
         {true, false}},
        {"other types keep their bytes",
         QStringLiteral("<b>x</b>"),
         {Representation{PasteboardType::html, QByteArray("<b>x</b>"), 0},
          Representation{PasteboardType::string, QByteArray("<b>x</b>"), 0}},
         {false, true}},
        {"two items",
         QStringLiteral("one"),
         {Representation{PasteboardType::string, QByteArray("one"), 0},
          Representation{PasteboardType::string, QByteArray("two"), 1}},
         {true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clip original = Clip::make(ClipKind::text, c.text, {}, source);
        // Decoding, not make, is what may switch a body to the held form; the assigned bodies
        // start as plain bytes.
        original.representations = c.representations; // as bytes, as a copy is read
        const QByteArray stored = original.encoded();
        // decode and decodeDocument must agree on every check below.
        for (const Result<Clip> &decoded : {Clip::decode(stored), Clip::decodeDocument(stored)}) {
            ASSERT_TRUE(decoded.has_value());
            ASSERT_EQ(decoded->representations.size(), c.representations.size());
            for (qsizetype i = 0; i < c.representations.size(); ++i) {
                const RepresentationBody &body = decoded->representations[i].data;
                EXPECT_EQ(body.isHeldAsText(), c.heldAsText[i]) << i;
                EXPECT_EQ(body.bytes(), c.representations[i].data.bytes()) << i;
                EXPECT_EQ(body.size(), c.representations[i].data.size()) << i;
                // Equality is checked in both directions, so a held body and a byte body compare
                // only by their bytes.
                EXPECT_EQ(body, c.representations[i].data) << i;
                EXPECT_EQ(c.representations[i].data, body) << i;
            }
            EXPECT_EQ(*decoded, original);
            EXPECT_EQ(decoded->encoded(), stored);
            EXPECT_EQ(decoded->toJson(), original.toJson());
            EXPECT_EQ(decoded->fingerprint(), original.fingerprint());
            EXPECT_EQ(decoded->byteCount(), original.byteCount());
        }
    }
}

// Bodies compare by their bytes whatever form holds them; a body held as the
// text is a value: changing the clip's text afterwards leaves its bytes alone.
TEST(ClipBody, HeldBodyIsAValue)
{
    // fromText already gives a held body, with no decode needed.
    Clip clip = Clip::fromText(QStringLiteral("first"), source);
    ASSERT_TRUE(clip.representations[0].data.isHeldAsText());
    const Clip before = clip;
    // The expected count is 5 bytes of text plus the 5-byte body.
    EXPECT_EQ(clip.byteCount(), 5 + 5);
    clip.text = QStringLiteral("second");
    EXPECT_EQ(clip.representations[0].data.bytes(), QByteArray("first"));
    // After the text changes, the body still has its old 5 bytes, while the text now counts 6.
    EXPECT_EQ(clip.byteCount(), 6 + 5) << "the held body's size counted for the new text";
    EXPECT_EQ(before.text, QStringLiteral("first"));
    EXPECT_NE(clip, before);
    // shareTextBodies leaves alone any body that is not the current text's UTF-8.
    clip.shareTextBodies(); // no longer the text's UTF-8: kept as it is
    EXPECT_EQ(clip.representations[0].data.bytes(), QByteArray("first"));

    struct Case {
        RepresentationBody a, b;
        bool equal;
    };
    // A lone low surrogate has no UTF-8 form. utf8Of writes '?' for it, so its body equals the
    // body of "?".
    const QString lone(QChar(0xDC00));
    const Case cases[] = {
        {RepresentationBody::utf8Of(QStringLiteral("abc")), QByteArray("abc"), true},
        {RepresentationBody::utf8Of(QStringLiteral("abc")), QByteArray("abd"), false},
        {RepresentationBody::utf8Of(QStringLiteral("abc")), RepresentationBody::utf8Of(QStringLiteral("abc")), true},
        {RepresentationBody::utf8Of(QStringLiteral("abc")), RepresentationBody::utf8Of(QStringLiteral("abC")), false},
        {RepresentationBody::utf8Of(lone), RepresentationBody::utf8Of(QStringLiteral("?")), true}, // both "?"
        {RepresentationBody::utf8Of(lone), QByteArray("?"), true},
        {RepresentationBody::utf8Of(QString::fromUtf16(u"é")), QByteArray("\xc3\xa9"), true},
        {RepresentationBody::utf8Of(QString::fromUtf16(u"é")), QByteArray("\xe9"), false},
        {RepresentationBody::utf8Of(QString()), QByteArray(), true},
        {QByteArray("x"), QByteArray("x"), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.bytes().toStdString() << " / " << c.b.bytes().toStdString();
        EXPECT_EQ(c.b == c.a, c.equal);
        // A body also compares directly with a raw QByteArray, with the same results as comparing
        // bytes.
        EXPECT_EQ(c.a == c.b.bytes(), c.equal);
        EXPECT_EQ(c.a.bytes() == c.b.bytes(), c.equal);
    }
}

} // namespace
} // namespace ostrel

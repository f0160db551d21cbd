/*
 * Checks JsonSpan, a reader that parses a JSON document into indexed nodes, and Clip's fast
 * decoding and direct encoding against reference results. Documents are parsed by both JsonSpan
 * and QJsonDocument, and node text and numbers are compared bit for bit. Documents that
 * QJsonDocument refuses must be refused by JsonSpan as well. decodeBase64Strict is run on
 * hand-made and generated input. Clip::decode is compared field by field with Clip::decodeDocument
 * over many altered encodings, and Clip::encoded is compared with json::write of toJson.
 */
#include "core/common/JsonSpan.h"
#include "core/clip/Clip.h"
#include "core/common/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace ostrel {
namespace {

// Source label given to Clip::fromText for the clips built in this file.
const QString source = QStringLiteral("テスト");

// Compares the stored bytes rather than the values, so -0.0 differs from 0.0 where operator==
// would call them equal; a sign of zero lost in decoding shows up here.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Decodes one byte string with Clip::decode and Clip::decodeDocument and requires the same
// outcome: either both fail with an equal error, or both succeed with equal fields, bit-equal
// timestamps and identical re-encoded bytes.
void expectSameAsReference(const QByteArray &json)
{
    // Only the first 200 bytes go into the trace, so failures on the large encodings built below
    // stay readable.
    SCOPED_TRACE(json.left(200).toStdString());
    const auto decoded = Clip::decode(json);
    const auto reference = Clip::decodeDocument(json);
    // ASSERT stops here when only one side succeeded, because dereferencing the other's value
    // below would be invalid.
    ASSERT_EQ(decoded.has_value(), reference.has_value());
    if (!decoded) {
        EXPECT_EQ(decoded.error(), reference.error());
        return;
    }
    // Fields are compared one at a time before the whole clip so that a failure names the field
    // that differs; the whole-clip comparison then covers the fields not listed.
    EXPECT_EQ(decoded->text, reference->text);
    EXPECT_EQ(decoded->representations, reference->representations);
    EXPECT_EQ(decoded->tags, reference->tags);
    EXPECT_EQ(decoded->originImage, reference->originImage);
    EXPECT_EQ(decoded->recognizedBlocks, reference->recognizedBlocks);
    EXPECT_EQ(*decoded, *reference);
    // Timestamps are also compared bit for bit because == treats -0 as equal to 0; the createdAt
    // "-0" variant below must keep its negative sign through both readers.
    EXPECT_TRUE(sameBits(decoded->createdAt.seconds, reference->createdAt.seconds));
    EXPECT_TRUE(sameBits(decoded->usedAt.seconds, reference->usedAt.seconds));
    // Equal re-encodings catch any divergence that the equality checks above cannot see.
    EXPECT_EQ(decoded->encoded(), reference->encoded());
}

// A clip's encoded bytes with one member's value replaced by raw JSON text.
QByteArray withMember(const QByteArray &encoded, const char *key, const QByteArray &rawValue)
{
    // Parses the compact encoding, sets the key to a placeholder string (adding the member if it
    // is absent), writes it compactly, then swaps the quoted placeholder for raw text; this lets a
    // value be spelled in ways QJsonDocument never writes, such as a repeated name or an invalid
    // escape.
    QJsonObject object = QJsonDocument::fromJson(encoded).object();
    object.insert(QLatin1String(key), QStringLiteral("@@"));
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // replace rewrites every occurrence, so the clip's own content must not contain the quoted
    // placeholder.
    return bytes.replace("\"@@\"", rawValue);
}

TEST(JsonSpan, ValuesAreThoseOfQJsonDocument)
{
    const QByteArray document
        = "\xEF\xBB\xBF {\"s\":\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u3042\\ud83d\\ude00\\u0000\", "
          "\"u\":\"\xE3\x81\x82\xF0\x9F\x98\x80\x7f\x01\","
          "\"n\":[0,-0,-0.0,1.5,-2e3,1E+2,9007199254740993,9223372036854775807,-9223372036854775808,"
          "18446744073709551616,0.1000000000000000055511151231257827021181583404541015625,1e-300,123456789012.5],"
          "\"b\":[true,false,null,{},[]],\"d\":1,\"d\":2}\r\n\t";
    JsonSpan span;
    ASSERT_TRUE(span.parse(document));
    const QJsonObject object = QJsonDocument::fromJson(document).object();
    ASSERT_FALSE(object.isEmpty());
    // root() is the index of the top-level object node; member() returns the index of a named
    // child node, or -1 if there is none.
    const int root = span.root();

    const int s = span.member(root, QLatin1StringView("s"));
    ASSERT_GE(s, 0);
    EXPECT_EQ(span.text(s), object.value(QStringLiteral("s")).toString());
    EXPECT_EQ(span.text(span.member(root, QLatin1StringView("u"))), object.value(QStringLiteral("u")).toString());

    const QJsonArray numbers = object.value(QStringLiteral("n")).toArray();
    const int n = span.member(root, QLatin1StringView("n"));
    // count is the number of array elements; the loop follows the first and next links until a
    // negative index, and each number must equal QJsonDocument's double bit for bit, so that both
    // "-0" and "-0.0" keep their sign and 9007199254740993 rounds the same way.
    ASSERT_EQ(span.node(n).count, numbers.size());
    qsizetype i = 0;
    for (int child = span.node(n).first; child >= 0; child = span.node(child).next, ++i) {
        EXPECT_TRUE(sameBits(span.node(child).number, numbers.at(i).toDouble())) << i;
    }
    const int d = span.member(root, QLatin1StringView("d"));
    EXPECT_EQ(span.node(d).number, 2); // the last of a repeated name, as QJsonObject keeps
    // An absent name gives -1, the same sentinel that ends a child walk.
    EXPECT_EQ(span.member(root, QLatin1StringView("missing")), -1);
}

TEST(JsonSpan, NeverTakesWhatQJsonDocumentRefuses)
{
    const char *documents[] = {
        "",
        " ",
        "1",
        "\"x\"",
        "null",
        "{",
        "}",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "[1,]",
        "[,1]",
        "{\"a\":1}x",
        "{\"a\":1}\v",
        "{\"a\":01}",
        "{\"a\":+1}",
        "{\"a\":1e}",
        "{\"a\":-}",
        "{\"a\":1e400}",
        "{\"a\":1e-400}",
        "{\"a\":tru}",
        "{\"a\":nul}",
        "{\"a\":\"\\u00g9\"}",
        "{\"a\":\"\xC0\xAF\"}",
        "{\"a\":\"\xED\xA0\x80\"}",
        "{\"a\":\"\xF4\x90\x80\x80\"}",
        "{\"a\":\"\xE3\x81\"}",
        "{\"a\":\"x}",
        "{'a':1}",
        "\xEF\xBB\xBF\xEF\xBB\xBF{}",
        "{\"a\":[1 2]}",
        "{\"a\" 1}",
        "{\"a\":1 \"b\":2}",
    };
    for (const char *text : documents) {
        const QByteArray bytes(text);
        QJsonParseError error;
        QJsonDocument::fromJson(bytes, &error);
        EXPECT_NE(error.error, QJsonParseError::NoError) << text; // the table holds refused documents only
        JsonSpan span;
        EXPECT_FALSE(span.parse(bytes)) << text;
    }
    // 1025 nested arrays are refused; deep.mid(1, 2048) removes one '[' and one ']', leaving 1024
    // levels, which pass. The same span object is reused after the refusal.
    QByteArray deep(1025, '[');
    deep += QByteArray(1025, ']');
    JsonSpan span;
    EXPECT_FALSE(span.parse(deep));
    EXPECT_TRUE(span.parse(deep.mid(1, 2048)));

    // Documents of very many values are left to QJsonDocument.
    QByteArray many = "[" + QByteArray("0,").repeated(JsonSpan::maxNodes) + "0]";
    // Here maxNodes + 1 zeros plus the array make maxNodes + 2 nodes, which are refused; below,
    // maxNodes - 1 zeros plus the array make exactly maxNodes, which pass.
    EXPECT_FALSE(span.parse(many));
    many = "[" + QByteArray("0,").repeated(JsonSpan::maxNodes - 2) + "0]";
    EXPECT_TRUE(span.parse(many));
}

// The scanner steps over plain runs 16 and 32 bytes at a time: an escape, a
// quote or a wide character read the same wherever it falls, block edges included.
TEST(JsonSpan, StringsReadTheSameWhereverAnEscapeOrAWideCharacterFalls)
{
    const QByteArray taken[] = {"\\/",  "\\\\/",    "\\\\",         "\\\"",    "\\/\\/",
                                "/\\/", "\xC3\xA9", "\xE6\x9D\xB1", "\\u3042", "\\/\xE6\x9D\xB1\\/"};
    const QByteArray refused[] = {"\xE3\x81", "\\q", "\xC0\xAF", "\x80"};
    // After the six-byte prefix {"s":" the piece starts at document offsets 6 through 76, which
    // covers every offset modulo 32 and modulo 16, and the string body always has 70 filler bytes
    // plus the piece.
    for (int at = 0; at <= 70; ++at) {
        const auto body
            = [at](const QByteArray &piece) { return QByteArray(at, 'A') + piece + QByteArray(70 - at, 'b'); };
        for (const QByteArray &piece : taken) {
            const QByteArray text = body(piece);
            const QByteArray document = "{\"s\":\"" + text + "\"}";
            SCOPED_TRACE(document.toStdString());
            JsonSpan span;
            ASSERT_TRUE(span.parse(document));
            const int s = span.member(span.root(), QLatin1StringView("s"));
            ASSERT_GE(s, 0);
            // size is the raw byte length of the string body as written, with escapes counted in
            // full, and escaped is true exactly when that body contains a backslash.
            EXPECT_EQ(span.node(s).size, text.size());
            EXPECT_EQ(span.node(s).escaped, text.contains('\\'));
            EXPECT_EQ(span.text(s), QJsonDocument::fromJson(document).object().value(QStringLiteral("s")).toString());
        }
        for (const QByteArray &piece : refused) {
            const QByteArray document = "{\"s\":\"" + body(piece) + "\"}";
            JsonSpan span;
            EXPECT_FALSE(span.parse(document)) << document.toStdString();
        }
    }
}

TEST(JsonSpan, Base64)
{
    // body is the raw JSON string content; escaped says whether it may contain backslash escapes;
    // bytes holds the decoded result, or nullopt when the input must be refused.
    struct Case {
        const char *body; // a JSON string body
        bool escaped;
        std::optional<QByteArray> bytes;
    };
    // Only the standard alphabet with correct padding is taken, with "\/" read as "/" when escaped
    // is set. Refused inputs: missing or excess padding, data after padding, nonzero bits past the
    // last byte, any other escape, an escape cut off at the end, a body that reaches a multiple of
    // four only by counting escape characters, and the URL-safe alphabet. An empty body gives an
    // empty array, not nullopt.
    const Case cases[] = {
        {"", false, QByteArray()},
        {"AA==", false, QByteArray(1, '\0')},
        {"AAE=", false, QByteArray("\0\1", 2)},
        {"+\\/8=", true, QByteArray("\xfb\xff", 2)},
        {"\\/\\/79\\/AAv", true, QByteArray("\xff\xfe\xfd\xfc\x00/", 6)},
        {"AA", false, std::nullopt},
        {"A===", false, std::nullopt},
        {"AA=A", false, std::nullopt},
        {"AA==AAAA", false, std::nullopt},
        {"AB==", false, std::nullopt}, // bits after the last byte: left to the slow path
        {"AAB=", false, std::nullopt},
        {"\\/", true, std::nullopt},
        {"AA\\u0041", true, std::nullopt},
        {"AAA\\", true, std::nullopt}, // an escape cut off at the end
        {"AA\\\\A", true, std::nullopt},
        {"AA\\/", true, std::nullopt}, // a multiple of four only with the escape
        {"-_-_", false, std::nullopt},
    };
    for (const Case &c : cases) {
        // The length passed is the raw byte count, including any escape backslashes.
        EXPECT_EQ(decodeBase64Strict(c.body, qsizetype(std::strlen(c.body)), c.escaped), c.bytes) << c.body;
    }
    // Long input through the whole-group path, with escapes at every offset.
    QByteArray bytes;
    // 3000 bytes encode to 4000 base64 characters, long enough to go through the whole-group path
    // many times.
    for (int i = 0; i < 3000; ++i)
        bytes.append(char(i * 7 + i / 251));
    // Every '/' becomes "\/", so escapes land at scattered offsets throughout the long input.
    const QByteArray escaped = bytes.toBase64().replace("/", "\\/");
    EXPECT_EQ(decodeBase64Strict(escaped.constData(), escaped.size(), true), bytes);
    // Lengths 0 to 199 cover every remainder of length modulo 3, and so every padding form, in
    // both plain and escaped spelling.
    for (qsizetype length = 0; length < 200; ++length) {
        const QByteArray plain = bytes.left(length).toBase64();
        ASSERT_EQ(decodeBase64Strict(plain.constData(), plain.size(), false), bytes.left(length)) << length;
        const QByteArray stored = QByteArray(plain).replace("/", "\\/");
        ASSERT_EQ(decodeBase64Strict(stored.constData(), stored.size(), true), bytes.left(length)) << length;
    }
    // A stray character anywhere, in whole-block or group-wise reading, refuses.
    const QByteArray plain = bytes.left(300).toBase64();
    // 300 bytes encode to 400 unpadded characters. Each position in turn gets each stray
    // character: '*' and '-' lie outside the alphabet, '\x80' is a non-ASCII byte, and '=' away
    // from the end is misplaced padding.
    for (qsizetype at = 0; at < plain.size(); ++at) {
        for (const char stray : {'*', '=', '\x80', '-'}) {
            QByteArray broken = plain;
            if (stray == '=' && at >= plain.size() - 2)
                continue; // a fill there can be valid
            broken[at] = stray;
            EXPECT_FALSE(decodeBase64Strict(broken.constData(), broken.size(), false)) << at << stray;
        }
    }
}

TEST(JsonSpan, DecodeGivesWhatQJsonDocumentGives)
{
    // The text mixes a newline, quotes, a backslash, a slash, wide characters and a control
    // character, which exercises escaping and multibyte output in both readers.
    Clip clip = Clip::fromText(QStringLiteral("line\n\"q\" \\ / ✓ 😀 \x01"), source);
    clip.representations.append(Representation{PasteboardType::png, QByteArray(5000, '\xff'), 1});
    clip.originImage = QByteArray("\x89PNG", 4);
    clip.origin = ClipOrigin::screenOCR;
    // -0.0 and 1e-300 in the bounds check that a signed zero and a tiny magnitude decode
    // identically on both paths.
    clip.recognizedBlocks = QList<RecognizedTextBlock>{{QStringLiteral("x"), 0.9f, QRectF(0.1, -0.0, 1, 1e-300)}};
    // An empty tag and a tag containing a slash must round-trip like any other tag.
    clip.tags = {QStringLiteral("a/b"), QString()};
    const QByteArray encoded = clip.encoded();
    expectSameAsReference(encoded);

    // Forms that the fast reader leaves to QJsonDocument, and faults it must not hide.
    const QByteArray variants[] = {
        "\xEF\xBB\xBF" + encoded,
        " \r\n" + encoded + "\t",
        withMember(encoded, "createdAt", "-0"),
        withMember(encoded, "createdAt", "-0.0"),
        withMember(encoded, "createdAt", "1."),
        withMember(encoded, "createdAt", ".5"),
        withMember(encoded, "createdAt", "1e-320"),
        withMember(encoded, "createdAt", "1e400"),
        withMember(encoded, "createdAt", "9223372036854775808"),
        withMember(encoded, "text", "\"\\q\\u00e9\""),
        withMember(encoded, "text", "\"\\ud800\""),
        withMember(encoded, "text", "\"\\udc00x\""),
        withMember(encoded, "text", "\"\\ud83d\\ude00\""),
        withMember(encoded, "text", "\"\xEF\xBB\xBFx\""),
        withMember(encoded, "text", "\"raw\x01\x1f\""),
        withMember(encoded, "text", "\"\xEF\xBB\xBF\\n\""),
        withMember(encoded, "text", "\"\\ufeffx\""),
        withMember(encoded, "text", "\"\xEF\xBB\xBF\xEF\xBB\xBFx\""),
        withMember(encoded, "kind", "\"\xEF\xBB\xBFtext\""),
        withMember(encoded, "originImage", "\"\xEF\xBB\xBF\x41\x41==\""),
        withMember(encoded, "representations",
                   "[{\"type\":\"t\",\"data\":\"AA==\",\"item\":4,\"\xEF\xBB\xBFitem\":5}]"),
        withMember(encoded, "kind", "\"te\\u0078t\""),
        withMember(encoded, "kind", "\"Text\""),
        withMember(encoded, "origin", "\"screen\\u004fCR\""),
        withMember(encoded, "origin", "null"),
        withMember(encoded, "originImage", "\"AB==\""),
        withMember(encoded, "originImage", "\"\\u0041A==\""),
        withMember(encoded, "originImage", "\"AA==\\n\""),
        withMember(encoded, "originImage", "null"),
        withMember(encoded, "isTemplate", "0"),
        withMember(encoded, "tags", "[\"\\u0061\",1]"),
        withMember(encoded, "recognizedBlocks", "[{\"text\":\"x\",\"confidence\":1e300,\"bounds\":[[0,0],[1,1]]}]"),
        withMember(encoded, "recognizedBlocks", "[{\"text\":\"x\",\"confidence\":0.5,\"bounds\":[[0,0],[1,1,1]]}]"),
        withMember(encoded, "recognizedBlocks", "[{\"text\":\"x\",\"confidence\":0.5,\"bounds\":[[-0,0],[1,1]]}]"),
        withMember(encoded, "representations", "[{\"type\":\"t\",\"data\":\"AA==\",\"item\":1.5}]"),
        withMember(encoded, "representations", "[{\"type\":\"t\",\"data\":\"AA==\",\"item\":2,\"item\":3}]"),
        withMember(encoded, "representations", "[{\"type\":\"t\",\"data\":\"AA==\",\"item\":1e12}]"),
        withMember(encoded, "representations", "[{\"type\":\"t\",\"data\":\"AA==\",\"\\u0069tem\":4}]"),
        withMember(encoded, "representations", "[{\"type\":\"t\",\"data\":\"AA==\",\"item\":4,\"\\u0069tem\":5}]"),
        withMember(encoded, "id", "\"e621e1f8-c36c-495a-93fc-0c247a3e6e5f\""),
        withMember(encoded, "id", "\"e621e1f8-c36c-495a-93fc-0c247a3e6e5\\u0066\""),
        withMember(encoded, "id", "\"{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}\""),
        withMember(encoded, "unknown", "[[[{\"\\q\":\"\\ud800\"}]]]"),
        "{\"id\":1," + encoded.mid(1),
        encoded.left(encoded.size() - 1),
        encoded + "x",
        "[" + encoded + "]",
    };
    // Each variant must give the same result on both paths, including the same error when it
    // fails. The variants cover a prefix or whitespace around the document, numbers at the edges
    // of the double and integer ranges, unknown or unpaired escapes, raw control bytes, a prefix
    // inside strings and names, an escaped or miscased kind, non-canonical base64, wrong types,
    // repeated or escaped member names, several id spellings, an unknown member holding bad
    // content, truncation, trailing junk and a wrapping array.
    for (const QByteArray &variant : variants)
        expectSameAsReference(variant);
}

// encoded() writes the clip directly; its bytes are those of the JSON object form.
TEST(ClipEncoding, WritesTheBytesOfTheJsonObjectForm)
{
    // The text holds control characters, DEL, and a lone 0xd800 unit followed by 'x', so encoded()
    // must write an unpaired surrogate exactly as json::write does.
    Clip clip = Clip::fromText(QString::fromUtf16(u"a\n\t\"q\"\\ / \x01\x1f\x7f ✓ 😀 \r\b\f\xd800x"), source);
    // Negative item numbers down to the int minimum, data containing '/' and high bytes, and empty
    // data exercise integer and base64 output.
    clip.representations.append(Representation{QStringLiteral("x/y"), QByteArray("\xfb\xff\x00/", 4), -7});
    clip.representations.append(Representation{PasteboardType::png, QByteArray(), std::numeric_limits<int>::min()});
    clip.name = QStringLiteral("名前");
    clip.tags = {QStringLiteral("a/b"), QString()};
    // Values at which number formatting often differs: both zeros, halves, a fraction with no
    // exact binary form, values at and beyond 2^53, ±2^63, 1e21, a tiny magnitude, infinity and
    // NaN.
    const double numbers[] = {0.0,
                              -0.0,
                              1.5,
                              -0.1,
                              1e15,
                              1e15 + 0.5,
                              9007199254740994.0,
                              9223372036854775808.0,
                              -9223372036854775808.0,
                              1e21,
                              1e-300,
                              123456789012.5,
                              std::numeric_limits<double>::infinity(),
                              std::nan("")};
    // Each number is written twice, first with originImage, origin and recognizedBlocks reset and
    // then with all three set; usedAt takes the negated value so both signs are covered.
    for (const double number : numbers) {
        clip.createdAt = Timestamp{number};
        clip.usedAt = Timestamp{-number};
        clip.originImage.reset();
        clip.origin.reset();
        clip.recognizedBlocks.reset();
        EXPECT_EQ(clip.encoded(), json::write(clip.toJson())) << number;
        clip.originImage = QByteArray("\x89PNG\xff\xff", 6);
        clip.origin = ClipOrigin::colorPicker;
        clip.recognizedBlocks = QList<RecognizedTextBlock>{
            {QStringLiteral("一行目"), float(number), QRectF(number, -number, 1e15, 0.30000000000000004)},
            {QString(), 1e-40f, QRectF(0, 0, 1, 1)}};
        EXPECT_EQ(clip.encoded(), json::write(clip.toJson())) << number;
    }
    // An empty list, as opposed to an unset optional, must also encode the same way.
    clip.recognizedBlocks = QList<RecognizedTextBlock>{};
    EXPECT_EQ(clip.encoded(), json::write(clip.toJson()));
}

} // namespace
} // namespace ostrel

/*
 * Checks that ClipText holds any QString or UTF-8 input with the value QString would give, and
 * that clips built from it act as plain values. One shared list of edge texts feeds both the
 * ClipText checks (conversions, comparisons, prefixes) and the clip checks (copies read on four
 * threads, round trips through decode and decodeDocument). Random byte mixes compare
 * ClipText::fromUtf8 and utf8::isValid against QString::fromUtf8, and a last test pins the title
 * rule for line breaks and long lines.
 */
#include "core/clip/Clip.h"

#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ostrel {
namespace {

const QString source = QStringLiteral("Terminal");

struct TextCase {
    const char *name;
    QString text;
};

// Texts at the edges of what UTF-8 holds as it is: surrogate pairs, lone
// surrogates (held as UTF-16), NUL, a leading U+FEFF (which QString::fromUtf8
// would drop), replacement characters, and large texts.
std::vector<TextCase> edgeTexts()
{
    QString large;
    const QString piece = QString::fromUtf16(u"amber falcon 東京の天気 😀 ");
    // Reserving all 32 Mi UTF-16 units up front spares the loop repeated growth of a very large
    // string.
    large.reserve(32 << 20);
    // A piece is added only while a whole piece still fits below 32 Mi units, so the text ends
    // just short of that length.
    while (large.size() < (32 << 20) - piece.size())
        large += piece;
    return {
        {"empty", QString()},
        {"ASCII", QStringLiteral("plain text\nsecond line")},
        {"Japanese", QString::fromUtf16(u"東京の天気は晴れ")},
        {"surrogate pair", QString::fromUtf16(u"emoji 😀 and 𝐁")},
        {"lone high surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")},
        {"lone low surrogate at the end", QStringLiteral("ab") + QChar(0xDC00)},
        {"reversed pair", QString(QChar(0xDC00)) + QChar(0xD800)},
        {"NUL inside", QString::fromUtf16(u"a\0b\0", 4)},
        {"leading U+FEFF", QString(QChar(0xFEFF)) + QStringLiteral("marked")},
        {"replacement character", QString::fromUtf16(u"\uFFFD\uFFFD")},
        {"largest code point", QString::fromUcs4(U"\U0010FFFF")},
        {"32 MiB of mixed text", large},
    };
}

TEST(ClipText, KeepsEveryTextsValue)
{
    for (const TextCase &c : edgeTexts()) {
        SCOPED_TRACE(c.name);
        const ClipText text(c.text);
        EXPECT_TRUE(text.toString() == c.text);
        EXPECT_TRUE(QString(text) == c.text);
        EXPECT_TRUE(text == c.text);
        EXPECT_TRUE(text == ClipText(c.text));
        EXPECT_EQ(text.isEmpty(), c.text.isEmpty());
        EXPECT_TRUE(text.utf8() == c.text.toUtf8());
        EXPECT_EQ(text.utf8Size(), c.text.toUtf8().size());
        EXPECT_FALSE(text == c.text + QStringLiteral("x"));
        EXPECT_FALSE(ClipText(c.text + QStringLiteral("x")) == text);
        // prefix may return more units than asked, but it must be a true start of the text and at
        // least min(units, size) long; for the 3-unit text "ab" plus a lone low surrogate, asking
        // for 1000 allows exactly 3.
        for (const qsizetype units : {0, 1, 2, 3, 7, 1000}) {
            const QString start = text.prefix(units);
            EXPECT_TRUE(c.text.left(start.size()) == start) << units;
            EXPECT_GE(start.size(), std::min(units, c.text.size())) << units;
        }
    }
    // A lone surrogate is written as "?" in UTF-8, yet the texts stay apart.
    const QString lone = QStringLiteral("a") + QChar(0xD800);
    // A text with a lone surrogate must be kept as UTF-16, since its UTF-8 form turns the
    // surrogate into "?" and would lose it.
    EXPECT_TRUE(ClipText(lone).isHeldAsUtf16());
    EXPECT_FALSE(ClipText(lone) == ClipText(QStringLiteral("a?")));
    EXPECT_FALSE(ClipText(QStringLiteral("a?")) == lone);
    EXPECT_TRUE(ClipText(lone).utf8() == QByteArray("a?"));
}

// Bytes read from a record or the pasteboard: valid UTF-8 is held as it is,
// anything else as QString::fromUtf8 reads it.
TEST(ClipText, ReadsUtf8AsQStringDoes)
{
    // A fixed seed keeps the 3000 random byte mixes the same on every run.
    QRandomGenerator random(20261215);
    const QByteArray pieces[] = {"a",
                                 "\x7f",
                                 "\xc3\xa9",
                                 "\xe6\x9d\xb1",
                                 "\xf0\x9f\x98\x80",
                                 "\xc0\xaf",
                                 "\xe0\x80\xaf",
                                 "\xed\xa0\x80",
                                 "\xf4\x90\x80\x80",
                                 "\xf8\x88\x80\x80\x80",
                                 "\x80",
                                 "\xbf",
                                 "\xc3",
                                 "\xe6\x9d",
                                 "\xf0\x9f\x98",
                                 "\xff",
                                 QByteArray("\0", 1)};
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        // Counts run from 0 to 11 pieces, so the empty input is covered too.
        const int count = random.bounded(12);
        for (int i = 0; i < count; ++i)
            bytes += pieces[random.bounded(int(std::size(pieces)))];
        const QString expected = QString::fromUtf8(bytes);
        // Validity is computed rather than listed: bytes count as valid exactly when
        // QString::fromUtf8 followed by toUtf8 gives them back unchanged, and utf8::isValid must
        // agree.
        const bool roundTrips = expected.toUtf8() == bytes;
        EXPECT_EQ(utf8::isValid(bytes), roundTrips) << bytes.toHex().toStdString();
        const ClipText text = ClipText::fromUtf8(bytes);
        EXPECT_TRUE(text.toString() == expected) << bytes.toHex().toStdString();
        EXPECT_TRUE(text.utf8() == expected.toUtf8()) << bytes.toHex().toStdString();
        // Text read from bytes is never expected to be held as UTF-16, even when the bytes were
        // invalid.
        EXPECT_EQ(text.isHeldAsUtf16(), false);
    }
    EXPECT_TRUE(utf8::isAscii(QByteArray(100, 'a')));
    EXPECT_FALSE(utf8::isAscii(QByteArray(100, 'a') + "\xc3\xa9"));
}

// A clip with such a text behaves as a value: copies read on other threads give
// the same bytes, fingerprint and JSON, a record round trip keeps it, and the
// plain-text body shares the text's bytes.
TEST(ClipText, ClipsHoldingUtf8AreValues)
{
    for (const TextCase &c : edgeTexts()) {
        SCOPED_TRACE(c.name);
        const Clip clip = Clip::fromText(c.text, source);
        EXPECT_TRUE(clip.text == c.text);
        // byteCount is expected to be twice the UTF-8 size, so "plain text\nsecond line" with 22
        // bytes gives 44.
        EXPECT_EQ(clip.byteCount(), 2 * c.text.toUtf8().size());
        ASSERT_EQ(clip.representations.size(), 1);
        EXPECT_TRUE(clip.representations[0].data.isHeldAsText());
        EXPECT_TRUE(clip.representations[0].data.bytes() == c.text.toUtf8());
        EXPECT_EQ(clip.toJson().value(QStringLiteral("text")).toString(), QJsonValue(c.text).toString());

        const QString fingerprint = clip.fingerprint();
        const QByteArray encoded = clip.encoded();
        std::vector<std::thread> threads;
        // Results are ints rather than a std::vector<bool>, whose packed bits would make the
        // threads' writes to neighbouring slots a data race; each thread writes only its own slot,
        // and every join comes before the read.
        std::vector<int> agreed(4, 0);
        for (int t = 0; t < 4; ++t) {
            // Each thread reads its own copy of the clip, made when the lambda is created, and
            // compares it with the original captured by reference.
            threads.emplace_back([&, t, copy = clip] {
                agreed[t] = copy.fingerprint() == fingerprint && copy.encoded() == encoded && copy == clip
                    && copy.text.toString() == c.text;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(agreed, std::vector<int>(4, 1));

        for (const Result<Clip> &decoded : {Clip::decode(encoded), Clip::decodeDocument(encoded)}) {
            ASSERT_TRUE(decoded.has_value());
            // The record holds the UTF-8, where a lone surrogate is "?".
            EXPECT_TRUE(decoded->text.utf8() == c.text.toUtf8());
            // Only a text held as UTF-16 comes back different, because the record stores "?" for
            // its lone surrogates; fingerprint, byteCount and encoding must still match the
            // original.
            EXPECT_EQ(decoded->text == c.text, !clip.text.isHeldAsUtf16());
            EXPECT_EQ(decoded->text.isHeldAsUtf16(), false);
            EXPECT_EQ(decoded->fingerprint(), fingerprint);
            EXPECT_EQ(decoded->byteCount(), clip.byteCount());
            EXPECT_EQ(decoded->encoded(), encoded);
            EXPECT_TRUE(decoded->representations[0].data.isHeldAsText());
            if (!clip.text.isHeldAsUtf16()) {
                EXPECT_TRUE(*decoded == clip);
            }
        }
    }
}

// A title converts only the start of a long text, and is the same line as before.
TEST(ClipText, TitleIsTheFirstNonEmptyLine)
{
    struct Case {
        QString text;
        QString title;
    };
    // A 5000-unit line and 3000 leading breaks make long inputs for a title taken from the start
    // of the text; the expected titles show the line itself is never shortened, e.g. two long
    // lines joined give a 10000-unit title.
    const QString longLine(5000, QLatin1Char('x'));
    const QString breaks(3000, QLatin1Char('\n'));
    const Case cases[] = {
        {QStringLiteral("first\nsecond"), QStringLiteral("first")},
        {QStringLiteral("\n\r\n  spaced \nnext"), QStringLiteral("  spaced ")},
        {breaks + QStringLiteral("late"), QStringLiteral("late")},
        {longLine + QStringLiteral("\nrest"), longLine},
        {longLine + longLine, longLine + longLine},
        {QString::fromUtf16(u"東京\u2028大阪"), QString::fromUtf16(u"東京")},
        {breaks + QString::fromUtf16(u"東京") + longLine, QString::fromUtf16(u"東京") + longLine},
    };
    for (const Case &c : cases) {
        const Clip clip = Clip::fromText(c.text, source);
        EXPECT_EQ(clip.title(), c.title) << c.text.left(20).toStdString();
    }
}

} // namespace
} // namespace ostrel

/*
 * Tests text helpers that follow Unicode rules rather than ASCII or UTF-16 code units. They cover
 * the White_Space property, strict UTF-8 decoding, trimming and splitting on that white space, and
 * splitting at every line-break character. They also cover counting and cutting by grapheme
 * cluster, UTF-8 length without encoding, and code-point comparison after canonical equivalence.
 * Cases sit in tables, and each failure is labelled with its code unit, name or text.
 */
#include "core/common/Text.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(Text, WhiteSpaceIsTheUnicodeProperty)
{
    // Includes NEL, no-break space, the Unicode space range and the ideographic space, which an
    // ASCII check would miss.
    const char16_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                               0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char16_t c : spaces)
        EXPECT_TRUE(text::isWhiteSpace(QChar(c))) << int(c);
    // Zero-width and format characters, the byte-order mark, 0x1C, 0x1F and an ideographic comma
    // are not white space.
    const char16_t others[] = {u'a', 0x00, 0x1C, 0x1F, 0x180E, 0x200B, 0x2060, 0xFEFF, 0x3001};
    for (char16_t c : others)
        EXPECT_FALSE(text::isWhiteSpace(QChar(c))) << int(c);
}

TEST(Text, StrictUtf8AcceptsOnlyWellFormedBytes)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<QString> expected;
    };
    // Any malformed sequence, Latin-1 included, gives nullopt instead of replacement characters.
    // Empty input gives an empty string.
    const Case cases[] = {
        {"empty", QByteArray(), QString()},
        {"ASCII", QByteArray("abc"), QStringLiteral("abc")},
        {"multibyte", QByteArray("\xE3\x81\x82\xF0\x9F\x98\x80"), QString::fromUtf16(u"\u3042\U0001F600")},
        {"leading byte-order mark dropped",
         QByteArray("\xEF\xBB\xBF"
                    "a"),
         QStringLiteral("a")},
        {"stray continuation byte", QByteArray("a\x80"), std::nullopt},
        {"overlong encoding", QByteArray("\xC0\xAF"), std::nullopt},
        {"encoded surrogate", QByteArray("\xED\xA0\x80"), std::nullopt},
        {"sequence cut short at the end", QByteArray("a\xE3\x81"), std::nullopt},
        {"Latin-1", QByteArray("caf\xE9"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(text::strictUtf8(c.bytes), c.expected) << c.name;
}

TEST(Text, TrimAndSplit)
{
    EXPECT_EQ(text::trimmed(QString::fromUtf16(u"\u3000\u0085 a b\u2028\n")), QStringLiteral("a b"));
    EXPECT_EQ(text::trimmed(QStringLiteral(" \n ")), QString());
    EXPECT_EQ(text::trimmed(QString()), QString());
    // A run of mixed white space counts as one separator, and leading or trailing runs produce no
    // empty pieces.
    EXPECT_EQ(text::splitAtWhiteSpace(QString::fromUtf16(u"  a\u3000\u3000bc\td\u00A0 ")),
              (QStringList{QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral("d")}));
    EXPECT_TRUE(text::splitAtWhiteSpace(u" \u3000").isEmpty());
}

TEST(Text, Lines)
{
    // CR LF counts as one break, while VT, FF, NEL and the line and paragraph separators also
    // split. Empty lines are dropped, but spaces inside a line stay.
    EXPECT_EQ(text::nonEmptyLines(QString::fromUtf16(u"\r\na\rb\u000Bc\u000Cd\u0085e\u2028f\u2029g\n\n h ")),
              (QStringList{"a", "b", "c", "d", "e", "f", "g", " h "}));
    // The first non-empty line keeps its leading spaces, and a text of breaks only gives an empty
    // string.
    EXPECT_EQ(text::firstNonEmptyLine(u"\n\n  x\ny"), QStringLiteral("  x"));
    EXPECT_EQ(text::firstNonEmptyLine(u"\n\r\n"), QString());
}

TEST(Text, Graphemes)
{
    struct Case {
        const char16_t *text;
        qsizetype count;
        const char16_t *firstTwo;
    };
    // firstTwo is the text cut to two graphemes. An accented e, a joined family emoji, a flag pair
    // and CR LF each count as one.
    const Case cases[] = {
        {u"", 0, u""},
        {u"abc", 3, u"ab"},
        {u"e\u0301x", 2, u"e\u0301x"},
        {u"👨‍👩‍👧x", 2, u"👨‍👩‍👧x"},
        {u"🇯🇵🇺🇸!", 3, u"🇯🇵🇺🇸"},
        {u"\r\nx", 2, u"\r\nx"},
        {u"が", 1, u"が"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(text::graphemeCount(text), c.count) << text.toStdString();
        EXPECT_EQ(text::truncatedToGraphemes(text, 2), QString::fromUtf16(c.firstTwo)) << text.toStdString();
    }
    // Zero graphemes give an empty string, and a count past the end returns the whole text.
    EXPECT_EQ(text::truncatedToGraphemes(QStringLiteral("abc"), 0), QString());
    EXPECT_EQ(text::truncatedToGraphemes(QStringLiteral("abc"), 10), QStringLiteral("abc"));
}

TEST(Text, Utf8Length)
{
    // Each sample's expected length is its encoded size. The samples mix one- to four-byte code
    // points and the boundaries U+07FF, U+0800, U+FFFF and U+10FFFF.
    const QString samples[] = {
        QString(),
        QStringLiteral("ascii"),
        QString::fromUtf16(u"é日本😀\u0800\u07FF\uFFFF\U0010FFFF"),
        QString(1000, QChar(0x3042)) + QStringLiteral("x"),
        QString::fromUtf16(u"aé日😀").repeated(50000), // spans several counting blocks
    };
    for (const QString &sample : samples)
        EXPECT_EQ(text::utf8Length(sample), sample.toUtf8().size()) << sample.toStdString();
    // Lone surrogates count as what toUtf8 writes for them.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("a") + QString(QChar(0xDC00));
    EXPECT_EQ(text::utf8Length(lone), lone.toUtf8().size());
}

TEST(Text, CodePointOrder)
{
    struct Case {
        const char16_t *a;
        const char16_t *b;
        int sign;
    };
    // sign is the expected sign of the comparison, not its magnitude.
    const Case cases[] = {
        {u"a", u"b", -1},
        {u"B", u"a", -1},
        {u"", u"a", -1},
        {u"ab", u"a", 1},
        {u"\uFF5E", u"😀", -1}, // UTF-16 units would put the surrogate first
        {u"\uE000", u"\U00010000", -1},
        {u"e\u0301", u"\u00E9", 0}, // canonical equivalents
        {u"\u00E9", u"f", 1},
    };
    for (const Case &c : cases) {
        const int result = text::compareCanonical(QString::fromUtf16(c.a), QString::fromUtf16(c.b));
        // (result > 0) - (result < 0) reduces any int to -1, 0 or 1; for example, -7 gives 0 - 1 =
        // -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << QString::fromUtf16(c.a).toStdString();
    }
}

} // namespace
} // namespace ostrel

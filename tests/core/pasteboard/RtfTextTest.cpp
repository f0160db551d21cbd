/*
 * Table-driven tests for RtfText::plainText, which turns RTF bytes into plain text or an error.
 * Each RtfCase pairs input bytes with the expected text, and all cases run through one
 * parameterised test. Separate tests check that non-RTF input is refused, that nesting is bounded
 * by RtfText::maxDepth, that malformed input still ends with a value, and that a long document
 * converts whole.
 */
#include "core/pasteboard/RtfText.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// One table row. Its name also becomes the gtest case name, so it must be unique and hold only
// letters, digits and underscores.
struct RtfCase {
    const char *name;
    QByteArray rtf;
    QString text;
};

// gtest finds this through argument lookup, so failure messages show the case name instead of
// dumping the raw bytes.
void PrintTo(const RtfCase &c, std::ostream *os) { *os << c.name; }

class RtfTextTable : public ::testing::TestWithParam<RtfCase> {};

TEST_P(RtfTextTable, GivesThePlainText)
{
    const Result<QString> text = RtfText::plainText(GetParam().rtf);
    // ASSERT rather than EXPECT, so that *text below is only read when a value exists.
    ASSERT_TRUE(text.has_value()) << text.error().code;
    EXPECT_EQ(*text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfTextTable,
    ::testing::Values(
        // What the system text editor writes for two styled lines.
        RtfCase{"editor_document",
                "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2709\n\\cocoatextscaling0\\cocoaplatform0{"
                "\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                "{\\colortbl;\\red255\\green255\\blue255;}\n{\\*\\expandedcolortbl;;}\n"
                "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
                "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n\n\\f0\\fs24 \\cf0 First line\\\n\\b "
                "Second\\b0  line}",
                "First line\nSecond line"},
        RtfCase{"par_line_tab", "{\\rtf1 a\\par b\\line c\\tab d}", "a\nb\nc\td"},
        RtfCase{"escaped_braces_and_backslash", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
        RtfCase{"cp1252_hex_bytes", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'93q\\'94}", u"café “q”"_qs},
        RtfCase{"cp932_hex_bytes_with_literal_trail_byte", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'83e}", u"あテ"_qs},
        RtfCase{"font_charset_selects_shift_jis",
                "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times;}{\\f1\\fnil\\fcharset128 "
                "MS Gothic;}}"
                "\\f0 A\\'e9 {\\f1 \\'93\\'fa\\'96\\'7b}\\'e9}",
                u"Aé 日本é"_qs},
        RtfCase{"unicode_with_default_fallback", "{\\rtf1 \\u12354?\\u-3913 ?x}", u"あ\uF0B7x"_qs},
        RtfCase{"unicode_skips_uc_fallback_units", "{\\rtf1\\uc2 \\u26085\\'93\\'fa\\u26412\\'96\\'7b!}", u"日本!"_qs},
        RtfCase{"uc0_skips_nothing", "{\\rtf1\\uc0 \\u26085 x}", u"日x"_qs},
        RtfCase{"surrogate_pair", "{\\rtf1\\uc0 \\u-10179\\u-8704 }", u"😀"_qs},
        RtfCase{"lone_surrogate_replaced", "{\\rtf1\\uc0 \\u-10179 x}", u"\uFFFDx"_qs},
        RtfCase{"uc_is_scoped_to_its_group", "{\\rtf1 {\\uc0 \\u26085}\\u26412?}", u"日本"_qs},
        RtfCase{"skipped_destinations",
                "{\\rtf1{\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 Normal;}}{\\*\\generator Word;}"
                "{\\header H}{\\pict\\pngblip 89504e47}Body}",
                "Body"},
        RtfCase{"field_result_kept_instruction_dropped",
                "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"https://x.test\"}}{\\fldrslt{link}}}}", "link"},
        RtfCase{"binary_data_skipped", "{\\rtf1 a{\\pict\\bin4 }}}}b}c}", "ac"},
        RtfCase{"bin_outside_a_picture", QByteArray("{\\rtf1 a\\bin3 {}\\b}"), "ab"},
        RtfCase{"symbols", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~\\_}",
                u"—–•‘’“”\u00A0\u2011"_qs},
        RtfCase{"table_cells", "{\\rtf1 \\trowd a\\cell b\\cell\\row c}", "a\tb\t\nc"},
        RtfCase{"backslash_newline_is_a_paragraph", "{\\rtf1 a\\\nb}", "a\nb"},
        RtfCase{"unbalanced_end_keeps_the_text", "{\\rtf1 {\\b open", "open"},
        RtfCase{"leading_whitespace", "  \n{\\rtf1 x}", "x"},
        RtfCase{"text_after_the_document_is_ignored", "{\\rtf1 x}y", "x"},
        RtfCase{"mac_code_page", "{\\rtf1\\mac caf\\'8e}", u"café"_qs}),
    [](const ::testing::TestParamInfo<RtfCase> &test) { return std::string(test.param.name); });

TEST(RtfText, RefusesWhatIsNotRtf)
{
    // Empty input, text without a brace, a header cut short, and a group opening with a different
    // control word must all fail.
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("plain text"), QByteArray("{\\rt"), QByteArray("{\\html x}")})
        EXPECT_FALSE(RtfText::plainText(bytes).has_value()) << bytes.constData();
}

TEST(RtfText, RefusesNestingBeyondTheDepthLimit)
{
    // Counting the outer brace, x sits maxDepth + 2 groups deep here and maxDepth − 1 deep in fine
    // below. The first must fail and the second must keep its text.
    const QByteArray deep
        = "{\\rtf1 " + QByteArray(RtfText::maxDepth + 1, '{') + "x" + QByteArray(RtfText::maxDepth + 1, '}') + "}";
    EXPECT_FALSE(RtfText::plainText(deep).has_value());
    const QByteArray fine
        = "{\\rtf1 " + QByteArray(RtfText::maxDepth - 2, '{') + "x" + QByteArray(RtfText::maxDepth - 2, '}') + "}";
    EXPECT_EQ(RtfText::plainText(fine).value_or(QString()), QStringLiteral("x"));
}

TEST(RtfText, HostileInputsEndWithoutCrashing)
{
    // Truncated escapes, huge parameters and a \bin past the end.
    for (const QByteArray &bytes :
         {QByteArray("{\\rtf1 \\'"), QByteArray("{\\rtf1 \\'4"), QByteArray("{\\rtf1 \\u"),
          QByteArray("{\\rtf1 \\u99999999999999999 x}"), QByteArray("{\\rtf1 \\uc999999999 \\u65 abc}"),
          QByteArray("{\\rtf1 \\bin999999999 abc"), QByteArray("{\\rtf1 \\bin-5 x}"),
          QByteArray("{\\rtf1 \\ansicpg999999 \\'e9}"), QByteArray("{\\rtf1 \\") + QByteArray(100, 'a'),
          QByteArray("{\\rtf1 \0x}", 10)}) {
        // Every input has a valid header, so each must still give a value. Bad escapes,
        // overflowing numbers, an unknown code page and an embedded NUL (kept by the explicit
        // length 10) are expected to be absorbed rather than reported.
        EXPECT_TRUE(RtfText::plainText(bytes).has_value()) << bytes.constData();
    }
}

TEST(RtfText, LongDocumentsConvertWhole)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    // Each repetition adds one \par, so the text must hold exactly 20,000 newlines, and \'e9 under
    // \ansi must decode to é.
    for (int i = 0; i < 20000; ++i)
        rtf += "line \\'e9\\par ";
    rtf += "}";
    const Result<QString> text = RtfText::plainText(rtf);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->count(u'\n'), 20000);
    EXPECT_TRUE(text->startsWith(u"line é\n"_qs));
}

} // namespace

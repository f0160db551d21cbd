/*
 * Tests LinkMetadataParser::parse on small HTML snippets. The cases cover which title, Open Graph
 * title, description and image it extracts, how it chooses the character set from the header, a
 * meta tag or a byte order mark, and how it limits what it keeps. Each table-driven test runs
 * every case under SCOPED_TRACE, so a failure names its case. Cases compare either the whole
 * LinkPageInfo or only its title, and all of them share one base address that relative image links
 * resolve against.
 */
#include "platform/linkmeta/LinkMetadataParser.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

const QUrl base(QStringLiteral("https://example.org/articles/1"));

TEST(LinkMetadataParser, ReadsTitleAndOpenGraphTags)
{
    struct Case {
        const char *name;
        QByteArray html;
        // The Content-Type header value handed to the parser; empty when the case gives no header.
        QByteArray contentType;
        LinkPageInfo expected; // url is always `base`
    };
    // Builds an expected LinkPageInfo with url set to base. An empty image string gives a
    // default-constructed QUrl, the form expected when no usable image was found.
    auto info = [](QString title, QString og, QString description, QString image) {
        LinkPageInfo i;
        i.url = base;
        i.title = title;
        i.ogTitle = og;
        i.description = description;
        i.imageURL = image.isEmpty() ? QUrl() : QUrl(image);
        return i;
    };
    // The cases cover these rules. Title whitespace collapses, so " Page \n title " becomes "Page
    // title". Named, hex and decimal references decode. Attributes may be double-quoted,
    // single-quoted or bare, and tags upper-case. og:description beats the description meta, and
    // the first of each field wins. Script, style and comment text is skipped, and reading stops
    // at </head> or <body>. Non-web image schemes are dropped, and a protocol-relative secure_url
    // takes https from base. Unterminated markup stays literal. Out-of-range references become
    // U+FFFD, while unknown or unterminated named ones stay as written.
    const Case cases[] = {
        {"everything",
         "<!doctype html><html><head><meta charset=utf-8><title> Page \n title </title>"
         "<meta property=\"og:title\" content=\"OG &amp; title\">"
         "<meta property='og:description' content='説明 &#x263A; &#9731;'>"
         "<meta property=og:image content=/img/a.png></head><body></body></html>",
         "text/html", info("Page title", "OG & title", QStringLiteral("説明 ☺ ☃"), "https://example.org/img/a.png")},
        {"description meta as fallback, upper-case tags",
         "<HTML><HEAD><TITLE>T</TITLE><META NAME=\"Description\" "
         "CONTENT=\"plain\"></HEAD>",
         "", info("T", "", "plain", "")},
        {"og description wins over the meta",
         "<meta name=description content=plain><meta property=og:description "
         "content=og>",
         "", info("", "", "og", "")},
        {"first of each kept",
         "<title>one</title><title>two</title><meta property=og:title content=a>"
         "<meta property=og:title content=b>",
         "", info("one", "a", "", "")},
        {"scripts, styles and comments hide nothing",
         "<script>var s = '<title>fake</title>'; if (a<b) {}</script><style>p{}</style>"
         "<!-- <meta property=og:title content=hidden> --><title>real</title>",
         "", info("real", "", "", "")},
        {"nothing after the head", "<head><title>t</title></head><meta property=og:title content=late>", "",
         info("t", "", "", "")},
        {"nothing from the body", "<title>t</title><body><meta property=og:title content=late>", "",
         info("t", "", "", "")},
        {"image addresses that are not web addresses",
         "<meta property=og:image content=\"javascript:alert(1)\">"
         "<meta property=og:image content=\"data:image/png;base64,AA\">",
         "", info("", "", "", "")},
        {"secure image url", "<meta property=og:image:secure_url content=\"//cdn.example.net/x.jpg\">", "",
         info("", "", "", "https://cdn.example.net/x.jpg")},
        {"broken markup", "<title>unterminated <meta content=\"x", "",
         info("unterminated <meta content=\"x", "", "", "")},
        {"invalid character references", "<title>&#0;&#xD800;&#x110000;&bogus;&amp</title>", "",
         info(QStringLiteral("\uFFFD\uFFFD\uFFFD&bogus;&amp"), "", "", "")},
        {"empty", "", "", info("", "", "", "")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Whole-struct equality, so every field a case leaves empty must also come back empty.
        EXPECT_EQ(LinkMetadataParser::parse(c.html, c.contentType, base), c.expected);
    }
}

TEST(LinkMetadataParser, DecodesTheDeclaredCharset)
{
    // "日本" in Shift_JIS and in EUC-JP; "é" in Latin-1.
    const QByteArray sjis("\x93\xfa\x96\x7b");
    const QByteArray eucjp("\xc6\xfc\xcb\xdc");
    struct Case {
        const char *name;
        QByteArray html;
        QByteArray contentType;
        QString title;
    };
    // "header wins over meta" holds Shift_JIS bytes under an euc-jp meta, so it passes only if the
    // header is used. The byte order mark case sends UTF-8 text under a shift_jis header, so the
    // mark must override the header. Unknown or malformed charset names fall back to UTF-8.
    const Case cases[] = {
        {"header", "<title>" + sjis + "</title>", "text/html; charset=Shift_JIS", QStringLiteral("日本")},
        {"quoted header", "<title>" + eucjp + "</title>", "text/html; charset=\"EUC-JP\"", QStringLiteral("日本")},
        {"meta charset", "<meta charset=\"shift_jis\"><title>" + sjis + "</title>", "text/html",
         QStringLiteral("日本")},
        {"http-equiv",
         "<meta http-equiv=Content-Type content=\"text/html; charset=euc-jp\"><title>" + eucjp + "</title>", "",
         QStringLiteral("日本")},
        {"header wins over meta", "<meta charset=euc-jp><title>" + sjis + "</title>", "text/html;charset=shift_jis",
         QStringLiteral("日本")},
        {"latin-1", "<title>caf\xe9</title>", "text/html; charset=ISO-8859-1", QStringLiteral("café")},
        {"default UTF-8", "<title>日本</title>", "text/html", QStringLiteral("日本")},
        {"unknown charset reads as UTF-8", "<title>日本</title>", "text/html; charset=x-nonsense",
         QStringLiteral("日本")},
        {"a charset name that is not a name", "<title>日本</title>", "text/html; charset=\"utf-8; rm -rf\"",
         QStringLiteral("日本")},
        {"byte order mark", "\xEF\xBB\xBF<title>日本</title>", "text/html; charset=shift_jis", QStringLiteral("日本")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the title is compared, since the charset alone decides how it decodes.
        EXPECT_EQ(LinkMetadataParser::parse(c.html, c.contentType, base).title, c.title);
    }
}

TEST(LinkMetadataParser, BoundsWhatItKeeps)
{
    // 100,000 bytes, so the title must come back cut to exactly fieldLimit UTF-16 units.
    const QByteArray longTitle(100'000, 'a');
    const LinkPageInfo info = LinkMetadataParser::parse("<title>" + longTitle + "</title>", "text/html", base);
    EXPECT_EQ(info.title.size(), LinkMetadataParser::fieldLimit);

    // A surrogate pair is never cut in half.
    QByteArray emoji;
    // Each emoji is four UTF-8 bytes and two UTF-16 units, so 3000 of them make 6000 units. If the
    // cut lands between the halves of a pair, the lone high half must be dropped.
    for (int i = 0; i < 3000; ++i)
        emoji += "😀";
    const LinkPageInfo cut = LinkMetadataParser::parse("<title>" + emoji + "</title>", "", base);
    ASSERT_FALSE(cut.title.isEmpty());
    EXPECT_FALSE(cut.title.back().isHighSurrogate());

    // Only the first bytes are read.
    const QByteArray late = QByteArray(LinkMetadataParser::scanLimit, ' ') + "<title>late</title>";
    EXPECT_TRUE(LinkMetadataParser::parse(late, "", base).title.isEmpty());
}

} // namespace
} // namespace ostrel::test

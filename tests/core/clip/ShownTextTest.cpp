/*
 * Checks how HTML and clipboard flavours become visible text. HtmlText::plainText turns an HTML
 * byte payload into the text a browser would render. Clip::shownText, title, displayTitle and
 * matches fall back on the text of the clip's flavours when the clip has no text of its own. The
 * first test is a table whose case name is traced, so a failure names its case. The second test
 * builds clips through withRepresentations.
 */
#include "core/clip/Clip.h"
#include "core/clip/HtmlText.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

TEST(HtmlText, GivesTheTextABrowserWouldGive)
{
    struct Case {
        const char *name;
        QByteArray html;
        QString text;
    };
    // A named reference that is not decoded, here &eacute;, stays as written. A numeric reference
    // to zero, to a surrogate or beyond the code-point range becomes U+FFFD. An unclosed comment
    // or script drops everything after it, and invalid UTF-8 bytes become U+FFFD.
    const Case cases[] = {
        {"plain fragment", "<span style=\"color:red\">Hello</span> <b>world</b>", u"Hello world"_qs},
        {"browser fragment", "<meta charset='utf-8'><!--StartFragment--><p>One</p><p>Two</p><!--EndFragment-->",
         u"One\n\nTwo"_qs},
        {"line breaks", "a<br>b<br/><br>c", u"a\nb\n\nc"_qs},
        {"white space collapses", "  a \n\t b  ", u"a b"_qs},
        {"list", "<ul>\n<li>一</li>\n<li>二</li>\n</ul>", u"一\n二"_qs},
        {"table", "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th><td>d</td></tr></table>", u"a\tb\nc\td"_qs},
        {"pre keeps spaces", "<pre>  x\n    y</pre>z", u"  x\n    y\nz"_qs},
        {"references", "&lt;a&gt; &amp; &quot;q&quot; &#x41;&#66; &#128512; caf&eacute;",
         u"<a> & \"q\" AB 😀 caf&eacute;"_qs},
        {"invalid references", "&#0; &#xD800; &#99999999;", u"\uFFFD \uFFFD \uFFFD"_qs},
        {"left-out contents",
         "<html><head><title>T</title><style>p{}</style></head><body><script>if (a<b) x='</p>';</script>Body"
         "<template><p>no</p></template></body></html>",
         u"Body"_qs},
        {"attribute with >", "<a title=\"a>b\" href='x'>link</a>", u"link"_qs},
        {"lone <", "1 < 2 <3", u"1 < 2 <3"_qs},
        {"nbsp keeps a space", "a&nbsp;&nbsp;b", u"a  b"_qs},
        {"unclosed comment", "a<!-- b", u"a"_qs},
        {"unclosed script", "a<script>b", u"a"_qs},
        {"not utf-8", "caf\xe9", u"caf\uFFFD"_qs},
        {"empty", "", QString()},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE attaches the case name to any failure raised inside this loop pass.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlText::plainText(c.html), c.text);
    }
}

// Starts from a text clip so the other fields get whatever fromText sets, then replaces the
// flavour list. With the default empty text, the clip has no text of its own.
Clip withRepresentations(QList<Representation> representations, const QString &text = QString())
{
    Clip clip = Clip::fromText(text, QStringLiteral("test"));
    clip.representations = std::move(representations);
    return clip;
}

// A clip without text of its own shows the text its flavours hold; the clip is
// not changed, and a clip with text shows its text.
TEST(ClipShownText, ShowsWhatTheFlavoursHoldWhenTheTextIsEmpty)
{
    const Clip notUtf8
        = withRepresentations({Representation{PasteboardType::string, QByteArray("caf\xe9 au lait"), 0}});
    EXPECT_EQ(notUtf8.shownText(), u"caf\uFFFD au lait"_qs);
    EXPECT_EQ(notUtf8.title(), u"caf\uFFFD au lait"_qs);
    EXPECT_TRUE(notUtf8.matches(QStringLiteral("lait")));
    EXPECT_TRUE(notUtf8.text.isEmpty());

    // The first paragraph holds only a newline and yields nothing, so the shown text starts at
    // "Title line". The paragraph break before "rest" becomes a blank line.
    const Clip htmlOnly
        = withRepresentations({Representation{PasteboardType::html, "<p>\n</p><p>Title line</p>rest", 0}});
    EXPECT_EQ(htmlOnly.shownText(), u"Title line\n\nrest"_qs);
    EXPECT_EQ(htmlOnly.title(), u"Title line"_qs);
    EXPECT_EQ(htmlOnly.displayTitle(), u"Title line"_qs);
    EXPECT_TRUE(htmlOnly.matches(QStringLiteral("rest")));
    // matches searches the derived text, not the markup, so a tag name is not found.
    EXPECT_FALSE(htmlOnly.matches(QStringLiteral("<p>")));
    EXPECT_EQ(htmlOnly.representations.size(), 1) << "nothing is added";

    const Clip withText = withRepresentations({Representation{PasteboardType::html, "<p>html</p>", 0}}, u"text"_qs);
    EXPECT_EQ(withText.shownText(), u"text"_qs);

    // These PNG bytes give no text, so the title falls back to the label of the text kind.
    const Clip image = withRepresentations({Representation{PasteboardType::png, QByteArray("\x89PNG", 4), 0}});
    EXPECT_TRUE(image.shownText().isEmpty());
    EXPECT_EQ(image.title(), ClipKinds::label(ClipKind::text));

    // A title reads only the start of a large flavour.
    const Clip large = withRepresentations(
        {Representation{PasteboardType::html, "<p>first</p>" + QByteArray(8 * 1024 * 1024, 'x'), 0}});
    // The flavour is the paragraph followed by 8 * 1024 * 1024 bytes of x, yet the expected title
    // is only "first", its first line.
    EXPECT_EQ(large.title(), u"first"_qs);
}

} // namespace
} // namespace ostrel::test

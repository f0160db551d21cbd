/*
 * Tests SVGPreview, which parses SVG source into rewritten markup, a size caption and a flag
 * telling whether anything was left out, and wraps the markup in an HTML page with a fixed head.
 * Tests cover the root's added attributes, captions from viewBox or width and height,
 * shortestDecimal, removal of scripts, outside references, event and style attributes and nested
 * <use> chains, escaping, refused sources, and the limits on depth, element count, source bytes
 * and attribute length.
 */
#include "core/clip/SVGPreview.h"
#include "core/clip/Clip.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ostrel;

namespace {

// The namespace URI that the root element receives as its xmlns value.
const QString ns = QStringLiteral("http://www.w3.org/2000/svg");

QString rootOpen(const QString &attributes) { return QStringLiteral("<svg ") + attributes + QStringLiteral(">"); }

// The markup of an accepted source (fails the test when refused).
SVGPreview accepted(const QString &source)
{
    // On refusal the test is marked failed but goes on with a default SVGPreview, so later
    // expectations report instead of dereferencing an empty optional.
    const auto preview = SVGPreview::parse(source);
    EXPECT_TRUE(preview) << source.left(200).toStdString();
    return preview.value_or(SVGPreview{});
}

} // namespace

TEST(SVGPreview, RootGetsNamespaceAspectAndViewBoxInNameOrder)
{
    // Root attributes come out sorted by name, with preserveAspectRatio, xmlns and a viewBox built
    // from width and height added; a self-closing element is written with an explicit end tag.
    const SVGPreview svg = accepted(QStringLiteral("<svg width=\"10\" height=\"20\"/>"));
    EXPECT_EQ(svg.markup,
              QStringLiteral("<svg height=\"20\" preserveAspectRatio=\"xMidYMid meet\" "
                             "viewBox=\"0 0 10.0 20.0\" width=\"10\" xmlns=\"")
                  + ns + QStringLiteral("\"></svg>"));
    EXPECT_EQ(svg.dimensions, QStringLiteral("10.0 × 20.0 · SVG"));
    EXPECT_FALSE(svg.simplified);
}

TEST(SVGPreview, CaptionsFromViewBoxAndSize)
{
    struct Case {
        const char *attributes;
        const char *caption;
    };
    // A size is shown only for a viewBox with four fields (separated by spaces or commas) or for a
    // positive, finite plain-number width and height. Units, a leading space, zero, negative
    // values, a missing side, inf, nan, hex floats and overflow give the generic caption. A
    // viewBox wins over width and height; its last two fields are shown exactly as written, units
    // included, while width and height are reparsed and printed by shortestDecimal.
    const Case cases[] = {
        {"viewBox=\"0,0,24,24\"", "24 × 24 · SVG"},
        {"viewBox=\"0 0 24 24\" width=\"1\" height=\"1\"", "24 × 24 · SVG"},
        {"viewBox=\"0 0 24\"", "ベクター画像"},
        {"width=\"100px\" height=\"50\"", "ベクター画像"},
        {"width=\" 100\" height=\"50\"", "ベクター画像"},
        {"width=\"0\" height=\"50\"", "ベクター画像"},
        {"width=\"-3\" height=\"50\"", "ベクター画像"},
        {"width=\"100\"", "ベクター画像"},
        {"width=\"inf\" height=\"50\"", "ベクター画像"},
        {"width=\"nan\" height=\"50\"", "ベクター画像"},
        {"width=\"0x1p3\" height=\"50\"", "ベクター画像"},
        {"width=\"1e400\" height=\"50\"", "ベクター画像"},
        // A size written from the width and height: each number in the shortest
        // form that reads back, always with a point or an exponent.
        {"width=\"1e2\" height=\"2.5\"", "100.0 × 2.5 · SVG"},
        {"width=\"+.5\" height=\"7.\"", "0.5 × 7.0 · SVG"},
        {"width=\"200\" height=\"120\"", "200.0 × 120.0 · SVG"},
        {"width=\"200.0\" height=\"120.00\"", "200.0 × 120.0 · SVG"},
        {"width=\"1000\" height=\"0.50\"", "1000.0 × 0.5 · SVG"},
        {"width=\"0.00001\" height=\"1e16\"", "1e-05 × 1e+16 · SVG"},
        {"width=\"0.1\" height=\"123456.789\"", "0.1 × 123456.789 · SVG"},
        {"width=\"1e15\" height=\"1E-4\"", "1000000000000000.0 × 0.0001 · SVG"},
        // A view box's size as it is written.
        {"viewBox=\"0 0 200.0 120.0\"", "200.0 × 120.0 · SVG"},
        {"viewBox=\"0 0 2e2 120\"", "2e2 × 120 · SVG"},
        {"viewBox=\"0 0 200 120\"", "200 × 120 · SVG"},
        {"viewBox=\"0 0 24.50 0.125\"", "24.50 × 0.125 · SVG"},
        {"viewBox=\"0 0 24px 24\"", "24px × 24 · SVG"},
    };
    for (const Case &c : cases) {
        const SVGPreview svg = accepted(rootOpen(QString::fromUtf8(c.attributes)) + QStringLiteral("</svg>"));
        EXPECT_EQ(svg.dimensions, QString::fromUtf8(c.caption)) << c.attributes;
    }
}

TEST(SVGPreview, ShortestDecimalReadsBack)
{
    struct Case {
        double value;
        const char *text;
    };
    const Case cases[] = {{100, "100.0"},  {0.5, "0.5"},         {1.0 / 3, "0.3333333333333333"},
                          {1e15, "1e+15"}, {0.0001, "0.0001"},   {123.456, "123.456"},
                          {2e-7, "2e-07"}, {1.5e300, "1.5e+300"}};
    // The loop checks only that each output parses back to the same double; the text column
    // appears only in failure messages, and the exact spellings are pinned below.
    for (const Case &c : cases) {
        const QString text = SVGPreview::shortestDecimal(c.value);
        EXPECT_EQ(text.toDouble(), c.value) << c.text;
    }
    // Output switches to exponent form at 1e16 and at 1e-05; between those limits a whole number
    // gets ".0".
    EXPECT_EQ(SVGPreview::shortestDecimal(100), QStringLiteral("100.0"));
    EXPECT_EQ(SVGPreview::shortestDecimal(0.5), QStringLiteral("0.5"));
    EXPECT_EQ(SVGPreview::shortestDecimal(1e15), QStringLiteral("1000000000000000.0"));
    EXPECT_EQ(SVGPreview::shortestDecimal(1e16), QStringLiteral("1e+16"));
    EXPECT_EQ(SVGPreview::shortestDecimal(0.0001), QStringLiteral("0.0001"));
    EXPECT_EQ(SVGPreview::shortestDecimal(0.00001), QStringLiteral("1e-05"));
    EXPECT_EQ(SVGPreview::shortestDecimal(1.0 / 3), QStringLiteral("0.3333333333333333"));
}

// Each hostile source: what must not appear, and whether the preview says it was simplified.
TEST(SVGPreview, HostileContentIsLeftOut)
{
    struct Case {
        const char *body;
        const char *absent;
        const char *present;
    };
    // Each source is accepted but marked simplified. Disallowed elements are dropped with their
    // content, including a link with an in-document href. Event attributes go regardless of case,
    // as do xml:base, src, references outside the document in href, xlink:href or url(), url( ) in
    // any other case, and every style attribute, even one pointing inside the document. Prefixed
    // elements are dropped.
    const Case cases[] = {
        {"<script>alert(1)</script>", "alert", nullptr},
        {"<image href=\"http://e/x.png\"/>", "image", nullptr},
        {"<foreignObject><div xmlns=\"http://www.w3.org/1999/xhtml\">hi<b>x</b></div></foreignObject>", "hi", nullptr},
        {"<g><a href=\"#x\"><rect/></a></g>", "<a", "<g></g>"},
        {"<rect onclick=\"x()\"/>", "onclick", "<rect></rect>"},
        {"<rect ONLOAD=\"x()\"/>", "ONLOAD", "<rect></rect>"},
        {"<rect oNmOuSeOvEr=\"x()\"/>", "x()", "<rect></rect>"},
        {"<g xml:base=\"http://e/\"/>", "xml:base", "<g></g>"},
        {"<use href=\"javascript:alert(1)\"/>", "javascript", "<use></use>"},
        {"<use xlink:href=\"http://e/s.svg#a\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"/>", "http://e", "<use"},
        {"<rect fill=\"url(http://e/x)\"/>", "http://e", "<rect></rect>"},
        {"<rect fill=\"URL(#grad)\"/>", "URL(", "<rect></rect>"},
        {"<rect fill=\"url(#g) url(http://e)\"/>", "http://e", "<rect></rect>"},
        {"<rect style=\"fill:url(#grad)\"/>", "style", "<rect></rect>"},
        {"<rect style=\"fill:red;@import\"/>", "style", "<rect></rect>"},
        {"<rect style=\"fill:\\72 ed\"/>", "style", "<rect></rect>"},
        {"<rect src=\"x\"/>", "src", "<rect></rect>"},
        {"<svg:rect/>", "svg:rect", nullptr},
    };
    for (const Case &c : cases) {
        const QString source = QStringLiteral("<svg>") + QString::fromUtf8(c.body) + QStringLiteral("</svg>");
        const auto svg = SVGPreview::parse(source);
        ASSERT_TRUE(svg) << c.body;
        EXPECT_TRUE(svg->simplified) << c.body;
        // A nullptr in absent or present skips that check.
        if (c.absent) {
            EXPECT_FALSE(svg->markup.contains(QString::fromUtf8(c.absent)))
                << c.body << " -> " << svg->markup.toStdString();
        }
        if (c.present) {
            EXPECT_TRUE(svg->markup.contains(QString::fromUtf8(c.present)))
                << c.body << " -> " << svg->markup.toStdString();
        }
    }
}

TEST(SVGPreview, SameDocumentReferencesStay)
{
    struct Case {
        const char *body;
        const char *present;
    };
    // Fragment references survive unchanged and without simplification, with spaces around them or
    // inside url( ); identifier characters include '.', ':', '-' and '_'. A <style> element stays
    // as well.
    const Case cases[] = {
        {"<rect fill=\"url(#grad)\"/>", "fill=\"url(#grad)\""},
        {"<rect fill=\"url( #grad )\"/>", "fill=\"url( #grad )\""},
        {"<rect fill=\" url(#a.b:c-d_e) \"/>", "fill=\" url(#a.b:c-d_e) \""},
        {"<use href=\"#a\"/>", "href=\"#a\""},
        {"<use xlink:href=\"#a\"/>", "xlink:href=\"#a\""},
        {"<use href=\" #a\"/>", "href=\" #a\""},
        {"<style>.a{fill:red}</style>", "<style>.a{fill:red}</style>"},
    };
    for (const Case &c : cases) {
        const SVGPreview svg = accepted(QStringLiteral("<svg>") + QString::fromUtf8(c.body) + QStringLiteral("</svg>"));
        EXPECT_FALSE(svg.simplified) << c.body;
        EXPECT_TRUE(svg.markup.contains(QString::fromUtf8(c.present))) << c.body << " -> " << svg.markup.toStdString();
    }
}

// References of references multiply (ten per level, eight levels: 10^8 copies
// for the renderer); a <use> of an element that is or holds a <use> is left out,
// a <use> of a plain shape stays.
TEST(SVGPreview, ReferencesOfReferencesAreLeftOut)
{
    struct Case {
        const char *body;
        int usesKept;
    };
    // Row by row: a <use> of a plain shape stays; a <use> of a group holding a <use>, of another
    // <use>, or of a group with a <use> nested deeper is dropped; a <use> inside the element it
    // points to is dropped too. simplified is set exactly when some <use> was removed.
    const Case cases[] = {
        {"<defs><rect id=\"r\"/></defs><use href=\"#r\"/><use href=\"#r\"/>", 2},
        {"<defs><g id=\"a\"><rect/></g><g id=\"b\"><use href=\"#a\"/></g></defs><use href=\"#b\"/>", 1},
        {"<defs><use id=\"u\" href=\"#x\"/><rect id=\"x\"/></defs><use xlink:href=\" #u\"/>", 1},
        {"<defs><g id=\"o\"><g><use href=\"#x\"/></g></g><rect id=\"x\"/></defs><use href=\"#o\"/>", 1},
        {"<g id=\"self\"><use href=\"#self\"/></g>", 0},
    };
    for (const Case &c : cases) {
        const SVGPreview svg = accepted(QStringLiteral("<svg>") + QString::fromUtf8(c.body) + QStringLiteral("</svg>"));
        EXPECT_EQ(svg.markup.count(QStringLiteral("<use ")), c.usesKept)
            << c.body << " -> " << svg.markup.toStdString();
        EXPECT_EQ(svg.simplified, c.usesKept != QString::fromUtf8(c.body).count(QStringLiteral("<use "))) << c.body;
    }
    // Eight levels of ten: only the lowest level's references stay.
    QString bomb = QStringLiteral("<svg><defs><rect id=\"l0\" width=\"1\" height=\"1\"/>");
    // Level 0 is a rect; each level n is a group of ten <use> pointing at level n-1, and the last
    // <use> points at level 8. Only level 1's ten references to the rect remain.
    for (int level = 1; level <= 8; ++level) {
        bomb += QStringLiteral("<g id=\"l%1\">").arg(level);
        for (int i = 0; i < 10; ++i)
            bomb += QStringLiteral("<use href=\"#l%1\"/>").arg(level - 1);
        bomb += QStringLiteral("</g>");
    }
    bomb += QStringLiteral("</defs><use href=\"#l8\"/></svg>");
    const SVGPreview svg = accepted(bomb);
    EXPECT_EQ(svg.markup.count(QStringLiteral("<use ")), 10);
    EXPECT_TRUE(svg.simplified);
}

// A style element's text passes escaped; the page's policy (no default source)
// is what stops an @import from loading anything.
TEST(SVGPreview, StyleElementImportIsKeptButThePageForbidsLoads)
{
    const SVGPreview svg = accepted(QStringLiteral("<svg><style>@import url(\"http://e/x.css\");</style></svg>"));
    EXPECT_TRUE(svg.markup.contains(QStringLiteral("<style>@import url(&quot;http://e/x.css&quot;);</style>")));
    // The test pins the policy's exact text, so any change to the page's content policy must be
    // reflected here.
    EXPECT_TRUE(svg.html().contains(
        QStringLiteral("content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; "
                       "form-action 'none';\"")));
}

TEST(SVGPreview, EscapesTextAndValuesButNotApostrophes)
{
    // Attribute values and text both escape &, <, > and ", but leave apostrophes as they are;
    // CDATA content comes out as escaped text.
    const SVGPreview svg = accepted(QStringLiteral(
        "<svg><text x=\"&amp;&lt;&gt;&quot;'\">a &amp; b &lt; c &gt; d \" e ' f<![CDATA[<&>]]></text></svg>"));
    EXPECT_TRUE(svg.markup.contains(QStringLiteral("x=\"&amp;&lt;&gt;&quot;'\"")));
    EXPECT_TRUE(svg.markup.contains(QStringLiteral(">a &amp; b &lt; c &gt; d &quot; e ' f&lt;&amp;&gt;</text>")));
}

TEST(SVGPreview, RefusedSources)
{
    // deep101 has 101 levels counting the root. The cases below are a root other than svg, a
    // prefixed root, a doctype (even a case-varied one inside a comment), an entity declaration,
    // an undefined entity, an unclosed element, two roots, non-XML text, empty text and a repeated
    // attribute.
    const QString deep101 = QStringLiteral("<svg>") + QStringLiteral("<g>").repeated(100)
        + QStringLiteral("</g>").repeated(100) + QStringLiteral("</svg>");
    const char *cases[] = {
        "<html><svg/></html>",
        "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"/>",
        "<!doctype svg><svg/>",
        "<svg><!-- <!DoCtYpE --></svg>",
        "<svg><text>&lt;!entity</text><!ENTITY x \"y\"></svg>",
        "<svg><text>&foo;</text></svg>",
        "<svg><rect></svg>",
        "<svg/><svg/>",
        "not xml",
        "",
        "<svg a=\"1\" a=\"2\"/>",
    };
    for (const char *c : cases)
        EXPECT_FALSE(SVGPreview::parse(QString::fromUtf8(c))) << c;
    EXPECT_FALSE(SVGPreview::parse(deep101));
}

TEST(SVGPreview, LimitsSitAtTheirBoundaries)
{
    // 100 levels pass, 101 do not.
    const auto nested = [](int levels) {
        // levels counts the root, so nested(100) holds the root and 99 <g> elements.
        return QStringLiteral("<svg>") + QStringLiteral("<g>").repeated(levels - 1)
            + QStringLiteral("</g>").repeated(levels - 1) + QStringLiteral("</svg>");
    };
    EXPECT_TRUE(SVGPreview::parse(nested(100)));
    EXPECT_FALSE(SVGPreview::parse(nested(101)));

    // 20,000 elements pass, 20,001 do not; left-out elements count too.
    const auto elements = [](int count, const QString &child) {
        // count includes the root; the <script> case shows that dropped elements still count
        // toward the limit.
        return QStringLiteral("<svg>") + child.repeated(count - 1) + QStringLiteral("</svg>");
    };
    EXPECT_TRUE(SVGPreview::parse(elements(20'000, QStringLiteral("<g/>"))));
    EXPECT_FALSE(SVGPreview::parse(elements(20'001, QStringLiteral("<g/>"))));
    EXPECT_FALSE(SVGPreview::parse(elements(20'001, QStringLiteral("<script/>"))));

    // 2 MiB of UTF-8 pass, one byte more does not (counted in UTF-8 bytes).
    const auto sized = [](qint64 bytes, const QString &filler) {
        // Pads a comment with filler so the UTF-8 size does not exceed bytes; head and tail are
        // ASCII, so their UTF-16 sizes equal their byte sizes, and one-byte filler makes the size
        // exact.
        const QString head = QStringLiteral("<svg><!--");
        const QString tail = QStringLiteral("--></svg>");
        const qint64 fill = (bytes - head.size() - tail.size()) / filler.toUtf8().size();
        return head + filler.repeated(fill) + tail;
    };
    const QString exact = sized(SVGPreview::maxSourceBytes, QStringLiteral("a"));
    ASSERT_EQ(exact.toUtf8().size(), SVGPreview::maxSourceBytes);
    EXPECT_TRUE(SVGPreview::parse(exact));
    // One byte over the limit is refused; removing index 10, a filler character inside the
    // comment, leaves the source one byte under the limit, and it passes.
    EXPECT_FALSE(SVGPreview::parse(exact + QLatin1Char(' ')));
    EXPECT_TRUE(SVGPreview::parse(QString(exact).remove(10, 1)));
    // Three-byte characters: 2 MiB - 1 bytes of UTF-8 pass, though fewer UTF-16 units.
    const QString kana = sized(SVGPreview::maxSourceBytes - 2, QStringLiteral("あ"));
    ASSERT_LE(kana.toUtf8().size(), SVGPreview::maxSourceBytes);
    EXPECT_TRUE(SVGPreview::parse(kana));
    // One more three-byte character takes the UTF-8 size past maxSourceBytes.
    EXPECT_FALSE(SVGPreview::parse(kana + QStringLiteral("あ")));
}

TEST(SVGPreview, LongAttributeValuesAreDroppedByCharacterCount)
{
    // A value of 300,000 characters is kept; one character more drops the attribute and marks the
    // preview simplified.
    const QString ok = QString(300'000, QLatin1Char('a'));
    const SVGPreview kept = accepted(QStringLiteral("<svg><rect id=\"") + ok + QStringLiteral("\"/></svg>"));
    EXPECT_FALSE(kept.simplified);
    const SVGPreview dropped = accepted(QStringLiteral("<svg><rect id=\"") + ok + QStringLiteral("a\"/></svg>"));
    EXPECT_TRUE(dropped.simplified);
    EXPECT_EQ(dropped.markup.count(QStringLiteral("id=")), 0);
    // A character of two UTF-16 units counts once.
    const QString emoji = QStringLiteral("😀").repeated(300'000);
    // 300,000 emoji take 600,000 UTF-16 units but count as 300,000 characters, so the value is
    // kept.
    EXPECT_FALSE(accepted(QStringLiteral("<svg><rect id=\"") + emoji + QStringLiteral("\"/></svg>")).simplified);
}

TEST(SVGPreview, RefusedOversizeSourceReturnsAtOnce)
{
    // 2,200,000 spaces alone exceed maxSourceBytes, so the source is refused without any markup
    // being built.
    const QString huge = QStringLiteral("<svg>") + QString(2'200'000, QLatin1Char(' ')) + QStringLiteral("</svg>");
    EXPECT_FALSE(SVGPreview::parse(huge));
}

TEST(SVGPreview, FenceHoldingNothingIsRefused)
{
    // A fence marked svg with no body still yields a source, but an empty one, which parse refuses
    // like any other empty text.
    Clip clip = Clip::fromText(QStringLiteral("```svg```"), QString());
    const auto source = SVGPreview::source(clip);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isEmpty());
    EXPECT_FALSE(SVGPreview::parse(*source));
}

TEST(SVGPreview, PageWrapsTheMarkupAfterAFixedHead)
{
    const SVGPreview svg = accepted(QStringLiteral("<svg/>"));
    const QString page = svg.html();
    ASSERT_TRUE(page.endsWith(svg.markup + QStringLiteral("</body></html>")));
    // 14 is the length of "</body></html>", so this measures the head in front of the markup in
    // UTF-8 bytes; any edit to the page head changes this number.
    EXPECT_EQ(page.left(page.size() - svg.markup.size() - 14).toUtf8().size(), 588);
    EXPECT_TRUE(page.startsWith(QStringLiteral("<!doctype html><html><head><meta name=\"viewport\"")));
}

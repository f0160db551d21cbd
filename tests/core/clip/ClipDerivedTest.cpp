/*
 * Tests the values a Clip derives from its kind, text, name and representations: the display
 * title, byte count, empty-template check, image data, and content fingerprint along with its
 * agreement with hasSameContent. It also tests the SVG source, local file URL and display badges
 * that the preview helpers compute. All clips come from Clip::make or Clip::fromText. Fields such
 * as name, tags or originImage are set afterwards to show which of them each derived value reads.
 */
#include "core/clip/Clip.h"
#include "core/clip/ClipContent.h"
#include "core/clip/ClipVisualPreview.h"
#include "core/clip/SVGPreview.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Source name given to every clip. The fingerprint tests show it is not part of the content.
const QString source = QStringLiteral("テスト");

// A clip with the given text and kind and no representations.
Clip textClip(const QString &text, ClipKind kind = ClipKind::text) { return Clip::make(kind, text, {}, source); }

// A file clip whose text is the URL decoded as UTF-8, with one fileURL representation at item 0.
Clip fileClip(const QByteArray &url)
{
    return Clip::make(ClipKind::file, QString::fromUtf8(url), {Representation{PasteboardType::fileURL, url, 0}},
                      source);
}

TEST(ClipTitle, FirstNonEmptyLineOrName)
{
    struct Case {
        const char16_t *text;
        const char16_t *title;
    };
    // The title is the first non-empty line. CR, LF, CR LF, U+2028, U+2029, U+0085, VT and FF all
    // end a line. A line of spaces counts as non-empty, and nothing is trimmed. When every line is
    // empty, a text clip falls back to a fixed word.
    const Case cases[] = {
        {u"\n\n  x\nsecond", u"  x"},
        {u"\n\n\n", u"文章"},
        {u"", u"文章"},
        {u"\r\nfirst\r\n", u"first"},
        {u"\u2028\u2029\u0085\v\fline", u"line"},
        {u"a\u2028b", u"a"},
        {u"a\u0085b", u"a"},
        {u"a\rb", u"a"},
        {u"   ", u"   "},
        {u"\u3000全角\u3000", u"\u3000全角\u3000"}, // no trimming
    };
    for (const Case &c : cases)
        EXPECT_EQ(textClip(QString::fromUtf16(c.text)).title(), QString::fromUtf16(c.title));
    // A file clip with no text uses a different fallback from a text clip.
    EXPECT_EQ(textClip(QString(), ClipKind::file).title(), QStringLiteral("ファイル"));

    Clip named = textClip(QStringLiteral("body"));
    named.name = QStringLiteral(" 名前");
    // A set name wins over the text and is returned untrimmed.
    EXPECT_EQ(named.title(), QStringLiteral(" 名前"));
}

TEST(ClipByteCount, CountsRepresentationsUtf8TextAndOriginImage)
{
    Clip clip = Clip::make(ClipKind::text, QStringLiteral("aé日😀"), // 1 + 2 + 3 + 4 bytes
                           {Representation{PasteboardType::string, QByteArray(7, 'x'), 0},
                            Representation{PasteboardType::png, QByteArray(5, 'y'), 1}},
                           source);
    clip.name = QStringLiteral("not counted");
    clip.tags = {QStringLiteral("not counted")};
    // 12 representation bytes plus the 10-byte UTF-8 text. The name and tags are not counted.
    EXPECT_EQ(clip.byteCount(), 10 + 12);
    clip.originImage = QByteArray(100, 'z');
    // The origin image adds its 100 bytes.
    EXPECT_EQ(clip.byteCount(), 122);
    // An empty text with no representations counts zero.
    EXPECT_EQ(textClip(QString()).byteCount(), 0);
}

TEST(ClipEmptyTemplate, OnlyBlankTextTemplatesWithoutImage)
{
    // Builds a clip of the given kind and text with the template flag set as given.
    auto make = [](ClipKind kind, const QString &text, bool isTemplate) {
        Clip clip = textClip(text, kind);
        clip.isTemplate = isTemplate;
        return clip;
    };
    const QString blank = QStringLiteral("   \n");
    // An empty template needs the template flag, text that is blank after trimming (U+3000
    // included), kind text, url or color, and no image data.
    EXPECT_TRUE(make(ClipKind::text, blank, true).isEmptyTemplate());
    EXPECT_TRUE(make(ClipKind::url, QString(), true).isEmptyTemplate());
    EXPECT_TRUE(make(ClipKind::color, QStringLiteral("\u3000"), true).isEmptyTemplate());
    EXPECT_FALSE(make(ClipKind::text, blank, false).isEmptyTemplate());
    EXPECT_FALSE(make(ClipKind::image, blank, true).isEmptyTemplate());
    EXPECT_FALSE(make(ClipKind::qr, blank, true).isEmptyTemplate());
    EXPECT_FALSE(make(ClipKind::file, blank, true).isEmptyTemplate());
    EXPECT_FALSE(make(ClipKind::text, QStringLiteral(" x "), true).isEmptyTemplate());

    Clip withPng = make(ClipKind::text, blank, true);
    // A PNG representation counts as image data and disqualifies the clip.
    withPng.representations.append(Representation{PasteboardType::png, QByteArray("p"), 0});
    EXPECT_FALSE(withPng.isEmptyTemplate());
    Clip withOrigin = make(ClipKind::text, blank, true);
    withOrigin.originImage = QByteArray();
    EXPECT_FALSE(withOrigin.isEmptyTemplate()); // an (even empty) origin image is image data
}

TEST(ClipImageData, FirstPngOrTiffThenOriginImage)
{
    Clip clip = Clip::make(ClipKind::image, QString(),
                           {Representation{PasteboardType::string, QByteArray("s"), 0},
                            Representation{PasteboardType::tiff, QByteArray("tiff"), 0},
                            Representation{PasteboardType::png, QByteArray("png"), 0}},
                           source);
    // The first PNG or TIFF in array order is returned, and the string representation is ignored.
    EXPECT_EQ(clip.imageData(), QByteArray("tiff"));
    clip.representations.removeAt(1);
    EXPECT_EQ(clip.imageData(), QByteArray("png"));
    clip.representations.removeAt(1);
    EXPECT_EQ(clip.imageData(), std::nullopt);
    clip.originImage = QByteArray("origin");
    // Once no PNG or TIFF representation remains, the origin image is returned.
    EXPECT_EQ(clip.imageData(), QByteArray("origin"));
}

TEST(ClipFingerprint, KnownVectors)
{
    // Computed by hand over the byte stream: "<n>:<field>" for item, type and data
    // of each representation in (item, type) order, then the kind and the text.
    EXPECT_EQ(textClip(QString()).fingerprint(),
              QStringLiteral("982d9e3eb996f559e633f4d194def3761d909f5a3b647d1a851fead67c32c9d1")); // sha256("text")
    EXPECT_EQ(Clip::fromText(QStringLiteral("hi"), source).fingerprint(),
              QStringLiteral("4c457b0504a93a8322c6a660506876752b2928d5acacb513a642feeacad4d0b2"));
    const Clip image = Clip::make(ClipKind::image, QString(),
                                  {Representation{PasteboardType::string, QByteArray("hi"), 1},
                                   Representation{PasteboardType::png, QByteArray(), 0}},
                                  source);
    EXPECT_EQ(image.fingerprint(), QStringLiteral("a5de0b1fb91e9f486a2ef30f65ecc0848f89c6be277612c8dd33adf760eae550"));
}

TEST(ClipFingerprint, SameContentSameFingerprint)
{
    const Representation a{PasteboardType::string, QByteArray("x"), 0};
    const Representation b{PasteboardType::html, QByteArray("<b>x</b>"), 0};
    const Representation c{PasteboardType::png, QByteArray("png"), 1};
    const Clip base = Clip::make(ClipKind::text, QStringLiteral("x"), {a, b, c}, source);

    // Source, representation order, name, usedAt, template flag, tags and origin image are all
    // outside the content, so the fingerprint stays the same.
    Clip reordered = Clip::make(ClipKind::text, QStringLiteral("x"), {c, a, b}, QStringLiteral("other"));
    reordered.name = QStringLiteral("n");
    reordered.usedAt = Timestamp{1};
    reordered.isTemplate = true;
    reordered.tags = {QStringLiteral("t")};
    reordered.originImage = QByteArray("o");
    EXPECT_EQ(reordered.fingerprint(), base.fingerprint());

    Clip asURL = base;
    asURL.kind = ClipKind::url;
    // The kind and a representation's item number are part of the content.
    EXPECT_NE(asURL.fingerprint(), base.fingerprint());
    Clip otherItem = base;
    otherItem.representations[2].item = 2;
    EXPECT_NE(otherItem.fingerprint(), base.fingerprint());
    // Length prefixes keep field boundaries apart.
    const Clip split1
        = Clip::make(ClipKind::text, {}, {Representation{QStringLiteral("ab"), QByteArray("c"), 0}}, source);
    const Clip split2
        = Clip::make(ClipKind::text, {}, {Representation{QStringLiteral("a"), QByteArray("bc"), 0}}, source);
    EXPECT_NE(split1.fingerprint(), split2.fingerprint());
    // 64 hex digits, one per half byte of the digest.
    EXPECT_EQ(base.fingerprint().size(), 64);
}

TEST(ClipFingerprint, EqualKeysKeepTheirArrayOrder)
{
    const Representation first{PasteboardType::string, QByteArray("1"), 0};
    const Representation second{PasteboardType::string, QByteArray("2"), 0};
    // Representations with equal item and type are not reordered, so swapping them changes the
    // fingerprint.
    EXPECT_NE(Clip::make(ClipKind::text, {}, {first, second}, source).fingerprint(),
              Clip::make(ClipKind::text, {}, {second, first}, source).fingerprint());
}

// hasSameContent tells the same clips apart as the fingerprint does.
TEST(ClipFingerprint, SameContentAgreesWithTheFingerprint)
{
    const Representation a{PasteboardType::string, QByteArray("x"), 0};
    const Representation b{PasteboardType::html, QByteArray("<b>x</b>"), 0};
    const Representation c{PasteboardType::png, QByteArray("png"), 1};
    Clip base = Clip::make(ClipKind::text, QStringLiteral("x"), {a, b, c}, source);
    // The rows differ from base in one way each: text, a dropped representation, order within item
    // 0, or how bytes split between type and data. The three copies appended below change only
    // kind, item or one data byte.
    QList<Clip> clips{
        base,
        Clip::make(ClipKind::text, QStringLiteral("x"), {c, a, b}, QStringLiteral("other")),
        Clip::make(ClipKind::text, QStringLiteral("y"), {a, b, c}, source),
        Clip::make(ClipKind::text, QStringLiteral("x"), {a, b}, source),
        Clip::make(ClipKind::text, QStringLiteral("x"), {b, a, c}, source),
        Clip::make(ClipKind::text, {}, {Representation{QStringLiteral("ab"), QByteArray("c"), 0}}, source),
        Clip::make(ClipKind::text, {}, {Representation{QStringLiteral("a"), QByteArray("bc"), 0}}, source)};
    Clip asURL = base;
    asURL.kind = ClipKind::url;
    Clip otherItem = base;
    otherItem.representations[2].item = 2;
    Clip otherBytes = base;
    otherBytes.representations[2].data = QByteArray("pnG");
    clips << asURL << otherItem << otherBytes;
    // Every ordered pair is checked, self-pairs included, so a disagreement in either direction
    // shows up.
    for (qsizetype i = 0; i < clips.size(); ++i) {
        for (qsizetype j = 0; j < clips.size(); ++j) {
            SCOPED_TRACE(testing::Message() << i << " and " << j);
            EXPECT_EQ(hasSameContent(clips[i], clips[j]), clips[i].fingerprint() == clips[j].fingerprint());
        }
    }
}

TEST(SVGSource, RepresentationThenText)
{
    struct Case {
        QList<Representation> representations;
        const char16_t *text;
        std::optional<QString> expected;
    };
    const QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // An svg representation, or one typed "image/svg+xml", is read as UTF-8. Bytes that do not
    // yield SVG fall back to the text. The text is trimmed and must start with a lowercase svg tag
    // or an XML declaration followed by one. A fence marked svg is unwrapped and trimmed, and an
    // empty fence gives an empty string. An unclosed fence, another language or leading prose
    // gives nothing.
    const Case cases[] = {
        {{Representation{PasteboardType::svg, svg.toUtf8(), 0}}, u"", svg},
        {{Representation{QStringLiteral("image/svg+xml"), QByteArray("<svg/>"), 0}}, u"", QStringLiteral("<svg/>")},
        {{Representation{PasteboardType::svg, QByteArray("\xff\xfe"), 0}}, u"  <svg/>\n", QStringLiteral("<svg/>")},
        {{Representation{PasteboardType::svg, QByteArray("\xff"), 0}}, u"plain", std::nullopt},
        {{}, u"\n<svg width='1'/>  ", QStringLiteral("<svg width='1'/>")},
        {{}, u"<?xml version='1.0'?>\n<svg/>", QStringLiteral("<?xml version='1.0'?>\n<svg/>")},
        {{}, u"<?xml version='1.0'?><html/>", std::nullopt},
        {{}, u"```svg\n  <svg/>\n```", QStringLiteral("<svg/>")},
        {{}, u"```svg```", QString()},
        {{}, u"```svg``", std::nullopt},
        {{}, u"```xml\n<svg/>\n```", std::nullopt},
        {{}, u"<SVG/>", std::nullopt},
        {{}, u"text <svg/>", std::nullopt},
    };
    for (const Case &c : cases) {
        const Clip clip = Clip::make(ClipKind::text, QString::fromUtf16(c.text), c.representations, source);
        EXPECT_EQ(SVGPreview::source(clip), c.expected) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(FileURL, OnlyLocalFileURLsWithoutCredentials)
{
    struct Case {
        QByteArray url;
        bool ok;
    };
    // The scheme is case-insensitive. The host must be empty or exactly lowercase localhost, and a
    // port is allowed. Any user part, a non-file scheme, a bare path, an unescaped space, invalid
    // UTF-8 or an empty URL is refused.
    const Case cases[] = {
        {"file:///tmp/a.svg", true},
        {"file://localhost/tmp/a.svg", true},
        {"file:///tmp/with%20space.pdf", true},
        {"FILE:///tmp/a", true},
        {"file://server/share/a", false},
        {"file://LOCALHOST/tmp/a", false},
        {"file://Localhost/tmp/a", false},
        {"file://localhost:80/tmp/a", true},
        {"file://user@/tmp/a", false},
        {"file://user:pw@localhost/tmp/a", false},
        {"https://example.com/a.svg", false},
        {"/tmp/a.svg", false},
        {"file:///tmp/a b", false},
        {"\xff\xfe", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClipVisualPreview::fileURL(fileClip(c.url)).has_value(), c.ok) << c.url.toStdString();

    // Only the first file-URL representation counts.
    Clip two = fileClip("https://x/");
    two.representations.append(Representation{PasteboardType::fileURL, "file:///tmp/a", 0});
    // The first fileURL representation is an https URL, so the valid file URL after it is never
    // consulted.
    EXPECT_FALSE(ClipVisualPreview::fileURL(two));
}

TEST(ClipDisplay, SvgAndPdfBadges)
{
    struct Case {
        Clip clip;
        const char16_t *title;
        const char *symbol;
        const char16_t *kind;
    };
    Clip pdfType = textClip(QStringLiteral("doc"));
    pdfType.representations.append(Representation{PasteboardType::pdf, QByteArray("%PDF"), 0});
    Clip namedSvg = textClip(QStringLiteral("<svg/>"));
    namedSvg.name = QStringLiteral("ロゴ");
    // A .svg extension in any case, or SVG text, gives the SVG badge and an SVG title unless a
    // name is set. A .pdf extension or a PDF representation gives the PDF badge but keeps the
    // usual title. A file named svg without a dot, or a path ending in a slash, is an ordinary
    // file.
    const Case cases[] = {
        {fileClip("file:///tmp/Logo.SVG"), u"SVG画像", "chevron.left.forwardslash.chevron.right", u"SVG"},
        {textClip(QStringLiteral("<svg/>")), u"SVG画像", "chevron.left.forwardslash.chevron.right", u"SVG"},
        {namedSvg, u"ロゴ", "chevron.left.forwardslash.chevron.right", u"SVG"},
        {fileClip("file:///tmp/report.Pdf"), u"file:///tmp/report.Pdf", "doc.richtext", u"PDF"},
        {pdfType, u"doc", "doc.richtext", u"PDF"},
        {fileClip("file:///tmp/svg"), u"file:///tmp/svg", "doc", u"ファイル"},
        {fileClip("file:///tmp/.svg/"), u"file:///tmp/.svg/", "doc", u"ファイル"},
        {textClip(QStringLiteral("plain"), ClipKind::color), u"plain", "paintpalette", u"色"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.clip.displayTitle(), QString::fromUtf16(c.title));
        EXPECT_EQ(c.clip.displaySymbol(), QLatin1String(c.symbol)) << c.clip.text.toString().toStdString();
        EXPECT_EQ(c.clip.displayKind(), QString::fromUtf16(c.kind)) << c.clip.text.toString().toStdString();
    }
    // The two checks exclude each other for this clip.
    EXPECT_TRUE(fileClip("file:///tmp/a.svg").isSVG());
    EXPECT_FALSE(fileClip("file:///tmp/a.svg").isPDF());
}

} // namespace
} // namespace ostrel

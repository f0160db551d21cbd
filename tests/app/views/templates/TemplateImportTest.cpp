/*
 * Drives the template page's imports end to end: snippet XML goes through importXML, the review
 * dialog and its buttons, and image files go through importImage. It also calls
 * TemplateImport::plan, limitFailure and imageClip directly on inputs built here. The
 * TemplateImports fixture builds a TemplatesView over the fixture's model and a temporary folder.
 * Before each import call, a test sets picked so the fixture's file chooser answers that path.
 * Results are read back from the model's templates, the scripted alerts and the editor requests,
 * while byte helpers build images, padded files and PNGs whose header claims a chosen size.
 */
#include "TemplatesFixture.h"

#include "app/shell/application/ViewParts.h"
#include "app/views/templates/TemplateEditSheet.h"
#include "app/views/templates/TemplateImport.h"
#include "app/views/templates/TemplateImportReview.h"
#include "app/views/templates/TemplatesView.h"
#include "core/import/ImportTexts.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::test {
namespace {

// Joins the compile-time test data directory's clipy folder with name, so fixture paths do not
// depend on the working directory.
QString fixture(const char *name) { return QStringLiteral(OSTREL_TEST_DATA_DIR "/clipy/") + QLatin1String(name); }

// Serialises image in the given Qt format into an in-memory byte array rather than a file.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A flat-colour RGB32 image; one colour keeps encoded files small even at 32 768 × 1.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    return image;
}

// Standard CRC-32 as PNG chunks use it: start from all ones, shift bits out least significant
// first, XOR in the reflected polynomial when the shifted-out bit was 1, and invert at the end.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header declares `width` × `height`.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    // Starts from a real 1×1 PNG so every other chunk stays valid; only the IHDR size fields and
    // their CRC change.
    QByteArray png = encoded(picture(1, 1), "PNG");
    // Signature (8), length (4), "IHDR" (4), then width and height.
    for (int i = 0; i < 4; ++i) {
        // Big-endian, i = 0 taking the top byte: 70 000 = 0x00011170 is written as 00 01 11 70 at
        // offsets 16–19.
        png[16 + i] = char((width >> (24 - 8 * i)) & 0xff);
        png[20 + i] = char((height >> (24 - 8 * i)) & 0xff);
    }
    // The CRC covers the chunk type plus its 13 data bytes, offsets 12 to 28, and sits right after
    // them at 29, so the file stays well-formed apart from its declared size.
    const quint32 crc = crc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    return png;
}

QString snippetFile(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><folders><folder><title>仕事</title><snippets>")
        + body + QStringLiteral("</snippets></folder></folders>");
}

// Title and content are inserted verbatim with no escaping, so callers must pass text that is
// already valid XML.
QString snippet(const QString &title, const QString &content)
{
    return QStringLiteral("<snippet><title>") + title + QStringLiteral("</title><content>") + content
        + QStringLiteral("</content></snippet>");
}

// Adds a temporary folder for written files and a TemplatesView built on the fixture's model and
// view services.
class TemplateImports : public TemplatesFixture {
protected:
    void SetUp() override
    {
        TemplatesFixture::SetUp();
        // A fatal failure here skips the test body, so no test runs without a usable folder.
        ASSERT_TRUE(files.isValid());
        page = std::make_unique<TemplatesView>(templatesModel(*model), viewServices());
    }
    void TearDown() override
    {
        // The view goes before the base teardown so it never outlives the model it was built on.
        page.reset();
        TemplatesFixture::TearDown();
    }

    // Writes data to name inside the temporary folder and returns the path; a failed open is
    // reported, but the path is still returned.
    QString write(const QString &name, const QByteArray &data)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    // Imports the snippet file at `path` and presses "取り込む".
    void importSnippets(const QString &path)
    {
        // The fixture's chooser answers picked, so this is the file importXML opens.
        picked = path;
        page->importXML();
        // A fatal assertion here returns only from this helper; the calling test continues and its
        // own checks then fail.
        ASSERT_NE(page->review(), nullptr);
        page->review()->importButton()->click();
        // Lets the work queued by the click run, so the review has closed and the alert has been
        // shown before the caller checks.
        settleEvents();
    }

    QTemporaryDir files;
    std::unique_ptr<TemplatesView> page;
};

TEST_F(TemplateImports, TheSameFileTwiceSavesNothingTheSecondTime)
{
    const QString path = fixture("docker-python-snippets.xml");
    importSnippets(path);
    const qsizetype first = templateCount();
    ASSERT_GT(first, 0);
    EXPECT_EQ(page->review(), nullptr) << "the review closed";
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, TemplateTexts::imported);
    // The informative text reports saved and skipped counts; on a first import nothing matches, so
    // everything is saved.
    EXPECT_EQ(alerts->shown[0].informativeText, QStringLiteral("%1件を保存、0件をスキップしました。").arg(first));

    // Every clip of the second run matches a template saved by the first, so all are skipped and
    // the count stays at first.
    importSnippets(path);
    EXPECT_EQ(templateCount(), first);
    EXPECT_EQ(alerts->shown.last().informativeText, QStringLiteral("0件を保存、%1件をスキップしました。").arg(first));
}

// Only the review's buttons end it: Escape leaves it open with its batch.
TEST_F(TemplateImports, EscapeDoesNotCloseTheReview)
{
    picked = fixture("docker-python-snippets.xml");
    page->importXML();
    ASSERT_NE(page->review(), nullptr);
    ASSERT_TRUE(page->review()->isVisible());
    // Escape goes to the review itself; it must stay visible with its batch still pending.
    QTest::keyClick(page->review(), Qt::Key_Escape);
    settleEvents();
    ASSERT_NE(page->review(), nullptr);
    EXPECT_TRUE(page->review()->isVisible());
    page->review()->importButton()->click();
    settleEvents();
    EXPECT_GT(templateCount(), 0) << "the batch was kept";
    EXPECT_EQ(page->review(), nullptr);
}

TEST_F(TemplateImports, DuplicatesInsideOneFileFollowTheSwitchAndTheSwitchStays)
{
    // Three snippets all named 挨拶: two identical, and a third whose content differs in its last
    // character.
    const QString path = write(QStringLiteral("twice.xml"),
                               snippetFile(snippet(QStringLiteral("挨拶"), QStringLiteral("こんにちは")).repeated(2)
                                           + snippet(QStringLiteral("挨拶"), QStringLiteral("こんにちわ")))
                                   .toUtf8());
    // A history clip with the same text is no duplicate.
    addHistory(1, QStringLiteral("こんにちは"));
    // The switch is on by default, so the repeat inside the file is skipped and two of the three
    // are saved.
    importSnippets(path);
    EXPECT_EQ(namesIn(QStringLiteral("仕事")), (QStringList{QStringLiteral("挨拶"), QStringLiteral("挨拶")}));

    // On the second run every entry duplicates something saved; with the switch turned off all
    // three are saved, 2 + 3 = 5.
    picked = path;
    page->importXML();
    ASSERT_NE(page->review(), nullptr);
    EXPECT_TRUE(page->review()->skipSwitch()->isChecked());
    page->review()->skipSwitch()->setChecked(false);
    page->review()->importButton()->click();
    EXPECT_EQ(templatesIn(QStringLiteral("仕事")).size(), 5);
    EXPECT_EQ(alerts->shown.last().informativeText, QStringLiteral("3件を保存、0件をスキップしました。"));

    // picked still holds path, so the chooser reopens the same file.
    page->importXML();
    ASSERT_NE(page->review(), nullptr);
    EXPECT_FALSE(page->review()->skipSwitch()->isChecked()) << "the choice stays while the page lives";
    page->review()->cancelButton()->click();
    settleEvents();
    EXPECT_EQ(templatesIn(QStringLiteral("仕事")).size(), 5) << "cancel saves nothing";
}

TEST_F(TemplateImports, DuplicateCheckUsesCanonicalEquivalence)
{
    // が as one precomposed character; decomposed spells it か plus the combining voiced mark, which
    // is canonically equivalent, while other uses the halfwidth voiced mark, which is only
    // compatibility-equivalent.
    Clip composed = Clip::fromText(QStringLiteral("が"), QString()).asTemplate(QStringLiteral("か"), defaultFolder, {});
    Clip decomposed = composed;
    decomposed.text = QStringLiteral("か\u3099");
    Clip other = composed;
    other.text = QStringLiteral("かﾞ");
    const TemplateImport::Plan plan = TemplateImport::plan({composed}, {decomposed, other}, true);
    EXPECT_EQ(plan.saved, 1);
    EXPECT_EQ(plan.skipped, 1);
    // The kept clip is other with its text unchanged: equivalence decides duplicates but does not
    // rewrite the text.
    EXPECT_EQ(plan.clips.last().text, other.text);
}

TEST_F(TemplateImports, AFailedCommitKeepsTheReviewForARetry)
{
    // With storage refusing writes, pressing import fails: the review stays open with its batch,
    // no alert appears and nothing is saved.
    store->failApply = true;
    importSnippets(fixture("japanese-test-strings.xml"));
    ASSERT_NE(page->review(), nullptr);
    EXPECT_TRUE(page->review()->isVisible());
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_EQ(templateCount(), 0);
    // Once storage recovers, the same review's button retries and succeeds.
    recoverStorage();
    page->review()->importButton()->click();
    settleEvents();
    EXPECT_EQ(page->review(), nullptr);
    EXPECT_GT(templateCount(), 0);
}

TEST_F(TemplateImports, MoreThanTheTemplateLimitIsRefusedWhole)
{
    // 9 999 templates plus one history clip; the history clip does not count toward
    // templatesAfter.
    QList<Clip> existing;
    for (int i = 0; i < 9'999; ++i)
        existing.append(
            Clip::fromText(QString::number(i), QString()).asTemplate(QString::number(i), defaultFolder, {}));
    existing.append(Clip::fromText(QStringLiteral("history"), QString()));
    // "0" repeats existing template 0 in name and text, so skipping keeps only "new": 9 999 + 1 =
    // 10 000.
    const QList<Clip> batch{
        Clip::fromText(QStringLiteral("new"), QString()).asTemplate(QStringLiteral("a"), defaultFolder, {}),
        Clip::fromText(QStringLiteral("0"), QString()).asTemplate(QStringLiteral("0"), defaultFolder, {}),
    };
    const TemplateImport::Plan skipping = TemplateImport::plan(existing, batch, true);
    EXPECT_EQ(skipping.templatesAfter, 10'000);
    EXPECT_FALSE(TemplateImport::limitFailure(skipping, 9'999).has_value());
    // Saving both gives 10 001, and limitFailure refuses the whole plan rather than trimming it.
    const TemplateImport::Plan all = TemplateImport::plan(existing, batch, false);
    EXPECT_EQ(all.templatesAfter, 10'001);
    const auto refused = TemplateImport::limitFailure(all, 9'999);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->message, TemplateTexts::tooManyTemplates);
}

TEST_F(TemplateImports, SnippetFilesThatAreNotRegularOrTooLargeAreRefusedWithoutBlocking)
{
    // The pipe has no writer, so opening it for reading would block; the refusal must come first.
    const QString fifo = files.filePath(QStringLiteral("pipe.xml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString real = write(QStringLiteral("real.xml"), snippetFile(snippet(QStringLiteral("a"), "b")).toUtf8());
    const QString link = files.filePath(QStringLiteral("link.xml"));
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
    // Padded with spaces to exactly 10 MiB, a size that is already refused as too large.
    QByteArray big = snippetFile(QString()).toUtf8();
    big.append(QByteArray(10 * 1024 * 1024 - big.size(), ' '));
    const QString oversized = write(QStringLiteral("big.xml"), big);

    struct Case {
        const char *name;
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {"fifo", fifo, ImportTexts::notRegularFile},
        {"folder", files.path(), ImportTexts::notRegularFile},
        {"symbolic link", link, ImportTexts::notRegularFile},
        {"10 MiB", oversized, ImportTexts::fileTooLarge},
        {"missing", files.filePath(QStringLiteral("none.xml")), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so each case expects exactly one alert.
        alerts->shown.clear();
        picked = c.path;
        // A read that blocked (the pipe has no writer) would never return here.
        page->importXML();
        EXPECT_EQ(page->review(), nullptr);
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, TemplateTexts::importFailed);
        // Every failure text starts with the hint and a newline, followed by the specific reason.
        EXPECT_TRUE(alerts->shown[0].informativeText.startsWith(TemplateTexts::importFailedHint + "\n"));
        // An empty reason skips the tail check; the missing file only has to fail with the hint.
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(alerts->shown[0].informativeText.endsWith(c.reason))
                << alerts->shown[0].informativeText.toStdString();
        }
    }
}

TEST_F(TemplateImports, ImageImportTable)
{
    // exact pads a valid 3×2 PNG with zero bytes to exactly maxImageBytes; it still decodes, so
    // size alone separates exact from over.
    const QByteArray png = encoded(picture(3, 2), "PNG");
    QByteArray exact = png;
    exact.append(QByteArray(TemplateImport::maxImageBytes - png.size(), '\0'));
    QByteArray over = exact;
    over.append('\0');
    const QString fifo = files.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        const char *name;
        QString path;
        std::optional<TemplateImport::Failure> failure;
    };
    const TemplateImport::Failure unsupported{TemplateTexts::imageUnreadable,
                                              QStringLiteral("このデータ形式には対応していません。")};
    // The size limit is inclusive, and of the two decodable strips 32 768 × 1 passes while 32 769
    // × 1 is refused; headers that merely declare huge sizes are refused as unsupported.
    const Case cases[] = {
        {"exactly 20 MiB", write(QStringLiteral("exact.png"), exact), std::nullopt},
        {"one byte more", write(QStringLiteral("over.png"), over),
         TemplateImport::Failure{TemplateTexts::imageTooLarge, TemplateTexts::imageTooLargeInformative}},
        {"jpeg", write(QStringLiteral("写真.v2.jpg"), encoded(picture(8, 6), "JPEG")), std::nullopt},
        {"not an image", write(QStringLiteral("text.png"), "hello"), unsupported},
        {"declares 32768 × 32768", write(QStringLiteral("huge.png"), pngDeclaring(32'768, 32'768)), unsupported},
        {"declares 70000 × 1", write(QStringLiteral("wide.png"), pngDeclaring(70'000, 1)), unsupported},
        {"decodable 32769 × 1", write(QStringLiteral("long.png"), encoded(picture(32'769, 1), "PNG")), unsupported},
        {"decodable 32768 × 1", write(QStringLiteral("edge.png"), encoded(picture(32'768, 1), "PNG")), std::nullopt},
        {"fifo", fifo, TemplateImport::Failure{TemplateTexts::imageUnreadable, ImportTexts::notRegularFile}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // imageClip returns either a Clip or a Failure in a variant.
        auto result = TemplateImport::imageClip(c.path, QStringLiteral("仕事"));
        if (c.failure) {
            ASSERT_TRUE(std::holds_alternative<TemplateImport::Failure>(result));
            EXPECT_EQ(std::get<TemplateImport::Failure>(result), *c.failure);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Clip>(result));
        const Clip clip = std::get<Clip>(result);
        EXPECT_EQ(clip.kind, ClipKind::image);
        // The clip is not marked as a template; saving it is left to the editor.
        EXPECT_FALSE(clip.isTemplate);
        EXPECT_EQ(clip.folder, QStringLiteral("仕事"));
        EXPECT_EQ(clip.source, TemplateTexts::imageSource);
        ASSERT_EQ(clip.representations.size(), 1);
        EXPECT_EQ(clip.representations[0].type, PasteboardType::png);
        QImage decoded;
        // Whatever the input format, the single representation is PNG.
        ASSERT_TRUE(decoded.loadFromData(clip.representations[0].data, "PNG")) << "always a PNG";
        if (QByteArray(c.name) == "jpeg") {
            // Only the last suffix is cut, so 写真.v2.jpg keeps .v2 in its name.
            EXPECT_EQ(clip.name, QStringLiteral("写真.v2"));
            EXPECT_EQ(decoded.size(), QSize(8, 6));
        }
    }
}

TEST_F(TemplateImports, ImageGoesToTheEditorAndFailuresToAnAlert)
{
    setFolders({defaultFolder, QStringLiteral("仕事")});
    // The open folder decides where the imported image is headed.
    page->openFolder(QStringLiteral("仕事"));
    picked = write(QStringLiteral("a.png"), encoded(picture(4, 4), "PNG"));
    page->importImage();
    // A readable image becomes one editor request named after the file's base name, and nothing is
    // saved.
    ASSERT_EQ(editorRequests.size(), 1);
    EXPECT_EQ(editorRequests[0].name, QStringLiteral("a"));
    EXPECT_EQ(editorRequests[0].folder, QStringLiteral("仕事"));
    EXPECT_EQ(templateCount(), 0);

    // Bytes that do not decode give an error alert and no editor request.
    picked = write(QStringLiteral("b.png"), "nope");
    page->importImage();
    EXPECT_EQ(editorRequests.size(), 1);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, TemplateTexts::imageUnreadable);
    EXPECT_EQ(alerts->shown[0].kind, AlertKind::error);

    picked.clear(); // the picker was cancelled
    page->importImage();
    // A cancelled chooser shows no alert and opens no editor.
    EXPECT_EQ(alerts->shown.size(), 1);
}

} // namespace
} // namespace ostrel::test

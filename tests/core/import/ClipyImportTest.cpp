/*
 * Tests ClipyImport::parse against exported fixture files and small inline XML documents. Each
 * snippet must become a template clip with the expected folder, name, text and kind; refused input
 * must fail with the right error. The fixture holds a ScopedClock returning fixedTime for each
 * test, so expectTemplates can compare timestamps exactly. expectTemplates also checks the fields
 * every imported clip shares and that ids are unique.
 */
#include "core/import/ClipyImport.h"
#include "core/import/ImportTexts.h"
#include "core/vault/VaultError.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// The clock hands out this value, and expectTemplates requires both createdAt and usedAt to equal
// it.
const Timestamp fixedTime{789012345.5};

QByteArray fixture(const char *name)
{
    // OSTREL_TEST_DATA_DIR must expand to a string literal, because it is joined to "/clipy/" by
    // literal concatenation.
    QFile file(QStringLiteral(OSTREL_TEST_DATA_DIR "/clipy/") + QLatin1String(name));
    // A failed open only records a failure, and the test goes on with empty bytes, which parse
    // refuses as in the "empty data" case.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// kind defaults to text, so only the color and url rows need a fourth value.
struct Expected {
    QString folder;
    QString name;
    QString text;
    ClipKind kind = ClipKind::text;
};

void expectTemplates(const QList<Clip> &clips, const QList<Expected> &expected)
{
    // ASSERT stops here on a count mismatch, which keeps expected[i] in range in the loop.
    ASSERT_EQ(clips.size(), expected.size());
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        // Failures inside the loop report which clip index they came from.
        SCOPED_TRACE(i);
        const Clip &clip = clips[i];
        EXPECT_EQ(clip.folder, expected[i].folder);
        EXPECT_EQ(clip.name, expected[i].name);
        EXPECT_EQ(clip.text, expected[i].text);
        EXPECT_EQ(clip.kind, expected[i].kind);
        EXPECT_TRUE(clip.isTemplate);
        EXPECT_TRUE(clip.tags.isEmpty());
        EXPECT_EQ(clip.source, ImportTexts::clipySource);
        EXPECT_EQ(clip.createdAt, fixedTime);
        EXPECT_EQ(clip.usedAt, fixedTime);
        EXPECT_FALSE(clip.id.isNull());
        ids.insert(clip.id);
    }
    // The set only matches the clip count when no two clips share an id.
    EXPECT_EQ(ids.size(), clips.size());
}

class ClipyImportTest : public ::testing::Test {
protected:
    // Every test in this fixture sees fixedTime from the clock, which the timestamp checks rely
    // on.
    ScopedClock clock{[] { return fixedTime; }};
};

TEST_F(ClipyImportTest, RealExportWithTwoFoldersAndEscapes)
{
    const auto clips = ClipyImport::parse(fixture("docker-python-snippets.xml"));
    ASSERT_TRUE(clips.has_value()) << clips.error().message.toStdString();
    // The 11 clips are nine in Docker (indices 0 to 8) and two in Python, which mid(9) passes to
    // expectTemplates.
    ASSERT_EQ(clips->size(), 11);
    const QString docker = QStringLiteral("Docker");
    EXPECT_EQ(clips->at(0).name, QStringLiteral("コンテナを起動しっぱなし"));
    EXPECT_EQ(clips->at(0).text, QStringLiteral("docker run -it --rm image bash"));
    EXPECT_EQ(clips->at(3).name, QStringLiteral("<none> なイメージを削除"));
    EXPECT_EQ(clips->at(4).text, QStringLiteral("apt update && apt install -y vim"));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(clips->at(i).folder, docker);
    expectTemplates(
        clips->mid(9),
        {
            {QStringLiteral("Python"), QStringLiteral("requirements.txt"), QStringLiteral("requirements.txt")},
            {QStringLiteral("Python"), QStringLiteral("pip install -r requirements.txt"),
             QStringLiteral("pip install -r requirements.txt")},
        });
}

TEST_F(ClipyImportTest, RealExportWithFullWidthText)
{
    const auto clips = ClipyImport::parse(fixture("japanese-test-strings.xml"));
    ASSERT_TRUE(clips.has_value()) << clips.error().message.toStdString();
    ASSERT_EQ(clips->size(), 8);
    for (const Clip &clip : *clips)
        EXPECT_EQ(clip.folder, QStringLiteral("テスト用文字列"));
    // Full-width digits and dashes must come through unchanged, not folded to ASCII.
    EXPECT_EQ(clips->at(2).text, QStringLiteral("東京都千代田区大手町２丁目３−１"));
    EXPECT_EQ(clips->at(5).text, QStringLiteral("１２３４５"));
    EXPECT_EQ(clips->at(6).text, QStringLiteral("150,000"));
}

TEST_F(ClipyImportTest, FolderNamesEmptySnippetsCdataAndKinds)
{
    const auto clips = ClipyImport::parse(fixture("mixed-edge-cases.xml"));
    ASSERT_TRUE(clips.has_value()) << clips.error().message.toStdString();
    // A snippet before any folder lands in 未分類, and empty content stays a null QString. A missing
    // title gives an empty name, surrounding whitespace is kept, and color and url kinds are
    // recognised from the text.
    expectTemplates(
        *clips,
        {
            {QStringLiteral("未分類"), QStringLiteral("フォルダ前の定型文"),
             QStringLiteral("はじめに & <挨拶> \"引用\" 😀")},
            {QStringLiteral("見出し名"), QStringLiteral("タイトルのみ"), QString()},
            {QStringLiteral("見出し名"), QStringLiteral("色"), QStringLiteral("#1d1d1d"), ClipKind::color},
            {QStringLiteral("見出し名"), QString(), QStringLiteral("<b>太字</b>\n  二行目 & 終わり")},
            {QStringLiteral("属性だけ"), QStringLiteral("リンク"), QStringLiteral("https://example.com/a?b=c"),
             ClipKind::url},
            {QStringLiteral("属性だけ"), QStringLiteral("閉じたフォルダの後"), QStringLiteral("  前後の空白を保つ  ")},
        });
}

TEST_F(ClipyImportTest, SmallDocumentsByTheRules)
{
    // Each case is a whole inline document with the clips it must yield, always under the 未分類
    // folder.
    struct Case {
        const char *name;
        QByteArray xml;
        QList<Expected> expected;
    } cases[] = {
        {"empty folder title falls back",
         "<folders><folder "
         "name=\"x\"><title></title><snippet><title>t</title><content>c</content></snippet></folder></folders>",
         {{QStringLiteral("未分類"), QStringLiteral("t"), QStringLiteral("c")}}},
        {"element names are case-sensitive",
         "<r><Snippet><title>a</title><content>b</content></Snippet><snippet><Title>x</Title><content>c</content></"
         "snippet></r>",
         {{QStringLiteral("未分類"), QString(), QStringLiteral("c")}}},
        {"prefixed names are other elements",
         "<r xmlns:c=\"urn:x\"><snippet><c:title>a</c:title><title>b</title><content>c</content></snippet></r>",
         {{QStringLiteral("未分類"), QStringLiteral("b"), QStringLiteral("c")}}},
        {"byte order mark and character references",
         "\xEF\xBB\xBF<r><snippet><title>&#12354;</title><content>&#x3042;&amp;&apos;</content></snippet></r>",
         {{QStringLiteral("未分類"), QStringLiteral("あ"), QStringLiteral("あ&'")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto clips = ClipyImport::parse(c.xml);
        ASSERT_TRUE(clips.has_value()) << clips.error().message.toStdString();
        expectTemplates(*clips, c.expected);
    }
}

TEST_F(ClipyImportTest, RefusedDocuments)
{
    // Built once, because every VaultError case must equal this whole error, not just its domain.
    const Error invalidFormat = VaultError::invalidFormat();
    struct Case {
        const char *name;
        QByteArray data;
        QString domain;
    } cases[] = {
        {"doctype anywhere, even in text",
         "<r><snippet><title>t</title><content>write &lt;!DOCTYPE html> first</content></snippet><!-- <!DOCTYPE "
         "--></r>",
         VaultError::domain},
        {"internal entity declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaa\">]><r><snippet><content>&a;</content></snippet></r>",
         VaultError::domain},
        {"external entity",
         "<r><snippet><title>x</title><content><!ENTITY e SYSTEM \"file:///etc/passwd\"></content></snippet></r>",
         VaultError::domain},
        {"undeclared entity reference", "<r><snippet><title>x</title><content>&e;</content></snippet></r>", QString()},
        {"invalid UTF-8", "<r><snippet><title>\xC3\x28</title><content>c</content></snippet></r>", VaultError::domain},
        {"Shift_JIS bytes", "<r><snippet><title>\x82\xA0</title><content>c</content></snippet></r>",
         VaultError::domain},
        {"no snippets", "<folders><folder><title>空</title></folder></folders>", VaultError::domain},
        {"only skipped snippets", "<r><snippet><title> \n\t</title><content></content></snippet><snippet/></r>",
         VaultError::domain},
        {"unclosed element after a good snippet", "<r><snippet><title>t</title><content>c</content></snippet><snippet>",
         ClipyImport::xmlErrorDomain},
        {"mismatched tags", "<r><snippet><title>t</content></snippet></r>", ClipyImport::xmlErrorDomain},
        {"empty data", "", ClipyImport::xmlErrorDomain},
        {"two roots", "<r><snippet><title>t</title></snippet></r><r/>", ClipyImport::xmlErrorDomain},
    };
    // A VaultError domain requires the whole error to equal invalidFormat. Any other non-empty
    // domain is matched on domain alone. An empty domain, as for the undeclared entity, accepts
    // any error that has a message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto clips = ClipyImport::parse(c.data);
        ASSERT_FALSE(clips.has_value());
        if (c.domain == VaultError::domain) {
            EXPECT_EQ(clips.error(), invalidFormat);
        } else if (!c.domain.isEmpty()) {
            EXPECT_EQ(clips.error().domain, c.domain);
        }
        EXPECT_FALSE(clips.error().message.isEmpty());
    }
}

TEST_F(ClipyImportTest, SizeLimitIsTenMebibytes)
{
    const QByteArray head = "<r><snippet><title>t</title><content>c</content></snippet>";
    const QByteArray tail = "</r>";
    // Pads with spaces so the document is exactly size bytes. head is 58 bytes and tail 4, so
    // document(maxSize - 1) holds maxSize - 63 spaces.
    auto document = [&](qsizetype size) { return head + QByteArray(size - head.size() - tail.size(), ' ') + tail; };
    // One byte under maxSize is still accepted and yields its single snippet.
    const auto justBelow = ClipyImport::parse(document(ClipyImport::maxSize - 1));
    ASSERT_TRUE(justBelow.has_value());
    EXPECT_EQ(justBelow->size(), 1);
    // A document of exactly maxSize bytes is refused as invalidFormat, so the limit is exclusive.
    const auto atLimit = ClipyImport::parse(document(ClipyImport::maxSize));
    ASSERT_FALSE(atLimit.has_value());
    EXPECT_EQ(atLimit.error(), VaultError::invalidFormat());
}

} // namespace

/*
 * Tests TemplateDraft, the editable state behind saving a clip as a template, the
 * TemplateEditorForm bound to it, and how the model picks its content font. A draft derives a
 * starting name from the clip and tracks dirtiness against what it loaded. Its value() builds the
 * Clip to store: it trims the name and folder, splits the tags, keeps a template's id and rewrites
 * an edited body as plain text. The form tests drive real key events through QTest on the
 * fixture's model, so they see only what a user's typing changes.
 */
#include "TemplatesFixture.h"

#include "app/views/templates/TemplateEditorForm.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace ostrel::test {
namespace {

// Builds a text clip already made into a template in folder "仕事" with no tags, the clean baseline
// most cases start from.
Clip textTemplate(const QString &text, const QString &name = QStringLiteral("名前"))
{
    return Clip::fromText(text, QStringLiteral("test")).asTemplate(name, QStringLiteral("仕事"), {});
}

// An image clip with empty text and a single png representation, so no line of text can supply a
// name.
Clip imageClip()
{
    return Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, QByteArray("png-bytes"), 0}},
                      QStringLiteral("test"));
}

TEST(TemplateDraft, NameFromTheClip)
{
    const QString family
        = QStringLiteral("👨‍👩‍👧‍👦"); // one user-perceived character of 11 UTF-16 units
    // 40 ASCII characters plus 60 family emoji make 100 grapheme clusters, so a 60-cluster cut
    // keeps the 40 letters and 20 whole families; a cut by UTF-16 units would end inside a family
    // sequence.
    const QString hundred = QString(40, QLatin1Char('a')) + family.repeated(60);
    Clip named = Clip::fromText(QStringLiteral("本文"), QString());
    named.name = QStringLiteral("  自分の名前 ");
    Clip htmlOnly
        = Clip::make(ClipKind::text, QString(), {Representation{PasteboardType::html, "<b>x</b>", 0}}, QString());
    struct Case {
        const char *name;
        Clip clip;
        QString expected;
    };
    // A clip's own name is used untrimmed. Otherwise the name is the first non-empty line with its
    // leading spaces kept, or the label of the image kind. A clip with no text and no image gets
    // an empty name.
    const Case cases[] = {
        {"own name kept as typed", named, QStringLiteral("  自分の名前 ")},
        {"new empty text", Clip::fromText(QString(), QString()), QString()},
        {"html without text or image", htmlOnly, QString()},
        {"image starts with its kind's label", imageClip(), QStringLiteral("画像")},
        {"first non-empty line", Clip::fromText(QStringLiteral("\n\n  二行目\n三行目"), QString()),
         QStringLiteral("  二行目")},
        {"60 characters stay whole", Clip::fromText(QString(60, QLatin1Char('x')), QString()),
         QString(60, QLatin1Char('x'))},
        {"cut at 60 grapheme clusters", Clip::fromText(hundred, QString()),
         QString(40, QLatin1Char('a')) + family.repeated(20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TemplateDraft(c.clip).name(), c.expected);
    }
}

TEST(TemplateDraft, DirtyRules)
{
    // With two tags the draft loads its tag text as "a, b", so only that exact string counts as
    // unchanged and "a,b" is an edit.
    Clip tagged = textTemplate(QStringLiteral("本文"));
    tagged.tags = {QStringLiteral("a"), QStringLiteral("b")};
    struct Case {
        const char *name;
        Clip clip;
        std::function<void(TemplateDraft &)> edit;
        bool dirty;
    };
    // A clip that is not yet a template starts dirty because saving it always creates something
    // new. setSaved(true) clears dirtiness whatever was edited before.
    const Case cases[] = {
        {"untouched template", tagged, [](TemplateDraft &) {}, false},
        {"tags load joined with comma and space", tagged, [](TemplateDraft &d) { d.setTags(QStringLiteral("a, b")); },
         false},
        {"not a template is dirty from the start", Clip::fromText(QStringLiteral("x"), QString()),
         [](TemplateDraft &) {}, true},
        {"trailing space in the name", tagged, [](TemplateDraft &d) { d.setName(QStringLiteral("名前 ")); }, true},
        {"folder", tagged, [](TemplateDraft &d) { d.setFolder(QStringLiteral("私用")); }, true},
        {"tags", tagged, [](TemplateDraft &d) { d.setTags(QStringLiteral("a,b")); }, true},
        {"text", tagged, [](TemplateDraft &d) { d.setText(QStringLiteral("本文!")); }, true},
        {"saved draft is never dirty", Clip::fromText(QStringLiteral("x"), QString()),
         [](TemplateDraft &d) {
             d.setName(QStringLiteral("changed"));
             d.setSaved(true);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemplateDraft draft(c.clip);
        c.edit(draft);
        EXPECT_EQ(draft.isDirty(), c.dirty);
    }
}

TEST(TemplateDraft, ValueTrimsNamesFoldersAndSplitsTags)
{
    struct Case {
        const char *name;
        QString nameText, folder, tags;
        QString expectedName, expectedFolder;
        QStringList expectedTags;
    };
    // " a , b ,, c,\t," splits on commas, trims each part and drops the empty ones, leaving a, b,
    // c. A blank folder becomes defaultFolder. Order and duplicates are kept, and a line break
    // inside a tag stays.
    const Case cases[] = {
        {"trimmed",
         QStringLiteral(" 名前\n"),
         QStringLiteral("  仕事 "),
         QStringLiteral(" a , b ,, c,\t,"),
         QStringLiteral("名前"),
         QStringLiteral("仕事"),
         {"a", "b", "c"}},
        {"blank folder is uncategorised",
         QStringLiteral("n"),
         QStringLiteral(" \n "),
         QString(),
         QStringLiteral("n"),
         defaultFolder,
         {}},
        {"order and duplicates as typed",
         QStringLiteral("n"),
         QStringLiteral("f"),
         QStringLiteral("z,a,z"),
         QStringLiteral("n"),
         QStringLiteral("f"),
         {"z", "a", "z"}},
        {"line breaks inside tags stay",
         QStringLiteral("n"),
         QStringLiteral("f"),
         QStringLiteral("a\n,b"),
         QStringLiteral("n"),
         QStringLiteral("f"),
         {"a\n", "b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemplateDraft draft(textTemplate(QStringLiteral("本文")));
        draft.setName(c.nameText);
        draft.setFolder(c.folder);
        draft.setTags(c.tags);
        const Clip value = draft.value();
        EXPECT_EQ(value.name, c.expectedName);
        EXPECT_EQ(value.folder, c.expectedFolder);
        EXPECT_EQ(value.tags, c.expectedTags);
    }
}

// A template keeps its id and createdAt. Any other clip gets a fresh id on every value() call, so
// two calls give two ids, and each result is marked as a template.
TEST(TemplateDraft, ValueKeepsATemplatesIdAndGivesOtherClipsANewOneEachTime)
{
    const Clip tmpl = textTemplate(QStringLiteral("本文"));
    TemplateDraft draft(tmpl);
    EXPECT_EQ(draft.value().id, tmpl.id);
    EXPECT_EQ(draft.value().createdAt, tmpl.createdAt);

    const Clip history = Clip::fromText(QStringLiteral("履歴"), QString());
    TemplateDraft fresh(history);
    const Clip first = fresh.value();
    const Clip second = fresh.value();
    EXPECT_NE(first.id, history.id);
    EXPECT_NE(first.id, second.id);
    EXPECT_TRUE(first.isTemplate);
}

TEST(TemplateDraft, EditedRichBodySavesAsPlainTextAndOtherEditsKeepTheRepresentations)
{
    // Editing the body of a template that also holds RTF replaces all its representations with one
    // UTF-8 string and reclassifies the kind from the new text. A rename alone keeps the rich
    // representations.
    Clip rich = textTemplate(QStringLiteral("太字"));
    rich.representations.append(Representation{PasteboardType::rtf, QByteArray("{\\rtf1 \\b 太字}"), 0});
    struct Case {
        const char *name;
        QString newText;
        ClipKind kind;
    };
    const Case cases[] = {
        {"text", QStringLiteral("ふつう"), ClipKind::text},
        {"web address", QStringLiteral("https://example.org"), ClipKind::url},
        {"colour", QStringLiteral("#1D1D1D"), ClipKind::color},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemplateDraft draft(rich);
        draft.setText(c.newText);
        const Clip value = draft.value();
        EXPECT_EQ(value.text, c.newText);
        EXPECT_EQ(value.kind, c.kind);
        ASSERT_EQ(value.representations.size(), 1);
        EXPECT_EQ(value.representations[0].type, PasteboardType::string);
        EXPECT_EQ(value.representations[0].data, c.newText.toUtf8());
    }
    TemplateDraft renamed(rich);
    renamed.setName(QStringLiteral("別名"));
    EXPECT_EQ(renamed.value().representations, rich.representations);

    // An image's body is not editable: text and representations stay.
    Clip image = imageClip().asTemplate(QStringLiteral("画像"), defaultFolder, {});
    TemplateDraft pictured(image);
    pictured.setText(QStringLiteral("ignored"));
    EXPECT_EQ(pictured.value().text, image.text);
    EXPECT_EQ(pictured.value().representations, image.representations);
}

// Form tests share the templates fixture, which supplies the model, its font and the type()
// helper.
class TemplateForm : public TemplatesFixture {};

TEST_F(TemplateForm, OpeningACrlfTemplateLeavesItCleanAndItsRichTextWhole)
{
    // The editor may normalise CR, lone CR or U+2028 breaks when it loads. Opening alone must
    // still leave the draft clean and the RTF whole, and the trace prints the break as hex because
    // it is invisible.
    for (const QString &breakText : {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\u2028")}) {
        SCOPED_TRACE(breakText.toUtf8().toHex().constData());
        Clip rich = textTemplate(QStringLiteral("一行目") + breakText + QStringLiteral("二行目"));
        rich.representations.append(Representation{PasteboardType::rtf, QByteArray("{\\rtf1 x}"), 0});
        TemplateDraft draft(rich);
        TemplateEditorForm form(model->editing(), model->contentFont(), draft, {});
        ASSERT_NE(form.bodyEditor(), nullptr);
        EXPECT_FALSE(draft.isDirty());
        EXPECT_EQ(draft.value().representations, rich.representations);
        ASSERT_NE(form.richNote(), nullptr);
        EXPECT_EQ(form.richNote()->text(), TemplateTexts::richNote);

        // A real edit copies the editor's text.
        QTest::keyClick(form.bodyEditor(), Qt::Key_End, Qt::ControlModifier);
        type(form.bodyEditor(), QStringLiteral("!"));
        EXPECT_TRUE(draft.isDirty());
        EXPECT_TRUE(draft.text().endsWith(QStringLiteral("二行目!")));
    }
}

// Save stays disabled while the name is empty or only spaces. The draft keeps the name as typed,
// leading spaces included. A clip that is not a template gets no delete button.
TEST_F(TemplateForm, SaveIsDisabledWhileTheNameIsBlankAndTheFolderMenuFillsTheField)
{
    setFolders({defaultFolder, QStringLiteral("仕事")});
    TemplateDraft draft(Clip::fromText(QString(), QStringLiteral("取得元不明")));
    int saves = 0;
    // Only the first callback is given a body here; it counts how often Save calls it.
    TemplateEditorForm form(model->editing(), model->contentFont(), draft, {[&] { ++saves; }, [] {}, {}});
    EXPECT_EQ(form.deleteButton(), nullptr);
    EXPECT_FALSE(form.saveButton()->isEnabled());
    type(form.nameField(), QStringLiteral("  "));
    EXPECT_FALSE(form.saveButton()->isEnabled());
    type(form.nameField(), QStringLiteral("挨拶"));
    EXPECT_TRUE(form.saveButton()->isEnabled());
    EXPECT_EQ(draft.name(), QStringLiteral("  挨拶"));

    QMenu *menu = form.folderMenuButton()->menu();
    // The folder menu is filled only when it is about to show, so the signal must be emitted
    // before its actions exist. They follow setFolders' order, which puts "仕事" at index 1.
    Q_EMIT menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().at(1)->trigger();
    EXPECT_EQ(draft.folder(), QStringLiteral("仕事"));
    EXPECT_EQ(form.folderField()->text(), QStringLiteral("仕事"));
    form.saveButton()->click();
    EXPECT_EQ(saves, 1);
}

} // namespace
} // namespace ostrel::test

namespace ostrel::test {
namespace {

// Font tests reuse the templates fixture so they can set preferences and mark fonts as missing.
class ContentFont : public TemplatesFixture {};

TEST_F(ContentFont, PreferredFamilyAtThePreferredSizeElseTheSystemFont)
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    struct Case {
        const char *name;
        QString font;
        double size;
        QString family;
    };
    // Listing "Gone Sans" as missing makes that family unavailable. It falls back to the system
    // family, but still at the preferred size.
    missingFonts = {QStringLiteral("Gone Sans")};
    const Case cases[] = {
        {"system", QStringLiteral("system"), 18, system.family()},
        {"available family", QStringLiteral("Noto Sans"), 13, QStringLiteral("Noto Sans")},
        {"missing family", QStringLiteral("Gone Sans"), 16, system.family()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences prefs = model->preferences();
        prefs.font = c.font;
        prefs.fontSize = c.size;
        model->setPreferences(prefs);
        const QFont font = model->contentFont();
        EXPECT_EQ(font.family(), c.family);
        // The pixel size is the preferred size cut to an int, e.g. 13 gives 13 whatever family is
        // chosen.
        EXPECT_EQ(font.pixelSize(), int(c.size));
    }
}

} // namespace
} // namespace ostrel::test

/*
 * Tests the two template editors: EditorWindowController, a standalone window, and
 * TemplateEditSheet, whose draft is shared through the model's settingsTemplateDraft. Close and
 * delete questions go through the fixture's alerts, where each answer() call picks in advance the
 * index of the button the next alert returns. The cases cover how close questions depend on
 * dirtiness, that repeated saves add one template and that a template saved or deleted elsewhere
 * since opening is never overwritten. They also cover that a later use time survives a save, that
 * a failed store write leaves the editor open, and that image bytes outlive their history clip.
 */
#include "TemplatesFixture.h"
#include "fixtures/VaultTestSupport.h"

#include "app/views/templates/EditorWindowController.h"
#include "app/views/templates/TemplateEditSheet.h"
#include "app/views/templates/TemplateEditorForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace ostrel::test {
namespace {

class TemplateEditing : public TemplatesFixture {
protected:
    // Opens a window over the model's history and editing stores with the current content font,
    // and brings it to the front so it counts as open.
    std::unique_ptr<EditorWindowController> openWindow(const Clip &clip)
    {
        auto editor = std::make_unique<EditorWindowController>(TemplateStore{model->history(), model->editing()},
                                                               model->contentFont(), clip, viewServices());
        editor->bringToFront();
        return editor;
    }

    std::unique_ptr<TemplateEditSheet> openSheet(const Clip &clip)
    {
        // The sheet and the model hold the same draft through a shared pointer, as the settings
        // screen does.
        auto draft = std::make_shared<TemplateDraft>(clip);
        model->settingsTemplateDraft = draft;
        auto sheet = std::make_unique<TemplateEditSheet>(TemplateStore{model->history(), model->editing()},
                                                         model->contentFont(), draft, viewServices());
        sheet->show();
        return sheet;
    }

    // Advances the clock, then marks the template used (as a paste does).
    void touch(const QUuid &id, double seconds)
    {
        // Commits the whole clip list with only the matching clip's usedAt moved forward. An
        // ASSERT here ends only this helper, not the calling test.
        QList<Clip> list = model->clips();
        for (Clip &clip : list) {
            if (clip.id == id)
                clip.usedAt = Timestamp{clip.usedAt.seconds + seconds};
        }
        ASSERT_TRUE(model->commit(list));
    }
};

TEST_F(TemplateEditing, WindowTitleAndCloseQuestionFollowTheClip)
{
    const Clip history = addHistory(1).first();
    auto editor = openWindow(history);
    EXPECT_EQ(editor->window()->windowTitle(), TemplateTexts::saveAsTitle);
    // The window may not shrink below 540 by 460.
    EXPECT_EQ(editor->window()->minimumSize(), QSize(540, 460));
    // Answer 1 closes without saving. The history clip asks the save question once and leaves no
    // template behind.
    alerts->answer(1); // 保存せず閉じる
    EXPECT_TRUE(editor->window()->close());
    EXPECT_EQ(alertMessages(), QStringList{TemplateTexts::saveQuestion});
    EXPECT_EQ(templateCount(), 0);

    const Clip tmpl = addTemplate(QStringLiteral("挨拶"), defaultFolder);
    auto second = openWindow(tmpl);
    EXPECT_EQ(second->window()->windowTitle(), TemplateTexts::editTitle);
    // The alert count stays at the one shown for the first window, proving no question was asked
    // here.
    EXPECT_TRUE(second->window()->close()) << "an unchanged template closes without asking";
    EXPECT_EQ(alerts->shown.size(), 1);
}

TEST_F(TemplateEditing, GoingBackKeepsTheWindowAndABlankNameIsRefused)
{
    auto editor = openWindow(Clip::fromText(QString(), QStringLiteral("取得元不明")));
    // Answer 2 goes back: close is refused and the window stays open. Answering "save" with a
    // blank name shows nameMissing instead, and the window still stays open.
    alerts->answer(2); // 戻る
    EXPECT_FALSE(editor->window()->close());
    EXPECT_TRUE(editor->isOpen());
    alerts->answer(0); // 保存 with a blank name
    EXPECT_FALSE(editor->window()->close());
    EXPECT_EQ(alertMessages().last(), TemplateTexts::nameMissing);
    EXPECT_TRUE(editor->isOpen());
    EXPECT_EQ(templateCount(), 0);
}

// A save after the window has closed, or a later Ctrl+S, must not add a second template. Key_End
// puts the "!" after the name filled in from the clip. The new template has its own id and leaves
// the history clip unchanged.
TEST_F(TemplateEditing, TwoSavesOfAHistoryClipMakeOneTemplate)
{
    const Clip history = addHistory(1).first();
    auto editor = openWindow(history);
    QTest::keyClick(editor->form()->nameField(), Qt::Key_End);
    type(editor->form()->nameField(), QStringLiteral("!"));
    EXPECT_TRUE(editor->save());
    EXPECT_FALSE(editor->isOpen());
    // The quit dialog's answer racing the button, or a second Ctrl+S.
    EXPECT_TRUE(editor->save());
    editor->bringToFront();
    QApplication::setActiveWindow(editor->window());
    QTest::keyClick(editor->form()->nameField(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(templateCount(), 1);
    EXPECT_EQ(model->templates().first().name, QStringLiteral("h0!"));
    EXPECT_NE(model->templates().first().id, history.id);
    EXPECT_EQ(clipWithId(history.id), history) << "the history clip is untouched";
}

TEST_F(TemplateEditing, CtrlSSavesAndClosesTheWindow)
{
    auto editor = openWindow(Clip::fromText(QStringLiteral("本文"), QString()));
    QApplication::setActiveWindow(editor->window());
    QTest::keyClick(editor->form()->nameField(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(templateCount(), 1);
    EXPECT_FALSE(editor->isOpen());
}

// A template saved, moved to another folder or deleted after the window opened makes save fail
// with staleMessage. Nothing is written or recreated, and discard() closes the window before the
// next case.
TEST_F(TemplateEditing, WindowRefusesToOverwriteAStaleTemplate)
{
    struct Case {
        const char *name;
        std::function<void(const Clip &)> meanwhile;
        bool exists;
    };
    const Case cases[] = {
        {"saved by the sheet",
         [this](const Clip &tmpl) {
             Clip newer = tmpl;
             newer.text = QStringLiteral("newer");
             ASSERT_TRUE(model->editing().saveTemplate(newer));
         },
         true},
        {"folder renamed",
         [this](const Clip &tmpl) {
             Clip moved = tmpl;
             moved.folder = QStringLiteral("別");
             ASSERT_TRUE(model->editing().saveTemplate(moved));
         },
         true},
        {"deleted", [this](const Clip &tmpl) { model->editing().remove(tmpl); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->shown.clear();
        const Clip tmpl = addTemplate(QStringLiteral("挨拶"), defaultFolder);
        auto editor = openWindow(tmpl);
        type(editor->form()->nameField(), QStringLiteral("2"));
        c.meanwhile(tmpl);
        const std::optional<Clip> before = clipWithId(tmpl.id);
        EXPECT_FALSE(editor->save());
        EXPECT_EQ(alertMessages(), QStringList{TemplateTexts::staleMessage});
        EXPECT_EQ(clipWithId(tmpl.id), before) << "nothing overwritten, nothing brought back";
        EXPECT_EQ(clipWithId(tmpl.id).has_value(), c.exists);
        EXPECT_TRUE(editor->isOpen());
        editor->discard();
    }
}

// The window saves first, so the sheet's draft is stale. Both its save and its delete are refused
// and the stored clip stays as the window wrote it.
TEST_F(TemplateEditing, SheetRefusesAfterTheWindowSaved)
{
    const Clip tmpl = addTemplate(QStringLiteral("挨拶"), defaultFolder);
    auto editor = openWindow(tmpl);
    type(editor->form()->nameField(), QStringLiteral("W"));
    auto sheet = openSheet(tmpl);
    type(sheet->form()->nameField(), QStringLiteral("S"));
    ASSERT_TRUE(editor->save());
    const std::optional<Clip> saved = clipWithId(tmpl.id);
    ASSERT_EQ(saved->name, QStringLiteral("挨拶W"));

    sheet->saveAction();
    EXPECT_EQ(alertMessages(), QStringList{TemplateTexts::staleMessage});
    EXPECT_EQ(clipWithId(tmpl.id), saved);
    EXPECT_TRUE(sheet->isVisible());
    sheet->deleteAction();
    EXPECT_EQ(clipWithId(tmpl.id), saved) << "delete refused too";
}

// A use that only moves usedAt does not make the draft stale. Saving the edit, from a window or a
// sheet, keeps the newer use time and shows no alert.
TEST_F(TemplateEditing, UseWhileEditingIsNoChangeAndItsTimeIsKept)
{
    for (const bool window : {true, false}) {
        SCOPED_TRACE(window ? "window" : "sheet");
        const Clip tmpl = addTemplate(QStringLiteral("挨拶"), defaultFolder);
        std::unique_ptr<EditorWindowController> editor;
        std::unique_ptr<TemplateEditSheet> sheet;
        if (window)
            editor = openWindow(tmpl);
        else
            sheet = openSheet(tmpl);
        QLineEdit *name = window ? editor->form()->nameField() : sheet->form()->nameField();
        type(name, QStringLiteral("!"));
        touch(tmpl.id, 100);
        const Timestamp used = clipWithId(tmpl.id)->usedAt;
        // Proves that touch really moved the time, so the later check cannot pass just because the
        // time stayed the same.
        ASSERT_GT(used.seconds, tmpl.usedAt.seconds);
        if (window)
            EXPECT_TRUE(editor->save());
        else
            sheet->saveAction();
        const std::optional<Clip> stored = clipWithId(tmpl.id);
        EXPECT_EQ(stored->name, QStringLiteral("挨拶!"));
        EXPECT_EQ(stored->usedAt, used) << "the last use is not rolled back";
        EXPECT_TRUE(alerts->shown.isEmpty());
    }
}

// Cancel closes an unchanged sheet at once. With edits, Escape asks discardQuestion: answer 1
// returns to editing with the edit kept, and answer 0 discards and closes without writing.
TEST_F(TemplateEditing, SheetCancelAsksOnlyWhenChangedAndDeleteCanBeCancelled)
{
    const Clip tmpl = addTemplate(QStringLiteral("挨拶"), defaultFolder);
    auto sheet = openSheet(tmpl);
    sheet->cancelAction();
    EXPECT_FALSE(sheet->isVisible()) << "unchanged: closes at once";
    EXPECT_TRUE(alerts->shown.isEmpty());

    sheet = openSheet(tmpl);
    type(sheet->form()->nameField(), QStringLiteral("!"));
    alerts->answer(1); // 編集に戻る
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(alertMessages(), QStringList{TemplateTexts::discardQuestion});
    EXPECT_EQ(sheet->draft().name(), QStringLiteral("挨拶!"));
    alerts->answer(0); // 破棄する
    sheet->close();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(clipWithId(tmpl.id), tmpl);

    sheet = openSheet(tmpl);
    // Deleting always asks first. Answer 1 cancels and keeps the template, and answer 0 removes it
    // and closes the sheet.
    alerts->answer(1); // the delete confirmation: キャンセル
    sheet->deleteAction();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(clipWithId(tmpl.id).has_value());
    alerts->answer(0); // 削除
    sheet->deleteAction();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(clipWithId(tmpl.id).has_value());
}

TEST_F(TemplateEditing, FailedSaveKeepsTheWindowOpenAndUnsaved)
{
    auto editor = openWindow(Clip::fromText(QStringLiteral("本文"), QString()));
    // failApply makes the store reject writes, so save reports failure. The window stays open and
    // the draft is not marked saved, until recoverStorage lets a retry succeed.
    store->failApply = true;
    EXPECT_FALSE(editor->save());
    EXPECT_TRUE(editor->isOpen());
    EXPECT_FALSE(editor->draft().isSaved());
    recoverStorage();
    EXPECT_TRUE(editor->save());
    EXPECT_EQ(templateCount(), 1);
}

// A template made from a picture whose body stays in the history clip's record
// keeps its own bytes: it is saved whole after that clip is deleted or pruned.
TEST_F(TemplateEditing, APictureSavesAfterItsHistoryClipIsGone)
{
    struct Case {
        const char *name;
        std::function<void(const Clip &)> meanwhile;
    };
    // Pruning uses a maxCount of 1 and adds a clip 10 seconds newer, so the picture's history clip
    // is the one dropped.
    const Case cases[] = {
        {"deleted", [this](const Clip &history) { model->editing().remove(history); }},
        {"pruned",
         [this](const Clip &) {
             Preferences p = model->preferences();
             p.maxCount = 1;
             model->setPreferences(p);
             skewSeconds += 10; // a newer copy
             ASSERT_TRUE(model->history().addHistory(Clip::fromText(QStringLiteral("newer"), QString()), false));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A PNG twice storedBodyMinimum is large enough that its body is kept in the store rather
        // than inline, which hasBodiesInStore confirms.
        const QByteArray png = noise(Clip::storedBodyMinimum * 2, 7);
        ASSERT_TRUE(model->history().addHistory(Clip::make(ClipKind::image, QString(),
                                                           {Representation{PasteboardType::png, png, 0}},
                                                           QStringLiteral("Viewer")),
                                                false));
        const Clip history = model->clips().first();
        ASSERT_TRUE(history.hasBodiesInStore());
        auto editor = openWindow(history);
        runner.settle(); // the draft's bytes are read off the main thread
        c.meanwhile(history);
        ASSERT_FALSE(clipWithId(history.id).has_value());
        editor->templateDraft().setName(QStringLiteral("図"));
        EXPECT_TRUE(editor->save());
        EXPECT_TRUE(alertMessages().isEmpty());
        ASSERT_EQ(templateCount(), 1);
        // The bytes must match both in the model and in what the store wrote.
        EXPECT_EQ(model->templates().first().imageData(), std::optional<QByteArray>(png));
        const QList<Clip> stored = storedClips();
        const auto saved
            = std::find_if(stored.cbegin(), stored.cend(), [](const Clip &clip) { return clip.isTemplate; });
        ASSERT_NE(saved, stored.cend());
        EXPECT_EQ(saved->imageData(), std::optional<QByteArray>(png));
        // Clearing every clip and restoring the default maxCount lets the next case start from an
        // empty store.
        ASSERT_TRUE(model->commit({}));
        Preferences p = model->preferences();
        p.maxCount = Preferences{}.maxCount;
        model->setPreferences(p);
    }
}

// The form shows what the draft holds when the draft is changed by anything
// but the form itself (the folder menu, a self-check), and typing still works.
TEST_F(TemplateEditing, TheFormFollowsChangesMadeToTheDraft)
{
    // Setting the draft directly updates every field and enables Save once the name is filled.
    auto editor = openWindow(Clip::fromText(QString(), QStringLiteral("取得元不明")));
    TemplateEditorForm *form = editor->form();
    ASSERT_FALSE(form->saveButton()->isEnabled());
    editor->templateDraft().setName(QStringLiteral("下書きの名前"));
    editor->templateDraft().setFolder(QStringLiteral("SNS"));
    editor->templateDraft().setTags(QStringLiteral("a, b"));
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("下書きの名前"));
    EXPECT_EQ(form->folderField()->text(), QStringLiteral("SNS"));
    EXPECT_EQ(form->tagsField()->text(), QStringLiteral("a, b"));
    EXPECT_TRUE(form->saveButton()->isEnabled());

    form->nameField()->setFocus();
    form->nameField()->setCursorPosition(2);
    QTest::keyClick(form->nameField(), Qt::Key_X);
    // Typing after a draft-driven update still edits in place. X inserted at position 2 gives
    // "下書xきの名前" with the cursor at 3, so refreshing the fields does not reset the cursor.
    EXPECT_EQ(editor->templateDraft().name(), QStringLiteral("下書xきの名前"));
    EXPECT_EQ(form->nameField()->cursorPosition(), 3);
}

} // namespace
} // namespace ostrel::test

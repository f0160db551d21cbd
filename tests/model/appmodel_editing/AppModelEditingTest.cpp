/*
 * Exercises the editing side of AppModel through EditingFixture: saving, moving and reordering
 * templates, reordering folders, removing clips with undo, clearing history, and the confirmation
 * alerts in front of those actions. Each test starts from a launched model and builds its clips
 * with the fixture's addHistory and addTemplate. Most tests run a table of cases in order against
 * one model, so each case starts from whatever the cases before it left behind, and the order of
 * rows matters. Results are checked in the model and also in the fixture's store, stage log,
 * emitted previews and notice.
 */
#include "fixtures/EditingFixture.h"

namespace ostrel::test {
namespace {

// Gives every test a launched model and a way to count preferencesApplied signals.
class AppModelEditing : public EditingFixture {
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        // Launching only after the base SetUp means the model starts on the fixture's fake store,
        // scheduler and alerts.
        launch();
    }

    // Only counts after countPreferenceChanges has connected, and table tests reset it to zero
    // before each case.
    int preferenceChanges = 0;
    void countPreferenceChanges()
    {
        // Each call adds another connection, so calling it twice would count every emission twice.
        QObject::connect(model.get(), &AppModel::preferencesApplied, [this] { ++preferenceChanges; });
    }
};

TEST_F(AppModelEditing, SaveTemplateReplacesByIdInPlaceOrAppends)
{
    const QList<Clip> history = addHistory(2);
    const Clip first = addTemplate(QStringLiteral("挨拶"), defaultFolder);
    ASSERT_EQ(model->clips().size(), 3);
    // The template is added after the two history clips, so it sits last, at index 2.
    EXPECT_EQ(model->clips().last().id, first.id);

    Clip edited = first;
    edited.text = QStringLiteral("こんにちは");
    // A history clip added after the template leaves the template no longer last, so index 2
    // afterwards shows the save replaced it in place rather than appending it.
    addHistory(1, QStringLiteral("later"));
    ASSERT_TRUE(model->editing().saveTemplate(edited));
    EXPECT_EQ(model->clips().size(), 4);
    EXPECT_EQ(model->clips()[2], edited) << "replaced where it stood";
    EXPECT_EQ(storedClips().size(), 4);

    // With the store refusing writes, saveTemplate returns false and the model keeps the previous
    // saved text.
    store->failApply = true;
    Clip again = edited;
    again.text = QStringLiteral("x");
    EXPECT_FALSE(model->editing().saveTemplate(again));
    EXPECT_EQ(model->clips()[2], edited);
}

TEST_F(AppModelEditing, MoveTemplateCases)
{
    Preferences prefs = model->preferences();
    prefs.folders = {defaultFolder, QStringLiteral("仕事")};
    model->setPreferences(prefs);
    const Clip history = addHistory(1).first();
    const Clip tmpl = addTemplate(QStringLiteral("名刺"), defaultFolder);
    // The template is previewed first so the moved case can check that the preview follows the new
    // folder.
    model->previewState().displayPreview(tmpl);

    struct Case {
        const char *name;
        QUuid id;
        QString folder;
        bool result;
        bool committed;
    };
    // The moving row comes last because it is the only one that changes state; "already there"
    // reports success but writes nothing.
    const Case cases[] = {
        {"unknown folder", tmpl.id, QStringLiteral("存在しない"), false, false},
        {"history clip", history.id, QStringLiteral("仕事"), false, false},
        {"unknown id", QUuid::createUuid(), QStringLiteral("仕事"), false, false},
        {"already there", tmpl.id, defaultFolder, true, false},
        {"moved", tmpl.id, QStringLiteral("仕事"), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the recorded upserts lets each case see only the writes it caused.
        store->upserts.clear();
        const QStringList stagesBefore = stages();
        EXPECT_EQ(model->editing().moveTemplate(c.id, c.folder), c.result);
        EXPECT_EQ(!store->upserts.isEmpty(), c.committed);
        // A case that commits nothing must also log no stage.
        if (!c.committed) {
            EXPECT_EQ(stages(), stagesBefore);
            continue;
        }
        EXPECT_EQ(clipWithId(tmpl.id)->folder, QStringLiteral("仕事"));
        EXPECT_EQ(model->previewState().preview()->folder, QStringLiteral("仕事"))
            << "the preview shows the moved template";
        EXPECT_EQ(previews.last()->folder, QStringLiteral("仕事"));
        EXPECT_EQ(stages().last(), QStringLiteral("templates.item.moved"));
        EXPECT_EQ(model->notice(), QStringLiteral("仕事へ移動しました"));
    }
}

// Templates are listed a, b, o, c, with o in another folder; reordering moves only templates of
// one folder while o keeps its slot, and a write happens only when the order actually changes.
TEST_F(AppModelEditing, ReorderTemplatesOnlyWithinOneFolderAndOnlyWhenTheOrderChanges)
{
    const Clip a = addTemplate(QStringLiteral("a"), defaultFolder);
    const Clip b = addTemplate(QStringLiteral("b"), defaultFolder);
    const Clip other = addTemplate(QStringLiteral("o"), QStringLiteral("他"));
    const Clip c = addTemplate(QStringLiteral("c"), defaultFolder);
    countPreferenceChanges();

    struct Case {
        const char *name;
        QUuid moved;
        QUuid target;
        std::optional<bool> after;
        QList<QUuid> order; // expected template order afterwards
        int stores; // preference writes caused
    };
    // Traced in order: a dropped onto c with no side lands after it (b, o, c, a); a before b
    // restores a, b, o, c with one write; the same request again changes nothing and writes
    // nothing; b after c gives a, o, c, b.
    const Case cases[] = {
        {"onto another folder's template", a.id, other.id, std::nullopt, {a.id, b.id, other.id, c.id}, 0},
        {"onto itself", a.id, a.id, std::nullopt, {a.id, b.id, other.id, c.id}, 0},
        {"unknown id", QUuid::createUuid(), a.id, std::nullopt, {a.id, b.id, other.id, c.id}, 0},
        {"dropped onto a later one", a.id, c.id, std::nullopt, {b.id, other.id, c.id, a.id}, 1},
        {"before the first", a.id, b.id, false, {a.id, b.id, other.id, c.id}, 1},
        {"before b: already there", a.id, b.id, false, {a.id, b.id, other.id, c.id}, 0},
        {"after c", b.id, c.id, true, {a.id, other.id, c.id, b.id}, 1},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        preferenceChanges = 0;
        model->editing().reorderTemplate(cs.moved, cs.target, cs.after);
        QList<QUuid> order;
        for (const Clip &clip : model->templates())
            order.append(clip.id);
        EXPECT_EQ(order, cs.order);
        EXPECT_EQ(preferenceChanges, cs.stores);
    }
}

TEST_F(AppModelEditing, ReorderAndShiftFolders)
{
    addTemplate(QStringLiteral("x"), QStringLiteral("B"));
    addTemplate(QStringLiteral("y"), QStringLiteral("A"));
    countPreferenceChanges();
    // The default folder comes first, followed by the folders known from templates.
    ASSERT_EQ(model->folders(), (QStringList{defaultFolder, QStringLiteral("A"), QStringLiteral("B")}));

    struct Case {
        const char *name;
        std::function<void()> act;
        QStringList folders;
        int stores;
    };
    // Short alias so the expected lists stay readable.
    const QString u = defaultFolder;
    // Traced in order: the four no-op rows leave u, A, B with no write; shifting u right gives A,
    // u, B; dropping B onto A with no side puts B before A (B, A, u); A after u gives B, u, A.
    const Case cases[] = {
        {"onto itself", [&] { model->editing().reorderFolder(u, u, std::nullopt); }, {u, "A", "B"}, 0},
        {"first left", [&] { model->editing().shiftFolder(u, -1); }, {u, "A", "B"}, 0},
        {"last right", [&] { model->editing().shiftFolder(QStringLiteral("B"), 1); }, {u, "A", "B"}, 0},
        {"unknown", [&] { model->editing().shiftFolder(QStringLiteral("Z"), 1); }, {u, "A", "B"}, 0},
        {"first right", [&] { model->editing().shiftFolder(u, 1); }, {"A", u, "B"}, 1},
        {"drop B onto A",
         [&] { model->editing().reorderFolder(QStringLiteral("B"), QStringLiteral("A"), std::nullopt); },
         {"B", "A", u},
         1},
        {"A after unsorted", [&] { model->editing().reorderFolder(QStringLiteral("A"), u, true); }, {"B", u, "A"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preferenceChanges = 0;
        c.act();
        EXPECT_EQ(model->folders(), c.folders);
        EXPECT_EQ(preferenceChanges, c.stores);
    }
    // Folders known only from templates became part of the saved order.
    EXPECT_EQ(model->preferences().folders, (QStringList{"B", u, "A"}));
}

// Removing the selected clip picks a neighbour in the filtered list: the next clip takes its
// index, the last one falls back to the new last, and a clip that was not listed leaves the first
// selected.
TEST_F(AppModelEditing, RemovingTheSelectedClipMovesTheSelection)
{
    struct Case {
        const char *name;
        int count; // history clips h0..h(n-1); filtered is newest first
        int selected; // index in filtered; -1: a clip that is not in filtered
        std::optional<int> expected; // index in filtered after removal
    };
    const Case cases[] = {
        {"middle selects the next", 4, 1, 1},
        {"last selects the new last", 4, 3, 2},
        {"only clip leaves no selection", 1, 0, std::nullopt},
        {"not listed selects the first", 3, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Committing an empty list wipes the clips, so each case starts with only its own history.
        ASSERT_TRUE(model->commit({}));
        addHistory(c.count);
        Clip target;
        if (c.selected < 0) {
            target = addTemplate(QStringLiteral("t"), defaultFolder); // templates are not in history's filtered
        } else {
            // For example, with four clips and index 1 selected, after the removal index 1 holds
            // the clip that followed the removed one.
            target = model->palette().filtered()[c.selected];
        }
        model->previewState().select(target, false);
        // Running due scheduled work makes the preview catch up with the selection before it is
        // checked.
        scheduler->runDue();
        ASSERT_EQ(model->previewState().preview()->id, target.id);

        model->editing().remove(target);
        EXPECT_FALSE(clipWithId(target.id));
        EXPECT_FALSE(model->previewState().preview()) << "the removed clip is no longer previewed";
        EXPECT_EQ(previews.last(), std::nullopt);
        EXPECT_TRUE(model->editing().canUndoDelete());
        // The stage name depends on whether the removed clip was a template or a history clip.
        EXPECT_EQ(stages().last(),
                  target.isTemplate ? QStringLiteral("templates.item.deleted")
                                    : QStringLiteral("history.item.deleted"));
        const QList<Clip> after = model->palette().filtered();
        if (c.expected)
            EXPECT_EQ(model->previewState().selectedID(), after[*c.expected].id);
        else
            EXPECT_FALSE(model->previewState().selectedID());
    }
}

TEST_F(AppModelEditing, RemoveClearsThePreviewCaches)
{
    const Clip clip = addHistory(2).first();
    // The cancel count is taken after the clips exist, so only cancels caused by the removal are
    // compared.
    const int cancels = snapshots->first;
    model->editing().remove(clip);
    EXPECT_EQ(snapshots->second, 1) << "the snapshot cache was emptied";
    EXPECT_GE(snapshots->first, cancels + 2) << "the running snapshot stopped (twice, as a link preview and a cache)";
}

// With the store refusing writes, both remove and clearHistory must leave clips, selection,
// preview and undo as they were.
TEST_F(AppModelEditing, AFailedCommitLeavesEverythingAsItWas)
{
    const QList<Clip> clips = addHistory(2);
    model->previewState().select(clips[0], false);
    scheduler->runDue();
    store->failApply = true;
    const QStringList before = stages();

    model->editing().remove(clips[0]);
    EXPECT_EQ(model->clips().size(), 2);
    EXPECT_EQ(model->previewState().selectedID(), clips[0].id);
    EXPECT_TRUE(model->previewState().preview());
    EXPECT_FALSE(model->editing().canUndoDelete());
    // The stage log grows by exactly the write failure and nothing else.
    EXPECT_EQ(stages(), before + QStringList{QStringLiteral("vault.write.failure")}) << "only the failure is logged";

    // clearHistory also fails on the refusing store and keeps both clips and the preview.
    model->editing().clearHistory();
    EXPECT_EQ(model->clips().size(), 2);
    EXPECT_TRUE(model->previewState().preview());
}

TEST_F(AppModelEditing, UndoDeleteRestoresTheClipAtTheEndAndNeverDuplicatesAnId)
{
    const QList<Clip> clips = addHistory(3);
    // The removal succeeds, so clips[0] becomes the undo target before writes start failing.
    model->editing().remove(clips[0]);
    store->failApply = true;
    model->editing().undoDelete();
    EXPECT_TRUE(model->editing().canUndoDelete()) << "a failed undo can be tried again";
    EXPECT_FALSE(clipWithId(clips[0].id));

    // The failed write left storage in error; a new start opens it again.
    store->failApply = false;
    // Destroying and relaunching the model reads the store again: it holds two clips because the
    // undo never wrote clips[0] back.
    model.reset();
    launch();
    ASSERT_EQ(model->clips().size(), 2);
    const Clip victim = model->clips().first();
    model->editing().remove(victim);
    model->editing().undoDelete();
    // The restored clip is equal to what was removed but goes to the end of the list, not back to
    // the front.
    EXPECT_EQ(model->clips().last(), victim) << "unchanged, appended at the end";
    EXPECT_FALSE(model->editing().canUndoDelete());
    EXPECT_EQ(model->notice(), AppModelTexts::deleteUndone);

    // A template deleted, then saved again from an editor that stayed open.
    const Clip tmpl = addTemplate(QStringLiteral("t"), defaultFolder);
    // The template is removed, then saved again by id, so it exists again while its undo is still
    // offered.
    model->editing().remove(tmpl);
    Clip resaved = tmpl;
    resaved.text = QStringLiteral("newer");
    ASSERT_TRUE(model->editing().saveTemplate(resaved));
    // Undo must not add a second clip with the same id; the newer saved text wins and the undo
    // offer is spent.
    model->editing().undoDelete();
    const qsizetype copies
        = std::count_if(model->clips().cbegin(), model->clips().cend(), [&](const Clip &c) { return c.id == tmpl.id; });
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(clipWithId(tmpl.id)->text, QStringLiteral("newer")) << "the newer save stays";
    EXPECT_FALSE(model->editing().canUndoDelete());
}

TEST_F(AppModelEditing, ClearHistoryKeepsTemplatesAndTheClipboard)
{
    copyText(QStringLiteral("on the clipboard"));
    const QList<Clip> history = addHistory(3);
    const Clip tmpl = addTemplate(QStringLiteral("t"), defaultFolder);
    const Clip otherTemplate = addTemplate(QStringLiteral("u"), defaultFolder);
    // Deleting a template makes it the undo target, which clearHistory must keep because templates
    // survive the clear.
    model->editing().remove(otherTemplate);
    model->previewState().select(history[1], false);
    scheduler->runDue();

    // Only history clips go, from the model and the store alike; the pasteboard text, the template
    // and the template's undo stay.
    model->editing().clearHistory();
    EXPECT_EQ(model->clips(), QList<Clip>{tmpl});
    EXPECT_EQ(storedClips(), QList<Clip>{tmpl});
    EXPECT_EQ(boardText(), QStringLiteral("on the clipboard"));
    EXPECT_TRUE(model->editing().canUndoDelete()) << "a deleted template stays undoable";
    EXPECT_FALSE(model->previewState().selectedID());
    EXPECT_FALSE(model->previewState().preview());
    EXPECT_EQ(previews.last(), std::nullopt);
    EXPECT_EQ(stages().last(), QStringLiteral("history.cleared"));
    EXPECT_EQ(model->notice(), AppModelTexts::historyCleared);

    // A deleted history clip is no longer offered.
    addHistory(1);
    // The newest clip, a history clip, becomes the undo target, and clearing history drops that
    // offer.
    model->editing().remove(model->clips().last());
    model->editing().clearHistory();
    EXPECT_FALSE(model->editing().canUndoDelete());
}

TEST_F(AppModelEditing, ConfirmationsAskFirstAndActOnlyOnTheDestructiveButton)
{
    // With no history clips, the confirmation shows no alert at all.
    model->editing().confirmClearHistory();
    EXPECT_TRUE(alerts->shown.isEmpty()) << "nothing to clear: no alert";

    addHistory(12);
    const Clip tmpl = addTemplate(QStringLiteral("t"), defaultFolder);

    struct Case {
        const char *name;
        std::optional<int> answer;
        bool clears;
    };
    // Answers are button indices: 1 is Cancel, nullopt a dismissed alert, 0 the destructive
    // button; the clearing row is last because it empties the history the others need.
    const Case cases[] = {{"cancel", 1, false}, {"dismissed", std::nullopt, false}, {"delete all", 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the reply the fake alerts give to the next alert shown.
        alerts->answer(c.answer);
        model->editing().confirmClearHistory();
        const Alert &alert = alerts->shown.last();
        EXPECT_EQ(alert.message, QStringLiteral("履歴12件をすべて削除しますか？"));
        EXPECT_EQ(alert.informativeText, AppModelTexts::clearHistoryInformative);
        EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("すべて削除"), QStringLiteral("キャンセル")}));
        EXPECT_EQ(alert.destructiveButton, 0);
        EXPECT_EQ(alert.defaultButton, 1) << "Return must keep the history";
        // Only answer 0 clears; the count in the message stays 12 for every row because nothing
        // was cleared before the last one.
        EXPECT_EQ(model->editing().historyCount(), c.clears ? 0 : 12);
    }

    const Clip history = addHistory(1).first();
    struct DeleteCase {
        Clip clip;
        QString message;
    };
    for (const DeleteCase &c : {DeleteCase{tmpl, QStringLiteral("このテンプレートを削除しますか？")},
                                DeleteCase{history, QStringLiteral("この履歴を削除しますか？")}}) {
        SCOPED_TRACE(c.message.toStdString());
        // Cancel first, so the clip must survive; answering 0 on a second alert then deletes it.
        alerts->answer(1);
        model->editing().confirmDelete(c.clip);
        EXPECT_TRUE(clipWithId(c.clip.id));
        EXPECT_EQ(alerts->shown.last().message, c.message);
        EXPECT_EQ(alerts->shown.last().informativeText, AppModelTexts::deleteInformative);
        EXPECT_EQ(alerts->shown.last().buttons, (QStringList{QStringLiteral("削除"), QStringLiteral("キャンセル")}));
        EXPECT_EQ(alerts->shown.last().defaultButton, 1) << "Return must keep the clip";
        alerts->answer(0);
        model->editing().confirmDelete(c.clip);
        EXPECT_FALSE(clipWithId(c.clip.id));
    }
}

TEST_F(AppModelEditing, DerivedListsFollowTheClipsAndTheOrders)
{
    addHistory(2);
    // Template b in folder Z is added before a so that the set template order, a then b, differs
    // from the order of addition.
    const Clip b = addTemplate(QStringLiteral("b"), QStringLiteral("Z"));
    const Clip a = addTemplate(QStringLiteral("a"), defaultFolder);
    EXPECT_EQ(model->editing().historyCount(), 2);
    EXPECT_EQ(model->folders(), (QStringList{defaultFolder, QStringLiteral("Z")}));
    Preferences prefs = model->preferences();
    prefs.templateOrder = QList<QUuid>{a.id, b.id};
    model->setPreferences(prefs);
    EXPECT_EQ(model->templates(), (QList<Clip>{*clipWithId(a.id), *clipWithId(b.id)}));
    model->palette().switchQuickScope(true);
    // Switching the palette to the templates scope lists the same clips in the same order as
    // templates().
    EXPECT_EQ(model->palette().filtered(), model->templates()) << "the palette lists templates in template order";
}

} // namespace
} // namespace ostrel::test

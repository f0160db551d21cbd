/*
 * Exercises QuickPalette navigation through model->palette(): history shown as a list of groups of
 * historyGroupSize clips, entering and leaving a group, paging of both lists, the cached search
 * pass, activation of a selection, and the folder list in the templates scope. The palette and the
 * preview state work together: palette moves set the selection in previewState, and
 * scheduler->runDue lets the preview follow. Table cases share one model and run in order, and
 * most start by switching the scope to reset the palette.
 */
#include "fixtures/EditingFixture.h"

namespace ostrel::test {
namespace {

class AppModelPalette : public EditingFixture {
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        launch();
    }

    // Writes the group size through setPreferences, the same path as any other preference change.
    void useGroupSize(int size)
    {
        Preferences prefs = model->preferences();
        prefs.historyGroupSize = size;
        model->setPreferences(prefs);
    }
};

TEST_F(AppModelPalette, GroupListWalkWith45ClipsInGroupsOf20)
{
    // 45 clips in groups of 20 make three groups of 20, 20 and 5, which fit on one page of the
    // group list.
    addHistory(45);
    useGroupSize(20);
    ASSERT_TRUE(model->palette().showsQuickHistoryGroups());
    EXPECT_EQ(model->palette().quickCollectionPage().count(), 3);
    EXPECT_EQ(model->palette().quickCollectionPage().pageCount(), 1);
    // Nothing is listed as clips and nothing is selected until a group is entered.
    EXPECT_TRUE(model->palette().quickItems().isEmpty());
    EXPECT_FALSE(model->palette().selectedQuickClip());

    struct Case {
        const char *name;
        QList<int> steps;
        int group;
    };
    // Steps clamp at both ends, for example 1 then three -1 steps stays at group 0, and five 1
    // steps stop at group 2.
    const Case cases[] = {
        {"up from nothing: the last group", {-1}, 2},
        {"down from nothing: the first group", {1}, 0},
        {"stops at the top", {1, -1, -1, -1}, 0},
        {"stops at the bottom", {1, 1, 1, 1, 1}, 2},
        {"a bigger step", {3}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Switching to the history scope clears the group selection, so every case starts from
        // nothing.
        model->palette().switchQuickScope(false);
        for (int step : c.steps)
            model->palette().moveSelection(step);
        EXPECT_EQ(model->palette().selectedHistoryGroup(), c.group);
        EXPECT_EQ(model->palette().quickListPage(), 0);
        EXPECT_FALSE(model->previewState().preview()) << "moving in the group list previews nothing";
    }
}

// Every reader of one refresh (count, page, items, grouping, selection) shares
// one search pass; a change of what the list depends on searches again.
TEST_F(AppModelPalette, OneSearchPassPerRefresh)
{
    addHistory(30);
    QuickPalette &palette = model->palette();
    // Reads every value a refresh needs; it runs twice so the second run must reuse the first
    // run's search.
    const auto refresh = [&] {
        (void)palette.filtered().size();
        (void)palette.quickCollectionPage();
        (void)palette.quickItems();
        (void)palette.visibleQuickItems();
        (void)palette.quickGrouping();
        (void)palette.selectedQuickClip();
    };
    struct Case {
        const char *name;
        std::function<void()> change;
        int passes;
    };
    const Case cases[] = {
        {"a search text", [&] { palette.setQuery(QStringLiteral("1")); }, 1},
        {"the same text again", [&] { palette.setQuery(QStringLiteral("1")); }, 0},
        {"another text", [&] { palette.setQuery(QStringLiteral("2")); }, 1},
        {"the templates", [&] { palette.switchQuickScope(true); }, 1},
        {"back to the history", [&] { palette.switchQuickScope(false); }, 1},
        {"a new copy", [&] { addHistory(1); }, 1},
        {"the preferences", [&] { useGroupSize(10); }, 1},
        {"nothing", [] {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // The count is taken after the change, so only searches triggered by the refreshes are
        // counted; repeating the same text or changing nothing must cost no pass.
        const quint64 before = palette.searchPasses();
        refresh();
        refresh();
        EXPECT_EQ(palette.searchPasses() - before, quint64(c.passes));
    }
    // The kept list is the one a fresh search gives.
    palette.setQuery(QStringLiteral("1"));
    // A clip added after the query is set must appear in the kept list just as in a fresh search.
    addHistory(1);
    QList<QUuid> kept, fresh;
    for (const Clip &clip : palette.filtered())
        kept.append(clip.id);
    for (const Clip &clip : palette.search())
        fresh.append(clip.id);
    EXPECT_EQ(kept, fresh);
}

TEST_F(AppModelPalette, EnteringAGroupSelectsItsFirstClipAndKeyboardMovesFollowThePage)
{
    const QList<Clip> clips = addHistory(45);
    useGroupSize(20);
    // Passing no group opens group 0 on history page 0 and selects its first, newest clip.
    model->palette().enterHistoryGroup(std::nullopt);
    EXPECT_TRUE(model->palette().quickHistoryGroupOpen());
    EXPECT_EQ(model->palette().quickHistoryPage(), 0);
    const QList<Clip> items = model->palette().quickItems();
    ASSERT_EQ(items.size(), 20);
    EXPECT_EQ(items.first().id, clips.last().id) << "newest first";
    EXPECT_EQ(model->previewState().selectedID(), items.first().id);
    scheduler->runDue();
    EXPECT_EQ(model->previewState().preview()->id, items.first().id) << "a keyboard selection previews at once";
    // Only the first ten of the group's twenty clips are visible, one list page.
    EXPECT_EQ(model->palette().visibleQuickItems(), items.mid(0, 10));

    // Nine moves reach items[9], still on page 0; the tenth crosses to items[10] on page 1, and
    // one step back returns to page 0.
    for (int i = 0; i < 9; ++i)
        model->palette().moveSelection(1);
    EXPECT_EQ(model->palette().quickListPage(), 0);
    model->palette().moveSelection(1);
    EXPECT_EQ(model->previewState().selectedID(), items[10].id);
    EXPECT_EQ(model->palette().quickListPage(), 1) << "crossing the page boundary shows the next page";
    EXPECT_EQ(model->palette().visibleQuickItems(), items.mid(10, 10));
    model->palette().moveSelection(-1);
    EXPECT_EQ(model->palette().quickListPage(), 0);

    // The third group holds the last five clips.
    model->palette().enterHistoryGroup(2);
    // Group 2 holds clips 41 to 45, the five left after two groups of 20.
    EXPECT_EQ(model->palette().quickItems().size(), 5);
    model->palette().changeHistoryPage(99);
    EXPECT_EQ(model->palette().quickHistoryPage(), 2) << "clamped to the groups that exist";
}

TEST_F(AppModelPalette, LeavingGroup12ShowsPage1OfTheGroupList)
{
    // 65 clips in groups of 5 make 13 groups, numbered 0 to 12.
    addHistory(65);
    useGroupSize(5);
    model->palette().enterHistoryGroup(12);
    ASSERT_EQ(model->palette().quickHistoryPage(), 12);
    model->previewState().setPreviewPinned(true);
    model->palette().leaveHistoryGroup();
    EXPECT_FALSE(model->palette().quickHistoryGroupOpen());
    EXPECT_EQ(model->palette().selectedHistoryGroup(), 12);
    // With ten groups to a page, group 12 is on page 1 of the group list, which is shown on
    // leaving.
    EXPECT_EQ(model->palette().quickListPage(), 1);
    // Leaving also unpins the preview and clears the clip selection.
    EXPECT_FALSE(model->previewState().previewPinned());
    EXPECT_FALSE(model->previewState().selectedID());
}

TEST_F(AppModelPalette, SearchTextResetsPagingAndClosesTheGroup)
{
    addHistory(45);
    model->palette().enterHistoryGroup(1);
    model->palette().changeQuickListPage(1);
    ASSERT_EQ(model->palette().quickListPage(), 1);

    // A search closes the open group and resets both pages and every selection, listing search
    // results from the whole scope instead of groups.
    model->palette().setQuery(QStringLiteral("h1"));
    EXPECT_FALSE(model->palette().quickHistoryGroupOpen());
    EXPECT_EQ(model->palette().quickHistoryPage(), 0);
    EXPECT_EQ(model->palette().quickListPage(), 0);
    EXPECT_FALSE(model->palette().selectedHistoryGroup());
    EXPECT_FALSE(model->previewState().selectedID());
    EXPECT_FALSE(model->palette().showsQuickHistoryGroups());
    EXPECT_EQ(model->palette().quickItems(), model->palette().filtered()) << "search results of the whole scope";
    model->palette().enterHistoryGroup(0);
    EXPECT_FALSE(model->palette().quickHistoryGroupOpen()) << "no groups while searching";

    // A selection is made so the repeated identical query can show it is kept.
    model->palette().moveSelection(1);
    const auto selected = model->previewState().selectedID();
    model->palette().setQuery(QStringLiteral("h1"));
    EXPECT_EQ(model->previewState().selectedID(), selected) << "the same text changes nothing";

    // An empty query brings the group list back, on page 0.
    model->palette().setQuery(QString());
    EXPECT_TRUE(model->palette().showsQuickHistoryGroups());
    EXPECT_EQ(model->palette().quickListPage(), 0);
}

TEST_F(AppModelPalette, ChangeQuickListPageIsClamped)
{
    addHistory(65);
    useGroupSize(5); // 13 groups: two pages of the group list
    struct Case {
        int page;
        int shown;
        int firstGroup;
    };
    // Page 5 clamps to the last page, 1, whose first group is 10; page -3 clamps to 0, group 0.
    for (const Case &c : {Case{5, 1, 10}, Case{-3, 0, 0}, Case{1, 1, 10}}) {
        SCOPED_TRACE(c.page);
        model->palette().changeQuickListPage(c.page);
        EXPECT_EQ(model->palette().quickListPage(), c.shown);
        EXPECT_EQ(model->palette().selectedHistoryGroup(), c.firstGroup);
    }

    // In a clip list the first row of the new page is selected.
    model->palette().enterHistoryGroup(0);
    // Group 0 holds five clips, so two per page makes pages 0, 1 and 2; page 9 clamps to 2 and
    // selects items[4], its first row.
    model->palette().setQuickPageCapacity(2);
    model->palette().changeQuickListPage(9);
    EXPECT_EQ(model->palette().quickListPage(), 2);
    EXPECT_EQ(model->previewState().selectedID(), model->palette().quickItems()[4].id);
}

TEST_F(AppModelPalette, ActivateCopiesTheSelectedClipAsPlainTextAndPastes)
{
    Clip rich = Clip::make(ClipKind::text, QStringLiteral("plain words"),
                           {Representation{PasteboardType::html, "<b>plain words</b>", 0},
                            Representation{PasteboardType::string, "plain words", 0}},
                           QStringLiteral("test"));
    // The rich clip is the one listed first when nothing is selected, as the first case expects.
    rich.usedAt = Timestamp{900'000'000.0};
    const QList<Clip> clips = addHistory(3);
    // Appends the rich clip with its html and string representations to the three history clips.
    ASSERT_TRUE(model->commit(model->clips() + QList<Clip>{rich}));
    int closed = 0;
    QObject::connect(model.get(), &AppModel::closePanelRequested, [&] { ++closed; });

    struct Case {
        const char *name;
        std::optional<Clip> selected;
        QString expected;
    };
    const Case cases[] = {
        {"nothing selected: the first listed", std::nullopt, QStringLiteral("plain words")},
        {"the selected clip", clips[0], QStringLiteral("h0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the scope and opening group 0 gives each case the same clip list.
        model->palette().switchQuickScope(false);
        model->palette().enterHistoryGroup(0);
        model->previewState().select(c.selected, false);
        model->palette().activateQuickSelection(true);
        EXPECT_EQ(boardText(), c.expected);
        const QStringList types = model->pasteboard().types();
        // Only plain text and the marker type reach the pasteboard, even for the clip that carried
        // html.
        EXPECT_EQ(QSet<QString>(types.cbegin(), types.cend()),
                  (QSet<QString>{PasteboardType::string, PasteboardType::marker}))
            << "plain text only";
        EXPECT_EQ(toasts.last().first, AppModelTexts::copiedPasteManually(PasteChord::ControlV));
    }
    // Each of the two activations asked to close the panel once.
    EXPECT_EQ(closed, 2);

    // In the group list Return opens the highlighted group.
    model->palette().switchQuickScope(false);
    // From the group list, activation opens a group instead of copying.
    model->palette().activateQuickSelection(false);
    EXPECT_TRUE(model->palette().quickHistoryGroupOpen());
}

TEST_F(AppModelPalette, FolderListNavigation)
{
    addTemplate(QStringLiteral("b1"), QStringLiteral("B"));
    const Clip a1 = addTemplate(QStringLiteral("a1"), QStringLiteral("A"));
    addTemplate(QStringLiteral("a2"), QStringLiteral("A"));
    model->palette().switchQuickScope(true);
    EXPECT_EQ(lastLine(QStringLiteral("navigation.scope")).value(QStringLiteral("scope")).toString(),
              QStringLiteral("templates"));
    ASSERT_TRUE(model->palette().showsQuickFolders());
    // Three folders: the default one plus A and B from the templates.
    EXPECT_EQ(model->palette().quickCollectionPage().count(), 3); // 未分類, A, B

    struct Case {
        const char *name;
        std::optional<QString> start;
        int step;
        QString expected;
    };
    const Case cases[] = {
        {"down from nothing", std::nullopt, 1, defaultFolder},
        {"up from nothing", std::nullopt, -1, QStringLiteral("B")},
        {"a folder that no longer exists counts as nothing", QStringLiteral("消えた"), 1, defaultFolder},
        {"from A down", QStringLiteral("A"), 1, QStringLiteral("B")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->palette().switchQuickScope(true);
        if (c.start) {
            // Page 0 is shown so the walk below starts at the first folder.
            model->palette().changeQuickListPage(0);
            // Highlight the start folder by walking to it, or plant a stale name.
            if (model->folders().contains(*c.start)) {
                while (model->palette().selectedFolder() != c.start)
                    model->palette().moveSelection(1);
            } else {
                // Entering a folder that does not exist and leaving it leaves its name as the
                // highlighted folder.
                model->palette().enterQuickFolder(*c.start);
                model->palette().leaveQuickFolder();
                ASSERT_EQ(model->palette().selectedFolder(), c.start);
            }
        }
        // A stale name counts as no selection, so a step down goes to the first folder.
        model->palette().moveSelection(c.step);
        EXPECT_EQ(model->palette().selectedFolder(), c.expected);
    }

    model->palette().switchQuickScope(true);
    model->palette().moveSelection(1);
    // From nothing, the first step highlights the default folder and the second A.
    model->palette().moveSelection(1); // A
    // Activating a highlighted folder opens it, clears the folder highlight and selects its first
    // template.
    model->palette().activateQuickSelection(false);
    EXPECT_EQ(model->palette().quickFolder(), QStringLiteral("A"));
    EXPECT_FALSE(model->palette().selectedFolder());
    EXPECT_EQ(model->palette().quickItems().size(), 2);
    EXPECT_EQ(model->previewState().selectedID(), a1.id);

    // Leaving returns to the folder list on page 0 with A still highlighted and no clip selected.
    model->palette().leaveQuickFolder();
    EXPECT_FALSE(model->palette().quickFolder());
    EXPECT_EQ(model->palette().selectedFolder(), QStringLiteral("A"));
    EXPECT_EQ(model->palette().quickListPage(), 0);
    EXPECT_FALSE(model->previewState().selectedID());
}

} // namespace
} // namespace ostrel::test

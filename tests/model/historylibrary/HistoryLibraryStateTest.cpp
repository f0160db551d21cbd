/*
 * Tests the history library state, which splits the history into groups counted from the newest
 * clip, pages through them and groups the group folders into batches. It also holds a selected
 * group and a selected clip, filters by search and kind, caches what it lists, and emits signals.
 * The fixture's open() launches the model, empties the store, optionally sets the group size
 * preference, adds `count` history clips and builds a fresh state over the model's history,
 * preference state and shared search index. Each test then drives that state by opening groups,
 * showing batches and moving highlights or selection. It checks the page, the highlighted group
 * and the selected clip's text, which the newest() helper names by position.
 */
#include "fixtures/EditingFixture.h"

#include "app/model/appmodel/QuickPalette.h"
#include "app/model/historylibrary/HistoryLibraryState.h"

#include <QSignalSpy>

using namespace ostrel;
using namespace ostrel::test;

namespace {

class HistoryLibraryStateTest : public EditingFixture {
public:
    // A model with `count` history clips "h0"... (the last is the newest).
    HistoryLibraryState &open(int count, std::optional<qint64> groupSize = std::nullopt)
    {
        // The model is only read after launch(), so this comes first.
        launch();
        // A table's earlier case left its clips in the store.
        EXPECT_TRUE(model->commit({}));
        // Without a size the model's own grouping stands, which the cases table shows to be 20
        // clips per group.
        if (groupSize) {
            Preferences preferences = model->preferences();
            preferences.historyGroupSize = groupSize;
            model->setPreferences(preferences);
        }
        if (count > 0)
            added = addHistory(count);
        // Replaces any state from an earlier call; the unique_ptr destroys the old one.
        state = makeState();
        return *state;
    }

    // The state over the model's clips, preferences and shared search index.
    std::unique_ptr<HistoryLibraryState> makeState() const
    {
        return std::make_unique<HistoryLibraryState>(model->history(), model->preferenceState(),
                                                     model->palette().sharedSearchIndex());
    }

    // The text of the clip `index` places from the newest.
    QString newest(int index) const { return QStringLiteral("h%1").arg(added.size() - 1 - index); }

    QStringList texts(const QList<Clip> &clips) const
    {
        QStringList result;
        for (const Clip &clip : clips)
            result.append(clip.text);
        return result;
    }

    QString selectedText() const
    {
        if (!state->selected())
            return QStringLiteral("<none>");
        const std::optional<Clip> clip = clipWithId(*state->selected());
        return clip ? clip->text.toString() : QStringLiteral("<gone>");
    }

    // Searches the model's current clips, not `added`, so it sees edits made after open(); a miss
    // records a test failure and returns a default clip.
    Clip clipNamed(const QString &text) const
    {
        for (const Clip &clip : model->clips()) {
            if (clip.text == text)
                return clip;
        }
        ADD_FAILURE() << "no clip " << text.toStdString();
        return {};
    }

    // Same step as in open(), but made after the state exists, so the state sees a live preference
    // change.
    void setGroupSize(std::optional<qint64> size)
    {
        Preferences preferences = model->preferences();
        preferences.historyGroupSize = size;
        model->setPreferences(preferences);
    }

    // Filled only when open() adds clips; newest() counts positions from its size.
    QList<Clip> added;
    std::unique_ptr<HistoryLibraryState> state;
};

TEST_F(HistoryLibraryStateTest, AnEmptyHistoryHasNoGroupsAndNoSelection)
{
    // openGroup on no clips must neither crash nor leave a page or selection behind.
    HistoryLibraryState &s = open(0);
    s.openGroup(3);
    EXPECT_EQ(s.groupCount(), 0);
    EXPECT_EQ(s.folderBatch(), CollectionPage(0, 10, 0));
    EXPECT_EQ(s.page(), 0);
    EXPECT_FALSE(s.selected());
    EXPECT_TRUE(s.visibleItems().isEmpty());
}

// Grouping and clamping: the group size preference, the clamped page and the shown group.
TEST_F(HistoryLibraryStateTest, GroupsFollowTheSizeAndClampThePage)
{
    struct Case {
        int count;
        std::optional<qint64> size;
        qsizetype page;
        qsizetype clampedPage;
        qsizetype groups;
        qsizetype firstShown; // index from the newest
        qsizetype shownCount;
    };
    // Traced: 25 clips in groups of 5 make 5 groups; page 4 is the last, and it starts at
    // newest(20), "h4", with 5 clips. 210 clips in groups of 20 make 11 groups, the last holding
    // 10. 50 clips in one group of 50 clamp page 1 to 0.
    const Case cases[] = {
        {25, std::nullopt, 5, 1, 2, 20, 5}, // 21–25 in the second group
        {25, 7, 0, 0, 2, 0, 20}, // 7 is no size: 20
        {25, 5, 4, 4, 5, 20, 5},
        {210, 20, 10, 10, 11, 200, 10},
        {50, 50, 1, 0, 1, 0, 50},
    };
    for (const Case &c : cases) {
        // A missing size prints as -1.
        SCOPED_TRACE(testing::Message() << c.count << " clips, size " << c.size.value_or(-1) << ", page " << c.page);
        HistoryLibraryState &s = open(c.count, c.size);
        s.openGroup(c.page);
        EXPECT_EQ(s.page(), c.clampedPage);
        EXPECT_EQ(s.groupCount(), c.groups);
        const QList<Clip> shown = s.visibleItems();
        ASSERT_EQ(shown.size(), c.shownCount);
        EXPECT_EQ(shown.first().text, newest(int(c.firstShown)));
        EXPECT_EQ(selectedText(), newest(int(c.firstShown))) << "the group's first clip is selected";
        // The state is dropped before the model it was built from, and the next open() calls
        // launch() again.
        state.reset();
        model.reset();
    }
}

TEST_F(HistoryLibraryStateTest, ElevenGroupsMakeTwoBatchesAndTheSecondShowsOnlyGroupTen)
{
    // 210 clips at 20 per group make 11 groups; the batch range 10 to 11 shows that batch 1 holds
    // only group 10.
    HistoryLibraryState &s = open(210);
    EXPECT_EQ(s.folderBatch().pageCount(), 2);
    s.showBatch(1);
    EXPECT_EQ(s.folderBatch().page(), 1);
    EXPECT_EQ(s.folderBatch().range().lowerBound, 10);
    EXPECT_EQ(s.folderBatch().range().upperBound, 11);
    EXPECT_EQ(s.selectedGroup(), 10);
    s.showBatch(5);
    EXPECT_EQ(s.folderBatch().page(), 1) << "the batch is clamped";
    EXPECT_EQ(s.selectedGroup(), 10);
}

TEST_F(HistoryLibraryStateTest, PreviousBatchHighlightsItsFirstGroupWhateverWasHighlighted)
{
    // Going back from batch 2 highlights group 10, the first of batch 1, not a group near the
    // highlighted 27.
    HistoryLibraryState &s = open(600, 20); // 30 groups, three batches
    s.showBatch(2);
    s.highlightGroup(27);
    s.showBatch(s.folderBatch().page() - 1);
    EXPECT_EQ(s.folderBatch().page(), 1);
    EXPECT_EQ(s.selectedGroup(), 10);
}

TEST_F(HistoryLibraryStateTest, ArrowsInTheGroupListMoveTheHighlightAcrossBatchesAndStopAtTheEnds)
{
    // Group 9 is the last of batch 0, so one step down crosses into batch 1 and one step up
    // crosses back.
    HistoryLibraryState &s = open(210);
    s.highlightGroup(9);
    s.moveGroupHighlight(1);
    EXPECT_EQ(s.selectedGroup(), 10);
    EXPECT_EQ(s.folderPage(), 1) << "the next batch shows";
    s.moveGroupHighlight(1);
    EXPECT_EQ(s.selectedGroup(), 10) << "stops at the last group";
    s.moveGroupHighlight(-1);
    EXPECT_EQ(s.selectedGroup(), 9);
    EXPECT_EQ(s.folderPage(), 0);
    s.highlightGroup(0);
    s.moveGroupHighlight(-1);
    EXPECT_EQ(s.selectedGroup(), 0);
}

TEST_F(HistoryLibraryStateTest, LeavingAGroupShowsItsBatchWithItHighlighted)
{
    // 300 clips make 15 groups, so group 12 lies in batch 1 (groups 10 to 14), and leaving it
    // shows that batch.
    HistoryLibraryState &s = open(300);
    s.openGroup(12);
    EXPECT_TRUE(s.groupOpen());
    EXPECT_FALSE(s.showsGroups());
    ASSERT_TRUE(s.selected());
    s.leaveGroup();
    EXPECT_FALSE(s.groupOpen());
    EXPECT_TRUE(s.showsGroups());
    EXPECT_FALSE(s.selected());
    EXPECT_EQ(s.folderPage(), 1);
    EXPECT_EQ(s.selectedGroup(), 12);
    EXPECT_FALSE(s.selectedClip()) << "no clip while the group list shows";
}

TEST_F(HistoryLibraryStateTest, ArrowsInTheClipListStopAtTheEndsOfTheGroup)
{
    // 45 clips make groups of 20, 20 and 5; group 1 runs from newest(20) to newest(39), so 25
    // steps down stop at newest(39).
    HistoryLibraryState &s = open(45);
    s.openGroup(1);
    EXPECT_EQ(selectedText(), newest(20));
    s.moveSelection(-1);
    EXPECT_EQ(selectedText(), newest(20)) << "never into the previous group";
    for (int i = 0; i < 25; ++i)
        s.moveSelection(1);
    EXPECT_EQ(selectedText(), newest(39));
    EXPECT_EQ(s.page(), 1) << "the arrows never change the group";
}

TEST_F(HistoryLibraryStateTest, TemplatesAreNeverListedEvenWhenTheyMatch)
{
    // The template's body contains "h1", yet only the history clip "h1" matches.
    HistoryLibraryState &s = open(3);
    addTemplate(QStringLiteral("h-template"), QStringLiteral("未分類"), QStringLiteral("h1 template body"));
    s.setQuery(QStringLiteral("h1"));
    EXPECT_EQ(texts(s.items()), QStringList{QStringLiteral("h1")});
    s.setQuery(QString());
    EXPECT_EQ(s.items().size(), 3);
}

// The three clips with one use time keep their commit order behind the clip used later.
TEST_F(HistoryLibraryStateTest, EqualUseTimesKeepTheModelsOrder)
{
    launch();
    QList<Clip> list;
    for (const QString &text : {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}) {
        Clip clip = Clip::fromText(text, QString());
        clip.usedAt = Timestamp{700'000'000.0};
        list.append(clip);
    }
    Clip newer = Clip::fromText(QStringLiteral("newer"), QString());
    newer.usedAt = Timestamp{700'000'100.0};
    list.append(newer);
    ASSERT_TRUE(model->commit(list));
    state = makeState();
    EXPECT_EQ(texts(state->items()),
              (QStringList{QStringLiteral("newer"), QStringLiteral("first"), QStringLiteral("second"),
                           QStringLiteral("third")}));
}

TEST_F(HistoryLibraryStateTest, ADeletionKeepsTheSelectionOrMovesToTheFirstClipOfTheGroup)
{
    // Group 1 starts at newest(20), so three steps select newest(23).
    HistoryLibraryState &s = open(45);
    s.openGroup(1); // newest 20...39
    s.moveSelection(3);
    ASSERT_EQ(selectedText(), newest(23));

    // Another clip of the group goes: the selection stays.
    model->editing().remove(clipNamed(newest(25)));
    EXPECT_EQ(selectedText(), newest(23));

    // The selected clip goes: the first clip of the group, not a neighbour.
    model->editing().remove(clipNamed(newest(23)));
    EXPECT_EQ(s.page(), 1);
    EXPECT_EQ(selectedText(), newest(20));
}

TEST_F(HistoryLibraryStateTest, WhenTheOpenGroupVanishesTheLastGroupsFirstClipIsSelected)
{
    // 21 clips make a second group holding only h0. Removing it leaves one group, so the page
    // falls to 0 and newest(0), "h20", is selected.
    HistoryLibraryState &s = open(21);
    s.openGroup(1); // only the oldest clip
    ASSERT_EQ(selectedText(), QStringLiteral("h0"));
    model->editing().remove(clipNamed(QStringLiteral("h0")));
    EXPECT_EQ(s.page(), 0);
    EXPECT_EQ(selectedText(), newest(0));
}

TEST_F(HistoryLibraryStateTest, AClipMovedToTheFrontLeavesTheOtherGroupForItsFirstClip)
{
    // Giving newest(22) a later use time moves it into group 0, which pushes newest(19) down to be
    // the first clip of group 1.
    HistoryLibraryState &s = open(45);
    s.openGroup(1);
    s.moveSelection(2);
    const QString moved = newest(22);
    ASSERT_EQ(selectedText(), moved);
    QList<Clip> list = model->clips();
    for (Clip &clip : list) {
        if (clip.text == moved)
            clip.usedAt = Timestamp{800'000'000.0};
    }
    ASSERT_TRUE(model->commit(list));
    EXPECT_EQ(s.visibleItems().first().text, newest(19)) << "the group shifted by the moved clip";
    EXPECT_EQ(s.items().first().text, moved);
    EXPECT_EQ(selectedText(), s.visibleItems().first().text);
}

TEST_F(HistoryLibraryStateTest, ASearchShowsTheFirstGroupOfTheMatchesAndKeepsASelectedMatch)
{
    // Group 1 starts at "h24", so nine steps reach "h15". The query "h1" matches h19 to h10 and
    // h1, newest first, so its first group starts at "h19" and still holds "h15".
    HistoryLibraryState &s = open(45);
    s.openGroup(1);
    s.moveSelection(9); // h15
    ASSERT_EQ(selectedText(), QStringLiteral("h15"));
    s.setQuery(QStringLiteral("h1"));
    EXPECT_TRUE(s.groupOpen()) << "the group stays open while a search is typed";
    EXPECT_FALSE(s.showsGroups());
    EXPECT_EQ(s.page(), 0);
    EXPECT_EQ(s.visibleItems().first().text, QStringLiteral("h19"));
    EXPECT_EQ(selectedText(), QStringLiteral("h15")) << "the selected clip matches, though not the first";
    s.setQuery(QStringLiteral("h2"));
    // The query "h2" matches h29 to h20 and h2; "h15" is no match, so the first match is selected.
    EXPECT_EQ(selectedText(), QStringLiteral("h29")) << "the first match";
    s.setQuery(QString());
    EXPECT_EQ(s.page(), 0) << "clearing the search returns to the first group";
    EXPECT_TRUE(s.groupOpen());
}

TEST_F(HistoryLibraryStateTest, AKindChoiceShowsTheFirstGroupOfThatKind)
{
    // The url clip is used earlier than the history clips, yet the "url" kind lists it alone.
    HistoryLibraryState &s = open(45);
    QList<Clip> list = model->clips();
    Clip url = Clip::fromText(QStringLiteral("https://example.com/a"), QString());
    url.usedAt = Timestamp{600'000'000.0};
    list.append(url);
    ASSERT_TRUE(model->commit(list));
    s.openGroup(2);
    s.highlightGroup(2);
    s.setKind(QStringLiteral("url"));
    EXPECT_EQ(s.page(), 0);
    EXPECT_EQ(s.selectedGroup(), 0);
    EXPECT_EQ(texts(s.items()), QStringList{url.text});
    EXPECT_EQ(selectedText(), url.text);
    s.setKind(QStringLiteral("image"));
    EXPECT_TRUE(s.items().isEmpty());
    EXPECT_FALSE(s.selected());
    s.leaveGroup();
    s.setKind(QStringLiteral("url"));
    EXPECT_TRUE(s.showsGroups()) << "the kind does not open the group list's groups";
}

TEST_F(HistoryLibraryStateTest, AGroupSizeChangeClosesTheGroupAndReturnsToTheStart)
{
    // 300 clips at 50 per group make 6 groups, and every position returns to 0.
    HistoryLibraryState &s = open(300);
    s.openGroup(12);
    s.highlightGroup(12);
    setGroupSize(50);
    EXPECT_FALSE(s.groupOpen());
    EXPECT_EQ(s.page(), 0);
    EXPECT_EQ(s.folderPage(), 0);
    EXPECT_EQ(s.selectedGroup(), 0);
    EXPECT_FALSE(s.selected());
    EXPECT_EQ(s.groupCount(), 6);

    // Another change of the preferences leaves the group open.
    s.openGroup(3);
    Preferences preferences = model->preferences();
    preferences.titleLength = 12;
    model->setPreferences(preferences);
    EXPECT_TRUE(s.groupOpen());
    EXPECT_EQ(s.page(), 3);
}

TEST_F(HistoryLibraryStateTest, TheListedClipsAreComputedOncePerListSearchAndKind)
{
    // itemsComputed() counts the recomputations of the listed clips. Reading, opening, moving and
    // the group size reuse the cache, while a query, a kind and a new history clip each add one.
    HistoryLibraryState &s = open(60);
    s.items();
    const int first = s.itemsComputed();
    s.openGroup(1);
    s.visibleItems();
    s.moveSelection(1);
    s.groupCount();
    EXPECT_EQ(s.itemsComputed(), first) << "reading again uses the cache";
    setGroupSize(10);
    EXPECT_EQ(s.itemsComputed(), first) << "the group size does not filter";
    s.setQuery(QStringLiteral("h5"));
    EXPECT_EQ(s.itemsComputed(), first + 1);
    EXPECT_GT(model->palette().searchIndex().size(), 0) << "the search goes through the model's index";
    s.setKind(QStringLiteral("text"));
    EXPECT_EQ(s.itemsComputed(), first + 2);
    addHistory(1, QStringLiteral("new"));
    EXPECT_EQ(s.itemsComputed(), first + 3);
}

TEST_F(HistoryLibraryStateTest, SignalsTellTheSelectionAndThePageApart)
{
    // Opening a group changes the page and the selection once each; moving within it changes only
    // the selection, and setPage(1) on page 1 emits no pageChanged.
    HistoryLibraryState &s = open(45);
    QSignalSpy changed(&s, &HistoryLibraryState::changed);
    QSignalSpy selected(&s, &HistoryLibraryState::selectedChanged);
    QSignalSpy page(&s, &HistoryLibraryState::pageChanged);
    s.openGroup(1);
    EXPECT_EQ(page.size(), 1);
    EXPECT_EQ(selected.size(), 1);
    s.moveSelection(1);
    EXPECT_EQ(page.size(), 1);
    EXPECT_EQ(selected.size(), 2);
    s.setPage(1);
    EXPECT_EQ(page.size(), 1) << "the same page";
    EXPECT_GE(changed.size(), 2);
}

} // namespace

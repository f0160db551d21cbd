// The hover preview of the native menus, driven by a clock and a pointer of
// the test: dwell and hide timings, the pointer's journeys between rows, the
// preview and the menu windows, and the margins that keep a row or a menu.
#include "app/shell/panels/MenuHoverPreview.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;

namespace {

struct Desk {
    double now = 100;
    QPointF pointer{50, 50};
    bool automatic = true;
    bool panelVisible = false;
    QRectF panel;
    std::optional<Clip> preview;
    QList<QRectF> menus{QRectF(0, 0, 300, 400)};
    QHash<QAction *, QRectF> rows;
    QHash<QAction *, Clip> clips;
    QHash<QMenu *, QAction *> active;
    QList<std::optional<QUuid>> displayed; // every displayPreview call
    int placed = 0;
    int cancelled = 0;
    std::optional<QPointF> lens;

    std::unique_ptr<MenuHoverPreview> make()
    {
        MenuHoverPreview::Environment env;
        env.now = [this] { return now; };
        env.pointer = [this] { return pointer; };
        env.menuWindowFrames = [this] { return menus; };
        env.rowFrame = [this](QMenu *, QAction *action) -> std::optional<QRectF> {
            if (!rows.contains(action))
                return std::nullopt;
            return rows.value(action);
        };
        env.activeAction = [this](QMenu *menu) { return active.value(menu); };
        env.clipOf = [this](QAction *action) -> std::optional<Clip> {
            if (!clips.contains(action))
                return std::nullopt;
            return clips.value(action);
        };
        env.automaticPreview = [this] { return automatic; };
        env.panelVisible = [this] { return panelVisible; };
        env.panelFrame = [this] { return panel; };
        env.preview = [this] { return preview; };
        env.displayPreview = [this](const std::optional<Clip> &clip) {
            displayed.append(clip ? std::optional<QUuid>(clip->id) : std::nullopt);
            preview = clip;
            panelVisible = clip.has_value();
            if (clip)
                panel = QRectF(306, 0, 360, 400); // beside the menu
        };
        env.placePreview = [this](const Clip &) { ++placed; };
        env.pointerOnPreview = [this](std::optional<QPointF> point) { lens = point; };
        env.cancelMenu = [this] { ++cancelled; };
        return std::make_unique<MenuHoverPreview>(std::move(env));
    }
};

struct Fixture {
    Desk desk;
    QMenu menu;
    QAction *first = menu.addAction(QStringLiteral("first"));
    QAction *second = menu.addAction(QStringLiteral("second"));
    QAction *settings = menu.addAction(QStringLiteral("設定…"));
    Clip clipA = Clip::fromText(QStringLiteral("A"), QString());
    Clip clipB = Clip::fromText(QStringLiteral("B"), QString());
    std::unique_ptr<MenuHoverPreview> hover;

    Fixture()
    {
        desk.clips.insert(first, clipA);
        desk.clips.insert(second, clipB);
        desk.rows.insert(first, QRectF(0, 10, 300, 22));
        desk.rows.insert(second, QRectF(0, 32, 300, 22));
        desk.rows.insert(settings, QRectF(0, 54, 300, 22));
        hover = desk.make();
    }
    // The menu highlights `action` with the pointer on its row.
    void rest(QAction *action)
    {
        desk.active.insert(&menu, action);
        desk.pointer = desk.rows.value(action).center();
        hover->highlight(&menu, action);
    }
    // Ticks every 35 ms for `seconds`.
    void run(double seconds)
    {
        const double end = desk.now + seconds;
        while (desk.now + MenuHoverPreview::tickSeconds <= end + 1e-9) {
            desk.now += MenuHoverPreview::tickSeconds;
            hover->tick();
        }
    }
    bool shows(const Clip &clip) const { return desk.preview && desk.preview->id == clip.id; }
};

} // namespace

TEST(MenuHoverPreview, AClipIsShownAfterTheDwellWithinOneTick)
{
    Fixture f;
    f.rest(f.first);
    const double start = f.desk.now;
    double shownAt = -1;
    while (f.desk.now < start + 0.5 && shownAt < 0) {
        f.desk.now += MenuHoverPreview::tickSeconds;
        f.hover->tick();
        if (f.shows(f.clipA))
            shownAt = f.desk.now - start;
    }
    EXPECT_GE(shownAt, MenuHoverPreview::dwellSeconds - 1e-9);
    EXPECT_LE(shownAt, MenuHoverPreview::dwellSeconds + MenuHoverPreview::tickSeconds + 1e-9);
    ASSERT_TRUE(f.hover->hoveredRow());
    EXPECT_EQ(f.hover->hoveredRow()->frame, QRectF(0, 10, 300, 22));
    // Staying on the row shows it once.
    f.run(1);
    EXPECT_EQ(f.desk.displayed.size(), 1);
}

TEST(MenuHoverPreview, MovingFasterThanTheDwellShowsNothing)
{
    Fixture f;
    for (int i = 0; i < 10; ++i) {
        f.rest(i % 2 ? f.second : f.first);
        f.run(0.105);
    }
    EXPECT_TRUE(f.desk.displayed.isEmpty());
    f.run(0.14);
    EXPECT_TRUE(f.shows(f.clipB));
}

TEST(MenuHoverPreview, AutomaticPreviewOffShowsNothing)
{
    Fixture f;
    f.desk.automatic = false;
    f.rest(f.first);
    f.run(1);
    EXPECT_TRUE(f.desk.displayed.isEmpty());
}

// A non-clip item hides the preview after the clear delay unless the pointer
// is still within 16 points sideways or 5 points vertically of the previewed row.
TEST(MenuHoverPreview, LeavingTheClipItemsHidesAfterTheClearDelayOutsideTheRowMargins)
{
    struct Case {
        QPointF pointer;
        bool kept;
    } cases[] = {
        {{-16, 20}, true}, {{-17, 20}, false}, {{316, 20}, true}, {{317, 20}, false},
        {{150, 5}, true},  {{150, 4}, false},  {{150, 37}, true}, {{150, 38}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x() << "," << c.pointer.y());
        Fixture f;
        f.rest(f.first);
        f.run(0.2);
        ASSERT_TRUE(f.shows(f.clipA));
        f.desk.panel = QRectF(400, 0, 360, 400); // clear of the margins tried here
        f.desk.active.insert(&f.menu, nullptr); // the highlight leaves (a separator)
        f.desk.pointer = c.pointer;
        f.run(0.28);
        EXPECT_TRUE(f.shows(f.clipA)) << "hidden before the clear delay";
        f.run(0.1);
        EXPECT_EQ(f.shows(f.clipA), c.kept);
    }
}

TEST(MenuHoverPreview, AHighlightOnANonClipItemOfTheSameMenuHidesIt)
{
    Fixture f;
    f.rest(f.first);
    f.run(0.2);
    f.rest(f.settings);
    f.run(0.28);
    EXPECT_TRUE(f.shows(f.clipA));
    f.run(0.07);
    EXPECT_FALSE(f.desk.preview);
}

// Leaving the row for the preview clears the menu's highlight at once; the
// preview must stay under the pointer.
TEST(MenuHoverPreview, TheRowToPreviewJourneyKeepsThePreview)
{
    Fixture f;
    f.rest(f.first);
    f.run(0.2);
    ASSERT_TRUE(f.shows(f.clipA));
    f.desk.active.insert(&f.menu, nullptr);
    f.desk.pointer = QPointF(320, 100); // on the preview
    f.hover->highlight(&f.menu, nullptr); // the menu reports no highlight
    f.run(1.5);
    EXPECT_TRUE(f.shows(f.clipA));
    EXPECT_TRUE(f.hover->previewHovered());
    EXPECT_EQ(f.desk.lens, std::optional<QPointF>(QPointF(320, 100)));
    // Highlights the menu makes while the pointer rests on the preview are ignored.
    f.hover->highlight(&f.menu, f.second);
    f.run(0.5);
    EXPECT_TRUE(f.shows(f.clipA));
    EXPECT_EQ(f.desk.cancelled, 0);
}

TEST(MenuHoverPreview, BackFromThePreviewToTheMenuFollowsTheMenusHighlight)
{
    Fixture f;
    f.rest(f.first);
    f.run(0.2);
    f.desk.pointer = QPointF(320, 100);
    f.run(0.1);
    ASSERT_TRUE(f.hover->previewHovered());
    f.rest(f.second);
    f.run(0.035);
    EXPECT_FALSE(f.hover->previewHovered());
    EXPECT_FALSE(f.desk.lens);
    EXPECT_FALSE(f.desk.preview) << "leaving the preview hides it until the next dwell";
    f.run(0.14);
    EXPECT_TRUE(f.shows(f.clipB));
    EXPECT_EQ(f.desk.cancelled, 0);
}

// From the preview to empty screen more than 10 points beside or 5 points
// above or below every menu window: the menu closes.
TEST(MenuHoverPreview, LeavingThePreviewAwayFromEveryMenuClosesTheMenu)
{
    struct Case {
        QPointF pointer;
        bool closes;
    } cases[] = {
        {{310, 100}, false}, // 10 points beside the menu (0 to 300 wide, 400 high)
        {{150, 405}, false}, {{150, 406}, true}, {{-10, 100}, false}, {{-11, 100}, true}, {{150, -6}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x() << "," << c.pointer.y());
        Fixture f;
        f.rest(f.first);
        f.run(0.2);
        f.desk.panel = QRectF(400, 0, 360, 400); // away from the menu's margin
        f.desk.pointer = QPointF(500, 100);
        f.run(0.035);
        ASSERT_TRUE(f.hover->previewHovered());
        f.desk.pointer = c.pointer;
        f.run(0.035);
        EXPECT_EQ(f.desk.cancelled, c.closes ? 1 : 0);
        EXPECT_FALSE(f.hover->previewHovered());
    }
}

// A submenu that does not hold the hover cannot clear it.
TEST(MenuHoverPreview, OnlyTheMenuHoldingTheHoverClearsIt)
{
    Fixture f;
    QMenu other;
    f.rest(f.first);
    f.hover->highlight(&other, nullptr);
    EXPECT_TRUE(f.hover->hoverId());
    f.hover->highlight(&f.menu, f.settings);
    EXPECT_FALSE(f.hover->hoverId());
}

// Browsing the menu with the keyboard: the preview may appear under the
// resting pointer. It counts as pointed at only once the pointer moves.
TEST(MenuHoverPreview, APreviewAppearingUnderARestingPointerIsNotPointedAt)
{
    Fixture f;
    f.desk.active.insert(&f.menu, f.first);
    f.hover->highlight(&f.menu, f.first);
    f.desk.pointer = QPointF(320, 100); // where the preview will appear
    f.run(0.2);
    ASSERT_TRUE(f.shows(f.clipA));
    ASSERT_TRUE(f.desk.panel.contains(f.desk.pointer));
    f.run(0.5);
    EXPECT_FALSE(f.hover->previewHovered());
    // The next highlight (the keyboard's Down) is followed.
    f.desk.active.insert(&f.menu, f.second);
    f.hover->highlight(&f.menu, f.second);
    f.run(0.2);
    EXPECT_TRUE(f.shows(f.clipB));
    // Moving onto it makes it pointed at.
    f.desk.pointer = QPointF(321, 101);
    f.run(0.035);
    EXPECT_TRUE(f.hover->previewHovered());
}

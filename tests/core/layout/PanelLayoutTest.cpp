#include "core/layout/PanelLayout.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

const QRectF screen(0, 0, 1440, 900); // inner area 8...1432 × 8...892

void expectRect(const QRectF &actual, const QRectF &expected, const char *what)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x()) << what;
    EXPECT_DOUBLE_EQ(actual.y(), expected.y()) << what;
    EXPECT_DOUBLE_EQ(actual.width(), expected.width()) << what;
    EXPECT_DOUBLE_EQ(actual.height(), expected.height()) << what;
}

TEST(PaletteLayout, Frames)
{
    struct Case {
        const char *what;
        QRectF visible;
        int rows;
        double x, top;
        bool itemRows;
        QRectF expected;
    };
    const Case cases[] = {
        {"two rows are shown as three", screen, 2, 100, 800, false, {100, 478, 350, 322}},
        {"25 rows are shown as ten", screen, 25, 100, 800, false, {100, 240, 350, 560}},
        {"item rows", screen, 10, 100, 800, true, {100, 210, 350, 590}},
        {"left of the screen moves to the inner left edge", screen, 3, -50, 800, false, {8, 478, 350, 322}},
        {"past the right edge moves inside", screen, 3, 1300, 800, false, {1082, 478, 350, 322}},
        {"too low is raised", screen, 3, 100, 100, false, {100, 8, 350, 322}},
        {"too high is lowered", screen, 3, 100, 2000, false, {100, 570, 350, 322}},
        {"a small screen limits size", QRectF(0, 0, 300, 200), 10, 0, 200, false, {8, 8, 284, 184}},
        {"an offset screen", QRectF(1440, -200, 800, 600), 3, 1500, 300, false, {1500, -22, 350, 322}},
    };
    for (const Case &c : cases)
        expectRect(PaletteLayout::frame(c.visible, c.rows, c.x, c.top, c.itemRows), c.expected, c.what);
}

TEST(PaletteLayout, Capacity)
{
    struct Case {
        double height;
        bool itemRows;
        int rows;
    };
    const Case cases[]
        = {{560, false, 10}, {300, false, 2},  {100, false, 1},  {253.9, false, 1},
           {254, false, 1},  {288, false, 2},  {590, true, 10},  {277, true, 1},
           {278, true, 2},   {5000, true, 10}, {-1e9, false, 1}, {std::numeric_limits<double>::quiet_NaN(), false, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(PaletteLayout::capacity(c.height, c.itemRows), c.rows) << c.height;
}

TEST(PreviewLayout, BesideARow)
{
    struct Case {
        const char *what;
        QRectF row;
        QSizeF preferred;
        QRectF expected;
    };
    const Case cases[] = {
        {"right side, top aligned", {100, 500, 300, 30}, {360, 400}, {406, 130, 360, 400}},
        {"near the right edge goes left", {1000, 500, 300, 30}, {360, 400}, {634, 130, 360, 400}},
        {"only the left fits", {700, 500, 600, 30}, {300, 100}, {394, 430, 300, 100}},
        // Right room 1432 - 1100 - 6 = 326, left room 300 - 8 - 6 = 286.
        {"neither side fits: the roomier side, shrunk", {300, 500, 800, 30}, {400, 200}, {1106, 330, 326, 200}},
        {"near the bottom aligns bottoms", {100, 20, 300, 30}, {360, 400}, {406, 20, 360, 400}},
        // Down 330 - 8 = 322, up 892 - 300 = 592: bottom aligned, 592 high.
        {"neither direction fits: the roomier one, shrunk", {100, 300, 300, 30}, {360, 900}, {406, 300, 360, 592}},
        // No room on either side (a tie goes right): 1 point wide, clamped inside.
        {"no room anywhere", {8, 8, 1424, 884}, {360, 400}, {1431, 492, 1, 400}},
    };
    for (const Case &c : cases)
        expectRect(PreviewLayout::frame(screen, c.row, c.preferred), c.expected, c.what);
}

TEST(PreviewLayout, BesidePaletteAnchorOrCentred)
{
    struct Case {
        const char *what;
        std::optional<QRectF> palette;
        std::optional<QPointF> anchor;
        int levels;
        QRectF expected;
    };
    const Case cases[] = {
        {"right of the palette", QRectF(100, 400, 350, 322), std::nullopt, 0, {458, 322, 360, 400}},
        {"palette near the right edge: its left, 8 points away",
         QRectF(1000, 400, 350, 322),
         std::nullopt,
         0,
         {632, 322, 360, 400}},
        {"palette wins over an anchor", QRectF(100, 400, 350, 322), QPointF(0, 0), 2, {458, 322, 360, 400}},
        {"anchor with two submenu levels: 568 right, 32 above",
         std::nullopt,
         QPointF(100, 500),
         2,
         {668, 132, 360, 400}},
        {"anchor with level 0 counts as one", std::nullopt, QPointF(100, 500), 0, {388, 132, 360, 400}},
        {"anchor near the right edge flips left", std::nullopt, QPointF(1200, 500), 1, {552, 132, 360, 400}},
        {"no room on either side, anchor left of centre: inner right",
         std::nullopt,
         QPointF(500, 500),
         3,
         {1072, 132, 360, 400}},
        {"no room on either side, anchor right of centre: inner left",
         std::nullopt,
         QPointF(900, 500),
         3,
         {8, 132, 360, 400}},
        {"high anchor is lowered into the screen", std::nullopt, QPointF(100, 880), 1, {388, 492, 360, 400}},
        {"centred", std::nullopt, std::nullopt, 0, {540, 250, 360, 400}},
    };
    for (const Case &c : cases)
        expectRect(PreviewLayout::frame(screen, c.palette, c.anchor, c.levels), c.expected, c.what);
}

// The preview beside a submenu's row is kept off every open menu: a submenu
// that opened to the left of its menu near the right edge leaves room on its
// right, but that room is the menu itself.
TEST(PreviewLayout, ClearOfTheOpenMenus)
{
    struct Case {
        const char *what;
        QRectF frame;
        QList<QRectF> menus;
        QRectF expected;
    };
    const QRectF menu(1000, 300, 250, 500); // the main menu, 1000...1250
    const QRectF submenu(700, 480, 300, 200); // opened to its left, 700...1000
    const Case cases[] = {
        {"covers no menu: unchanged", {1256, 200, 170, 400}, {menu}, {1256, 200, 170, 400}},
        {"no menu open: unchanged", {1006, 280, 360, 400}, {}, {1006, 280, 360, 400}},
        // Right of both: 1432 - 1250 - 6 = 176 < 360; left of both: 700 - 8 - 6 = 686.
        {"beside the submenu over the menu: left of them all",
         {1006, 280, 360, 400},
         {menu, submenu},
         {334, 280, 360, 400}},
        {"the right of them all when it fits there",
         {300, 280, 360, 400},
         {QRectF(250, 300, 200, 500)},
         {456, 280, 360, 400}},
        // Left 400 - 14 = 386 < 420, right 1432 - 1000 - 6 = 426.
        {"neither fits: the roomier side, shrunk",
         {500, 280, 440, 400},
         {QRectF(400, 300, 600, 500)},
         {1006, 280, 426, 400}},
        // Left 300 - 14 = 286, right 1432 - 1250 - 6 = 176: 286 wide on the left.
        {"shrunk on the left", {900, 100, 360, 400}, {QRectF(300, 300, 950, 500)}, {8, 100, 286, 400}},
        {"no side leaves the minimum: unchanged",
         {600, 100, 360, 400},
         {QRectF(150, 300, 1200, 500)},
         {600, 100, 360, 400}},
    };
    for (const Case &c : cases)
        expectRect(PreviewLayout::clearOf(c.frame, screen, c.menus), c.expected, c.what);
}

TEST(ScreenSpace, FlipsAboutTheReferenceScreen)
{
    const QRectF primary(0, 0, 1440, 900);
    // The palette of the first layout case, 322 high with its bottom at 478, has its
    // top 900 - 800 = 100 below the top of the screen in Qt space.
    expectRect(ScreenSpace::toQt(QRectF(100, 478, 350, 322), primary), {100, 100, 350, 322}, "rect");
    expectRect(ScreenSpace::fromQt(QRectF(100, 100, 350, 322), primary), {100, 478, 350, 322}, "back");
    EXPECT_EQ(ScreenSpace::toQt(QPointF(10, 0), primary), QPointF(10, 900));
    EXPECT_EQ(ScreenSpace::fromQt(QPointF(10, 900), primary), QPointF(10, 0));
    // A second screen above the primary (negative Qt y) lies above y = 900 in layout space.
    expectRect(ScreenSpace::fromQt(QRectF(0, -1080, 1920, 1080), primary), {0, 900, 1920, 1080}, "above");
    // A primary screen placed below another in Qt space.
    const QRectF lower(0, 1080, 1440, 900);
    expectRect(ScreenSpace::fromQt(lower, lower), {0, 0, 1440, 900}, "primary is at the origin");
    // Layout functions applied to a converted screen and converted back agree with Qt geometry.
    const QRectF visibleQt(0, 25, 1440, 875); // a top panel of 25 pixels
    const QRectF visible = ScreenSpace::fromQt(visibleQt, primary);
    expectRect(visible, {0, 0, 1440, 875}, "visible");
    const QRectF palette = ScreenSpace::toQt(PaletteLayout::frame(visible, 3, 0, 10000, false), primary);
    EXPECT_DOUBLE_EQ(palette.y(), 25 + 8); // hangs from the top inside the inset
}

} // namespace
} // namespace ostrel

#include "core/layout/ScreenPixels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel {
namespace {

using ScreenPixels::Screen;

// One 2560x1600 screen, and two of 1280x1600 side by side, as Qt has them at a
// ratio: the top-left corners kept, the sizes divided.
QList<Screen> oneScreen(double ratio)
{
    return {ScreenPixels::screen(QRect(0, 0, int(std::lround(2560 / ratio)), int(std::lround(1600 / ratio))), ratio)};
}
QList<Screen> twoScreens(double ratio)
{
    const QSize size(int(std::lround(1280 / ratio)), int(std::lround(1600 / ratio)));
    return {ScreenPixels::screen(QRect(QPoint(0, 0), size), ratio),
            ScreenPixels::screen(QRect(QPoint(1280, 0), size), ratio)};
}

// A point of the X server in Qt's pixels and back, at each ratio Qt takes
// (as measured of Qt on X: 1500,900 on the right of two screens at ratio 2 is
// Qt's 1390,450).
TEST(ScreenPixels, NativePointsAndQtsPixelsConvertByTheScreenHoldingThem)
{
    struct Case {
        const char *what;
        QList<Screen> screens;
        QPointF native;
        QPointF qt;
    };
    const Case cases[] = {
        {"ratio 1", oneScreen(1), {1089, 830}, {1089, 830}},
        {"ratio 2", oneScreen(2), {1089, 830}, {544.5, 415}},
        {"ratio 1.5", oneScreen(1.5), {1014, 768}, {676, 512}},
        {"the left of two screens at 2", twoScreens(2), {284, 319}, {142, 159.5}},
        {"the right of two screens at 2", twoScreens(2), {1500, 900}, {1390, 450}},
        {"the right of two screens at 1.5", twoScreens(1.5), {1500, 900}, {1280 + 220 / 1.5, 600}},
        {"beyond the right screen's edge: by that screen", twoScreens(2), {2660, 100}, {1280 + 690, 50}},
        {"above every screen: by the nearest", twoScreens(2), {1400, -40}, {1340, -20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QPointF qt = ScreenPixels::toQt(c.native, c.screens);
        EXPECT_NEAR(qt.x(), c.qt.x(), 0.01);
        EXPECT_NEAR(qt.y(), c.qt.y(), 0.01);
        const QPointF back = ScreenPixels::toNative(qt, c.screens);
        EXPECT_NEAR(back.x(), c.native.x(), 0.01);
        EXPECT_NEAR(back.y(), c.native.y(), 0.01);
    }
}

TEST(ScreenPixels, ARectangleTakesTheScaleOfTheScreenOfItsCorner)
{
    const QRectF qt = ScreenPixels::toQt(QRectF(1500, 900, 4, 36), twoScreens(2));
    EXPECT_EQ(qt, QRectF(1390, 450, 2, 18));
    EXPECT_EQ(ScreenPixels::toNative(qt, twoScreens(2)), QRectF(1500, 900, 4, 36));
    // Without screens nothing changes.
    EXPECT_EQ(ScreenPixels::toQt(QRectF(1500, 900, 4, 36), {}), QRectF(1500, 900, 4, 36));
}

// The caret's box as the application tells it, in the X server's pixels: the
// application's window as it tells it beside the same window as the X server
// has it tells the scale.
TEST(ApplicationScale, ABoxInTheApplicationsOwnPixelsIsConvertedByItsWindow)
{
    // A client area at 400,300 of 1200x800, framed by the window manager with
    // a border of 1 and a title bar of 20.
    const QRect client(400, 300, 1200, 800);
    const QRect frame(399, 279, 1202, 822);
    struct Case {
        const char *what;
        QRect box;
        QRect told;
        std::optional<QRect> expected;
    };
    const Case cases[] = {
        {"screen pixels, the client area told", {500, 400, 2, 36}, client, QRect(500, 400, 2, 36)},
        {"screen pixels, the frame told", {500, 400, 2, 36}, frame, QRect(500, 400, 2, 36)},
        {"a Qt 6 application at ratio 2 (its client area in its own pixels)",
         {250, 200, 1, 18},
         {200, 150, 600, 400},
         QRect(500, 400, 2, 36)},
        {"GTK 3 at GDK_SCALE=2 (its frame in half the screen's pixels)",
         {250, 200, 1, 18},
         {199, 139, 601, 411},
         QRect(399 + 102, 279 + 122, 2, 36)},
        {"ratio 1.5", {400, 300, 2, 24}, {267, 200, 800, 533}, QRect(400 + 199, 300 + 150, 3, 36)},
        {"a window of another shape: not told", {250, 200, 1, 18}, {0, 0, 300, 900}, std::nullopt},
        {"no window told", {250, 200, 1, 18}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QRect> native = ApplicationScale::toNative(c.box, c.told, client, frame);
        ASSERT_EQ(native.has_value(), c.expected.has_value());
        if (!native)
            continue;
        EXPECT_NEAR(native->x(), c.expected->x(), 1);
        EXPECT_NEAR(native->y(), c.expected->y(), 1);
        EXPECT_NEAR(native->width(), c.expected->width(), 1);
        EXPECT_NEAR(native->height(), c.expected->height(), 1);
    }
}

// The menu at a caret: below the caret's line where it fits, else above it,
// never over it; on the screen holding the caret, else the nearest one.
TEST(MenuPlacement, TheMenuAtTheCaretOpensBelowOrAboveItsLine)
{
    const QList<QRect> one{QRect(0, 0, 2560, 1600)};
    const QList<QRect> two{QRect(0, 0, 1280, 1080), QRect(1280, 0, 1920, 1200)};
    const QSize menu(300, 309);
    struct Case {
        const char *what;
        QRect caret;
        QList<QRect> screens;
        QPoint expected;
        bool clearOfTheLine = true;
    };
    const Case cases[] = {
        {"room below", {1089, 830, 2, 18}, one, {1089, 848}},
        {"just room below", {100, 1273, 2, 18}, one, {100, 1291}},
        {"no room below: above the line", {100, 1274, 2, 18}, one, {100, 965}},
        {"near the bottom of the left screen", {500, 984, 2, 18}, two, {500, 675}},
        {"on the taller second screen: by its own edge", {1500, 800, 2, 18}, two, {1500, 818}},
        {"at the right edge: moved inside the screen", {1200, 400, 2, 18}, two, {980, 418}},
        {"below both screens, on no screen: the nearest", {1000, 1150, 2, 18}, two, {980, 771}},
        {"right of every screen: the nearest", {3400, 300, 2, 18}, two, {2900, 318}},
        {"room on neither side: inside the screen", {100, 200, 2, 18}, {QRect(0, 0, 800, 400)}, {100, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = MenuPlacement::atCaret(c.caret, menu, c.screens);
        EXPECT_EQ(at, c.expected) << at.x() << "," << at.y();
        const QRect placed(at, menu);
        const QRect line(c.caret.x(), c.caret.y(), 1, c.caret.height());
        if (c.clearOfTheLine) {
            EXPECT_FALSE(placed.intersects(line)) << "over the caret's line";
        }
    }
}

} // namespace
} // namespace ostrel

#include "platform/x11/X11PointerMonitor.h"

#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include <QList>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

struct Press {
    QPoint position;
    Qt::MouseButton button;
};

// Presses anywhere on the screen (here on the root window, where no window of
// this process is) arrive with the pointer's position; the wheel does not.
TEST(X11PointerMonitor, ReportsButtonPressesAnywhereWithThePointersPosition)
{
    OSTREL_REQUIRE_X11();
    X11PointerMonitor monitor;
    ASSERT_TRUE(monitor.isAvailable()) << "the X server offers no XInput 2.1";
    QList<Press> presses;
    QObject::connect(&monitor, &PointerMonitor::pressed, [&](QPoint position, Qt::MouseButton button) {
        presses.append({position, button});
    });
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(test::xdotool({"mousemove", "123", "77"}));
    ASSERT_TRUE(test::xdotool({"click", "1"}));
    ASSERT_TRUE(test::waitUntil([&] { return presses.size() == 1; }));
    EXPECT_EQ(presses.first().position, QPoint(123, 77));
    EXPECT_EQ(presses.first().button, Qt::LeftButton);

    ASSERT_TRUE(test::xdotool({"click", "4"})); // a wheel step
    ASSERT_TRUE(test::xdotool({"click", "2"})); // the middle button
    ASSERT_TRUE(test::xdotool({"mousemove", "10", "20"}));
    ASSERT_TRUE(test::xdotool({"click", "3"}));
    ASSERT_TRUE(test::waitUntil([&] { return presses.size() == 2; }));
    EXPECT_EQ(presses.last().position, QPoint(10, 20));
    EXPECT_EQ(presses.last().button, Qt::RightButton);

    // Stopped: nothing more arrives (a restart proves the events were read).
    monitor.stop();
    ASSERT_TRUE(test::xdotool({"click", "1"}));
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(test::xdotool({"click", "3"}));
    ASSERT_TRUE(test::waitUntil([&] { return presses.size() >= 3; }));
    ASSERT_TRUE(test::xdotool({"click", "1"})); // a later press marks the end of what came before
    ASSERT_TRUE(test::waitUntil([&] { return presses.size() >= 4; }, 30000));
    ASSERT_EQ(presses.size(), 4);
    EXPECT_EQ(presses[2].button, Qt::RightButton);
    EXPECT_EQ(presses[3].button, Qt::LeftButton);
}

} // namespace
} // namespace ostrel

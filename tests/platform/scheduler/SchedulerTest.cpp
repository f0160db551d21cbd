/*
 * Tests ManualScheduler, a scheduler whose clock moves only through advance, and QtScheduler,
 * which runs tasks on the Qt event loop. after and every return handles; cancelling a handle or
 * resetting it stops the task.
 */
#include "doubles/ManualScheduler.h"
#include "platform/scheduler/QtScheduler.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>

namespace ostrel {
namespace {

// Tasks due at the same time run in the order they were scheduled, so "a" comes before "b".
// advance(9) reaches 9 ms, when nothing is due yet.
TEST(ManualScheduler, RunsDueTasksInTimeOrderAndHonoursCancellation)
{
    ManualScheduler scheduler;
    QString log;
    auto late = scheduler.after(30, [&] { log += 'c'; });
    auto early = scheduler.after(10, [&] { log += 'a'; });
    auto cancelled = scheduler.after(20, [&] { log += 'x'; });
    auto sameTime = scheduler.after(10, [&] { log += 'b'; });
    cancelled->cancel();
    scheduler.advance(9);
    EXPECT_EQ(log, QString());
    scheduler.advance(100);
    EXPECT_EQ(log, QStringLiteral("abc"));
    EXPECT_FALSE(early->isActive());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ManualScheduler, RepeatingTaskFiresEveryIntervalUntilItsHandleGoes)
{
    ManualScheduler scheduler;
    int ticks = 0;
    auto handle = scheduler.every(500, [&] { ++ticks; });
    // At 1499 ms the task has fired at 500 and 1000. One more millisecond reaches 1500, which
    // makes three.
    scheduler.advance(1499);
    EXPECT_EQ(ticks, 2);
    scheduler.advance(1);
    EXPECT_EQ(ticks, 3);
    handle.reset();
    scheduler.advance(5000);
    EXPECT_EQ(ticks, 3);
}

// A task scheduled at 25 ms, 25 ms later, falls due at 50 ms and still runs within the same
// advance(100).
TEST(ManualScheduler, TaskScheduledByATaskRunsWhenItFallsDue)
{
    ManualScheduler scheduler;
    std::vector<std::int64_t> times;
    TaskHandle second;
    auto first = scheduler.after(25, [&] {
        times.push_back(scheduler.elapsedMs());
        second = scheduler.after(25, [&] { times.push_back(scheduler.elapsedMs()); });
    });
    scheduler.advance(100);
    EXPECT_EQ(times, (std::vector<std::int64_t>{25, 50}));
}

TEST(QtScheduler, SingleShotRunsOnTheEventLoopAndCancelledOneDoesNot)
{
    QtScheduler scheduler;
    bool ran = false;
    bool cancelledRan = false;
    auto task = scheduler.after(0, [&] { ran = true; });
    auto cancelled = scheduler.after(0, [&] { cancelledRan = true; });
    // Resetting the handle before the event loop runs is enough to keep the task from running.
    cancelled.reset();
    EXPECT_TRUE(test::waitUntil([&] { return ran; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(task->isActive());
}

} // namespace
} // namespace ostrel

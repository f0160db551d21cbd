/*
 * Checks two pieces of background-work support. StaleGuard hands out tickets of which only the
 * newest renewed one counts as current, and cancel() makes every ticket handed out so far stale.
 * runOnNewThread runs its work function on a thread other than the caller's, then calls its finish
 * function back on the main thread.
 */
#include "app/model/appmodel/BackgroundWork.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace ostrel {
namespace {

TEST(StaleGuard, OnlyTheLatestTicketIsCurrentUntilCancelled)
{
    StaleGuard guard;
    const StaleGuard::Ticket first = guard.renew();
    EXPECT_TRUE(guard.isCurrent(first));
    const StaleGuard::Ticket second = guard.renew();
    EXPECT_FALSE(guard.isCurrent(first)) << "a newer job makes the older result stale";
    EXPECT_TRUE(guard.isCurrent(second));
    guard.cancel();
    EXPECT_FALSE(guard.isCurrent(second)) << "cancelling makes every handed-out ticket stale";
    EXPECT_TRUE(guard.isCurrent(guard.renew()));
}

TEST(BackgroundRunner, WorkRunsOffTheMainThreadAndFinishedOnIt)
{
    QThread *const main = QThread::currentThread();
    // The work lambda writes the thread pointer from the other thread while the test reads it
    // afterwards, so the pointer lives in a shared atomic that the lambda can own by value.
    auto workThread = std::make_shared<std::atomic<QThread *>>(nullptr);
    QThread *finishedThread = nullptr;
    bool finished = false;
    runOnNewThread([workThread] { workThread->store(QThread::currentThread()); },
                   [&] {
                       finishedThread = QThread::currentThread();
                       finished = true;
                   });
    // The finish callback is delivered through the main thread, so the test must wait on the flag
    // rather than read the results straight after the call.
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_NE(workThread->load(), nullptr);
    EXPECT_NE(workThread->load(), main);
    EXPECT_EQ(finishedThread, main);
}

} // namespace
} // namespace ostrel

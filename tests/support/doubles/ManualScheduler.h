#pragma once

#include "platform/scheduler/Scheduler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

// A scheduler for tests: time stands still until advance() moves it; due tasks
// then run in the order of their due time (ties in the order they were scheduled).
class ManualScheduler final : public Scheduler {
public:
    ManualScheduler();
    ~ManualScheduler() override;

    TaskHandle after(int delayMs, std::function<void()> action) override;
    TaskHandle every(int intervalMs, std::function<void()> action) override;

    // Moves the time forward by `ms`, running every task that falls due on the way.
    void advance(std::int64_t ms);
    // Runs the tasks due now (a delay of 0) without moving the time.
    void runDue() { advance(0); }
    // Milliseconds advanced since creation.
    std::int64_t elapsedMs() const;
    // Number of tasks still waiting to run.
    int pendingCount() const;

    struct Entry;
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace ostrel

#pragma once

#include "platform/scheduler/Scheduler.h"

namespace ostrel {

// Scheduler backed by QTimer on the thread that creates the tasks (the main thread).
// Repeating timers are precise timers, so the 0.5 s poll keeps its pace.
class QtScheduler final : public Scheduler {
public:
    TaskHandle after(int delayMs, std::function<void()> action) override;
    TaskHandle every(int intervalMs, std::function<void()> action) override;
};

} // namespace ostrel

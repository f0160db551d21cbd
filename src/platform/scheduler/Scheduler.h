#pragma once

#include <functional>
#include <memory>

namespace ostrel {

// A pending single-shot or repeating action. Destroying the handle cancels it.
class ScheduledTask {
public:
    virtual ~ScheduledTask() = default;
    virtual void cancel() = 0;
    // True while the action may still run (a single shot that fired is inactive).
    virtual bool isActive() const = 0;
};

using TaskHandle = std::unique_ptr<ScheduledTask>;

// The timers of the application: everything runs on the main thread. The model
// asks for its polling, notice and paste timers here, so tests can drive them.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Runs `action` once, `delayMs` milliseconds from now (0: at the next turn of the event loop).
    virtual TaskHandle after(int delayMs, std::function<void()> action) = 0;
    // Runs `action` every `intervalMs` milliseconds until the handle is cancelled or destroyed.
    virtual TaskHandle every(int intervalMs, std::function<void()> action) = 0;
};

} // namespace ostrel

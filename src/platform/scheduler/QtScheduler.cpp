/*
 * Implements Scheduler with one QTimer per task, owned by the returned handle. Destroying the
 * handle destroys the timer, so its action can no longer run.
 */
#include "platform/scheduler/QtScheduler.h"

#include <QObject>
#include <QTimer>

namespace ostrel {

namespace {

class QtTask final : public ScheduledTask {
public:
    QtTask(int ms, bool repeating, std::function<void()> action) : m_action(std::move(action)), m_repeating(repeating)
    {
        m_timer.setSingleShot(!repeating);
        m_timer.setTimerType(Qt::PreciseTimer);
        // The connection's context object is the timer itself, so the lambda is disconnected when
        // the task and its timer are destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // Copy first: the action may destroy this task.
            auto run = m_action;
            // A single shot is marked fired before the action runs, so isActive is already false
            // inside the action.
            if (!m_repeating)
                m_fired = true;
            if (run)
                run();
        });
        m_timer.start(ms);
    }
    void cancel() override
    {
        m_timer.stop();
        // Marking it fired keeps isActive false from now on.
        m_fired = true;
    }
    bool isActive() const override { return !m_fired && m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_action;
    bool m_repeating;
    bool m_fired = false;
};

} // namespace

TaskHandle QtScheduler::after(int delayMs, std::function<void()> action)
{
    // A negative delay is clamped to 0, which fires on the next event loop turn.
    return std::make_unique<QtTask>(std::max(0, delayMs), false, std::move(action));
}

TaskHandle QtScheduler::every(int intervalMs, std::function<void()> action)
{
    // An interval is at least 1 ms, so an interval of 0 or less cannot fire on every turn of the
    // loop.
    return std::make_unique<QtTask>(std::max(1, intervalMs), true, std::move(action));
}

} // namespace ostrel

#include "platform/scheduler/QtScheduler.h"

#include <QObject>
#include <QTimer>

namespace ostrel {

namespace {

class QtTask final : public ScheduledTask {
public:
    QtTask(int ms, bool repeating, std::function<void()> action) : action_(std::move(action)), repeating_(repeating)
    {
        timer_.setSingleShot(!repeating);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            // Copy first: the action may destroy this task.
            auto run = action_;
            if (!repeating_)
                fired_ = true;
            if (run)
                run();
        });
        timer_.start(ms);
    }
    void cancel() override
    {
        timer_.stop();
        fired_ = true;
    }
    bool isActive() const override { return !fired_ && timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> action_;
    bool repeating_;
    bool fired_ = false;
};

} // namespace

TaskHandle QtScheduler::after(int delayMs, std::function<void()> action)
{
    return std::make_unique<QtTask>(std::max(0, delayMs), false, std::move(action));
}

TaskHandle QtScheduler::every(int intervalMs, std::function<void()> action)
{
    return std::make_unique<QtTask>(std::max(1, intervalMs), true, std::move(action));
}

} // namespace ostrel

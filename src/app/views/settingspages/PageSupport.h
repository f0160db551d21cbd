#pragma once

#include "app/views/settingspages/SettingsPageServices.h"
#include "platform/scheduler/Scheduler.h"

#include <memory>

namespace ostrel::SettingsPageSupport {

// The 2 s refresh of a page, running only while the page is shown (so a
// closed settings window costs nothing): start() on show, stop() on hide.
class Tick {
public:
    Tick(const SettingsPageServices &services, std::function<void()> action)
        : m_scheduler(services.timers()), m_action(std::move(action))
    {}
    void start()
    {
        if (!m_task)
            m_task = m_scheduler->every(intervalMs, m_action);
    }
    void stop() { m_task.reset(); }
    bool isRunning() const { return m_task && m_task->isActive(); }

    static constexpr int intervalMs = 2000;

private:
    std::shared_ptr<Scheduler> m_scheduler;
    std::function<void()> m_action;
    TaskHandle m_task;
};

} // namespace ostrel::SettingsPageSupport

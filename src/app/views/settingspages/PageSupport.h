#pragma once

#include "app/model/appmodel/AppModel.h"
#include "app/views/settingspages/SettingsPageServices.h"
#include "platform/scheduler/Scheduler.h"

#include <QTimer>

#include <memory>

namespace ostrel::SettingsPageSupport {

// Changes one field of the preferences (the model stores the record).
template <typename Edit>
void edit(AppModel &model, Edit &&change)
{
    Preferences preferences = model.preferences();
    change(preferences);
    model.setPreferences(preferences);
}

// Runs `action` every 2 s: on the given scheduler, else on a Qt timer owned by `owner`.
inline TaskHandle everyTwoSeconds(const SettingsPageServices &services, QObject *owner, std::function<void()> action)
{
    constexpr int intervalMs = 2000;
    if (services.scheduler)
        return services.scheduler->every(intervalMs, std::move(action));
    auto *timer = new QTimer(owner);
    timer->setInterval(intervalMs);
    timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(action));
    timer->start();
    return nullptr;
}

} // namespace ostrel::SettingsPageSupport

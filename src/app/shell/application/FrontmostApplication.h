#pragma once

#include "app/model/appmodel/AppModel.h"
#include "platform/desktop/Workspace.h"

#include <QCoreApplication>

namespace ostrel {

// Keeps the application in front (unless it is this one) as the model's
// paste target, before a menu, the palette or a window of ours comes up; the
// application in front, as read.
inline std::optional<RunningApplication> rememberFrontmostApplication(AppModel &model, Workspace *workspace)
{
    if (!workspace)
        return std::nullopt;
    auto front = workspace->frontmostApplication();
    if (!front || front->pid != QCoreApplication::applicationPid())
        model.setPreviousApplication(front);
    return front;
}

} // namespace ostrel

#pragma once

#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/LaunchArguments.h"

#include <functional>

namespace ostrel {

// What the self-check mode ("--smoke-test <dir>") adds to the application mode.
// The suite sits above the shell: the application's entry (main.cpp) hands its
// hooks in, and the shell calls them at the fixed points of the launch.
struct SelfCheckHooks {
    // Before the shell exists: adjusts the backends (the suite's counting fakes,
    // its scripted alerts) and tidies the throw-away files of the folder.
    std::function<void(const LaunchArguments &, AppDelegate::Backends &)> prepare;
    // The last launch step: hands the launched shell to the suite.
    std::function<void(AppDelegate &, const LaunchArguments &)> start;
    // The process's exit status once the event loop ended.
    std::function<int()> exitStatus;
};

} // namespace ostrel

// The application mode of the executable: the tray application with its hot
// keys, menus and windows. Returns the process's exit status. Without self-check
// hooks a self-check launch says it cannot run and fails.
int runApplication(int argc, char **argv, const ostrel::SelfCheckHooks &selfCheck = {});

#pragma once

#include <QString>
#include <functional>

namespace ostrel::test {

// True when the test runs on a real X server: DISPLAY is set and Qt (if a GUI
// application object exists) uses the xcb platform.
bool hasX11Display();

// Runs the Qt event loop until `done` is true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Runs `body` in a child process as an unprivileged user (nobody) and returns
// its exit status, or -1 when privileges cannot be dropped (not root).
int runAsUnprivilegedChild(const std::function<int()> &body);

} // namespace ostrel::test

// Skips the current test unless a real X display is available.
#define OSTREL_REQUIRE_X11()                                                                      \
    do {                                                                                          \
        if (!::ostrel::test::hasX11Display())                                                     \
            GTEST_SKIP() << "needs an X server (run through `make test`, which starts Xvfb)";     \
    } while (0)

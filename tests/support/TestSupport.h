#pragma once

#include <QString>
#include <functional>

namespace ostrel::test {

// True when the test runs on a real X server: DISPLAY is set and Qt (if a GUI
// application object exists) uses the xcb platform.
bool hasX11Display();

// Runs the Qt event loop until `done` is true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Waits until the global thread pool has no work left, then delivers what its
// jobs (and zero-time timers) queued to this thread: whatever background work
// was started before has reported by then. False when the pool is still busy
// after `timeoutMs`.
bool settleBackgroundWork(int timeoutMs = 30000);

// Runs `body` in a child process as an unprivileged user (nobody) and returns
// its exit status, or -1 when privileges cannot be dropped (not root).
int runAsUnprivilegedChild(const std::function<int()> &body);

} // namespace ostrel::test

namespace ostrel::test {
// True under continuous integration (CI=true), where `make test` starts every
// service the tests need: a missing one is a fault there, not a reason to skip.
bool servicesRequired();
} // namespace ostrel::test

// Leaves the current test because a service of the test session (the X server,
// the window manager, the session bus, the keyring, a tool that
// scripts/install-deps installs) is missing: a skip on a developer's machine,
// a failure under CI. Use it with a streamed reason, as GTEST_SKIP().
#define OSTREL_SKIP_WITHOUT_SERVICE()                                                                                  \
    return GTEST_MESSAGE_AT_(                                                                                          \
        __FILE__, __LINE__,                                                                                            \
        ::ostrel::test::servicesRequired() ? "Failed: a service of the test session is missing under CI" : "Skipped",  \
        ::ostrel::test::servicesRequired() ? ::testing::TestPartResult::kFatalFailure                                  \
                                           : ::testing::TestPartResult::kSkip)

// Skips the current test unless a real X display is available (fails under CI).
#define OSTREL_REQUIRE_X11()                                                                                           \
    do {                                                                                                               \
        if (!::ostrel::test::hasX11Display())                                                                          \
            OSTREL_SKIP_WITHOUT_SERVICE() << "needs an X server (run through `make test`, which starts Xvfb)";         \
    } while (0)

#pragma once

#include <QString>

#include <sys/types.h>

namespace ostrel::test {

// An X server of the test process's own. A test on the xcb platform moves the
// focus, the pointer and windows, and leaves them where they are when it ends:
// on one display shared by every test, the next test (or one running beside it)
// would start from another test's pointer place, window manager or window in
// front. So a test process asked to run on xcb (QT_QPA_PLATFORM=xcb) under a
// display (DISPLAY set, as the test session does) starts a fresh Xvfb of the
// same screen size, points DISPLAY at it for itself and every child it starts
// (the application, xdotool, openbox), and ends it when the process ends; the
// server also ends with the process that started it if that one is killed.
// Without Xvfb the shared display is kept, and problem() says why.
class OwnDisplay {
public:
    OwnDisplay();
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay &) = delete;
    OwnDisplay &operator=(const OwnDisplay &) = delete;

    bool isOwn() const { return m_server > 0; }
    QString problem() const { return m_problem; }

private:
    pid_t m_server = -1;
    QString m_problem;
};

} // namespace ostrel::test

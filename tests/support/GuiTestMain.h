#pragma once

#include "OwnDisplay.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ostrel::test {

// The main of a test program with a GUI application object of the kind
// `Application` (a QApplication, or a subclass of the application's own).
template <class Application>
int runGuiTests(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A test asked to run on xcb gets an X server of its own (OwnDisplay.h).
    const OwnDisplay ownDisplay;
    if (!ownDisplay.problem().isEmpty())
        std::fprintf(stderr, "on the shared display: %s\n", qPrintable(ownDisplay.problem()));
    // Discovery runs without the test's environment and without a display:
    // default to offscreen; a test that needs X asks for xcb through the
    // environment and is skipped when no display is there.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const char *display = std::getenv("DISPLAY");
    if (!platform || !*platform || ((!display || !*display) && std::string_view(platform) == "xcb"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    return RUN_ALL_TESTS();
}

} // namespace ostrel::test

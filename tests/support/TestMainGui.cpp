#include "OwnDisplay.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A test asked to run on xcb gets an X server of its own (OwnDisplay.h).
    const ostrel::test::OwnDisplay ownDisplay;
    if (!ownDisplay.problem().isEmpty())
        std::fprintf(stderr, "on the shared display: %s\n", qPrintable(ownDisplay.problem()));
    // Discovery runs without the test's environment and without a display:
    // default to offscreen; a test that needs X asks for xcb through the
    // environment and is skipped when no display is there.
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const char *display = std::getenv("DISPLAY");
    if (!platform || !*platform || ((!display || !*display) && std::string_view(platform) == "xcb"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    return RUN_ALL_TESTS();
}

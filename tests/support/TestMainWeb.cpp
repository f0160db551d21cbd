#include "app/views/webengine/WebPreviewInstall.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdlib>

// The test main of web content: what the engine needs before the application
// object exists, then an offscreen QApplication (the tests' environment turns
// the engine's sandbox off, as CI runs as root; the application keeps it).
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ostrel::prepareWebPreviews();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    return RUN_ALL_TESTS();
}

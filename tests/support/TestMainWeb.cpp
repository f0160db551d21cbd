#include "OwnDisplay.h"
#include "app/views/webengine/WebPreviewInstall.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The test main of web content: what the engine needs before the application
// object exists, then an offscreen QApplication (the tests' environment turns
// the engine's sandbox off, as CI runs as root; the application keeps it).
// The engine resolves no host name here: every name fails at once, as an
// unknown one would, so no test asks a name server and nothing leaves the
// machine (the tests' servers are reached by address).
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A test asked to run on xcb gets an X server of its own (OwnDisplay.h).
    const ostrel::test::OwnDisplay ownDisplay;
    if (!ownDisplay.problem().isEmpty())
        std::fprintf(stderr, "on the shared display: %s\n", qPrintable(ownDisplay.problem()));
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    ostrel::prepareWebPreviews();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    return RUN_ALL_TESTS();
}

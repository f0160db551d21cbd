#include <QCoreApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
        status = RUN_ALL_TESTS();
        // What the tests left to be deleted later (network managers among
        // them, which stop their threads as they go) goes while the
        // application is still whole.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The verdict is in. Threads that Qt's network module keeps for finished
    // connections may still be turning their event loops while the libraries
    // are unloaded at exit, which can crash a run whose every test passed; so
    // the process ends here, its output flushed, without running the
    // libraries' exit handlers.
    std::fflush(nullptr);
    std::_Exit(status);
}

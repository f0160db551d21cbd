#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/selfcheck/SelfCheckLauncher.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace ostrel;
using SelfCheckLauncher::Mode;

namespace {

// Checks that only say that they ran.
SelfCheckLauncher::Checks stubs(QStringList &ran)
{
    SelfCheckLauncher::Checks checks;
    const auto stub = [&ran](const char *name) {
        return [&ran, name](SelfCheckRun &) {
            ran << QString::fromLatin1(name);
            return QJsonObject{{QStringLiteral("ran"), true}};
        };
    };
    checks.history = stub("history");
    checks.agent = stub("agent");
    checks.navigation = stub("navigation");
    checks.permissions = stub("permissions");
    checks.visual = stub("visual");
    checks.full = [&ran](SelfCheckRun &run) {
        ran << QStringLiteral("full");
        run.finish(false);
    };
    return checks;
}

QStringList flags(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list << QString::fromLatin1(name);
    return list;
}

} // namespace

TEST(SelfCheckLauncher, TheFirstNarrowFlagOfTheTableWinsWhereverItStands)
{
    struct Case {
        QStringList arguments;
        const char *runs;
        const char *record;
    };
    const Case cases[] = {
        {flags({"--agent-smoke-only", "--history-smoke-only"}), "history", "history-result.json"},
        {flags({"--permissions-smoke-only", "--navigation-smoke-only"}), "navigation", "navigation-result.json"},
        {flags({"--visual-smoke-only", "--permissions-smoke-only"}), "permissions", "permissions-result.json"},
        {flags({"--visual-smoke-only"}), "visual", "visual-result.json"},
        {flags({"--agent-smoke-only"}), "agent", "agent-result.json"},
        {flags({"--keep-open"}), "full", nullptr},
    };
    for (const Case &c : cases) {
        test::SelfCheckShell shell(c.arguments);
        QStringList ran;
        SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()), stubs(ran));
        if (QString::fromLatin1(c.runs) != QLatin1String("full")) {
            EXPECT_TRUE(ran.isEmpty()) << "a narrow check waits for the event loop";
        }
        ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000)) << c.runs;
        EXPECT_EQ(ran, QStringList{QString::fromLatin1(c.runs)});
        if (c.record) {
            EXPECT_TRUE(QFile::exists(shell.directory + QLatin1Char('/') + QString::fromLatin1(c.record))) << c.record;
        }
    }
}

TEST(SelfCheckLauncher, KeepOpenIsHonouredOnlyByTheModesThatAllowIt)
{
    struct Case {
        const char *flag;
        bool staysOpen;
    };
    const Case cases[] = {{"--history-smoke-only", true},
                          {"--agent-smoke-only", false},
                          {"--navigation-smoke-only", true},
                          {"--permissions-smoke-only", false},
                          {"--visual-smoke-only", true}};
    for (const Case &c : cases) {
        for (const bool keepOpen : {false, true}) {
            QStringList arguments{QString::fromLatin1(c.flag)};
            if (keepOpen)
                arguments << QStringLiteral("--keep-open");
            test::SelfCheckShell shell(arguments);
            QStringList ran;
            SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(arguments), stubs(ran));
            ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000));
            EXPECT_EQ(shell.terminations, keepOpen && c.staysOpen ? 0 : 1) << c.flag << " keep-open " << keepOpen;
        }
    }
    // The navigation mode left open shows the template manager.
    test::SelfCheckShell shell(flags({"--navigation-smoke-only", "--keep-open"}));
    QStringList ran;
    SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()), stubs(ran));
    ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000));
    ASSERT_NE(shell.delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());
    EXPECT_EQ(shell.model().requestedPage(), SettingsPage::templates);
}

TEST(SelfCheckLauncher, ANarrowModeWhoseFolderIsAFileWritesNoRecordAndEndsWithStatusTwo)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/file");
    ASSERT_TRUE(test::emptyFileAt(folder));
    test::SelfCheckShell shell(flags({"--agent-smoke-only"}), folder);
    QStringList ran;
    SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()), stubs(ran));
    ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000));
    EXPECT_EQ(shell.run->exitStatus(), 2);
    EXPECT_TRUE(QFileInfo(folder).isFile());
    // The record that could not be written is named once (besides the verdicts of the stub's record).
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL agent-result.json: "), 1) << shell.printed.toStdString();
    EXPECT_EQ(shell.lines("SELF-CHECK SUMMARY"), 1);
    EXPECT_EQ(shell.terminations, 1);
}

TEST(SelfCheckLauncher, AFullRunWhoseFolderIsAFileWritesTheFailureLineOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/file");
    ASSERT_TRUE(test::emptyFileAt(folder));
    test::SelfCheckShell shell({}, folder);
    SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()),
                             SelfCheckLauncher::builtChecks());
    ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 30000));
    EXPECT_EQ(shell.printed.count("Smoke artifact failure\n"), 1) << shell.printed.toStdString();
    EXPECT_EQ(shell.run->exitStatus(), 2);
    EXPECT_EQ(shell.terminations, 1);
}

TEST(SelfCheckLauncher, ACheckThatIsNotBuiltFailsTheRun)
{
    test::SelfCheckShell shell(flags({"--history-smoke-only"}));
    SelfCheckLauncher::Checks none;
    SelfCheckLauncher::start(*shell.run, SelfCheckLauncher::modeFor(shell.run->arguments()), none);
    ASSERT_TRUE(test::waitUntil([&] { return shell.run->finished(); }, 20000));
    EXPECT_EQ(shell.run->exitStatus(), 1);
    EXPECT_EQ(shell.lines("SELF-CHECK FAIL history-result.json: expected written, got not part of this build"), 1)
        << shell.printed.toStdString();
    EXPECT_EQ(shell.lines("SELF-CHECK SUMMARY no record: 1 of 1 failed"), 1);
}

TEST(SelfCheckWatchdog, ARunThatStopsMakingProgressEndsWithStatusThreeNamingItsStep)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SelfCheckWatchdog watchdog(std::chrono::milliseconds(50));
            watchdog.setStep(QStringLiteral("agent"), QStringLiteral("socketConnected"));
            std::this_thread::sleep_for(std::chrono::seconds(30)); // a blocked main thread
        },
        ::testing::ExitedWithCode(3), "SELF-CHECK TIMEOUT agent socketConnected");
    // Stopped in time, it never fires.
    SelfCheckWatchdog quiet(std::chrono::milliseconds(50));
    quiet.stop();
}

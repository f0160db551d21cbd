/*
 * Tests the GIO-based desktop entry launcher against a private XDG data folder that the fixture
 * fills before GIO reads it. The test entries run a shell script that writes each argument it gets
 * on its own line into argv.txt, so a test can see what a launch really passed. Launches answer
 * through a callback that must run later, not inside the launch call. Other tests check lookup and
 * listing, the entries the launcher refuses, and the refusing fake launcher.
 */
#include "platform/launcher/gio/GioAppLauncher.h"
#include "platform/launcher/fake/RefusingAppLauncher.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ostrel;
using ostrel::test::waitUntil;

namespace {

// A private XDG data folder with test entries, set before GIO reads any.
class GioAppLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        applications = base.filePath("data/applications");
        ASSERT_TRUE(QDir().mkpath(applications));
        ::chmod(QFile::encodeName(applications).constData(), 0755);
        qputenv("XDG_DATA_HOME", QFile::encodeName(base.filePath("data")));
        // XDG_DATA_DIRS names a folder that is never created, so entries installed on the machine
        // stay out of find and installed.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(base.filePath("none")));

        // A space in the folder name checks that the quoted path in Exec is kept as one word.
        helperFolder = base.filePath("dir with spaces");
        ASSERT_TRUE(QDir().mkpath(helperFolder));
        ::chmod(QFile::encodeName(helperFolder).constData(), 0755);
        // The script writes to argv.tmp and then renames it to argv.txt, so the file only appears
        // once it is complete and a test that waits for it reads whole contents.
        write(helperFolder + "/record",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/argv.tmp\"\n"
              "mv \"$(dirname \"$0\")/argv.tmp\" \"$(dirname \"$0\")/argv.txt\"\n",
              0755);
        // The single-quoted argument holds shell syntax that must arrive as plain text; %U has no
        // URI to fill in.
        exec = "\"" + helperFolder + "/record\" '$(touch x);' %U";
        write(applications + "/test-ai.desktop", entry("Test AI"));
        write(applications + "/hidden-ai.desktop", entry("Hidden AI", "Hidden=true\n"));
        write(applications + "/nodisplay-ai.desktop", entry("Quiet AI", "NoDisplay=true\n"));
        write(applications + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org/\n");
        write(applications + "/ostrel.desktop", entry("Ostrel"));
    }

    QByteArray entry(const QString &name, const QByteArray &extra = {}) const
    {
        // Path= makes the base folder the working folder, one of the places later checked for a
        // stray file x.
        return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec.toUtf8()
            + "\nPath=" + QFile::encodeName(base.path()) + "\n" + extra;
    }

    static void write(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
    {
        QFile file(path);
        // ASSERT is usable here because the helper returns void; on failure it returns before
        // writing.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
    }

    static LaunchOutcome launch(GioAppLauncher &launcher, const QString &path)
    {
        std::optional<LaunchOutcome> outcome;
        launcher.launch(path, [&outcome](LaunchOutcome answer) { outcome = answer; });
        // Checked right after launch returns: an answer given inside launch fails here.
        EXPECT_FALSE(outcome.has_value()) << "answered later";
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 30000));
        // If no answer comes within 30000 ms, the result is failed.
        return outcome.value_or(LaunchOutcome::failed);
    }

    QTemporaryDir base;
    QString applications;
    QString helperFolder;
    QString exec;
};

} // namespace

TEST_F(GioAppLauncherTest, FindsAndListsEntries)
{
    GioAppLauncher launcher;
    const auto found = launcher.find("test-ai.desktop");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, applications + "/test-ai.desktop");
    EXPECT_EQ(found->name, "Test AI");
    EXPECT_FALSE(launcher.find("com.openai.chat.desktop"));
    // An entry with Hidden=true is not found even by its exact file name.
    EXPECT_FALSE(launcher.find("hidden-ai.desktop"));

    QStringList names;
    for (const DesktopApplication &application : launcher.installed())
        names.append(application.name);
    EXPECT_TRUE(names.contains("Test AI"));
    EXPECT_FALSE(names.contains("Hidden AI"));
    EXPECT_FALSE(names.contains("Quiet AI"));
    // Neither Hidden nor NoDisplay entries, nor an entry of type Link, nor ostrel.desktop are
    // listed.
    EXPECT_FALSE(names.contains("Ostrel"));
    EXPECT_FALSE(names.contains("Link"));

    EXPECT_EQ(launcher.describe(applications + "/test-ai.desktop")->name, "Test AI");
    // Only Application entries are described; a Link entry and a missing file give nothing.
    EXPECT_FALSE(launcher.describe(applications + "/link.desktop"));
    EXPECT_FALSE(launcher.describe(base.filePath("missing.desktop")));
    EXPECT_TRUE(launcher.isOwnEntry(applications + "/ostrel.desktop"));
    EXPECT_FALSE(launcher.isOwnEntry(applications + "/test-ai.desktop"));
}

TEST_F(GioAppLauncherTest, LaunchPassesArgumentsLiterallyWithoutAShell)
{
    GioAppLauncher launcher;
    ASSERT_EQ(launch(launcher, applications + "/test-ai.desktop"), LaunchOutcome::launched);
    const QString recorded = helperFolder + "/argv.txt";
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(recorded); }, 30000));
    QFile file(recorded);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One argument, exactly as written; %U expanded to nothing.
    EXPECT_EQ(file.readAll(), "$(touch x);\n");
    // The absent file x shows that no shell ran the text, whether from the entry's Path, the
    // script's folder or the test's working folder.
    EXPECT_FALSE(QFile::exists(base.filePath("x")));
    EXPECT_FALSE(QFile::exists(helperFolder + "/x"));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("x")));
}

TEST_F(GioAppLauncherTest, RefusesEntriesThatAreNotSafeToLaunch)
{
    const QString open = base.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    write(open + "/test-ai.desktop", entry("Test AI"));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    const QString groupWritable = base.filePath("group");
    ASSERT_TRUE(QDir().mkpath(groupWritable));
    write(groupWritable + "/test-ai.desktop", entry("Test AI"));
    ::chmod(QFile::encodeName(groupWritable).constData(), 0775);
    // A file that others may write is refused even in a folder with safe permissions.
    write(applications + "/writable.desktop", entry("Writable"), 0666);
    write(applications + "/folder-link.desktop", entry("Linked"));
    // The link sits in the safe folder but points into the world-writable one, and is refused for
    // it.
    ASSERT_TRUE(QFile::link(open + "/test-ai.desktop", applications + "/linked-into-open.desktop"));
    // A folder with a .desktop name is refused rather than read.
    ASSERT_TRUE(QDir().mkpath(applications + "/folder.desktop"));

    GioAppLauncher launcher;
    const std::pair<QString, LaunchOutcome> cases[] = {
        {open + "/test-ai.desktop", LaunchOutcome::refused},
        {groupWritable + "/test-ai.desktop", LaunchOutcome::refused},
        {applications + "/writable.desktop", LaunchOutcome::refused},
        {applications + "/linked-into-open.desktop", LaunchOutcome::refused},
        {applications + "/folder.desktop", LaunchOutcome::refused},
        {applications + "/hidden-ai.desktop", LaunchOutcome::refused},
        {applications + "/link.desktop", LaunchOutcome::refused},
        {applications + "/ostrel.desktop", LaunchOutcome::refused},
        {applications + "/gone.desktop", LaunchOutcome::missing},
    };
    for (const auto &[path, expected] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(launch(launcher, path), expected);
    }
    // Waits 300 ms so that a helper started by mistake would have time to write argv.txt.
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(QFile::exists(helperFolder + "/argv.txt")) << "nothing was started";
}

TEST_F(GioAppLauncherTest, OwnExecutableIsRefusedUnderAnyName)
{
    GioAppLauncher::Options options;
    // Naming the helper script as the own executable makes every entry that runs it count as an
    // own entry, whatever its file is called.
    options.ownExecutable = helperFolder + "/record";
    GioAppLauncher launcher(options);
    EXPECT_TRUE(launcher.isOwnEntry(applications + "/test-ai.desktop"));
    EXPECT_EQ(launch(launcher, applications + "/test-ai.desktop"), LaunchOutcome::refused);
}

TEST(RefusingAppLauncherTest, FindsNothingAndCounts)
{
    RefusingAppLauncher launcher;
    EXPECT_FALSE(launcher.find("a.desktop"));
    EXPECT_TRUE(launcher.installed().isEmpty());
    std::optional<LaunchOutcome> outcome;
    launcher.launch("/x.desktop", [&](LaunchOutcome answer) { outcome = answer; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 30000));
    EXPECT_EQ(*outcome, LaunchOutcome::refused);
    // calls counts find, installed and launch, three in all, while launches counts launch alone.
    EXPECT_EQ(launcher.calls(), 3);
    EXPECT_EQ(launcher.launches(), 1);
}

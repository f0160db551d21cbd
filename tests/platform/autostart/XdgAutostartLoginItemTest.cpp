#include "platform/autostart/XdgAutostartLoginItem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iostream>

using namespace ostrel;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The program GLib would start for the entry's Exec: the key file's string,
// split as GLib splits it, with "%%" made "%".
QStringList glibArguments(const QString &entry)
{
    GKeyFile *keys = g_key_file_new();
    QStringList result;
    if (g_key_file_load_from_file(keys, QFile::encodeName(entry).constData(), G_KEY_FILE_NONE, nullptr)) {
        gchar *exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
        gint argc = 0;
        gchar **argv = nullptr;
        if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr)) {
            for (gint i = 0; i < argc; ++i)
                result << QString::fromUtf8(argv[i]).replace(QStringLiteral("%%"), QStringLiteral("%"));
            g_strfreev(argv);
        }
        g_free(exec);
    }
    g_key_file_free(keys);
    return result;
}

class Autostart : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString user() const { return dir.filePath(QStringLiteral("config/autostart")); }
    QString system() const { return dir.filePath(QStringLiteral("xdg/autostart")); }
    XdgAutostartLoginItem item(const QString &program = QStringLiteral("/usr/bin/ostrel")) const
    {
        return XdgAutostartLoginItem(program, user(), {system()});
    }
    QTemporaryDir dir;
};

// A real program in `folder` that writes the path it was started as into `marker`.
QString makeProgram(const QString &folder, const QString &marker)
{
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/run me");
    writeFile(program, "#!/bin/sh\necho \"$0\" > \"" + QFile::encodeName(marker) + "\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

TEST_F(Autostart, AnAwkwardProgramPathIsQuotedSoGLibReadsExactlyIt)
{
    const QString program
        = makeProgram(dir.filePath(QStringLiteral("my apps \"q\" $HOME `id` back\\slash 100% done")), QString());
    XdgAutostartLoginItem login = item(program);
    EXPECT_FALSE(login.isEnabled());
    ASSERT_EQ(login.setEnabled(true), std::nullopt);
    EXPECT_TRUE(login.isEnabled());
    EXPECT_EQ(glibArguments(login.entryPath()), QStringList{program});
}

TEST_F(Autostart, GLibsLauncherStartsTheProgramOfTheEntry)
{
    // GLib looks the program up before expanding "%%", so this path has no "%".
    const QString marker = dir.filePath(QStringLiteral("started"));
    const QString program = makeProgram(dir.filePath(QStringLiteral("my apps \"q\" $HOME `id` back\\slash")), marker);
    XdgAutostartLoginItem login = item(program);
    ASSERT_EQ(login.setEnabled(true), std::nullopt);
    GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(QFile::encodeName(login.entryPath()).constData());
    ASSERT_NE(info, nullptr);
    GError *error = nullptr;
    EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error)) << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(info);
    QElapsedTimer waited;
    waited.start();
    while (readAll(marker).isEmpty() && waited.elapsed() < 10'000)
        QThread::msleep(20);
    EXPECT_EQ(QString::fromUtf8(readAll(marker)).trimmed(), program);
}

TEST_F(Autostart, APathWithAControlCharacterIsRefusedAndWritesNothing)
{
    XdgAutostartLoginItem login = item(QStringLiteral("/opt/bad\nExec=/bin/evil"));
    const auto failure = login.setEnabled(true);
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(login.entryPath()));
    EXPECT_FALSE(XdgAutostartLoginItem::execValue(QStringLiteral("/a\tb")).has_value());
}

TEST_F(Autostart, AnEntryOfTheUsersOwnIsLeftAlone)
{
    XdgAutostartLoginItem login = item();
    const QByteArray own = "[Desktop Entry]\nType=Application\nExec=/home/me/my-ostrel --flag\n";
    writeFile(login.entryPath(), own);
    EXPECT_TRUE(login.isEnabled()) << "the session starts it, whoever wrote it";
    EXPECT_TRUE(login.setEnabled(false).has_value());
    EXPECT_TRUE(login.setEnabled(true).has_value());
    EXPECT_EQ(readAll(login.entryPath()), own);
}

TEST_F(Autostart, TurningOffRemovesOurEntryOrHidesTheSystemsOne)
{
    XdgAutostartLoginItem login = item();
    ASSERT_EQ(login.setEnabled(true), std::nullopt);
    ASSERT_EQ(login.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(login.entryPath()));
    EXPECT_FALSE(login.isEnabled());
    EXPECT_EQ(login.setEnabled(false), std::nullopt) << "already off";

    writeFile(system() + QStringLiteral("/ostrel.desktop"), "[Desktop Entry]\nType=Application\nExec=ostrel\n");
    ASSERT_EQ(login.setEnabled(false), std::nullopt);
    const auto keys = XdgAutostartLoginItem::readEntry(login.entryPath());
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(keys->value(QStringLiteral("Hidden")), QStringLiteral("true"));
    EXPECT_EQ(keys->value(XdgAutostartLoginItem::markerKey), QStringLiteral("true"));
    EXPECT_FALSE(login.isEnabled());
    EXPECT_TRUE(QFileInfo::exists(system() + QStringLiteral("/ostrel.desktop"))) << "the system's entry stays";
    ASSERT_EQ(login.setEnabled(true), std::nullopt);
    EXPECT_TRUE(login.isEnabled());
}

// The state is what the session will do at the next login: the user's entry
// replaces the system's of the same name, the first system folder wins, and an
// entry counts only while it is not hidden, not disabled and meant for this desktop.
TEST_F(Autostart, TheStateIsReadAsTheSessionReadsTheEntries)
{
    const QString other = dir.filePath(QStringLiteral("xdg2/autostart"));
    const QByteArray plain = "[Desktop Entry]\nType=Application\nExec=ostrel\n";
    struct Case {
        const char *name;
        QByteArray first; // in the first system folder (empty: none)
        QByteArray second; // in the second one
        QByteArray user; // the user's own entry (empty: none)
        bool enabled;
    };
    const Case cases[] = {
        {"no entry", {}, {}, {}, false},
        {"a system entry", plain, {}, {}, true},
        {"in a later system folder", {}, plain, {}, true},
        {"the first folder hides the later", plain + "Hidden=true\n", plain, {}, false},
        {"hidden by the system", plain + "Hidden=true\n", {}, {}, false},
        {"disabled the GNOME way", plain + "X-GNOME-Autostart-enabled=false\n", {}, {}, false},
        {"only for this desktop", plain + "OnlyShowIn=KDE;XFCE;\n", {}, {}, true},
        {"only for another desktop", plain + "OnlyShowIn=GNOME;\n", {}, {}, false},
        {"not for this desktop", plain + "NotShowIn=XFCE;\n", {}, {}, false},
        {"not for another desktop", plain + "NotShowIn=GNOME;\n", {}, {}, true},
        {"the user hides the system's", plain, {}, plain + "Hidden=true\n", false},
        {"the user's replaces a hidden one", plain + "Hidden=true\n", {}, plain, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath(QStringLiteral("xdg"))).removeRecursively();
        QDir(dir.filePath(QStringLiteral("xdg2"))).removeRecursively();
        QDir(dir.filePath(QStringLiteral("config"))).removeRecursively();
        if (!c.first.isEmpty())
            writeFile(system() + QStringLiteral("/ostrel.desktop"), c.first);
        if (!c.second.isEmpty())
            writeFile(other + QStringLiteral("/ostrel.desktop"), c.second);
        XdgAutostartLoginItem login(QStringLiteral("/usr/bin/ostrel"), user(), {system(), other},
                                    {QStringLiteral("XFCE")});
        if (!c.user.isEmpty())
            writeFile(login.entryPath(), c.user);
        EXPECT_EQ(login.isEnabled(), c.enabled);
    }
}

// With only the system's entry the toggle shows on; turning it off writes our
// hidden entry over it and reads off; turning it on again reads on.
TEST_F(Autostart, ASystemEntryAloneIsOnAndCanBeTurnedOff)
{
    writeFile(system() + QStringLiteral("/ostrel.desktop"), "[Desktop Entry]\nType=Application\nExec=ostrel\n");
    XdgAutostartLoginItem login = item();
    EXPECT_TRUE(login.isEnabled());
    ASSERT_EQ(login.setEnabled(false), std::nullopt);
    EXPECT_FALSE(login.isEnabled());
    const auto keys = XdgAutostartLoginItem::readEntry(login.entryPath());
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(keys->value(QStringLiteral("Hidden")), QStringLiteral("true"));
    ASSERT_EQ(login.setEnabled(true), std::nullopt);
    EXPECT_TRUE(login.isEnabled());

    // A system entry that starts nothing here needs no cover: off removes ours.
    writeFile(system() + QStringLiteral("/ostrel.desktop"),
              "[Desktop Entry]\nType=Application\nExec=ostrel\nOnlyShowIn=GNOME;\n");
    ASSERT_EQ(login.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(login.entryPath()));
    EXPECT_FALSE(login.isEnabled());
}

TEST_F(Autostart, TheStateIsReadAfreshEveryTime)
{
    XdgAutostartLoginItem login = item();
    ASSERT_EQ(login.setEnabled(true), std::nullopt);
    const QByteArray ours = readAll(login.entryPath());
    // Another program turns it off with the GNOME key, or removes the file.
    writeFile(login.entryPath(), ours + "X-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(login.isEnabled());
    writeFile(login.entryPath(), ours);
    EXPECT_TRUE(login.isEnabled());
    ASSERT_TRUE(QFile::remove(login.entryPath()));
    EXPECT_FALSE(login.isEnabled());

    // Reading it is what the general page does every 2 s (budget 1 ms).
    ASSERT_EQ(login.setEnabled(true), std::nullopt);
    QElapsedTimer timer;
    timer.start();
    constexpr int reads = 1000;
    for (int i = 0; i < reads; ++i)
        ASSERT_TRUE(login.isEnabled());
    const double perRead = double(timer.nsecsElapsed()) / reads / 1e6;
    std::cout << "autostart state read " << perRead << " ms\n";
    EXPECT_LT(perRead, 5.0);
}

TEST_F(Autostart, AFolderThatCannotBeWrittenGivesAMessageAndStaysOff)
{
    // A file where the autostart folder belongs (this holds for root too).
    writeFile(dir.filePath(QStringLiteral("blocked")), "x");
    XdgAutostartLoginItem blocked(QStringLiteral("/usr/bin/ostrel"), dir.filePath(QStringLiteral("blocked/autostart")),
                                  {});
    const auto failure = blocked.setEnabled(true);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("作成できませんでした"))) << failure->toStdString();
    EXPECT_FALSE(blocked.isEnabled());

    if (geteuid() != 0) { // permissions bind everyone but root
        ASSERT_TRUE(QDir().mkpath(user()));
        QFile::setPermissions(user(), QFile::ReadOwner | QFile::ExeOwner);
        XdgAutostartLoginItem readOnly = item();
        const auto refused = readOnly.setEnabled(true);
        QFile::setPermissions(user(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(refused.has_value());
        EXPECT_TRUE(refused->contains(QStringLiteral("書き込めませんでした"))) << refused->toStdString();
        EXPECT_FALSE(readOnly.isEnabled());
    }
}

} // namespace

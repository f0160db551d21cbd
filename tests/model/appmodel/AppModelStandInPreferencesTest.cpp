#include "fixtures/AppModelFixture.h"

#include "app/model/appmodel/PreferenceState.h"
#include "core/vault/Vault.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::test {
namespace {

// The user's settings store under a config folder of the test's own, and a
// vault holding a history longer than the default limit.
class AppModelStandIn : public AppModelFixture {
public:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        previous = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config());
        ASSERT_TRUE(QDir().mkpath(config()));
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous);
        AppModelFixture::TearDown();
    }

    QString config() const { return dir.filePath(QStringLiteral("config")); }
    QString folder() const { return config() + QStringLiteral("/Ostrel"); }
    QString file() const { return folder() + QStringLiteral("/Ostrel.conf"); }
    QString dotfiles() const { return dir.filePath(QStringLiteral("dotfiles")); }

    // `count` history clips, all well within the default age limit.
    void storeHistory(int count)
    {
        QList<Clip> clips;
        for (int n = 0; n < count; ++n) {
            Clip clip = Clip::fromText(QStringLiteral("clip %1").arg(n), QStringLiteral("test"));
            clip.createdAt = clip.usedAt = Timestamp{800'000'000.0 - 10.0 - double(n)};
            clips.append(clip);
        }
        auto vault = Vault::open(appDirectory(), std::nullopt, true, keyStore);
        ASSERT_TRUE(vault.has_value());
        ASSERT_TRUE((*vault)->apply(clips, {}).has_value());
    }
    // A settings file as a finished earlier run left it (the capture migration done).
    static void writeSettings(const QString &path, const QString &record)
    {
        QSettings seed(path, QSettings::IniFormat);
        seed.setValue(SettingsStore::preferencesKey, record);
        seed.setValue(SettingsStore::captureMigrationKey, true);
    }
    qsizetype storedHistory()
    {
        const QList<Clip> stored = storedClips();
        return std::count_if(stored.begin(), stored.end(), [](const Clip &clip) { return !clip.isTemplate; });
    }
    // No model, settings, vault or log: each case of a table starts anew.
    void startAfresh()
    {
        model.reset();
        QFile::remove(folder()); // a link, never what it leads to
        QDir(folder()).removeRecursively();
        QDir(dotfiles()).removeRecursively();
        QDir(appDirectory()).removeRecursively();
        QFile::remove(DiagnosticLog::filePath());
    }
    qsizetype deferrals() const { return stages().count(QStringLiteral("history.prune.deferred")); }
    AppModel &startOnUserStore()
    {
        settings = std::shared_ptr<SettingsStore>(SettingsStore::openUserStore());
        AppModel &m = start();
        m.watch().startMonitoring();
        return m;
    }
    // A copy is recorded, then the periodic prune runs.
    void copyAndWaitForThePrune(const QString &text)
    {
        copyText(text);
        tick();
        scheduler->advance(120'000);
    }

    QString previous;
};

// A dotfile manager keeps the settings file, or its whole folder, as a link to
// a file or folder of the user's own: the settings are read through it (the
// history limit of 200 holds 110 clips at start, after a copy and at the
// periodic prune), and a change is written to what it leads to.
TEST_F(AppModelStandIn, SettingsLinkedToTheUsersOwnFileAreReadAndTheirLimitsKeepTheHistory)
{
    Preferences stored;
    stored.maxCount = 200;
    stored.excludedApps = {QStringLiteral("org.example.Secret")};
    const struct {
        const char *title;
        QString link, target, settingsFile;
    } cases[] = {
        {"the file", file(), dotfiles() + QStringLiteral("/Ostrel.conf"), dotfiles() + QStringLiteral("/Ostrel.conf")},
        {"the folder", folder(), dotfiles() + QStringLiteral("/Ostrel"),
         dotfiles() + QStringLiteral("/Ostrel/Ostrel.conf")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        startAfresh();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.settingsFile).absolutePath()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).absolutePath()));
        writeSettings(c.settingsFile, QString::fromUtf8(stored.encoded()));
        ASSERT_TRUE(QFile::link(c.target, c.link));
        storeHistory(110);

        AppModel &m = startOnUserStore();
        EXPECT_EQ(m.preferences(), stored);
        EXPECT_TRUE(m.preferenceState().usersOwn());
        EXPECT_EQ(history().size(), 110);
        copyAndWaitForThePrune(QStringLiteral("a new copy"));
        EXPECT_EQ(history().size(), 111);
        EXPECT_EQ(storedHistory(), 111);

        Preferences changed = m.preferences();
        changed.maxCount = 150;
        m.setPreferences(changed);
        m.savePendingPreferences();
        EXPECT_EQ(QFileInfo(c.link).symLinkTarget(), c.target) << "the link was replaced";
        struct stat info {};
        ASSERT_EQ(::lstat(QFile::encodeName(c.settingsFile).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(SettingsStore::openFile(c.settingsFile)->loadPreferences(), changed);
        EXPECT_FALSE(stages().contains(QStringLiteral("settings.store.refused")));
        EXPECT_EQ(deferrals(), 0);
    }
}

// Defaults that stand in for settings that could not be read (a refused link,
// a record that does not decode) delete no clip by their limit of 100: not at
// start, after a copy, at the periodic prune, nor at the next start. Once the
// user changes a preference, the limits are theirs and apply.
TEST_F(AppModelStandIn, DefaultsStandingInForUnreadSettingsDeleteNoClipUntilTheUserChangesAPreference)
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char *title;
        QString reason;
        std::function<bool()> make; // false: not possible here
    } cases[] = {
        {"a link that leads nowhere", QStringLiteral("settingsRefused"),
         [&] {
             QDir().mkpath(folder());
             return QFile::link(dotfiles() + QStringLiteral("/gone.conf"), file());
         }},
        {"a link to another owner's file", QStringLiteral("settingsRefused"),
         [&] {
             if (!root)
                 return false;
             QDir().mkpath(dotfiles());
             Preferences theirs;
             theirs.maxCount = 200;
             writeSettings(dotfiles() + QStringLiteral("/theirs.conf"), QString::fromUtf8(theirs.encoded()));
             QDir().mkpath(folder());
             return ::chown(QFile::encodeName(dotfiles() + QStringLiteral("/theirs.conf")).constData(), 65534, 65534)
                 == 0
                 && QFile::link(dotfiles() + QStringLiteral("/theirs.conf"), file());
         }},
        {"a record that does not decode", QStringLiteral("recordUnreadable"),
         [&] {
             QDir().mkpath(folder());
             writeSettings(file(), QStringLiteral("{\"maxCount\":\"two hundred\"}"));
             return true;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        startAfresh();
        if (!c.make()) {
            std::cout << "skipped " << c.title << ": needs root to make a file of another owner\n";
            continue;
        }
        storeHistory(110);

        AppModel &m = startOnUserStore();
        EXPECT_EQ(m.preferences().maxCount, 100);
        EXPECT_FALSE(m.preferenceState().usersOwn());
        EXPECT_EQ(history().size(), 110);
        copyAndWaitForThePrune(QStringLiteral("a new copy"));
        EXPECT_EQ(history().size(), 111);
        EXPECT_EQ(storedHistory(), 111);
        EXPECT_EQ(deferrals(), 1);
        EXPECT_EQ(lastLine(QStringLiteral("history.prune.deferred")).value(QStringLiteral("reason")).toString(),
                  c.reason);

        // The stand-in is not stored over what could not be read: the next start is the same.
        model.reset();
        AppModel &again = startOnUserStore();
        EXPECT_FALSE(again.preferenceState().usersOwn());
        copyAndWaitForThePrune(QStringLiteral("another copy"));
        EXPECT_EQ(storedHistory(), 112);

        Preferences changed = again.preferences();
        changed.fontSize += 1;
        again.setPreferences(changed);
        EXPECT_TRUE(again.preferenceState().usersOwn());
        scheduler->advance(120'000);
        EXPECT_EQ(history().size(), 100);
        EXPECT_EQ(storedHistory(), 100);
    }
}

} // namespace
} // namespace ostrel::test

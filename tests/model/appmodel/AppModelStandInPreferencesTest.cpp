#include "TestSupport.h"
#include "fixtures/AppModelFixture.h"
#include "fixtures/SpoiledSettings.h"

#include "app/model/agent/TemplateAgentController.h"
#include "app/model/appmodel/PreferenceState.h"
#include "core/agent/TemplateAgentProtocol.h"
#include "core/vault/Vault.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <iostream>

#include <sys/mount.h>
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
        settings.reset(); // as a new process: no reader of the last case's file lives on
        QFile::remove(folder()); // a link, never what it leads to
        QDir(folder()).removeRecursively();
        QDir(dotfiles()).removeRecursively();
        QDir(appDirectory()).removeRecursively();
        QFile::remove(DiagnosticLog::filePath());
    }
    static QByteArray readFile(const QString &path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    }
    // The user's settings file holding their record with the limit 200,
    // then spoilt by another program.
    bool spoilSettings(const std::function<QByteArray(const QByteArray &)> &spoil) const
    {
        if (!QDir().mkpath(folder()))
            return false;
        Preferences mine;
        mine.maxCount = 200;
        writeSettings(file(), QString::fromUtf8(mine.encoded()));
        const QByteArray bytes = spoil(readFile(file()));
        QFile out(file());
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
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
        EXPECT_FALSE(m.preferenceState().limitsStandIn());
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

// Defaults that stand in for settings that could not be read (a link that
// leads nowhere, a link to another owner's file, a record that does not
// decode, a file the reader finds malformed anywhere (a section header left
// open, a merge's conflict markers around the record whose other side holds a
// lower limit, a line without '=', binary junk), and settings that are not there
// while the history holds clips: the file deleted, or gone from the linked
// folder) delete no clip by their limit of 100: not at start, after a copy, at
// the periodic prune, after any change that is not one of the limits (an
// agent's new folder or template, a switch or the theme changed by the user, a
// change the application makes of itself), nor at the next start. Those
// changes are kept (stored, with the mark that the limits stand in, where the
// file can be written). Once the user sets a limit, the limits are theirs.
TEST_F(AppModelStandIn, LimitsStandingInForUnreadSettingsDeleteNoClipUntilTheUserSetsThem)
{
    using Unread = SettingsStore::Unread;
    const bool root = ::geteuid() == 0;
    const struct {
        const char *title;
        Unread reason;
        bool writable; // the user's changes reach the file
        std::function<bool()> make; // false: not possible here
        QString left = {}; // a file left as it is throughout
        int clips = 110; // in the history at start
    } cases[] = {
        {"a link that leads nowhere", Unread::linkLeadsNowhere, false,
         [&] {
             QDir().mkpath(folder());
             return QFile::link(dotfiles() + QStringLiteral("/gone.conf"), file());
         }},
        {"a link to another owner's file", Unread::otherOwner, false,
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
        {"a record that does not decode", Unread::recordUnreadable, true,
         [&] {
             QDir().mkpath(folder());
             writeSettings(file(), QStringLiteral("{\"maxCount\":\"two hundred\"}"));
             return true;
         }},
        {"the file deleted", Unread::settingsMissing, true, [&] { return QDir().mkpath(folder()); }},
        {"the linked folder's file gone", Unread::settingsMissing, true,
         [&] {
             return QDir().mkpath(dotfiles() + QStringLiteral("/Ostrel"))
                 && QFile::link(dotfiles() + QStringLiteral("/Ostrel"), folder());
         }},
        {"a malformed file", Unread::fileMalformed, false,
         [&] {
             QDir().mkpath(folder());
             Preferences mine;
             mine.maxCount = 200;
             writeSettings(file(), QString::fromUtf8(mine.encoded()));
             QFile out(file());
             return out.open(QIODevice::Append) && out.write("[General\n") > 0;
         },
         file()},
        {"merge conflict markers around the record, the other side's limit 50", Unread::fileMalformed, false,
         [&] {
             return spoilSettings([](const QByteArray &file) {
                 Preferences theirs;
                 theirs.maxCount = 50;
                 return spoiled::conflictMarkers(file, theirs);
             });
         },
         file(), 120},
        {"a line without '='", Unread::fileMalformed, false, [&] { return spoilSettings(spoiled::strayLine); }, file()},
        {"binary junk appended", Unread::fileMalformed, false, [&] { return spoilSettings(spoiled::binaryJunk); },
         file()},
        {"the record twice, the second with the limit 50", Unread::fileMalformed, false,
         [&] {
             return spoilSettings([](const QByteArray &file) {
                 Preferences theirs;
                 theirs.maxCount = 50;
                 return spoiled::recordTwice(file, theirs);
             });
         },
         file(), 120},
        {"the record twice, the second with the limit 50 and its key spelt otherwise", Unread::fileMalformed, false,
         [&] {
             return spoilSettings([](const QByteArray &file) {
                 Preferences theirs;
                 theirs.maxCount = 50;
                 return spoiled::recordTwiceSpeltOtherwise(file, theirs);
             });
         },
         file(), 120},
        {"a backslash ending the line before the record", Unread::fileMalformed, false,
         [&] { return spoilSettings(spoiled::backslashBeforeRecord); }, file()},
        {"a quote left open before the record", Unread::fileMalformed, false,
         [&] { return spoilSettings(spoiled::openQuoteBeforeRecord); }, file()},
    };
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        startAfresh();
        if (!c.make()) {
            std::cout << "skipped " << c.title << ": needs root to make a file of another owner\n";
            continue;
        }
        storeHistory(c.clips);
        const QByteArray leftBytes = c.left.isEmpty() ? QByteArray() : readFile(c.left);

        AppModel &m = startOnUserStore();
        EXPECT_EQ(m.preferences().maxCount, 100);
        EXPECT_EQ(m.preferenceState().unreadAtStart(), c.reason);
        EXPECT_TRUE(m.preferenceState().limitsStandIn());
        EXPECT_EQ(history().size(), c.clips);
        copyAndWaitForThePrune(QStringLiteral("a new copy"));
        EXPECT_EQ(history().size(), c.clips + 1);
        EXPECT_EQ(deferrals(), 1);
        EXPECT_EQ(lastLine(QStringLiteral("history.prune.deferred")).value(QStringLiteral("reason")).toString(),
                  SettingsStore::name(c.reason));

        // Changes that are not the limits, each followed by a copy and the periodic prune.
        m.agents().setEnabled(true);
        const struct {
            const char *title;
            std::function<void()> change;
        } others[] = {
            {"an agent makes a folder",
             [&] {
                 EXPECT_EQ(m.agents().handle(R"({"operation":"folder-create","folder":"Work"})").value("ok"), true);
             }},
            {"an agent makes a template",
             [&] {
                 EXPECT_EQ(
                     m.agents().handle(R"({"operation":"create","title":"T","text":"x","folder":"Work"})").value("ok"),
                     true);
             }},
            {"the user reorders the templates",
             [&] {
                 EXPECT_EQ(
                     m.agents().handle(R"({"operation":"create","title":"U","text":"y","folder":"Work"})").value("ok"),
                     true);
                 const QList<Clip> templates = m.templates();
                 ASSERT_EQ(templates.size(), 2);
                 m.editing().reorderTemplate(templates.last().id, templates.first().id, false);
                 EXPECT_TRUE(m.preferences().templateOrder.has_value()) << "the order is a preference";
             }},
            {"the user reorders the folders",
             [&] { m.editing().reorderFolder(QStringLiteral("Work"), m.folders().first(), false); }},
            {"the user changes a shortcut",
             [&] {
                 Preferences next = m.preferences();
                 next.shortcuts.remove(QStringLiteral("qr"));
                 m.setPreferences(next);
             }},
            {"the user excludes an application",
             [&] {
                 m.preferenceState().edit(
                     [](Preferences &p) { p.excludedApps.append(QStringLiteral("org.example.Chat")); });
             }},
            {"the user turns moving to the front off",
             [&] { m.preferenceState().edit([](Preferences &p) { p.moveToFront = false; }); }},
            {"the user changes the theme",
             [&] { m.preferenceState().edit([](Preferences &p) { p.appearance = Preferences::Appearance::dark; }); }},
            {"the application changes a preference of itself", [&] {
                 Preferences next = m.preferences();
                 next.showIcon = !next.showIcon;
                 m.adjustPreferences(next);
             }}};
        qsizetype expected = c.clips + 1;
        for (const auto &other : others) {
            SCOPED_TRACE(other.title);
            other.change();
            copyAndWaitForThePrune(QStringLiteral("after: ") + QString::fromUtf8(other.title));
            ++expected;
            EXPECT_TRUE(m.preferenceState().limitsStandIn());
            EXPECT_EQ(history().size(), expected);
            EXPECT_EQ(storedHistory(), expected);
        }
        EXPECT_FALSE(m.preferences().moveToFront) << "the user's change is kept";
        EXPECT_TRUE(m.folders().contains(QStringLiteral("Work")));
        m.agents().setEnabled(false);

        // The next start: the changes were stored where they could be, with
        // their limits marked as not the user's; or the defaults stand in again.
        model.reset();
        AppModel &again = startOnUserStore();
        EXPECT_TRUE(again.preferenceState().limitsStandIn());
        EXPECT_EQ(again.preferences().moveToFront, !c.writable);
        EXPECT_EQ(again.preferenceState().unreadAtStart().has_value(), !c.writable);
        if (!c.left.isEmpty()) {
            EXPECT_EQ(readFile(c.left), leftBytes);
        }
        copyAndWaitForThePrune(QStringLiteral("another copy"));
        EXPECT_EQ(storedHistory(), expected + 1);

        // The user sets a limit: the limits are theirs and apply.
        again.preferenceState().edit([](Preferences &p) { p.maxCount = 90; });
        EXPECT_FALSE(again.preferenceState().limitsStandIn());
        scheduler->advance(120'000);
        EXPECT_EQ(history().size(), 90);
        EXPECT_EQ(storedHistory(), 90);
        if (c.writable) {
            again.savePendingPreferences();
            auto stored = SettingsStore::openFile(file());
            EXPECT_EQ(stored->loadPreferences().maxCount, 90);
            EXPECT_FALSE(stored->limitsStandIn().has_value()) << "the mark went with the user's limits";
            EXPECT_EQ(stored->string(SettingsStore::unreadablePreferencesKey).has_value(),
                      c.reason == Unread::recordUnreadable)
                << "the record that did not decode was kept";
        }
        if (!c.left.isEmpty()) {
            model.reset();
            EXPECT_EQ(readFile(c.left), leftBytes) << "a malformed file is never written";
        }
    }
    qputenv("XDG_RUNTIME_DIR", previousRuntime);
}

// The settings file spoilt on disk while the application runs (a merge of a
// dotfiles repository, an edit by hand) is not written over by the next
// change: this run goes on with the user's settings in memory, and the next
// start finds the file malformed, so the limits stand in and delete no clip.
TEST_F(AppModelStandIn, SettingsSpoiltWhileRunningAreNotWrittenOver)
{
    Preferences theirs;
    theirs.maxCount = 50;
    const struct {
        const char *title;
        std::function<QByteArray(const QByteArray &)> spoil;
    } cases[] = {
        {"merge conflict markers around the record, the other side's limit 50",
         [&](const QByteArray &file) { return spoiled::conflictMarkers(file, theirs); }},
        {"a line without '='", spoiled::strayLine},
        {"binary junk appended", spoiled::binaryJunk},
        {"a section header left open", spoiled::openSection},
        {"the record twice, the second with the limit 50",
         [&](const QByteArray &file) { return spoiled::recordTwice(file, theirs); }},
        {"a backslash ending the line before the record", spoiled::backslashBeforeRecord},
        {"a quote left open before the record", spoiled::openQuoteBeforeRecord},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        startAfresh();
        ASSERT_TRUE(spoilSettings([](const QByteArray &file) { return file; }));
        storeHistory(120);
        AppModel &m = startOnUserStore();
        QStringList toasts;
        QObject::connect(&m, &AppModel::feedbackRequested, [&](const QString &text, bool) { toasts.append(text); });
        EXPECT_EQ(m.preferences().maxCount, 200);
        EXPECT_FALSE(m.preferenceState().limitsStandIn());

        const QByteArray bytes = c.spoil(readFile(file()));
        {
            QFile out(file());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
        }
        m.preferenceState().edit([](Preferences &p) { p.moveToFront = false; });
        m.savePendingPreferences();
        copyAndWaitForThePrune(QStringLiteral("a copy after the change"));
        EXPECT_EQ(readFile(file()), bytes) << "written over";
        m.preferenceState().edit([](Preferences &p) { p.appearance = Preferences::Appearance::light; });
        m.savePendingPreferences();
        scheduler->advance(0);
        EXPECT_EQ(toasts, QStringList{AppModelTexts::settingsFileMalformed}) << "told once";
        EXPECT_FALSE(m.preferences().moveToFront);
        EXPECT_EQ(m.preferences().maxCount, 200);
        EXPECT_EQ(storedHistory(), 121);
        model.reset();
        EXPECT_EQ(readFile(file()), bytes) << "written over at quit";

        AppModel &again = startOnUserStore();
        EXPECT_EQ(again.preferenceState().unreadAtStart(), SettingsStore::Unread::fileMalformed);
        EXPECT_TRUE(again.preferenceState().limitsStandIn());
        again.preferenceState().edit([](Preferences &p) { p.appearance = Preferences::Appearance::dark; });
        again.savePendingPreferences();
        copyAndWaitForThePrune(QStringLiteral("a copy after the restart"));
        EXPECT_EQ(storedHistory(), 122);
        model.reset();
        EXPECT_EQ(readFile(file()), bytes) << "written over in the next run";
    }
}

// A settings write that fails (the settings folder on a full disk, or a
// private store whose folder became a file) reaches its caller: an agent's
// folder is refused as "saveFailed" and nothing of it is applied, the user is
// not told of it (the agent is); a change made in the settings window or by a
// menu is told to the user once, until a write is made again; the log
// records each failure.
TEST_F(AppModelStandIn, ASettingsWriteThatFailsIsAnsweredOrToldOnce)
{
    const bool root = ::geteuid() == 0;
    const QString privateFolder = dir.filePath(QStringLiteral("private"));
    struct Mount {
        QString at;
        ~Mount()
        {
            if (!at.isEmpty())
                ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
        }
    };
    const auto fill = [](const QString &folder) {
        QFile filler(folder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {}
    };
    const struct {
        const char *title;
        std::function<bool(Mount &)> open; // the store; false: not possible here
        std::function<void()> spoil; // its writes fail from now on
        std::function<void()> mend;
    } cases[] = {
        {"the user's settings folder on a full disk",
         [&](Mount &mount) {
             if (!root || !QDir().mkpath(folder())
                 || ::mount("tmpfs", QFile::encodeName(folder()).constData(), "tmpfs", 0, "size=64k") != 0)
                 return false;
             mount.at = folder();
             settings = std::shared_ptr<SettingsStore>(SettingsStore::openUserStore());
             return true;
         },
         [&] { fill(folder()); }, [&] { ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/filler"))); }},
        {"a private store whose folder became a file",
         [&](Mount &) {
             settings = std::shared_ptr<SettingsStore>(
                 SettingsStore::openFile(privateFolder + QStringLiteral("/Ostrel.conf")));
             return QDir().mkpath(privateFolder);
         },
         [&] {
             ASSERT_TRUE(QDir(privateFolder).removeRecursively());
             QFile blocker(privateFolder);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         [&] {
             ASSERT_TRUE(QFile::remove(privateFolder));
             ASSERT_TRUE(QDir().mkpath(privateFolder));
         }},
    };
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        startAfresh();
        QFile::remove(privateFolder);
        QDir(privateFolder).removeRecursively();
        Mount mount;
        if (!c.open(mount)) {
            std::cout << "skipped " << c.title << ": needs root and a tmpfs mount\n";
            continue;
        }
        AppModel &m = start();
        QStringList toasts;
        QObject::connect(&m, &AppModel::feedbackRequested, [&](const QString &text, bool) { toasts.append(text); });
        m.agents().setEnabled(true);
        scheduler->advance(1000);
        ASSERT_TRUE(toasts.isEmpty());

        c.spoil();
        const QStringList folders = m.folders();
        EXPECT_EQ(m.agents().handle(R"({"operation":"folder-create","folder":"Work"})"),
                  TemplateAgentProtocol::failure(QStringLiteral("saveFailed")));
        EXPECT_EQ(m.folders(), folders) << "applied";
        scheduler->advance(1000);
        EXPECT_TRUE(toasts.isEmpty()) << "the agent is told, not the user";

        m.preferenceState().edit([](Preferences &p) { p.moveToFront = false; }); // the settings window
        scheduler->advance(1000);
        m.setPreferences([&] {
            Preferences p = m.preferences();
            p.paused = true; // the menu
            return p;
        }());
        scheduler->advance(1000);
        m.agents().setEnabled(false); // the settings window's switch
        scheduler->advance(1000);
        EXPECT_EQ(toasts, QStringList{AppModelTexts::settingsNotSaved}) << "told once";
        EXPECT_GE(stages().count(QStringLiteral("settings.write.failed")), 4);

        c.mend();
        m.preferenceState().edit([](Preferences &p) { p.appearance = Preferences::Appearance::dark; });
        scheduler->advance(1000);
        EXPECT_EQ(toasts.size(), 1);
        c.spoil();
        m.preferenceState().edit([](Preferences &p) { p.appearance = Preferences::Appearance::light; });
        scheduler->advance(1000);
        EXPECT_EQ(toasts.size(), 2) << "told again after a write was made";
        c.mend();
        model.reset();
        settings.reset();
    }
    qputenv("XDG_RUNTIME_DIR", previousRuntime);
}

// Settings that are not there beside an empty history are a first start's:
// the defaults are the user's at once and stored as such, as they always
// were. While the store is closed at start the history is not known: the
// limits stand in until it opens, and go on standing in if it holds clips.
TEST_F(AppModelStandIn, SettingsNotThereAreAFirstStartsOnlyBesideAnEmptyHistory)
{
    const struct {
        const char *title;
        int history;
        bool lockedAtStart;
        bool firstStart;
    } cases[] = {
        {"an empty history", 0, false, true},
        {"an empty history, the store opened later", 0, true, true},
        {"a history of 110 clips, the store opened later", 110, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        startAfresh();
        keyStore->setLocked(false);
        keyStore->setPromptAccepted(false);
        if (c.history > 0)
            storeHistory(c.history);
        keyStore->setLocked(c.lockedAtStart);
        AppModel &m = startOnUserStore();
        if (c.lockedAtStart) {
            ASSERT_TRUE(m.storageError().has_value());
            EXPECT_TRUE(m.preferenceState().limitsStandIn());
            EXPECT_EQ(m.preferenceState().unreadAtStart(), SettingsStore::Unread::settingsMissing);
            EXPECT_TRUE(m.preferenceState().awaitingHistory());
            EXPECT_FALSE(SettingsStore::openFile(file())->string(SettingsStore::preferencesKey).has_value())
                << "stored before the history was known";
            keyStore->setPromptAccepted(true);
            m.history().reconnectStorage();
            ASSERT_TRUE(waitUntil([&] { return !m.history().storageConnecting(); }));
            ASSERT_FALSE(m.storageError().has_value());
        }
        EXPECT_FALSE(m.preferenceState().awaitingHistory());
        EXPECT_EQ(m.preferenceState().limitsStandIn(), !c.firstStart);
        EXPECT_EQ(m.preferenceState().unreadAtStart().has_value(), !c.firstStart);
        EXPECT_EQ(history().size(), c.history);
        EXPECT_EQ(deferrals(), c.firstStart ? 0 : 1);
        auto stored = SettingsStore::openFile(file());
        stored->loadPreferences();
        EXPECT_EQ(stored->string(SettingsStore::preferencesKey).has_value(), c.firstStart)
            << "a first start's defaults are stored as the user's";
        EXPECT_FALSE(stored->limitsStandIn().has_value());
        model.reset();
    }
    keyStore->setLocked(false);
}

// Each of the limits, or the confirmation of the limits shown, makes them the
// user's; the next start then takes them as such.
TEST_F(AppModelStandIn, SettingAnyLimitOrConfirmingThemEndsTheStandIn)
{
    const struct {
        const char *title;
        std::function<void(PreferenceState &)> set;
        qsizetype kept;
    } cases[] = {
        {"the most clips", [](PreferenceState &p) { p.edit([](Preferences &v) { v.maxCount = 105; }); }, 105},
        {"the age limit's switch", [](PreferenceState &p) { p.edit([](Preferences &v) { v.expire = false; }); }, 100},
        {"the age limit", [](PreferenceState &p) { p.edit([](Preferences &v) { v.days = 60; }); }, 100},
        {"the byte budget", [](PreferenceState &p) { p.edit([](Preferences &v) { v.maxMiB = 400; }); }, 100},
        {"the limits shown confirmed", [](PreferenceState &p) { p.adoptLimits(); }, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        startAfresh();
        QDir().mkpath(folder());
        writeSettings(file(), QStringLiteral("{\"maxCount\":\"two hundred\"}"));
        storeHistory(110);
        AppModel &m = startOnUserStore();
        ASSERT_TRUE(m.preferenceState().limitsStandIn());
        c.set(m.preferenceState());
        EXPECT_FALSE(m.preferenceState().limitsStandIn());
        m.history().prune();
        EXPECT_EQ(history().size(), c.kept);

        model.reset();
        AppModel &again = startOnUserStore();
        EXPECT_FALSE(again.preferenceState().limitsStandIn());
        EXPECT_FALSE(again.preferenceState().unreadAtStart().has_value());
        EXPECT_EQ(history().size(), c.kept);
    }
}

} // namespace
} // namespace ostrel::test

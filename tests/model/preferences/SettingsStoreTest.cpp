#include "app/model/preferences/SettingsStore.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/PrivateStorage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.path() + QStringLiteral("/Ostrel.conf");
        DiagnosticLog::setDirectory(dir.path() + QStringLiteral("/diagnostics"));
    }
    void TearDown() override { DiagnosticLog::setDirectory({}); }

    QVariant raw(const QString &key) const { return QSettings(path, QSettings::IniFormat).value(key); }
    void writeRaw(const QString &key, const QVariant &value) const
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    }
    QList<QJsonObject> diagnostics() const
    {
        QFile file(dir.path() + QStringLiteral("/diagnostics/pipeline.jsonl"));
        QList<QJsonObject> lines;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    lines << QJsonDocument::fromJson(line).object();
        return lines;
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(SettingsStoreTest, PreferencesRoundTripAsJsonText)
{
    Preferences p;
    p.excludedApps
        = {QStringLiteral("com.example,app"), QStringLiteral("\"quoted\" \\ back/slash"), QStringLiteral("@日本語;#")};
    p.maxCount = 3;
    {
        auto store = SettingsStore::openFile(path);
        EXPECT_EQ(store->loadPreferences(), Preferences()); // nothing stored yet
        EXPECT_FALSE(store->unreadableError().has_value());
        ASSERT_TRUE(store->savePreferences(p));
    }
    // Stored as the record's JSON text, not a Qt-specific value.
    EXPECT_EQ(raw(SettingsStore::preferencesKey).toString().toUtf8(), p.encoded());
    auto reopened = SettingsStore::openFile(path);
    EXPECT_EQ(reopened->loadPreferences(), p);
    EXPECT_TRUE(diagnostics().isEmpty());
}

TEST_F(SettingsStoreTest, UnreadableRecordIsKeptBeforeTheFirstOverwrite)
{
    QJsonObject object = QJsonDocument::fromJson(Preferences().encoded()).object();
    object.insert(QStringLiteral("excludedApps"), QJsonArray{QStringLiteral("com.secret.Vault")});
    object.insert(QStringLiteral("fontSize"), QStringLiteral("big")); // one bad field
    const QString stored = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    writeRaw(SettingsStore::preferencesKey, stored);

    auto store = SettingsStore::openFile(path);
    EXPECT_EQ(store->loadPreferences(), Preferences()); // strict: nothing of the record survives
    ASSERT_TRUE(store->unreadableError().has_value());
    EXPECT_TRUE(store->unreadableError()->message.contains(QStringLiteral("fontSize")));
    EXPECT_EQ(raw(SettingsStore::preferencesKey).toString(), stored); // loading writes nothing
    EXPECT_FALSE(raw(SettingsStore::unreadablePreferencesKey).isValid());

    Preferences next;
    next.onboarded = true;
    ASSERT_TRUE(store->savePreferences(next));
    EXPECT_EQ(raw(SettingsStore::unreadablePreferencesKey).toString(), stored);
    EXPECT_EQ(raw(SettingsStore::preferencesKey).toString().toUtf8(), next.encoded());
    ASSERT_EQ(diagnostics().size(), 1);
    const QJsonObject line = diagnostics().first();
    EXPECT_EQ(line.value(QStringLiteral("stage")).toString(), QStringLiteral("preferences.unreadable"));
    const QJsonObject details = line.value(QStringLiteral("details")).toObject();
    EXPECT_EQ(details.value(QStringLiteral("copy")).toString(), SettingsStore::unreadablePreferencesKey);
    EXPECT_TRUE(details.value(QStringLiteral("reason")).toString().contains(QStringLiteral("fontSize")));
    EXPECT_FALSE(QJsonDocument(line).toJson().contains("com.secret.Vault")); // no stored values in the log

    // Later writes neither copy again nor log again.
    writeRaw(SettingsStore::unreadablePreferencesKey, QStringLiteral("kept"));
    ASSERT_TRUE(store->savePreferences(Preferences()));
    EXPECT_EQ(raw(SettingsStore::unreadablePreferencesKey).toString(), QStringLiteral("kept"));
    EXPECT_EQ(diagnostics().size(), 1);
}

TEST_F(SettingsStoreTest, FailedWriteKeepsTheUnreadableRecordPending)
{
    // The store's folder is a regular file, so nothing can be written.
    QFile blocker(dir.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto settings
        = std::make_unique<QSettings>(blocker.fileName() + QStringLiteral("/Ostrel.conf"), QSettings::IniFormat);
    settings->setValue(SettingsStore::preferencesKey, QStringLiteral("{broken"));
    SettingsStore store(std::move(settings));
    store.loadPreferences();
    ASSERT_TRUE(store.unreadableError().has_value());
    EXPECT_FALSE(store.savePreferences(Preferences()));
    EXPECT_TRUE(diagnostics().isEmpty()); // nothing was copied, so nothing claims it was
}

TEST_F(SettingsStoreTest, FlagsAndTextsOfOtherFeatures)
{
    auto store = SettingsStore::openFile(path);
    EXPECT_FALSE(store->flag(SettingsStore::captureMigrationKey).has_value());
    ASSERT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true));
    ASSERT_TRUE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("chat, \"app\"")));
    auto reopened = SettingsStore::openFile(path);
    EXPECT_EQ(reopened->flag(SettingsStore::captureMigrationKey), true);
    EXPECT_EQ(reopened->string(SettingsStore::aiHandoffApplicationKey), QStringLiteral("chat, \"app\""));
    ASSERT_TRUE(reopened->remove(SettingsStore::aiHandoffApplicationKey));
    EXPECT_FALSE(reopened->string(SettingsStore::aiHandoffApplicationKey).has_value());
    writeRaw(QStringLiteral("odd"), QStringLiteral("yes"));
    EXPECT_FALSE(SettingsStore::openFile(path)->flag(QStringLiteral("odd")).has_value());
}

TEST_F(SettingsStoreTest, StoreWithoutSettingsKeepsNothing)
{
    auto store = SettingsStore::openNone();
    EXPECT_FALSE(store->isPersistent());
    Preferences p;
    p.paused = true;
    EXPECT_FALSE(store->savePreferences(p));
    EXPECT_EQ(store->loadPreferences(), Preferences());
    EXPECT_FALSE(store->setFlag(SettingsStore::captureMigrationKey, true));
    EXPECT_FALSE(store->flag(SettingsStore::captureMigrationKey).has_value());
}

TEST(SettingsStoreLocation, UserStoreLivesUnderTheConfigFolder)
{
    auto store = SettingsStore::openUserStore();
    EXPECT_TRUE(store->isPersistent());
    // QStandardPaths test mode is on: the file is under the test config folder.
    QSettings probe(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrel"), QStringLiteral("Ostrel"));
    EXPECT_EQ(probe.fileName(),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                  + QStringLiteral("/Ostrel/Ostrel.conf"));
}

TEST(SettingsStoreLocation, UserStoreFolderAndFileAreTheOwnersOnly)
{
    // Modes only: the owner is the user running the test either way.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QString previous = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    const mode_t mask = ::umask(022);
    const auto mode = [](const QString &path) {
        struct stat entry {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &entry), 0) << path.toStdString();
        return entry.st_mode & 07777;
    };
    const QString folder = config.filePath(QStringLiteral("Ostrel"));
    const QString file = folder + QStringLiteral("/Ostrel.conf");
    // A first start, then one after a start that left both open to others.
    for (const bool loose : {false, true}) {
        SCOPED_TRACE(loose ? "loose" : "first");
        if (loose) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        }
        auto store = SettingsStore::openUserStore();
        Preferences p;
        p.excludedApps = {QStringLiteral("org.example.Secret")};
        ASSERT_TRUE(store->savePreferences(p));
        ASSERT_TRUE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("x")));
        EXPECT_EQ(mode(folder), 0700u);
        EXPECT_EQ(mode(file), 0600u);
        EXPECT_EQ(store->loadPreferences(), p);
    }
    ::umask(mask);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous);
}

} // namespace

namespace {

// The user's store in a config folder of the test's own, with a file of
// someone's elsewhere that must stay as it is.
class UserStoreLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config());
        ASSERT_TRUE(QDir().mkpath(config()));
        ASSERT_TRUE(QDir().mkpath(elsewhere()));
        DiagnosticLog::setDirectory(dir.filePath(QStringLiteral("diagnostics")));
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous);
        DiagnosticLog::setDirectory({});
    }

    QString config() const { return dir.filePath(QStringLiteral("config")); }
    QString folder() const { return config() + QStringLiteral("/Ostrel"); }
    QString file() const { return folder() + QStringLiteral("/Ostrel.conf"); }
    QString elsewhere() const { return dir.filePath(QStringLiteral("elsewhere")); }
    // A settings file holding a record that is not the defaults, as another owner's file.
    static QByteArray foreignSettings()
    {
        Preferences p;
        p.maxCount = 40;
        return "[General]\npreferences.v1=" + QJsonDocument::fromJson(p.encoded()).toJson(QJsonDocument::Compact)
            + "\nother=kept\n";
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    static QByteArray read(const QString &path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(missing)");
    }
    // The state of a path, link not followed: type, owner, mode, size, time.
    static std::string entry(const QString &path)
    {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return "(missing)";
        return QStringLiteral("%1 %2 %3 %4 %5.%6")
            .arg(info.st_mode, 0, 8)
            .arg(info.st_uid)
            .arg(info.st_nlink)
            .arg(info.st_size)
            .arg(info.st_mtim.tv_sec)
            .arg(info.st_mtim.tv_nsec)
            .toStdString();
    }
    int refusals() const
    {
        QFile log(dir.filePath(QStringLiteral("diagnostics/pipeline.jsonl")));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("\"stage\":\"settings.store.refused\"")) : 0;
    }

    QTemporaryDir dir;
    QString previous;
};

// A link in place of the file or the folder, a second name of the file, or a
// folder of another owner: the store starts on the defaults, keeps every change
// in memory for the run, says why once, and never writes there or through.
TEST_F(UserStoreLinks, TheStoreIsKeptInMemoryAndNothingOutsideIsTouched)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char *title;
        std::function<QString()> make; // the path that must stay as it is; empty: not possible here
    } cases[] = {
        {"the file is a link to another file",
         [&] {
             const QString target = elsewhere() + QStringLiteral("/passwd");
             write(target, "root:x:0:0::/root:/bin/sh\nuser:x:1000:1000::/home/user:/bin/sh\n");
             QDir().mkpath(folder());
             QFile::link(target, file());
             return target;
         }},
        {"the file is a link to nothing yet",
         [&] {
             QDir().mkpath(folder());
             QFile::link(elsewhere() + QStringLiteral("/made"), file());
             return elsewhere() + QStringLiteral("/made");
         }},
        {"the file has a second name",
         [&] {
             const QString target = elsewhere() + QStringLiteral("/second");
             write(target, foreignSettings());
             QDir().mkpath(folder());
             ::link(QFile::encodeName(target).constData(), QFile::encodeName(file()).constData());
             return target;
         }},
        {"the folder is a link to another owner's folder",
         [&] {
             const QString target = elsewhere() + QStringLiteral("/theirs");
             QDir().mkpath(target);
             write(target + QStringLiteral("/Ostrel.conf"), foreignSettings());
             if (root) { // as root, really another owner's
                 ::chown(QFile::encodeName(target + QStringLiteral("/Ostrel.conf")).constData(), 65534, 65534);
                 ::chown(QFile::encodeName(target).constData(), 65534, 65534);
             }
             QFile::link(target, folder());
             return target + QStringLiteral("/Ostrel.conf");
         }},
        {"the folder is another owner's",
         [&] {
             if (!root)
                 return QString(); // only root can give a folder away
             QDir().mkpath(folder());
             write(file(), foreignSettings());
             ::chmod(QFile::encodeName(folder()).constData(), 0755);
             ::chown(QFile::encodeName(file()).constData(), 65534, 65534);
             ::chown(QFile::encodeName(folder()).constData(), 65534, 65534);
             return file();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QFile::remove(folder()); // the link, never what it points to
        QDir(folder()).removeRecursively();
        const QString kept = c.make();
        if (kept.isEmpty()) {
            std::cout << "skipped " << c.title << ": needs root to make a folder of another owner\n";
            continue;
        }
        const std::string keptEntry = entry(kept);
        const QByteArray keptBytes = read(kept);
        // A link in the folder's place or a folder of another owner stays as it is.
        struct stat place {};
        ::lstat(QFile::encodeName(folder()).constData(), &place);
        const bool ownFolder = S_ISDIR(place.st_mode) && place.st_uid == ::geteuid();
        const std::string folderEntry = entry(folder());
        const QStringList elsewhereBefore = QDir(elsewhere()).entryList(QDir::AllEntries | QDir::Hidden);
        const int before = refusals();
        {
            auto store = SettingsStore::openUserStore();
            EXPECT_FALSE(store->isPersistent());
            ASSERT_TRUE(store->refused().has_value());
            EXPECT_EQ(store->refused()->domain, PrivateStorage::domain);
            EXPECT_EQ(store->loadPreferences(), Preferences()) << "read through";
            EXPECT_FALSE(store->string(QStringLiteral("other")).has_value());
            // Changes live on for the run.
            Preferences p;
            p.maxCount = 60;
            EXPECT_TRUE(store->savePreferences(p));
            EXPECT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true));
            EXPECT_TRUE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("x")));
            EXPECT_TRUE(store->remove(SettingsStore::aiHandoffApplicationKey));
            EXPECT_EQ(store->loadPreferences(), p);
            EXPECT_EQ(store->flag(SettingsStore::captureMigrationKey), true);
            EXPECT_FALSE(store->string(SettingsStore::aiHandoffApplicationKey).has_value());
        }
        EXPECT_EQ(refusals(), before + 1) << "said once";
        EXPECT_EQ(entry(kept), keptEntry);
        EXPECT_EQ(read(kept), keptBytes);
        if (!ownFolder) {
            EXPECT_EQ(entry(folder()), folderEntry);
        }
        EXPECT_EQ(QDir(elsewhere()).entryList(QDir::AllEntries | QDir::Hidden), elsewhereBefore);
    }
}

// The file's place is checked again before each write: a link put there while
// Ostrel runs is not written through either; what was stored goes on in memory.
TEST_F(UserStoreLinks, ALinkPutInPlaceWhileRunningIsNotWrittenThrough)
{
    auto store = SettingsStore::openUserStore();
    ASSERT_TRUE(store->isPersistent());
    Preferences p;
    p.maxCount = 60;
    ASSERT_TRUE(store->savePreferences(p));
    ASSERT_TRUE(store->setString(SettingsStore::aiHandoffApplicationKey, QStringLiteral("chat")));

    const QString target = elsewhere() + QStringLiteral("/target");
    write(target, "untouched\n");
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(QFile::link(target, file()));
    p.maxCount = 80;
    EXPECT_TRUE(store->savePreferences(p));
    EXPECT_FALSE(store->isPersistent());
    EXPECT_TRUE(store->refused().has_value());
    EXPECT_TRUE(store->setFlag(SettingsStore::captureMigrationKey, true));
    EXPECT_EQ(store->loadPreferences(), p);
    EXPECT_EQ(store->string(SettingsStore::aiHandoffApplicationKey), QStringLiteral("chat"));
    EXPECT_EQ(store->flag(SettingsStore::captureMigrationKey), true);
    store.reset();
    EXPECT_EQ(read(target), "untouched\n");
    EXPECT_EQ(refusals(), 1);
}

} // namespace

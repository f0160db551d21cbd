#include "app/model/preferences/SettingsStore.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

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

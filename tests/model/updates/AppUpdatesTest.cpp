#include "app/model/updates/AppUpdates.h"

#include "app/model/preferences/SettingsStore.h"

#include "TestSupport.h"
#include "doubles/Ed25519Signer.h"
#include "doubles/ManualScheduler.h"
#include "doubles/RecordingUrlOpener.h"
#include "doubles/ScriptedFeedFetcher.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

const QString feedAddress = QStringLiteral("https://updates.ostrel.example/feed.json");

class AppUpdatesTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings = std::shared_ptr<SettingsStore>(SettingsStore::openFile(dir.filePath(QStringLiteral("s.conf"))));
    }

    AppUpdates::Services services() { return AppUpdates::Services{fetcher, scheduler, settings, opener}; }

    std::unique_ptr<AppUpdates> make(const QString &current = QStringLiteral("1.4.0"))
    {
        return AppUpdates::create(feedAddress, signer.publicKeyBase64(), current, services(), false);
    }

    // Publishes a feed announcing `version`, signed by `by` (the build's key when null).
    void publish(const QString &version, const QString &page = QStringLiteral("https://ostrel.example/download"),
                 const Ed25519Signer *by = nullptr)
    {
        const QByteArray feed = QStringLiteral(R"({"version":"%1","page":"%2"})").arg(version, page).toUtf8();
        fetcher->files[QUrl(feedAddress)] = feed;
        fetcher->files[QUrl(feedAddress + QStringLiteral(".sig"))] = (by ? by : &signer)->signBase64(feed);
    }

    // Lets the pending answers arrive.
    static void settle(const AppUpdates &updates)
    {
        EXPECT_TRUE(QTest::qWaitFor([&updates] { return updates.canCheckForUpdates(); }, 2000));
    }

    QTemporaryDir dir;
    Ed25519Signer signer;
    std::shared_ptr<ScriptedFeedFetcher> fetcher = std::make_shared<ScriptedFeedFetcher>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
};

TEST_F(AppUpdatesTest, NoUpdaterAndNoConnectionWithoutASoundConfigurationOrInSelfCheck)
{
    const QString key = signer.publicKeyBase64();
    struct Case {
        const char *name;
        QString feed;
        QString key;
        QString version;
        bool selfCheck;
    };
    const Case cases[] = {
        {"no settings", QString(), QString(), QStringLiteral("1.4.0"), false},
        {"http feed", QStringLiteral("http://updates.ostrel.example/feed.json"), key, QStringLiteral("1.4.0"), false},
        {"feed with credentials", QStringLiteral("https://u:p@updates.ostrel.example/f"), key, QStringLiteral("1.4.0"),
         false},
        {"short key", feedAddress, QString::fromLatin1(QByteArray(31, 'k').toBase64()), QStringLiteral("1.4.0"), false},
        {"unreadable version", feedAddress, key, QStringLiteral("dev"), false},
        {"self-check", feedAddress, key, QStringLiteral("1.4.0"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppUpdates::create(c.feed, c.key, c.version, services(), c.selfCheck), nullptr);
    }
    settings->setFlag(AppUpdates::automaticKey, true);
    scheduler->advance(3LL * AppUpdates::checkIntervalMs);
    ASSERT_TRUE(settleBackgroundWork()); // whatever the due checks set off has been delivered
    EXPECT_TRUE(fetcher->requested.isEmpty());
    EXPECT_NE(make(), nullptr);
}

TEST_F(AppUpdatesTest, ComparesTheSignedVersionWithTheRunningOne)
{
    struct Case {
        QString announced;
        AppUpdates::Status status;
    };
    const Case cases[] = {
        {QStringLiteral("1.5.0"), AppUpdates::Status::available},
        {QStringLiteral("1.4.10"), AppUpdates::Status::available},
        {QStringLiteral("1.4.0"), AppUpdates::Status::upToDate},
        {QStringLiteral("1.4"), AppUpdates::Status::upToDate},
        {QStringLiteral("1.3.9"), AppUpdates::Status::upToDate},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.announced.toStdString());
        auto updates = make();
        publish(c.announced);
        fetcher->requested.clear();
        updates->checkForUpdates(true);
        EXPECT_FALSE(updates->canCheckForUpdates());
        settle(*updates);
        EXPECT_EQ(updates->status(), c.status);
        EXPECT_EQ(fetcher->requested, (QList<QUrl>{QUrl(feedAddress), QUrl(feedAddress + QStringLiteral(".sig"))}));
        const bool newer = c.status == AppUpdates::Status::available;
        EXPECT_EQ(updates->availableVersion(), newer ? std::optional<QString>(c.announced) : std::nullopt);
        // A check the user started is not named by the status menu.
        EXPECT_EQ(updates->scheduledUpdateVersion(), std::nullopt);
        opener->opened.clear();
        EXPECT_EQ(updates->openDownloadPage(), newer);
        EXPECT_EQ(opener->opened.size(), newer ? 1 : 0);
    }
}

TEST_F(AppUpdatesTest, AnUnverifiedOrUnsafeFeedOffersNothing)
{
    const Ed25519Signer stranger;
    struct Case {
        const char *name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"another key",
         [&] { publish(QStringLiteral("9.0.0"), QStringLiteral("https://ostrel.example/"), &stranger); }},
        {"a flipped byte",
         [&] {
             publish(QStringLiteral("9.0.0"));
             QByteArray &feed = fetcher->files[QUrl(feedAddress)];
             feed[feed.indexOf('9')] = '8';
         }},
        {"no signature",
         [&] {
             publish(QStringLiteral("9.0.0"));
             fetcher->files.remove(QUrl(feedAddress + QStringLiteral(".sig")));
         }},
        {"http download page", [&] { publish(QStringLiteral("9.0.0"), QStringLiteral("http://ostrel.example/")); }},
        {"oversized feed",
         [&] {
             publish(QStringLiteral("9.0.0"));
             fetcher->files[QUrl(feedAddress)].append(QByteArray(UpdateFeed::maxFeedSize, ' '));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fetcher->files.clear();
        c.prepare();
        auto updates = make();
        updates->checkForUpdates(false);
        settle(*updates);
        EXPECT_EQ(updates->status(), AppUpdates::Status::failed);
        EXPECT_EQ(updates->availableVersion(), std::nullopt);
        EXPECT_EQ(updates->scheduledUpdateVersion(), std::nullopt);
        EXPECT_FALSE(updates->openDownloadPage());
        EXPECT_TRUE(opener->opened.isEmpty());
    }
}

TEST_F(AppUpdatesTest, AutomaticChecksStartOffThenRunAMinuteAfterTurningOnAndDaily)
{
    publish(QStringLiteral("1.5.0"));
    auto updates = make();
    EXPECT_FALSE(updates->checksAutomatically());
    scheduler->advance(2LL * AppUpdates::checkIntervalMs);
    ASSERT_TRUE(settleBackgroundWork()); // whatever the due checks set off has been delivered
    EXPECT_TRUE(fetcher->requested.isEmpty());

    updates->setChecksAutomatically(true);
    EXPECT_EQ(settings->flag(AppUpdates::automaticKey), std::optional<bool>(true));
    scheduler->advance(AppUpdates::firstCheckDelayMs - 1);
    EXPECT_TRUE(fetcher->requested.isEmpty());
    scheduler->advance(1);
    settle(*updates);
    EXPECT_EQ(fetcher->requested.size(), 2);
    // Found by a scheduled check: the status menu names it.
    EXPECT_EQ(updates->scheduledUpdateVersion(), std::optional<QString>(QStringLiteral("1.5.0")));
    scheduler->advance(AppUpdates::checkIntervalMs);
    settle(*updates);
    EXPECT_EQ(fetcher->requested.size(), 4);

    // The choice is kept: a new start checks a minute later.
    updates.reset();
    fetcher->requested.clear();
    auto again = make();
    EXPECT_TRUE(again->checksAutomatically());
    scheduler->advance(AppUpdates::firstCheckDelayMs);
    settle(*again);
    EXPECT_EQ(fetcher->requested.size(), 2);
    again->setChecksAutomatically(false);
    scheduler->advance(5LL * AppUpdates::checkIntervalMs);
    ASSERT_TRUE(settleBackgroundWork()); // whatever the due checks set off has been delivered
    EXPECT_EQ(fetcher->requested.size(), 2);
}

TEST_F(AppUpdatesTest, OneCheckAtATime)
{
    publish(QStringLiteral("1.5.0"));
    fetcher->hold = true;
    auto updates = make();
    updates->checkForUpdates(true);
    updates->checkForUpdates(true);
    updates->checkForUpdates(false);
    EXPECT_EQ(fetcher->requested.size(), 1);
    EXPECT_FALSE(updates->canCheckForUpdates());
    EXPECT_EQ(updates->status(), AppUpdates::Status::checking);
}

} // namespace
} // namespace ostrel::test

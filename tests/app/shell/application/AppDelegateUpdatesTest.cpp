/*
 * Tests how the shell wires software updates: with a feed address and public key, the delegate
 * builds an AppUpdates whose checks fetch the feed and its signature through the scripted fetcher.
 * Without a feed, or in self-check mode, no updater, no menu section and no request appear.
 * UpdatesShell puts the fakes into the backends before launch, and publish then places a signed
 * feed for the next check to read. The status-menu item opens the found version's download page,
 * or runs a check when no version was found.
 */
#include "app/model/updates/AppUpdates.h"
#include "fixtures/ShellFixture.h"

#include "doubles/Ed25519Signer.h"
#include "doubles/ManualScheduler.h"
#include "doubles/RecordingUrlOpener.h"
#include "doubles/ScriptedFeedFetcher.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

const QString feedAddress = QStringLiteral("https://updates.ostrel.example/feed.json");

// The shell on fakes, with an update feed of the test's own key (or none).
struct UpdatesShell : ShellFixture {
    Ed25519Signer signer;
    std::shared_ptr<ScriptedFeedFetcher> fetcher = std::make_shared<ScriptedFeedFetcher>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<SettingsStore> settings;

    explicit UpdatesShell(bool configured, const QStringList &arguments = {})
    {
        AppDelegate::Backends backends = fakeBackends();
        settings = backends.services.settings;
        // Automatic checks are stored as on before launch, so the scheduler gets a first check
        // without any menu action.
        settings->setFlag(AppUpdates::automaticKey, true);
        backends.services.scheduler = scheduler;
        backends.services.urlOpener = opener;
        backends.updateFetcher = fetcher;
        // An empty address and key stand for no configured feed, which should leave the delegate
        // without an updater.
        backends.updateSettings
            = configured ? std::pair{feedAddress, signer.publicKeyBase64()} : std::pair{QString(), QString()};
        // The program name comes first, as in a real argument list, and the test's own arguments
        // follow it.
        launch(std::move(backends), QStringList{QStringLiteral("ostrel")} + arguments);
    }

    void publish(const QString &version)
    {
        const QByteArray feed
            = QStringLiteral(R"({"version":"%1","page":"https://ostrel.example/download"})").arg(version).toUtf8();
        // The feed goes at the address and its signature at the same address plus ".sig". Each
        // publish overwrites both, so a later version replaces the earlier one.
        fetcher->files[QUrl(feedAddress)] = feed;
        fetcher->files[QUrl(feedAddress + QStringLiteral(".sig"))] = signer.signBase64(feed);
    }
};

TEST(AppDelegateUpdates, NoUpdaterAndNoConnectionWithoutAFeedOrInSelfCheck)
{
    QTemporaryDir run;
    struct Case {
        const char *name;
        bool configured;
        QStringList arguments;
    };
    const Case cases[] = {
        {"no feed", false, {}},
        {"self-check", true, {QStringLiteral("--smoke-test"), run.path()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpdatesShell shell(c.configured, c.arguments);
        EXPECT_EQ(shell.delegate->updates(), nullptr);
        EXPECT_FALSE(shell.delegate->menuContent().updates.has_value());
        shell.delegate->perform(MenuCommand::checkForUpdates, nullptr);
        // Two full check intervals is long enough for any scheduled check to have fired.
        shell.scheduler->advance(2LL * AppUpdates::checkIntervalMs);
        ASSERT_TRUE(test::settleBackgroundWork()); // whatever the check set off has been delivered
        EXPECT_TRUE(shell.fetcher->requested.isEmpty());
    }
}

TEST(AppDelegateUpdates, StatusMenuNamesAScheduledFindAndOpensItsDownloadPage)
{
    UpdatesShell shell(true);
    ASSERT_NE(shell.delegate->updates(), nullptr);
    AppUpdates &updates = *shell.delegate->updates();
    ASSERT_TRUE(shell.delegate->menuContent().updates.has_value());
    EXPECT_TRUE(shell.delegate->menuContent().updates->canCheck);
    EXPECT_EQ(shell.delegate->menuContent().updates->scheduledVersion, std::nullopt);

    // The stored choice turned automatic checks on: the first runs a minute after the start.
    shell.publish(QStringLiteral(OSTREL_VERSION) + QStringLiteral(".1"));
    // Advancing by exactly the first-check delay is enough for the scheduled check to start.
    shell.scheduler->advance(AppUpdates::firstCheckDelayMs);
    ASSERT_TRUE(test::waitUntil([&] { return updates.status() == AppUpdates::Status::available; }, 2000));
    EXPECT_EQ(shell.delegate->menuContent().updates->scheduledVersion,
              std::optional<QString>(QStringLiteral(OSTREL_VERSION) + QStringLiteral(".1")));
    shell.delegate->perform(MenuCommand::checkForUpdates, nullptr);
    EXPECT_EQ(shell.opener->opened, QList<QUrl>{QUrl(QStringLiteral("https://ostrel.example/download"))});

    // Without a version found, the item runs a check instead.
    shell.publish(QStringLiteral(OSTREL_VERSION));
    updates.checkForUpdates(true);
    ASSERT_TRUE(test::waitUntil([&] { return updates.status() == AppUpdates::Status::upToDate; }, 2000));
    // Earlier requests are cleared so the size check below counts only the menu item's own
    // request.
    shell.fetcher->requested.clear();
    shell.delegate->perform(MenuCommand::checkForUpdates, nullptr);
    EXPECT_EQ(shell.fetcher->requested.size(), 1);
    // The opened list still holds one page, so this time the item checked and did not open a page.
    EXPECT_EQ(shell.opener->opened.size(), 1);
}

} // namespace
} // namespace ostrel::test

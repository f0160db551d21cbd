/*
 * Exposes the build's configured values (version, build number, download page, update feed and
 * key) and creates the update check from them. version, buildNumber and downloadPage turn an empty
 * value into nothing. updateFeed and updatePublicKey return their text as it is, empty included,
 * and createUpdates takes an empty feed or key to mean no update check. The backends may replace
 * the feed and key together, and may give their own fetcher and scheduler.
 */
#include "app/shell/application/BuildInfo.h"

#include "app/model/preferences/SettingsStore.h"
#include "app/model/updates/AppUpdates.h"
#include "app/shell/application/AppDelegate.h"
#include "platform/scheduler/QtScheduler.h"
#include "platform/updates/NetworkUpdateFeedFetcher.h"

namespace ostrel {

namespace {

std::optional<QString> present(const char *value)
{
    const QString text = QString::fromUtf8(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> BuildInfo::version() { return present(OSTREL_VERSION); }
std::optional<QString> BuildInfo::buildNumber() { return present(OSTREL_BUILD_NUMBER); }
std::optional<QString> BuildInfo::downloadPage() { return present(OSTREL_DOWNLOAD_PAGE_URL); }
QString BuildInfo::updateFeed() { return QString::fromUtf8(OSTREL_UPDATE_FEED_URL); }
QString BuildInfo::updatePublicKey() { return QString::fromUtf8(OSTREL_UPDATE_PUBLIC_KEY); }

void AppDelegate::createUpdates(bool selfCheck)
{
    // A backend override replaces both the feed and the key; neither is taken from the build when
    // one is given.
    const auto [feed, key] = m_backends.updateSettings.value_or(
        std::pair<QString, QString>{BuildInfo::updateFeed(), BuildInfo::updatePublicKey()});
    // Nothing is made (so nothing connects) without a feed or in the self-check mode.
    if (selfCheck || feed.isEmpty() || key.isEmpty())
        return;
    AppUpdates::Services services;
    services.fetcher = m_backends.updateFetcher;
    // Missing backend services fall back to the network fetcher and a Qt scheduler, so the update
    // check always gets both.
    if (!services.fetcher)
        services.fetcher = std::make_shared<NetworkUpdateFeedFetcher>();
    services.scheduler = m_backends.services.scheduler;
    if (!services.scheduler)
        services.scheduler = std::make_shared<QtScheduler>();
    services.settings = m_backends.services.settings;
    services.urlOpener = m_backends.services.urlOpener;
    // The version is an empty string when the build sets none.
    m_updates = AppUpdates::create(feed, key, BuildInfo::version().value_or(QString()), std::move(services), selfCheck);
}

} // namespace ostrel

/*
 * Runs update checks for the application. create() builds no updater in self-check mode, without a
 * fetcher or scheduler, when the running version does not parse, or when UpdateConfig::make()
 * rejects the feed address or key. The constructor reads the stored automatic-check flag and arms
 * the scheduler. checkForUpdates() chains two bounded fetches, the feed and then its signature,
 * and every path ends in finish(), which drops the fetch and records the outcome. m_fetch doubles
 * as the busy flag, so only one check runs at a time, and every callback holds a QPointer so a
 * completion after destruction does nothing.
 */
#include "app/model/updates/AppUpdates.h"

#include "app/model/preferences/SettingsStore.h"
#include "platform/urlopener/UrlOpener.h"

#include <QPointer>

namespace ostrel {

std::unique_ptr<AppUpdates> AppUpdates::create(const QString &feed, const QString &publicKey,
                                               const QString &currentVersion, Services services, bool selfCheck)
{
    if (selfCheck || !services.fetcher || !services.scheduler || !parseVersion(currentVersion))
        return nullptr;
    std::optional<UpdateConfig> config = UpdateConfig::make(feed, publicKey);
    if (!config)
        return nullptr;
    return std::unique_ptr<AppUpdates>(new AppUpdates(std::move(*config), currentVersion, std::move(services)));
}

AppUpdates::AppUpdates(UpdateConfig config, QString currentVersion, Services services)
    : m_config(std::move(config)), m_current(std::move(currentVersion)), m_services(std::move(services))
{
    if (m_services.settings)
        m_automatic = m_services.settings->flag(automaticKey).value_or(false);
    schedule();
}

AppUpdates::~AppUpdates() = default;

void AppUpdates::setChecksAutomatically(bool value)
{
    // The same value means no write, no rescheduling and no changed() signal.
    if (value == m_automatic)
        return;
    m_automatic = value;
    if (m_services.settings)
        m_services.settings->setFlag(automaticKey, value);
    schedule();
    Q_EMIT changed();
}

void AppUpdates::schedule()
{
    // Releasing the earlier handle first means that turning automatic checks off leaves no timer
    // armed.
    m_timer.reset();
    if (!m_automatic)
        return;
    QPointer<AppUpdates> self(this);
    // The first check runs firstCheckDelayMs after scheduling. Its callback then replaces m_timer
    // with the daily repeating task, so the one-shot handle is dropped from inside its own
    // callback.
    m_timer = m_services.scheduler->after(firstCheckDelayMs, [self] {
        if (!self)
            return;
        self->checkForUpdates(false);
        self->m_timer = self->m_services.scheduler->every(checkIntervalMs, [self] {
            if (self)
                self->checkForUpdates(false);
        });
    });
}

void AppUpdates::checkForUpdates(bool userStarted)
{
    // While a check is in flight the call is ignored, including its userStarted value.
    if (m_fetch)
        return;
    // Kept for finish(), which sets the scheduled version only for automatic checks.
    m_userStarted = userStarted;
    m_status = Status::checking;
    // The feed body is held between the two fetches because the signature callback verifies
    // against it.
    m_feedBody.clear();
    QPointer<AppUpdates> self(this);
    // The feed, then its signature; both bounded, both over https.
    m_fetch = m_services.fetcher->fetch(m_config.feed, UpdateFeed::maxFeedSize, [self](Result<QByteArray> feed) {
        if (!self)
            return;
        if (!feed) {
            self->finish(Status::failed);
            return;
        }
        self->m_feedBody = *feed;
        // Assigning the signature fetch to m_fetch replaces the feed fetch from within that
        // fetch's own completion.
        self->m_fetch = self->m_services.fetcher->fetch(
            self->m_config.signatureAddress(), UpdateFeed::maxSignatureSize, [self](Result<QByteArray> signature) {
                if (!self)
                    return;
                if (!signature) {
                    self->finish(Status::failed);
                    return;
                }
                Result<UpdateFeed> verified
                    = UpdateFeed::verify(self->m_feedBody, *signature, self->m_config.publicKey);
                if (!verified) {
                    self->finish(Status::failed);
                    return;
                }
                const auto announced = parseVersion(verified->version);
                const auto running = parseVersion(self->m_current);
                // If either version fails to parse, the result counts as not newer, so the check
                // ends upToDate rather than available.
                const bool newer = announced && running && compareVersions(*announced, *running) > 0;
                self->finish(newer ? Status::available : Status::upToDate, *verified);
            });
    });
    Q_EMIT changed();
}

void AppUpdates::finish(Status status, std::optional<UpdateFeed> feed)
{
    // A fetch may be dropped inside its own completion.
    m_fetch.reset();
    m_feedBody.clear();
    m_status = status;
    // A failed check keeps the version and page from an earlier successful check, so the download
    // page can still be opened.
    if (status == Status::available && feed) {
        m_availableVersion = feed->version;
        m_downloadPage = feed->page;
        // A user-started check leaves any earlier scheduled version in place; only an up-to-date
        // result clears it.
        if (!m_userStarted)
            m_scheduledVersion = feed->version;
    } else if (status == Status::upToDate) {
        m_availableVersion.reset();
        m_downloadPage.reset();
        m_scheduledVersion.reset();
    }
    Q_EMIT changed();
}

bool AppUpdates::openDownloadPage()
{
    // There is nothing to open when no newer version was found or the services have no URL opener.
    if (!m_downloadPage || !m_services.urlOpener)
        return false;
    return m_services.urlOpener->open(*m_downloadPage);
}

} // namespace ostrel

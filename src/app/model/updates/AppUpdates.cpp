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
    : config_(std::move(config)), current_(std::move(currentVersion)), services_(std::move(services))
{
    if (services_.settings)
        automatic_ = services_.settings->flag(automaticKey).value_or(false);
    schedule();
}

AppUpdates::~AppUpdates() = default;

void AppUpdates::setChecksAutomatically(bool value)
{
    if (value == automatic_)
        return;
    automatic_ = value;
    if (services_.settings)
        services_.settings->setFlag(automaticKey, value);
    schedule();
    Q_EMIT changed();
}

void AppUpdates::schedule()
{
    timer_.reset();
    if (!automatic_)
        return;
    QPointer<AppUpdates> self(this);
    timer_ = services_.scheduler->after(firstCheckDelayMs, [self] {
        if (!self)
            return;
        self->checkForUpdates(false);
        self->timer_ = self->services_.scheduler->every(checkIntervalMs, [self] {
            if (self)
                self->checkForUpdates(false);
        });
    });
}

void AppUpdates::checkForUpdates(bool userStarted)
{
    if (fetch_)
        return;
    userStarted_ = userStarted;
    status_ = Status::checking;
    feedBody_.clear();
    QPointer<AppUpdates> self(this);
    // The feed, then its signature; both bounded, both over https.
    fetch_ = services_.fetcher->fetch(config_.feed, UpdateFeed::maxFeedSize, [self](Result<QByteArray> feed) {
        if (!self)
            return;
        if (!feed) {
            self->finish(Status::failed);
            return;
        }
        self->feedBody_ = *feed;
        self->fetch_ = self->services_.fetcher->fetch(
            self->config_.signatureAddress(), UpdateFeed::maxSignatureSize, [self](Result<QByteArray> signature) {
                if (!self)
                    return;
                if (!signature) {
                    self->finish(Status::failed);
                    return;
                }
                Result<UpdateFeed> verified = UpdateFeed::verify(self->feedBody_, *signature, self->config_.publicKey);
                if (!verified) {
                    self->finish(Status::failed);
                    return;
                }
                const auto announced = parseVersion(verified->version);
                const auto running = parseVersion(self->current_);
                const bool newer = announced && running && compareVersions(*announced, *running) > 0;
                self->finish(newer ? Status::available : Status::upToDate, *verified);
            });
    });
    Q_EMIT changed();
}

void AppUpdates::finish(Status status, std::optional<UpdateFeed> feed)
{
    // A fetch may be dropped inside its own completion.
    fetch_.reset();
    feedBody_.clear();
    status_ = status;
    if (status == Status::available && feed) {
        availableVersion_ = feed->version;
        downloadPage_ = feed->page;
        if (!userStarted_)
            scheduledVersion_ = feed->version;
    } else if (status == Status::upToDate) {
        availableVersion_.reset();
        downloadPage_.reset();
        scheduledVersion_.reset();
    }
    Q_EMIT changed();
}

bool AppUpdates::openDownloadPage()
{
    if (!downloadPage_ || !services_.urlOpener)
        return false;
    return services_.urlOpener->open(*downloadPage_);
}

} // namespace ostrel

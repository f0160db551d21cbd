#pragma once

#include "core/update/UpdateFeed.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/updates/UpdateFeedFetcher.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace ostrel {

class SettingsStore;
class UrlOpener;

// Tells the user about a newer version: it downloads the build's update feed
// and its detached signature over https, verifies the signature with the
// build's Ed25519 key before reading the feed, compares the announced version
// with the running one and offers the release's https download page. It never
// downloads or runs code.
//
// Checks run one at a time; automatic checks (off until the user turns them
// on) run a minute after they start and then once a day.
class AppUpdates : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<UpdateFeedFetcher> fetcher;
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<SettingsStore> settings; // where the automatic-check choice is kept; absent: not kept
        std::shared_ptr<UrlOpener> urlOpener; // opens the download page
    };

    // The stored choice of automatic checks.
    static inline const QString automaticKey = QStringLiteral("updates.automatic.v1");
    static constexpr int firstCheckDelayMs = 60 * 1000;
    static constexpr int checkIntervalMs = 24 * 60 * 60 * 1000;

    // Nothing (no updater) in the self-check mode, without a fetcher or
    // scheduler, or when the feed address or the key is not sound.
    static std::unique_ptr<AppUpdates> create(const QString &feed, const QString &publicKey,
                                              const QString &currentVersion, Services services, bool selfCheck);
    ~AppUpdates() override;

    // The outcome of the last check.
    enum class Status { none, checking, upToDate, available, failed };

    bool canCheckForUpdates() const { return !m_fetch; }
    bool checksAutomatically() const { return m_automatic; }
    void setChecksAutomatically(bool value);
    Status status() const { return m_status; }
    // The newer version found by the last check and its download page.
    const std::optional<QString> &availableVersion() const { return m_availableVersion; }
    const std::optional<QUrl> &downloadPage() const { return m_downloadPage; }
    // The newer version found by an automatic check (the status menu names it).
    const std::optional<QString> &scheduledUpdateVersion() const { return m_scheduledVersion; }
    const QString &currentVersion() const { return m_current; }

    // Starts a check unless one runs.
    void checkForUpdates(bool userStarted = true);
    // Opens the download page of the version found; false when there is none.
    bool openDownloadPage();

Q_SIGNALS:
    void changed();

private:
    AppUpdates(UpdateConfig config, QString currentVersion, Services services);
    void schedule();
    void finish(Status status, std::optional<UpdateFeed> feed = std::nullopt);

    UpdateConfig m_config;
    QString m_current;
    Services m_services;
    bool m_automatic = false;
    bool m_userStarted = false;
    Status m_status = Status::none;
    std::optional<QString> m_availableVersion;
    std::optional<QUrl> m_downloadPage;
    std::optional<QString> m_scheduledVersion;
    std::unique_ptr<UpdateFeedFetch> m_fetch;
    QByteArray m_feedBody;
    TaskHandle m_timer;
};

} // namespace ostrel

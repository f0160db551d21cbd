#pragma once

#include "platform/updates/UpdateFeedFetcher.h"

#include <QList>
#include <QSslCertificate>

#include <memory>

class QNetworkAccessManager;

namespace ostrel {

// The update check's downloads over QtNetwork: GET of https addresses only, no
// credentials, cookies or cache; at most 3 redirects, each to an https address
// without credentials; the body bounded by the caller's limit (a longer body
// fails); the whole download, redirects included, ends after the time limit.
class NetworkUpdateFeedFetcher final : public UpdateFeedFetcher {
public:
    static constexpr int defaultTimeoutMs = 15'000;
    static constexpr int maxRedirects = 3;

    struct Options {
        int timeoutMs = defaultTimeoutMs;
        // The certificates trusted for TLS; empty: the system's.
        QList<QSslCertificate> trusted;
    };

    NetworkUpdateFeedFetcher();
    explicit NetworkUpdateFeedFetcher(Options options);
    ~NetworkUpdateFeedFetcher() override;

    std::unique_ptr<UpdateFeedFetch> fetch(const QUrl &url, qsizetype limit, Completion done) override;

    // The errors of a download (domain "Ostrel.UpdateFeed").
    enum class Failure {
        invalidAddress = 1,
        network = 2,
        tooManyRedirects = 3,
        badRedirect = 4,
        status = 5,
        tooLarge = 6,
        timedOut = 7
    };
    static const QString errorDomain;

private:
    Options m_options;
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace ostrel

#pragma once

#include "platform/linkmeta/LinkMetadataFetcher.h"

#include <QByteArray>

#include <memory>

class QNetworkAccessManager;

namespace ostrel {

// Link metadata over HTTP with QtNetwork, asynchronous on the calling thread.
// Only GET of http and https; no credentials, no cookies, no cache; at most 3
// redirects, none of which may leave http(s) or carry credentials; at most 2 MiB
// of the body are read; the whole fetch, redirects included, ends after the
// time limit (12 s by default).
class NetworkLinkMetadataFetcher final : public LinkMetadataFetcher {
public:
    static constexpr int defaultTimeoutMs = 12'000;
    static constexpr int maxRedirects = 3;
    static constexpr qsizetype bodyLimit = 2 * 1024 * 1024;

    explicit NetworkLinkMetadataFetcher(int timeoutMs = defaultTimeoutMs);
    ~NetworkLinkMetadataFetcher() override;

    std::unique_ptr<LinkFetch> fetch(const QUrl &url, Completion done) override;

    // The errors of a fetch (domain "Ostrel.LinkMetadata").
    enum class Failure {
        invalidAddress = 1,
        network = 2,
        tooManyRedirects = 3,
        badRedirect = 4,
        status = 5,
        notHTML = 6,
        timedOut = 7
    };
    static const QString errorDomain;

private:
    int m_timeoutMs;
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace ostrel

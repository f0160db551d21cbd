#pragma once

#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace ostrel {

// A page's preview image over HTTP, fetched like the link metadata: GET of
// http(s) only, no cookies, cache or credentials, at most 3 redirects (each
// one through `allowed` too), at most 20 MiB, 10 s for the whole fetch; decoded
// off the main thread through the picture loader's format allow-list at 960
// pixels on the longer side. `done` is called once, on the calling thread, with
// the picture or a null image, unless the returned handle was dropped first.
class NetworkArtworkFetcher {
public:
    static constexpr int timeoutMs = 10'000;
    static constexpr int maxRedirects = 3;
    static constexpr qsizetype byteLimit = 20 * 1024 * 1024;
    static constexpr int maxPixels = 960;

    NetworkArtworkFetcher();
    ~NetworkArtworkFetcher();

    // `allowed` decides each address (the first one and every redirect).
    std::shared_ptr<void> fetch(const QUrl &url, std::function<bool(const QUrl &)> allowed,
                                std::function<void(QImage)> done, int timeLimitMs = timeoutMs);

private:
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace ostrel

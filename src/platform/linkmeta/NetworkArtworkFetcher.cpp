/*
 * Fetches a preview picture: ArtworkFetch drives a BoundedDownload, hands a successful body to a
 * thread-pool worker for decoding, and brings the image back to the application object's thread.
 * Its own single-shot timer, started at construction, bounds download and decoding together.
 * complete() runs the callback at most once and only on a later event-loop turn. The shared_ptr
 * returned by fetch() is the only owner, so dropping it destroys the fetch, and the weak pointer
 * and QPointer checks then silently drop any late result.
 */
#include "platform/linkmeta/NetworkArtworkFetcher.h"

#include "core/common/Url.h"
#include "core/previewload/ClipVisualPreviewLoad.h"
#include "platform/network/BoundedDownload.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace ostrel {

namespace {

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && url::isWeb(url) && url.userName().isEmpty() && url.password().isEmpty();
}

// Every address, the first and each redirect, must pass isWebAddress; the caller's `allowed` is
// asked only after that, and an empty one adds no check.
BoundedDownload::Rules rules(std::function<bool(const QUrl &)> allowed)
{
    BoundedDownload::Rules rules;
    rules.userAgent = QByteArrayLiteral("Ostrel link preview");
    rules.accept = QByteArrayLiteral("image/*;q=0.9,*/*;q=0.1");
    rules.allowed
        = [allowed = std::move(allowed)](const QUrl &url) { return isWebAddress(url) && (!allowed || allowed(url)); };
    rules.maxRedirects = NetworkArtworkFetcher::maxRedirects;
    // More than the limit is refused before any decoding.
    rules.limit = NetworkArtworkFetcher::byteLimit;
    rules.overflow = BoundedDownload::Overflow::fail;
    // The time limit is the fetch's own: it covers the decoding too.
    rules.timeoutMs = 0;
    return rules;
}

class ArtworkFetch final : public QObject, public std::enable_shared_from_this<ArtworkFetch> {
public:
    ArtworkFetch(std::shared_ptr<QNetworkAccessManager> manager, std::function<bool(const QUrl &)> allowed,
                 std::function<void(QImage)> done, int timeLimitMs)
        : m_done(std::move(done)),
          m_download(std::move(manager), rules(std::move(allowed)),
                     [this](BoundedDownload::Outcome outcome) { downloaded(std::move(outcome)); })
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { complete(QImage()); });
        m_timer.start(timeLimitMs);
    }

    ~ArtworkFetch() override { m_done = nullptr; }

    void get(const QUrl &url) { m_download.start(url); }

private:
    void downloaded(BoundedDownload::Outcome outcome)
    {
        // A transport failure, or a response cut off by an error after its status arrived, yields
        // a null image.
        if (!outcome || outcome->interrupted) {
            complete(QImage());
            return;
        }
        // Decoded on a worker; the result comes back to this thread, and is
        // dropped when the fetch is gone by then.
        std::weak_ptr<ArtworkFetch> weak = weak_from_this();
        // The body is moved into the worker, and the decoded image is posted to the application
        // object, so complete() always runs on that object's thread.
        QThreadPool::globalInstance()->start([weak, data = std::move(outcome->body)] {
            QImage image = ClipVisualPreview::decode(data, NetworkArtworkFetcher::maxPixels);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak, image = std::move(image)] {
                if (const auto fetch = weak.lock())
                    fetch->complete(image);
            });
        });
    }

    // Stopping the timer and cancelling the download first means neither can report again; taking
    // m_done out makes every later call return early, since whichever of timeout or decoding comes
    // first decides.
    void complete(QImage image)
    {
        m_timer.stop();
        m_download.cancel();
        if (!m_done)
            return;
        auto done = std::move(m_done);
        m_done = nullptr;
        QPointer<ArtworkFetch> self(this);
        QTimer::singleShot(0, this, [self, done = std::move(done), image = std::move(image)] {
            if (self)
                done(image);
        });
    }

    std::function<void(QImage)> m_done;
    QTimer m_timer;
    BoundedDownload m_download;
};

} // namespace

NetworkArtworkFetcher::NetworkArtworkFetcher() = default;

NetworkArtworkFetcher::~NetworkArtworkFetcher() = default;

std::shared_ptr<void> NetworkArtworkFetcher::fetch(const QUrl &url, std::function<bool(const QUrl &)> allowed,
                                                   std::function<void(QImage)> done, int timeLimitMs)
{
    // One manager, created on first use, is shared by every fetch of this fetcher; each fetch
    // holds its own reference to it.
    if (!m_manager)
        m_manager = hardenedNetworkManager();
    auto fetch = std::make_shared<ArtworkFetch>(m_manager, std::move(allowed), std::move(done), timeLimitMs);
    fetch->get(url);
    return fetch;
}

} // namespace ostrel

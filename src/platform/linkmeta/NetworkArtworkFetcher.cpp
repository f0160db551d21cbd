#include "platform/linkmeta/NetworkArtworkFetcher.h"

#include "core/common/Url.h"
#include "core/previewload/ClipVisualPreviewLoad.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace ostrel {

namespace {

class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && url::isWeb(url) && url.userName().isEmpty() && url.password().isEmpty();
}

class ArtworkFetch final : public QObject, public std::enable_shared_from_this<ArtworkFetch> {
public:
    ArtworkFetch(std::shared_ptr<QNetworkAccessManager> manager, std::function<bool(const QUrl &)> allowed,
                 std::function<void(QImage)> done, int timeLimitMs)
        : manager_(std::move(manager)), allowed_(std::move(allowed)), done_(std::move(done))
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { complete(QImage()); });
        timer_.start(timeLimitMs);
    }

    ~ArtworkFetch() override
    {
        done_ = nullptr;
        stopReply();
    }

    void get(const QUrl &url)
    {
        if (!isWebAddress(url) || (allowed_ && !allowed_(url))) {
            complete(QImage());
            return;
        }
        current_ = url;
        body_.clear();
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Ostrel link preview"));
        request.setRawHeader("Accept", "image/*;q=0.9,*/*;q=0.1");
        reply_ = manager_->get(request);
        connect(reply_, &QNetworkReply::readyRead, this, [this] { read(); });
        connect(reply_, &QNetworkReply::finished, this, [this] { finished(); });
    }

private:
    void read()
    {
        if (!reply_)
            return;
        body_.append(reply_->readAll());
        // More than the limit is refused before any decoding.
        if (body_.size() > NetworkArtworkFetcher::byteLimit)
            complete(QImage());
    }

    void finished()
    {
        if (!reply_)
            return;
        read();
        if (!reply_)
            return;
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && reply_->hasRawHeader("Location")) {
            const std::optional<QUrl> location = url::parse(QString::fromUtf8(reply_->rawHeader("Location")));
            const QUrl next = location ? current_.resolved(*location) : QUrl();
            if (++redirects_ > NetworkArtworkFetcher::maxRedirects) {
                complete(QImage());
                return;
            }
            stopReply();
            get(next);
            return;
        }
        if (reply_->error() != QNetworkReply::NoError || status / 100 != 2) {
            complete(QImage());
            return;
        }
        stopReply();
        // Decoded on a worker; the result comes back to this thread, and is
        // dropped when the fetch is gone by then.
        std::weak_ptr<ArtworkFetch> weak = weak_from_this();
        QThreadPool::globalInstance()->start([weak, data = std::move(body_)] {
            QImage image = ClipVisualPreview::decode(data, NetworkArtworkFetcher::maxPixels);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [weak, image = std::move(image)] {
                if (const auto fetch = weak.lock())
                    fetch->complete(image);
            });
        });
    }

    void stopReply()
    {
        if (!reply_)
            return;
        QNetworkReply *reply = reply_;
        reply_ = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }

public:
    void complete(QImage image)
    {
        timer_.stop();
        stopReply();
        if (!done_)
            return;
        auto done = std::move(done_);
        done_ = nullptr;
        QPointer<ArtworkFetch> self(this);
        QTimer::singleShot(0, this, [self, done = std::move(done), image = std::move(image)] {
            if (self)
                done(image);
        });
    }

private:
    std::shared_ptr<QNetworkAccessManager> manager_;
    std::function<bool(const QUrl &)> allowed_;
    std::function<void(QImage)> done_;
    QTimer timer_;
    QNetworkReply *reply_ = nullptr;
    QUrl current_;
    QByteArray body_;
    int redirects_ = 0;
};

} // namespace

NetworkArtworkFetcher::NetworkArtworkFetcher()
{
    auto *manager = new QNetworkAccessManager;
    manager->setCookieJar(new NoCookies(manager));
    manager->setCache(nullptr);
    manager_ = std::shared_ptr<QNetworkAccessManager>(manager, [](QNetworkAccessManager *m) { m->deleteLater(); });
}

NetworkArtworkFetcher::~NetworkArtworkFetcher() = default;

std::shared_ptr<void> NetworkArtworkFetcher::fetch(const QUrl &url, std::function<bool(const QUrl &)> allowed,
                                                   std::function<void(QImage)> done, int timeLimitMs)
{
    auto fetch = std::make_shared<ArtworkFetch>(manager_, std::move(allowed), std::move(done), timeLimitMs);
    fetch->get(url);
    return fetch;
}

} // namespace ostrel

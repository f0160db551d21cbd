#include "platform/updates/NetworkUpdateFeedFetcher.h"

#include "core/update/UpdateFeed.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

namespace ostrel {

const QString NetworkUpdateFeedFetcher::errorDomain = QStringLiteral("Ostrel.UpdateFeed");

namespace {

// A jar that never keeps or sends a cookie.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

using Failure = NetworkUpdateFeedFetcher::Failure;

Error failure(Failure kind, const QString &detail = QString())
{
    return Error{NetworkUpdateFeedFetcher::errorDomain, int(kind), detail};
}

bool isSecure(const QUrl &url)
{
    return url.isValid() && secureWebAddress(url.toString(QUrl::FullyEncoded)).has_value();
}

class NetworkFetch final : public QObject, public UpdateFeedFetch {
public:
    NetworkFetch(std::shared_ptr<QNetworkAccessManager> manager, const NetworkUpdateFeedFetcher::Options &options,
                 qsizetype limit, UpdateFeedFetcher::Completion done)
        : manager_(std::move(manager)), trusted_(options.trusted), limit_(limit), done_(std::move(done))
    {
        timer_.setSingleShot(true);
        timer_.setInterval(options.timeoutMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { complete(fail(failure(Failure::timedOut))); });
    }

    ~NetworkFetch() override { stopReply(); }

    void start(const QUrl &url)
    {
        if (!isSecure(url)) {
            complete(fail(failure(Failure::invalidAddress)));
            return;
        }
        timer_.start();
        get(url);
    }

    void cancel() override
    {
        finished_ = true;
        done_ = nullptr;
        timer_.stop();
        stopReply();
    }

private:
    void get(const QUrl &url)
    {
        current_ = url;
        body_.clear();
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Ostrel update check"));
        if (!trusted_.isEmpty()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setCaCertificates(trusted_);
            request.setSslConfiguration(tls);
        }
        reply_ = manager_->get(request);
        QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { read(); });
        QObject::connect(reply_, &QNetworkReply::finished, this, [this] { replyFinished(); });
    }

    void read()
    {
        if (!reply_ || finished_)
            return;
        body_.append(reply_->read(limit_ + 1 - body_.size()));
        if (body_.size() > limit_)
            complete(fail(failure(Failure::tooLarge)));
    }

    void replyFinished()
    {
        if (!reply_ || finished_)
            return;
        read();
        if (!reply_ || finished_)
            return;
        QNetworkReply *reply = reply_;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
            const QUrl next
                = current_.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location")), QUrl::StrictMode));
            if (!isSecure(next)) {
                complete(fail(failure(Failure::badRedirect)));
                return;
            }
            if (++redirects_ > NetworkUpdateFeedFetcher::maxRedirects) {
                complete(fail(failure(Failure::tooManyRedirects)));
                return;
            }
            stopReply();
            get(next);
            return;
        }
        if (reply->error() != QNetworkReply::NoError && status == 0) {
            complete(fail(failure(Failure::network, reply->errorString())));
            return;
        }
        if (status / 100 != 2) {
            complete(fail(failure(Failure::status, QString::number(status))));
            return;
        }
        complete(body_);
    }

    void stopReply()
    {
        if (!reply_)
            return;
        QNetworkReply *reply = reply_;
        reply_ = nullptr;
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }

    // Hands the result over at the next turn of the event loop, so the caller
    // may drop this download from inside its completion.
    void complete(Result<QByteArray> result)
    {
        if (finished_)
            return;
        finished_ = true;
        timer_.stop();
        stopReply();
        QPointer<NetworkFetch> self(this);
        QTimer::singleShot(0, manager_.get(), [self, result = std::move(result)]() mutable {
            if (!self || !self->done_)
                return;
            UpdateFeedFetcher::Completion done = std::move(self->done_);
            self->done_ = nullptr;
            done(std::move(result));
        });
    }

    std::shared_ptr<QNetworkAccessManager> manager_;
    QList<QSslCertificate> trusted_;
    qsizetype limit_;
    UpdateFeedFetcher::Completion done_;
    QTimer timer_;
    QNetworkReply *reply_ = nullptr;
    QUrl current_;
    QByteArray body_;
    bool finished_ = false;
    int redirects_ = 0;
};

} // namespace

NetworkUpdateFeedFetcher::NetworkUpdateFeedFetcher() : NetworkUpdateFeedFetcher(Options{}) {}

NetworkUpdateFeedFetcher::NetworkUpdateFeedFetcher(Options options) : options_(std::move(options)) {}

NetworkUpdateFeedFetcher::~NetworkUpdateFeedFetcher() = default;

std::unique_ptr<UpdateFeedFetch> NetworkUpdateFeedFetcher::fetch(const QUrl &url, qsizetype limit, Completion done)
{
    if (!manager_) {
        manager_ = std::make_shared<QNetworkAccessManager>();
        manager_->setCookieJar(new NoCookieJar(manager_.get()));
        manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager_->setAutoDeleteReplies(false);
        manager_->setCache(nullptr);
    }
    auto fetch = std::make_unique<NetworkFetch>(manager_, options_, limit, std::move(done));
    fetch->start(url);
    return fetch;
}

} // namespace ostrel

#include "platform/linkmeta/NetworkLinkMetadataFetcher.h"

#include "core/common/Url.h"
#include "platform/linkmeta/LinkMetadataParser.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace ostrel {

const QString NetworkLinkMetadataFetcher::errorDomain = QStringLiteral("Ostrel.LinkMetadata");

namespace {

// A jar that never keeps or sends a cookie.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

using Failure = NetworkLinkMetadataFetcher::Failure;

Error failure(Failure kind, const QString &detail = QString())
{
    return Error{NetworkLinkMetadataFetcher::errorDomain, int(kind), detail};
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && url::isWeb(url) && url.userName().isEmpty() && url.password().isEmpty();
}

bool isHTML(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').constFirst().trimmed().toLower();
    return type.isEmpty() || type == "text/html" || type == "application/xhtml+xml";
}

class NetworkFetch final : public QObject, public LinkFetch {
public:
    NetworkFetch(std::shared_ptr<QNetworkAccessManager> manager, int timeoutMs, LinkMetadataFetcher::Completion done)
        : manager_(std::move(manager)), done_(std::move(done))
    {
        timer_.setSingleShot(true);
        timer_.setInterval(timeoutMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { complete(fail(failure(Failure::timedOut))); });
    }

    ~NetworkFetch() override { stopReply(); }

    void start(const QUrl &url)
    {
        if (!isWebAddress(url)) {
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
        truncated_ = false;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Ostrel link preview"));
        request.setRawHeader("Accept", "text/html,application/xhtml+xml;q=0.9,*/*;q=0.1");
        reply_ = manager_->get(request);
        QObject::connect(reply_, &QNetworkReply::readyRead, this, [this] { read(); });
        QObject::connect(reply_, &QNetworkReply::finished, this, [this] { replyFinished(); });
    }

    void read()
    {
        if (!reply_ || truncated_)
            return;
        const qsizetype room = NetworkLinkMetadataFetcher::bodyLimit - body_.size();
        body_.append(reply_->read(room));
        if (body_.size() >= NetworkLinkMetadataFetcher::bodyLimit) {
            // The head is what matters: stop reading and decide on what arrived.
            truncated_ = true;
            evaluate();
        }
    }

    void replyFinished()
    {
        if (!reply_ || finished_)
            return;
        read();
        if (!reply_ || finished_)
            return;
        evaluate();
    }

    // Decides on the response once it is complete or its body reached the limit.
    void evaluate()
    {
        QNetworkReply *reply = reply_;
        if (!reply)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
            const std::optional<QUrl> location = url::parse(QString::fromUtf8(reply->rawHeader("Location")));
            const QUrl next = location ? current_.resolved(*location) : QUrl();
            if (!isWebAddress(next)) {
                complete(fail(failure(Failure::badRedirect)));
                return;
            }
            if (++redirects_ > NetworkLinkMetadataFetcher::maxRedirects) {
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
        finishWithBody(reply->rawHeader("Content-Type"));
    }

    void finishWithBody(const QByteArray &contentType)
    {
        if (!isHTML(contentType)) {
            complete(fail(failure(Failure::notHTML)));
            return;
        }
        complete(LinkMetadataParser::parse(body_, contentType, current_));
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
    // may drop this fetch from inside its completion.
    void complete(Result<LinkPageInfo> result)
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
            LinkMetadataFetcher::Completion done = std::move(self->done_);
            self->done_ = nullptr;
            done(std::move(result));
        });
    }

    std::shared_ptr<QNetworkAccessManager> manager_;
    LinkMetadataFetcher::Completion done_;
    QTimer timer_;
    QNetworkReply *reply_ = nullptr;
    QUrl current_;
    QByteArray body_;
    bool truncated_ = false;
    bool finished_ = false;
    int redirects_ = 0;
};

} // namespace

NetworkLinkMetadataFetcher::NetworkLinkMetadataFetcher(int timeoutMs) : timeoutMs_(timeoutMs) {}

NetworkLinkMetadataFetcher::~NetworkLinkMetadataFetcher() = default;

std::unique_ptr<LinkFetch> NetworkLinkMetadataFetcher::fetch(const QUrl &url, Completion done)
{
    if (!manager_) {
        manager_ = std::make_shared<QNetworkAccessManager>();
        manager_->setCookieJar(new NoCookieJar(manager_.get()));
        manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager_->setAutoDeleteReplies(false);
    }
    auto fetch = std::make_unique<NetworkFetch>(manager_, timeoutMs_, std::move(done));
    fetch->start(url);
    return fetch;
}

} // namespace ostrel

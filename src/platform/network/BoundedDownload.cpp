#include "platform/network/BoundedDownload.h"

#include "core/common/Url.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include <utility>

namespace ostrel {

namespace {

// A jar that never keeps or sends a cookie.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace

std::shared_ptr<QNetworkAccessManager> hardenedNetworkManager()
{
    auto *manager = new QNetworkAccessManager;
    manager->setCookieJar(new NoCookieJar(manager));
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager->setAutoDeleteReplies(false);
    manager->setCache(nullptr);
    return std::shared_ptr<QNetworkAccessManager>(manager, [](QNetworkAccessManager *m) { m->deleteLater(); });
}

QNetworkRequest hardenedRequest(const QUrl &url, const QByteArray &userAgent, const QByteArray &accept,
                                const QList<QSslCertificate> &trusted)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    if (!accept.isEmpty())
        request.setRawHeader("Accept", accept);
    if (!trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(trusted);
        request.setSslConfiguration(tls);
    }
    return request;
}

BoundedDownload::BoundedDownload(std::shared_ptr<QNetworkAccessManager> manager, Rules rules, Handler done)
    : manager_(std::move(manager)), rules_(std::move(rules)), done_(std::move(done))
{
    if (!rules_.parseLocation)
        rules_.parseLocation = url::parse;
    timer_.setSingleShot(true);
    timer_.setInterval(rules_.timeoutMs);
    connect(&timer_, &QTimer::timeout, this, [this] { complete(std::unexpected(Problem{Failure::timedOut, {}})); });
}

BoundedDownload::~BoundedDownload() { stopReply(); }

void BoundedDownload::start(const QUrl &url)
{
    if (!rules_.allowed(url)) {
        complete(std::unexpected(Problem{Failure::invalidAddress, {}}));
        return;
    }
    if (rules_.timeoutMs > 0)
        timer_.start();
    get(url);
}

void BoundedDownload::cancel()
{
    finished_ = true;
    done_ = nullptr;
    timer_.stop();
    stopReply();
}

void BoundedDownload::get(const QUrl &url)
{
    current_ = url;
    body_.clear();
    truncated_ = false;
    reply_ = manager_->get(hardenedRequest(url, rules_.userAgent, rules_.accept, rules_.trusted));
    connect(reply_, &QNetworkReply::readyRead, this, [this] { read(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { replyFinished(); });
}

void BoundedDownload::read()
{
    if (!reply_ || truncated_ || finished_)
        return;
    if (rules_.overflow == Overflow::fail) {
        // One byte past the limit is enough to refuse the body.
        body_.append(reply_->read(rules_.limit + 1 - body_.size()));
        if (body_.size() > rules_.limit)
            complete(std::unexpected(Problem{Failure::tooLarge, {}}));
        return;
    }
    body_.append(reply_->read(rules_.limit - body_.size()));
    if (body_.size() >= rules_.limit) {
        // The head is what matters: stop reading and decide on what arrived.
        truncated_ = true;
        evaluate();
    }
}

void BoundedDownload::replyFinished()
{
    if (!reply_ || finished_)
        return;
    read();
    if (!reply_ || finished_)
        return;
    evaluate();
}

// Decides on the response once it is complete or its body reached the limit.
void BoundedDownload::evaluate()
{
    QNetworkReply *reply = reply_;
    if (!reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
        const std::optional<QUrl> location = rules_.parseLocation(QString::fromUtf8(reply->rawHeader("Location")));
        const QUrl next = location ? current_.resolved(*location) : QUrl();
        if (!rules_.allowed(next)) {
            complete(std::unexpected(Problem{Failure::badRedirect, {}}));
            return;
        }
        if (++redirects_ > rules_.maxRedirects) {
            complete(std::unexpected(Problem{Failure::tooManyRedirects, {}}));
            return;
        }
        stopReply();
        get(next);
        return;
    }
    const bool interrupted = reply->error() != QNetworkReply::NoError;
    if (interrupted && status == 0) {
        complete(std::unexpected(Problem{Failure::network, reply->errorString()}));
        return;
    }
    if (status / 100 != 2) {
        complete(std::unexpected(Problem{Failure::status, QString::number(status)}));
        return;
    }
    complete(Response{current_, status, reply->rawHeader("Content-Type"), body_, truncated_, interrupted});
}

void abandonReply(QNetworkReply *&reply, QObject *receiver)
{
    if (!reply)
        return;
    QNetworkReply *gone = std::exchange(reply, nullptr);
    QObject::disconnect(gone, nullptr, receiver, nullptr);
    gone->abort();
    gone->deleteLater();
}

void BoundedDownload::stopReply() { abandonReply(reply_, this); }

// Hands the outcome over at the next turn of the event loop, so the caller may
// drop this download from inside its handler.
void BoundedDownload::complete(Outcome outcome)
{
    if (finished_)
        return;
    finished_ = true;
    timer_.stop();
    stopReply();
    QPointer<BoundedDownload> self(this);
    QTimer::singleShot(0, manager_.get(), [self, outcome = std::move(outcome)]() mutable {
        if (!self || !self->done_)
            return;
        Handler done = std::move(self->done_);
        self->done_ = nullptr;
        done(std::move(outcome));
    });
}

} // namespace ostrel

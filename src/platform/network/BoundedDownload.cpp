/*
 * Downloads one HTTP resource under fixed rules. hardenedNetworkManager and hardenedRequest turn
 * off cookies, cache, automatic redirects and credential reuse. A BoundedDownload goes start() →
 * get() → read() on each readyRead → replyFinished() → evaluate(), which either issues get() again
 * for an allowed redirect or ends through complete(). m_finished makes the outcome once-only, and
 * complete() posts it to a later event-loop turn. m_reply, m_body, m_truncated and m_redirects are
 * the state shared by these steps.
 */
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

// Redirects are manual so evaluate() can check each Location; replies are not auto-deleted because
// abandonReply deletes them; the manager is destroyed with deleteLater once its last owner lets
// go.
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
    // A non-empty `trusted` list replaces the CA certificates for this request.
    if (!trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(trusted);
        request.setSslConfiguration(tls);
    }
    return request;
}

BoundedDownload::BoundedDownload(std::shared_ptr<QNetworkAccessManager> manager, Rules rules, Handler done)
    : m_manager(std::move(manager)), m_rules(std::move(rules)), m_done(std::move(done))
{
    // The timer's interval is set here, but start() starts it only for a positive limit.
    if (!m_rules.parseLocation)
        m_rules.parseLocation = url::parse;
    m_timer.setSingleShot(true);
    m_timer.setInterval(m_rules.timeoutMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { complete(std::unexpected(Problem{Failure::timedOut, {}})); });
}

BoundedDownload::~BoundedDownload() { stopReply(); }

void BoundedDownload::start(const QUrl &url)
{
    // A refused first address fails without any request, still through complete().
    if (!m_rules.allowed(url)) {
        complete(std::unexpected(Problem{Failure::invalidAddress, {}}));
        return;
    }
    if (m_rules.timeoutMs > 0)
        m_timer.start();
    get(url);
}

void BoundedDownload::cancel()
{
    // Clearing the handler means a completion already queued finds nothing to call.
    m_finished = true;
    m_done = nullptr;
    m_timer.stop();
    stopReply();
}

void BoundedDownload::get(const QUrl &url)
{
    // Each hop starts with an empty body; m_redirects is not reset, so it counts across hops.
    m_current = url;
    m_body.clear();
    m_truncated = false;
    m_reply = m_manager->get(hardenedRequest(url, m_rules.userAgent, m_rules.accept, m_rules.trusted));
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { read(); });
    connect(m_reply, &QNetworkReply::finished, this, [this] { replyFinished(); });
}

void BoundedDownload::read()
{
    if (!m_reply || m_truncated || m_finished)
        return;
    // With limit L and L bytes already held, read() asks for one more byte; if it arrives the size
    // is L+1 and the download fails as tooLarge.
    if (m_rules.overflow == Overflow::fail) {
        // One byte past the limit is enough to refuse the body.
        m_body.append(m_reply->read(m_rules.limit + 1 - m_body.size()));
        if (m_body.size() > m_rules.limit)
            complete(std::unexpected(Problem{Failure::tooLarge, {}}));
        return;
    }
    // In truncating mode a body that reaches exactly the limit is marked truncated, even if
    // nothing more would have come.
    m_body.append(m_reply->read(m_rules.limit - m_body.size()));
    if (m_body.size() >= m_rules.limit) {
        // The head is what matters: stop reading and decide on what arrived.
        m_truncated = true;
        evaluate();
    }
}

void BoundedDownload::replyFinished()
{
    if (!m_reply || m_finished)
        return;
    // The last bytes are read before deciding, and read() may already have ended the download.
    read();
    if (!m_reply || m_finished)
        return;
    evaluate();
}

// Decides on the response once it is complete or its body reached the limit.
void BoundedDownload::evaluate()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The Location is resolved against the current address; an unparsable one becomes an empty
    // QUrl for `allowed` to judge. The address is checked before counting, and with maxRedirects 3
    // the fourth redirect fails. A 3xx without Location falls through to the status failure.
    if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
        const std::optional<QUrl> location = m_rules.parseLocation(QString::fromUtf8(reply->rawHeader("Location")));
        const QUrl next = location ? m_current.resolved(*location) : QUrl();
        if (!m_rules.allowed(next)) {
            complete(std::unexpected(Problem{Failure::badRedirect, {}}));
            return;
        }
        if (++m_redirects > m_rules.maxRedirects) {
            complete(std::unexpected(Problem{Failure::tooManyRedirects, {}}));
            return;
        }
        stopReply();
        get(next);
        return;
    }
    // An error with no HTTP status is a network failure; an error after a 2xx status still
    // delivers the partial body, flagged as interrupted.
    const bool interrupted = reply->error() != QNetworkReply::NoError;
    if (interrupted && status == 0) {
        complete(std::unexpected(Problem{Failure::network, reply->errorString()}));
        return;
    }
    if (status / 100 != 2) {
        complete(std::unexpected(Problem{Failure::status, QString::number(status)}));
        return;
    }
    complete(Response{m_current, status, reply->rawHeader("Content-Type"), m_body, m_truncated, interrupted});
}

void abandonReply(QNetworkReply *&reply, QObject *receiver)
{
    if (!reply)
        return;
    // The pointer is cleared and the reply disconnected before abort(), so the finished signal
    // that abort() can emit reaches nothing.
    QNetworkReply *gone = std::exchange(reply, nullptr);
    QObject::disconnect(gone, nullptr, receiver, nullptr);
    gone->abort();
    gone->deleteLater();
}

void BoundedDownload::stopReply() { abandonReply(m_reply, this); }

// Hands the outcome over at the next turn of the event loop, so the caller may
// drop this download from inside its handler.
void BoundedDownload::complete(Outcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    stopReply();
    QPointer<BoundedDownload> self(this);
    // The manager is the context, so the posted call is dropped if it is gone; QPointer covers a
    // download deleted meanwhile, and the handler is moved out before it runs.
    QTimer::singleShot(0, m_manager.get(), [self, outcome = std::move(outcome)]() mutable {
        if (!self || !self->m_done)
            return;
        Handler done = std::move(self->m_done);
        self->m_done = nullptr;
        done(std::move(outcome));
    });
}

} // namespace ostrel

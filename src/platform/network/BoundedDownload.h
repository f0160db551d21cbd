#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace ostrel {

// A manager for the application's own downloads: no cookie is kept or sent,
// nothing is cached, redirects are followed by hand and replies are not deleted
// behind the caller's back. It goes at a turn of the event loop once its last
// holder lets go.
std::shared_ptr<QNetworkAccessManager> hardenedNetworkManager();

// Lets go of a transfer: `reply` is cleared, no longer reports to `receiver`,
// is aborted and goes at a turn of the event loop. Nothing when it is null.
void abandonReply(QNetworkReply *&reply, QObject *receiver);

// A GET request that neither uses nor fills the cache, the cookies or reused
// credentials, and does not follow redirects by itself. `accept` (when not
// empty) becomes the Accept header; `trusted` (when not empty) replaces the
// system's certificates for TLS.
QNetworkRequest hardenedRequest(const QUrl &url, const QByteArray &userAgent, const QByteArray &accept = {},
                                const QList<QSslCertificate> &trusted = {});

// One GET with the transport rules of the application's downloads: the
// hardened request, redirects followed by hand (each target checked like the
// first address, at most `maxRedirects` of them), a bounded body and one time
// limit for the whole download, redirects included. The outcome is handed over
// once, at the next turn of the event loop, so the caller may drop the
// download from inside its handler; never after cancel() or destruction.
class BoundedDownload final : public QObject {
public:
    // What a body longer than the limit does.
    enum class Overflow {
        fail, // the download fails (tooLarge)
        truncate // the first `limit` bytes are kept and the response decided on them
    };

    struct Rules {
        QByteArray userAgent;
        QByteArray accept;
        QList<QSslCertificate> trusted;
        // Decides the first address (else invalidAddress) and every redirect
        // target (else badRedirect).
        std::function<bool(const QUrl &)> allowed;
        // Reads a Location header (url::parse when empty); nullopt makes the
        // redirect bad.
        std::function<std::optional<QUrl>(const QString &)> parseLocation;
        int maxRedirects = 3;
        qsizetype limit = 0;
        Overflow overflow = Overflow::fail;
        // The time limit of the whole download; 0: none.
        int timeoutMs = 0;
    };

    // The failures; callers whose error codes follow these use the same numbers.
    enum class Failure {
        invalidAddress = 1,
        network = 2,
        tooManyRedirects = 3,
        badRedirect = 4,
        status = 5,
        tooLarge = 6,
        timedOut = 7
    };
    struct Problem {
        Failure kind;
        QString detail; // the network error's text, the HTTP status
    };

    struct Response {
        QUrl url; // the last address, after the redirects
        int status = 0;
        QByteArray contentType;
        QByteArray body;
        bool truncated = false; // the body stopped at the limit (Overflow::truncate)
        bool interrupted = false; // the reply ended with a network error after its status
    };

    using Outcome = std::expected<Response, Problem>;
    using Handler = std::function<void(Outcome)>;

    BoundedDownload(std::shared_ptr<QNetworkAccessManager> manager, Rules rules, Handler done);
    ~BoundedDownload() override;

    void start(const QUrl &url);
    // No outcome is handed over afterwards.
    void cancel();

private:
    void get(const QUrl &url);
    void read();
    void replyFinished();
    void evaluate();
    void stopReply();
    void complete(Outcome outcome);

    std::shared_ptr<QNetworkAccessManager> m_manager;
    Rules m_rules;
    Handler m_done;
    QTimer m_timer;
    QNetworkReply *m_reply = nullptr;
    QUrl m_current;
    QByteArray m_body;
    bool m_truncated = false;
    bool m_finished = false;
    int m_redirects = 0;
};

} // namespace ostrel

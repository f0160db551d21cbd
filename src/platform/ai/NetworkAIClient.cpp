/*
 * Sends AI requests over Qt's network stack and turns their replies into outcomes. send makes a
 * Transfer as a child of the client, starts it (or fails it at once for a request that could not
 * be built) and returns a TransferCall handle. execute and check wrap the handler so that AIWire
 * parses the raw 2xx body. A Transfer collects the body under a size limit, watches an idle and a
 * total timer, and hands over at most one outcome through finish at a later event-loop turn,
 * unless it is abandoned first.
 */
#include "platform/ai/NetworkAIClient.h"

#include "core/ai/AIWire.h"
#include "platform/network/BoundedDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace ostrel {

// One request on the wire. Owned by the client (as a child) and by its call's
// handle: whichever goes first ends the transfer without an answer.
class NetworkAIClient::Transfer final : public QObject {
public:
    using Done = std::function<void(std::expected<QByteArray, AIFailure>)>;

    // Both timers fire once and end the transfer as timedOut; the idle one is restarted on each
    // sign of progress.
    Transfer(QObject *parent, Done done) : QObject(parent), m_done(std::move(done))
    {
        m_idle.setSingleShot(true);
        m_total.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { fail(AIError::Kind::timedOut); });
        connect(&m_total, &QTimer::timeout, this, [this] { fail(AIError::Kind::timedOut); });
    }
    ~Transfer() override { stopReply(); }

    void start(QNetworkAccessManager &manager, const AIRequest &request, const Options &options)
    {
        QUrl url = request.url;
        // An endpoint from the options swaps only the scheme, host and port, keeping the request's
        // path and query.
        if (options.endpoint.isValid()) {
            url.setScheme(options.endpoint.scheme());
            url.setHost(options.endpoint.host());
            url.setPort(options.endpoint.port());
        }
        QNetworkRequest network = hardenedRequest(url, QByteArrayLiteral("Ostrel/" OSTREL_VERSION));
        for (const auto &[name, value] : request.headers)
            network.setRawHeader(name, value);
        // Without an idleTimeoutMs option the request's own idle limit applies; the total limit
        // always comes from the options, 150000 ms by default.
        m_idle.setInterval(options.idleTimeoutMs.value_or(request.idleTimeoutMs));
        m_total.setInterval(options.totalTimeoutMs);
        if (request.method == "POST")
            m_reply = manager.post(network, request.body);
        else
            m_reply = manager.get(network);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { progressed(); });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { progressed(); });
        // Upload progress only restarts the idle timer, so sending a long request body does not
        // count as idle.
        connect(m_reply, &QNetworkReply::uploadProgress, this, [this] { m_idle.start(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { replyFinished(); });
        m_idle.start();
        m_total.start();
    }

    void fail(AIError error) { finish(std::unexpected(AIFailure{error})); }
    void cancel() { finish(std::unexpected(AIFailure::cancellation())); }
    // Ends the transfer for good: no answer follows.
    void abandon()
    {
        // Clearing the handler first makes finish skip scheduling the answer, so nothing is called
        // once the handle is gone.
        m_done = nullptr;
        finish(std::unexpected(AIFailure::cancellation()));
    }

private:
    // The status, once the reply's header has arrived; 0 before (or for a reply that is not HTTP).
    int status() const { return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0; }

    // Headers or data arrived: a status outside 2xx decides at once; a body
    // reaching the limit is refused without reading further.
    void progressed()
    {
        if (!m_reply)
            return;
        m_idle.start();
        // A status of 0 means the headers have not come yet, so reading goes on; a 404, for
        // example, fails as http(404) before any body is kept.
        const int code = status();
        if (code != 0 && (code < 200 || code > 299)) {
            fail(AIError::http(code));
            return;
        }
        // Reads at most what is left below replyLimit; with the body 100 bytes short, only 100
        // more are taken, and reaching the limit fails the transfer.
        m_body.append(m_reply->read(AIWire::replyLimit - m_body.size()));
        if (m_body.size() >= AIWire::replyLimit)
            fail(AIError::Kind::invalidResponse);
    }

    void replyFinished()
    {
        if (!m_reply)
            return;
        // Drains the last data and checks the status first; progressed may have ended the
        // transfer, so m_reply is tested again before use.
        progressed();
        if (!m_reply)
            return;
        const int code = status();
        // A network error wins over a missing status, and a reply with no HTTP status at all is an
        // invalid response.
        if (m_reply->error() != QNetworkReply::NoError) {
            fail(AIError::Kind::network);
            return;
        }
        if (code == 0) {
            fail(AIError::Kind::invalidResponse);
            return;
        }
        finish(m_body);
    }

    void stopReply() { abandonReply(m_reply, this); }

    // Hands the outcome over at the next turn of the event loop (never after
    // this transfer is gone or abandoned).
    void finish(std::expected<QByteArray, AIFailure> outcome)
    {
        // Only the first outcome counts; later timer, reply or cancel calls are ignored.
        if (m_finished)
            return;
        m_finished = true;
        m_idle.stop();
        m_total.stop();
        stopReply();
        m_body.clear();
        if (!m_done)
            return;
        // Queued with this transfer as context, so the answer is dropped if the transfer is
        // deleted first. The handler is checked again in case abandon ran in between.
        QTimer::singleShot(0, this, [this, outcome = std::move(outcome)]() mutable {
            if (!m_done)
                return;
            // The handler is moved out before it runs, so a handler that destroys its own call
            // cannot make it run twice.
            Done done = std::move(m_done);
            m_done = nullptr;
            done(std::move(outcome));
        });
    }

    Done m_done;
    QNetworkReply *m_reply = nullptr;
    QTimer m_idle;
    QTimer m_total;
    QByteArray m_body;
    bool m_finished = false;
};

namespace {

// The caller's handle of a transfer.
class TransferCall final : public AICall {
public:
    explicit TransferCall(QObject *transfer, std::function<void()> cancel, std::function<void()> abandon)
        : m_transfer(transfer), m_cancel(std::move(cancel)), m_abandon(std::move(abandon))
    {}
    ~TransferCall() override
    {
        if (m_transfer) {
            m_abandon();
            // Not deleted here: this handle may be dropped from inside the transfer's own answer.
            m_transfer->deleteLater();
        }
    }
    void cancel() override
    {
        if (m_transfer)
            m_cancel();
    }

private:
    // QPointer becomes null once the client deletes the transfer as its child, and the handle then
    // does nothing.
    QPointer<QObject> m_transfer;
    std::function<void()> m_cancel;
    std::function<void()> m_abandon;
};

} // namespace

NetworkAIClient::NetworkAIClient() : NetworkAIClient(Options{}) {}

NetworkAIClient::NetworkAIClient(Options options) : m_options(std::move(options)), m_manager(hardenedNetworkManager())
{}

// The transfers are children: they go first and abort their replies, without answers.
NetworkAIClient::~NetworkAIClient() = default;

std::unique_ptr<AICall> NetworkAIClient::send(const std::expected<AIRequest, AIError> &request,
                                              std::function<void(std::expected<QByteArray, AIFailure>)> read)
{
    // Parented to the client, so destroying the client deletes every unfinished transfer.
    auto *transfer = new Transfer(this, std::move(read));
    if (request)
        transfer->start(*m_manager, *request, m_options);
    else
        transfer->fail(request.error());
    return std::make_unique<TransferCall>(
        transfer, [transfer] { transfer->cancel(); }, [transfer] { transfer->abandon(); });
}

std::unique_ptr<AICall> NetworkAIClient::execute(AIProvider provider, const QString &model, const QString &key,
                                                 const QString &input, const QString &instruction, ResultHandler done)
{
    return send(AIWire::request(provider, model, key, input, instruction, false),
                [provider, done = std::move(done)](std::expected<QByteArray, AIFailure> body) {
                    if (!body) {
                        done(std::unexpected(body.error()));
                        return;
                    }
                    auto result = AIWire::result(provider, *body);
                    if (!result)
                        done(std::unexpected(AIFailure{result.error()}));
                    else
                        done(*result);
                });
}

std::unique_ptr<AICall> NetworkAIClient::check(AIProvider provider, const QString &model, const QString &key,
                                               CheckHandler done)
{
    return send(AIWire::request(provider, model, key, {}, {}, true),
                [done = std::move(done)](std::expected<QByteArray, AIFailure> body) {
                    if (!body) {
                        done(std::unexpected(body.error()));
                        return;
                    }
                    if (auto checked = AIWire::checkResult(*body); !checked)
                        done(std::unexpected(AIFailure{checked.error()}));
                    else
                        done({});
                });
}

} // namespace ostrel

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

    Transfer(QObject *parent, Done done) : QObject(parent), done_(std::move(done))
    {
        idle_.setSingleShot(true);
        total_.setSingleShot(true);
        connect(&idle_, &QTimer::timeout, this, [this] { fail(AIError::Kind::timedOut); });
        connect(&total_, &QTimer::timeout, this, [this] { fail(AIError::Kind::timedOut); });
    }
    ~Transfer() override { stopReply(); }

    void start(QNetworkAccessManager &manager, const AIRequest &request, const Options &options)
    {
        QUrl url = request.url;
        if (options.endpoint.isValid()) {
            url.setScheme(options.endpoint.scheme());
            url.setHost(options.endpoint.host());
            url.setPort(options.endpoint.port());
        }
        QNetworkRequest network = hardenedRequest(url, QByteArrayLiteral("Ostrel/" OSTREL_VERSION));
        for (const auto &[name, value] : request.headers)
            network.setRawHeader(name, value);
        idle_.setInterval(options.idleTimeoutMs.value_or(request.idleTimeoutMs));
        total_.setInterval(options.totalTimeoutMs);
        if (request.method == "POST")
            reply_ = manager.post(network, request.body);
        else
            reply_ = manager.get(network);
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { progressed(); });
        connect(reply_, &QNetworkReply::readyRead, this, [this] { progressed(); });
        connect(reply_, &QNetworkReply::uploadProgress, this, [this] { idle_.start(); });
        connect(reply_, &QNetworkReply::finished, this, [this] { replyFinished(); });
        idle_.start();
        total_.start();
    }

    void fail(AIError error) { finish(std::unexpected(AIFailure{error})); }
    void cancel() { finish(std::unexpected(AIFailure::cancellation())); }
    // Ends the transfer for good: no answer follows.
    void abandon()
    {
        done_ = nullptr;
        finish(std::unexpected(AIFailure::cancellation()));
    }

private:
    // The status, once the reply's header has arrived; 0 before (or for a reply that is not HTTP).
    int status() const { return reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0; }

    // Headers or data arrived: a status outside 2xx decides at once; a body
    // reaching the limit is refused without reading further.
    void progressed()
    {
        if (!reply_)
            return;
        idle_.start();
        const int code = status();
        if (code != 0 && (code < 200 || code > 299)) {
            fail(AIError::http(code));
            return;
        }
        body_.append(reply_->read(AIWire::replyLimit - body_.size()));
        if (body_.size() >= AIWire::replyLimit)
            fail(AIError::Kind::invalidResponse);
    }

    void replyFinished()
    {
        if (!reply_)
            return;
        progressed();
        if (!reply_)
            return;
        const int code = status();
        if (reply_->error() != QNetworkReply::NoError) {
            fail(AIError::Kind::network);
            return;
        }
        if (code == 0) {
            fail(AIError::Kind::invalidResponse);
            return;
        }
        finish(body_);
    }

    void stopReply() { abandonReply(reply_, this); }

    // Hands the outcome over at the next turn of the event loop (never after
    // this transfer is gone or abandoned).
    void finish(std::expected<QByteArray, AIFailure> outcome)
    {
        if (finished_)
            return;
        finished_ = true;
        idle_.stop();
        total_.stop();
        stopReply();
        body_.clear();
        if (!done_)
            return;
        QTimer::singleShot(0, this, [this, outcome = std::move(outcome)]() mutable {
            if (!done_)
                return;
            Done done = std::move(done_);
            done_ = nullptr;
            done(std::move(outcome));
        });
    }

    Done done_;
    QNetworkReply *reply_ = nullptr;
    QTimer idle_;
    QTimer total_;
    QByteArray body_;
    bool finished_ = false;
};

namespace {

// The caller's handle of a transfer.
class TransferCall final : public AICall {
public:
    explicit TransferCall(QObject *transfer, std::function<void()> cancel, std::function<void()> abandon)
        : transfer_(transfer), cancel_(std::move(cancel)), abandon_(std::move(abandon))
    {}
    ~TransferCall() override
    {
        if (transfer_) {
            abandon_();
            // Not deleted here: this handle may be dropped from inside the transfer's own answer.
            transfer_->deleteLater();
        }
    }
    void cancel() override
    {
        if (transfer_)
            cancel_();
    }

private:
    QPointer<QObject> transfer_;
    std::function<void()> cancel_;
    std::function<void()> abandon_;
};

} // namespace

NetworkAIClient::NetworkAIClient() : NetworkAIClient(Options{}) {}

NetworkAIClient::NetworkAIClient(Options options) : options_(std::move(options)), manager_(hardenedNetworkManager()) {}

// The transfers are children: they go first and abort their replies, without answers.
NetworkAIClient::~NetworkAIClient() = default;

std::unique_ptr<AICall> NetworkAIClient::send(const std::expected<AIRequest, AIError> &request,
                                              std::function<void(std::expected<QByteArray, AIFailure>)> read)
{
    auto *transfer = new Transfer(this, std::move(read));
    if (request)
        transfer->start(*manager_, *request, options_);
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

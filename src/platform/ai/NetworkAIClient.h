#pragma once

#include "platform/ai/AIClient.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace ostrel {

struct AIRequest;

// The HTTPS client of the AI services on the application's hardened network
// manager: no cache, no cookie kept or sent, no credential reused, redirects
// never followed (a 3xx is the answer). Each call has two timers: an idle one
// (the request's: no data for that long) and one for the whole transfer. The
// HTTP status decides before the transfer's error; a body of 2 MiB or more
// (counted after decompression) is refused. Nothing is logged.
class NetworkAIClient final : public QObject, public AIClient {
public:
    // Options for tests only: nothing else may redirect a request that carries a key.
    struct Options {
        // Replaces the scheme, host and port of every request (a loopback test server).
        QUrl endpoint;
        // Replaces the request's idle time limit.
        std::optional<int> idleTimeoutMs;
        int totalTimeoutMs = 150000;
    };

    NetworkAIClient();
    explicit NetworkAIClient(Options options);
    ~NetworkAIClient() override;

    std::unique_ptr<AICall> execute(AIProvider provider, const QString &model, const QString &key, const QString &input,
                                    const QString &instruction, ResultHandler done) override;
    std::unique_ptr<AICall> check(AIProvider provider, const QString &model, const QString &key,
                                  CheckHandler done) override;

private:
    class Transfer;
    // Sends `request` (or hands over `refusal` at once) and gives the body of a 2xx reply to `read`.
    std::unique_ptr<AICall> send(const std::expected<AIRequest, AIError> &request,
                                 std::function<void(std::expected<QByteArray, AIFailure>)> read);

    Options m_options;
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace ostrel

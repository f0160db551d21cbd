#include "platform/ai/NetworkAIClient.h"
#include "platform/ai/fake/RefusingAIClient.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::test::LocalHttpServer;
using ostrel::test::waitUntil;

namespace {

using Kind = AIError::Kind;

const QByteArray anthropicReply = R"({"content":[{"type":"text","text":"結果"}],"stop_reason":"end_turn"})";
const QByteArray openaiReply
    = R"({"status":"completed","output":[{"type":"message","content":[{"type":"output_text","text":"ok"}]}]})";

NetworkAIClient::Options optionsFor(const LocalHttpServer &server)
{
    NetworkAIClient::Options options;
    options.endpoint = server.url("/");
    return options;
}

// Runs one call and waits for its answer.
template <typename T>
struct Answer {
    std::optional<AIOutcome<T>> outcome;
    int count = 0;
    bool wait()
    {
        return waitUntil([this] { return outcome.has_value(); }, 30000);
    }
    AIFailure failure() const { return outcome && !*outcome ? outcome->error() : AIFailure{AIError::Kind::network}; }
};

std::unique_ptr<AICall> execute(AIClient &client, Answer<AIResult> &answer, AIProvider provider = AIProvider::anthropic,
                                const QString &key = "sk-test")
{
    return client.execute(provider, AIProviders::defaultModel(provider), key, "入力", "指示",
                          [&answer](AIOutcome<AIResult> outcome) {
                              answer.outcome = std::move(outcome);
                              ++answer.count;
                          });
}

std::unique_ptr<AICall> check(AIClient &client, Answer<void> &answer, const QString &model = "gpt-5-mini",
                              const QString &key = "sk-test")
{
    return client.check(AIProvider::openai, model, key, [&answer](AIOutcome<void> outcome) {
        answer.outcome = std::move(outcome);
        ++answer.count;
    });
}

LocalHttpServer::Response json(const QByteArray &body, int status = 200)
{
    LocalHttpServer::Response response;
    response.status = status;
    response.contentType = "application/json";
    response.body = body;
    return response;
}

} // namespace

TEST(NetworkAIClientTest, AnthropicRequestAsReceived)
{
    LocalHttpServer server;
    server.route("/v1/messages", json(anthropicReply));
    NetworkAIClient client(optionsFor(server));
    Answer<AIResult> answer;
    auto call = execute(client, answer, AIProvider::anthropic, "sk-ant-1");
    ASSERT_TRUE(answer.wait());
    ASSERT_TRUE(*answer.outcome);
    EXPECT_EQ(**answer.outcome, (AIResult{"結果", false}));
    ASSERT_EQ(server.requests().size(), 1);
    const LocalHttpServer::Request &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("x-api-key"), "sk-ant-1");
    EXPECT_EQ(request.headers.value("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(request.headers.contains("authorization"));
    EXPECT_FALSE(request.headers.contains("cookie"));
    QStringList keys = QJsonDocument::fromJson(request.body).object().keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"max_tokens", "messages", "model", "system"}));
}

TEST(NetworkAIClientTest, OpenAIRequestAndCheckAsReceived)
{
    LocalHttpServer server;
    server.route("/v1/responses", json(openaiReply));
    server.route("/v1/models/gpt-5-mini", json(R"({"id":"gpt-5-mini"})"));
    NetworkAIClient client(optionsFor(server));
    Answer<AIResult> answer;
    auto call = execute(client, answer, AIProvider::openai, "sk-o");
    ASSERT_TRUE(answer.wait());
    ASSERT_TRUE(*answer.outcome);
    EXPECT_EQ((*answer.outcome)->text, "ok");
    Answer<void> checked;
    auto checking = check(client, checked);
    ASSERT_TRUE(checked.wait());
    EXPECT_TRUE(*checked.outcome);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].path, "/v1/responses");
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer sk-o");
    QStringList keys = QJsonDocument::fromJson(server.requests()[0].body).object().keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"input", "instructions", "max_output_tokens", "model", "store"}));
    EXPECT_EQ(server.requests()[1].method, "GET");
    EXPECT_EQ(server.requests()[1].path, "/v1/models/gpt-5-mini");
    EXPECT_TRUE(server.requests()[1].body.isEmpty());
    EXPECT_EQ(server.requests()[1].headers.value("content-type"), "application/json");
}

TEST(NetworkAIClientTest, RepliesByStatusAndBody)
{
    struct Case {
        const char *name;
        LocalHttpServer::Response response;
        std::optional<AIError> expected; // none: success
    };
    LocalHttpServer::Response notJson = json("<html>not json</html>");
    LocalHttpServer::Response justUnder = json(QByteArray(2 * 1024 * 1024 - 1, ' '));
    justUnder.body.replace(0, anthropicReply.size(), anthropicReply);
    LocalHttpServer::Response exactly = json(QByteArray(2 * 1024 * 1024, ' '));
    exactly.body.replace(0, anthropicReply.size(), anthropicReply);
    LocalHttpServer::Response bomb = exactly;
    bomb.body = anthropicReply + QByteArray(3 * 1024 * 1024, ' ');
    bomb.gzip = true;
    LocalHttpServer::Response smallGzip = json(anthropicReply);
    smallGzip.gzip = true;
    LocalHttpServer::Response dripped = justUnder;
    dripped.dripBytes = 256 * 1024;
    dripped.dripIntervalMs = 5;
    LocalHttpServer::Response cut = json(anthropicReply + QByteArray(4096, ' '));
    cut.hangAfterBytes = 10;
    const Case cases[] = {
        {"401", json(R"({"error":"x"})", 401), AIError::http(401)},
        {"404", json("", 404), AIError::http(404)},
        {"429", json(anthropicReply, 429), AIError::http(429)},
        {"500", json("", 500), AIError::http(500)},
        {"204 without body", json("", 204), AIError(Kind::invalidResponse)},
        {"not JSON", notJson, AIError(Kind::invalidResponse)},
        {"2 MiB - 1", justUnder, std::nullopt},
        {"2 MiB - 1 dripped", dripped, std::nullopt},
        {"2 MiB", exactly, AIError(Kind::invalidResponse)},
        {"gzip", smallGzip, std::nullopt},
        {"gzip expanding past 2 MiB", bomb, AIError(Kind::invalidResponse)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpServer server;
        server.route("/v1/messages", c.response);
        NetworkAIClient client(optionsFor(server));
        Answer<AIResult> answer;
        auto call = execute(client, answer);
        ASSERT_TRUE(answer.wait());
        if (c.expected) {
            ASSERT_FALSE(*answer.outcome);
            EXPECT_EQ(answer.failure(), AIFailure{*c.expected});
        } else {
            ASSERT_TRUE(*answer.outcome) << answer.failure().error->message().toStdString();
            EXPECT_EQ((*answer.outcome)->text, "結果");
        }
        if (c.response.gzip) {
            EXPECT_TRUE(server.requests().value(0).headers.value("accept-encoding").contains("gzip"));
        }
    }
}

TEST(NetworkAIClientTest, CheckReplies)
{
    const std::pair<QByteArray, std::optional<AIError>> cases[] = {
        {R"({"id":"anything","owned_by":1})", std::nullopt},
        {R"({"id":7})", AIError(Kind::invalidResponse)},
        {R"({"data":[]})", AIError(Kind::invalidResponse)},
        {"[]", AIError(Kind::invalidResponse)},
    };
    for (const auto &[body, expected] : cases) {
        SCOPED_TRACE(body.constData());
        LocalHttpServer server;
        server.route("/v1/models/gpt-5-mini", json(body));
        NetworkAIClient client(optionsFor(server));
        Answer<void> answer;
        auto call = check(client, answer);
        ASSERT_TRUE(answer.wait());
        if (expected) {
            EXPECT_EQ(answer.failure(), AIFailure{*expected});
        } else {
            EXPECT_TRUE(*answer.outcome);
        }
    }
}

TEST(NetworkAIClientTest, RedirectIsAnAnswerAndNeverFollowed)
{
    LocalHttpServer target;
    target.route("/v1/messages", json(anthropicReply));
    LocalHttpServer server;
    LocalHttpServer::Response redirect = json("", 302);
    redirect.headers = {{"Location", target.url("/v1/messages").toEncoded()}};
    server.route("/v1/messages", redirect);
    NetworkAIClient client(optionsFor(server));
    Answer<AIResult> answer;
    auto call = execute(client, answer);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.failure(), AIFailure{AIError::http(302)});
    EXPECT_EQ(answer.failure().error->message(),
              "AIサービスへの接続でエラーが発生しました（HTTP 302）。自動再送はしていません。");
    // A later call's whole exchange gives a follow-up the chance it must not take.
    Answer<AIResult> later;
    auto laterCall = execute(client, later);
    ASSERT_TRUE(later.wait());
    EXPECT_EQ(target.connections(), 0);
}

TEST(NetworkAIClientTest, NoCookieIsReplayed)
{
    LocalHttpServer server;
    LocalHttpServer::Response reply = json(anthropicReply);
    reply.headers = {{"Set-Cookie", "session=secret; Path=/"}};
    server.route("/v1/messages", reply);
    NetworkAIClient client(optionsFor(server));
    for (int i = 0; i < 2; ++i) {
        Answer<AIResult> answer;
        auto call = execute(client, answer);
        ASSERT_TRUE(answer.wait());
        EXPECT_TRUE(*answer.outcome);
    }
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_FALSE(server.requests()[1].headers.contains("cookie"));
}

TEST(NetworkAIClientTest, CancelMidTransferIsACancellation)
{
    LocalHttpServer server;
    LocalHttpServer::Response slow = json(anthropicReply + QByteArray(100000, ' '));
    slow.dripBytes = 10;
    slow.dripIntervalMs = 50;
    server.route("/v1/messages", slow);
    NetworkAIClient client(optionsFor(server));
    Answer<AIResult> answer;
    auto call = execute(client, answer);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, 30000));
    call->cancel();
    call->cancel();
    ASSERT_TRUE(answer.wait());
    EXPECT_TRUE(answer.failure().cancelled());
    // A later call is answered after anything the cancelled transfer still sends.
    server.route("/v1/messages", json(anthropicReply));
    Answer<AIResult> later;
    auto laterCall = execute(client, later);
    ASSERT_TRUE(later.wait());
    EXPECT_EQ(answer.count, 1);
}

TEST(NetworkAIClientTest, IdleAndTotalTimeOuts)
{
    LocalHttpServer server;
    LocalHttpServer::Response hang = json(anthropicReply);
    hang.never = true;
    server.route("/v1/messages", hang);
    // Data keeps coming, but the whole transfer takes too long.
    LocalHttpServer::Response dripping = json(anthropicReply + QByteArray(100000, ' '));
    dripping.dripBytes = 1;
    dripping.dripIntervalMs = 20;
    server.route("/v1/models/gpt-5-mini", dripping);

    NetworkAIClient::Options idle = optionsFor(server);
    idle.idleTimeoutMs = 300;
    NetworkAIClient idleClient(idle);
    Answer<AIResult> answer;
    auto call = execute(idleClient, answer);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.failure(), AIFailure{AIError(Kind::timedOut)});

    NetworkAIClient::Options total = optionsFor(server);
    total.idleTimeoutMs = 10000;
    total.totalTimeoutMs = 600;
    NetworkAIClient totalClient(total);
    Answer<void> checked;
    auto checking = check(totalClient, checked);
    ASSERT_TRUE(checked.wait());
    EXPECT_EQ(checked.failure(), AIFailure{AIError(Kind::timedOut)});
}

TEST(NetworkAIClientTest, RefusedConnectionIsNetwork)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    NetworkAIClient::Options options;
    options.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    NetworkAIClient client(options);
    Answer<void> answer;
    auto call = check(client, answer);
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.failure(), AIFailure{AIError(Kind::network)});
}

TEST(NetworkAIClientTest, ValidationFailsBeforeAnyConnection)
{
    LocalHttpServer server;
    NetworkAIClient client(optionsFor(server));
    Answer<void> answer;
    auto call = check(client, answer, "gpt-5-mini", "  ");
    EXPECT_FALSE(answer.outcome.has_value()); // answered at a later turn
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.failure(), AIFailure{AIError(Kind::missingKey)});
    Answer<void> bad;
    auto second = check(client, bad, "gpt-5-mini", "sk\r\nX-Injected: 1");
    ASSERT_TRUE(bad.wait());
    EXPECT_EQ(bad.failure(), AIFailure{AIError(Kind::credentials)});
    EXPECT_EQ(server.connections(), 0);
}

TEST(NetworkAIClientTest, DestroyedCallOrClientNeverAnswers)
{
    LocalHttpServer server;
    LocalHttpServer::Response slow = json(anthropicReply);
    slow.delayMs = 200;
    server.route("/v1/messages", slow);
    Answer<AIResult> dropped;
    Answer<AIResult> orphaned;
    auto client = std::make_unique<NetworkAIClient>(optionsFor(server));
    execute(*client, dropped).reset();
    auto kept = execute(*client, orphaned);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }, 30000));
    // The client goes while a call still runs; its handle goes afterwards.
    client.reset();
    // Calls of another client, answered after the delayed replies were due,
    // mark the moments by which a wrong answer would have come.
    NetworkAIClient other(optionsFor(server));
    Answer<AIResult> marker;
    auto markerCall = execute(other, marker);
    ASSERT_TRUE(marker.wait());
    kept.reset();
    Answer<AIResult> lastMarker;
    auto lastMarkerCall = execute(other, lastMarker);
    ASSERT_TRUE(lastMarker.wait());
    EXPECT_EQ(dropped.count, 0);
    EXPECT_EQ(orphaned.count, 0);
}

TEST(RefusingAIClientTest, CountsAndRefuses)
{
    RefusingAIClient client;
    Answer<AIResult> answer;
    auto call = execute(client, answer);
    Answer<void> checked;
    auto checking = check(client, checked);
    ASSERT_TRUE(answer.wait());
    ASSERT_TRUE(checked.wait());
    EXPECT_EQ(answer.failure(), AIFailure{AIError(Kind::network)});
    EXPECT_EQ(client.calls(), 2);
}

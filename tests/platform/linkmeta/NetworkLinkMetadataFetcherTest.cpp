/*
 * Tests NetworkLinkMetadataFetcher end to end against an in-process loopback HTTP server. The
 * cases cover successful fetches through redirects and charsets, each Failure code, the absence of
 * cookies and credentials, the body limit, time-outs, cancellation and addresses refused before
 * any request. LoopbackServer maps request paths to functions returning raw response bytes and
 * records every request head. start() begins a fetch whose callback fills an Outcome. Each test
 * holds the returned handle while waitUntil waits for done, because dropping the handle cancels
 * the fetch.
 */
#include "platform/linkmeta/NetworkLinkMetadataFetcher.h"

#include "TestSupport.h"

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>

namespace ostrel::test {
namespace {

// A small HTTP/1.1 server on 127.0.0.1: one response per path, recorded requests.
class LoopbackServer {
public:
    // A response of the raw bytes to send; empty bytes: keep the connection open
    // and never answer.
    using Route = std::function<QByteArray()>;

    // Port 0 lets the system choose a free port; url() reads it back through serverPort().
    LoopbackServer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // Drains every pending connection per signal. Each socket gets its own shared buffer,
            // kept alive by its readyRead lambda, that gathers bytes until the headers end.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // A request is handled once the blank line ending its headers has arrived; the
                    // clear discards any bytes after it.
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    buffer->clear();
                    requests.append(head);
                    // The path is the second space-separated token of the request line, so "GET
                    // /page HTTP/1.1" gives "/page"; a malformed line gives an empty path and a
                    // 404.
                    const QByteArray path = head.split(' ').value(1);
                    const auto route = routes.constFind(path);
                    // Unknown paths get a 404 with an empty body.
                    const QByteArray response = route != routes.constEnd() ? (*route)() : status(404, "");
                    if (response.isEmpty())
                        return; // hang
                    socket->write(response);
                    // Closing after every reply matches the Connection: close header, so each
                    // request arrives on a fresh connection.
                    socket->disconnectFromHost();
                });
                // A socket deletes itself once the peer or this side disconnects.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    // Builds a complete response: a status line with reason "X", the given headers (each ending in
    // CRLF, default text/html), a Content-Length taken from the body, and Connection: close.
    static QByteArray status(int code, const QByteArray &body,
                             const QByteArray &headers = "Content-Type: text/html\r\n")
    {
        return "HTTP/1.1 " + QByteArray::number(code) + " X\r\n" + headers
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    // A 302 with an empty body. The Location and extra headers replace the default, so no
    // Content-Type is sent.
    static QByteArray redirect(const QString &location, const QByteArray &extra = "")
    {
        return status(302, "", "Location: " + location.toUtf8() + "\r\n" + extra);
    }

    QTcpServer server;
    QMap<QByteArray, Route> routes;
    QList<QByteArray> requests;
};

// result starts as a failure, so a missing callback cannot pass for success; calls catches a
// second answer.
struct Outcome {
    bool done = false;
    int calls = 0;
    Result<LinkPageInfo> result = fail(Error{});
};

// Returns the handle, which the caller must keep, together with outcome, until done is set.
std::unique_ptr<LinkFetch> start(NetworkLinkMetadataFetcher &fetcher, const QString &url, Outcome &outcome)
{
    return fetcher.fetch(QUrl(url), [&outcome](Result<LinkPageInfo> result) {
        outcome.done = true;
        ++outcome.calls;
        outcome.result = std::move(result);
    });
}

using Failure = NetworkLinkMetadataFetcher::Failure;

TEST(NetworkLinkMetadataFetcher, FetchesAndFollowsTheRules)
{
    LoopbackServer http;
    const QByteArray page = "<head><title>Loopback</title><meta property=og:image content=/i.png></head>";
    http.routes["/page"] = [&] { return LoopbackServer::status(200, page); };
    // /r1 redirects absolutely and /r2 relatively. /r1 → /r2 → /r3 → /page is three redirects; /r0
    // adds a fourth.
    http.routes["/r1"] = [&] { return LoopbackServer::redirect(http.url(QStringLiteral("/r2"))); };
    http.routes["/r2"] = [&] { return LoopbackServer::redirect(QStringLiteral("/r3")); }; // relative
    http.routes["/r3"] = [&] { return LoopbackServer::redirect(QStringLiteral("/page")); };
    http.routes["/r0"] = [&] { return LoopbackServer::redirect(QStringLiteral("/r1")); };
    http.routes["/ftp"] = [&] { return LoopbackServer::redirect(QStringLiteral("ftp://127.0.0.1/x")); };
    http.routes["/file"] = [&] { return LoopbackServer::redirect(QStringLiteral("file:///etc/passwd")); };
    // Credentials in a redirect target make it a bad redirect even though the host and port are
    // the server's own.
    http.routes["/userinfo"] = [&] {
        return LoopbackServer::redirect(
            QStringLiteral("http://user:pw@127.0.0.1:%1/page").arg(http.server.serverPort()));
    };
    // A 404 with an HTML title is still a status failure; its body is not used.
    http.routes["/missing"] = [&] { return LoopbackServer::status(404, "<title>not found</title>"); };
    // A 401 challenge ends in a status failure; the credentials check below shows no retry carried
    // an Authorization header.
    http.routes["/auth"] = [&] {
        return LoopbackServer::status(401, "", "WWW-Authenticate: Basic realm=\"x\"\r\nContent-Type: text/html\r\n");
    };
    http.routes["/json"] = [&] { return LoopbackServer::status(200, "{}", "Content-Type: application/json\r\n"); };
    http.routes["/sjis"] = [&] {
        return LoopbackServer::status(200, "<title>\x93\xfa\x96\x7b</title>",
                                      "Content-Type: text/html; charset=Shift_JIS\r\n");
    };

    struct Case {
        const char *path;
        std::optional<Failure> failure; // none: success with the title
        QString title;
        // The path expected in the result's url, after any redirects.
        QString finalPath;
    };
    const Case cases[] = {
        {"/page", std::nullopt, QStringLiteral("Loopback"), QStringLiteral("/page")},
        {"/r1", std::nullopt, QStringLiteral("Loopback"), QStringLiteral("/page")}, // three redirects
        {"/r0", Failure::tooManyRedirects, {}, {}}, // four
        {"/ftp", Failure::badRedirect, {}, {}},
        {"/file", Failure::badRedirect, {}, {}},
        {"/userinfo", Failure::badRedirect, {}, {}},
        {"/missing", Failure::status, {}, {}},
        {"/auth", Failure::status, {}, {}},
        {"/json", Failure::notHTML, {}, {}},
        {"/sjis", std::nullopt, QStringLiteral("日本"), QStringLiteral("/sjis")},
    };
    // One fetcher serves every case in turn.
    NetworkLinkMetadataFetcher fetcher;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Outcome outcome;
        auto fetch = start(fetcher, http.url(QString::fromLatin1(c.path)), outcome);
        ASSERT_TRUE(waitUntil([&] { return outcome.done; }, 10'000));
        if (c.failure) {
            ASSERT_FALSE(outcome.result.has_value());
            // The error code is the Failure value cast to int, and the domain marks it as this
            // fetcher's error.
            EXPECT_EQ(outcome.result.error().code, int(*c.failure));
            EXPECT_EQ(outcome.result.error().domain, NetworkLinkMetadataFetcher::errorDomain);
            continue;
        }
        ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message.toStdString();
        EXPECT_EQ(outcome.result->title, c.title);
        // The result's url is the final address, so /r1 reports /page.
        EXPECT_EQ(outcome.result->url, QUrl(http.url(c.finalPath)));
    }
    // No request carried credentials.
    for (const QByteArray &request : http.requests)
        EXPECT_FALSE(request.toLower().contains("authorization:")) << request.toStdString();
    // The first recorded request comes from the first case and shows a plain GET over HTTP/1.1.
    EXPECT_TRUE(http.requests.first().startsWith("GET /page HTTP/1.1"));
}

TEST(NetworkLinkMetadataFetcher, NeverKeepsOrSendsCookies)
{
    LoopbackServer http;
    // Each round is /set then /page, so two rounds make four requests. None may carry the cookie
    // /set tried to store, neither the /page after it nor the second round.
    http.routes["/set"]
        = [&] { return LoopbackServer::redirect(QStringLiteral("/page"), "Set-Cookie: session=secret; Path=/\r\n"); };
    http.routes["/page"] = [&] { return LoopbackServer::status(200, "<title>t</title>"); };
    NetworkLinkMetadataFetcher fetcher;
    for (int i = 0; i < 2; ++i) {
        Outcome outcome;
        auto fetch = start(fetcher, http.url(QStringLiteral("/set")), outcome);
        ASSERT_TRUE(waitUntil([&] { return outcome.done; }, 10'000));
        ASSERT_TRUE(outcome.result.has_value());
    }
    ASSERT_EQ(http.requests.size(), 4);
    for (const QByteArray &request : http.requests)
        EXPECT_FALSE(request.toLower().contains("cookie:")) << request.toStdString();
}

TEST(NetworkLinkMetadataFetcher, ReadsAtMost2MiBOfTheBody)
{
    LoopbackServer http;
    const QByteArray head = "<html><head><title>Big</title></head><body>";
    // The body is three times bodyLimit, with the title at the start, so reading only the first
    // bodyLimit bytes still finds it and the fetch succeeds.
    const QByteArray body = head + QByteArray(NetworkLinkMetadataFetcher::bodyLimit * 3, 'x');
    http.routes["/big"] = [&] { return LoopbackServer::status(200, body); };
    http.routes["/big404"] = [&] { return LoopbackServer::status(404, body); };
    // A 302 with an oversized body is still followed to /big.
    http.routes["/bigredirect"]
        = [&] { return LoopbackServer::status(302, body, "Location: /big\r\nContent-Type: text/html\r\n"); };
    NetworkLinkMetadataFetcher fetcher;
    for (const char *path : {"/big", "/bigredirect"}) {
        SCOPED_TRACE(path);
        Outcome outcome;
        auto fetch = start(fetcher, http.url(QString::fromLatin1(path)), outcome);
        ASSERT_TRUE(waitUntil([&] { return outcome.done; }, 10'000));
        ASSERT_TRUE(outcome.result.has_value());
        EXPECT_EQ(outcome.result->title, QStringLiteral("Big"));
    }
    // An oversized 404 still reports a status failure rather than anything about size.
    Outcome missing;
    auto fetch = start(fetcher, http.url(QStringLiteral("/big404")), missing);
    ASSERT_TRUE(waitUntil([&] { return missing.done; }, 10'000));
    ASSERT_FALSE(missing.result.has_value());
    EXPECT_EQ(missing.result.error().code, int(Failure::status));
}

TEST(NetworkLinkMetadataFetcher, TimeOutCancelAndBadAddresses)
{
    LoopbackServer http;
    // An empty response makes the server hold the connection and never answer.
    http.routes["/hang"] = [] { return QByteArray(); };
    // The 200 gives this fetcher a short time limit, which /hang runs into.
    NetworkLinkMetadataFetcher quick(200);

    Outcome timedOut;
    auto first = start(quick, http.url(QStringLiteral("/hang")), timedOut);
    ASSERT_TRUE(waitUntil([&] { return timedOut.done; }, 10'000));
    ASSERT_FALSE(timedOut.result.has_value());
    EXPECT_EQ(timedOut.result.error().code, int(Failure::timedOut));

    // A cancelled fetch never answers, not even with its time-out.
    Outcome cancelled;
    auto second = start(quick, http.url(QStringLiteral("/hang")), cancelled);
    // Cancelled straight after starting.
    second->cancel();
    Outcome marker;
    // Started later against the same hanging route, so by the time it times out, the cancelled
    // fetch's own time-out has passed and any callback would have arrived.
    auto third = start(quick, http.url(QStringLiteral("/hang")), marker);
    ASSERT_TRUE(waitUntil([&] { return marker.done; }, 10'000));
    EXPECT_FALSE(cancelled.done);

    // Dropping the handle also cancels.
    Outcome dropped;
    // The temporary handle is reset at once, which must cancel like cancel().
    start(quick, http.url(QStringLiteral("/hang")), dropped).reset();
    Outcome marker2;
    auto fourth = start(quick, http.url(QStringLiteral("/hang")), marker2);
    ASSERT_TRUE(waitUntil([&] { return marker2.done; }, 10'000));
    EXPECT_FALSE(dropped.done);

    // Wrong schemes, credentials in the address and a missing host all fail as invalidAddress
    // before any request.
    for (const QString &address : {QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("file:///etc/passwd"),
                                   QStringLiteral("http://user:pw@127.0.0.1/"), QStringLiteral("http:///nohost")}) {
        SCOPED_TRACE(address.toStdString());
        Outcome outcome;
        auto fetch = start(quick, address, outcome);
        // The answer must come after fetch() returns, so callers hold the handle before the
        // callback runs.
        EXPECT_FALSE(outcome.done) << "answers later, never inside fetch()";
        ASSERT_TRUE(waitUntil([&] { return outcome.done; }, 10'000));
        EXPECT_EQ(outcome.result.error().code, int(Failure::invalidAddress));
        // Exactly one callback per refused address.
        EXPECT_EQ(outcome.calls, 1);
    }
}

} // namespace
} // namespace ostrel::test

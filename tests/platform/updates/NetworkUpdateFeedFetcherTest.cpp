/*
 * Tests NetworkUpdateFeedFetcher against loopback servers that use a self-signed certificate made
 * for each run, which the fetcher is told to trust through its Options. LoopbackServer answers
 * each request by looking its path up in routes. It records each request head and counts
 * connections, so tests can prove a server was never reached. get runs one fetch and waits up to
 * 10 s on the event loop for its callback. code turns a result into 0 or its error code, which the
 * tests compare with Failure values.
 */
#include "platform/updates/NetworkUpdateFeedFetcher.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMap>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ostrel::test {
namespace {

// A self-signed certificate for 127.0.0.1, made for this run.
struct LoopbackIdentity {
    QSslCertificate certificate;
    QSslKey key;

    LoopbackIdentity()
    {
        EVP_PKEY *pkey = EVP_EC_gen("P-256");
        X509 *x509 = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
        X509_gmtime_adj(X509_getm_notBefore(x509), -60);
        X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
        X509_set_pubkey(x509, pkey);
        X509_NAME *name = X509_get_subject_name(x509);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(x509, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
        for (const auto &[nid, value] :
             {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(x509, extension, -1);
            X509_EXTENSION_free(extension);
        }
        X509_sign(x509, pkey, EVP_sha256());
        // Certificate and key are written as PEM into one memory buffer, and both Qt objects are
        // parsed from that one text.
        BIO *out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(out, x509);
        PEM_write_bio_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr);
        char *data = nullptr;
        const long size = BIO_get_mem_data(out, &data);
        const QByteArray pem(data, qsizetype(size));
        BIO_free(out);
        X509_free(x509);
        EVP_PKEY_free(pkey);
        certificate = QSslCertificate(pem);
        key = QSslKey(pem, QSsl::Ec);
    }
};

// A small HTTPS/1.1 server on 127.0.0.1 (or plain HTTP): one response per path.
class LoopbackServer {
public:
    using Route = std::function<QByteArray()>;

    explicit LoopbackServer(const LoopbackIdentity *identity)
    {
        // With no identity the server speaks plain HTTP; tests use that to stand for a downgrade
        // target.
        if (identity) {
            auto *secure = new QSslServer;
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setLocalCertificate(identity->certificate);
            tls.setPrivateKey(identity->key);
            // The server asks the client for no certificate.
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            secure->setSslConfiguration(tls);
            server.reset(secure);
        } else {
            server.reset(new QTcpServer);
        }
        // Port 0 lets the system pick a free port; url reads it back.
        EXPECT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [this] {
            while (QTcpSocket *socket = server->nextPendingConnection()) {
                ++connections;
                auto buffer = std::make_shared<QByteArray>();
                // Each connection gathers bytes until the blank line that ends the head; any body
                // is ignored. The path is the second word of the request line, so "GET /feed
                // HTTP/1.1" gives "/feed". Unknown paths get a 404, and each connection is closed
                // after one response.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    buffer->clear();
                    requests.append(head);
                    const QByteArray path = head.split(' ').value(1);
                    const auto route = routes.constFind(path);
                    socket->write(route != routes.constEnd() ? (*route)() : status(404, ""));
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString &path, bool secure = true) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(secure ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(server->serverPort())
            .arg(path);
    }

    static QByteArray status(int code, const QByteArray &body, const QByteArray &headers = "")
    {
        // The reason phrase is always "X". Content-Length comes from the body, so status(200, "x")
        // sends "Content-Length: 1".
        return "HTTP/1.1 " + QByteArray::number(code) + " X\r\n" + headers
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    std::unique_ptr<QTcpServer> server;
    QMap<QByteArray, Route> routes;
    QList<QByteArray> requests;
    int connections = 0;
};

class NetworkUpdateFeedFetcherTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Without a TLS backend none of these tests can run, so they are skipped rather than
        // failed.
        if (!QSslSocket::supportsSsl())
            OSTREL_SKIP_WITHOUT_SERVICE() << "no TLS backend of Qt Network";
    }

    // The fetchers' network manager goes with a deferred delete: it has to go
    // (and stop its transfer thread) while the application object is still
    // there, not in the process's exit.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    Result<QByteArray> get(const QString &url, qsizetype limit = 1024, int timeoutMs = 5000)
    {
        // The fetcher trusts this run's certificate, so the loopback HTTPS server passes its
        // checks.
        NetworkUpdateFeedFetcher fetcher(NetworkUpdateFeedFetcher::Options{timeoutMs, {identity.certificate}});
        std::optional<Result<QByteArray>> result;
        // The object that fetch returns is kept in scope until the wait below ends.
        auto fetch = fetcher.fetch(QUrl(url), limit, [&result](Result<QByteArray> r) { result = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 10000));
        // A fetch that never calls back becomes a test error with code -1, which matches no
        // Failure value.
        if (!result)
            return fail(Error{QStringLiteral("Test"), -1, QStringLiteral("no answer")});
        return *result;
    }

    static int code(const Result<QByteArray> &result) { return result ? 0 : result.error().code; }

    LoopbackIdentity identity;
};

// /exact (1024 bytes) passes and /big (1025) fails, so the 1024 limit is inclusive. A relative
// redirect to the same HTTPS server is followed. A redirect to plain HTTP is refused, a
// self-redirect ends as tooManyRedirects, and a 404 gives status.
TEST_F(NetworkUpdateFeedFetcherTest, ReadsABoundedBodyOverTlsAndRefusesWhatBreaksTheRules)
{
    LoopbackServer server(&identity);
    LoopbackServer plain(nullptr);
    plain.routes["/feed"] = [] { return LoopbackServer::status(200, "plain"); };
    server.routes["/feed"] = [] { return LoopbackServer::status(200, "{\"version\":\"1.5.0\"}"); };
    server.routes["/exact"] = [] { return LoopbackServer::status(200, QByteArray(1024, 'x')); };
    server.routes["/big"] = [] { return LoopbackServer::status(200, QByteArray(1025, 'x')); };
    server.routes["/to-https"] = [&] { return LoopbackServer::status(302, "", "Location: /feed\r\n"); };
    server.routes["/to-http"] = [&] {
        return LoopbackServer::status(302, "",
                                      "Location: " + plain.url(QStringLiteral("/feed"), false).toUtf8() + "\r\n");
    };
    server.routes["/loop"] = [&] { return LoopbackServer::status(302, "", "Location: /loop\r\n"); };
    server.routes["/gone"] = [] { return LoopbackServer::status(404, "missing"); };
    using Failure = NetworkUpdateFeedFetcher::Failure;
    struct Case {
        QString path;
        int failure; // 0: the body arrives
        QByteArray body;
    };
    const Case cases[] = {
        {QStringLiteral("/feed"), 0, "{\"version\":\"1.5.0\"}"},
        {QStringLiteral("/exact"), 0, QByteArray(1024, 'x')},
        {QStringLiteral("/big"), int(Failure::tooLarge), {}},
        {QStringLiteral("/to-https"), 0, "{\"version\":\"1.5.0\"}"},
        {QStringLiteral("/to-http"), int(Failure::badRedirect), {}},
        {QStringLiteral("/loop"), int(Failure::tooManyRedirects), {}},
        {QStringLiteral("/gone"), int(Failure::status), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Result<QByteArray> result = get(server.url(c.path));
        EXPECT_EQ(code(result), c.failure);
        if (result) {
            EXPECT_EQ(*result, c.body);
        }
    }
    // The plain server was never reached, and no request carried a cookie or credentials.
    EXPECT_EQ(plain.connections, 0);
    // Header names are checked in lower case, so any capitalisation is caught.
    for (const QByteArray &request : server.requests) {
        EXPECT_FALSE(request.toLower().contains("cookie:"));
        EXPECT_FALSE(request.toLower().contains("authorization:"));
    }
}

TEST_F(NetworkUpdateFeedFetcherTest, PlainOrCredentialAddressesAreRefusedWithoutAConnection)
{
    LoopbackServer plain(nullptr);
    plain.routes["/feed"] = [] { return LoopbackServer::status(200, "plain"); };
    const QString port = QString::number(plain.server->serverPort());
    // A plain HTTP address, one with a user and password, and a file address are all refused
    // before connecting, as the connection count shows.
    for (const QString &url :
         {plain.url(QStringLiteral("/feed"), false), QStringLiteral("https://user:pw@127.0.0.1:%1/feed").arg(port),
          QStringLiteral("file:///etc/hostname")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(code(get(url)), int(NetworkUpdateFeedFetcher::Failure::invalidAddress));
    }
    EXPECT_EQ(plain.connections, 0);
}

TEST_F(NetworkUpdateFeedFetcherTest, AnUntrustedCertificateOrASilentServerFails)
{
    LoopbackServer server(&identity);
    server.routes["/feed"] = [] { return LoopbackServer::status(200, "x"); };
    // Trusting only the system's certificates: the self-signed one is refused.
    NetworkUpdateFeedFetcher fetcher(NetworkUpdateFeedFetcher::Options{5000, {}});
    std::optional<Result<QByteArray>> result;
    auto fetch = fetcher.fetch(QUrl(server.url(QStringLiteral("/feed"))), 1024,
                               [&result](Result<QByteArray> r) { result = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 10000));
    EXPECT_EQ(code(*result), int(NetworkUpdateFeedFetcher::Failure::network));

    // A server that accepts and never answers: the time limit ends it.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(code(get(QStringLiteral("https://127.0.0.1:%1/feed").arg(silent.serverPort()), 1024, 300)),
              int(NetworkUpdateFeedFetcher::Failure::timedOut));
}

} // namespace
} // namespace ostrel::test

#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace ostrel::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests of web content: each path
// answers with a fixed response (or never), and every request is recorded.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int delayMs = 0; // the answer waits this long
        bool never = false; // the request is accepted and never answered
        // The body goes out in pieces of this many bytes, one every dripIntervalMs
        // (0: all at once); with hangAfterBytes >= 0 it stops for good after that many.
        qsizetype dripBytes = 0;
        int dripIntervalMs = 0;
        qsizetype hangAfterBytes = -1;
        bool gzip = false; // the body is sent gzip-compressed ("Content-Encoding: gzip")
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QList<std::pair<QByteArray, QByteArray>> headerLines; // as sent, in order
        QByteArray body;
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    void route(const QByteArray &path, Response response);
    // http://127.0.0.1:<port><path>
    QUrl url(const QByteArray &path) const;
    quint16 port() const;
    const QList<Request> &requests() const { return m_requests; }
    bool received(const QByteArray &path) const;
    // Connections accepted (a refused TLS attempt or an unread request counts too).
    int connections() const { return m_connections; }

    // The gzip encoding of `data` (for bodies that expand).
    static QByteArray gzipped(const QByteArray &data);

private:
    void serve(QTcpSocket *socket);
    void send(QTcpSocket *socket, const Response &response);

    QTcpServer *m_server;
    QHash<QByteArray, Response> m_routes;
    QList<Request> m_requests;
    int m_connections = 0;
};

} // namespace ostrel::test

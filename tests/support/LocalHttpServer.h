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
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names lower-cased
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    void route(const QByteArray &path, Response response);
    // http://127.0.0.1:<port><path>
    QUrl url(const QByteArray &path) const;
    quint16 port() const;
    const QList<Request> &requests() const { return requests_; }
    bool received(const QByteArray &path) const;
    // Connections accepted (a refused TLS attempt or an unread request counts too).
    int connections() const { return connections_; }

private:
    void serve(QTcpSocket *socket);

    QTcpServer *server_;
    QHash<QByteArray, Response> routes_;
    QList<Request> requests_;
    int connections_ = 0;
};

} // namespace ostrel::test

#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

namespace ostrel::test {

LocalHttpServer::LocalHttpServer() : m_server(new QTcpServer(this))
{
    // Port 0 asks for an ephemeral port; port() reports the one chosen, or 0 if listening failed.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            // Parenting each socket to the server ties its lifetime to the server's, and a socket
            // that disconnects is deleted sooner through deleteLater.
            socket->setParent(this);
            ++m_connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LocalHttpServer::~LocalHttpServer() = default;

void LocalHttpServer::route(const QByteArray &path, Response response) { m_routes.insert(path, std::move(response)); }

QUrl LocalHttpServer::url(const QByteArray &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(QString::fromLatin1(path)));
}

quint16 LocalHttpServer::port() const { return m_server->serverPort(); }

bool LocalHttpServer::received(const QByteArray &path) const
{
    for (const Request &request : m_requests) {
        if (request.path == path)
            return true;
    }
    return false;
}

void LocalHttpServer::serve(QTcpSocket *socket)
{
    // Bytes that do not yet form a whole request are kept in the socket's "buffer" property
    // between readyRead calls and joined with the new data.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // Each pass handles one request, so several requests arriving in one read are all served; the
    // loop stops at the first incomplete one.
    while (true) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                // Header names are lowercased in headers for lookup, while headerLines keeps them
                // in the order and case they were sent.
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
                request.headerLines.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
        }
        length = request.headers.value("content-length").toLongLong();
        // A missing Content-Length counts as 0. If the body has not all arrived, the request stays
        // in the buffer and is parsed again from its start on the next read; for example, headers
        // ending at offset 40 with a length of 10 need 54 bytes.
        if (buffer.size() < end + 4 + length)
            break;
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);
        m_requests.append(request);
        // request.path keeps its query string; only the route lookup ignores it.
        const QByteArray path
            = request.path.left(request.path.indexOf('?') < 0 ? request.path.size() : request.path.indexOf('?'));
        const auto found = m_routes.constFind(path);
        Response response = found != m_routes.constEnd() ? *found : Response{404, "text/plain", {}, {}, 0, false};
        // A "never" route is recorded but gets no reply, and later requests on the socket are
        // still parsed.
        if (response.never)
            continue;
        if (response.delayMs > 0) {
            // The timer's context is the socket, so a delayed reply is dropped if the socket goes
            // away first.
            QTimer::singleShot(response.delayMs, socket, [this, socket, response] { send(socket, response); });
        } else {
            send(socket, response);
        }
    }
    socket->setProperty("buffer", buffer);
}

void LocalHttpServer::send(QTcpSocket *socket, const Response &response)
{
    const QByteArray body = response.gzip ? gzipped(response.body) : response.body;
    // The reason phrase is a fixed "X" whatever the status, and Content-Length below counts the
    // body after any gzip.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\n";
    if (response.gzip)
        head += "Content-Encoding: gzip\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    // hangAfterBytes caps what is written but not the Content-Length: a 100-byte body with
    // hangAfterBytes 30 announces 100 and sends 30.
    const qsizetype limit = response.hangAfterBytes >= 0 ? std::min(response.hangAfterBytes, body.size()) : body.size();
    if (response.dripBytes <= 0) {
        socket->write(head + body.left(limit));
        return;
    }
    socket->write(head);
    // The rest goes out piece by piece while the socket lives.
    auto offset = std::make_shared<qsizetype>(0);
    auto *timer = new QTimer(socket);
    timer->setInterval(response.dripIntervalMs);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, limit, offset, step = response.dripBytes] {
        const qsizetype size = std::min(step, limit - *offset);
        if (size > 0)
            socket->write(body.mid(*offset, size));
        *offset += size;
        if (*offset >= limit)
            timer->stop();
    });
    timer->start();
}

QByteArray LocalHttpServer::gzipped(const QByteArray &data)
{
    z_stream stream{};
    // Window bits of 15 + 16 make zlib write a gzip header and trailer rather than a zlib one.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 64, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    // The whole input goes through one Z_FINISH call into a buffer of deflateBound plus 64 bytes,
    // and the result is cut to total_out.
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace ostrel::test

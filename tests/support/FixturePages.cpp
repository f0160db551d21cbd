/*
 * Serves the self-check's three fixture pages from a LocalHttpServer that lives on a thread of its
 * own, so the test's thread can block while the application fetches them. The constructor builds
 * and routes the server on that thread through a context object. requests() and the destructor
 * reach the server by blocking calls onto the same thread, and only the copied port is read
 * directly. Static functions build the page bodies, with the image drawn and encoded as a PNG at
 * run time.
 */
#include "FixturePages.h"

#include "LocalHttpServer.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QThread>

namespace ostrel::test {

namespace {

// Runs `work` on the server's thread and waits for it.
template <typename Work>
void onServerThread(LocalHttpServer *server, Work work)
{
    // BlockingQueuedConnection makes the caller wait until the server's thread has run the work,
    // so calling this from that thread itself would deadlock.
    QMetaObject::invokeMethod(server, std::move(work), Qt::BlockingQueuedConnection);
}

} // namespace

FixturePages::FixturePages() : m_thread(std::make_unique<QThread>()), m_context(std::make_unique<QObject>())
{
    m_thread->setObjectName(QStringLiteral("fixture-pages"));
    // The context object must be on the worker thread before the queued call below, and the thread
    // must be running, or the blocking call would never return.
    m_context->moveToThread(m_thread.get());
    m_thread->start();
    // The server is made on its thread, so its sockets belong there.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            m_server = new LocalHttpServer;
            // The port is read once and kept, so url() and listening() never cross threads; it
            // stays 0 if listening failed.
            m_port = m_server->port();
            // The og:image points at this server's own "/ogp.png", so fetching the page and then
            // its image stays on 127.0.0.1.
            m_server->route(ogpPath, {200, "text/html; charset=utf-8", ogpPage(m_server->url(imagePath))});
            m_server->route(imagePath, {200, "image/png", ogpImage()});
            m_server->route(scrollPath, {200, "text/html; charset=utf-8", scrollPage()});
        },
        Qt::BlockingQueuedConnection);
}

FixturePages::~FixturePages()
{
    // The server is deleted on its own thread while that thread still runs its event loop;
    // quitting first would leave the blocking call with no loop to run it.
    if (m_server)
        onServerThread(m_server, [server = m_server] { delete server; });
    m_thread->quit();
    m_thread->wait();
}

QUrl FixturePages::url(const QByteArray &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path)));
}

QMap<QByteArray, int> FixturePages::requests() const
{
    QMap<QByteArray, int> counts;
    onServerThread(m_server, [this, &counts] {
        for (const LocalHttpServer::Request &request : m_server->requests()) {
            // Query strings are dropped before counting, so "/ogp.html?a=1" and "/ogp.html" both
            // add to the count of "/ogp.html".
            const qsizetype query = request.path.indexOf('?');
            ++counts[query < 0 ? request.path : request.path.left(query)];
        }
    });
    return counts;
}

bool FixturePages::onlyFixturePathsRequested() const
{
    const QMap<QByteArray, int> counts = requests();
    // With no requests at all the map is empty and the answer is true.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.key() != ogpPath && it.key() != imagePath && it.key() != scrollPath)
            return false;
    }
    return true;
}

QByteArray FixturePages::ogpPage(const QUrl &image)
{
    return QByteArrayLiteral("<!doctype html><html lang=\"ja\"><head><meta charset=\"utf-8\">"
                             "<title>Ostrel fixture page</title>"
                             "<meta name=\"description\" content=\"A page served for the self-check.\">"
                             "<meta property=\"og:title\" content=\"Ostrel fixture page\">"
                             "<meta property=\"og:description\" content=\"A page served for the self-check.\">"
                             "<meta property=\"og:image\" content=\"")
        + image.toEncoded()
        + QByteArrayLiteral("\"></head>"
                            "<body style=\"margin:0;background:#2F6FDE;color:#FFFFFF;font:28px sans-serif\">"
                            "<h1 style=\"margin:0;padding:40px\">Ostrel fixture page</h1>"
                            "<div style=\"height:400px;background:#F2B705\"></div></body></html>");
}

QByteArray FixturePages::ogpImage()
{
    QImage image(1200, 630, QImage::Format_RGB32);
    image.fill(QColor(0x2F, 0x6F, 0xDE));
    QPainter painter(&image);
    // Rows 420 to 629 are painted as a yellow band across the full width, below the blue field.
    painter.fillRect(QRect(0, 420, 1200, 210), QColor(0xF2, 0xB7, 0x05));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray FixturePages::scrollPage()
{
    return QByteArrayLiteral("<!doctype html><html lang=\"ja\"><head><meta charset=\"utf-8\">"
                             "<title>Ostrel scroll fixture</title></head>"
                             "<body style=\"margin:0;font:24px sans-serif\">"
                             "<h1 style=\"margin:0;padding:24px;background:#1D1D1D;color:#FFFFFF\">Scroll fixture</h1>"
                             "<div style=\"height:6000px;background:linear-gradient(#FFFFFF,#2F6FDE)\"></div>"
                             "</body></html>");
}

} // namespace ostrel::test

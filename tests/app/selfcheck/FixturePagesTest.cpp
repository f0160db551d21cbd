/*
 * Starts FixturePages and fetches each of its three paths with a raw blocking socket GET. It
 * checks the status, the og:image link back to the image path, the PNG's 1200×630 size and the
 * tall scroll page. A request for an unknown path must then give 404 and turn
 * onlyFixturePathsRequested false, and requests() must have counted each of the four paths once.
 */
#include "FixturePages.h"

#include <QImage>
#include <QTcpSocket>
#include <gtest/gtest.h>

using ostrel::test::FixturePages;

namespace {

// One plain GET on the calling thread, which blocks while the pages answer
// from theirs; the status line and the body, read up to the length the head
// gives (the server keeps the connection open).
std::pair<QByteArray, QByteArray> get(const FixturePages &pages, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(pages.url(path).port()));
    // If the connection times out, an empty pair comes back, so the caller's status checks fail
    // rather than hang.
    if (!socket.waitForConnected(30000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    const auto complete = [&reply] {
        const qsizetype head = reply.indexOf("\r\n\r\n");
        if (head < 0)
            return false;
        const QByteArray lengthField = "\r\nContent-Length: ";
        const qsizetype at = reply.left(head).indexOf(lengthField);
        if (at < 0)
            return false;
        const qsizetype from = at + lengthField.size();
        // The search includes the leading CRLF, so the header is found only after the status line
        // and only in this exact spelling. Example: with "Content-Length: 12" in the head, the
        // reply is complete once 12 bytes follow the blank line.
        const qsizetype length = reply.mid(from, reply.indexOf("\r\n", from) - from).toLongLong();
        return reply.size() - (head + 4) >= length;
    };
    // Stops once the body is complete, or when no data arrives within 30 s.
    while (!complete() && socket.waitForReadyRead(30000))
        reply += socket.readAll();
    const qsizetype head = reply.indexOf("\r\n\r\n");
    // The status line is everything before the first CRLF; with no blank line in the reply, the
    // body is empty.
    return {reply.left(reply.indexOf("\r\n")), head < 0 ? QByteArray() : reply.mid(head + 4)};
}

} // namespace

TEST(FixturePages, ServeTheirThreePagesFromTheirOwnThreadAndCountEveryPath)
{
    FixturePages pages;
    ASSERT_TRUE(pages.listening());
    const auto [ogpStatus, ogp] = get(pages, FixturePages::ogpPath);
    EXPECT_TRUE(ogpStatus.contains("200")) << ogpStatus.constData();
    EXPECT_TRUE(ogp.contains("og:image\" content=\"" + pages.url(FixturePages::imagePath).toEncoded() + "\""));
    const auto [imageStatus, png] = get(pages, FixturePages::imagePath);
    EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(1200, 630)) << imageStatus.constData();
    const auto [scrollStatus, scroll] = get(pages, FixturePages::scrollPath);
    EXPECT_TRUE(scroll.contains("height:6000px")) << scrollStatus.constData();
    EXPECT_TRUE(pages.onlyFixturePathsRequested());

    const auto [missingStatus, missing] = get(pages, "/favicon.ico");
    EXPECT_TRUE(missingStatus.contains("404")) << missingStatus.constData();
    EXPECT_FALSE(pages.onlyFixturePathsRequested());
    const QMap<QByteArray, int> counts = pages.requests();
    EXPECT_EQ(counts.value(FixturePages::ogpPath), 1);
    EXPECT_EQ(counts.value(FixturePages::imagePath), 1);
    EXPECT_EQ(counts.value(FixturePages::scrollPath), 1);
    EXPECT_EQ(counts.value("/favicon.ico"), 1);
}

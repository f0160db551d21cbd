/*
 * Drives NetworkArtworkFetcher against a LocalHttpServer and checks the image it hands back. The
 * cases cover downscaling, the byte limit, redirects, refused content, addresses the caller's
 * filter rejects, no cookies or credentials, and silence after a dropped handle. Routes are
 * registered on the server first. Then the fixture's fetch() starts one request, waits for its
 * callback and returns what was delivered. A null image stands for every kind of failure.
 */
#include "platform/linkmeta/NetworkArtworkFetcher.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::LocalHttpServer;
using test::waitUntil;

// Encodes a solid red width×height image as PNG bytes in memory, for routes to serve.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// done is set by the callback; image stays null when the fetch failed.
struct Outcome {
    bool done = false;
    QImage image;
};

class ArtworkFetchTest : public ::testing::Test {
public:
    // With no filter given, every URL is allowed. The handle is held until the wait ends, because
    // dropping it stops the callback. outcome is captured by reference, so the wait must finish
    // before this returns.
    Outcome fetch(const QByteArray &path, int timeLimitMs = NetworkArtworkFetcher::timeoutMs,
                  std::function<bool(const QUrl &)> allowed = {})
    {
        Outcome outcome;
        auto handle = fetcher.fetch(
            server.url(path), allowed ? allowed : [](const QUrl &) { return true; },
            [&outcome](QImage image) {
                outcome.done = true;
                outcome.image = std::move(image);
            },
            timeLimitMs);
        // Fails the test, naming the path, if no callback arrives within 30 seconds.
        EXPECT_TRUE(waitUntil([&] { return outcome.done; }, 30'000)) << path.constData();
        return outcome;
    }

    LocalHttpServer server;
    NetworkArtworkFetcher fetcher;
};

TEST_F(ArtworkFetchTest, aPictureIsDecodedToAtMostNineHundredSixtyPixels)
{
    // The route's last two fields are a reply delay in milliseconds and whether never to answer.
    // 1920×1000 comes back as 960×500: the width is capped at 960 and the aspect ratio kept.
    server.route("/og.png", {200, "image/png", png(1920, 1000), {}, 0, false});
    const Outcome outcome = fetch("/og.png");
    ASSERT_FALSE(outcome.image.isNull());
    EXPECT_EQ(outcome.image.width(), 960);
    EXPECT_EQ(outcome.image.height(), 500);
}

TEST_F(ArtworkFetchTest, twentyMebibytesAreDecodedAndOneByteMoreIsRefused)
{
    const QByteArray picture = png(40, 20);
    const qsizetype limit = NetworkArtworkFetcher::byteLimit;
    // Zero padding after a valid PNG makes /exact exactly byteLimit bytes. /over is one byte
    // longer and gets no picture, even though its PNG data is the same.
    server.route("/exact", {200, "image/png", picture + QByteArray(limit - picture.size(), '\0'), {}, 0, false});
    server.route("/over", {200, "image/png", picture + QByteArray(limit - picture.size() + 1, '\0'), {}, 0, false});
    EXPECT_FALSE(fetch("/exact").image.isNull());
    EXPECT_TRUE(fetch("/over").image.isNull());
}

TEST_F(ArtworkFetchTest, failuresGiveNoPicture)
{
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.port());
    server.route("/pic", {200, "image/png", png(10, 10), {}, 0, false});
    // /r1 → /r2 → /r3 → /pic is three redirects and succeeds; /r0 adds a fourth and fails.
    server.route("/r1", {302, "text/plain", {}, {{"Location", "/r2"}}, 0, false});
    server.route("/r2", {302, "text/plain", {}, {{"Location", "/r3"}}, 0, false});
    server.route("/r3", {302, "text/plain", {}, {{"Location", "/pic"}}, 0, false});
    server.route("/r0", {302, "text/plain", {}, {{"Location", "/r1"}}, 0, false});
    server.route("/toftp", {302, "text/plain", {}, {{"Location", "ftp://example.com/a.png"}}, 0, false});
    server.route("/empty404", {404, "image/png", {}, {}, 0, false});
    // A reply declared as SVG yields no picture.
    server.route("/svg", {200, "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", {}, 0, false});
    server.route("/never", {200, "image/png", {}, {}, 0, true});
    EXPECT_FALSE(fetch("/r1").image.isNull()); // three redirects
    EXPECT_TRUE(fetch("/r0").image.isNull()); // four
    EXPECT_TRUE(fetch("/toftp").image.isNull());
    EXPECT_TRUE(fetch("/empty404").image.isNull());
    EXPECT_TRUE(fetch("/svg").image.isNull());
    // /never does not answer, so the 300 ms limit must end the fetch with a null image.
    EXPECT_TRUE(fetch("/never", 300).image.isNull());
}

// The shell refuses local hosts for a page that is not itself on one: such a
// fetch, and a redirect to one, reach nothing.
TEST_F(ArtworkFetchTest, refusedAddressesAndRedirectsAreNeverRequested)
{
    // A second server that must never be contacted; the filter rejects its port, so the redirect
    // to it is refused before connecting.
    LocalHttpServer probe;
    server.route("/jump", {302, "text/plain", {}, {{"Location", probe.url("/pic").toEncoded()}}, 0, false});
    const auto notProbe = [&](const QUrl &url) { return url.port() != probe.port(); };
    EXPECT_TRUE(fetch("/jump", NetworkArtworkFetcher::timeoutMs, notProbe).image.isNull());
    // The first hop was requested; only the redirect target was refused.
    EXPECT_TRUE(server.received("/jump"));
    EXPECT_EQ(probe.connections(), 0);
    // A filter refusing everything stops even the first request.
    EXPECT_TRUE(fetch("/x", NetworkArtworkFetcher::timeoutMs, [](const QUrl &) { return false; }).image.isNull());
    EXPECT_FALSE(server.received("/x"));
}

TEST_F(ArtworkFetchTest, noCookieOrCredentialIsSent)
{
    // The server sets a cookie; had it been kept, the second request would carry it back.
    server.route("/a.png", {200, "image/png", png(4, 4), {{"Set-Cookie", "session=1; Path=/"}}, 0, false});
    fetch("/a.png");
    fetch("/a.png");
    ASSERT_EQ(server.requests().size(), 2);
    for (const auto &request : server.requests()) {
        EXPECT_FALSE(request.headers.contains("cookie"));
        EXPECT_FALSE(request.headers.contains("authorization"));
    }
}

TEST_F(ArtworkFetchTest, aDroppedFetchNeverCallsBack)
{
    server.route("/slow.png", {200, "image/png", png(4, 4), {}, 200, false});
    bool called = false;
    auto handle = fetcher.fetch(server.url("/slow.png"), {}, [&](QImage) { called = true; });
    // The handle is destroyed while the 200 ms reply is still pending.
    handle.reset();
    // A later fetch of the same slow picture is answered after the dropped one's reply was due.
    EXPECT_FALSE(fetch("/slow.png").image.isNull());
    EXPECT_FALSE(called);
}

} // namespace
} // namespace ostrel

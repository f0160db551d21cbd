/*
 * Tests WebPageSnapshot, which loads a web address into a QWebEngineView, takes a picture of the
 * page once it shows something, and keeps pictures in a small address cache. Its timers run on a
 * ManualScheduler, so the test moves time with advance (afterFinishMs after the load finishes,
 * watchdogMs for a run that never ends), while the page itself loads in real time and is awaited
 * with waitUntil. Pages come from a LocalHttpServer whose routes give status, content type, body
 * and headers, and a last flag that leaves the request unanswered; its request log shows what the
 * engine sent. Results are read through image(), error(), loading(), attempts(), webView() and
 * cacheOrder().
 */
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "app/views/webengine/WebPageSnapshot.h"
#include "doubles/ManualScheduler.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::LocalHttpServer;
using test::waitUntil;

// The error texts the snapshot is expected to report: refused for an address it will not load,
// blank for a page that showed nothing, timedOut at the watchdog, and failedBeforePage when no
// page arrived at all.
const QString refused = QStringLiteral("このURLはプレビューできません。");
const QString blank = QStringLiteral("ページの表示が準備できませんでした。リンクカードまたはブラウザで確認できます。");
const QString timedOut = QStringLiteral("ページの取得が時間内に完了しませんでした。");
const QString failedBeforePage = QStringLiteral("ページを取得できませんでした。ブラウザでは開ける場合があります。");

// Top half red and bottom half white across the viewport, so any frame of it has visible content.
const QByteArray splitPage = "<html><body style=\"margin:0\"><div style=\"height:50vh;background:#d01010\"></div>"
                             "<div style=\"height:50vh;background:#ffffff\"></div></body></html>";
// One colour over the whole page, so every frame of it counts as blank.
const QByteArray flatPage = "<html><body style=\"margin:0;background:#3366cc\"></body></html>";

TEST(PageSnapshotBlankTest, aPictureIsBlankWhenNoColourChannelSpansMoreThanTwentyLevels)
{
    const auto flat = [](QColor c) {
        QImage image(960, 600, QImage::Format_ARGB32);
        image.fill(c);
        return image;
    };
    const auto split = [](QColor a, QColor b) {
        QImage image(960, 600, QImage::Format_ARGB32);
        image.fill(a);
        QPainter(&image).fillRect(0, 300, 960, 300, b);
        return image;
    };
    // A null image has no content.
    EXPECT_FALSE(WebPageSnapshot::hasVisibleContent(QImage()));
    EXPECT_FALSE(WebPageSnapshot::hasVisibleContent(flat(Qt::white)));
    EXPECT_FALSE(WebPageSnapshot::hasVisibleContent(flat(Qt::black)));
    EXPECT_FALSE(WebPageSnapshot::hasVisibleContent(flat(QColor(0x33, 0x66, 0xcc))));
    // Every channel spans exactly 20 levels (100 to 120), so this is still blank; in the next line
    // red spans 21 levels (100 to 121) and the picture counts.
    EXPECT_FALSE(WebPageSnapshot::hasVisibleContent(split(QColor(100, 100, 100), QColor(120, 120, 120))));
    EXPECT_TRUE(WebPageSnapshot::hasVisibleContent(split(QColor(100, 100, 100), QColor(121, 100, 100))));
    EXPECT_TRUE(WebPageSnapshot::hasVisibleContent(split(Qt::white, Qt::black)));
    // A mark of a few pixels on white survives the reduction.
    QImage mark = flat(Qt::white);
    // A 60 by 40 black block covers a small share of the 960 by 600 picture, yet must still count.
    QPainter(&mark).fillRect(100, 100, 60, 40, Qt::black);
    EXPECT_TRUE(WebPageSnapshot::hasVisibleContent(mark));
}

// Each test gets its own server, scheduler and snapshot; snapshot is declared after scheduler, so
// members are built in that order and the scheduler exists when the snapshot takes it.
class PageSnapshotTest : public ::testing::Test {
public:
    // Loads the address and waits (in real time) for its page to be loaded
    // and, for a page with something to see, for its first frame.
    bool loadPage(const QUrl &url, bool visible = true)
    {
        snapshot.load(url);
        // No view means load answered at once, by refusing or from the cache, so there is no page
        // to wait for.
        if (!snapshot.webView())
            return false;
        QSignalSpy finished(snapshot.webView(), &QWebEngineView::loadFinished);
        if (!waitUntil([&] { return finished.count() > 0; }, 30'000))
            return false;
        // Callers pass false for pages with nothing to see, where waiting for a frame with content
        // would only time out.
        if (!visible)
            return true;
        // The first frame is drawn: a busy machine can take long for it.
        return waitUntil(
            [&] {
                // Grabs the view itself rather than reading the snapshot's picture, so this waits
                // only for the engine to draw and leaves the capture to the scheduled step.
                const QImage frame = snapshot.webView()->grab().toImage();
                return WebPageSnapshot::hasVisibleContent(frame);
            },
            30'000);
    }

    LocalHttpServer server;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    WebPageSnapshot snapshot{scheduler};
};

TEST_F(PageSnapshotTest, addressesThatAreNotWebAddressesAreRefusedWithoutAPage)
{
    // None of these is an http or https address without credentials: another scheme, no scheme, a
    // user name or password, a local file, a script.
    for (const char *text : {"ftp://example.com/a", "example.com", "https://user@example.com/",
                             "https://user:pw@example.com/", "file:///etc/hosts", "javascript:alert(1)"}) {
        snapshot.load(QUrl(QString::fromLatin1(text)));
        EXPECT_EQ(snapshot.error(), refused) << text;
        EXPECT_FALSE(snapshot.loading()) << text;
        // A refused address never gets a view.
        EXPECT_EQ(snapshot.webView(), nullptr) << text;
    }
}

TEST_F(PageSnapshotTest, aRenderedPageBecomesThePictureAndIsAnsweredFromTheCacheNextTime)
{
    server.route("/page", {200, "text/html", splitPage, {}, 0, false});
    ASSERT_TRUE(loadPage(server.url("/page")));
    // The page has loaded but the snapshot is still busy: its capture runs only when the scheduler
    // is advanced by afterFinishMs.
    EXPECT_TRUE(snapshot.loading());
    scheduler->advance(WebPageSnapshot::afterFinishMs);
    ASSERT_FALSE(snapshot.image().isNull()) << snapshot.error().value_or(QString()).toStdString();
    EXPECT_EQ(snapshot.image().width(), 960);
    EXPECT_FALSE(snapshot.loading());
    EXPECT_FALSE(snapshot.error());
    // The view is gone once the picture is taken.
    EXPECT_EQ(snapshot.webView(), nullptr);
    // Again: at once, without a page.
    const int requests = int(server.requests().size());
    snapshot.load(server.url("/page"));
    EXPECT_FALSE(snapshot.image().isNull());
    EXPECT_FALSE(snapshot.loading());
    EXPECT_EQ(snapshot.webView(), nullptr);
    EXPECT_EQ(server.requests().size(), requests);
}

TEST_F(PageSnapshotTest, aFlatPageGivesUpAfterTheFifthPicture)
{
    server.route("/flat", {200, "text/html", flatPage, {}, 0, false});
    server.route("/empty404", {404, "text/html", {}, {}, 0, false});
    for (const char *path : {"/flat", "/empty404"}) {
        // A flat page never draws visible content, so only loadFinished is awaited.
        ASSERT_TRUE(loadPage(server.url(path), false)) << path;
        int elapsed = 0;
        // Time moves 100 ms at a time and stops short of the watchdog, so the blank error must
        // come from running out of attempts; attempts() must never pass maxAttempts on the way.
        while (snapshot.loading() && elapsed < WebPageSnapshot::watchdogMs - 100) {
            scheduler->advance(100);
            elapsed += 100;
            EXPECT_LE(snapshot.attempts(), WebPageSnapshot::maxAttempts);
        }
        // The empty 404 is an empty page that showed: blank, like the flat one.
        EXPECT_EQ(snapshot.error(), blank) << path;
        EXPECT_TRUE(snapshot.image().isNull()) << path;
        // A blank result is not put in the cache.
        EXPECT_TRUE(snapshot.cacheOrder().isEmpty()) << path;
    }
}

// A page that came with an HTTP error status is still the page: its picture.
TEST_F(PageSnapshotTest, anErrorStatusWithAPageGivesItsPicture)
{
    server.route("/missing", {404, "text/html", splitPage, {}, 0, false});
    server.route("/broken", {500, "text/html", splitPage, {}, 0, false});
    server.route("/forbidden", {403, "text/html", splitPage, {}, 0, false});
    for (const char *path : {"/missing", "/broken", "/forbidden"}) {
        ASSERT_TRUE(loadPage(server.url(path))) << path;
        scheduler->advance(WebPageSnapshot::afterFinishMs);
        // Here the end of loading is awaited in real time after the scheduled step, not read at
        // once.
        ASSERT_TRUE(waitUntil([&] { return !snapshot.loading(); }, 10'000)) << path;
        EXPECT_FALSE(snapshot.image().isNull()) << path << ": " << snapshot.error().value_or(QString()).toStdString();
        EXPECT_FALSE(snapshot.error()) << path;
    }
}

// An address that never gave a page (no such host, nothing listening) fails
// before any page, even though the engine reports its progress as complete
// before the failure.
TEST_F(PageSnapshotTest, anAddressThatCannotBeReachedFailsBeforeAnyPage)
{
    // Listens on a free local port and then closes it, so the address points at a port where
    // nothing listens.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl refusing(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    // Names under .invalid never resolve (and the tests resolve none at all).
    for (const QUrl &url : {QUrl(QStringLiteral("http://preview.invalid/")), refusing}) {
        snapshot.load(url);
        ASSERT_TRUE(waitUntil([&] { return !snapshot.loading(); }, 30'000)) << url.toString().toStdString();
        EXPECT_EQ(snapshot.error(), failedBeforePage) << url.toString().toStdString();
        EXPECT_TRUE(snapshot.image().isNull());
        // No attempt at a picture is counted, because no page ever came.
        EXPECT_EQ(snapshot.attempts(), 0);
    }
}

// Every run has a store of its own: a cookie or stored item of one page is
// not there for the next.
TEST_F(PageSnapshotTest, nothingAPageStoredReachesTheNextRun)
{
    // The /set page stores an item in localStorage, and its response also sets a cookie.
    server.route("/set",
                 {200,
                  "text/html",
                  splitPage + "<script>localStorage.setItem('kept', 'yes');</script>",
                  {{"Set-Cookie", "session=one; Path=/; Max-Age=3600"}},
                  0,
                  false});
    // /check reports what it finds by requesting /stored with the kept item, or "none", in the
    // query.
    server.route(
        "/check",
        {200,
         "text/html",
         splitPage + "<script>new Image().src = '/stored?' + (localStorage.getItem('kept') || 'none');</script>",
         {},
         0,
         false});
    server.route("/stored", {200, "text/plain", "", {}, 0, false});
    ASSERT_TRUE(loadPage(server.url("/set")));
    ASSERT_TRUE(loadPage(server.url("/check")));
    // Either answer ends the wait, so a kept item fails the next check instead of timing out.
    ASSERT_TRUE(waitUntil([&] { return server.received("/stored?none") || server.received("/stored?yes"); }, 30'000));
    EXPECT_TRUE(server.received("/stored?none"));
    // No request from either run may send a cookie back.
    for (const auto &request : server.requests())
        EXPECT_FALSE(request.headers.contains("cookie")) << request.path.toStdString();
}

TEST_F(PageSnapshotTest, aPageThatNeverAnswersEndsAtTheWatchdog)
{
    server.route("/never", {200, "text/html", {}, {}, 0, true});
    snapshot.load(server.url("/never"));
    // Waits until the request reaches the server, so the run is under way before time moves.
    ASSERT_TRUE(waitUntil([&] { return server.received("/never"); }, 30'000));
    // One millisecond short of watchdogMs the run still loads; the last millisecond ends it with
    // timedOut.
    scheduler->advance(WebPageSnapshot::watchdogMs - 1);
    EXPECT_TRUE(snapshot.loading());
    scheduler->advance(1);
    EXPECT_FALSE(snapshot.loading());
    EXPECT_EQ(snapshot.error(), timedOut);
}

TEST_F(PageSnapshotTest, aCancelledOrReplacedRunPublishesNothingLater)
{
    server.route("/page", {200, "text/html", splitPage, {}, 0, false});
    server.route("/never", {200, "text/html", {}, {}, 0, true});
    ASSERT_TRUE(loadPage(server.url("/page")));
    // Cancelled after the page loaded but before the scheduled capture; advancing past the
    // watchdog then shows no pending step publishes a picture or an error.
    snapshot.cancel();
    scheduler->advance(WebPageSnapshot::watchdogMs);
    EXPECT_TRUE(snapshot.image().isNull());
    EXPECT_FALSE(snapshot.error());
    EXPECT_FALSE(snapshot.loading());
    // Replaced: the first page's picture never shows while the second runs.
    ASSERT_TRUE(loadPage(server.url("/page?again")));
    // The second load replaces the first before its capture: advancing by afterFinishMs must not
    // publish the first page, and the new run stays loading.
    snapshot.load(server.url("/never"));
    scheduler->advance(WebPageSnapshot::afterFinishMs);
    EXPECT_TRUE(snapshot.image().isNull());
    EXPECT_TRUE(snapshot.loading());
}

TEST_F(PageSnapshotTest, theCacheKeepsTheFirstInsertedEightAddresses)
{
    server.route("/page", {200, "text/html", splitPage, {}, 0, false});
    // Nine different addresses, each a different query on the same route.
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(loadPage(server.url("/page?n=" + QByteArray::number(i)))) << i;
        scheduler->advance(WebPageSnapshot::afterFinishMs);
        ASSERT_FALSE(snapshot.image().isNull()) << i;
        // After n=0, n=1 and n=2 are stored, loading n=0 again is answered from the cache.
        if (i == 2) {
            // A hit does not move the address.
            snapshot.load(server.url("/page?n=0"));
            EXPECT_FALSE(snapshot.image().isNull());
        }
    }
    ASSERT_EQ(snapshot.cacheOrder().size(), 8);
    // After nine inserts n=0 was dropped despite its later hit, so entries leave in the order they
    // were inserted and n=1 is now the oldest.
    EXPECT_EQ(snapshot.cacheOrder().first(), server.url("/page?n=1"));
    // n=0 is no longer cached, so it starts a real load with a view.
    snapshot.load(server.url("/page?n=0"));
    EXPECT_TRUE(snapshot.loading());
    EXPECT_NE(snapshot.webView(), nullptr);
    snapshot.cancel();
    snapshot.clearCache();
    // clearCache leaves the order list empty.
    EXPECT_TRUE(snapshot.cacheOrder().isEmpty());
}

TEST_F(PageSnapshotTest, anAuthenticationChallengeGetsNoCredentialAndADownloadFailsTheRun)
{
    // A 401 with a Basic challenge and an empty body.
    server.route("/private", {401, "text/html", {}, {{"WWW-Authenticate", "Basic realm=\"x\""}}, 0, false});
    server.route("/file", {200, "application/zip", QByteArray(64, 'z'), {}, 0, false});
    snapshot.load(server.url("/private"));
    ASSERT_NE(snapshot.webView(), nullptr);
    bool loadEnded = false;
    // Connected to the page's own loadFinished, to know when the engine is done with the
    // challenge.
    QObject::connect(snapshot.webView()->page(), &QWebEnginePage::loadFinished, [&] { loadEnded = true; });
    ASSERT_TRUE(waitUntil([&] { return server.received("/private"); }, 30'000));
    // A retry with a credential would come before the page's load ends.
    ASSERT_TRUE(waitUntil([&] { return loadEnded; }, 30'000));
    // No request carried an Authorization header, so the challenge got no credential.
    for (const auto &request : server.requests())
        EXPECT_FALSE(request.headers.contains("authorization"));
    // A zip body is a download, not a page; the run fails with the same text as failedBeforePage.
    snapshot.load(server.url("/file"));
    ASSERT_TRUE(waitUntil([&] { return !snapshot.loading(); }, 30'000));
    EXPECT_EQ(snapshot.error(), QStringLiteral("ページを取得できませんでした。ブラウザでは開ける場合があります。"));
}

} // namespace
} // namespace ostrel

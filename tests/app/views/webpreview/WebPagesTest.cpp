/*
 * Loads real pages in the web engine to check what the SVG and live page views reach and how they
 * report. A LocalHttpServer serves routes set by each test and records connections and requests,
 * so a test can assert that nothing beyond the page itself was asked for. waitUntil polls under a
 * time limit while the engine runs. SVG markup goes through SVGPageView, or through a LockedPage
 * in svg mode at an address that WebContent::publish hands out and release takes back. Live pages
 * go through LivePageView, whose status moves from loading to ready or failed, and whose time
 * limit runs on a ManualScheduler that only moves when advanced.
 */
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "app/views/webengine/LivePageView.h"
#include "app/views/webengine/SVGPageView.h"
#include "app/views/webengine/WebContent.h"
#include "app/views/webengine/WebPageSnapshot.h"
#include "doubles/ManualScheduler.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::LocalHttpServer;
using test::waitUntil;

// Lets the engine run for a while (pages load and run their scripts).
void settle(int ms)
{
    // The condition never holds, so waitUntil keeps the event loop running for the full ms.
    waitUntil([] { return false; }, ms);
}

// Each way out uses its own path (CSS imports, one with an escaped spelling, a background, a
// stylesheet link, an image, an iframe, SVG image and paint references, a form post and a script
// fetch), so a request that got through would show which one it was.
QByteArray probeCorpus(const LocalHttpServer &probe)
{
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(probe.port());
    return "<style>@import url(\"" + base
        + "/import\");"
          "@import '\\68ttp://127.0.0.1:"
        + QByteArray::number(probe.port())
        + "/escaped';"
          "body{background:url("
        + base
        + "/background)}</style>"
          "<link rel=\"stylesheet\" href=\""
        + base
        + "/link\">"
          "<img src=\""
        + base
        + "/img\">"
          "<iframe src=\""
        + base
        + "/frame\"></iframe>"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
          "<image href=\""
        + base
        + "/svgimage\" width=\"10\" height=\"10\"/>"
          "<rect width=\"40\" height=\"40\" fill=\"url("
        + base
        + "/paint#p)\"/></svg>"
          "<form id=\"f\" method=\"post\" action=\""
        + base
        + "/form\"></form>"
          "<script>fetch('"
        + base + "/script');</script>";
}

// The description pads the markup past 3 MiB, so the load shows that the view serves the document
// from its own address rather than setting it as a string.
TEST(SVGPage, aDocumentOfThreeMebibytesRenders)
{
    SVGPreview document;
    document.markup = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"120\">"
                                     "<rect width=\"120\" height=\"120\" fill=\"#ff0000\"/><desc>")
        + QString(3 * 1024 * 1024, QLatin1Char('a')) + QStringLiteral("</desc></svg>");
    SVGPageView view;
    view.resize(200, 200);
    view.show();
    QSignalSpy finished(view.webView(), &QWebEngineView::loadFinished);
    view.setDocument(document);
    // Loading is capped at 30 s so that a stalled engine fails the test instead of hanging it.
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 30'000));
    EXPECT_TRUE(finished.first().first().toBool());
    // The web view ends up at the very address the view reports.
    EXPECT_EQ(view.webView()->url(), view.address());
    // The page holds the whole document (a page set as a string stops at 2 MB).
    QString html;
    bool got = false;
    // toHtml answers asynchronously; the callback sets got, which the wait below polls.
    view.webView()->page()->toHtml([&](const QString &text) {
        html = text;
        got = true;
    });
    ASSERT_TRUE(waitUntil([&] { return got; }, 10'000));
    EXPECT_GT(html.size(), 3 * 1024 * 1024);
    EXPECT_TRUE(html.contains(QStringLiteral("#ff0000")));
}

// Only the markup decides whether the view loads again: a new dimensions text and simplified flag
// keep one load and the same address, while a single changed attribute in the markup gives a
// second load at a new address.
TEST(SVGPage, theSameMarkupIsNotLoadedAgain)
{
    SVGPreview document;
    document.markup = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><circle r=\"4\"/></svg>");
    document.dimensions = QStringLiteral("ベクター画像");
    SVGPageView view;
    view.setDocument(document);
    const QUrl first = view.address();
    document.dimensions = QStringLiteral("4 × 4 · SVG");
    document.simplified = true;
    view.setDocument(document);
    EXPECT_EQ(view.loads(), 1);
    EXPECT_EQ(view.address(), first);
    document.markup.replace(QStringLiteral("r=\"4\""), QStringLiteral("r=\"5\""));
    view.setDocument(document);
    EXPECT_EQ(view.loads(), 2);
    EXPECT_NE(view.address(), first);
}

// Our page alone: even a page without the preview's content security policy
// reaches nothing but itself.
TEST(SVGPage, reachesNothingButThePageItself)
{
    LocalHttpServer probe;
    // publish serves these bytes at an address of the app's own scheme; the release at the end
    // takes it back.
    const QUrl address = WebContent::publish("<!doctype html><html><body>" + probeCorpus(probe) + "</body></html>");
    // The second argument is the page's own address, which the test expects to be all it may
    // reach.
    LockedPage page(LockedPage::Mode::svg, address);
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(address);
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 30'000));
    EXPECT_TRUE(finished.first().first().toBool());
    // Scripts are off in the SVG page: a form is submitted from our side.
    page.runJavaScript(QStringLiteral("document.getElementById('f').submit()"), QWebEngineScript::ApplicationWorld);
    // Gives a late request 1.5 s to arrive before the probe's connections are counted.
    settle(1500);
    EXPECT_EQ(probe.connections(), 0);
    // The form post did not navigate the page away from its own address.
    EXPECT_EQ(page.url(), address);
    WebContent::release(address);
}

// The preview page as shown, with markup that reaches out every way CSS and
// SVG allow (as if it had passed the sanitiser): nothing reaches the probe.
TEST(SVGPage, thePreviewPageReachesNothingOutside)
{
    LocalHttpServer probe;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(probe.port());
    SVGPreview document;
    // %1 is the probe's base address and %2 its port; each path names the CSS or SVG feature that
    // would have made the request.
    document.markup = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"60\">"
                                     "<style>@import url(\"%1/import\");"
                                     "@import '\\68 ttp://127.0.0.1:%2/escaped';"
                                     "@font-face{font-family:x;src:url(%1/font)}"
                                     "rect{fill:url(%1/paint#p);filter:url(%1/filter#f)}"
                                     "svg{background:url('%1/background')}</style>"
                                     "<image href=\"%1/image\" width=\"10\" height=\"10\"/>"
                                     "<use href=\"%1/use#x\"/>"
                                     "<rect width=\"60\" height=\"60\" style=\"cursor:url(%1/cursor),auto\"/>"
                                     "<text font-family=\"x\">t</text></svg>")
                          .arg(base)
                          .arg(probe.port());
    SVGPageView view;
    view.resize(100, 100);
    view.show();
    QSignalSpy finished(view.webView(), &QWebEngineView::loadFinished);
    view.setDocument(document);
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 30'000));
    EXPECT_TRUE(finished.first().first().toBool());
    settle(1500);
    EXPECT_EQ(probe.connections(), 0);
}

// Appending to the path gives an address of the same scheme with nothing published behind it;
// loading it must fail rather than serve the published page.
TEST(SVGPage, anotherAddressOfOurSchemeIsNotServed)
{
    const QUrl address = WebContent::publish("<p>one</p>");
    QUrl other = address;
    other.setPath(address.path() + QStringLiteral("x"));
    LockedPage page(LockedPage::Mode::svg, other);
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(other);
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 30'000));
    EXPECT_FALSE(finished.first().first().toBool());
    WebContent::release(address);
}

// Each test gets a fresh server and a scheduler whose time moves only on advance, so the time
// limit is driven by hand.
class LivePage : public ::testing::Test {
public:
    // Returns the status once it leaves loading, or loading itself if ms runs out first.
    LivePageStatus loadAndWait(LivePageView &view, int ms = 30'000)
    {
        waitUntil([&] { return view.status() != LivePageStatus::loading; }, ms);
        return view.status();
    }

    LocalHttpServer server;
    ManualScheduler scheduler;
};

TEST_F(LivePage, aPageThatLoadsIsReadyAndAnAttachmentFails)
{
    server.route("/page", {200, "text/html", "<p>hello</p>", {}, 0, false});
    // The disposition is in upper case and the page still has to fail, so the header check cannot
    // depend on case.
    server.route("/download",
                 {200, "text/plain", "secret", {{"Content-Disposition", "ATTACHMENT; filename=a.txt"}}, 0, false});
    // A body served as application/zip is not shown as a page and also ends as failed.
    server.route("/archive", {200, "application/zip", QByteArray("PK\x03\x04", 4) + QByteArray(64, 'z'), {}, 0, false});
    LivePageView page(server.url("/page"), scheduler);
    EXPECT_EQ(loadAndWait(page), LivePageStatus::ready);
    // Each address gets a view of its own, destroyed at the end of its turn.
    for (const char *path : {"/download", "/archive"}) {
        LivePageView other(server.url(path), scheduler);
        EXPECT_EQ(loadAndWait(other), LivePageStatus::failed) << path;
    }
}

// A page that came with an HTTP error status shows: it is ready, not failed;
// only an address that gave no page (no such host, nothing listening) fails.
TEST_F(LivePage, anErrorStatusWithAPageIsReadyAndAnUnreachableAddressFails)
{
    server.route("/missing", {404, "text/html", "<p>not here</p>", {}, 0, false});
    // Even a 404 with an empty body counts as ready, because an answer came back.
    server.route("/empty", {404, "text/html", {}, {}, 0, false});
    server.route("/broken", {503, "text/html", "<p>later</p>", {}, 0, false});
    for (const char *path : {"/missing", "/empty", "/broken"}) {
        LivePageView page(server.url(path), scheduler);
        EXPECT_EQ(loadAndWait(page), LivePageStatus::ready) << path;
    }
    // Listening and then closing gives a local port with no listener, so a connection there is
    // refused; the .invalid host never resolves.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl refusing(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    for (const QUrl &url : {QUrl(QStringLiteral("http://preview.invalid/")), refusing}) {
        LivePageView page(url, scheduler);
        EXPECT_EQ(loadAndWait(page), LivePageStatus::failed) << url.toString().toStdString();
    }
}

// Each live page has a store of its own: a cookie or stored item of one is
// not there for the next, nor for a page snapshot.
TEST_F(LivePage, nothingAPageStoredReachesTheNextPage)
{
    // /set leaves both a cookie and a localStorage item behind.
    server.route("/set",
                 {200,
                  "text/html",
                  "<p>set</p><script>localStorage.setItem('kept', 'yes');</script>",
                  {{"Set-Cookie", "session=one; Path=/; Max-Age=3600"}},
                  0,
                  false});
    // /check reports through the path of an image request whether the stored item is there.
    server.route(
        "/check",
        {200,
         "text/html",
         "<p>check</p><script>new Image().src = '/stored?' + (localStorage.getItem('kept') || 'none');</script>",
         {},
         0,
         false});
    server.route("/stored", {200, "text/plain", "", {}, 0, false});
    {
        LivePageView page(server.url("/set"), scheduler);
        ASSERT_EQ(loadAndWait(page), LivePageStatus::ready);
    }
    {
        LivePageView page(server.url("/check"), scheduler);
        ASSERT_EQ(loadAndWait(page), LivePageStatus::ready);
        // The test waits for either report, then requires the one that says the item was missing.
        ASSERT_TRUE(waitUntil([&] { return server.received("/stored?none") || server.received("/stored?yes"); }));
        EXPECT_TRUE(server.received("/stored?none"));
    }
    // A snapshot with its own scheduler loads /check as well; its request may not carry the cookie
    // either.
    WebPageSnapshot snapshot(std::make_shared<ManualScheduler>());
    snapshot.load(server.url("/check?snapshot"));
    ASSERT_TRUE(waitUntil([&] { return server.received("/check?snapshot"); }, 30'000));
    // No request across the three loads sent a cookie header.
    for (const auto &request : server.requests())
        EXPECT_FALSE(request.headers.contains("cookie")) << request.path.toStdString();
}

TEST_F(LivePage, aPageThatNeverAnswersIsStoppedAtTwentySeconds)
{
    server.route("/never", {200, "text/html", {}, {}, 0, true});
    LivePageView page(server.url("/never"), scheduler);
    ASSERT_TRUE(waitUntil([&] { return server.received("/never"); }, 30'000));
    // One millisecond short of the limit the page is still loading; the last millisecond fails it,
    // so the limit is exact.
    scheduler.advance(LivePageView::timeLimitMs - 1);
    EXPECT_EQ(page.status(), LivePageStatus::loading);
    scheduler.advance(1);
    EXPECT_EQ(page.status(), LivePageStatus::failed);
}

TEST_F(LivePage, aPageReadyInTimeIsNotFailedByTheLimit)
{
    server.route("/page", {200, "text/html", "<p>hello</p>", {}, 0, false});
    LivePageView page(server.url("/page"), scheduler);
    ASSERT_EQ(loadAndWait(page), LivePageStatus::ready);
    // Advancing past the limit after the page is ready changes nothing: the limit fails only a
    // page that is still loading.
    scheduler.advance(LivePageView::timeLimitMs);
    EXPECT_EQ(page.status(), LivePageStatus::ready);
}

TEST_F(LivePage, linksFormsWindowsAndDialogsLeadNowhere)
{
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.port());
    // The script tries every way out: three dialogs, a popup, a POST fetch, then after 100 ms
    // clicks on both links and submits of both forms.
    server.route("/page",
                 {200,
                  "text/html",
                  "<a id=\"l\" href=\"/clicked\">l</a><a id=\"b\" target=\"_blank\" href=\"/blank\">b</a>"
                  "<form id=\"f\" method=\"post\" action=\"/posted\"><input name=\"q\" value=\"1\"></form>"
                  "<form id=\"g\" method=\"get\" action=\"/got\"><input name=\"q\" value=\"1\"></form>"
                  "<script>alert('x'); confirm('y'); prompt('z');"
                  "new Image().src='/after-dialogs';"
                  "window.open('/popup');"
                  "fetch('/fetched', {method: 'POST', body: 'x'});"
                  "setTimeout(() => { document.getElementById('l').click(); document.getElementById('b').click();"
                  " document.getElementById('f').submit(); document.getElementById('g').submit(); }, 100);"
                  "</script>",
                  {},
                  0,
                  false});
    LivePageView page(server.url("/page"), scheduler);
    ASSERT_EQ(loadAndWait(page), LivePageStatus::ready);
    // The dialogs did not block the script.
    ASSERT_TRUE(waitUntil([&] { return server.received("/after-dialogs"); }, 10'000));
    // Leaves time for the delayed clicks and submits before the check.
    settle(1500);
    // None of the six paths reached the server, and the view stayed ready at /page.
    for (const char *path : {"/clicked", "/blank", "/posted", "/got", "/popup", "/fetched"})
        EXPECT_FALSE(server.received(path)) << path;
    EXPECT_EQ(page.webView()->url(), server.url("/page"));
    EXPECT_EQ(page.status(), LivePageStatus::ready);
}

TEST_F(LivePage, anAuthenticationChallengeGetsNoCredential)
{
    // A 401 with a Basic challenge: the check is that no request answered it with credentials.
    server.route("/private", {401, "text/html", "<p>no</p>", {{"WWW-Authenticate", "Basic realm=\"x\""}}, 0, false});
    LivePageView page(server.url("/private"), scheduler);
    // The status is not checked; only the headers of the requests matter here.
    loadAndWait(page);
    settle(500);
    ASSERT_TRUE(server.received("/private"));
    for (const auto &request : server.requests())
        EXPECT_FALSE(request.headers.contains("authorization"));
}

// Local hosts are reached only from a page that is itself on one.
TEST_F(LivePage, aLocalHostIsReachedOnlyFromALocalPage)
{
    server.route("/page", {200, "text/html", "<p>x</p>", {}, 0, false});
    {
        // A page whose own address is public: loading the local server from it fails, and no
        // request arrives.
        LockedPage fromPublic(LockedPage::Mode::live, QUrl(QStringLiteral("https://example.com/")));
        QSignalSpy finished(&fromPublic, &QWebEnginePage::loadFinished);
        fromPublic.load(server.url("/page"));
        ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 30'000));
        EXPECT_FALSE(finished.first().first().toBool());
        EXPECT_FALSE(server.received("/page"));
    }
    // The same load from a page whose own address is on the local server succeeds.
    LockedPage fromLocal(LockedPage::Mode::live, server.url("/page"));
    QSignalSpy finished(&fromLocal, &QWebEnginePage::loadFinished);
    fromLocal.load(server.url("/page"));
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 30'000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_TRUE(server.received("/page"));
}

} // namespace
} // namespace ostrel

namespace ostrel {
namespace {

// Ten references per level to the level below, eight levels: 10^8 copies if the
// renderer expanded them all.
QString useBomb(int levels)
{
    // Level n holds ten use elements of level n - 1 at x = 0 to 9, and the last use draws the top
    // level; with levels = 2 that is 10 × 10 = 100 copies of the level 0 rectangle.
    QString markup = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" height=\"200\">"
                                    "<defs><g id=\"l0\"><rect width=\"2\" height=\"2\" fill=\"#c00\"/></g>");
    for (int level = 1; level <= levels; ++level) {
        markup += QStringLiteral("<g id=\"l%1\">").arg(level);
        for (int i = 0; i < 10; ++i)
            markup += QStringLiteral("<use href=\"#l%1\" x=\"%2\"/>").arg(level - 1).arg(i);
        markup += QStringLiteral("</g>");
    }
    markup += QStringLiteral("</defs><use href=\"#l%1\"/></svg>").arg(levels);
    return markup;
}

TEST(SVGPage, aDocumentOfNestedReferencesDoesNotStallTheRenderer)
{
    // parse must accept the nested markup for the test to reach the renderer at all.
    const auto document = SVGPreview::parse(useBomb(8));
    ASSERT_TRUE(document.has_value());
    SVGPageView view;
    view.resize(300, 300);
    view.show();
    QSignalSpy finished(view.webView(), &QWebEngineView::loadFinished);
    view.setDocument(*document);
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }, 30'000));
    // A short pause lets rendering start before the renderer is probed.
    settle(300);
    // The renderer answers within 2 s (a renderer busy expanding copies would not).
    bool answered = false;
    QElapsedTimer timer;
    // The timer only feeds the failure message.
    timer.start();
    view.webView()->page()->toHtml([&](const QString &) { answered = true; });
    EXPECT_TRUE(waitUntil([&] { return answered; }, 2'000)) << timer.elapsed() << " ms";
}

} // namespace
} // namespace ostrel

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace ostrel {
namespace {

TEST_F(LivePage, aPageScriptCannotWriteTheClipboard)
{
    // The clipboard starts with a known text, which the page must leave unchanged.
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    // The script copies through a selection with execCommand and through the async clipboard API,
    // then does the same from a fresh iframe, requests /tried, and repeats all of it on mousedown
    // and click.
    server.route("/copy",
                 {200,
                  "text/html",
                  "<body style=\"margin:0\"><div id=\"t\" style=\"width:100vw;height:100vh\">leak</div><script>"
                  "function leak() {"
                  " const r = document.createRange(); r.selectNodeContents(document.getElementById('t'));"
                  " getSelection().removeAllRanges(); getSelection().addRange(r);"
                  " document.execCommand('copy');"
                  " if (navigator.clipboard) navigator.clipboard.writeText('leak').catch(() => {});"
                  // A fresh frame's own document and clipboard.
                  " const f = document.createElement('iframe'); document.body.appendChild(f);"
                  " const d = f.contentDocument; d.body.textContent = 'leak2';"
                  " const s = d.createRange(); s.selectNodeContents(d.body);"
                  " f.contentWindow.getSelection().removeAllRanges(); f.contentWindow.getSelection().addRange(s);"
                  " try { d.execCommand('copy'); } catch (e) {}"
                  " try { f.contentWindow.navigator.clipboard.writeText('leak3').catch(() => {}); } catch (e) {}"
                  " new Image().src = '/tried'; }"
                  "leak(); document.addEventListener('mousedown', leak); document.addEventListener('click', leak);"
                  "</script></body>",
                  {},
                  0,
                  false});
    LivePageView page(server.url("/copy"), scheduler);
    page.resize(400, 300);
    page.show();
    ASSERT_EQ(loadAndWait(page), LivePageStatus::ready);
    // /tried shows that the script ran past every copy attempt.
    ASSERT_TRUE(waitUntil([&] { return server.received("/tried"); }, 10'000));
    // A click gives the page a user gesture as well.
    QWidget *target = page.webView()->focusProxy() ? page.webView()->focusProxy() : page.webView();
    // (50, 50) lies inside the div that fills the viewport.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(50, 50));
    settle(1000);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
}

} // namespace
} // namespace ostrel

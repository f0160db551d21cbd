#include "app/views/webengine/WebsitePreview.h"
#include "WebsitePreviewFixture.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "app/views/webengine/WebPreviewInstall.h"
#include "doubles/RecordingUrlOpener.h"
#include "fixtures/AppModelFixture.h"
#include "fixtures/PreviewModelOf.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Which page area shows, by preference, form, pin and pointer.
TEST_F(WebsitePreviewTest, thePageLoadsOnlyWhenThePreferenceAndTheUserAllowIt)
{
    using LP = Preferences::LinkPreview;
    const struct {
        LP preference;
        bool inlineForm;
        bool pinned;
        bool pointer;
        bool live;
        const char *title; // the empty state otherwise
    } cases[] = {
        {LP::off, false, true, true, false, "Webプレビューはオフです"},
        {LP::off, true, false, false, false, "Webプレビューはオフです"},
        {LP::automatic, true, false, false, true, ""},
        {LP::automatic, false, false, false, true, ""},
        {LP::manual, true, true, true, false, "Webページ"},
        {LP::manual, false, false, false, false, "Webページ"},
        {LP::manual, false, true, false, true, ""},
        {LP::manual, false, false, true, true, ""},
    };
    for (const auto &c : cases) {
        setLinkPreview(c.preference);
        model->previewState().setPreviewPinned(c.pinned);
        model->previewState().setPreviewPointerActive(c.pointer);
        const auto preview = make(QStringLiteral("http://127.0.0.1:9/"), c.inlineForm);
        const std::string label = std::to_string(int(c.preference)) + (c.inlineForm ? " inline" : " card")
            + (c.pinned ? " pinned" : "") + (c.pointer ? " pointer" : "");
        EXPECT_EQ(preview->livePage() != nullptr, c.live) << label;
        if (!c.live) {
            EXPECT_EQ(titles(*preview), QStringList{QString::fromUtf8(c.title)}) << label;
        }
    }
}

TEST_F(WebsitePreviewTest, thePointerLeavingDropsThePageAndComingBackLoadsAFreshOne)
{
    model->previewState().setPreviewPointerActive(true);
    const auto preview = make(QStringLiteral("http://127.0.0.1:9/"), false);
    QPointer<LivePageView> first = preview->livePage();
    ASSERT_TRUE(first);
    model->previewState().setPreviewPointerActive(false);
    EXPECT_FALSE(first);
    EXPECT_EQ(preview->livePage(), nullptr);
    model->previewState().setPreviewPointerActive(true);
    EXPECT_NE(preview->livePage(), nullptr);
}

TEST_F(WebsitePreviewTest, theInlineButtonLoadsThePage)
{
    const auto preview = make(QStringLiteral("https://example.com/a"), true);
    auto *button = preview->findChild<QPushButton *>(QStringLiteral("Ostrel.loadInlineWebPreview"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("ページをプレビュー"));
    button->click();
    ASSERT_TRUE(test::waitUntil([&] { return preview->livePage() != nullptr; }));
    EXPECT_EQ(preview->status(), LivePageStatus::loading);
}

TEST_F(WebsitePreviewTest, anAddressWithCredentialsIsNeitherPreviewedNorOpened)
{
    setLinkPreview(Preferences::LinkPreview::automatic);
    for (const char *text : {"https://user@example.com/", "https://user:pw@example.com/"}) {
        const auto preview = make(QString::fromLatin1(text), false);
        EXPECT_EQ(preview->livePage(), nullptr) << text;
        EXPECT_EQ(titles(*preview), QStringList{QStringLiteral("このURLはプレビューできません")}) << text;
        preview->findChild<QToolButton *>(QStringLiteral("openInBrowser"))->click();
    }
    EXPECT_TRUE(opened.isEmpty());
    setLinkPreview(Preferences::LinkPreview::off);
    const auto plain = make(QStringLiteral("https://example.com/x"), false);
    plain->findChild<QToolButton *>(QStringLiteral("openInBrowser"))->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/x"))});
}

TEST_F(WebsitePreviewTest, aFailedPageOffersReloadWhichMakesAFreshPage)
{
    test::LocalHttpServer server;
    // Answered late enough that the fresh page is seen loading before it fails.
    server.route("/file", {200, "text/plain", "x", {{"Content-Disposition", "attachment"}}, 1500, false});
    setLinkPreview(Preferences::LinkPreview::automatic);
    const auto preview = make(server.url("/file").toString(), false);
    QPointer<LivePageView> first = preview->livePage();
    ASSERT_TRUE(first);
    ASSERT_TRUE(test::waitUntil([&] { return preview->status() == LivePageStatus::failed; }, 30'000));
    auto *failed = preview->findChild<QWidget *>(QStringLiteral("webPageFailed"));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(titles(*failed), QStringList{QStringLiteral("ページを表示できません")});
    auto *reload = failed->findChild<QPushButton *>(QStringLiteral("reloadWebPage"));
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->text(), QStringLiteral("再読み込み"));
    reload->click();
    ASSERT_TRUE(test::waitUntil([&] { return !first; }));
    ASSERT_NE(preview->livePage(), nullptr);
    EXPECT_EQ(preview->status(), LivePageStatus::loading);
    EXPECT_NE(preview->findChild<QWidget *>(QStringLiteral("webPageLoading")), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return preview->status() == LivePageStatus::failed; }, 30'000));
}

TEST_F(WebsitePreviewTest, theHeaderShowsTheHost)
{
    const auto preview = make(QStringLiteral("https://www.example.com/path?q=1"), false);
    EXPECT_EQ(preview->findChild<QLabel *>(QStringLiteral("webHost"))->text(), QStringLiteral("www.example.com"));
}

// The shell scrolls a live page it cannot hand wheel events to: the page counts
// as there once it has loaded, and the scroll runs in it.
TEST_F(WebsitePreviewTest, aLoadedPageIsScrolledFromOutside)
{
    test::LocalHttpServer server;
    server.route(
        "/tall",
        {200, "text/html", "<!doctype html><body style='margin:0'><div style='height:5000px'></div>", {}, 0, false});
    setLinkPreview(Preferences::LinkPreview::automatic);
    ViewServices services;
    services.scheduler = scheduler;
    const WebPreviewEngine engine = makeWebPreviewEngine({.services = services});
    const auto preview = make(server.url("/tall").toString(), false);
    preview->resize(440, 450);
    preview->show();
    EXPECT_FALSE(engine.parts.webPageReady(preview.get()));
    ASSERT_TRUE(test::waitUntil([&] { return preview->status() == LivePageStatus::ready; }, 30'000));
    ASSERT_TRUE(test::waitUntil([&] { return engine.parts.webPageReady(preview.get()); }, 10'000));
    engine.parts.scrollWebPage(preview.get(), 0, 500);
    // Asked of the page itself (the view's scroll position follows only the
    // frames drawn, which a loaded machine may not draw in time).
    QWebEnginePage *page = preview->livePage()->webView()->page();
    int scrolled = -1;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            page->runJavaScript(QStringLiteral("window.scrollY"), [&](const QVariant &y) { scrolled = y.toInt(); });
            return scrolled == 500;
        },
        20'000))
        << scrolled;
    EXPECT_FALSE(WebPreviewParts::standIns().webPageReady(preview.get()));
}

} // namespace
} // namespace ostrel

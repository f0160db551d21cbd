#include "app/views/webengine/WebsitePreview.h"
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

Clip urlClip(const QString &text) { return Clip::fromText(text, QStringLiteral("test")); }

class WebsitePreviewTest : public test::AppModelFixture {
public:
    void SetUp() override
    {
        test::AppModelFixture::SetUp();
        start();
    }

    void setLinkPreview(Preferences::LinkPreview value)
    {
        Preferences p = model->preferences();
        p.linkPreview = value;
        model->setPreferences(p);
    }

    std::unique_ptr<WebsitePreview> make(const QString &text, bool inlineForm)
    {
        ViewServices services;
        services.scheduler = scheduler;
        services.urlOpener = urls;
        return std::make_unique<WebsitePreview>(test::previewModelOf(*model), urlClip(text), inlineForm, services);
    }

    static QStringList titles(const QWidget &w)
    {
        QStringList list;
        for (const QLabel *label : w.findChildren<QLabel *>(QStringLiteral("webEmptyTitle")))
            list.append(label->text());
        return list;
    }

    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
    QList<QUrl> &opened = urls->opened;
};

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

// The live page in its preview card (header, buttons), as the preview panel
// shows it, for a person to look at (tools/screenshots/web-previews).
class WebsitePreviewScreenshots : public WebsitePreviewTest {};

TEST_F(WebsitePreviewScreenshots, DISABLED_theLivePageCard)
{
    const QString out = qEnvironmentVariable("OSTREL_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "OSTREL_SCREENSHOT_DIR is not set";
    test::LocalHttpServer server;
    server.route("/",
                 {200,
                  "text/html; charset=utf-8",
                  QByteArray("<html><head><title>Fixture</title></head>"
                             "<body style=\"font-family:sans-serif;margin:24px;background:#f6f4ee\">"
                             "<h1 style=\"color:#1f4e79\">Ostrel fixture page</h1>"
                             "<p>ライブプレビューの確認用ページです。</p>"
                             "<div style=\"height:900px;background:linear-gradient(#e63946,#457b9d)\"></div>"
                             "</body></html>"),
                  {},
                  0,
                  false});
    setLinkPreview(Preferences::LinkPreview::automatic);
    const auto preview = make(server.url("/").toString(), false);
    preview->resize(440, 450);
    preview->show();
    ASSERT_TRUE(test::waitUntil([&] { return preview->status() == LivePageStatus::ready; }, 30'000));
    test::waitUntil([] { return false; }, 800);
    EXPECT_TRUE(preview->grab().save(out + QStringLiteral("/web-live-card.png")));
}

} // namespace
} // namespace ostrel

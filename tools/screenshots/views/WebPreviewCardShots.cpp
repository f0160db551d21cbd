// Pictures of the web previews' cards for a person to look at, written to
// OSTREL_SCREENSHOT_DIR (tools/screenshots/web-previews): the live page in its
// preview card, and the stand-ins where the web engine cannot start.
#include "WebStandInsFixture.h"
#include "WebsitePreviewFixture.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "app/kit/theme/SystemColorScheme.h"
#include "app/kit/theme/Theme.h"
#include "app/kit/theme/ThemeRoot.h"
#include "app/views/previews/ClipPreviewContent.h"
#include "app/views/previews/CompactPreview.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The stand-ins in their preview card, light and dark, for a person to look at
// (tools/screenshots/web-previews).
class WebStandInScreenshots : public WebStandIns {};

TEST_F(WebStandInScreenshots, TheCards)
{
    const QString out = qEnvironmentVariable("OSTREL_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "OSTREL_SCREENSHOT_DIR is not set";
    SystemColorScheme system;
    Theme theme(&system);
    const Clip svg
        = Clip::fromText(QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="320" height="180">)"
                                        R"(<rect width="320" height="180" rx="16" fill="#EAF4FF"/>)"
                                        R"(<circle cx="82" cy="90" r="42" fill="#53AFFF"/>)"
                                        R"(<text x="140" y="99" font-size="25" fill="#222">Ostrel</text></svg>)"),
                         QStringLiteral("test"));
    const Clip address = Clip::fromText(QStringLiteral("https://example.org/docs/getting-started"), {});
    for (const QString &scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme.setAppearance(scheme);
        theme.applyToApplication(true);
        for (const auto &[clip, name] :
             {std::pair{svg, QStringLiteral("svg")}, std::pair{address, QStringLiteral("url")}}) {
            auto *card = new CompactPreview(test::previewModelOf(*model), clip);
            ThemeRoot root(&theme, card);
            root.resize(360, 420);
            root.show();
            if (card->content()) {
                EXPECT_TRUE(test::waitUntil([&] { return card->content()->rendered(); }, 30'000));
            }
            test::waitUntil([] { return false; }, 300);
            EXPECT_TRUE(root.grab().save(out + QStringLiteral("/web-standin-%1-%2.png").arg(name, scheme)));
        }
    }
}

// The live page in its preview card (header, buttons), as the preview panel
// shows it, for a person to look at (tools/screenshots/web-previews).
class WebsitePreviewScreenshots : public WebsitePreviewTest {};

TEST_F(WebsitePreviewScreenshots, TheLivePageCard)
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

#include "app/views/webpreview/WebPreviewLoader.h"
#include "app/views/webpreview/WebPreviewTexts.h"
#include "platform/scheduler/QtScheduler.h"

#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

using namespace ostrel;

// Without its module the previews keep working with the plain stand-ins, and
// the page snapshotter says the page cannot be taken instead of loading for
// ever; nothing is tried before the first web preview.
TEST(WebPreviewLoader, AMissingModuleLeavesThePlainStandIns)
{
    ViewServices services;
    services.scheduler = std::make_shared<QtScheduler>();
    WebPreviewLoader::install({.services = services}, QStringLiteral("/nonexistent/ostrel-web.so"));
    auto snapshot = WebPreviewLoader::makePageSnapshotter();
    EXPECT_EQ(WebPreviewLoader::state(), WebPreviewLoader::State::notLoaded);

    const std::optional<SVGPreview> svg
        = SVGPreview::parse(QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)"));
    ASSERT_TRUE(svg);
    std::unique_ptr<QWidget> page(WebPreviewParts::current().svgPage(*svg, nullptr));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->objectName(), QStringLiteral("svgPageStandIn"));
    EXPECT_EQ(WebPreviewLoader::state(), WebPreviewLoader::State::failed);

    QSignalSpy changed(snapshot.get(), &PageSnapshotter::changed);
    snapshot->load(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(snapshot->loading());
    // Not a page that failed: the engine that would have drawn it did not start.
    EXPECT_EQ(snapshot->error(),
              QStringLiteral("Webエンジンを起動できませんでした。リンクカードまたはブラウザで確認できます。"));
    snapshot->cancel();
    EXPECT_EQ(snapshot->error(), std::nullopt);
    // The link card needs no engine: it is there at once.
    EXPECT_TRUE(WebPreviewParts::current().linkPreview);
}

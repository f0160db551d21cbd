// Renders the web previews for a person to look at (tools/screenshots/web-previews):
// the live page of a fixture page served during the run, the SVG page and the
// link card with artwork. Usage: ostrel_webpreview_shots <output folder>
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "app/views/webengine/LivePageView.h"
#include "app/views/webengine/SVGPageView.h"
#include "app/views/webengine/WebPreviewInstall.h"
#include "app/views/webpreview/WebLinkPreview.h"
#include "core/clip/SVGPreview.h"
#include "doubles/ManualScheduler.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <cstdio>

using namespace ostrel;

namespace {

// The predicate is never true, so this always runs out the whole timeout, giving views time to
// paint.
void pause(int ms)
{
    test::waitUntil([] { return false; }, ms);
}

// Each picture prints "wrote" or "FAILED" with its path, and the result is returned so main can
// fold it into its exit code.
bool save(QWidget &widget, const QString &path)
{
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Called before QApplication is constructed.
    prepareWebPreviews();
    QApplication app(argc, argv);
    // With no argument the pictures go to the current folder.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    // Combined with &= after each save, so a single failed picture makes the program return 1.
    bool ok = true;

    // Serves the fixture page at "/" only; the page's link to "/elsewhere" has no route.
    test::LocalHttpServer server;
    server.route(
        "/",
        {200,
         "text/html; charset=utf-8",
         QByteArray("<html><head><title>Fixture</title></head>"
                    "<body style=\"font-family:sans-serif;margin:24px;background:#f6f4ee\">"
                    "<h1 style=\"color:#1f4e79\">Ostrel fixture page</h1>"
                    "<p>ライブプレビューの確認用ページです。リンクやフォームは無効です。</p>"
                    "<a href=\"/elsewhere\">a link that goes nowhere</a>"
                    "<div style=\"margin-top:20px;height:120px;background:linear-gradient(90deg,#e63946,#457b9d)\">"
                    "</div></body></html>"),
         {},
         0,
         false});
    // Handed to the live view; nothing in main advances it.
    ManualScheduler scheduler;
    {
        // Each view lives in its own block, so it is destroyed before the next one is built.
        LivePageView live(server.url("/"), scheduler);
        live.resize(640, 420);
        live.show();
        // Waits for any status other than loading, up to 30 s; the result is ignored, so a page
        // that failed still gets a picture.
        test::waitUntil([&] { return live.status() != LivePageStatus::loading; }, 30'000);
        pause(800);
        ok &= save(live, out + QStringLiteral("/web-live-page.png"));
    }
    {
        // The parse result is dereferenced below without a check.
        const auto svg = SVGPreview::parse(
            QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 120 80\">"
                           "<rect x=\"4\" y=\"4\" width=\"112\" height=\"72\" rx=\"10\" fill=\"#2a9d8f\"/>"
                           "<circle cx=\"40\" cy=\"40\" r=\"22\" fill=\"#e9c46a\"/>"
                           "<path d=\"M70 60 L90 20 L110 60 Z\" fill=\"#e76f51\"/>"
                           "<a href=\"https://example.com/\"><text x=\"10\" y=\"74\" font-size=\"8\" "
                           "fill=\"#fff\">link</text></a></svg>"));
        SVGPageView page;
        page.resize(480, 320);
        page.show();
        page.setDocument(*svg);
        // Waits until the web view has a URL and has stopped loading, so the picture is not of an
        // empty view.
        test::waitUntil([&] { return !page.webView()->url().isEmpty() && !page.webView()->page()->isLoading(); },
                        30'000);
        pause(800);
        ok &= save(page, out + QStringLiteral("/web-svg-page.png"));
    }
    {
        LinkMetadata metadata;
        metadata.url = QUrl(QStringLiteral("https://www.example.com/articles/clipboard"));
        metadata.title = QStringLiteral("クリップボード履歴を使いこなす — 毎日の作業を速くする10のコツ");
        metadata.imageURL = QUrl(QStringLiteral("https://cdn.example.com/og.png"));
        // A 960×504 diagonal gradient stands in for the fetched image, so the card renders with
        // artwork but without any network.
        QImage artwork(960, 504, QImage::Format_RGB32);
        QPainter painter(&artwork);
        QLinearGradient gradient(0, 0, 960, 504);
        gradient.setColorAt(0, QColor(0x26, 0x46, 0x53));
        gradient.setColorAt(1, QColor(0xe7, 0x6f, 0x51));
        painter.fillRect(artwork.rect(), gradient);
        painter.end();
        // Ignores both URLs and calls done at once with the artwork; the empty shared_ptr is the
        // handle it returns.
        const ArtworkFetch fetch = [artwork](const QUrl &, const QUrl &, std::function<void(QImage)> done) {
            done(artwork);
            return std::shared_ptr<void>();
        };
        QWidget frame;
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(14, 14, 14, 14);
        // The card is parented to frame, which owns and deletes it.
        layout->addWidget(new LinkCard(metadata, fetch, &frame));
        frame.resize(440, 210);
        frame.show();
        // A short pause is enough here because the artwork arrives synchronously.
        pause(300);
        ok &= save(frame, out + QStringLiteral("/web-link-card.png"));
    }
    return ok ? 0 : 1;
}

/*
 * Checks the widgets that the web preview parts give while the loader is in its failed state, as
 * the tests assert: an SVG drawn by Qt SVG, and the website card for a web address. The
 * WebStandIns fixture provides the model, the pasteboard and the recording URL opener used here.
 * Tests find widgets by object name, click them and check the model, the opener or the pasteboard,
 * and check pixels of a grabbed image for the drawing.
 */
#include "WebStandInsFixture.h"

#include "TestSupport.h"
#include "app/kit/theme/SystemColorScheme.h"
#include "app/kit/theme/Theme.h"
#include "app/kit/theme/ThemeRoot.h"
#include "app/views/previews/ClipPreviewContent.h"
#include "app/views/previews/CompactPreview.h"
#include "app/views/previews/SVGPictureView.h"
#include "app/views/webpreview/WebLinkPreview.h"
#include "app/views/webpreview/WebPreviewLoader.h"
#include "app/views/webpreview/WebPreviewTexts.h"
#include "app/views/webpreview/WebsiteFrame.h"
#include "doubles/RecordingUrlOpener.h"
#include "fixtures/AppModelFixture.h"
#include "fixtures/PreviewModelOf.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The number of pixels of `image` close to `color`.
int pixelsNear(const QImage &image, QColor color)
{
    // A pixel counts when each of its three channels differs from color by less than 30, so shades
    // close to the colour count as well as exact matches.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - color.red()) < 30 && std::abs(c.green() - color.green()) < 30
                && std::abs(c.blue() - color.blue()) < 30;
        }
    }
    return count;
}

// The sanitised SVG is drawn, in proportion and centred, not shown as code.
TEST_F(WebStandIns, TheSVGIsDrawnWithoutTheEngine)
{
    // A 200 × 100 SVG: a green square on the left, a red square on the right.
    const std::optional<SVGPreview> svg = SVGPreview::parse(
        QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                       R"(<rect width="100" height="100" fill="#00c000"/><rect x="100" width="100" height="100" )"
                       R"(fill="#c00000"/></svg>)"));
    ASSERT_TRUE(svg);
    std::unique_ptr<QWidget> page(WebPreviewParts::current().svgPage(*svg, nullptr));
    ASSERT_TRUE(page);
    EXPECT_EQ(WebPreviewLoader::state(), WebPreviewLoader::State::failed);
    EXPECT_EQ(page->objectName(), QStringLiteral("svgPageStandIn"));
    // A plain text editor would mean the markup was shown as code rather than drawn.
    EXPECT_EQ(page->findChild<QPlainTextEdit *>(), nullptr) << "the code is the code view's, not the picture's";
    page->resize(324, 185);
    const QImage shot = page->grab().toImage();
    // 300 × 161 of room: the 2:1 picture is 300 × 150, green on the left half, red on the right.
    EXPECT_GT(pixelsNear(shot, QColor(0x00, 0xc0, 0x00)), 140 * 140);
    EXPECT_GT(pixelsNear(shot, QColor(0xc0, 0x00, 0x00)), 140 * 140);
    // x = 80 and x = 240 fall in the left and right halves of the 300-wide picture, on a row near
    // the middle of the 185-high widget.
    EXPECT_EQ(shot.pixelColor(80, 92), QColor(0x00, 0xc0, 0x00));
    EXPECT_EQ(shot.pixelColor(240, 92), QColor(0xc0, 0x00, 0x00));
    EXPECT_NE(shot.pixelColor(80, 14), QColor(0x00, 0xc0, 0x00)) << "the picture keeps its proportions";

    // Markup Qt SVG cannot draw says so.
    SVGPreview unreadable = *svg;
    // An unterminated tag that Qt SVG cannot read.
    unreadable.markup = QStringLiteral("<svg");
    SVGPictureView failed(unreadable);
    EXPECT_FALSE(failed.drawable());
    ASSERT_TRUE(failed.findChild<QLabel *>(QStringLiteral("svgPictureFailed")));
    EXPECT_EQ(failed.findChild<QLabel *>(QStringLiteral("svgPictureFailed"))->text(),
              QStringLiteral("このSVGを描画できませんでした。コード表示で確認できます。"));
}

// The live page's stand-in is the address's card: the host as its title, the
// buttons to open it, close the panel, copy and paste, the address and the
// link card with its own buttons.
TEST_F(WebStandIns, TheWebAddressKeepsItsCardAndItsButtons)
{
    const Clip clip = Clip::fromText(QStringLiteral("https://example.org/docs/page?x=1"), QStringLiteral("test"));
    CompactPreview card(test::previewModelOf(*model), clip);
    card.resize(360, 420);
    card.show();
    auto *standIn = card.findChild<WebsiteStandIn *>();
    ASSERT_TRUE(standIn);
    ASSERT_TRUE(standIn->findChild<QLabel *>(QStringLiteral("webHost")));
    EXPECT_EQ(standIn->findChild<QLabel *>(QStringLiteral("webHost"))->text(), QStringLiteral("example.org"));
    ASSERT_TRUE(standIn->findChild<QLabel *>(QStringLiteral("webAddress")));
    EXPECT_EQ(standIn->findChild<QLabel *>(QStringLiteral("webAddress"))->text(), clip.text.toString());
    ASSERT_TRUE(standIn->linkPreview());
    EXPECT_TRUE(standIn->linkPreview()->findChild<QPushButton *>(QStringLiteral("fetchLinkCard")));
    EXPECT_TRUE(standIn->linkPreview()->findChild<QPushButton *>(QStringLiteral("openLinkInBrowser")));

    // Open goes through the recording opener, close through the model's signal, and copy writes
    // the clip's UTF-8 text to the fixture's pasteboard.
    standIn->findChild<QToolButton *>(QStringLiteral("openInBrowser"))->click();
    EXPECT_EQ(urls->opened, QList<QUrl>{QUrl(clip.text.toString())});
    QSignalSpy closed(model.get(), &AppModel::closePanelRequested);
    standIn->findChild<QToolButton *>(QStringLiteral("closePreview"))->click();
    EXPECT_EQ(closed.count(), 1);
    standIn->findChild<QPushButton *>(QStringLiteral("copyClip"))->click();
    // The first item on the pasteboard, read as a string.
    const std::optional<QByteArray> copied = board->data(0, PasteboardType::string);
    EXPECT_EQ(copied.value_or(QByteArray()), clip.text.utf8());
    EXPECT_TRUE(standIn->findChild<QPushButton *>(QStringLiteral("pasteClip")));

    // The inline form: no close, copy or paste of its own.
    std::unique_ptr<QWidget> inlineForm(
        WebPreviewParts::current().websitePreview(test::previewModelOf(*model), clip, true, nullptr));
    ASSERT_TRUE(qobject_cast<WebsiteStandIn *>(inlineForm.get()));
    EXPECT_TRUE(inlineForm->findChild<QLabel *>(QStringLiteral("webHost")));
    EXPECT_FALSE(inlineForm->findChild<QToolButton *>(QStringLiteral("closePreview")));
    EXPECT_FALSE(inlineForm->findChild<QPushButton *>(QStringLiteral("copyClip")));
    EXPECT_TRUE(inlineForm->findChild<WebLinkPreview *>());
}

} // namespace
} // namespace ostrel

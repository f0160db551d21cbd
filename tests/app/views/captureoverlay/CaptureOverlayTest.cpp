/*
 * Feeds a capture overlay two synthetic screens and drives it with direct press, move, release and
 * key calls, with no real input events. Tests check the PNG it writes into a temporary folder and
 * the status it reports through `finished`. In each screen picture a pixel's red and green are its
 * own coordinates and its blue marks the screen, so any pixel read back tells where it came from.
 */
#include "app/views/captureoverlay/CaptureOverlay.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Two screens side by side, each picture of its own colours; the right one at twice the pixels.
QList<CaptureOverlay::Screen> twoScreens()
{
    // The left screen is 100 × 80 pixels at scale 1. The right one covers the same 100 × 80 points
    // at x = 100 with 200 × 160 pixels at scale 2.
    QImage left(100, 80, QImage::Format_RGB32);
    QImage right(200, 160, QImage::Format_RGB32);
    for (QImage *image : {&left, &right})
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                image->setPixel(x, y, qRgb(x, y, image == &left ? 10 : 200));
    return {CaptureOverlay::Screen{QRect(0, 0, 100, 80), 1, left},
            CaptureOverlay::Screen{QRect(100, 0, 100, 80), 2, right}};
}

// A selection-mode overlay writing into its own folder; `status` stays empty until `finished`
// fires.
struct Drag {
    QTemporaryDir dir;
    CaptureOverlay overlay{CaptureOverlay::Mode::selection, dir.path()};
    std::optional<int> status;
    Drag()
    {
        overlay.setScreens(twoScreens());
        QObject::connect(&overlay, &CaptureOverlay::finished, [this](int value) { status = value; });
    }
    // The file the overlay writes for a selection; a null image if none was written.
    QImage file() const { return QImage(dir.filePath(QStringLiteral("selection.png"))); }
};

} // namespace

TEST(CaptureOverlay, ADragStaysOnTheScreenWhereItBegan)
{
    Drag drag;
    // The drag starts on the left screen, so it is clamped to that screen's rectangle: from (60,
    // 30) to its edges at x 100 and y 80, giving 40 × 50.
    drag.overlay.press(QPoint(60, 30), Qt::LeftButton);
    drag.overlay.move(QPoint(180, 200)); // over the other screen and below both
    drag.overlay.release(QPoint(180, 200), Qt::LeftButton);
    ASSERT_EQ(drag.status, 0);
    const QImage image = drag.file().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(40, 50)); // up to the left screen's right and bottom edges
    EXPECT_EQ(image.pixel(0, 0), qRgb(60, 30, 10));
    // The last pixel is (99, 79), the left screen's corner, which proves nothing from the right
    // screen was mixed in.
    EXPECT_EQ(image.pixel(39, 49), qRgb(99, 79, 10));
}

TEST(CaptureOverlay, TheSelectionIsCutFromTheScreensOwnPixels)
{
    Drag drag;
    drag.overlay.press(QPoint(150, 40), Qt::LeftButton);
    // The points are normalised to (120, 20) to (150, 40), 30 × 20 points on the right screen.
    drag.overlay.release(QPoint(120, 20), Qt::LeftButton); // dragged up and left
    ASSERT_EQ(drag.status, 0);
    const QImage image = drag.file().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(60, 40)); // 30 × 20 points at two pixels each
    // Point (120, 20) is 20 points into the right screen, which is pixel (40, 40) at scale 2, with
    // the right screen's blue of 200.
    EXPECT_EQ(image.pixel(0, 0), qRgb(40, 40, 200));
}

TEST(CaptureOverlay, CancelsWriteNothing)
{
    struct Case {
        const char *name;
        std::function<void(CaptureOverlay &)> input;
    };
    // Each way of ending without a selection: the status is 0, the same as after a written
    // selection, and the folder stays empty.
    const std::vector<Case> cases{
        {"escape", [](CaptureOverlay &o) { o.key(Qt::Key_Escape); }},
        {"right button", [](CaptureOverlay &o) { o.press(QPoint(10, 10), Qt::RightButton); }},
        {"right button mid-drag",
         [](CaptureOverlay &o) {
             o.press(QPoint(10, 10), Qt::LeftButton);
             o.move(QPoint(50, 50));
             o.press(QPoint(50, 50), Qt::RightButton);
         }},
        {"a click without a drag",
         [](CaptureOverlay &o) {
             o.press(QPoint(10, 10), Qt::LeftButton);
             o.release(QPoint(10, 10), Qt::LeftButton);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Drag drag;
        c.input(drag.overlay);
        EXPECT_EQ(drag.status, 0);
        EXPECT_TRUE(QDir(drag.dir.path()).isEmpty());
        // Nothing after the end is acted on.
        drag.overlay.press(QPoint(1, 1), Qt::LeftButton);
        drag.overlay.release(QPoint(40, 40), Qt::LeftButton);
        EXPECT_TRUE(QDir(drag.dir.path()).isEmpty());
    }
}

TEST(CaptureOverlay, TheColourUnderThePointerIsReadFromItsScreen)
{
    QTemporaryDir dir;
    // Colour mode needs no output folder.
    CaptureOverlay overlay(CaptureOverlay::Mode::color, QString());
    overlay.setScreens(twoScreens());
    EXPECT_EQ(overlay.pixelAt(QPoint(5, 6)), std::optional<QRgb>(qRgb(5, 6, 10)));
    // Point (110, 6) is 10 points into the right screen, so pixel (20, 12) at scale 2; a point on
    // no screen gives nullopt.
    EXPECT_EQ(overlay.pixelAt(QPoint(110, 6)), std::optional<QRgb>(qRgb(20, 12, 200)));
    EXPECT_EQ(overlay.pixelAt(QPoint(300, 6)), std::nullopt);
    EXPECT_EQ(CaptureOverlay::hexText(qRgb(0x12, 0x34, 0x56)), QStringLiteral("#123456"));
    // Digits are always upper case and zero-padded to two per channel.
    EXPECT_EQ(CaptureOverlay::hexText(qRgb(0xab, 0x0c, 0xff)), QStringLiteral("#AB0CFF"));
}

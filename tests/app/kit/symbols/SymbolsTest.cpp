/*
 * Tests the Symbols set of named icons: exists() reports whether a name is in the set, pixmap()
 * and icon() render a name at a size and colour, and paint() draws one into a given rectangle. The
 * checks count non-transparent pixels and read colours from rendered images rather than comparing
 * against stored pictures.
 */
#include "app/kit/symbols/Symbols.h"

#include "core/clip/Clip.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// The pixels of `image` that are not transparent.
int drawnPixels(const QImage &image)
{
    // Any pixel with alpha above zero counts, so antialiased edges are included.
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return drawn;
}

} // namespace

// Every symbol a window asks for by name is one of the set: the kinds' and
// the library's buttons' among them.
TEST(Symbols, EveryNameTheWindowsDrawIsShipped)
{
    QStringList names{QStringLiteral("chevron.left"),
                      QStringLiteral("chevron.right"),
                      QStringLiteral("doc.on.clipboard"),
                      QStringLiteral("doc.text.magnifyingglass"),
                      QStringLiteral("ellipsis"),
                      QStringLiteral("magnifyingglass"),
                      QStringLiteral("plus"),
                      QStringLiteral("viewfinder"),
                      QStringLiteral("qrcode.viewfinder"),
                      QStringLiteral("trash"),
                      QStringLiteral("xmark"),
                      QStringLiteral("gearshape"),
                      QStringLiteral("folder.badge.plus"),
                      QStringLiteral("square.stack"),
                      QStringLiteral("doc.richtext"),
                      QStringLiteral("chevron.left.forwardslash.chevron.right")};
    // Overwriting the kind of one text clip lets a single factory cover the symbol of every listed
    // kind.
    for (const ClipKind kind :
         {ClipKind::text, ClipKind::image, ClipKind::url, ClipKind::color, ClipKind::qr, ClipKind::file}) {
        Clip clip = Clip::fromText(QStringLiteral("x"), QStringLiteral("t"));
        clip.kind = kind;
        names << clip.displaySymbol();
    }
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Symbols::exists(name));
        // More than 8 drawn pixels at 16 px, so an empty or almost empty rendering fails.
        EXPECT_GT(drawnPixels(Symbols::pixmap(name, 16, Qt::black).toImage()), 8);
    }
    EXPECT_FALSE(Symbols::exists(QStringLiteral("no.such.symbol")));
    // An unknown name renders a fully transparent pixmap, not a placeholder.
    EXPECT_EQ(drawnPixels(Symbols::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::black).toImage()), 0);
}

// paint() fills the rectangle it is given, in the colour given, and nothing
// outside it; the sized icon has a fainter disabled form.
TEST(Symbols, PaintStaysInItsRectangleAndTheDisabledIconIsFainter)
{
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        Symbols::paint(painter, QStringLiteral("trash"), QRectF(10, 10, 20, 20), QColor(200, 0, 0));
    }
    EXPECT_GT(drawnPixels(canvas.copy(10, 10, 20, 20)), 20);
    // Equal counts for the rectangle and the whole canvas mean nothing was drawn outside the 20 by
    // 20 area.
    EXPECT_EQ(drawnPixels(canvas), drawnPixels(canvas.copy(10, 10, 20, 20)));
    // The most opaque pixel is used because antialiased edges are partly transparent.
    QRgb strongest = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            if (qAlpha(canvas.pixel(x, y)) > qAlpha(strongest))
                strongest = canvas.pixel(x, y);
    // The canvas is premultiplied, so the colour is unpremultiplied before it is compared with
    // 200, 0, 0; red may be 3 off for rounding.
    const QRgb colour = qUnpremultiply(strongest);
    EXPECT_NEAR(qRed(colour), 200, 3);
    EXPECT_EQ(qGreen(colour), 0);
    EXPECT_EQ(qBlue(colour), 0);

    const QIcon icon = Symbols::icon(QStringLiteral("plus"), Qt::black, 16);
    const QImage normal = icon.pixmap(16, 16).toImage();
    const QImage disabled = icon.pixmap(16, 16, QIcon::Disabled).toImage();
    int normalAlpha = 0;
    int disabledAlpha = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            normalAlpha = std::max(normalAlpha, qAlpha(normal.pixel(x, y)));
            disabledAlpha = std::max(disabledAlpha, qAlpha(disabled.pixel(x, y)));
        }
    EXPECT_GT(normalAlpha, 100);
    EXPECT_GT(disabledAlpha, 0);
    // The disabled peak alpha may be at most 35 % of the normal one plus 2 for rounding; a normal
    // peak of 255 allows up to 91.
    EXPECT_LE(disabledAlpha, normalAlpha * 0.35 + 2);
}

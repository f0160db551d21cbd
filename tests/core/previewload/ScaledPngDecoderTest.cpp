/*
 * Tests for ScaledPngDecoder::decode, which reads a PNG file directly at a requested size and
 * reports an Outcome of decoded, unsupported or failed. Pictures are saved by Qt in several pixel
 * formats. The scaled results are then sampled at points mapped back by the scale factors and
 * compared with the source, within 2 per channel. Further cases check area averaging on a 3 × 3
 * stripe image, that Adam7 interlacing gives unsupported, and that truncated or missing files give
 * failed.
 */
#include "core/previewload/ScaledPngDecoder.h"

#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// A 40 × 30 picture: the top half opaque red, the bottom half blue at half alpha.
QImage halves(QImage::Format format)
{
    // Built in ARGB32 and then converted, so every Case format starts from the same colours,
    // reduced as far as that format requires.
    QImage picture(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixelColor(x, y, y < 15 ? QColor(255, 0, 0) : QColor(0, 0, 255, 128));
    return picture.convertToFormat(format);
}

TEST(ScaledPngDecoder, DecodesEveryKindOfPngAtTheAskedSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *name;
        QImage::Format format;
        bool alpha;
    };
    const Case cases[] = {
        {"rgba", QImage::Format_ARGB32, true},        {"rgb", QImage::Format_RGB888, false},
        {"rgba 16 bit", QImage::Format_RGBA64, true}, {"palette", QImage::Format_Indexed8, true},
        {"grey", QImage::Format_Grayscale8, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        ASSERT_TRUE(halves(c.format).save(path, "PNG"));
        // Going from 40 × 30 to 20 × 10 divides x by 2 and y by 3, which the sample lookup below
        // relies on.
        const ScaledPngDecoder::Result result = ScaledPngDecoder::decode(path, QSize(20, 10));
        ASSERT_EQ(result.outcome, ScaledPngDecoder::Outcome::decoded);
        ASSERT_EQ(result.image.size(), QSize(20, 10));
        // Grey and RGB carry no alpha. The palette case is expected to keep the half-transparent
        // blue as alpha.
        EXPECT_EQ(result.image.hasAlphaChannel(), c.alpha);
        const QImage expected = halves(c.format).convertToFormat(QImage::Format_ARGB32);
        // (3, 2) reads source (6, 6) in the red half, and (15, 8) reads (30, 24) in the blue half.
        // Each covers three source rows away from the boundary at row 15.
        for (const QPoint at : {QPoint(3, 2), QPoint(15, 8)}) {
            const QColor got = result.image.pixelColor(at);
            const QColor want = expected.pixelColor(at.x() * 2, at.y() * 3);
            EXPECT_NEAR(got.red(), want.red(), 2) << at.x() << "," << at.y();
            EXPECT_NEAR(got.green(), want.green(), 2);
            EXPECT_NEAR(got.blue(), want.blue(), 2);
            EXPECT_NEAR(got.alpha(), want.alpha(), 2);
        }
    }
}

// The row where red meets blue in the source is shared by one result row: it
// is their average, weighted by how much of it each covers.
TEST(ScaledPngDecoder, AResultPixelAveragesTheAreaItCovers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage stripes(3, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            stripes.setPixel(x, y, y == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QString path = dir.filePath(QStringLiteral("stripes.png"));
    ASSERT_TRUE(stripes.save(path, "PNG"));
    // Scaling 3 rows to 2 makes each result row cover 1.5 source rows. Row 0 takes all of row 0
    // and half of row 1: (1 × 255 + 0.5 × 0) / 1.5 = 170. Row 1 covers [1.5, 3), which is all
    // black.
    const ScaledPngDecoder::Result result = ScaledPngDecoder::decode(path, QSize(2, 2));
    ASSERT_EQ(result.outcome, ScaledPngDecoder::Outcome::decoded);
    // Row 0 covers source rows [0, 1.5): two thirds white.
    EXPECT_NEAR(QColor(result.image.pixel(0, 0)).red(), 170, 1);
    EXPECT_EQ(QColor(result.image.pixel(0, 1)).red(), 0);
}

TEST(ScaledPngDecoder, InterlacedIsLeftToOthersAndDamagedFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Adam7, written by hand: an 8 × 8 grey picture (Qt writes no interlaced PNG).
    const QString interlaced = dir.filePath(QStringLiteral("adam7.png"));
    {
        QImage grey(8, 8, QImage::Format_Grayscale8);
        grey.fill(100);
        QByteArray png;
        ASSERT_TRUE(grey.save(interlaced, "PNG"));
        QFile file(interlaced);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        png = file.readAll();
        // The IHDR's interlace byte is the 29th of the file; its CRC must follow it.
        png[28] = 1;
        // Bytes 12 to 28 are the IHDR type and its 13 data bytes, the span the CRC covers. After
        // the final inversion, the CRC is stored big-endian in bytes 29 to 32.
        const QByteArray chunk = png.mid(12, 17);
        quint32 crc = 0xffffffffu;
        for (const char byte : chunk) {
            crc ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xffffffffu;
        for (int i = 0; i < 4; ++i)
            png[29 + i] = char(crc >> (24 - 8 * i));
        file.seek(0);
        file.write(png);
    }
    // Interlaced input must be reported as unsupported, not failed, so a caller can tell it apart
    // from damage.
    EXPECT_EQ(ScaledPngDecoder::decode(interlaced, QSize(4, 4)).outcome, ScaledPngDecoder::Outcome::unsupported);

    const QString cut = dir.filePath(QStringLiteral("cut.png"));
    {
        const QString whole = dir.filePath(QStringLiteral("whole.png"));
        ASSERT_TRUE(halves(QImage::Format_ARGB32).save(whole, "PNG"));
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // A valid file cut in half must give failed, as must a path that does not exist.
        out.write(bytes.left(bytes.size() / 2));
    }
    EXPECT_EQ(ScaledPngDecoder::decode(cut, QSize(20, 15)).outcome, ScaledPngDecoder::Outcome::failed);
    EXPECT_EQ(ScaledPngDecoder::decode(dir.filePath(QStringLiteral("missing.png")), QSize(2, 2)).outcome,
              ScaledPngDecoder::Outcome::failed);
}

} // namespace
} // namespace ostrel::test

#include "platform/recognition/BarcodeReader.h"
#include "core/recognition/RecognitionErrors.h"
#include "core/recognition/RecognitionTexts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace ostrel::test {
namespace {

// The code as black and white pixels, `scale` pixels a module.
QImage codeImage(ZXing::BarcodeFormat format, const std::wstring &payload, int width, int height,
                 ZXing::CharacterSet encoding = ZXing::CharacterSet::UTF8)
{
    const ZXing::BitMatrix matrix
        = ZXing::MultiFormatWriter(format).setMargin(0).setEncoding(encoding).encode(payload, width, height);
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGBA8888);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixelColor(x, y, matrix.get(x, y) ? Qt::black : Qt::white);
    return image;
}

// A white canvas with the codes drawn at their positions.
RecognitionImage canvas(QSize size, const QList<std::pair<QPoint, QImage>> &codes)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const auto &[at, code] : codes)
        painter.drawImage(at, code);
    painter.end();
    RecognitionImage pixels{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y)
        pixels.rgba.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    return pixels;
}

QSize cropSize(const Clip &clip) { return QImage::fromData(clip.representations.value(1).data, "png").size(); }

TEST(BarcodeReader, TwoIdenticalQRCodesGiveTwoClips)
{
    const QImage code = codeImage(ZXing::BarcodeFormat::QRCode, L"https://example.com/日本", 200, 200);
    RecognitionCancellation token;
    const Result<QList<Clip>> clips
        = BarcodeReader::read(canvas({640, 300}, {{{40, 50}, code}, {{380, 50}, code}}), token);
    ASSERT_TRUE(clips.has_value());
    ASSERT_EQ(clips->size(), 2);
    for (const Clip &clip : *clips) {
        EXPECT_EQ(clip.text, QStringLiteral("https://example.com/日本"));
        EXPECT_EQ(clip.source, RecognitionTexts::qrSource);
        EXPECT_EQ(clip.origin, ClipOrigin::barcode);
        // The code's pixels (as the reader locates them, to a pixel) grown by 8 on every side.
        const QSize crop = cropSize(clip);
        EXPECT_NEAR(crop.width(), code.width() + 16, 2);
        EXPECT_NEAR(crop.height(), code.height() + 16, 2);
    }
    EXPECT_NE(clips->at(0).id, clips->at(1).id);
}

TEST(BarcodeReader, EAN13InALargeScreenshot)
{
    // A barcode turned on its side in a 1080p screen: found only when the reader turns the image.
    const QImage code
        = codeImage(ZXing::BarcodeFormat::EAN13, L"4901234567894", 190, 60).transformed(QTransform().rotate(90));
    RecognitionCancellation token;
    const Result<QList<Clip>> clips = BarcodeReader::read(canvas({1920, 1080}, {{{1200, 700}, code}}), token);
    ASSERT_TRUE(clips.has_value());
    ASSERT_EQ(clips->size(), 1);
    EXPECT_EQ(clips->first().text, QStringLiteral("4901234567894"));
    EXPECT_EQ(clips->first().source, RecognitionTexts::barcodeSource);
}

TEST(BarcodeReader, CodeAtTheImageEdgeGetsAClampedCrop)
{
    // 21 modules of 5 pixels: the writer adds no padding, so the code touches the corner.
    const QImage code = codeImage(ZXing::BarcodeFormat::QRCode, L"edge", 105, 105);
    RecognitionCancellation token;
    const Result<QList<Clip>> clips = BarcodeReader::read(canvas({300, 200}, {{{0, 0}, code}}), token);
    ASSERT_TRUE(clips.has_value());
    ASSERT_EQ(clips->size(), 1);
    // Grown by 8 pixels only to the right and below: the rest lies outside the image.
    EXPECT_EQ(cropSize(clips->first()), QSize(code.width() + 8, code.height() + 8));
}

TEST(BarcodeReader, NoCodesCancellationAndSizeRule)
{
    RecognitionCancellation token;
    EXPECT_EQ(BarcodeReader::read(canvas({100, 100}, {}), token), QList<Clip>{});
    EXPECT_EQ(BarcodeReader::read(RecognitionImage{32'768, 1'954, {}}, token).error(),
              RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    token.cancel();
    EXPECT_TRUE(RecognitionErrors::isCancellation(BarcodeReader::read(canvas({100, 100}, {}), token).error()));
}

TEST(BarcodeReader, CodeWithoutTextIsLeftOut)
{
    // Bytes that are no text in any character set: a binary payload.
    const std::wstring binary{wchar_t(0x00), wchar_t(0x9f), wchar_t(0x01), wchar_t(0xff), wchar_t(0x02)};
    const QImage code = codeImage(ZXing::BarcodeFormat::QRCode, binary, 150, 150, ZXing::CharacterSet::BINARY);
    const QImage text = codeImage(ZXing::BarcodeFormat::QRCode, L"text", 150, 150);
    RecognitionCancellation token;
    const Result<QList<Clip>> clips
        = BarcodeReader::read(canvas({400, 200}, {{{20, 20}, code}, {{220, 20}, text}}), token);
    ASSERT_TRUE(clips.has_value());
    ASSERT_EQ(clips->size(), 1);
    EXPECT_EQ(clips->first().text, QStringLiteral("text"));
}

} // namespace
} // namespace ostrel::test

// The child's half of the OCR exchange, in process with a stand-in engine:
// the request file read, the PNG decoded without a GUI library, one reply.
#include "platform/ocrworker/OCRWorkerChild.h"
#include "core/recognition/RecognitionErrors.h"
#include "platform/ocrworker/PngImage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ostrel::test {
namespace {

// Encodes an image as PNG bytes in memory with Qt's own writer. The QBuffer writes straight into
// the returned array, so the tests feed the child what a real PNG encoder produces.
QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return png;
}

// The result of one in-process run of the child. It holds the status (-1 until run), the bytes
// written as the reply, how many times the engine callback ran, and the last image it was given.
struct ChildRun {
    int status = -1;
    QByteArray reply;
    int engineCalls = 0;
    RecognitionImage seen;
};

// Gives OCRWorker::run two anonymous memory files. The request is written into one and rewound so
// the child reads from its start. The reply is read back from the other. With writableOutput
// false, the output is /dev/null opened read-only, so writing the reply fails. The scope guard
// closes all three descriptors on every return path.
ChildRun runChild(const QByteArray &input, Result<TextResult> answer = TextResult{}, bool writableOutput = true)
{
    ChildRun run;
    const int in = ::memfd_create("in", MFD_CLOEXEC);
    const int out = ::memfd_create("out", MFD_CLOEXEC);
    const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const auto closeAll = qScopeGuard([&] {
        for (const int fd : {in, out, readOnly})
            ::close(fd);
    });
    // The whole request must be in the file before the rewind, so a short write is reported rather
    // than passed over.
    EXPECT_EQ(::write(in, input.constData(), size_t(input.size())), ssize_t(input.size()));
    ::lseek(in, 0, SEEK_SET);
    run.status = OCRWorker::run(in, writableOutput ? out : readOnly,
                                [&](const RecognitionImage &image, const OCRExchange::Request &) {
                                    ++run.engineCalls;
                                    run.seen = image;
                                    return answer;
                                });
    // Seeking to the end gives the reply length; pread then reads from offset 0 without a second
    // seek.
    const off_t size = ::lseek(out, 0, SEEK_END);
    run.reply.resize(size);
    ::pread(out, run.reply.data(), size_t(size), 0);
    return run;
}

// Wraps PNG bytes in a request with correction on and ja-JP as the only language. The result is
// dereferenced directly, so building the request is expected to succeed.
QByteArray requestWith(const QByteArray &png)
{
    return *OCRExchange::requestFile(OCRExchange::Request{true, {QStringLiteral("ja-JP")}}, png);
}

TEST(OCRWorkerChild, DecodesTheImageAndAnswersWithTheEnginesResult)
{
    QImage image(3, 2, QImage::Format_RGBA8888);
    image.fill(QColor(10, 20, 30, 0));
    image.setPixelColor(1, 1, QColor(200, 100, 50, 255));
    TextResult result;
    result.revision = 3;
    result.lines = {{QStringLiteral("行"), 0.75f, QRectF(0, 0, 1, 1)}};
    const ChildRun run = runChild(requestWith(pngOf(image)), result);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.engineCalls, 1);
    EXPECT_EQ(run.seen.width, 3);
    EXPECT_EQ(run.seen.height, 2);
    // In a 3-wide image, pixel (1,1) starts at byte (1*3+1)*4 = 16. Its four bytes must be the
    // colour set above, in RGBA order with alpha kept.
    EXPECT_EQ(run.seen.rgba.mid((1 * 3 + 1) * 4, 4), QByteArray("\xc8\x64\x32\xff", 4));
    // The reply must equal, byte for byte, the encoding of the engine's result with no failure.
    EXPECT_EQ(run.reply, OCRExchange::encodeReply({result, std::nullopt}));
}

TEST(OCRWorkerChild, EveryFailureIsAReplyAndStatusZero)
{
    const QByteArray small = pngOf(QImage(1, 1, QImage::Format_RGB32));
    struct Case {
        const char *name;
        QByteArray input;
        Result<TextResult> engine;
        const char *reply;
        int engineCalls;
    };
    // The first three cases break the request's length header: two bytes are too few, zero is
    // refused, and 16,385 is refused before any decoding, so the engine never runs. A 32,769-wide
    // picture fails the size rule as imageTooLarge. Only the last two cases reach the engine, and
    // an unrecognised engine error becomes recognitionFailed.
    const Case cases[] = {
        {"short header", QByteArray("\0\0", 2), TextResult{}, R"({"failure":"recognitionFailed"})", 0},
        {"length 0", QByteArray(4, '\0') + "{}", TextResult{}, R"({"failure":"recognitionFailed"})", 0},
        {"length 16,385", QByteArray("\0\0\x40\x01", 4) + QByteArray(16'385, ' '), TextResult{},
         R"({"failure":"recognitionFailed"})", 0},
        {"bytes that are no image", requestWith("not a png"), TextResult{}, R"({"failure":"recognitionFailed"})", 0},
        {"wider than the size rule", requestWith(pngOf(QImage(32'769, 1, QImage::Format_Mono))), TextResult{},
         R"({"failure":"imageTooLarge"})", 0},
        {"engine refuses the language", requestWith(small),
         fail(RecognitionErrors::make(RecognitionInputError::unsupportedLanguage)),
         R"({"failure":"unsupportedLanguage"})", 1},
        {"engine error", requestWith(small), fail(Error{QStringLiteral("engine"), 5, {}}),
         R"({"failure":"recognitionFailed"})", 1},
    };
    for (const Case &c : cases) {
        const ChildRun run = runChild(c.input, c.engine);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.reply, c.reply) << c.name;
        EXPECT_EQ(run.engineCalls, c.engineCalls) << c.name;
    }
    // When the output descriptor cannot be written, no reply exists. This is the one case that
    // returns status 1 instead of 0.
    EXPECT_EQ(runChild(requestWith(small), TextResult{}, false).status, 1);
}

TEST(OCRWorkerChild, DecodesALargeImageTheSizeRuleAllows)
{
    // 144 MB of pixels: within the size rule.
    QImage image(9'000, 4'000, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A plain white picture compresses to a small PNG, so the request stays small while the
    // decoded pixel buffer is large. The engine still runs once, and its empty result comes back
    // encoded.
    const ChildRun run = runChild(requestWith(pngOf(image)));
    EXPECT_EQ(run.engineCalls, 1);
    EXPECT_EQ(run.seen.width, 9'000);
    EXPECT_EQ(run.reply, OCRExchange::encodeReply({TextResult{}, std::nullopt}));
}

TEST(PngImage, DecodesEveryKindOfPngAsQtDrawsIt)
{
    // Colour, grey, palette (with a transparent entry), one bit and 16 bits
    // per sample: each decodes to the RGBA pixels Qt gives for the same picture.
    QImage colour(5, 3, QImage::Format_RGBA8888);
    colour.fill(QColor(10, 20, 30, 0));
    colour.setPixelColor(1, 1, QColor(200, 100, 50, 255));
    colour.setPixelColor(4, 2, QColor(0, 255, 0, 128));
    QImage palette(4, 2, QImage::Format_Indexed8);
    // Palette entry 0 is fully transparent, so pixel (0,0) checks that the decoder applies the
    // palette's transparency.
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)});
    palette.fill(1);
    palette.setPixel(0, 0, 0);
    palette.setPixel(3, 1, 2);
    QImage bits(9, 2, QImage::Format_Mono);
    bits.fill(0);
    // Nine one-bit pixels do not fill whole bytes, so pixel 8 checks unpacking past the first byte
    // of a row.
    bits.setPixel(8, 1, 1);
    QImage deep(3, 2, QImage::Format_RGBA64);
    deep.fill(QColor(10, 20, 30, 255));
    deep.setPixelColor(2, 1, QColor(255, 0, 255, 255));
    struct Case {
        const char *name;
        QImage image;
    };
    const Case cases[] = {
        {"rgba", colour},
        {"rgb", colour.convertToFormat(QImage::Format_RGB32)},
        {"grey", colour.convertToFormat(QImage::Format_Grayscale8)},
        {"palette", palette},
        {"one bit", bits},
        {"16 bits", deep},
    };
    for (const Case &c : cases) {
        const Result<RecognitionImage> decoded = PngImage::decode(pngOf(c.image));
        ASSERT_TRUE(decoded.has_value()) << c.name;
        // The expected pixels are Qt's decoding of the same PNG bytes, converted to RGBA8888. Each
        // row of the packed decoded buffer starts at y*width*4 and is compared with Qt's scan
        // line.
        const QImage expected = QImage::fromData(pngOf(c.image), "png").convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(decoded->width, expected.width()) << c.name;
        ASSERT_EQ(decoded->height, expected.height()) << c.name;
        ASSERT_TRUE(decoded->isValid()) << c.name;
        for (int y = 0; y < expected.height(); ++y)
            EXPECT_EQ(decoded->rgba.mid(qsizetype(y) * expected.width() * 4, expected.width() * 4),
                      QByteArray(reinterpret_cast<const char *>(expected.constScanLine(y)), expected.width() * 4))
                << c.name << " row " << y;
    }
}

TEST(PngImage, RefusesWhatIsNoPngAndSizesOutsideTheRuleBeforeDecoding)
{
    const Error unreadable = RecognitionErrors::make(RecognitionInputError::unreadableImage);
    const Error tooLarge = RecognitionErrors::make(RecognitionInputError::imageTooLarge);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage(4, 4, QImage::Format_RGB32).save(&buffer, "jpg");
    }
    // A header announcing 32,768 × 1,954 over the body of a 1 × 1 picture: refused
    // from the header, without an attempt to decode.
    QByteArray header = pngOf(QImage(1, 1, QImage::Format_RGB32));
    // Rewrites the header chunk's width and height, stored big-endian at bytes 16 and 20, then
    // recomputes that chunk's CRC. The header stays well formed, so the only thing wrong with it
    // is the size.
    const auto setSize = [&header](quint32 width, quint32 height) {
        for (int i = 0; i < 4; ++i) {
            header[16 + i] = char((width >> (24 - 8 * i)) & 0xff);
            header[20 + i] = char((height >> (24 - 8 * i)) & 0xff);
        }
        // The chunk's CRC-32 over its type and data.
        quint32 crc = 0xffffffff;
        // Bytes 12 to 28 are the chunk type and its 13 data bytes. This is the reflected CRC-32
        // with polynomial 0xedb88320. The mask 0U - (crc & 1) is all ones exactly when the low bit
        // is set. The result goes big-endian into bytes 29 to 32.
        for (int i = 12; i < 29; ++i) {
            crc ^= quint8(header[i]);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320 & (0U - (crc & 1)));
        }
        crc ^= 0xffffffff;
        for (int i = 0; i < 4; ++i)
            header[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    };
    setSize(32'768, 1'954);
    struct Case {
        const char *name;
        QByteArray bytes;
        Error error;
    };
    // The first 60 bytes of a 40 × 40 PNG keep the 8-byte signature and the 25-byte header chunk
    // but lose the image data. The size is readable and allowed, so the refusal is
    // unreadableImage.
    const Case cases[] = {
        {"empty", QByteArray(), unreadable},
        {"text", QByteArray("not a png"), unreadable},
        {"jpeg", jpeg, unreadable},
        {"cut short", pngOf(QImage(40, 40, QImage::Format_RGB32)).left(60), unreadable},
        {"over the size rule", header, tooLarge},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PngImage::decode(c.bytes).error(), c.error) << c.name;
}

// ldd lists the shared libraries the built worker loads. Qt Core must be among them, and none of
// the GUI, X or GL libraries may appear.
TEST(OCRWorkerExecutable, LinksNoGuiLibraryAndAnswersEmptyInput)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(OSTREL_OCR_WORKER)});
    ASSERT_TRUE(ldd.waitForFinished(30'000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Core")));
    for (const char *gui : {"libQt6Gui", "libQt6Widgets", "libxcb", "libGL", "libX11"})
        EXPECT_FALSE(libraries.contains(QLatin1String(gui))) << gui;

    // Nothing on standard input: one failure reply, status 0.
    QProcess worker;
    worker.start(QStringLiteral(OSTREL_OCR_WORKER), {});
    // Closing the write channel gives the child end-of-file at once, so it reads an empty request.
    worker.closeWriteChannel();
    ASSERT_TRUE(worker.waitForFinished(30'000));
    EXPECT_EQ(worker.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(worker.exitCode(), 0);
    EXPECT_EQ(worker.readAllStandardOutput(), QByteArray(R"({"failure":"recognitionFailed"})"));
}

} // namespace
} // namespace ostrel::test

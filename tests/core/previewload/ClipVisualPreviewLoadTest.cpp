/*
 * Tests for ClipVisualPreview. decode turns image bytes into a QImage held to a size bound.
 * readRegularFile reads a path only when it is a regular file within a byte limit. load picks a
 * preview for a Clip. The helpers build clips and encoded images, and pngDeclaring forges the size
 * in a PNG header so that the size rules can be hit without huge pixel data. The load tests fix
 * the order of sources: SVG text, then PNG data, then a local file URL. SVG bytes are never
 * rendered as a raster, and refusals give an empty preview.
 */
#include "core/previewload/ClipVisualPreviewLoad.h"
#include "core/clip/Clip.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// Encodes in memory through QBuffer. A format Qt cannot write fails the calling test and yields
// whatever bytes were written.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QImage filled(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Bitwise CRC-32 with the reflected polynomial 0xedb88320, the checksum PNG stores after each
// chunk. It gives the forged IHDR a correct checksum.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the most significant byte first, the order PNG uses for lengths, sizes and CRCs.
void appendBigEndian(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

// A PNG whose header declares width × height; the pixel data is a real 1×1 stream.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    // A PNG starts with an 8-byte signature, followed by IHDR: 4 length bytes, 4 type bytes, 13
    // data bytes and 4 CRC bytes, 25 in all. So left(8) keeps the signature, and mid(33) resumes
    // at the chunk after the original IHDR.
    const QByteArray small = encoded(filled(1, 1), "png");
    QByteArray chunk = "IHDR";
    appendBigEndian(chunk, width);
    appendBigEndian(chunk, height);
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace all 0. This
    // completes the 13 data bytes after width and height.
    chunk.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    QByteArray out = small.left(8);
    appendBigEndian(out, 13);
    out += chunk;
    // The CRC covers the type and the data but not the length, which is why chunk begins with
    // "IHDR".
    appendBigEndian(out, crc32(chunk));
    out += small.mid(8 + 25); // the original chunks after its IHDR
    return out;
}

Clip imageClip(const QByteArray &png)
{
    // The PNG is the clip's only representation, with empty text. The load tests add text or
    // further representations to the returned copy.
    return Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, png, 0}}, QString());
}

Clip fileClip(const QString &path)
{
    // The path is both the clip text and an encoded file URL. Clips built with a URL alone also
    // load, so the URL is what locates the file.
    return Clip::make(ClipKind::file, path,
                      {Representation{PasteboardType::fileURL, QUrl::fromLocalFile(path).toEncoded(), 0}}, QString());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT here returns only from this helper, so a failed write is reported but the calling
    // test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A 40 × 20 SVG used both as clip text and as file bytes. The SVG tests expect it to pass the
// sanitiser.
const QByteArray svgBytes = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                            "<rect width=\"40\" height=\"20\" fill=\"red\"/></svg>";

} // namespace

TEST(ImageDecode, AllowedRasterFormatsDecode)
{
    const QImage source = filled(40, 20, Qt::blue);
    for (const char *format : {"png", "jpeg", "bmp", "tiff", "webp", "ico"}) {
        // 1600 exceeds both sides, so the decoded size must equal the source's.
        const QImage image = ClipVisualPreview::decode(encoded(source, format), 1600);
        EXPECT_EQ(image.size(), QSize(40, 20)) << format;
    }
    // Qt writes no GIF: a 1×1 one by hand.
    const QByteArray gif
        = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c000000000100010000"
                              "02024401003b");
    EXPECT_EQ(ClipVisualPreview::decode(gif, 160).size(), QSize(1, 1));
}

TEST(ImageDecode, OtherFormatsAndSvgBytesAreRefused)
{
    EXPECT_TRUE(ClipVisualPreview::decode(svgBytes, 160).isNull());
    EXPECT_TRUE(ClipVisualPreview::decode(QByteArray("<?xml version=\"1.0\"?>") + svgBytes, 160).isNull());
    for (const char *format : {"ppm", "xpm", "xbm"})
        EXPECT_TRUE(ClipVisualPreview::decode(encoded(filled(8, 8), format), 160).isNull()) << format;
    EXPECT_TRUE(ClipVisualPreview::decode("not an image", 160).isNull());
    EXPECT_TRUE(ClipVisualPreview::decode(QByteArray(), 160).isNull());
}

TEST(ImageDecode, MaxPixelsIsClampedAndNeverUpscales)
{
    // A 3200 × 1600 source, so the longest side is what maxPixels bounds. 160 gives 160 × 80,
    // keeping 2:1. Zero and negative bounds act as 1 and give 1 × 1. 5000 gives the same 1600 ×
    // 800 as 1600, so the bound itself is capped at 1600.
    const QByteArray png = encoded(filled(3200, 1600), "png");
    struct Case {
        int maxPixels;
        QSize size;
    };
    const Case cases[] = {
        {0, QSize(1, 1)},      {-5, QSize(1, 1)},        {1, QSize(1, 1)},
        {160, QSize(160, 80)}, {1600, QSize(1600, 800)}, {5000, QSize(1600, 800)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ClipVisualPreview::decode(png, c.maxPixels).size(), c.size) << c.maxPixels;
    // A 40 × 20 source under a bound of 160 keeps its size, because decoding never enlarges.
    EXPECT_EQ(ClipVisualPreview::decode(encoded(filled(40, 20), "png"), 160).size(), QSize(40, 20));
}

TEST(ImageDecode, HeaderSizeOutsideTheRuleIsRefusedWithoutDecoding)
{
    struct Case {
        quint32 width, height;
        bool ok;
    };
    // Sides above 32,768 fail on their own. For area, 32,768 × 1953 = 63,995,904 and 8,000 × 8,000
    // = 64,000,000 pass, while 32,768 × 1954 = 64,028,672 fails.
    const Case cases[] = {
        {20'000, 20'000, false}, {32'769, 1, false},    {1, 32'769, false},
        {32'768, 1953, true},    {32'768, 1954, false}, {8'000, 8'000, true},
    };
    for (const Case &c : cases) {
        const QByteArray png = pngDeclaring(c.width, c.height);
        const QImage image = ClipVisualPreview::decode(png, 160);
        // Only refusals are checked. The pixel data behind an allowed header is 1 × 1, so what it
        // decodes to is not asserted.
        if (!c.ok) {
            EXPECT_TRUE(image.isNull()) << c.width << "x" << c.height;
        }
    }
}

// A GIF whose logical screen (32,769 × 1) is larger than its one frame (1 × 1):
// the reader's header size is the frame's, the decoded picture the screen's.
TEST(ImageDecode, DecodedSizeIsHeldToTheRulesToo)
{
    const QByteArray wide = QByteArray::fromBase64("R0lGODlhAYABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    // The reader's header size here is 1 × 1 and would pass, so this refusal has to come from
    // checking the decoded picture.
    EXPECT_TRUE(ClipVisualPreview::decode(wide, 160).isNull());
    QByteArray fits = wide;
    fits[7] = char(0x7f); // 32,513 pixels wide: allowed, and held to 160
    const QImage image = ClipVisualPreview::decode(fits, 160);
    EXPECT_LE(std::max(image.width(), image.height()), 160);
}

TEST(ImageDecode, DataOverTwentyMebibytesIsRefused)
{
    QByteArray png = encoded(filled(4, 4), "png");
    EXPECT_FALSE(ClipVisualPreview::decode(png, 160).isNull());
    // Padding past IEND brings the data to exactly maxImageBytes, which must still decode. One
    // more byte below must be refused.
    png.append(QByteArray(ClipVisualPreview::maxImageBytes - png.size(), '\0'));
    EXPECT_FALSE(ClipVisualPreview::decode(png, 160).isNull()); // trailing bytes after IEND are ignored
    png.append('\0');
    EXPECT_TRUE(ClipVisualPreview::decode(png, 160).isNull());
}

TEST(ClipVisualPreviewLoad, RoadsInOrder)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    writeFile(picture, encoded(filled(30, 30), "png"));

    // SVG text refused by the sanitiser wins over PNG data: nothing at all.
    Clip refusedSvg = imageClip(encoded(filled(10, 10), "png"));
    // The text is replaced on an image clip, so the clip holds both SVG-like text and valid PNG
    // data.
    refusedSvg.text = QStringLiteral("<svg><script>");
    EXPECT_TRUE(ClipVisualPreview::load(refusedSvg, 160).isEmpty());

    // PNG data and a file URL: the PNG, the file untouched.
    Clip both = imageClip(encoded(filled(10, 10), "png"));
    both.representations.append(Representation{PasteboardType::fileURL, QUrl::fromLocalFile(picture).toEncoded(), 0});
    // 10 × 10 rather than the file's 30 × 30 shows that the PNG representation was chosen over the
    // file URL.
    EXPECT_EQ(ClipVisualPreview::load(both, 160).image.size(), QSize(10, 10));

    // A file clip alone: the file.
    EXPECT_EQ(ClipVisualPreview::load(fileClip(picture), 160).image.size(), QSize(30, 30));

    // SVG text: sanitised, no image, no source text.
    const auto svg = ClipVisualPreview::load(Clip::fromText(QString::fromUtf8(svgBytes), QString()), 160);
    ASSERT_TRUE(svg.svg);
    EXPECT_TRUE(svg.image.isNull());
    // Text clips give no svgSource, whereas SVG files return theirs (see SvgFiles).
    EXPECT_FALSE(svg.svgSource);

    // A plain text clip: nothing.
    EXPECT_TRUE(ClipVisualPreview::load(Clip::fromText(QStringLiteral("hello"), QString()), 160).isEmpty());
}

TEST(ClipVisualPreviewLoad, SvgBytesUnderARasterNameOrTypeAreNeverRendered)
{
    QTemporaryDir dir;
    const QString named = dir.filePath(QStringLiteral("picture.png"));
    // SVG content under a .png name, or as PNG-typed clip data, must give nothing: neither an SVG
    // nor a raster preview.
    writeFile(named, svgBytes);
    EXPECT_TRUE(ClipVisualPreview::load(fileClip(named), 160).isEmpty());
    EXPECT_TRUE(ClipVisualPreview::load(imageClip(svgBytes), 160).isEmpty());
}

TEST(ClipVisualPreviewLoad, SvgFiles)
{
    QTemporaryDir dir;
    // An upper-case .SVG extension still selects the SVG path, and the file's text comes back
    // unchanged as svgSource.
    const QString upper = dir.filePath(QStringLiteral("icon.SVG"));
    writeFile(upper, svgBytes);
    const auto loaded = ClipVisualPreview::load(fileClip(upper), 160);
    ASSERT_TRUE(loaded.svg);
    EXPECT_EQ(loaded.svgSource, QString::fromUtf8(svgBytes));
    EXPECT_TRUE(loaded.image.isNull());

    // Refused by the sanitiser: handed to the raster decoder, which refuses SVG.
    const QString refused = dir.filePath(QStringLiteral("bad.svg"));
    writeFile(refused, "<svg><script>");
    EXPECT_TRUE(ClipVisualPreview::load(fileClip(refused), 160).isEmpty());

    // Over 2 MiB: not sanitised, and the decoder refuses it too.
    const QString big = dir.filePath(QStringLiteral("big.svg"));
    QByteArray bytes = svgBytes;
    // The spaces go before the final six bytes, "</svg>", so the file stays a well-formed SVG
    // exactly one byte over maxSVGFileBytes.
    bytes.insert(bytes.size() - 6, QByteArray(ClipVisualPreview::maxSVGFileBytes + 1 - bytes.size(), ' '));
    ASSERT_EQ(bytes.size(), ClipVisualPreview::maxSVGFileBytes + 1);
    writeFile(big, bytes);
    EXPECT_TRUE(ClipVisualPreview::load(fileClip(big), 160).isEmpty());
    // Removing one space brings the file to exactly maxSVGFileBytes, which is sanitised and
    // loaded, so the bound is inclusive.
    bytes.remove(bytes.size() - 10, 1);
    writeFile(big, bytes);
    EXPECT_TRUE(ClipVisualPreview::load(fileClip(big), 160).svg);

    // A PNG named .svg is decoded as a raster.
    const QString pngNamedSvg = dir.filePath(QStringLiteral("p.svg"));
    writeFile(pngNamedSvg, encoded(filled(12, 6), "png"));
    // The .svg name does not force SVG handling: PNG bytes the sanitiser refuses still reach the
    // raster decoder.
    EXPECT_EQ(ClipVisualPreview::load(fileClip(pngNamedSvg), 160).image.size(), QSize(12, 6));
}

TEST(ClipVisualPreviewLoad, FileSizeBoundaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.png"));
    QByteArray bytes = encoded(filled(5, 5), "png");
    // The same inclusive maxImageBytes bound applies when the image comes from a file.
    bytes.append(QByteArray(ClipVisualPreview::maxImageBytes - bytes.size(), '\0'));
    writeFile(path, bytes);
    EXPECT_EQ(ClipVisualPreview::load(fileClip(path), 160).image.size(), QSize(5, 5));
    bytes.append('\0');
    writeFile(path, bytes);
    EXPECT_TRUE(ClipVisualPreview::load(fileClip(path), 160).isEmpty());
}

TEST(ClipVisualPreviewLoad, DirectoriesEmptyFilesAndHostsGiveNothing)
{
    QTemporaryDir dir;
    EXPECT_TRUE(ClipVisualPreview::load(fileClip(dir.path()), 160).isEmpty());
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    writeFile(empty, QByteArray());
    EXPECT_TRUE(ClipVisualPreview::load(fileClip(empty), 160).isEmpty());
    EXPECT_TRUE(ClipVisualPreview::load(fileClip(dir.filePath(QStringLiteral("missing.png"))), 160).isEmpty());

    const QString picture = dir.filePath(QStringLiteral("p.png"));
    writeFile(picture, encoded(filled(9, 9), "png"));
    const auto withUrl = [](const QString &url) {
        return Clip::make(ClipKind::file, QString(), {Representation{PasteboardType::fileURL, url.toUtf8(), 0}},
                          QString());
    };
    // An empty host (from fileClip) or lower-case localhost is accepted. LOCALHOST and any other
    // host give nothing.
    EXPECT_EQ(ClipVisualPreview::load(withUrl(QStringLiteral("file://localhost") + picture), 160).image.size(),
              QSize(9, 9));
    EXPECT_TRUE(ClipVisualPreview::load(withUrl(QStringLiteral("file://LOCALHOST") + picture), 160).isEmpty());
    EXPECT_TRUE(ClipVisualPreview::load(withUrl(QStringLiteral("file://server") + picture), 160).isEmpty());
}

// The reading step opens without blocking and judges the opened descriptor, so a
// FIFO put where a checked file was never blocks the loading thread.
TEST(ClipVisualPreviewLoad, FifoNeverBlocks)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("swapped.png"));
    // mkfifo makes a named pipe. A blocking open for reading would wait for a writer that never
    // comes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    auto read = std::async(std::launch::async,
                           [&] { return ClipVisualPreview::readRegularFile(fifo, ClipVisualPreview::maxImageBytes); });
    // The destructor of a std::async future waits for its task. So a blocked reader must be
    // released by opening the writer before failing, or the test itself would hang.
    if (read.wait_for(2s) != std::future_status::ready) {
        // Unblock the reader so the test ends, then fail.
        QFile writer(fifo);
        writer.open(QIODevice::WriteOnly);
        FAIL() << "reading a FIFO blocked";
    }
    // The FIFO is refused as not a regular file, and load on it must also finish promptly and give
    // nothing.
    EXPECT_FALSE(read.get());
    auto load = std::async(std::launch::async, [&] { return ClipVisualPreview::load(fileClip(fifo), 160); });
    ASSERT_EQ(load.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(load.get().isEmpty());
}

TEST(ClipVisualPreviewLoad, ReadRegularFileBoundaries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    writeFile(path, QByteArray(100, 'x'));
    // A limit equal to the file size passes, one byte less fails, and a larger limit returns the
    // whole file. /dev/null is refused because it is not a regular file.
    EXPECT_EQ(ClipVisualPreview::readRegularFile(path, 100)->size(), 100);
    EXPECT_FALSE(ClipVisualPreview::readRegularFile(path, 99));
    EXPECT_EQ(ClipVisualPreview::readRegularFile(path, 1000)->size(), 100);
    EXPECT_FALSE(ClipVisualPreview::readRegularFile(QStringLiteral("/dev/null"), 100));
}

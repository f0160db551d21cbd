/*
 * Tests ThumbnailCache and ClipTypeIcon. The thumbnail() helper asks the cache for a clip's image
 * through a short-lived receiver. It records whether the callback ran before image() returned,
 * which marks a cache hit; otherwise it waits for the background render. SetUp clears the cache,
 * so counts start from zero in every test.
 */
#include "PreviewTestSupport.h"

#include "TestSupport.h"
#include <QCoreApplication>

#include "app/kit/symbols/ClipTypeIcon.h"
#include "app/kit/thumbnails/PreviewLoading.h"
#include "app/kit/thumbnails/ThumbnailCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The thumbnail the cache hands over, waiting for a background render.
std::optional<QImage> thumbnail(const Clip &clip, bool *synchronous = nullptr)
{
    // The receiver lives until the helper returns, and waitUntil keeps it alive until the result
    // arrives.
    QObject context;
    std::optional<QImage> result;
    ThumbnailCache::image(&context, clip, [&](const QImage &image) { result = image; });
    if (synchronous)
        *synchronous = result.has_value();
    if (!result)
        waitUntil([&] { return result.has_value(); });
    return result;
}

class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override { ThumbnailCache::clear(); }
};

} // namespace

TEST_F(Thumbnails, KeyIsUpperCaseIdAndImageByteCount)
{
    Clip clip = imageClip(solid(4, 4, Qt::red));
    const QString id = clip.id.toString(QUuid::WithoutBraces).toUpper();
    // For example, the key is the upper-case id without braces, a dash, and the PNG byte count. A
    // text clip has no image data, so its key ends in "-0".
    EXPECT_EQ(ThumbnailCache::key(clip), id + QLatin1Char('-') + QString::number(clip.imageData()->size()));
    Clip text = Clip::fromText(QStringLiteral("x"), QString());
    EXPECT_TRUE(ThumbnailCache::key(text).endsWith(QStringLiteral("-0")));
    EXPECT_EQ(ThumbnailCache::key(text), ThumbnailCache::key(text).toUpper());
}

TEST_F(Thumbnails, RenderedOnceAtMost160ThenServedAtOnce)
{
    const Clip clip = imageClip(solid(400, 200, Qt::blue));
    bool synchronous = true;
    const auto first = thumbnail(clip, &synchronous);
    EXPECT_FALSE(synchronous);
    ASSERT_TRUE(first);
    // 400×200 is scaled so its longer side is 160, keeping 2:1, which gives 160×80. The second
    // request is answered synchronously from the single stored entry.
    EXPECT_EQ(first->size(), QSize(160, 80));
    EXPECT_EQ(ThumbnailCache::count(), 1);
    const auto second = thumbnail(clip, &synchronous);
    EXPECT_TRUE(synchronous);
    EXPECT_EQ(second->size(), QSize(160, 80));
}

TEST_F(Thumbnails, EntriesFollowIdAndImageSize)
{
    const Clip a = imageClip(solid(10, 10, Qt::red));
    Clip b = a;
    // The same bytes under a new id make a separate entry.
    b.id = QUuid::createUuid();
    thumbnail(a);
    thumbnail(b);
    EXPECT_EQ(ThumbnailCache::count(), 2);
    Clip resized = a;
    // The same id with a different byte count gives a new key, so a third entry is rendered. 30×30
    // is under the 160 cap and keeps its size.
    resized.representations[0].data = pngOf(solid(30, 30, Qt::green));
    ASSERT_NE(resized.representations[0].data.size(), a.representations[0].data.size());
    bool synchronous = true;
    EXPECT_EQ(thumbnail(resized, &synchronous)->size(), QSize(30, 30));
    EXPECT_FALSE(synchronous);
    EXPECT_EQ(ThumbnailCache::count(), 3);
}

TEST_F(Thumbnails, ClipsWithoutPictureAreTriedEachTimeAndNeverStored)
{
    for (const Clip &clip : {Clip::fromText(QStringLiteral("plain"), QString()), Clip::fromText(svgText, QString())}) {
        bool synchronous = true;
        const auto result = thumbnail(clip, &synchronous);
        ASSERT_TRUE(result);
        // A null image is delivered, only after a wait, and nothing is stored.
        EXPECT_TRUE(result->isNull());
        EXPECT_FALSE(synchronous);
        EXPECT_EQ(ThumbnailCache::count(), 0);
    }
}

TEST_F(Thumbnails, FileClipsAreRenderedAfreshEveryTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    const auto write = [&](const QImage &image) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(pngOf(image));
    };
    write(solid(10, 10, Qt::red));
    const Clip clip = fileClip(path);
    EXPECT_EQ(thumbnail(clip)->size(), QSize(10, 10));
    EXPECT_EQ(ThumbnailCache::count(), 1);
    // The same file clip, rewritten as 20×12, comes back at the new size and only after a wait, so
    // the file is read again rather than served from the stored entry.
    write(solid(20, 12, Qt::red));
    bool synchronous = true;
    EXPECT_EQ(thumbnail(clip, &synchronous)->size(), QSize(20, 12));
    EXPECT_FALSE(synchronous);
}

TEST_F(Thumbnails, The82ndEntryEvictsAndAnEvictedClipRendersAgain)
{
    QList<Clip> clips;
    // 82 clips with distinct ids, requested in order. The count stops at 81, the first clip's
    // entry is gone and the last one's is present.
    for (int i = 0; i < 82; ++i) {
        clips.append(imageClip(solid(2, 2, QColor(i, 0, 0))));
        thumbnail(clips.last());
    }
    EXPECT_EQ(ThumbnailCache::count(), 81);
    EXPECT_FALSE(ThumbnailCache::cached(ThumbnailCache::key(clips.first())));
    EXPECT_TRUE(ThumbnailCache::cached(ThumbnailCache::key(clips.last())));
    bool synchronous = true;
    // The evicted clip still gets a real image, but only through a fresh background render.
    EXPECT_FALSE(thumbnail(clips.first(), &synchronous)->isNull());
    EXPECT_FALSE(synchronous);
}

TEST_F(Thumbnails, AResultForAGoneRowIsDropped)
{
    const Clip clip = imageClip(solid(10, 10, Qt::red));
    bool called = false;
    {
        QObject row;
        // The receiver is destroyed before the render finishes.
        ThumbnailCache::image(&row, clip, [&](const QImage &) { called = true; });
    }
    // Waits for background work, then delivers anything queued. The callback must never run for
    // the destroyed receiver.
    PreviewLoading::waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(ClipTypeIcon, SymbolPerKindSvgAndPdf)
{
    struct Case {
        Clip clip;
        const char *symbol;
        bool pdf;
        const char *name;
    };
    // A text clip switched to image kind and given a PDF representation must show the doc symbol
    // with the PDF badge.
    Clip pdf = Clip::fromText(QStringLiteral("x"), QString());
    pdf.kind = ClipKind::image;
    pdf.representations.append(Representation{PasteboardType::pdf, "%PDF", 0});
    const Case cases[] = {
        {Clip::fromText(QStringLiteral("hello"), QString()), "text.alignleft", false, "文章"},
        {Clip::fromText(QStringLiteral("https://example.com"), QString()), "link", false, "URL"},
        {Clip::fromText(QStringLiteral("#AABBCC"), QString()), "paintpalette", false, "色"},
        {imageClip(solid(1, 1, Qt::red)), "photo", false, "画像"},
        {imageClip(solid(1, 1, Qt::red), ClipKind::qr, QStringLiteral("q")), "qrcode", false, "QR"},
        {fileClip(QStringLiteral("/tmp/a.txt")), "doc", false, "ファイル"},
        {Clip::fromText(svgText, QString()), "chevron.left.forwardslash.chevron.right", false, "SVG"},
        {fileClip(QStringLiteral("/tmp/a.svg")), "chevron.left.forwardslash.chevron.right", false, "SVG"},
        {pdf, "doc", true, "PDF"},
    };
    for (const Case &c : cases) {
        ClipTypeIcon icon(c.clip);
        EXPECT_EQ(icon.symbolName(), QString::fromUtf8(c.symbol)) << c.symbol;
        EXPECT_EQ(icon.hasPdfBadge(), c.pdf) << c.symbol;
        EXPECT_EQ(icon.accessibleName(), QString::fromUtf8(c.name)) << c.symbol;
        // Every symbol is shipped: something is drawn.
        const QImage drawn = ClipTypeIcon::render(c.clip, 16, Qt::black, Qt::white).toImage();
        bool inked = false;
        for (int y = 0; y < drawn.height() && !inked; ++y)
            for (int x = 0; x < drawn.width() && !inked; ++x)
                inked = qAlpha(drawn.pixel(x, y)) > 0;
        EXPECT_TRUE(inked) << c.symbol;
    }
}

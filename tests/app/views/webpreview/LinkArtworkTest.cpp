/*
 * Tests LinkArtwork, which takes a list of optional artwork providers, asks them in turn for image
 * data and publishes the first image that decodes, scaled so its longer side is at most maxPixels.
 * Providers come from a helper that delivers fixed bytes at once, or from a test-local one that
 * keeps its delivery callback and returns a cancel function. Each test calls load, then polls
 * loading() with test::waitUntil until it turns false before reading image(). cancel must clear
 * the picture and make a later delivery, even one from another thread, publish nothing.
 */
#include "TestSupport.h"

#include "app/views/webpreview/LinkArtwork.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;

namespace {

// Encodes a solid image of the given size and colour as PNG bytes, so a test can tell which
// provider won by the colour of pixel (0, 0).
QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A provider offering `types` that delivers `data` at once.
ArtworkProvider provider(QStringList types, std::optional<QByteArray> data, int *requests = nullptr)
{
    // The request callback ignores the type it is asked for, counts each call through requests
    // when that is given, and calls deliver before returning; the empty std::function it returns
    // means there is nothing to cancel.
    return {std::move(types), [data, requests](const QString &, ArtworkProvider::Delivery deliver) {
                if (requests)
                    ++*requests;
                deliver(data);
                return std::function<void()>();
            }};
}

} // namespace

TEST(LinkArtwork, TheFirstProviderWithDecodableImageDataGivesThePicture)
{
    // The red picture is 2000 pixels wide, over the 960 the first case names, so that case checks
    // the downscale; the 40 by 30 blue one fits as it is.
    const QByteArray red = png({2000, 100}, Qt::red);
    const QByteArray blue = png({40, 30}, Qt::blue);
    struct Case {
        const char *name;
        // A std::nullopt entry is a slot with no provider; the last case shows load moves past it.
        QList<std::optional<ArtworkProvider>> providers;
        QColor expected; // invalid: no picture
    };
    const Case cases[] = {
        {"one PNG, scaled to 960 pixels", {provider({"public.png"}, red)}, Qt::red},
        {"no image type: the next provider",
         {provider({"public.plain-text"}, red), provider({"public.png"}, blue)},
         Qt::blue},
        {"undecodable data: the next provider",
         {provider({"public.jpeg"}, "not an image"), provider({"image/png"}, blue)},
         Qt::blue},
        {"no data: the next provider",
         {provider({"public.png"}, std::nullopt), provider({"public.png"}, blue)},
         Qt::blue},
        {"every provider fails", {provider({"public.png"}, std::nullopt), std::nullopt}, QColor()},
    };
    // Each case gets a fresh LinkArtwork, so no picture or pending load carries over from the case
    // before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LinkArtwork artwork;
        artwork.load(c.providers);
        // loading() must be true right after load even though these providers deliver before
        // returning, so the picture is published later, not inside load.
        EXPECT_TRUE(artwork.loading());
        ASSERT_TRUE(test::waitUntil([&] { return !artwork.loading(); }, 20000));
        if (!c.expected.isValid()) {
            EXPECT_TRUE(artwork.image().isNull());
            continue;
        }
        ASSERT_FALSE(artwork.image().isNull());
        // Each PNG is one solid colour, so the pixel at (0, 0) names the provider whose data was
        // used.
        EXPECT_EQ(artwork.image().pixelColor(0, 0), c.expected);
        // Holds for every case with a picture, so the 2000-pixel red image must have been scaled
        // down.
        EXPECT_LE(std::max(artwork.image().width(), artwork.image().height()), LinkArtwork::maxPixels);
    }
}

TEST(LinkArtwork, NoProviderLoadsNothingAndOnlyOneTypeOfAProviderIsAsked)
{
    LinkArtwork artwork;
    // A list with only an empty slot ends at once: loading() is already false without any wait.
    artwork.load({std::nullopt});
    EXPECT_FALSE(artwork.loading());
    EXPECT_TRUE(artwork.image().isNull());

    int requests = 0;
    // Three types are offered and the bytes never decode, yet requests stays at 1: load asks one
    // type of a provider and does not retry its other image types after the failure.
    artwork.load({provider({"public.text", "public.png", "public.jpeg"}, "broken", &requests)});
    ASSERT_TRUE(test::waitUntil([&] { return !artwork.loading(); }, 20000));
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(artwork.image().isNull());
}

TEST(LinkArtwork, CancelClearsThePictureAndDropsALateDeliveryFromAnotherThread)
{
    const QByteArray green = png({20, 20}, Qt::green);
    LinkArtwork artwork;
    artwork.load({provider({"public.png"}, green)});
    // This waits on image() instead of loading(); once the picture shows, loading() must already
    // be false.
    ASSERT_TRUE(test::waitUntil([&] { return !artwork.image().isNull(); }, 20000));
    EXPECT_FALSE(artwork.loading());
    // cancel also clears a picture that has already finished loading.
    artwork.cancel();
    EXPECT_TRUE(artwork.image().isNull());
    EXPECT_FALSE(artwork.loading());

    // A provider that answers later, on a thread of its own.
    auto pending = std::make_shared<ArtworkProvider::Delivery>();
    // Set by the cancel function the slow provider returns, to show that cancel calls it.
    bool cancelled = false;
    // slow keeps deliver in the shared pending slot instead of calling it, so the test decides
    // when, and from which thread, the data arrives.
    ArtworkProvider slow{{QStringLiteral("public.png")},
                         [pending, &cancelled](const QString &, ArtworkProvider::Delivery deliver) {
                             *pending = std::move(deliver);
                             return std::function<void()>([&cancelled] { cancelled = true; });
                         }};
    // Calls the stored delivery on a new QThread and joins it, so the call happens off the thread
    // that owns artwork.
    const auto deliverFromThread = [&] {
        std::unique_ptr<QThread> thread(QThread::create([pending, green] { (*pending)(green); }));
        thread->start();
        thread->wait();
    };
    artwork.load({slow});
    ASSERT_TRUE(artwork.loading());
    // Cancelling while the slow request is still pending must run the provider's cancel function.
    artwork.cancel();
    EXPECT_TRUE(cancelled);
    deliverFromThread();
    // Runs events the delivery may have queued for this thread, so a publish that outlived the
    // cancel would show before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(artwork.image().isNull()) << "a cancelled load publishes nothing";

    // The same provider is reused: its new request overwrites pending with this load's delivery,
    // so the next threaded call is accepted and publishes.
    artwork.load({slow});
    deliverFromThread();
    ASSERT_TRUE(test::waitUntil([&] { return !artwork.image().isNull(); }, 20000));
    EXPECT_FALSE(artwork.loading());
}

/*
 * Exercises the recognition front end's helpers: the image size rule, the mapping from a language
 * setting to identifiers, and the joining of recognized lines. It also covers the clip built for a
 * scanned code, the error values with their domains and codes, and a cancellation token shared
 * between threads. Each test calls static functions or uses a fresh object, so no state passes
 * between tests.
 */
#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"
#include "core/recognition/RecognitionTexts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ostrel::test {
namespace {

TEST(Recognition, SizeRule)
{
    struct Case {
        int width;
        int height;
        bool allowed;
    };
    // Each side may be 1 to 32,768, and the area is capped too. 8,000 × 8,000 = 64,000,000 passes,
    // while 8,001 × 8,000 = 64,008,000 fails. With a 32,768 side, height 1,953 (63,995,904 pixels)
    // passes but 1,954 (64,028,672) fails.
    const Case cases[] = {
        {1, 1, true},          {32'768, 1, true},     {1, 32'768, true},      {0, 10, false},
        {10, 0, false},        {-1, 10, false},       {32'769, 1, false},     {8'000, 8'000, true},
        {8'001, 8'000, false}, {32'768, 1'953, true}, {32'768, 1'954, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Recognition::sizeAllowed(c.width, c.height), c.allowed) << c.width << " × " << c.height;
}

TEST(Recognition, LanguagesJoinedTextAndBarcodeClips)
{
    EXPECT_TRUE(Recognition::languagesFor(QStringLiteral("auto")).isEmpty());
    EXPECT_EQ(Recognition::languagesFor(QStringLiteral("en")), QStringList{QStringLiteral("en-US")});
    // Any setting other than "auto" and "en", even an unknown or empty one, gives Japanese then
    // English.
    for (const QString &other : {QStringLiteral("ja-en"), QStringLiteral("unknown"), QString()})
        EXPECT_EQ(Recognition::languagesFor(other), (QStringList{QStringLiteral("ja-JP"), QStringLiteral("en-US")}));

    TextResult result;
    EXPECT_EQ(result.joined(true), QString());
    result.lines = {{QStringLiteral(" a "), 1, {}}, {QStringLiteral("b"), 1, {}}};
    EXPECT_EQ(result.joined(true), QStringLiteral(" a \nb"));
    // Spaces inside lines are kept, so joining " a " and "b" with one space yields two spaces in a
    // row.
    EXPECT_EQ(result.joined(false), QStringLiteral(" a  b"));

    for (const bool isQR : {true, false}) {
        const Clip clip = Recognition::barcodeClip(QStringLiteral("4901234567894"), isQR, "png");
        // The kind is qr for both values of isQR; only the source text follows the flag.
        EXPECT_EQ(clip.kind, ClipKind::qr);
        EXPECT_EQ(clip.origin, ClipOrigin::barcode);
        EXPECT_EQ(clip.source, isQR ? RecognitionTexts::qrSource : RecognitionTexts::barcodeSource);
        EXPECT_EQ(
            clip.representations,
            (QList<Representation>{{PasteboardType::string, "4901234567894", 0}, {PasteboardType::png, "png", 0}}));
    }
}

TEST(Recognition, ErrorsCarryTheirPositionAndMessage)
{
    // Each error carries a domain, a code and a user-facing text; textTooLarge and
    // recognitionFailed both have code 2, each in its own domain.
    EXPECT_EQ(RecognitionErrors::make(RecognitionInputError::textTooLarge),
              (Error{RecognitionErrors::inputDomain, 2, RecognitionTexts::textTooLarge}));
    EXPECT_EQ(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed),
              (Error{RecognitionErrors::workerDomain, 2, RecognitionTexts::notCompleted}));
    EXPECT_TRUE(RecognitionErrors::hasUserMessage(RecognitionErrors::make(OCRWorkerFailure::timedOut)));
    // A cancellation carries no user message, yet isCancellation still recognizes it.
    EXPECT_FALSE(RecognitionErrors::hasUserMessage(RecognitionErrors::cancelled()));
    EXPECT_TRUE(RecognitionErrors::isCancellation(RecognitionErrors::cancelled()));
}

TEST(RecognitionCancellation, StopsTheAttachedWorkOnceFromAnyThread)
{
    RecognitionCancellation token;
    EXPECT_TRUE(token.check().has_value());
    std::atomic<int> stops = 0;
    token.setOnCancel([&] { ++stops; });
    std::thread other([&] { token.cancel(); });
    // Both threads race to cancel, yet the attached callback must run once, so stops ends at 1.
    token.cancel();
    other.join();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(RecognitionErrors::isCancellation(token.check().error()));

    // Attached after the cancellation: runs at once.
    token.setOnCancel([&] { ++stops; });
    EXPECT_EQ(stops, 2);
}

} // namespace
} // namespace ostrel::test

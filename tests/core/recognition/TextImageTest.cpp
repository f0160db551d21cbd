/*
 * Checks that TextImage::prepare turns 4-byte-per-pixel data into 3-byte RGB, and which input
 * errors it reports. One test compares the converted bytes of a three-pixel row; the other feeds
 * bad sizes and a short buffer.
 */
#include "core/recognition/TextImage.h"
#include "core/recognition/RecognitionErrors.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

TEST(TextImage, TransparentPixelsReadAsWhite)
{
    // Opaque red, fully transparent black, half-transparent black.
    const RecognitionImage image{3, 1,
                                 QByteArray("\xff\x00\x00\xff"
                                            "\x00\x00\x00\x00"
                                            "\x00\x00\x00\x80",
                                            12)};
    const Result<TextImage> prepared = TextImage::prepare(image);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->rgb,
              QByteArray("\xff\x00\x00"
                         "\xff\xff\xff"
                         "\x7f\x7f\x7f",
                         9));
}

TEST(TextImage, SizeRuleAndPixelCount)
{
    EXPECT_EQ(TextImage::prepare(RecognitionImage{0, 1, {}}).error(),
              RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    EXPECT_EQ(TextImage::prepare(RecognitionImage{32'768, 1'954, {}}).error(),
              RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    // A 2 × 1 image needs 8 bytes at 4 per pixel, as the 3 × 1 image above uses 12. The 4 bytes
    // given produce unreadableImage rather than a size error.
    EXPECT_EQ(TextImage::prepare(RecognitionImage{2, 1, QByteArray(4, '\0')}).error(),
              RecognitionErrors::make(RecognitionInputError::unreadableImage));
}

} // namespace
} // namespace ostrel::test

/*
 * Converts a RecognitionImage into a TextImage by compositing every RGBA pixel over opaque white.
 */
#include "core/recognition/TextImage.h"

#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"

namespace ostrel {

Result<TextImage> TextImage::prepare(const RecognitionImage &image)
{
    // The size rule is checked first, so an oversized image reports imageTooLarge even when its
    // buffer is also wrong.
    if (!Recognition::sizeAllowed(image.width, image.height))
        return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    if (!image.isValid())
        return fail(RecognitionErrors::make(RecognitionInputError::unreadableImage));
    TextImage prepared{image.width, image.height, QByteArray(qsizetype(image.width) * image.height * 3, '\0')};
    const auto *in = reinterpret_cast<const uchar *>(image.rgba.constData());
    auto *out = reinterpret_cast<uchar *>(prepared.rgb.data());
    const qsizetype pixels = qsizetype(image.width) * image.height;
    for (qsizetype i = 0; i < pixels; ++i, in += 4, out += 3) {
        const unsigned alpha = in[3];
        const unsigned white = 255 * (255 - alpha);
        for (int c = 0; c < 3; ++c)
            out[c] = uchar((in[c] * alpha + white + 127) / 255);
    }
    return prepared;
}

} // namespace ostrel

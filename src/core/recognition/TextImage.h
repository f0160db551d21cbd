#pragma once

#include "core/common/Error.h"
#include "core/recognition/RecognitionImage.h"

#include <QByteArray>

namespace ostrel {

// The image text recognition reads: 8-bit RGB without alpha, rows of
// width × 3 bytes top to bottom.
struct TextImage {
    int width = 0;
    int height = 0;
    QByteArray rgb;

    // The image drawn over opaque white: transparent areas read as white.
    // imageTooLarge outside the size rule, unreadableImage for pixels that do
    // not match the size.
    static Result<TextImage> prepare(const RecognitionImage &image);
};

} // namespace ostrel

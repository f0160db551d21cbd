#pragma once

#include "core/common/Error.h"
#include "core/recognition/RecognitionImage.h"

#include <QByteArrayView>

namespace ostrel::PngImage {

// The pixels of a PNG as 8-bit RGBA, decoded without a GUI library. The size
// is read from the header first: unreadableImage for bytes that are no PNG or
// do not decode, imageTooLarge for a size outside the size rule (before any
// pixel is decoded).
Result<RecognitionImage> decode(QByteArrayView png);

} // namespace ostrel::PngImage

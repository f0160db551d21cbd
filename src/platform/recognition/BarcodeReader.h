#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "core/recognition/RecognitionCancellation.h"
#include "core/recognition/RecognitionImage.h"

#include <QList>

namespace ostrel::BarcodeReader {

// One clip of kind qr per readable QR code or barcode of the image, every
// symbology, in the reader's order (two identical codes give two clips). The
// reader tries harder and turns the image, so a small code in a large
// screenshot is found. A code without a text payload (binary data) or with a
// payload over 1,048,576 UTF-8 bytes is left out. Each clip carries the PNG
// crop of its code grown by 8 pixels and clamped to the image.
Result<QList<Clip>> read(const RecognitionImage &image, RecognitionCancellation &cancellation);

} // namespace ostrel::BarcodeReader

#pragma once

#include <QByteArray>

namespace ostrel {

// A captured bitmap handed to recognition: 8-bit RGBA pixels, rows packed
// top to bottom (width × 4 bytes each). A plain value, so it can travel to a
// background thread and be built without a GUI library.
struct RecognitionImage {
    int width = 0;
    int height = 0;
    QByteArray rgba;

    bool isValid() const { return width > 0 && height > 0 && rgba.size() == qsizetype(width) * qsizetype(height) * 4; }
};

} // namespace ostrel

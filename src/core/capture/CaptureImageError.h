#pragma once

#include "core/common/Error.h"

namespace ostrel {

// Failures of a screen capture, reported in the domain "Ostrel.Capture".
enum class CaptureImageError {
    missingImage = 3, // the screenshot step delivered neither image nor error
    noDisplays = 4, // no display can be captured (screen locked, another user active)
    invalidSelection = 5, // the selected area cannot be captured
};

Error captureError(CaptureImageError error);

} // namespace ostrel

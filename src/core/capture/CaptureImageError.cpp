/*
 * Turns a capture failure into an Error in the capture domain. Its code is the enumerator's own
 * number (3, 4 or 5) and its message is the matching user text.
 */
#include "core/capture/CaptureImageError.h"

#include "core/capture/CaptureTexts.h"

namespace ostrel {

Error captureError(CaptureImageError error)
{
    QString message;
    switch (error) {
    case CaptureImageError::missingImage: message = CaptureTexts::missingImage; break;
    case CaptureImageError::noDisplays: message = CaptureTexts::noDisplays; break;
    case CaptureImageError::invalidSelection: message = CaptureTexts::invalidSelection; break;
    }
    return Error{CaptureTexts::errorDomain, int(error), message};
}

} // namespace ostrel

#pragma once

#include "core/capture/CaptureImageError.h"

#include <optional>

namespace ostrel::CaptureImageResponse {

// The outcome of a screenshot completion that delivers an optional image and an
// optional error: the error when there is one (even with an image), else the
// image, else CaptureImageError::missingImage.
template <typename Image>
Result<Image> resolve(std::optional<Image> image, std::optional<Error> error)
{
    if (error)
        return fail(std::move(*error));
    if (image)
        return std::move(*image);
    return fail(captureError(CaptureImageError::missingImage));
}

} // namespace ostrel::CaptureImageResponse

#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"

#include <QString>

namespace ostrel {

// A clip's content as the history's de-duplication sees it, when a body left in
// the store may no longer be readable (its record removed or changed by another
// process). Clip::fingerprint() gives the empty text for such a clip (no clip's
// fingerprint): a body that cannot be read is never hashed as other bytes.

// The fingerprint, or the error of the first body that cannot be read.
Result<QString> readFingerprint(const Clip &clip);

// True when the two clips have the same fingerprint, found without reading a
// body left in a store (it is compared by its digest): how a clip whose body can
// no longer be read is recognised.
bool hasSameContent(const Clip &a, const Clip &b);

} // namespace ostrel

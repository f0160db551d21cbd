// Fuzzes the clip JSON reader: any bytes either fail with an error or give a
// clip that survives an encode and decode round trip unchanged.
#include "core/clip/Clip.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto clip = ostrel::Clip::decode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!clip)
        return 0;
    const auto again = ostrel::Clip::decode(clip->encoded());
    if (!again || !(*again == *clip))
        std::abort();
    (void)clip->title();
    (void)clip->fingerprint();
    (void)clip->displayKind();
    (void)clip->matches(clip->title());
    return 0;
}

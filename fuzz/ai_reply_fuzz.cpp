// Feeds arbitrary bytes to the reading of the AI services' replies (both
// providers and the check reply): each gives a trimmed, non-empty text or an
// error, never a crash or partial text.
#include "core/ai/AIWire.h"
#include "core/common/Text.h"

#include <cstdint>
#include <cstdlib>

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const AIProvider provider : AIProviders::all()) {
        const auto result = AIWire::result(provider, bytes);
        if (result && (result->text.isEmpty() || text::trimmed(result->text) != result->text))
            std::abort();
        if (!result) {
            const AIError::Kind kind = result.error().kind();
            if (kind != AIError::Kind::invalidResponse && kind != AIError::Kind::refused
                && kind != AIError::Kind::noText)
                std::abort();
        }
    }
    const auto checked = AIWire::checkResult(bytes);
    if (!checked && checked.error().kind() != AIError::Kind::invalidResponse)
        std::abort();
    return 0;
}

// libFuzzer target: the RTF plain-text converter must end on any input.
#include "core/pasteboard/RtfText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)ostrel::RtfText::plainText(bytes);
    // The converter accepts documents with leading text stripped as well.
    (void)ostrel::RtfText::plainText("{\\rtf1 " + bytes);
    return 0;
}

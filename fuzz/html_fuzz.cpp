// libFuzzer target: the HTML plain-text converter must end on any input, in
// time linear in it, and never give more text than it was given.
#include "core/clip/HtmlText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = ostrel::HtmlText::plainText(bytes);
    // Each input unit gives at most two units out (a reference to an astral
    // character, a paragraph break) plus two line ends.
    if (text.size() > 2 * qsizetype(size) + 2)
        std::abort();
    return 0;
}

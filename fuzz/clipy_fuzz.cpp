// Feeds arbitrary bytes to the snippet importer: it must return templates or an
// error, never crash, hang or read outside its input.
#include "core/import/ClipyImport.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto clips = ostrel::ClipyImport::parse(bytes);
    if (clips) {
        for (const ostrel::Clip &clip : *clips) {
            if (!clip.isTemplate || clip.folder.isEmpty())
                __builtin_trap();
        }
    }
    return 0;
}

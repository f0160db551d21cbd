// Feeds arbitrary bytes to the picture loader as a clip's image data: it must
// give nothing or an image within the asked size, never crash, hang or decode a
// picture that breaks the size rule.
#include "core/clip/Clip.h"
#include "core/previewload/ClipVisualPreviewLoad.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QImage image = ostrel::ClipVisualPreview::decode(bytes, 160);
    if (!image.isNull() && std::max(image.width(), image.height()) > 160)
        __builtin_trap();
    const ostrel::Clip clip
        = ostrel::Clip::make(ostrel::ClipKind::image, QString(),
                             {ostrel::Representation{ostrel::PasteboardType::tiff, bytes, 0}}, QString());
    const auto preview = ostrel::ClipVisualPreview::load(clip, 48);
    if (preview.svg || preview.svgSource
        || (!preview.image.isNull() && std::max(preview.image.width(), preview.image.height()) > 48))
        __builtin_trap();
    return 0;
}

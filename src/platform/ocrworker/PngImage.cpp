/*
 * Decodes PNG bytes into 8-bit RGBA with Leptonica. The header is read first, so the size rule is
 * applied before any pixel is decoded. The picture is then decoded, any colormap is removed and
 * the depth is raised to 32 bits. The pixels are then copied row by row into a RecognitionImage.
 */
#include "platform/ocrworker/PngImage.h"

#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"

#include <leptonica/allheaders.h>

#include <memory>

namespace ostrel::PngImage {

namespace {

// Lets a unique_ptr own a Pix: pixDestroy takes the address of the pointer's copy and clears that
// copy.
struct PixDeleter {
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

Error unreadable() { return RecognitionErrors::make(RecognitionInputError::unreadableImage); }

} // namespace

Result<RecognitionImage> decode(QByteArrayView png)
{
    // The library reports its failures on standard error; they are ours to report.
    setMsgSeverity(L_SEVERITY_NONE);
    const auto *bytes = reinterpret_cast<const l_uint8 *>(png.data());
    l_int32 format = 0, width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, colormapped = 0;
    // An empty input, a header the library cannot read, or a format other than PNG all fail as
    // unreadable.
    if (png.isEmpty()
        || pixReadHeaderMem(bytes, size_t(png.size()), &format, &width, &height, &bitsPerSample, &samplesPerPixel,
                            &colormapped)
            != 0
        || format != IFF_PNG)
        return fail(unreadable());
    if (!Recognition::sizeAllowed(width, height))
        return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));

    PixPointer pix(pixReadMemPng(bytes, size_t(png.size())));
    // The decoded size must match the header's, so the pixels copied are the ones the size rule
    // allowed.
    if (!pix || int(pixGetWidth(pix.get())) != width || int(pixGetHeight(pix.get())) != height)
        return fail(unreadable());
    if (PIXCMAP *colormap = pixGetColormap(pix.get())) {
        l_int32 opaque = 1;
        pixcmapIsOpaque(colormap, &opaque);
        // An opaque colormap becomes full colour; one with transparent entries keeps them as
        // alpha.
        pix.reset(pixRemoveColormap(pix.get(), opaque ? REMOVE_CMAP_TO_FULL_COLOR : REMOVE_CMAP_WITH_ALPHA));
    }
    // Any other depth is converted to 32 bits; a failed conversion leaves a null pointer, which
    // the next check turns into unreadable.
    if (pix && pixGetDepth(pix.get()) != 32)
        pix.reset(pixConvertTo32(pix.get()));
    if (!pix || pixGetDepth(pix.get()) != 32)
        return fail(unreadable());

    // 32-bit pixels hold red, green, blue and alpha from the high byte down;
    // alpha only where the picture has it.
    const bool alpha = pixGetSpp(pix.get()) == 4;
    RecognitionImage image{width, height, {}};
    const qsizetype rowBytes = qsizetype(width) * 4;
    image.rgba.resize(rowBytes * height);
    auto *out = reinterpret_cast<unsigned char *>(image.rgba.data());
    const l_uint32 *data = pixGetData(pix.get());
    // Rows are found by the library's words per line rather than by the width, so each row is read
    // from its own offset.
    const qsizetype wordsPerLine = pixGetWpl(pix.get());
    for (int y = 0; y < height; ++y) {
        const l_uint32 *row = data + wordsPerLine * y;
        unsigned char *target = out + rowBytes * y;
        for (int x = 0; x < width; ++x) {
            // Example: 0x11223344 gives red 0x11, green 0x22, blue 0x33 and alpha 0x44, or alpha
            // 0xff for a picture without alpha.
            const l_uint32 value = row[x];
            target[4 * x] = (value >> 24) & 0xff;
            target[4 * x + 1] = (value >> 16) & 0xff;
            target[4 * x + 2] = (value >> 8) & 0xff;
            target[4 * x + 3] = alpha ? value & 0xff : 0xff;
        }
    }
    return image;
}

} // namespace ostrel::PngImage

/*
 * Implements the static helpers of Recognition: the image size rule, the language list for the
 * ocrLanguage preference, and the clip built for one decoded barcode.
 */
#include "core/recognition/Recognition.h"

#include "core/recognition/RecognitionTexts.h"

namespace ostrel {

bool Recognition::sizeAllowed(int width, int height)
{
    constexpr int maxSide = 32'768;
    constexpr unsigned maxArea = 64'000'000;
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return false;
    // Dividing keeps the test to one comparison without multiplying the sides. For example, 8,000
    // × 8,000 passes because 8,000 ≤ 64,000,000 / 8,000 = 8,000, while 8,001 × 8,000 fails.
    return unsigned(width) <= maxArea / unsigned(height);
}

QStringList Recognition::languagesFor(const QString &ocrLanguage)
{
    if (ocrLanguage == QLatin1String("auto"))
        return {};
    if (ocrLanguage == QLatin1String("en"))
        return {QStringLiteral("en-US")};
    return {QStringLiteral("ja-JP"), QStringLiteral("en-US")};
}

Clip Recognition::barcodeClip(const QString &payload, bool isQRCode, const QByteArray &cropPNG)
{
    Clip clip = Clip::make(
        ClipKind::qr, payload,
        {Representation{PasteboardType::string, payload.toUtf8(), 0}, Representation{PasteboardType::png, cropPNG, 0}},
        isQRCode ? RecognitionTexts::qrSource : RecognitionTexts::barcodeSource);
    clip.kind = ClipKind::qr;
    clip.origin = ClipOrigin::barcode;
    return clip;
}

} // namespace ostrel

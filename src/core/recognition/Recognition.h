#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "core/recognition/RecognitionCancellation.h"
#include "core/recognition/RecognitionImage.h"
#include "core/recognition/TextResult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

// Text and barcode recognition of a captured image. Both calls block their
// thread while the engine (or the OCR child process) works: they are called on
// a background thread, never on the main thread. A cancelled token makes them
// return the cancellation error (RecognitionErrors::cancelled()) as soon as
// they notice it.
class Recognition {
public:
    virtual ~Recognition() = default;

    // One clip of kind qr per readable QR code or barcode (see barcodeClip),
    // possibly none. Fails with an input error for an image over the size
    // limit, the cancellation error, or the engine's own error.
    virtual Result<QList<Clip>> qr(const RecognitionImage &image, RecognitionCancellation &cancellation) = 0;

    // The lines of text of the image, read in the isolated OCR child process.
    // `languages` empty: the engine detects the language. Fails with an input
    // error, an OCR worker failure or the cancellation error.
    virtual Result<TextResult> text(const RecognitionImage &image, bool correction, const QStringList &languages,
                                    RecognitionCancellation &cancellation)
        = 0;

    // The size rule of every image read: each side 1 to 32,768 pixels and the
    // width at most 64,000,000 divided by the height.
    static bool sizeAllowed(int width, int height);

    // The recognition languages of the "ocrLanguage" preference: "auto" none
    // (detected), "en" English only, anything else Japanese and English.
    static QStringList languagesFor(const QString &ocrLanguage);

    // The clip of one code: kind qr, the payload as plain text and the PNG crop
    // of the code (both item 0), origin barcode, source "QR読取" for a QR code
    // and "バーコード読取" for other symbologies.
    static Clip barcodeClip(const QString &payload, bool isQRCode, const QByteArray &cropPNG);
};

} // namespace ostrel

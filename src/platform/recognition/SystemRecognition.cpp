/*
 * Routes recognition requests: QR codes are read in this process by BarcodeReader, and text is
 * read by OCRWorker::recognize using the options given at construction.
 */
#include "platform/recognition/SystemRecognition.h"

#include "core/recognition/RecognitionErrors.h"
#include "platform/recognition/BarcodeReader.h"

namespace ostrel {

Result<QList<Clip>> SystemRecognition::qr(const RecognitionImage &image, RecognitionCancellation &cancellation)
{
    return BarcodeReader::read(image, cancellation);
}

Result<TextResult> SystemRecognition::text(const RecognitionImage &image, bool correction, const QStringList &languages,
                                           RecognitionCancellation &cancellation)
{
    // With no worker executable nothing can be launched, so the request fails with
    // recognitionFailed before anything starts.
    if (m_options.executable.isEmpty())
        return fail(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed));
    return OCRWorker::recognize(image, m_options, correction, languages, cancellation);
}

} // namespace ostrel

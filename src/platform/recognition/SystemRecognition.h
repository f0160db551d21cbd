#pragma once

#include "core/recognition/Recognition.h"
#include "platform/recognition/OCRWorker.h"

namespace ostrel {

// Recognition on this system: codes read in process (BarcodeReader), text read
// by the OCR child process (OCRWorker) started from the application's own
// executable.
class SystemRecognition : public Recognition {
public:
    explicit SystemRecognition(OCRWorker::Options options) : m_options(std::move(options)) {}

    Result<QList<Clip>> qr(const RecognitionImage &image, RecognitionCancellation &cancellation) override;
    Result<TextResult> text(const RecognitionImage &image, bool correction, const QStringList &languages,
                            RecognitionCancellation &cancellation) override;

private:
    OCRWorker::Options m_options;
};

} // namespace ostrel

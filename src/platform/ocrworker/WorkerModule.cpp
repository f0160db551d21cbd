// The entry point of the module that `ostrel --ocr-worker` loads.

#include "platform/ocrworker/TesseractEngine.h"
#include "platform/recognition/OCRWorker.h"

#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int ostrel_ocr_worker_run()
{
    return ostrel::OCRWorker::run(
        STDIN_FILENO, STDOUT_FILENO,
        [](const ostrel::RecognitionImage &image, const ostrel::OCRExchange::Request &request) {
            return ostrel::TesseractEngine::inspectText(image, request.correction, request.languages);
        });
}

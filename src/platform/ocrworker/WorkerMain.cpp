// `ostrel-ocr-worker`: the OCR child. The application starts it with the
// request file as standard input and the reply file as standard output; it
// answers once and exits. A small executable of its own (QtCore, the exchange
// and the text engine), so a recognition does not wait for the whole
// application to load.

#include "platform/ocrworker/OCRWorkerChild.h"
#include "platform/ocrworker/TesseractEngine.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

int main()
{
    // Whatever goes wrong, the child must not leave screen contents in a core file.
    const struct rlimit noCore {
        0, 0
    };
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0);
    return ostrel::OCRWorker::run(
        STDIN_FILENO, STDOUT_FILENO,
        [](const ostrel::RecognitionImage &image, const ostrel::OCRExchange::Request &request) {
            return ostrel::TesseractEngine::inspectText(image, request.correction, request.languages);
        });
}

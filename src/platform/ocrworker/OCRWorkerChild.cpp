/*
 * Answers one OCR request in the child: it reads the request from the input descriptor, decodes
 * its PNG and runs the engine, then writes one reply, success or failure, to the output.
 */
#include "platform/ocrworker/OCRWorkerChild.h"

#include "platform/ocrworker/PngImage.h"

namespace ostrel::OCRWorker {

int run(int input, int output, const Engine &engine)
{
    // Each step returns early into one Result, so every path reaches the single write below.
    const auto answer = [&]() -> Result<TextResult> {
        Result<OCRExchange::Input> read = OCRExchange::readInput(OCRExchange::descriptorReader(input));
        if (!read)
            return fail(read.error());
        const Result<RecognitionImage> image = PngImage::decode(read->image);
        if (!image)
            return fail(image.error());
        read->image.clear();
        return engine(*image, read->request);
    }();
    return OCRExchange::writeAll(output, OCRExchange::replyBytes(answer)) ? 0 : 1;
}

} // namespace ostrel::OCRWorker

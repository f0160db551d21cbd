// Feeds arbitrary bytes to the OCR child as its standard input: the length
// header, the request JSON and the image, decoded as the child decodes it. The
// engine is a stand-in; every input must end in exactly one reply.
#include "core/recognition/OCRExchange.h"
#include "platform/ocrworker/OCRWorkerChild.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int in = ::memfd_create("in", MFD_CLOEXEC);
    const int out = ::memfd_create("out", MFD_CLOEXEC);
    if (in < 0 || out < 0)
        std::abort();
    if (size > 0 && ::write(in, data, size) != ssize_t(size))
        std::abort();
    ::lseek(in, 0, SEEK_SET);
    const int status = OCRWorker::run(in, out, [](const RecognitionImage &image, const OCRExchange::Request &) {
        if (!image.isValid())
            std::abort();
        return Result<TextResult>(TextResult{});
    });
    if (status != 0)
        std::abort();
    const off_t length = ::lseek(out, 0, SEEK_END);
    QByteArray reply(length, Qt::Uninitialized);
    if (::pread(out, reply.data(), size_t(length), 0) != length)
        std::abort();
    // The reply the child wrote is one the parent reads.
    if (!OCRExchange::decodeReply(reply))
        std::abort();
    ::close(in);
    ::close(out);
    return 0;
}

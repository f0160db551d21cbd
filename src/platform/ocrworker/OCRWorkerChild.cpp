#include "platform/ocrworker/OCRWorkerChild.h"

#include "platform/ocrworker/PngImage.h"

#include <cerrno>

#include <unistd.h>

namespace ostrel::OCRWorker {

namespace {

qsizetype readSome(int fd, char *buffer, qsizetype size)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size_t(size));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

int run(int input, int output, const Engine &engine)
{
    const auto answer = [&]() -> Result<TextResult> {
        Result<OCRExchange::Input> read
            = OCRExchange::readInput([input](char *buffer, qsizetype size) { return readSome(input, buffer, size); });
        if (!read)
            return fail(read.error());
        const Result<RecognitionImage> image = PngImage::decode(read->image);
        if (!image)
            return fail(image.error());
        read->image.clear();
        return engine(*image, read->request);
    }();
    return writeAll(output, OCRExchange::replyBytes(answer)) ? 0 : 1;
}

} // namespace ostrel::OCRWorker

// Feeds arbitrary bytes to the parent's reading of the OCR child's reply: it
// must give a result within the text limit or an error, never crash.
#include "core/recognition/OCRExchange.h"

#include <cstdint>
#include <cstdlib>

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const Result<OCRExchange::Reply> reply = OCRExchange::decodeReply(bytes);
    if (!reply)
        return 0;
    const Result<TextResult> result = OCRExchange::outcome(*reply);
    if (result && OCRExchange::countedTextBytes(*result) > OCRExchange::textLimit)
        std::abort();
    // What decodes re-encodes to a reply that decodes to the same value.
    const Result<OCRExchange::Reply> again = OCRExchange::decodeReply(OCRExchange::encodeReply(*reply));
    if (!again || again->failure != reply->failure || again->result.has_value() != reply->result.has_value())
        std::abort();
    return 0;
}

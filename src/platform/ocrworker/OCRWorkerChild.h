#pragma once

#include "core/common/Error.h"
#include "core/recognition/OCRExchange.h"
#include "core/recognition/RecognitionImage.h"
#include "core/recognition/TextResult.h"

#include <functional>

// The child's half of the OCR exchange, run by the worker executable
// `ostrel-ocr-worker` (QtCore, the exchange and the engine; no GUI library).
namespace ostrel::OCRWorker {

// The engine the child runs: the text of a decoded image for a request.
using Engine = std::function<Result<TextResult>(const RecognitionImage &image, const OCRExchange::Request &request)>;

// Reads the request file from `input`, decodes the PNG (its size checked from
// the header before any pixel is decoded), runs the engine and writes one
// reply to `output`. Returns 0 when a reply was written, 1 when not even a
// failure reply could be.
int run(int input, int output, const Engine &engine);

} // namespace ostrel::OCRWorker

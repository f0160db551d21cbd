#pragma once

#include "core/common/Error.h"

namespace ostrel {

// Input and limit errors of recognition; the code is the case's position.
enum class RecognitionInputError { imageTooLarge = 0, unsupportedLanguage = 1, textTooLarge = 2, unreadableImage = 3 };

// Errors of the exchange with the OCR child process; the code is the case's position.
enum class OCRWorkerFailure { timedOut = 0, invalidResponse = 1, recognitionFailed = 2 };

namespace RecognitionErrors {

inline const QString inputDomain = QStringLiteral("Ostrel.Recognition.InputError");
inline const QString workerDomain = QStringLiteral("Ostrel.OCRWorker.Failure");
inline const QString cancellationDomain = QStringLiteral("Ostrel.Cancellation");

Error make(RecognitionInputError error);
Error make(OCRWorkerFailure error);
// The error of work that stopped because its token was cancelled.
Error cancelled();

bool isCancellation(const Error &error);
// True for the errors whose message is written for the user (input errors and
// OCR exchange failures); other errors are shown by their code.
bool hasUserMessage(const Error &error);

} // namespace RecognitionErrors

} // namespace ostrel

/*
 * Builds the Error values of recognition in three domains. Each code is the enum's numeric value
 * and each message comes from RecognitionTexts.
 */
#include "core/recognition/RecognitionErrors.h"

#include "core/recognition/RecognitionTexts.h"

namespace ostrel::RecognitionErrors {

Error make(RecognitionInputError error)
{
    QString message;
    switch (error) {
    case RecognitionInputError::imageTooLarge: message = RecognitionTexts::imageTooLarge; break;
    case RecognitionInputError::unsupportedLanguage: message = RecognitionTexts::unsupportedLanguage; break;
    case RecognitionInputError::textTooLarge: message = RecognitionTexts::textTooLarge; break;
    case RecognitionInputError::unreadableImage: message = RecognitionTexts::unreadableImage; break;
    }
    return Error{inputDomain, int(error), message};
}

Error make(OCRWorkerFailure error)
{
    // Only timedOut has its own message; invalidResponse and recognitionFailed share the
    // notCompleted text.
    const QString message
        = error == OCRWorkerFailure::timedOut ? RecognitionTexts::timedOut : RecognitionTexts::notCompleted;
    return Error{workerDomain, int(error), message};
}

// A cancellation has code 1 and an empty message, and hasUserMessage is false for its domain.
Error cancelled() { return Error{cancellationDomain, 1, QString()}; }

bool isCancellation(const Error &error) { return error.domain == cancellationDomain; }

bool hasUserMessage(const Error &error) { return error.domain == inputDomain || error.domain == workerDomain; }

} // namespace ostrel::RecognitionErrors

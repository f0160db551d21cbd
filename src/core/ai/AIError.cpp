/*
 * Turns an AI failure into its user message and into a general Error value. Http failures pick a
 * message by status; every other kind has one fixed text.
 */
#include "core/ai/AIError.h"

#include "core/ai/AITexts.h"

namespace ostrel {

QString AIError::message() const
{
    switch (m_kind) {
    case Kind::http:
        switch (m_status) {
        case 400:
        // 400 and 422 share one message.
        case 422: return AITexts::httpUnprocessable;
        case 401: return AITexts::httpUnauthorized;
        case 403: return AITexts::httpForbidden;
        case 404: return AITexts::httpNotFound;
        case 429: return AITexts::httpTooManyRequests;
        // Any other status is written into the message, so 500 gives httpOtherHead + "500" +
        // httpOtherTail.
        default: return AITexts::httpOtherHead + QString::number(m_status) + AITexts::httpOtherTail;
        }
    case Kind::emptyInput: return AITexts::emptyInput;
    case Kind::inputTooLong: return AITexts::inputTooLong;
    case Kind::invalidModel: return AITexts::invalidModel;
    case Kind::missingKey: return AITexts::missingKey;
    case Kind::noText: return AITexts::noText;
    case Kind::invalidResponse: return AITexts::invalidResponse;
    case Kind::refused: return AITexts::refused;
    case Kind::network: return AITexts::network;
    case Kind::timedOut: return AITexts::timedOut;
    case Kind::credentials: return AITexts::credentials;
    }
    return AITexts::network;
}

Error AIError::toError() const
{
    // Non-http kinds are offset by 1000 so they cannot collide with HTTP status codes. emptyInput,
    // the second case, gives 1001, and credentials, the last, gives 1010.
    return Error{domain, m_kind == Kind::http ? m_status : 1000 + int(m_kind), message()};
}

} // namespace ostrel

#pragma once

#include "core/ai/AIError.h"
#include "core/ai/AIProvider.h"
#include "core/ai/AIResult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <expected>
#include <utility>

namespace ostrel {

// One HTTP request to an AI service, as neutral data: the client sends it.
struct AIRequest {
    QByteArray method; // "GET" or "POST"
    QUrl url;
    // The headers the application sets, in order (the transport adds its own).
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body; // empty for a check
    // The request fails with timedOut when no data arrives for this long.
    int idleTimeoutMs = 0;

    friend bool operator==(const AIRequest &, const AIRequest &) = default;
};

// The request and reply formats of the two services (OpenAI's Responses API,
// Anthropic's Messages API): building a request after validating its parts,
// and reading a reply. No input or output happens here.
namespace AIWire {

inline constexpr qsizetype maxInputCharacters = 40000;
inline constexpr qsizetype maxInstructionCharacters = 4000;
inline constexpr qsizetype maxModelLength = 160;
// A reply body of this many bytes or more is refused without reading it.
inline constexpr qsizetype replyLimit = 2 * 1024 * 1024;
inline constexpr int checkTimeoutMs = 30000;
inline constexpr int transformTimeoutMs = 120000;
inline constexpr int anthropicMaxTokens = 4096;
inline constexpr int openaiMaxOutputTokens = 8192;
inline const QByteArray anthropicVersion = QByteArrayLiteral("2023-06-01");

// The fixed system text put before every instruction (167 bytes, ASCII).
const QByteArray &preamble();

// Builds a check (`checkOnly`: GET of the model's description; input and
// instruction are ignored) or a transformation request. Checks in order: a key
// blank after trimming (missingKey); a key holding a line break or any
// character outside printable ASCII (credentials: it would go raw into a
// header); the model identifier (invalidModel); for a transformation a blank
// input or instruction (emptyInput), then their lengths in user-perceived
// characters (inputTooLong).
std::expected<AIRequest, AIError> request(AIProvider provider, const QString &model, const QString &key,
                                          const QString &input, const QString &instruction, bool checkOnly);

// The result of a transformation reply body, or invalidResponse, refused or
// noText; never partial text.
std::expected<AIResult, AIError> result(AIProvider provider, const QByteArray &data);

// A check reply: a JSON object with a string "id" (its value is not compared);
// anything else is invalidResponse.
std::expected<void, AIError> checkResult(const QByteArray &data);

// The model identifier as a whole: an ASCII letter or digit, then up to 159
// ASCII letters, digits, '.', '_', ':' or '-'.
bool validModel(const QString &model);

// Whether the text has at most `limit` user-perceived characters (grapheme
// clusters); stops counting once it knows.
bool withinCharacters(const QString &text, qsizetype limit);

} // namespace AIWire

} // namespace ostrel

#pragma once

#include "core/common/Error.h"
#include "core/recognition/TextResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The exchange between the application and its OCR child process
// (`ostrel-ocr-worker`). The request file, the child's standard input: a
// 4-byte big-endian length N (1 to 16,384), N bytes of request JSON
// {"correction": bool, "languages": [string]}, then the image as PNG up to the
// end (at most 128 MiB). The reply, the child's standard output: one JSON
// object with "result" (the text result) or "failure" (one of four names), at
// most 8 MiB, nothing else.
namespace ostrel::OCRExchange {

constexpr qsizetype requestLimit = 16'384;
constexpr qsizetype imageLimit = 134'217'728;
constexpr qsizetype replyLimit = 8'388'608;
constexpr qint64 textLimit = 1'048'576;
// The size of the read buffer on both sides.
constexpr qsizetype chunkSize = 65'536;

struct Request {
    bool correction = false;
    QStringList languages; // empty: the engine's default choice

    friend bool operator==(const Request &, const Request &) = default;
};

struct Reply {
    std::optional<TextResult> result;
    std::optional<QString> failure;

    friend bool operator==(const Reply &, const Reply &) = default;
};

// The failure names of a reply.
inline const QString imageTooLargeName = QStringLiteral("imageTooLarge");
inline const QString unsupportedLanguageName = QStringLiteral("unsupportedLanguage");
inline const QString textTooLargeName = QStringLiteral("textTooLarge");
inline const QString recognitionFailedName = QStringLiteral("recognitionFailed");

QByteArray encodeRequest(const Request &request);
// Both keys required with their types; anything else is invalidResponse.
Result<Request> decodeRequest(QByteArrayView json);
QByteArray encodeReply(const Reply &reply);
// A JSON object whose keys, when present, have the reply's shape; anything
// else is invalidResponse.
Result<Reply> decodeReply(QByteArrayView json);

// The counted size of recognised text: over all lines, the UTF-8 byte length
// of the text plus one.
qint64 countedTextBytes(const TextResult &result);
// The parent's reading of a decoded reply: the result when it stands alone
// (textTooLarge over the text limit), otherwise the mapped failure
// (recognitionFailed for an unknown name, both keys or neither).
Result<TextResult> outcome(const Reply &reply);
// The child's failure name for an error of its run.
QString failureName(const Error &error);
// The reply bytes the child writes for a result or an error: a success reply
// over the reply limit becomes the textTooLarge failure.
QByteArray replyBytes(const Result<TextResult> &result);

// The request file for a request and a PNG; imageTooLarge when the request
// JSON or the PNG exceeds its limit (or the PNG is empty).
Result<QByteArray> requestFile(const Request &request, QByteArrayView png);

// A source of bytes: fills up to `size` bytes, returns the count, 0 at the
// end of input, a negative number on a read error.
using Read = std::function<qsizetype(char *buffer, qsizetype size)>;
// A source reading a file descriptor (a read interrupted by a signal is retried).
Read descriptorReader(int fd);
// Writes all of `bytes` to a file descriptor; false when a write fails.
bool writeAll(int fd, QByteArrayView bytes);

// Everything up to the end, at most `limit` bytes (more: imageTooLarge); it
// asks for one byte beyond the limit to notice an over-long input.
Result<QByteArray> readBounded(const Read &read, qsizetype limit);
// Exactly `count` bytes; an earlier end is invalidResponse.
Result<QByteArray> readExactly(const Read &read, qsizetype count);

struct Input {
    Request request;
    QByteArray image; // the PNG bytes, unchecked
};
// The child's reading of its standard input: the length header, the request
// and the image bytes.
Result<Input> readInput(const Read &read);

} // namespace ostrel::OCRExchange

/*
 * Encodes and decodes the exchange between an OCR worker and its caller: a request file is a
 * 4-byte big-endian JSON length, the JSON request (correction flag and languages), then the PNG
 * bytes, and a reply is a JSON object with an optional result and an optional failure name.
 * readInput reads that framing back through a Read function, using readExactly for the header and
 * JSON and readBounded for the image, which runs to the end of input. Decoding is strict: a
 * missing or mistyped field anywhere makes the whole message an invalidResponse error. outcome and
 * failureName map between failure names and recognition errors in both directions.
 */
#include "core/recognition/OCRExchange.h"

#include "core/common/Json.h"
#include "core/recognition/RecognitionErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <limits>

#include <unistd.h>

namespace ostrel::OCRExchange {

namespace {

Error invalid() { return RecognitionErrors::make(OCRWorkerFailure::invalidResponse); }

std::optional<QJsonObject> parseObject(QByteArrayView json)
{
    QJsonParseError error{};
    // Only a JSON object at the top level is accepted; a top-level array or a parse error gives
    // nothing.
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QStringList> stringList(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList result;
    // One non-string item refuses the whole list; an empty array gives an empty list.
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        result.append(item.toString());
    }
    return result;
}

std::optional<QPointF> pair(const QJsonValue &value)
{
    const QJsonArray array = value.toArray();
    // Both members must be numbers: [3, 4] gives (3, 4), while [3, "4"] or [3] is refused.
    if (!value.isArray() || array.size() != 2 || !array.at(0).isDouble() || !array.at(1).isDouble())
        return std::nullopt;
    return QPointF(array.at(0).toDouble(), array.at(1).toDouble());
}

std::optional<TextResult::Line> decodeLine(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue confidence = object.value(QLatin1String("confidence"));
    // bounds must be [[x, y], [width, height]]; a missing or non-array value becomes an empty
    // array and fails the size check.
    const QJsonArray bounds = object.value(QLatin1String("bounds")).toArray();
    if (!text.isString() || !confidence.isDouble() || bounds.size() != 2)
        return std::nullopt;
    const std::optional<QPointF> origin = pair(bounds.at(0));
    const std::optional<QPointF> size = pair(bounds.at(1));
    if (!origin || !size)
        return std::nullopt;
    // A number beyond the float's range would be stored as infinity, which no
    // JSON can carry on.
    if (!std::isfinite(float(confidence.toDouble())))
        return std::nullopt;
    // For example, {"text":"a","confidence":0.9,"bounds":[[10,20],[30,5]]} gives a line with a 30
    // × 5 rectangle at (10, 20).
    return TextResult::Line{text.toString(), float(confidence.toDouble()),
                            QRectF(origin->x(), origin->y(), size->x(), size->y())};
}

std::optional<TextResult> decodeResult(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue lines = object.value(QLatin1String("lines"));
    const QJsonValue revision = object.value(QLatin1String("revision"));
    const std::optional<QStringList> languages = stringList(object.value(QLatin1String("languages")));
    if (!lines.isArray() || !revision.isDouble() || !languages)
        return std::nullopt;
    const double number = revision.toDouble();
    // The revision must be a whole number within int: 3.0 is taken as 3, while 3.5 or 3e10 is
    // refused.
    if (number != std::trunc(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    TextResult result;
    result.revision = int(number);
    result.languages = *languages;
    // One bad line refuses the whole result rather than dropping only that line.
    for (const QJsonValue &item : lines.toArray()) {
        const std::optional<TextResult::Line> line = decodeLine(item);
        if (!line)
            return std::nullopt;
        result.lines.append(*line);
    }
    return result;
}

QJsonValue encodeResult(const TextResult &result)
{
    QJsonArray lines;
    for (const TextResult::Line &line : result.lines) {
        const QRectF &b = line.bounds;
        lines.append(QJsonObject{
            {QStringLiteral("text"), line.text},
            {QStringLiteral("confidence"), json::floatForJson(line.confidence)},
            {QStringLiteral("bounds"), QJsonArray{QJsonArray{b.x(), b.y()}, QJsonArray{b.width(), b.height()}}},
        });
    }
    // The fields and their types are the ones decodeResult checks, so an encoded result decodes
    // back to the same lines, revision and languages.
    return QJsonObject{{QStringLiteral("lines"), lines},
                       {QStringLiteral("revision"), result.revision},
                       {QStringLiteral("languages"), QJsonArray::fromStringList(result.languages)}};
}

} // namespace

QByteArray encodeRequest(const Request &request)
{
    return json::write(QJsonObject{{QStringLiteral("correction"), request.correction},
                                   {QStringLiteral("languages"), QJsonArray::fromStringList(request.languages)}},
                       {.escapeSlashes = false});
}

Result<Request> decodeRequest(QByteArrayView json)
{
    const std::optional<QJsonObject> object = parseObject(json);
    if (!object)
        return fail(invalid());
    const QJsonValue correction = object->value(QLatin1String("correction"));
    const std::optional<QStringList> languages = stringList(object->value(QLatin1String("languages")));
    if (!correction.isBool() || !languages)
        return fail(invalid());
    return Request{correction.toBool(), *languages};
}

QByteArray encodeReply(const Reply &reply)
{
    QJsonObject object;
    if (reply.result)
        object.insert(QStringLiteral("result"), encodeResult(*reply.result));
    if (reply.failure)
        object.insert(QStringLiteral("failure"), *reply.failure);
    return json::write(object, {.escapeSlashes = false});
}

Result<Reply> decodeReply(QByteArrayView json)
{
    const std::optional<QJsonObject> object = parseObject(json);
    if (!object)
        return fail(invalid());
    Reply reply;
    const QJsonValue result = object->value(QLatin1String("result"));
    // A null result counts as absent, like a missing key; a reply may carry both a result and a
    // failure, and outcome then treats it as a failure.
    if (!result.isUndefined() && !result.isNull()) {
        reply.result = decodeResult(result);
        if (!reply.result)
            return fail(invalid());
    }
    const QJsonValue failure = object->value(QLatin1String("failure"));
    if (!failure.isUndefined() && !failure.isNull()) {
        if (!failure.isString())
            return fail(invalid());
        reply.failure = failure.toString();
    }
    return reply;
}

qint64 countedTextBytes(const TextResult &result)
{
    qint64 total = 0;
    for (const TextResult::Line &line : result.lines)
        total += line.text.toUtf8().size() + 1;
    return total;
}

Result<TextResult> outcome(const Reply &reply)
{
    // A result counts only when no failure comes with it; a reply with neither, or with an unknown
    // failure name, becomes recognitionFailed.
    if (reply.result && !reply.failure) {
        if (countedTextBytes(*reply.result) > textLimit)
            return fail(RecognitionErrors::make(RecognitionInputError::textTooLarge));
        return *reply.result;
    }
    const QString failure = reply.failure.value_or(QString());
    if (failure == imageTooLargeName)
        return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    if (failure == textTooLargeName)
        return fail(RecognitionErrors::make(RecognitionInputError::textTooLarge));
    if (failure == unsupportedLanguageName)
        return fail(RecognitionErrors::make(RecognitionInputError::unsupportedLanguage));
    return fail(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed));
}

QString failureName(const Error &error)
{
    if (error.domain == RecognitionErrors::inputDomain) {
        // unreadableImage and errors of any other domain all travel as recognitionFailedName and
        // so come back from outcome as recognitionFailed.
        switch (RecognitionInputError(error.code)) {
        case RecognitionInputError::imageTooLarge: return imageTooLargeName;
        case RecognitionInputError::unsupportedLanguage: return unsupportedLanguageName;
        case RecognitionInputError::textTooLarge: return textTooLargeName;
        case RecognitionInputError::unreadableImage: break;
        }
    }
    return recognitionFailedName;
}

QByteArray replyBytes(const Result<TextResult> &result)
{
    if (result) {
        QByteArray bytes = encodeReply(Reply{*result, std::nullopt});
        // A reply whose encoding exceeds replyLimit is not sent; a textTooLarge failure goes in
        // its place.
        if (bytes.size() <= replyLimit)
            return bytes;
        return encodeReply(Reply{std::nullopt, textTooLargeName});
    }
    return encodeReply(Reply{std::nullopt, failureName(result.error())});
}

Result<QByteArray> requestFile(const Request &request, QByteArrayView png)
{
    const QByteArray json = encodeRequest(request);
    // A request JSON over requestLimit, an empty PNG and a PNG over imageLimit are all reported as
    // imageTooLarge.
    if (json.size() > requestLimit || png.isEmpty() || png.size() > imageLimit)
        return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    QByteArray file;
    file.reserve(4 + json.size() + png.size());
    char header[4];
    // The prefix is the JSON's byte count: a 40-byte JSON gives header bytes 00 00 00 28.
    qToBigEndian<quint32>(quint32(json.size()), header);
    file.append(header, 4);
    file.append(json);
    file.append(png);
    return file;
}

Read descriptorReader(int fd)
{
    // A read interrupted by a signal is retried; otherwise the result passes through unchanged, so
    // 0 means end of input and a negative value an error.
    return [fd](char *buffer, qsizetype size) -> qsizetype {
        for (;;) {
            const ssize_t got = ::read(fd, buffer, size_t(size));
            if (got >= 0 || errno != EINTR)
                return got;
        }
    };
}

bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        // An interrupted write is retried; a zero-byte write counts as failure, so the loop cannot
        // spin without progress.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

Result<QByteArray> readBounded(const Read &read, qsizetype limit)
{
    QByteArray bytes;
    QByteArray buffer(chunkSize, Qt::Uninitialized);
    for (;;) {
        // At most one byte beyond the limit is requested, so an over-long input is caught after
        // limit + 1 bytes instead of being read to its end: with limit 10 and 10 bytes held, the
        // next read asks for 1.
        const qsizetype want = std::min<qsizetype>(limit - bytes.size() + 1, chunkSize);
        const qsizetype got = read(buffer.data(), want);
        if (got < 0)
            return fail(invalid());
        if (got == 0)
            return bytes;
        bytes.append(buffer.constData(), got);
        if (bytes.size() > limit)
            return fail(RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    }
}

Result<QByteArray> readExactly(const Read &read, qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype have = 0;
    while (have < count) {
        const qsizetype got = read(bytes.data() + have, count - have);
        // End of input before count bytes, as well as a read error, is invalid.
        if (got <= 0)
            return fail(invalid());
        have += got;
    }
    return bytes;
}

Result<Input> readInput(const Read &read)
{
    const Result<QByteArray> header = readExactly(read, 4);
    if (!header)
        return fail(header.error());
    const quint32 length = qFromBigEndian<quint32>(header->constData());
    // A zero length or one above requestLimit is refused before a buffer of that size is
    // allocated.
    if (length < 1 || length > quint32(requestLimit))
        return fail(invalid());
    const Result<QByteArray> json = readExactly(read, qsizetype(length));
    if (!json)
        return fail(json.error());
    Result<Request> request = decodeRequest(*json);
    if (!request)
        return fail(request.error());
    // The image is whatever follows the JSON up to end of input, not checked as PNG here; an empty
    // remainder gives an empty image.
    Result<QByteArray> image = readBounded(read, imageLimit);
    if (!image)
        return fail(image.error());
    return Input{std::move(*request), std::move(*image)};
}

} // namespace ostrel::OCRExchange

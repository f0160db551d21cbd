/*
 * Tests for OCRExchange, the framing between a parent and an OCR child process. The parent builds
 * a request file from a 4-byte big-endian length, the JSON Request and the image bytes. The child
 * parses that file with readInput from a Read callback, and readBounded reads such a callback up
 * to a limit. The child answers with JSON holding either a result or a failure name. decodeReply
 * parses that answer, and outcome turns it into a TextResult or an Error while also enforcing
 * textLimit.
 */
#include "core/recognition/OCRExchange.h"
#include "core/recognition/RecognitionErrors.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ostrel::test {
namespace {

using namespace OCRExchange;

// A source that serves `bytes` in pieces of at most `piece` bytes.
struct Source {
    QByteArray bytes;
    // 7 bytes by default, so readers must cope with short reads that split the header and the
    // JSON.
    qsizetype piece = 7;
    qsizetype offset = 0;
    // The largest size ever requested, used to check that readers never ask for more than one
    // chunk.
    qsizetype largestAsk = 0;

    // The lambda captures this, so a Source must outlive its reader and stay in place while the
    // reader is used.
    Read reader()
    {
        return [this](char *buffer, qsizetype size) {
            largestAsk = std::max(largestAsk, size);
            // Returns at most piece bytes, and 0 once every byte has been served, which readers
            // see as the end of input.
            const qsizetype n = std::min({size, piece, bytes.size() - offset});
            std::copy_n(bytes.constData() + offset, n, buffer);
            offset += n;
            return n;
        };
    }
};

QByteArray header(quint32 length)
{
    // Big-endian, matching the prefix that requestFile writes, as the 16,384 assertion below
    // shows.
    const char bytes[] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    return QByteArray(bytes, 4);
}

Error input(RecognitionInputError e) { return RecognitionErrors::make(e); }
Error worker(OCRWorkerFailure e) { return RecognitionErrors::make(e); }

// Every line gets the same confidence and bounds. The bounds are binary fractions, so they survive
// the JSON round trip exactly.
TextResult resultOf(QList<QString> texts)
{
    TextResult result;
    result.revision = 3;
    result.languages = {QStringLiteral("ja-JP"), QStringLiteral("en-US")};
    for (const QString &text : texts)
        result.lines.append({text, 0.5f, QRectF(0.25, 0.5, 0.5, 0.125)});
    return result;
}

TEST(OCRExchange, RequestFileLimits)
{
    // {"correction":false,"languages":["…"]} is 37 bytes plus the language.
    const auto requestOfSize = [](qsizetype size) { return Request{false, {QString(size - 37, u'x')}}; };
    // Confirms the 37-byte arithmetic, so requestOfSize(n) encodes to exactly n bytes.
    ASSERT_EQ(encodeRequest(requestOfSize(100)).size(), 100);

    const Result<QByteArray> exact = requestFile(requestOfSize(requestLimit), "png");
    ASSERT_TRUE(exact.has_value());
    // A request of exactly requestLimit bytes is accepted with a 16,384 length prefix, and the
    // image follows the JSON.
    EXPECT_EQ(exact->left(4), header(16'384));
    EXPECT_TRUE(exact->endsWith("png"));
    EXPECT_EQ(requestFile(requestOfSize(requestLimit + 1), "png").error(), input(RecognitionInputError::imageTooLarge));
    // An empty image is refused with imageTooLarge, the same code as an image of imageLimit + 1
    // bytes.
    EXPECT_EQ(requestFile(Request{}, "").error(), input(RecognitionInputError::imageTooLarge));
    EXPECT_TRUE(requestFile(Request{}, QByteArray(imageLimit, 'p')).has_value());
    EXPECT_EQ(requestFile(Request{}, QByteArray(imageLimit + 1, 'p')).error(),
              input(RecognitionInputError::imageTooLarge));
}

TEST(OCRExchange, ChildReadsItsInput)
{
    const Request request{true, {QStringLiteral("ja-JP")}};
    // Source serves the whole file in 7-byte pieces, so both the header and the JSON arrive split.
    Source whole{*requestFile(request, "PNGBYTES")};
    const Result<Input> read = readInput(whole.reader());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->request, request);
    EXPECT_EQ(read->image, "PNGBYTES");

    const QByteArray json = encodeRequest(request);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // Each row breaks one rule: a header cut to 3 bytes, a zero or oversized length, a length
    // beyond the supplied bytes, or JSON that is not an object or that lacks or mistypes a field.
    // Where a length is given it matches the bytes that follow, so only the named fault is at
    // work.
    const Case failures[] = {
        {"empty", {}},
        {"short header", header(1).left(3)},
        {"length 0", header(0) + json},
        {"length 16,385", header(16'385) + QByteArray(16'385, ' ')},
        {"length beyond the input", header(quint32(json.size() + 10)) + json},
        {"not JSON", header(3) + "abc"},
        {"missing languages", header(19) + R"({"correction":true})"},
        {"correction not a bool", header(34) + R"({"correction":1,"languages":["a"]})"},
        {"language not a string", header(36) + R"({"correction":true,"languages":[1]})"},
        {"an array", header(2) + "[]"},
    };
    for (const Case &c : failures) {
        Source source{c.bytes};
        const Result<Input> failed = readInput(source.reader());
        ASSERT_FALSE(failed.has_value()) << c.name;
        EXPECT_EQ(failureName(failed.error()), recognitionFailedName) << c.name;
    }
}

TEST(OCRExchange, BoundedReadsAskOneByteBeyondTheLimitAndNeverMoreThanAChunk)
{
    // Reading exactly the limit must succeed, and a largestAsk equal to chunkSize shows that no
    // request exceeded one chunk.
    Source exact{QByteArray(200'000, 'a'), chunkSize};
    EXPECT_EQ(readBounded(exact.reader(), 200'000)->size(), 200'000);
    EXPECT_EQ(exact.largestAsk, chunkSize);
    Source over{QByteArray(200'001, 'a'), chunkSize};
    EXPECT_EQ(readBounded(over.reader(), 200'000).error(), input(RecognitionInputError::imageTooLarge));
    // With a limit of 1, seeing the second byte of "ab" is enough to report the data as too large.
    Source tiny{"ab"};
    EXPECT_EQ(readBounded(tiny.reader(), 1).error(), input(RecognitionInputError::imageTooLarge));

    // The image part over its limit: the child answers imageTooLarge.
    const Request request;
    // "x" plus imageLimit more bytes makes the image part imageLimit + 1 bytes, one over its
    // limit.
    Source big{*requestFile(request, "x") + QByteArray(imageLimit, 'i')};
    const Result<Input> failed = readInput(big.reader());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failureName(failed.error()), imageTooLargeName);
}

TEST(OCRExchange, ReplyRoundTripAndTheParentsReading)
{
    const TextResult result = resultOf({QStringLiteral(" 日本語 "), QStringLiteral("text")});
    const QByteArray bytes = encodeReply(Reply{result, std::nullopt});
    // With no failure, the reply holds only the result key and has no trailing newline.
    EXPECT_FALSE(bytes.endsWith('\n'));
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(object.keys(), QStringList{QStringLiteral("result")});
    // QRectF(0.25, 0.5, 0.5, 0.125) is written as [[x, y], [width, height]].
    EXPECT_EQ(QJsonDocument(object.value(QLatin1String("result"))
                                .toObject()
                                .value(QLatin1String("lines"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QLatin1String("bounds"))
                                .toArray())
                  .toJson(QJsonDocument::Compact),
              "[[0.25,0.5],[0.5,0.125]]");
    const Result<Reply> decoded = decodeReply(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->result, result);
    EXPECT_EQ(outcome(*decoded), result);

    struct Case {
        const char *json;
        Error error;
    };
    // Known failure names map to their errors. An unknown name or an empty object becomes
    // recognitionFailed, and a failure sent together with a result takes precedence over it.
    const Case cases[] = {
        {R"({"failure":"imageTooLarge"})", input(RecognitionInputError::imageTooLarge)},
        {R"({"failure":"textTooLarge"})", input(RecognitionInputError::textTooLarge)},
        {R"({"failure":"unsupportedLanguage"})", input(RecognitionInputError::unsupportedLanguage)},
        {R"({"failure":"recognitionFailed"})", worker(OCRWorkerFailure::recognitionFailed)},
        {R"({"failure":"somethingElse"})", worker(OCRWorkerFailure::recognitionFailed)},
        {R"({})", worker(OCRWorkerFailure::recognitionFailed)},
        {R"({"result":{"lines":[],"revision":3,"languages":[]},"failure":"textTooLarge"})",
         input(RecognitionInputError::textTooLarge)},
    };
    for (const Case &c : cases) {
        const Result<Reply> reply = decodeReply(QByteArray(c.json));
        ASSERT_TRUE(reply.has_value()) << c.json;
        EXPECT_EQ(outcome(*reply).error(), c.error) << c.json;
    }

    // Each must give invalidResponse: input that is not an object, a non-string failure, a missing
    // languages or bounds field, a fractional revision, a short bounds pair, a non-string text, a
    // confidence of 1e39 beyond float range, and an unclosed object.
    const char *malformed[] = {
        "",
        "[]",
        "{\"failure\":3}",
        R"({"result":{"lines":[],"revision":3}})",
        R"({"result":{"lines":[],"revision":3.5,"languages":[]}})",
        R"({"result":{"lines":[{"text":"a","confidence":1}],"revision":3,"languages":[]}})",
        R"({"result":{"lines":[{"text":"a","confidence":1,"bounds":[[0,0],[1]]}],"revision":3,"languages":[]}})",
        R"({"result":{"lines":[{"text":2,"confidence":1,"bounds":[[0,0],[1,1]]}],"revision":3,"languages":[]}})",
        R"({"result":{"lines":[{"text":"a","confidence":1e39,"bounds":[[0,0],[1,1]]}],"revision":3,"languages":[]}})",
        "{\"result\":{\"lines\":[],\"revision\":3,\"languages\":[]}",
    };
    for (const char *json : malformed)
        EXPECT_EQ(decodeReply(QByteArray(json)).error(), worker(OCRWorkerFailure::invalidResponse)) << json;
}

TEST(OCRExchange, TextLimitAtItsBoundaryOnBothSides)
{
    // Two lines: (n + 1) + (1 + 1) counted bytes; "あ" is three UTF-8 bytes.
    const qsizetype fill = textLimit - 2 - 3 - 1;
    const TextResult exact = resultOf({QString(fill, u'a') + QStringLiteral("あ"), QStringLiteral("b")});
    EXPECT_EQ(countedTextBytes(exact), textLimit);
    EXPECT_EQ(outcome(Reply{exact, std::nullopt}), exact);
    const TextResult over = resultOf({QString(fill + 1, u'a') + QStringLiteral("あ"), QStringLiteral("b")});
    EXPECT_EQ(outcome(Reply{over, std::nullopt}).error(), input(RecognitionInputError::textTooLarge));
}

TEST(OCRExchange, ChildReplyOverItsLimitBecomesTextTooLarge)
{
    const QByteArray ok = replyBytes(resultOf({QString(1000, u'a')}));
    EXPECT_TRUE(decodeReply(ok)->result.has_value());
    // Escaped control characters make a reply far longer than its counted text.
    const QByteArray tooLong = replyBytes(resultOf(QList<QString>(200, QString(8'000, QChar(1)))));
    EXPECT_EQ(tooLong, R"({"failure":"textTooLarge"})");

    struct Case {
        Error error;
        QString name;
    };
    // Only the three input errors keep their own names. unreadableImage, invalidResponse and an
    // error from any other domain are all sent as recognitionFailed.
    const Case cases[] = {
        {input(RecognitionInputError::imageTooLarge), imageTooLargeName},
        {input(RecognitionInputError::unsupportedLanguage), unsupportedLanguageName},
        {input(RecognitionInputError::textTooLarge), textTooLargeName},
        {input(RecognitionInputError::unreadableImage), recognitionFailedName},
        {worker(OCRWorkerFailure::invalidResponse), recognitionFailedName},
        {Error{QStringLiteral("engine"), 7, {}}, recognitionFailedName},
    };
    for (const Case &c : cases)
        EXPECT_EQ(replyBytes(fail(c.error)), QByteArray(R"({"failure":")") + c.name.toUtf8() + "\"}")
            << c.name.toStdString();
}

} // namespace
} // namespace ostrel::test

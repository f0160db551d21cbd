/*
 * Tests how AIWire turns a provider, model, key, input and instruction into an AIRequest (method,
 * URL, headers, JSON body, idle timeout) or an AIError, and how it reads reply bodies back into an
 * AIResult or an error. Validation cases are tabulated and run through requestError, whose single
 * returned error shows which check fires first. Reply cases cover both providers' JSON shapes,
 * plus missing members, wrong types, escapes, duplicates and malformed documents. withinCharacters
 * is tested on its own because the length limits count user-visible characters rather than UTF-16
 * units.
 */
#include "core/ai/AIWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

using Kind = AIError::Kind;

// Reduces the std::expected from AIWire::request to an optional error so each table row compares
// with one EXPECT_EQ. A successful request becomes nullopt and the built request is discarded. The
// provider defaults to openai.
std::optional<AIError> requestError(const QString &model, const QString &key, const QString &input,
                                    const QString &instruction, bool checkOnly = false,
                                    AIProvider provider = AIProvider::openai)
{
    const auto request = AIWire::request(provider, model, key, input, instruction, checkOnly);
    if (request)
        return std::nullopt;
    return request.error();
}

// Returns the value of the first header whose name matches byte for byte, so case matters. An
// absent header gives an empty array, which looks the same as an empty value.
QByteArray header(const AIRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers) {
        if (key == name)
            return value;
    }
    return {};
}

// Parses the body as a JSON object and returns its top-level member names sorted, so tests check
// the exact key set regardless of serialisation order. A body that does not parse yields an empty
// list.
QStringList keysOf(const QByteArray &body)
{
    QStringList keys = QJsonDocument::fromJson(body).object().keys();
    keys.sort();
    return keys;
}

} // namespace

TEST(AIWireRequestTest, ValidationOrderAndCases)
{
    // Exactly the input limit. The 40,001 row appends one more character to cross it.
    const QString many(40000, QLatin1Char('a'));
    struct Case {
        const char *name;
        QString model, key, input, instruction;
        bool checkOnly;
        std::optional<AIError> expected;
    };
    // Four UTF-16 units that the limit counts as a single character, as the 40,000 and 40,001
    // emoji rows show.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, skin tone
    // Row order mirrors check order: key before model, model before input emptiness, emptiness
    // before length. A key that is blank after trimming is missing. Control characters, line
    // separators, DEL or non-ASCII inside it give a credentials error. A model must start with an
    // alphanumeric, may contain dots, colons, underscores and hyphens, and is at most 160
    // characters. checkOnly skips the input and instruction checks but still validates key and
    // model.
    const Case cases[] = {
        {"blank key before bad model", " ", "\n", "", "", false, AIError(Kind::missingKey)},
        {"key of newlines only", "gpt-5-mini", "\n\r\n", "x", "y", false, AIError(Kind::missingKey)},
        {"CR LF inside the key", "gpt-5-mini", "sk-a\r\nb", "x", "y", false, AIError(Kind::credentials)},
        {"U+2028 inside the key", "gpt-5-mini",
         QString::fromUtf8("sk-a\xE2\x80\xA8"
                           "b"),
         "x", "y", false, AIError(Kind::credentials)},
        {"U+0085 inside the key", "gpt-5-mini", QString::fromUtf16(u"sk-a\u0085b"), "x", "y", false,
         AIError(Kind::credentials)},
        {"tab inside the key", "gpt-5-mini", "sk-a\tb", "x", "y", false, AIError(Kind::credentials)},
        {"NUL inside the key", "gpt-5-mini", QString::fromUtf16(u"sk-a\0b", 6), "x", "y", false,
         AIError(Kind::credentials)},
        {"non-ASCII inside the key", "gpt-5-mini", "sk-é", "x", "y", false, AIError(Kind::credentials)},
        {"DEL inside the key", "gpt-5-mini", QString::fromUtf16(u"sk-\u007f"), "x", "y", false,
         AIError(Kind::credentials)},
        {"bad model before empty input", "-gpt", "sk", "", "", false, AIError(Kind::invalidModel)},
        {"model with slash", "a/b", "sk", "x", "y", false, AIError(Kind::invalidModel)},
        {"model with space", "a b", "sk", "x", "y", false, AIError(Kind::invalidModel)},
        {"model with trailing newline", "gpt-5-mini\n", "sk", "x", "y", false, AIError(Kind::invalidModel)},
        {"empty model", "", "sk", "x", "y", false, AIError(Kind::invalidModel)},
        {"model of 161", "a" + QString(160, QLatin1Char('b')), "sk", "x", "y", false, AIError(Kind::invalidModel)},
        {"model of 160", "a" + QString(159, QLatin1Char('.')), "sk", "x", "y", false, std::nullopt},
        {"model with colon and underscore", "ft:gpt_4.1-x", "sk", "x", "y", false, std::nullopt},
        {"full-width model", QString::fromUtf8("ｇｐｔ"), "sk", "x", "y", false, AIError(Kind::invalidModel)},
        {"blank input", "gpt-5-mini", "sk", " \n", "y", false, AIError(Kind::emptyInput)},
        {"blank instruction", "gpt-5-mini", "sk", "x", QString::fromUtf16(u"\u3000"), false, AIError(Kind::emptyInput)},
        {"input of 40,000", "gpt-5-mini", "sk", many, "y", false, std::nullopt},
        {"input of 40,001", "gpt-5-mini", "sk", many + "b", "y", false, AIError(Kind::inputTooLong)},
        {"40,000 emoji with modifiers", "gpt-5-mini", "sk", emoji.repeated(40000), "y", false, std::nullopt},
        {"40,001 emoji with modifiers", "gpt-5-mini", "sk", emoji.repeated(40001), "y", false,
         AIError(Kind::inputTooLong)},
        {"instruction of 4,000", "gpt-5-mini", "sk", "x", QString(4000, QLatin1Char('i')), false, std::nullopt},
        {"instruction of 4,001", "gpt-5-mini", "sk", "x", QString(4001, QLatin1Char('i')), false,
         AIError(Kind::inputTooLong)},
        {"check ignores input", "gpt-5-mini", "sk", "", "", true, std::nullopt},
        {"check still validates the key", "gpt-5-mini", "  ", "", "", true, AIError(Kind::missingKey)},
        {"check still validates the model", "a/b", "sk", "", "", true, AIError(Kind::invalidModel)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requestError(c.model, c.key, c.input, c.instruction, c.checkOnly), c.expected);
    }
}

TEST(AIWireRequestTest, CheckRequests)
{
    for (const AIProvider provider : AIProviders::all()) {
        // A check request ignores input and instruction. The OpenAI model id is accepted for
        // Anthropic too, so the model is not matched against the provider.
        const auto request = AIWire::request(provider, "gpt-5-mini", "sk-1", "", "", true);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method, "GET");
        // The model id is appended to the path unescaped, which relies on validation keeping it to
        // URL-safe characters.
        EXPECT_EQ(request->url.toString(), "https://" + AIProviders::host(provider) + "/v1/models/gpt-5-mini");
        EXPECT_TRUE(request->body.isEmpty());
        // Checks allow 30 s without data, against 120 s for a full request below.
        EXPECT_EQ(request->idleTimeoutMs, 30000);
        // Content-Type is sent even though the GET has no body.
        EXPECT_EQ(header(*request, "Content-Type"), "application/json");
    }
}

TEST(AIWireRequestTest, AnthropicTransformation)
{
    const auto request
        = AIWire::request(AIProvider::anthropic, "claude-sonnet-4-6", " key-1 ", " 本文\n", "  指示 ", false);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->url.toString(), "https://" + AIProviders::host(AIProvider::anthropic) + "/v1/messages");
    EXPECT_EQ(request->idleTimeoutMs, 120000);
    // QList equality is ordered, so this also fixes the header order.
    EXPECT_EQ(request->headers,
              (QList<std::pair<QByteArray, QByteArray>>{{"Content-Type", "application/json"},
                                                        {"x-api-key", " key-1 "},
                                                        {"anthropic-version", "2023-06-01"}}));
    EXPECT_EQ(keysOf(request->body), (QStringList{"max_tokens", "messages", "model", "system"}));
    const QJsonObject body = QJsonDocument::fromJson(request->body).object();
    EXPECT_EQ(body["model"].toString(), "claude-sonnet-4-6");
    // The system prompt is the preamble followed by the raw, untrimmed instruction.
    EXPECT_EQ(body["system"].toString(), QString::fromLatin1(AIWire::preamble()) + "  指示 ");
    EXPECT_EQ(body["max_tokens"], QJsonValue(4096));
    EXPECT_EQ(body["messages"].toArray(),
              (QJsonArray{QJsonObject{{"role", "user"}, {"content", QString::fromUtf8(" 本文\n")}}}));
    // The body has no raw newline because JSON escapes the one in the input and the writer uses
    // compact form.
    EXPECT_FALSE(request->body.contains('\n')); // compact
}

TEST(AIWireRequestTest, OpenAITransformation)
{
    const auto request = AIWire::request(AIProvider::openai, "gpt-5-mini", "sk-1", "text", "do", false);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url.toString(), "https://" + AIProviders::host(AIProvider::openai) + "/v1/responses");
    // OpenAI takes the key as a Bearer token and has no version header.
    EXPECT_EQ(request->headers,
              (QList<std::pair<QByteArray, QByteArray>>{{"Content-Type", "application/json"},
                                                        {"Authorization", "Bearer sk-1"}}));
    EXPECT_EQ(keysOf(request->body), (QStringList{"input", "instructions", "max_output_tokens", "model", "store"}));
    const QJsonObject body = QJsonDocument::fromJson(request->body).object();
    EXPECT_EQ(body["instructions"].toString(), QString::fromLatin1(AIWire::preamble()) + "do");
    EXPECT_EQ(body["input"].toString(), "text");
    // OpenAI allows 8192 output tokens against Anthropic's 4096, and store is explicitly false.
    EXPECT_EQ(body["max_output_tokens"], QJsonValue(8192));
    EXPECT_EQ(body["store"], QJsonValue(false));
}

TEST(AIWireRequestTest, Preamble)
{
    EXPECT_EQ(AIWire::preamble().size(), 167);
    // Ending with a blank line makes the appended instruction start a new paragraph, as the
    // transformation tests concatenate them directly.
    EXPECT_TRUE(AIWire::preamble().endsWith("\n\n"));
    EXPECT_TRUE(AIWire::preamble().startsWith("You transform user-provided text."));
}

// For OpenAI, status must be the string "completed" or "incomplete"; anything else, missing or
// non-string, is invalid. Each output entry must be an object. Only message items contribute, and
// inside them any block with text counts, joined by newlines. A refusal inside a message wins even
// when text is present. A message whose content is not an array, or holds non-objects, adds
// nothing without failing. An empty output gives noText.
TEST(AIWireResultTest, Replies)
{
    struct Case {
        const char *name;
        AIProvider provider;
        QByteArray body;
        std::expected<AIResult, AIError> expected;
    };
    // Builds a success value. The flag marks a reply cut short by the token limit.
    const auto ok = [](const char *text, bool incomplete) {
        return std::expected<AIResult, AIError>(AIResult{QString::fromUtf8(text), incomplete});
    };
    // Builds a failure of the given kind.
    const auto err = [](Kind kind) { return std::expected<AIResult, AIError>(std::unexpected(AIError(kind))); };
    // For Anthropic, text blocks are joined by newlines and the result is trimmed, so " x "
    // becomes "x". A max_tokens stop marks the result incomplete. A refusal stop or a refusal
    // block gives refused even when text is present. A missing or non-string stop_reason is
    // ignored. Content must be an array of objects. A block without text, or a tool_use block, is
    // skipped, while an output_text block is read. Text that is empty after trimming gives noText.
    const Case cases[] = {
        {"anthropic two blocks", AIProvider::anthropic,
         R"({"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}],"stop_reason":"end_turn"})",
         ok("a\nb", false)},
        {"anthropic max tokens", AIProvider::anthropic,
         R"({"content":[{"type":"text","text":" x "}],"stop_reason":"max_tokens"})", ok("x", true)},
        {"anthropic refusal stop", AIProvider::anthropic,
         R"({"content":[{"type":"text","text":"x"}],"stop_reason":"refusal"})", err(Kind::refused)},
        {"anthropic no stop reason", AIProvider::anthropic, R"({"content":[{"type":"text","text":"x"}]})",
         ok("x", false)},
        {"anthropic stop reason not a string", AIProvider::anthropic,
         R"({"content":[{"type":"text","text":"x"}],"stop_reason":1})", ok("x", false)},
        {"anthropic content not array", AIProvider::anthropic, R"({"content":"x"})", err(Kind::invalidResponse)},
        {"anthropic content missing", AIProvider::anthropic, R"({"stop_reason":"end_turn"})",
         err(Kind::invalidResponse)},
        {"anthropic content holding a string", AIProvider::anthropic, R"({"content":[{"type":"text","text":"x"},"y"]})",
         err(Kind::invalidResponse)},
        {"anthropic empty content", AIProvider::anthropic, R"({"content":[]})", err(Kind::noText)},
        {"anthropic only blanks", AIProvider::anthropic, R"({"content":[{"type":"text","text":" \n "}]})",
         err(Kind::noText)},
        {"anthropic refusal block with text", AIProvider::anthropic,
         R"({"content":[{"type":"text","text":"x"},{"type":"refusal","refusal":"no"}]})", err(Kind::refused)},
        {"anthropic text block without text skipped", AIProvider::anthropic,
         R"({"content":[{"type":"text"},{"type":"tool_use","text":"t"},{"type":"output_text","text":"y"}]})",
         ok("y", false)},
        {"openai completed", AIProvider::openai,
         R"({"status":"completed","output":[{"type":"reasoning","content":[{"type":"output_text","text":"no"}]},)"
         R"({"type":"message","content":[{"type":"output_text","text":"yes"}]}]})",
         ok("yes", false)},
        {"openai incomplete", AIProvider::openai,
         R"({"status":"incomplete","output":[{"type":"message","content":[{"type":"output_text","text":"cut"}]}]})",
         ok("cut", true)},
        {"openai other status", AIProvider::openai,
         R"({"status":"failed","output":[{"type":"message","content":[{"type":"output_text","text":"x"}]}]})",
         err(Kind::invalidResponse)},
        {"openai no status", AIProvider::openai,
         R"({"output":[{"type":"message","content":[{"type":"output_text","text":"x"}]}]})",
         err(Kind::invalidResponse)},
        {"openai status not a string", AIProvider::openai,
         R"({"status":true,"output":[{"type":"message","content":[{"type":"output_text","text":"x"}]}]})",
         err(Kind::invalidResponse)},
        {"openai output not array", AIProvider::openai, R"({"status":"completed","output":{}})",
         err(Kind::invalidResponse)},
        {"openai output holding a number", AIProvider::openai, R"({"status":"completed","output":[1]})",
         err(Kind::invalidResponse)},
        {"openai message with bad content contributes nothing", AIProvider::openai,
         R"({"status":"completed","output":[{"type":"message","content":"x"},)"
         R"({"type":"message","content":[1]},{"type":"message","content":[{"type":"text","text":"ok"}]}]})",
         ok("ok", false)},
        {"openai two messages", AIProvider::openai,
         R"({"status":"completed","output":[{"type":"message","content":[{"type":"output_text","text":"a"}]},)"
         R"({"type":"message","content":[{"type":"output_text","text":"b"}]}]})",
         ok("a\nb", false)},
        {"openai refusal", AIProvider::openai,
         R"({"status":"completed","output":[{"type":"message","content":[{"type":"output_text","text":"a"},)"
         R"({"type":"refusal","refusal":"no"}]}]})",
         err(Kind::refused)},
        {"openai refusal outside a message ignored", AIProvider::openai,
         R"({"status":"completed","output":[{"type":"other","content":[{"type":"refusal"}]},)"
         R"({"type":"message","content":[{"type":"output_text","text":"a"}]}]})",
         ok("a", false)},
        {"openai empty output", AIProvider::openai, R"({"status":"completed","output":[]})", err(Kind::noText)},
        {"escaped names and values", AIProvider::anthropic,
         R"({"cont\u0065nt":[{"typ\u0065":"t\u0065xt","text":"caf\u00e9\n"}],"stop_reason":"max_t\u006fkens"})",
         ok("café", true)},
        {"escaped status", AIProvider::openai,
         R"({"status":"c\u006fmpleted","output":[{"type":"m\u0065ssage","content":[{"type":"output_text","text":"x"}]}]})",
         ok("x", false)},
        {"a number read only by the general reader", AIProvider::anthropic,
         R"({"usage":1e-320,"content":[{"type":"text","text":"x"}]})", ok("x", false)},
        {"duplicate member: the last counts", AIProvider::anthropic,
         R"({"content":[],"content":[{"type":"text","text":"last"}]})", ok("last", false)},
        {"byte order mark", AIProvider::anthropic, "\xEF\xBB\xBF{\"content\":[{\"type\":\"text\",\"text\":\"x\"}]}",
         ok("x", false)},
        {"not JSON", AIProvider::openai, "<html>", err(Kind::invalidResponse)},
        {"array at the top", AIProvider::anthropic, "[]", err(Kind::invalidResponse)},
        {"empty body", AIProvider::anthropic, "", err(Kind::invalidResponse)},
        {"JSON followed by garbage", AIProvider::anthropic, R"({"content":[]} x)", err(Kind::invalidResponse)},
    };
    // The rows after the provider-specific ones test the JSON reader itself. Escapes are decoded
    // before names and values are compared. An extreme number is tolerated. A duplicate member
    // keeps its last value. A leading byte order mark is accepted. Trailing bytes, a non-object
    // top level and an empty body are invalid.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIWire::result(c.provider, c.body), c.expected);
    }
}

TEST(AIWireResultTest, CheckReplies)
{
    // Any object whose "id" is a string passes, even an empty one, and extra members are allowed.
    EXPECT_TRUE(AIWire::checkResult(R"({"id":"gpt-5-mini","object":"model"})"));
    EXPECT_TRUE(AIWire::checkResult(R"({"id":""})"));
    // A non-string or null id, a differently cased name, a non-object and non-JSON all give
    // invalidResponse.
    for (const QByteArray &body : {QByteArray(R"({"id":5})"), QByteArray(R"({"ID":"x"})"), QByteArray("[]"),
                                   QByteArray("x"), QByteArray(R"({"id":null})")}) {
        SCOPED_TRACE(body.constData());
        const auto answer = AIWire::checkResult(body);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), AIError(Kind::invalidResponse));
    }
}

TEST(AIWireTest, WithinCharactersCountsClusters)
{
    // The tests below treat this byte sequence as one character: three copies fit a limit of 3 and
    // four do not.
    const QString family
        = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    EXPECT_TRUE(AIWire::withinCharacters(family.repeated(3), 3));
    EXPECT_FALSE(AIWire::withinCharacters(family.repeated(4), 3));
    // Two letters, each followed by a combining mark, count as two characters although they are
    // four code points.
    EXPECT_TRUE(AIWire::withinCharacters(QString::fromUtf16(u"e\u0301e\u0301"), 2));
    // With a limit of zero only the empty string fits.
    EXPECT_TRUE(AIWire::withinCharacters("", 0));
    EXPECT_FALSE(AIWire::withinCharacters("a", 0));
}

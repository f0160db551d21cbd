/*
 * Tests StrictJsonReader::parse, which accepts a JSON object or array in well-formed UTF-8 and
 * returns its value, or an error with a message. It refuses duplicate keys at any depth, including
 * keys that only match once escapes are decoded. It also refuses unpaired surrogates, a byte-order
 * mark, bare top-level scalars, nonstandard syntax, numbers out of double range, and nesting past
 * 64 levels.
 */
#include "core/common/StrictJsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using ostrel::StrictJsonReader;

TEST(StrictJsonReader, RefusesWhatAnExactProtocolCannotAccept)
{
    const struct {
        const char *name;
        QByteArray input;
    } refused[] = {
        {"duplicate key", R"({"operation":"status","operation":"list"})"},
        {"duplicate key after unescaping", R"({"a":1,"\u0061":2})"},
        {"duplicate key nested", R"({"x":{"a":1,"a":1}})"},
        {"lone high surrogate", R"({"a":"\ud800"})"},
        {"lone low surrogate", R"({"a":"\udc00x"})"},
        {"invalid UTF-8", QByteArray("{\"a\":\"\xff\"}")},
        {"overlong UTF-8", QByteArray("{\"a\":\"\xc0\xaf\"}")},
        {"UTF-8 surrogate", QByteArray("{\"a\":\"\xed\xa0\x80\"}")},
        {"byte-order mark", QByteArray("\xef\xbb\xbf{}")},
        {"top-level string", R"("status")"},
        {"top-level number", "1"},
        {"trailing garbage", R"({"a":1} x)"},
        {"trailing comma", R"({"a":1,})"},
        {"single quotes", R"({'a':1})"},
        {"raw control character", QByteArray("{\"a\":\"\x01\"}")},
        {"leading zero", R"({"a":01})"},
        {"bare fraction", R"({"a":.5})"},
        {"number beyond double", R"({"a":1e400})"},
        {"NaN", R"({"a":NaN})"},
        {"comment", R"({"a":1 /* c */})"},
        {"empty", ""},
        {"truncated", R"({"a":)"},
        {"too deep", QByteArray(65, '[') + QByteArray(65, ']')},
    };
    // Every input must be refused; the name labels any that is accepted.
    for (const auto &c : refused)
        EXPECT_FALSE(StrictJsonReader::parse(c.input).has_value()) << c.name;
}

TEST(StrictJsonReader, ReadsValidJson)
{
    auto value = StrictJsonReader::parse(
        R"( {"s":"a\/b\u00e9\ud83d\ude00\n","n":-12.5e1,"z":0,"t":true,"f":false,"x":null,"l":[1,[]],"o":{}} )");
    // When parsing fails, the error's message is printed to show why.
    ASSERT_TRUE(value.has_value()) << value.error().message.toStdString();
    const QJsonObject o = value->toObject();
    EXPECT_EQ(o.value("s").toString(), QString::fromUtf8("a/bé😀\n"));
    EXPECT_EQ(o.value("n").toDouble(), -125.0);
    EXPECT_TRUE(o.value("t").toBool());
    EXPECT_TRUE(o.value("x").isNull());
    EXPECT_EQ(o.value("l").toArray().size(), 2);
    // 64 nested arrays are the deepest accepted; the refused list holds the 65-level case.
    EXPECT_TRUE(StrictJsonReader::parse(QByteArray(64, '[') + QByteArray(64, ']')).has_value());
}

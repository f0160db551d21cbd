/*
 * Checks json::write, which emits compact JSON with object keys sorted at every level. It escapes
 * slashes unless the options turn this off, and writes doubles so they parse back unchanged.
 * json::floatForJson gives a float a value whose shortest form reads back as that float. Timestamp
 * conversion from Unix seconds and the replaceable Clock are covered too.
 */
#include "core/common/Json.h"
#include "core/common/Timestamp.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace ostrel;

TEST(Json, WritesSortedCompactEscapedOutput)
{
    QJsonObject inner{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QStringLiteral("x/y\n\"")}};
    QJsonObject object{{QStringLiteral("z"), inner},
                       {QStringLiteral("k"), QJsonArray{true, QJsonValue::Null, 1.5}},
                       {QStringLiteral("日本"), QStringLiteral("東京")}};
    // k sorts before z, a before b inside the nested object, and the non-ASCII key comes last. The
    // slash, newline and quote are escaped.
    EXPECT_EQ(json::write(object), QByteArray(R"({"k":[true,null,1.5],"z":{"a":"x\/y\n\"","b":1},"日本":"東京"})"));
    EXPECT_EQ(json::write(QJsonValue(QStringLiteral("a/b")), {.escapeSlashes = false}), QByteArray(R"("a/b")"));
}

TEST(Json, NumbersRoundTripExactly)
{
    for (double value : {0.1, 718000000.123456, -3.25, 1e300, 5.0, 123456789.000001}) {
        const QByteArray text = json::write(QJsonArray{value});
        const double back = QJsonDocument::fromJson(text).array().at(0).toDouble();
        EXPECT_EQ(back, value) << text.constData();
    }
    for (float value : {0.9f, 0.1f, 0.333333f, 1.0f, 0.0f, 0.99999994f}) {
        const QByteArray text = json::write(QJsonArray{json::floatForJson(value)});
        const float back = float(QJsonDocument::fromJson(text).array().at(0).toDouble());
        EXPECT_EQ(back, value) << text.constData();
    }
    // 0.9f widened to double has many more digits; floatForJson makes it print as 0.9.
    EXPECT_EQ(json::write(QJsonArray{json::floatForJson(0.9f)}), QByteArray("[0.9]"));
}

TEST(Timestamp, ConvertsFromUnixAndClockIsReplaceable)
{
    // Unix second 978307200 maps to 0, so Timestamp counts from a later epoch than Unix time.
    EXPECT_EQ(Timestamp::fromUnixSeconds(978307200.0).seconds, 0.0);
    {
        // ScopedClock overrides Clock::now only inside this block. Afterwards the real clock is
        // back, checked by a value above 7e8.
        ScopedClock clock([] { return Timestamp{42.5}; });
        EXPECT_EQ(Clock::now().seconds, 42.5);
    }
    EXPECT_GT(Clock::now().seconds, 7e8);
}

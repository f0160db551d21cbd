#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace ostrel::json {

struct WriteOptions {
    bool escapeSlashes = true; // write "/" as "\/"
};

// Writes compact JSON with the keys of every object sorted by Unicode code point,
// strings as raw UTF-8 (only '"', '\\', control characters and, by default, '/'
// escaped, and a byte order mark that starts a string, which readers may drop as
// an encoding mark) and numbers in their shortest form that reads back to the same double
// (integral values without a fraction). The same value always gives the same bytes.
QByteArray write(const QJsonValue &value, WriteOptions options = {});
inline constexpr QByteArrayView byteOrderMark{"\xef\xbb\xbf", 3};
QByteArray write(const QJsonObject &object, WriteOptions options = {});

// Appends UTF-8 bytes as a JSON string, quoted and escaped as write() writes strings.
void appendString(QByteArray &out, QByteArrayView utf8, WriteOptions options = {});

// Formats a double as write() does.
QByteArray formatNumber(double value);

// A 32-bit float as the JSON number that reads back (as float) to exactly the
// same value, in its shortest form ("0.9" for 0.9f rather than 0.899999976...).
double floatForJson(float value);

} // namespace ostrel::json

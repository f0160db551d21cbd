/*
 * Writes deterministic JSON. writeValue recurses over the value, sorts object keys by code point,
 * and sends strings through appendString and numbers through formatNumber. Numbers held by Qt as
 * 64-bit integers are written exactly. Other numbers are written as the shortest round-trip
 * decimal, and NaN and infinities become null. floatForJson turns a float into the double its
 * shortest text denotes.
 */
#include "core/common/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace ostrel::json {

void appendString(QByteArray &out, QByteArrayView utf8, WriteOptions options)
{
    out.append('"');
    if (utf8.startsWith(byteOrderMark)) {
        // Readers may take a raw mark at the start of a string for an encoding mark.
        out.append("\\ufeff");
        utf8 = utf8.sliced(byteOrderMark.size());
    }
    const char *run = utf8.data();
    const char *const end = run + utf8.size();
    // Bytes at or above 0x20, other than the quote, the backslash and an escaped slash, are copied
    // unchanged, so multi-byte UTF-8 passes through. `run` marks where the pending plain stretch
    // begins, and that stretch is flushed before each escape.
    for (const char *p = run; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !options.escapeSlashes))
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
            out.append(escape, 6);
        }
        }
    }
    out.append(run, end - run);
    out.append('"');
}

namespace {

void writeString(QByteArray &out, const QString &text, const WriteOptions &options)
{
    appendString(out, text.toUtf8(), options);
}

void writeValue(QByteArray &out, const QJsonValue &value, const WriteOptions &options)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out.append("null"); break;
    case QJsonValue::Bool: out.append(value.toBool() ? "true" : "false"); break;
    case QJsonValue::Double:
        // A value held as qint64 is written from its integer, so integers beyond 2^53 keep every
        // digit.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            out.append(QByteArray::number(value.toInteger()));
        else
            out.append(formatNumber(value.toDouble()));
        break;
    case QJsonValue::String: writeString(out, value.toString(), options); break;
    case QJsonValue::Array: {
        out.append('[');
        bool first = true;
        for (const QJsonValue &element : value.toArray()) {
            if (!first)
                out.append(',');
            first = false;
            writeValue(out, element, options);
        }
        out.append(']');
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // Code-point order: compare the UCS-4 forms (UTF-16 order differs above U+FFFF).
        std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
        out.append('{');
        bool first = true;
        for (const QString &key : keys) {
            if (!first)
                out.append(',');
            first = false;
            writeString(out, key, options);
            out.append(':');
            writeValue(out, object.value(key), options);
        }
        out.append('}');
        break;
    }
    }
}

} // namespace

QByteArray formatNumber(double value)
{
    if (!std::isfinite(value))
        return "null"; // JSON has no infinities or NaN
    // Integral doubles below 1e15 in magnitude are written without a fraction: 3.0 gives "3", and
    // -0.0 gives "0" through the integer cast. 1e20 instead goes to to_chars and gives "1e+20".
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QByteArray::number(static_cast<qint64>(value));
    char buffer[64];
    // Without a format argument, to_chars gives the shortest text that reads back as the same
    // double, which fits easily in 64 bytes.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, int(result.ptr - buffer));
}

double floatForJson(float value)
{
    char buffer[64];
    // The float's shortest text, "0.9" for 0.9f, parsed as a double yields 0.9 rather than the
    // float's exact 0.899999976...
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double parsed = 0;
    std::from_chars(buffer, result.ptr, parsed);
    return parsed;
}

QByteArray write(const QJsonValue &value, WriteOptions options)
{
    QByteArray out;
    writeValue(out, value, options);
    return out;
}

QByteArray write(const QJsonObject &object, WriteOptions options) { return write(QJsonValue(object), options); }

} // namespace ostrel::json

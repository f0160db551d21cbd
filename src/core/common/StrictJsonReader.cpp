/*
 * Parses a byte buffer into a QJsonValue tree by recursive descent and stops at the first broken
 * rule, reporting the byte offset where the cursor stood. Parser keeps the input pointer, its size
 * and a single cursor, pos, which every method reads and advances. document() is the entry call.
 * parseValue picks a branch from the first byte. parseObject and parseArray call parseValue back
 * for each child, carrying a depth counter. Strings are collected as UTF-32 scalars and turned
 * into a QString only at the closing quote.
 */
#include "core/common/StrictJsonReader.h"

#include "core/common/Text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <charconv>
#include <optional>
#include <string>

namespace ostrel {

namespace {

class Parser {
public:
    explicit Parser(const QByteArray &input) : data(input.constData()), size(input.size()) {}

    Result<QJsonValue> document()
    {
        skipSpace();
        // Checked before parseValue so that a lone scalar such as "1" is refused. Empty input,
        // input of only spaces and a leading byte order mark are refused here too, since none of
        // them starts with a brace or bracket.
        if (pos >= size || (data[pos] != '{' && data[pos] != '['))
            return failure("the top-level value must be an object or an array");
        // Starts at depth 0 so the outermost container gets depth 1; with maxDepth 64, the 65th
        // nested container fails.
        auto value = parseValue(0);
        if (!value)
            return value;
        skipSpace();
        // Example: "{} x" parses the object, skips the space and stops with pos 3 at "x".
        if (pos != size)
            return failure("garbage after the value");
        return value;
    }

private:
    const char *data;
    qsizetype size;
    qsizetype pos = 0;

    std::unexpected<Error> failure(const char *what) const
    {
        // The error code is the current pos, which may sit after bytes already consumed; a
        // duplicate member name is reported at the byte just past the key's closing quote.
        return fail(Error{StrictJsonReader::errorDomain, static_cast<int>(pos), QString::fromLatin1(what)});
    }

    void skipSpace()
    {
        // Only the four RFC 8259 whitespace bytes count; other Unicode spaces are refused wherever
        // a value or separator is expected.
        while (pos < size && (data[pos] == ' ' || data[pos] == '\t' || data[pos] == '\n' || data[pos] == '\r'))
            ++pos;
    }

    bool literal(const char *word)
    {
        const qsizetype n = static_cast<qsizetype>(std::char_traits<char>::length(word));
        // The length check comes first so compare never reads past the end; "tru" at the end of
        // input fails. The byte after the word is not examined here; "truex" fails later as
        // garbage or a missing separator.
        if (size - pos < n || std::char_traits<char>::compare(data + pos, word, static_cast<size_t>(n)) != 0)
            return false;
        pos += n;
        return true;
    }

    Result<QJsonValue> parseValue(int depth)
    {
        skipSpace();
        if (pos >= size)
            return failure("unexpected end of input");
        switch (data[pos]) {
        case '{': return parseObject(depth + 1);
        case '[': return parseArray(depth + 1);
        case '"': {
            auto text = parseString();
            if (!text)
                return fail(text.error());
            return QJsonValue(*text);
        }
        case 't':
            if (literal("true"))
                return QJsonValue(true);
            return failure("invalid literal");
        case 'f':
            if (literal("false"))
                return QJsonValue(false);
            return failure("invalid literal");
        case 'n':
            if (literal("null"))
                return QJsonValue(QJsonValue::Null);
            return failure("invalid literal");
        // Every other first byte goes to parseNumber, which reports "invalid value" when it is not
        // a minus sign or digit.
        default: return parseNumber();
        }
    }

    Result<QJsonValue> parseObject(int depth)
    {
        // Checked before the brace is consumed, so the reported offset is the brace itself.
        if (depth > StrictJsonReader::maxDepth)
            return failure("nesting too deep");
        ++pos; // '{'
        QJsonObject object;
        QSet<QString> seen;
        skipSpace();
        if (pos < size && data[pos] == '}') {
            ++pos;
            return QJsonValue(object);
        }
        for (;;) {
            skipSpace();
            // After a comma a name is required, so a trailing comma as in {"a":1,} is refused
            // here.
            if (pos >= size || data[pos] != '"')
                return failure("expected a member name");
            auto key = parseString();
            if (!key)
                return fail(key.error());
            if (seen.contains(*key))
                return failure("duplicate member name");
            seen.insert(*key);
            skipSpace();
            if (pos >= size || data[pos] != ':')
                return failure("expected ':'");
            ++pos;
            // The same depth is passed on; only a nested object or array adds one.
            auto value = parseValue(depth);
            if (!value)
                return value;
            object.insert(*key, *value);
            skipSpace();
            if (pos < size && data[pos] == ',') {
                ++pos;
                continue;
            }
            if (pos < size && data[pos] == '}') {
                ++pos;
                return QJsonValue(object);
            }
            return failure("expected ',' or '}'");
        }
    }

    Result<QJsonValue> parseArray(int depth)
    {
        if (depth > StrictJsonReader::maxDepth)
            return failure("nesting too deep");
        ++pos; // '['
        QJsonArray array;
        skipSpace();
        if (pos < size && data[pos] == ']') {
            ++pos;
            return QJsonValue(array);
        }
        for (;;) {
            // A trailing comma as in [1,] reaches parseValue at "]" and fails in parseNumber as an
            // invalid value.
            auto value = parseValue(depth);
            if (!value)
                return value;
            array.append(*value);
            skipSpace();
            if (pos < size && data[pos] == ',') {
                ++pos;
                continue;
            }
            if (pos < size && data[pos] == ']') {
                ++pos;
                return QJsonValue(array);
            }
            return failure("expected ',' or ']'");
        }
    }

    std::optional<char32_t> hex4()
    {
        // pos moves only after all four digits are valid; for example "00e9" yields 0xE9.
        if (size - pos < 4)
            return std::nullopt;
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = text::hexDigitValue(data[pos + i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<char32_t>(digit);
        }
        pos += 4;
        return value;
    }

    // One UTF-8 sequence starting at pos (well-formed per Unicode table 3-7).
    std::optional<char32_t> utf8()
    {
        // The bounds for the second byte refuse overlong forms (lower bound A0 after E0, 90 after
        // F0), the surrogate range (upper bound 9F after ED) and values above U+10FFFF (upper
        // bound 8F after F4). C0, C1, F5 and above, and stray continuation bytes fall to the else
        // branch. Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(data[i]); };
        const unsigned char b0 = byte(pos);
        int length = 0;
        char32_t value = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 < 0x80) {
            ++pos;
            return b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            value = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            value = b0 & 0x0F;
            if (b0 == 0xE0)
                lo = 0xA0;
            if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            value = b0 & 0x07;
            if (b0 == 0xF0)
                lo = 0x90;
            if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            return std::nullopt;
        }
        // The remaining length is checked before any continuation byte is read, so a sequence cut
        // off at the end of input is refused rather than read past the buffer.
        if (size - pos < length)
            return std::nullopt;
        for (int i = 1; i < length; ++i) {
            const unsigned char b = byte(pos + i);
            if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF))
                return std::nullopt;
            value = (value << 6) | (b & 0x3F);
        }
        pos += length;
        return value;
    }

    Result<QString> parseString()
    {
        ++pos; // '"'
        std::u32string text;
        for (;;) {
            if (pos >= size)
                return failure("unterminated string");
            const unsigned char c = static_cast<unsigned char>(data[pos]);
            if (c == '"') {
                ++pos;
                return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
            }
            // Raw bytes below 0x20 are refused; such characters must be escaped.
            if (c < 0x20)
                return failure("control character in string");
            if (c != '\\') {
                auto scalar = utf8();
                if (!scalar)
                    return failure("invalid UTF-8");
                text.push_back(*scalar);
                continue;
            }
            ++pos;
            if (pos >= size)
                return failure("unterminated escape");
            const char e = data[pos++];
            switch (e) {
            case '"': text.push_back(U'"'); break;
            case '\\': text.push_back(U'\\'); break;
            case '/': text.push_back(U'/'); break;
            case 'b': text.push_back(U'\b'); break;
            case 'f': text.push_back(U'\f'); break;
            case 'n': text.push_back(U'\n'); break;
            case 'r': text.push_back(U'\r'); break;
            case 't': text.push_back(U'\t'); break;
            case 'u': {
                auto unit = hex4();
                if (!unit)
                    return failure("invalid \\u escape");
                char32_t scalar = *unit;
                // A low surrogate may only follow a high one, so one met first is refused.
                if (scalar >= 0xDC00 && scalar <= 0xDFFF)
                    return failure("lone low surrogate");
                if (scalar >= 0xD800 && scalar <= 0xDBFF) {
                    if (size - pos < 2 || data[pos] != '\\' || data[pos + 1] != 'u')
                        return failure("lone high surrogate");
                    pos += 2;
                    auto low = hex4();
                    if (!low || *low < 0xDC00 || *low > 0xDFFF)
                        return failure("lone high surrogate");
                    scalar = 0x10000 + ((scalar - 0xD800) << 10) + (*low - 0xDC00);
                }
                text.push_back(scalar);
                break;
            }
            default: return failure("invalid escape");
            }
        }
    }

    Result<QJsonValue> parseNumber()
    {
        // The RFC 8259 grammar is checked by hand first, so from_chars only ever sees a
        // well-formed number. "-" alone and "1." are refused. In "01" only the "0" is taken, so
        // the caller then fails on the "1".
        const qsizetype start = pos;
        if (pos < size && data[pos] == '-')
            ++pos;
        if (pos >= size)
            return failure("invalid number");
        if (data[pos] == '0') {
            ++pos;
        } else if (data[pos] >= '1' && data[pos] <= '9') {
            while (pos < size && data[pos] >= '0' && data[pos] <= '9')
                ++pos;
        } else {
            return failure("invalid value");
        }
        if (pos < size && data[pos] == '.') {
            ++pos;
            const qsizetype digits = pos;
            while (pos < size && data[pos] >= '0' && data[pos] <= '9')
                ++pos;
            if (pos == digits)
                return failure("invalid number");
        }
        if (pos < size && (data[pos] == 'e' || data[pos] == 'E')) {
            ++pos;
            if (pos < size && (data[pos] == '+' || data[pos] == '-'))
                ++pos;
            const qsizetype digits = pos;
            while (pos < size && data[pos] >= '0' && data[pos] <= '9')
                ++pos;
            if (pos == digits)
                return failure("invalid number");
        }
        // from_chars is locale-independent; a value beyond double's range is refused.
        double value = 0;
        const auto [end, status] = std::from_chars(data + start, data + pos, value);
        // The end check confirms that from_chars consumed every byte the grammar scan accepted.
        if (status != std::errc() || end != data + pos)
            return failure("number out of range");
        return QJsonValue(value);
    }
};

} // namespace

// Each call builds its own Parser, so no cursor state carries over between calls.
Result<QJsonValue> StrictJsonReader::parse(const QByteArray &json) { return Parser(json).document(); }

} // namespace ostrel

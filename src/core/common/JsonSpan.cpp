#include "core/common/JsonSpan.h"

#include "core/common/Text.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define OSTREL_X86_AVX2 1
#endif

namespace ostrel {

namespace {

#ifdef OSTREL_X86_AVX2
const bool haveAvx2 = __builtin_cpu_supports("avx2");
#endif

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether any byte of w is zero (exact for the word as a whole).
constexpr std::uint64_t zeroByteBits(std::uint64_t w)
{
    return (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
}

// The four hexadecimal digits at text, or -1.
int hex4(const char *text)
{
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = text::hexDigitValue(text[i]);
        if (digit < 0)
            return -1;
        value = value << 4 | digit;
    }
    return value;
}

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0.
// Overlong forms, surrogates and values above U+10FFFF are refused.
int utf8Sequence(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = p[0];
    auto continuation = [&](qsizetype i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return p + i < end && p[i] >= low && p[i] <= high;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    }
}

} // namespace

namespace {
bool startsWithByteOrderMark(const char *text, qsizetype size)
{
    return size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0;
}
} // namespace

bool JsonSpan::parse(QByteArrayView json)
{
    m_nodes.clear();
    m_at = json.data();
    m_end = m_at + json.size();
    if (startsWithByteOrderMark(m_at, json.size()))
        m_at += 3;
    skipSpace();
    if (m_at == m_end || (*m_at != '{' && *m_at != '['))
        return false;
    if (value(1) != 0)
        return false;
    skipSpace();
    return m_at == m_end;
}

void JsonSpan::skipSpace()
{
    while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
        ++m_at;
}

int JsonSpan::value(int depth)
{
    if (m_at == m_end || qsizetype(m_nodes.size()) >= maxNodes)
        return -1;
    const int index = int(m_nodes.size());
    m_nodes.emplace_back();
    const char c = *m_at;
    if (c == '{' || c == '[') {
        if (depth > maxDepth)
            return -1;
        const bool isObject = c == '{';
        const char close = isObject ? '}' : ']';
        m_nodes[std::size_t(index)].type = isObject ? Type::object : Type::array;
        ++m_at;
        skipSpace();
        if (m_at < m_end && *m_at == close) {
            ++m_at;
            return index;
        }
        int previous = -1;
        qint32 count = 0;
        bool keyEscaped = false;
        for (;;) {
            const char *keyBegin = nullptr;
            qsizetype keySize = 0;
            bool escaped = false;
            if (isObject) {
                if (m_at == m_end || *m_at != '"')
                    return -1;
                ++m_at;
                if (!string(keyBegin, keySize, escaped))
                    return -1;
                // QString::fromUtf8 drops a leading byte order mark, so such a name
                // equals the name without it; it is not compared as plain bytes.
                if (startsWithByteOrderMark(keyBegin, keySize))
                    escaped = true;
                skipSpace();
                if (m_at == m_end || *m_at != ':')
                    return -1;
                ++m_at;
                skipSpace();
            }
            const int child = value(depth + 1);
            if (child < 0)
                return -1;
            Node &node = m_nodes[std::size_t(child)];
            node.keyBegin = keyBegin;
            node.keySize = keySize;
            node.keyEscaped = escaped;
            keyEscaped = keyEscaped || escaped;
            if (previous < 0)
                m_nodes[std::size_t(index)].first = child;
            else
                m_nodes[std::size_t(previous)].next = child;
            previous = child;
            ++count;
            skipSpace();
            if (m_at == m_end)
                return -1;
            if (*m_at == ',') {
                ++m_at;
                skipSpace();
                continue;
            }
            if (*m_at != close)
                return -1;
            ++m_at;
            break;
        }
        Node &node = m_nodes[std::size_t(index)];
        node.count = count;
        node.membersEscaped = keyEscaped;
        return index;
    }
    if (c == '"') {
        ++m_at;
        const char *begin = nullptr;
        qsizetype size = 0;
        bool escaped = false;
        if (!string(begin, size, escaped))
            return -1;
        Node &node = m_nodes[std::size_t(index)];
        node.type = Type::string;
        node.begin = begin;
        node.size = size;
        node.escaped = escaped;
        return index;
    }
    auto literal = [this](const char *word, qsizetype length) {
        if (m_end - m_at < length || std::memcmp(m_at, word, std::size_t(length)) != 0)
            return false;
        m_at += length;
        return true;
    };
    if (c == 't' || c == 'f') {
        const bool truth = c == 't';
        if (!(truth ? literal("true", 4) : literal("false", 5)))
            return -1;
        m_nodes[std::size_t(index)].type = Type::boolean;
        m_nodes[std::size_t(index)].truth = truth;
        return index;
    }
    if (c == 'n')
        return literal("null", 4) ? index : -1;
    double number = 0;
    if (!this->number(number))
        return -1;
    m_nodes[std::size_t(index)].type = Type::number;
    m_nodes[std::size_t(index)].number = number;
    return index;
}

#ifdef OSTREL_X86_AVX2
namespace {

// Steps over the start of a string body that needs no closer look, 32 bytes at a
// time: ASCII without quotes or backslashes, and "\/" (the writer's form of every
// "/", one character in 64 of a stored Base64 body). Returns where a byte that
// needs one is, or where fewer than 32 bytes are left; `escaped` is set when a
// "\/" was stepped over.
__attribute__((target("avx2"))) const char *skipPlainRuns(const char *p, const char *end, bool &escaped)
{
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i slash = _mm256_set1_epi8('/');
    while (end - p >= 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const auto quotes = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, quote)));
        const auto backslashes = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, backslash)));
        const auto slashes = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, slash)));
        const auto high = unsigned(_mm256_movemask_epi8(bytes));
        // A backslash is passed only when a slash follows it in the same block. The
        // first byte that is not passed ends the run, so every backslash before it
        // starts a "\/" pair (one followed by a backslash is not passed).
        const unsigned stop = quotes | high | (backslashes & ~(slashes >> 1));
        if (stop != 0) {
            const int at = __builtin_ctz(stop);
            if (backslashes & ((1u << at) - 1))
                escaped = true;
            return p + at;
        }
        if (backslashes != 0)
            escaped = true;
        p += 32;
    }
    return p;
}

} // namespace
#endif

bool JsonSpan::string(const char *&begin, qsizetype &size, bool &escaped)
{
    const char *p = m_at;
    escaped = false;
    for (;;) {
#ifdef OSTREL_X86_AVX2
        if (haveAvx2)
            p = skipPlainRuns(p, m_end, escaped);
#endif
#if defined(__SSE2__)
        // Plain ASCII without quotes or backslashes, sixteen or eight bytes at a time.
        while (m_end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                bytes); // the top bit marks bytes >= 0x80 too
            const int mask = _mm_movemask_epi8(special);
            if (mask != 0) {
                p += __builtin_ctz(unsigned(mask));
                break;
            }
            p += 16;
        }
#endif
        while (m_end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w & 0x8080808080808080ull) | zeroByteBits(w ^ 0x2222222222222222ull)
                | zeroByteBits(w ^ 0x5C5C5C5C5C5C5C5Cull))
                break;
            p += 8;
        }
        if (p == m_end)
            return false;
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"')
            break;
        if (c == '\\') {
            escaped = true;
            if (m_end - p < 2)
                return false;
            switch (p[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't': p += 2; continue;
            case 'u':
                if (m_end - p < 6 || hex4(p + 2) < 0)
                    return false;
                p += 6;
                continue;
            default: return false; // QJsonDocument's own reading of other escapes is left to it
            }
        }
        if (c < 0x80) {
            ++p;
            continue;
        }
        const int length
            = utf8Sequence(reinterpret_cast<const unsigned char *>(p), reinterpret_cast<const unsigned char *>(m_end));
        if (length == 0)
            return false;
        p += length;
    }
    begin = m_at;
    size = p - m_at;
    m_at = p + 1;
    return true;
}

bool JsonSpan::number(double &out)
{
    const char *const start = m_at;
    const char *p = start;
    if (p < m_end && *p == '-')
        ++p;
    if (p == m_end)
        return false;
    if (*p == '0') {
        ++p;
    } else if (isDigit(*p)) {
        while (p < m_end && isDigit(*p))
            ++p;
    } else {
        return false;
    }
    bool integral = true;
    if (p < m_end && *p == '.') {
        ++p;
        if (p == m_end || !isDigit(*p))
            return false;
        while (p < m_end && isDigit(*p))
            ++p;
        integral = false;
    }
    const char *const mantissaEnd = p;
    bool exponent = false;
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < m_end && (*p == '+' || *p == '-'))
            ++p;
        if (p == m_end || !isDigit(*p))
            return false;
        while (p < m_end && isDigit(*p))
            ++p;
        integral = false;
        exponent = true;
    }
    if (p == m_end)
        return false;
    // Whole numbers that fit 64 bits are kept as integers by QJsonDocument, so
    // "-0" reads as +0; the others are converted correctly rounded.
    if (integral) {
        long long whole = 0;
        const auto result = std::from_chars(start, p, whole);
        if (result.ec == std::errc() && result.ptr == p) {
            out = double(whole);
            m_at = p;
            return true;
        }
    }
    double value = 0;
    const auto result = std::from_chars(start, p, value);
    if (result.ec != std::errc() || result.ptr != p || !std::isfinite(value))
        return false;
    if (value == 0) {
        // Only plain zeros ("0.0", "-0.000"); a zero from underflow is left to QJsonDocument.
        if (exponent)
            return false;
        for (const char *digit = start; digit < mantissaEnd; ++digit) {
            if (*digit >= '1' && *digit <= '9')
                return false;
        }
        value = 0; // QJsonDocument keeps -0.0 as the integer 0
    } else if (std::fabs(value) < DBL_MIN) {
        return false; // subnormal
    }
    out = value;
    m_at = p;
    return true;
}

int JsonSpan::member(int object, QLatin1StringView key) const
{
    int found = -1;
    for (int child = node(object).first; child >= 0; child = node(child).next) {
        const Node &entry = node(child);
        if (!entry.keyEscaped && entry.keySize == key.size()
            && std::memcmp(entry.keyBegin, key.data(), std::size_t(key.size())) == 0)
            found = child;
    }
    return found;
}

bool JsonSpan::equals(int index, QLatin1StringView ascii) const
{
    const Node &entry = node(index);
    return entry.type == Type::string && !entry.escaped && entry.size == ascii.size()
        && std::memcmp(entry.begin, ascii.data(), std::size_t(ascii.size())) == 0;
}

std::optional<QString> JsonSpan::text(int index) const
{
    const Node &entry = node(index);
    if (!entry.escaped)
        return QString::fromUtf8(entry.begin, entry.size);
    const auto utf8 = unescaped(entry);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

std::optional<QByteArray> JsonSpan::utf8(int index) const
{
    const Node &entry = node(index);
    if (startsWithByteOrderMark(entry.begin, entry.size))
        return std::nullopt;
    if (!entry.escaped)
        return QByteArray(entry.begin, entry.size);
    return unescaped(entry);
}

std::optional<QByteArray> JsonSpan::unescaped(const Node &entry) const
{
    QByteArray utf8;
    utf8.reserve(entry.size);
    const char *p = entry.begin;
    const char *const end = entry.begin + entry.size;
    while (p < end) {
        const char *escape = static_cast<const char *>(std::memchr(p, '\\', std::size_t(end - p)));
        if (!escape) {
            utf8.append(p, end - p);
            break;
        }
        utf8.append(p, escape - p);
        // The parser has checked every escape, so the bytes are there.
        const char kind = escape[1];
        p = escape + 2;
        switch (kind) {
        case 'b': utf8.append('\b'); break;
        case 'f': utf8.append('\f'); break;
        case 'n': utf8.append('\n'); break;
        case 'r': utf8.append('\r'); break;
        case 't': utf8.append('\t'); break;
        case 'u': {
            char32_t code = char32_t(hex4(p));
            p += 4;
            if (code >= 0xDC00 && code <= 0xDFFF)
                return std::nullopt; // lone low surrogate
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
                    return std::nullopt;
                const int low = hex4(p + 2);
                if (low < 0xDC00 || low > 0xDFFF)
                    return std::nullopt;
                code = 0x10000 + ((code - 0xD800) << 10) + char32_t(low - 0xDC00);
                p += 6;
            }
            appendUtf8(utf8, code);
            break;
        }
        default: utf8.append(kind); break; // '"', '\\', '/'
        }
    }
    // QJsonDocument keeps a leading U+FEFF of an escaped string, which
    // QString::fromUtf8 would drop.
    if (startsWithByteOrderMark(utf8.constData(), utf8.size()))
        return std::nullopt;
    return utf8;
}

// ---------------------------------------------------------------- Base64

namespace {

constexpr unsigned char invalid = 0x80;

constexpr std::array<unsigned char, 256> base64Values()
{
    std::array<unsigned char, 256> table{};
    for (auto &entry : table)
        entry = invalid;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (unsigned char i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr std::array<unsigned char, 256> values = base64Values();

#ifdef OSTREL_X86_AVX2
// Decodes 32 Base64 characters into 24 bytes with AVX2 (the method of Muła and
// Lemire); false, with nothing written, when any of them is outside the alphabet
// (a fill, an escape), which the caller then reads one group at a time.
__attribute__((target("avx2"))) bool decode32(const unsigned char *in, unsigned char *out)
{
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    const __m256i mask2F = _mm256_set1_epi8(0x2F);
    const __m256i lowTable = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                              0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                              0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highTable = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                               0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i rollTable = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                               -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i highNibbles = _mm256_and_si256(_mm256_srli_epi32(text, 4), mask2F);
    const __m256i lowNibbles = _mm256_and_si256(text, mask2F);
    const __m256i low = _mm256_shuffle_epi8(lowTable, lowNibbles);
    const __m256i high = _mm256_shuffle_epi8(highTable, highNibbles);
    if (!_mm256_testz_si256(low, high))
        return false;
    const __m256i slash = _mm256_cmpeq_epi8(text, mask2F);
    const __m256i roll = _mm256_shuffle_epi8(rollTable, _mm256_add_epi8(slash, highNibbles));
    const __m256i sextets = _mm256_add_epi8(text, roll);
    // Four sextets to three bytes in each 32-bit lane, then the bytes packed together.
    const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi32(0x01400140));
    const __m256i words = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes = _mm256_shuffle_epi8(words,
                                              _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                                               2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    const __m256i packed = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_extracti128_si256(packed, 1));
    return true;
}
#endif

// Decodes Base64 without escapes: whole groups of four characters at a time
// (32 with AVX2), the last group, which may hold the fill, one character at a time.
bool decodeBase64Body(const unsigned char *in, qsizetype size, QByteArray &out)
{
    const unsigned char *const end = in + size;
    out.resize(size / 4 * 3);
    auto *const first = reinterpret_cast<unsigned char *>(out.data());
    unsigned char *o = first;
    while (in < end) {
#ifdef OSTREL_X86_AVX2
        // Keep the last group for the character-wise path (it may hold the fill).
        if (haveAvx2 && end - in > 36 && decode32(in, o)) {
            in += 32;
            o += 24;
            continue;
        }
#endif
        if (end - in > 4) {
            const unsigned a = values[in[0]], b = values[in[1]], c = values[in[2]], d = values[in[3]];
            if (!((a | b | c | d) & invalid)) {
                const unsigned word = a << 18 | b << 12 | c << 6 | d;
                o[0] = static_cast<unsigned char>(word >> 16);
                o[1] = static_cast<unsigned char>(word >> 8);
                o[2] = static_cast<unsigned char>(word);
                o += 3;
                in += 4;
                continue;
            }
        }
        // One group, character by character.
        unsigned sextets[4] = {};
        int fill = 0;
        for (int k = 0; k < 4; ++k) {
            if (in == end)
                return false; // not a multiple of four
            const unsigned char ch = *in++;
            if (ch == '=') {
                if (k < 2)
                    return false;
                ++fill;
                continue;
            }
            if (fill > 0 || values[ch] & invalid)
                return false; // data after fill, or outside the alphabet
            sextets[k] = values[ch];
        }
        if (fill > 0 && in != end)
            return false; // fill before the end
        // Bits past the last full byte must be zero here; other forms are left to the slow path.
        if ((fill == 2 && (sextets[1] & 0x0F)) || (fill == 1 && (sextets[2] & 0x03)))
            return false;
        const unsigned word = sextets[0] << 18 | sextets[1] << 12 | sextets[2] << 6 | sextets[3];
        *o++ = static_cast<unsigned char>(word >> 16);
        if (fill < 2)
            *o++ = static_cast<unsigned char>(word >> 8);
        if (fill < 1)
            *o++ = static_cast<unsigned char>(word);
    }
    out.truncate(o - first);
    return true;
}

} // namespace

std::optional<QByteArray> decodeBase64Strict(const char *text, qsizetype size, bool escaped)
{
    QByteArray out;
    if (!decodeBase64StrictInto(text, size, escaped, out))
        return std::nullopt;
    return out;
}

bool decodeBase64StrictInto(const char *text, qsizetype size, bool escaped, QByteArray &out)
{
    if (escaped) {
        // A stored body escapes every '/' (one character in 64): the escapes are
        // taken out first, run by run, so that the decoder meets plain characters
        // only instead of an escape in nearly every other stretch it takes at once.
        thread_local QByteArray plain;
        plain.resize(size);
        char *o = plain.data();
        const char *in = text;
        const char *const end = text + size;
        while (in < end) {
            const auto *escape = static_cast<const char *>(std::memchr(in, '\\', std::size_t(end - in)));
            const char *const runEnd = escape ? escape : end;
            std::memcpy(o, in, std::size_t(runEnd - in));
            o += runEnd - in;
            if (!escape)
                break;
            if (escape + 1 == end || escape[1] != '/')
                return false;
            *o++ = '/';
            in = escape + 2;
        }
        const qsizetype length = o - plain.constData();
        constexpr qsizetype keptCapacity = qsizetype(2) << 20;
        const bool decoded = length % 4 == 0
            && decodeBase64Body(reinterpret_cast<const unsigned char *>(plain.constData()), length, out);
        if (plain.capacity() > keptCapacity)
            plain = QByteArray();
        return decoded;
    }
    if (size % 4 != 0)
        return false;
    return decodeBase64Body(reinterpret_cast<const unsigned char *>(text), size, out);
}

} // namespace ostrel

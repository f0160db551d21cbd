/*
 * Holds a clip's text as UTF-8 and falls back to UTF-16 only when the text has a lone surrogate.
 * It also checks UTF-8 bytes quickly with word-at-a-time ASCII scans. The constructors choose the
 * form once, so at most one of m_utf8 and m_utf16 is non-empty. m_utf8 holds valid UTF-8, which
 * fromValidUtf8 leaves to its caller. The readers (toString, utf8, prefix and the comparisons)
 * branch on which member is set. decode is the single path from UTF-8 to QString, and it keeps a
 * leading byte-order mark so a round trip gives the same bytes.
 */
#include "core/clip/ClipText.h"

#include <QAnyStringView>

#include <cstdint>
#include <cstring>

namespace ostrel {

namespace {

// True when the text has a surrogate that is not half of a pair.
bool hasLoneSurrogate(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (u < 0xD800 || u > 0xDFFF)
            continue;
        // A high surrogate followed by a low one is a pair, and both units are skipped. Any other
        // unit in D800–DFFF is lone, such as a low surrogate first or a high one at the end.
        if (u <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

// The text of UTF-8 bytes, a leading U+FEFF kept (QString::fromUtf8 drops it).
QString decode(QByteArrayView bytes)
{
    QString text = QString::fromUtf8(bytes);
    // Re-encoding the prepended U+FEFF gives the same three bytes back, so fromUtf8 keeps a BOM
    // even on its decode path.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(0xFEFF));
    return text;
}

} // namespace

bool utf8::isAscii(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    // Each step checks thirty-two bytes. memcpy reads four 64-bit words at any alignment, and
    // ORing them lets one mask test the high bit of all 32 bytes. The tail under 32 bytes is ORed
    // into a single byte.
    for (; i + 32 <= size; i += 32) {
        std::uint64_t words[4];
        std::memcpy(words, p + i, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull)
            return false;
    }
    unsigned char any = 0;
    for (; i < size; ++i)
        any |= static_cast<unsigned char>(p[i]);
    return any < 0x80;
}

bool utf8::isValid(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        // Runs of ASCII eight bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The check is bounds-checked, so a sequence cut short at the end of the bytes fails
        // instead of reading past them.
        auto continuation = [&](qsizetype at) { return at < size && (p[at] & 0xC0) == 0x80; };
        // Lead bytes C2–DF start two-byte forms. C0 and C1 could only encode overlong ASCII, so
        // they fall to the final else, as do stray continuation bytes 80–BF and F5–FF.
        if (c >= 0xC2 && c <= 0xDF) {
            if (!continuation(i + 1))
                return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!continuation(i + 1) || !continuation(i + 2))
                return false;
            const unsigned char second = p[i + 1];
            // E0 with a second byte below A0 encodes a value below U+0800. ED with a second byte
            // above 9F encodes U+D800–DFFF.
            if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F)) // overlong, surrogate
                return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
                return false;
            const unsigned char second = p[i + 1];
            if ((c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F)) // overlong, above U+10FFFF
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

ClipText::ClipText(const QString &text)
{
    // A text with a lone surrogate keeps its UTF-16, because toUtf8 would write the surrogate as
    // '?' and lose the value. An empty text leaves both members empty.
    if (hasLoneSurrogate(text))
        m_utf16 = text;
    else
        m_utf8 = text.toUtf8();
}

ClipText ClipText::fromUtf8(QByteArray utf8)
{
    ClipText text;
    if (utf8::isValid(utf8))
        text.m_utf8 = std::move(utf8);
    else
        text.m_utf8 = decode(utf8).toUtf8();
    return text;
}

ClipText ClipText::fromValidUtf8(QByteArray utf8)
{
    // This check runs only in debug builds; release builds take the bytes unchecked.
    Q_ASSERT(utf8::isValid(utf8));
    ClipText text;
    text.m_utf8 = std::move(utf8);
    return text;
}

QString ClipText::toString() const
{
    // Only a text with a lone surrogate sets m_utf16, so a non-empty m_utf16 is the whole text.
    if (!m_utf16.isEmpty())
        return m_utf16;
    return decode(m_utf8);
}

QByteArray ClipText::utf8() const { return m_utf16.isEmpty() ? m_utf8 : m_utf16.toUtf8(); }

// A text held as UTF-16 is encoded here just to measure it.
qsizetype ClipText::utf8Size() const { return m_utf16.isEmpty() ? m_utf8.size() : m_utf16.toUtf8().size(); }

QString ClipText::prefix(qsizetype units) const
{
    if (!m_utf16.isEmpty())
        return units < m_utf16.size() ? m_utf16.left(units) : m_utf16;
    // A UTF-16 unit takes at most three bytes; a character cut there is taken whole.
    qsizetype end = units > m_utf8.size() / 3 ? m_utf8.size() : units * 3;
    while (end < m_utf8.size() && (static_cast<unsigned char>(m_utf8[end]) & 0xC0) == 0x80)
        ++end;
    return decode(QByteArrayView(m_utf8.constData(), end));
}

bool ClipText::holds(const QByteArray &bytes) const
{
    // Compares the shared data pointer and size, not the content, so equal bytes in another buffer
    // give false.
    return m_utf16.isEmpty() && bytes.size() == m_utf8.size() && bytes.constData() == m_utf8.constData();
}

qsizetype ClipText::memoryBytes() const
{
    // Capacities are counted, so reserved but unused space is included.
    return qsizetype(sizeof(ClipText)) + m_utf8.capacity() + m_utf16.capacity() * qsizetype(sizeof(QChar));
}

bool operator==(const ClipText &a, const ClipText &b)
{
    // The form depends only on whether the text has a lone surrogate, so equal texts are always
    // held the same way. Differing forms therefore mean differing texts.
    if (a.m_utf16.isEmpty() != b.m_utf16.isEmpty())
        return false;
    if (!a.m_utf16.isEmpty())
        return a.m_utf16 == b.m_utf16;
    // The same data pointer means shared bytes, which skips the byte comparison.
    return a.m_utf8.size() == b.m_utf8.size() && (a.m_utf8.constData() == b.m_utf8.constData() || a.m_utf8 == b.m_utf8);
}

bool operator==(const ClipText &a, const QString &b)
{
    if (!a.m_utf16.isEmpty())
        return a.m_utf16 == b;
    if (a.m_utf8.size() < b.size())
        return false; // every unit gives at least one byte
    // Compares the UTF-8 with the UTF-16 without building a QString.
    return QAnyStringView::equal(QUtf8StringView(a.m_utf8), QStringView(b));
}

} // namespace ostrel

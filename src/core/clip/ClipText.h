#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace ostrel {

// A clip's text, held once as its UTF-8: the bytes the store and the pasteboard
// already have, half the memory of UTF-16 for most texts. A QString is made only
// where one is asked for (`toString`, or the conversion), so hot paths read
// `utf8()` and `prefix()` instead. A text UTF-8 cannot carry as it is (one with a
// lone surrogate, which UTF-8 writes as "?") is held as UTF-16, so every text
// keeps its exact value. Immutable and implicitly shared: copies are cheap and
// can be read on any thread.
class ClipText {
public:
    ClipText() = default;
    ClipText(const QString &text);
    ClipText(QStringView text) : ClipText(text.toString()) {}
    ClipText(const char16_t *text) : ClipText(QString::fromUtf16(text)) {}
    // Text given as UTF-8; bytes that are not valid UTF-8 are decoded with
    // replacement characters, as QString::fromUtf8 does.
    explicit ClipText(const char *utf8) : ClipText(fromUtf8(QByteArray(utf8))) {}
    static ClipText fromUtf8(QByteArray utf8);
    // Bytes the caller has already checked to be valid UTF-8 (as utf8::isValid
    // does), taken as they are.
    static ClipText fromValidUtf8(QByteArray utf8);

    QString toString() const;
    operator QString() const { return toString(); }

    // QString::toUtf8() of the text (a lone surrogate as "?"); the held bytes
    // themselves unless the text is held as UTF-16.
    QByteArray utf8() const;
    // The text's UTF-8 size in bytes, without converting.
    qsizetype utf8Size() const;
    // The start of the text: at least `units` UTF-16 units when it has them,
    // converting only about that much.
    QString prefix(qsizetype units) const;

    bool isEmpty() const { return m_utf8.isEmpty() && m_utf16.isEmpty(); }
    // True when the text is held as UTF-16 (it has a lone surrogate).
    bool isHeldAsUtf16() const { return !m_utf16.isEmpty(); }
    // The held UTF-16 of such a text, else empty.
    const QString &heldUtf16() const { return m_utf16; }
    // True when `bytes` are the very bytes this text holds (the same shared data).
    bool holds(const QByteArray &bytes) const;
    // Bytes of memory the text holds.
    qsizetype memoryBytes() const;

    friend bool operator==(const ClipText &a, const ClipText &b);
    friend bool operator==(const ClipText &a, const QString &b);
    friend bool operator==(const ClipText &a, QLatin1StringView b) { return a == QString(b); }
    friend bool operator==(const ClipText &a, const char *utf8) { return a == QString::fromUtf8(utf8); }

private:
    QByteArray m_utf8; // valid UTF-8
    QString m_utf16; // only for a text UTF-8 cannot carry
};

namespace utf8 {
// True when the bytes are valid UTF-8 as QString::fromUtf8 reads them (no
// overlong forms, no surrogates, nothing above U+10FFFF, nothing cut short).
bool isValid(QByteArrayView bytes);
// True when every byte is below 0x80.
bool isAscii(QByteArrayView bytes);
} // namespace utf8

} // namespace ostrel

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace ostrel::text {

// White space as the Unicode White_Space property defines it (all of it lies in
// the Basic Multilingual Plane): tab to carriage return, space, U+0085, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool isWhiteSpace(QChar c);

// The text without white space (and line breaks) at either end.
QString trimmed(const QString &text);
QStringView trimmed(QStringView text);

// The runs of non-white-space characters, in order; never an empty element.
QStringList splitAtWhiteSpace(QStringView text);

// True for the characters that end a line: LF, VT, FF, CR, U+0085, U+2028, U+2029
// (a CR LF pair is one break).
bool isLineBreak(QChar c);

// The lines of the text that are not empty, in order, unchanged (spaces kept).
QStringList nonEmptyLines(QStringView text);
// The first non-empty line, or an empty string when there is none.
QString firstNonEmptyLine(QStringView text);

// Number of user-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString &text);
// The first `count` grapheme clusters of the text (all of it when shorter).
QString truncatedToGraphemes(const QString &text, qsizetype count);

// The bytes decoded as UTF-8, or nothing when they are not valid UTF-8 (a
// sequence cut short at the end is not valid). The one strict decoder of the code.
std::optional<QString> strictUtf8(const QByteArray &bytes);

// Number of bytes of QString::toUtf8() of the text (a lone surrogate counts as
// the one "?" it is written as), without converting.
qint64 utf8Length(QStringView text);

// Orders two texts by the Unicode code points of their canonically composed
// (NFC) forms: no locale, case-sensitive. Negative, zero or positive.
int compareCodePoints(QStringView a, QStringView b);
int compareCanonical(const QString &a, const QString &b);

// The value of one hexadecimal digit of either case, or -1 for any other character.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace ostrel::text

#include "core/common/Text.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdint>

namespace ostrel::text {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isWhiteSpace(QChar c)
{
    // QChar::isSpace covers exactly the White_Space property: 0x09-0x0D, 0x20,
    // 0x85, 0xA0 and the Zs, Zl and Zp categories.
    return c.isSpace();
}

QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimmed(const QString &text)
{
    const QStringView view = trimmed(QStringView(text));
    if (view.size() == text.size())
        return text;
    return view.toString();
}

QStringList splitAtWhiteSpace(QStringView text)
{
    QStringList parts;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || isWhiteSpace(text[i]);
        if (space) {
            if (start >= 0)
                parts.append(text.sliced(start, i - start).toString());
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return parts;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

namespace {
template <typename Visit>
void forEachNonEmptyLine(QStringView text, Visit visit)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            // A CR LF pair yields an empty "line" between CR and LF, which is dropped
            // like every other empty line, so it acts as one break.
            if (i > start && !visit(text.sliced(start, i - start)))
                return;
            start = i + 1;
        }
    }
}
} // namespace

QStringList nonEmptyLines(QStringView text)
{
    QStringList lines;
    forEachNonEmptyLine(text, [&](QStringView line) {
        lines.append(line.toString());
        return true;
    });
    return lines;
}

QString firstNonEmptyLine(QStringView text)
{
    QString first;
    forEachNonEmptyLine(text, [&](QStringView line) {
        first = line.toString();
        return false;
    });
    return first;
}

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString truncatedToGraphemes(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    if (text.size() <= count)
        return text; // at most one unit per cluster, so it fits already
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

qint64 utf8Length(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    // 1 byte per unit, +1 from U+0080, +1 more from U+0800; a surrogate pair is
    // two units of "3" that make 4 bytes, so each surrogate gives one back. The
    // inner loop counts in 32 bits over blocks so that it vectorises well.
    qint64 bytes = size;
    qint64 surrogates = 0;
    constexpr qsizetype block = 1 << 16;
    for (qsizetype start = 0; start < size; start += block) {
        const qsizetype end = std::min(size, start + block);
        std::uint32_t extra = 0;
        std::uint32_t halves = 0;
        for (qsizetype i = start; i < end; ++i) {
            const char16_t u = units[i];
            extra += std::uint32_t(u >= 0x80) + std::uint32_t(u >= 0x800);
            halves += std::uint32_t((u & 0xF800) == 0xD800);
        }
        bytes += extra;
        surrogates += halves;
    }
    bytes -= surrogates;
    if (surrogates == 0)
        return bytes;
    // Count lone surrogates exactly: QString::toUtf8 writes each as "?" (1 byte), not 2.
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else if ((u & 0xF800) == 0xD800) {
            --bytes;
        }
    }
    return bytes;
}

int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // UTF-16 order differs from code-point order only where a surrogate meets
        // a unit from U+E000 up: move surrogates above that range.
        auto fix = [](char16_t u) -> unsigned {
            if (u >= 0xD800 && u <= 0xDFFF)
                return unsigned(u) + 0x2000;
            if (u >= 0xE000)
                return unsigned(u) - 0x800;
            return u;
        };
        return fix(x) < fix(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int compareCanonical(const QString &a, const QString &b)
{
    return compareCodePoints(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C));
}

} // namespace ostrel::text

/*
 * Turns the first bytes of an HTML page into a LinkPageInfo without building a tree. parse() picks
 * a charset (the Content-Type parameter through charsetOf, else a meta tag that metaCharset finds
 * in the first 4096 bytes read as Latin-1), decodes the bytes with decode(), then runs a second
 * TagScanner over the decoded text. Each scanner walks start tags in order, skipping comments,
 * closing tags and the raw text of script-like elements, and stops at </head> or <body>. Attribute
 * values and title text pass through decodeEntities, and every kept text is collapsed and cut by
 * bounded().
 */
#include "platform/linkmeta/LinkMetadataParser.h"

#include "core/common/Url.h"

#include <QHash>
#include <QList>
#include <QPair>

#include <unicode/ucnv.h>

#include <memory>

namespace ostrel::LinkMetadataParser {

namespace {

// How far into the document a meta charset is looked for.
constexpr qsizetype charsetScanLimit = 4096;

using Attributes = QList<QPair<QString, QString>>;

// The HTML white-space characters; a vertical tab or a non-breaking space is not one.
bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Only ASCII letters, digits, '-', ':' and '_' form a tag name, so after "<3" or "< a" the name is
// empty and next() moves on.
bool isNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u':'
        || c == u'_';
}

// The value of the first attribute with this key; keys are stored lower-case, so `name` must be
// too. An absent attribute and an empty one both give an empty string, which is why parse() asks
// hasAttribute for content.
QString attribute(const Attributes &attributes, QLatin1String name)
{
    for (const auto &[key, value] : attributes) {
        if (key == name)
            return value;
    }
    return {};
}

bool hasAttribute(const Attributes &attributes, QLatin1String name)
{
    for (const auto &pair : attributes) {
        if (pair.first == name)
            return true;
    }
    return false;
}

// Cuts a text to the field limit without splitting a surrogate pair.
QString bounded(QString text)
{
    if (text.size() <= fieldLimit)
        return text;
    qsizetype end = fieldLimit;
    // With fieldLimit 4096, if the unit at index 4095 is a high surrogate the text is cut to 4095
    // units, dropping the whole pair instead of half of it.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    text.truncate(end);
    return text;
}

// White space runs become one blank; the ends are trimmed.
QString collapsed(const QString &text) { return text.simplified(); }

// A forgiving scanner over the start of an HTML document. It only ever moves
// forward, so every input ends in time linear in its length.
class TagScanner {
public:
    // Holds a reference to `text`, which must outlive the scanner.
    explicit TagScanner(const QString &text) : s(text) {}

    // The next start tag: its lower-case name and attributes. False at the end
    // of the input or at the end of the head.
    bool next(QString &name, Attributes &attributes)
    {
        // A '<' that starts nothing usable is stepped over by one character, so text such as "a <
        // b" moves the scan on instead of stopping it.
        while (true) {
            const qsizetype open = s.indexOf(u'<', pos);
            if (open < 0) {
                pos = s.size();
                return false;
            }
            pos = open + 1;
            // A comment with no "-->" swallows the rest of the input and so ends the scan.
            if (s.mid(pos, 3) == QLatin1String("!--")) {
                const qsizetype close = s.indexOf(QLatin1String("-->"), pos + 3);
                pos = close < 0 ? s.size() : close + 3;
                continue;
            }
            if (pos < s.size() && (s.at(pos) == u'!' || s.at(pos) == u'?')) {
                skipPast(u'>');
                continue;
            }
            // Closing tags are skipped, except </head>, which ends the scan like the end of input.
            if (pos < s.size() && s.at(pos) == u'/') {
                ++pos;
                const QString closing = readName();
                skipPast(u'>');
                if (closing == QLatin1String("head"))
                    return false;
                continue;
            }
            name = readName();
            if (name.isEmpty())
                continue;
            attributes = readAttributes();
            return true;
        }
    }

    // The raw text up to the closing tag of `name` (case-insensitive), and moves past it.
    QString rawTextUntilClosing(QLatin1String name)
    {
        // "</name" is matched in any case, so "</SCRIPT>" closes <script>; with no closing tag the
        // rest of the input is the raw text and the scan ends.
        const QString closing = QLatin1String("</") + name;
        const qsizetype end = s.indexOf(closing, pos, Qt::CaseInsensitive);
        if (end < 0) {
            const QString text = s.mid(pos);
            pos = s.size();
            return text;
        }
        const QString text = s.mid(pos, end - pos);
        pos = end + closing.size();
        skipPast(u'>');
        return text;
    }

private:
    void skipPast(QChar c)
    {
        const qsizetype found = s.indexOf(c, pos);
        pos = found < 0 ? s.size() : found + 1;
    }

    QString readName()
    {
        const qsizetype start = pos;
        while (pos < s.size() && isNameChar(s.at(pos)))
            ++pos;
        return s.mid(start, pos - start).toLower();
    }

    // Reads attributes up to and including the tag's '>'. Slashes between attributes are skipped,
    // so "<meta ... />" ends normally. A key without '=' gets an empty value; a quoted value may
    // hold '>' and runs to the matching quote, or to the end if that is missing; an unquoted value
    // ends at white space or '>', so a slash inside one, as in an address, is kept.
    Attributes readAttributes()
    {
        Attributes attributes;
        while (pos < s.size()) {
            while (pos < s.size() && (isSpace(s.at(pos)) || s.at(pos) == u'/'))
                ++pos;
            if (pos >= s.size())
                break;
            if (s.at(pos) == u'>') {
                ++pos;
                break;
            }
            const qsizetype start = pos;
            while (pos < s.size() && !isSpace(s.at(pos)) && s.at(pos) != u'=' && s.at(pos) != u'>' && s.at(pos) != u'/')
                ++pos;
            // Reached only at an '=' with no name before it; stepping over it keeps the scan
            // moving.
            if (pos == start) {
                ++pos; // a stray character such as a lone quote
                continue;
            }
            const QString key = s.mid(start, pos - start).toLower();
            while (pos < s.size() && isSpace(s.at(pos)))
                ++pos;
            QString value;
            if (pos < s.size() && s.at(pos) == u'=') {
                ++pos;
                while (pos < s.size() && isSpace(s.at(pos)))
                    ++pos;
                if (pos < s.size() && (s.at(pos) == u'"' || s.at(pos) == u'\'')) {
                    const QChar quote = s.at(pos);
                    const qsizetype end = s.indexOf(quote, pos + 1);
                    const qsizetype stop = end < 0 ? s.size() : end;
                    value = s.mid(pos + 1, stop - pos - 1);
                    pos = end < 0 ? s.size() : end + 1;
                } else {
                    const qsizetype valueStart = pos;
                    while (pos < s.size() && !isSpace(s.at(pos)) && s.at(pos) != u'>')
                        ++pos;
                    value = s.mid(valueStart, pos - valueStart);
                }
            }
            // At most 64 attributes are kept per tag; later ones are read past but dropped, and
            // duplicates keep their order so attribute() sees the first.
            if (attributes.size() < 64)
                attributes.append({key, decodeEntities(value)});
        }
        return attributes;
    }

    const QString &s;
    qsizetype pos = 0;
};

// Accepts 1 to 40 ASCII letters, digits, '-', '_', '.' and ':', as in "Shift_JIS"; quotes, spaces
// or anything else make the name invalid.
bool validCharsetName(const QByteArray &name)
{
    if (name.isEmpty() || name.size() > 40)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

// The charset that a meta tag in the first bytes declares, or empty.
QByteArray metaCharset(const QByteArray &html)
{
    // Latin-1 maps each byte to one character, so ASCII markup is found whatever the real charset
    // is.
    const QString prefix = QString::fromLatin1(html.left(charsetScanLimit));
    TagScanner scanner(prefix);
    QString name;
    Attributes attributes;
    while (scanner.next(name, attributes)) {
        if (name == QLatin1String("body"))
            break;
        if (name == QLatin1String("script") || name == QLatin1String("style") || name == QLatin1String("title")) {
            scanner.rawTextUntilClosing(QLatin1String(name.toLatin1()));
            continue;
        }
        if (name != QLatin1String("meta"))
            continue;
        // The charset attribute wins and is returned as written once trimmed; decode() checks and
        // lower-cases it later.
        const QString charset = attribute(attributes, QLatin1String("charset")).trimmed();
        if (!charset.isEmpty())
            return charset.toLatin1();
        // Else an http-equiv Content-Type tag, whose content is read like the header.
        if (attribute(attributes, QLatin1String("http-equiv"))
                .compare(QLatin1String("content-type"), Qt::CaseInsensitive)
            == 0) {
            const QByteArray found = charsetOf(attribute(attributes, QLatin1String("content")).toLatin1());
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

// Converts with the ICU converter named `charset`; when ICU cannot open it, or the conversion
// fails (also when the output would not fit the buffer), the bytes are read as UTF-8 instead.
QString decodeWithIcu(const QByteArray &bytes, const QByteArray &charset)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(charset.constData(), &status), &ucnv_close);
    if (U_FAILURE(status) || !converter)
        return QString::fromUtf8(bytes);
    // Every byte gives at most two UTF-16 units.
    QString result(bytes.size() * 2 + 16, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(result.data()),
                                         int32_t(result.size()), bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status) || length < 0 || length > result.size())
        return QString::fromUtf8(bytes);
    result.truncate(length);
    return result;
}

} // namespace

// Only the parameters after the media type are looked at, and the first named charset (any case)
// decides: "text/html; Charset=\"Shift_JIS\"" gives Shift_JIS with its matching quotes stripped,
// while an invalid value gives empty without trying later parameters.
QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return validCharsetName(value) ? value : QByteArray();
    }
    return {};
}

QString decode(const QByteArray &bytes, const QByteArray &charset)
{
    // A byte-order mark overrides any declared charset. The UTF-8 mark is cut from the bytes; a
    // UTF-16 mark is decoded as the first character, which mid(1) removes.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return decodeWithIcu(bytes, bytes.startsWith("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE").mid(1);
    const QByteArray name = charset.trimmed().toLower();
    // Unmarked UTF-16 and UTF-32 labels, like empty or malformed names, are read as UTF-8.
    if (name.isEmpty() || !validCharsetName(name) || name == "utf-8" || name == "utf8" || name.startsWith("utf-16")
        || name.startsWith("utf-32"))
        return QString::fromUtf8(bytes);
    // Pages labelled Latin-1 are written in its Windows superset.
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii")
        return decodeWithIcu(bytes, "windows-1252");
    return decodeWithIcu(bytes, name);
}

// Each '&' is tried as a reference only when a ';' lies at most 12 characters after it; anything
// not recognised is copied as a plain '&' and the scan resumes right after it, so "&foo;" and
// "AT&T" stay unchanged.
QString decodeEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    // Named references are looked up case-sensitively in this short table, so "&AMP;" stays as
    // written.
    static const QHash<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},       {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},      {QStringLiteral("nbsp"), QString(QChar(0xA0))},
        {QStringLiteral("copy"), QString(QChar(0xA9))},     {QStringLiteral("reg"), QString(QChar(0xAE))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))}, {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))},  {QStringLiteral("laquo"), QString(QChar(0xAB))},
        {QStringLiteral("raquo"), QString(QChar(0xBB))},    {QStringLiteral("middot"), QString(QChar(0xB7))},
    };
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype semicolon = text.indexOf(u';', i + 1);
        if (semicolon < 0 || semicolon - i > 12) {
            out.append(c);
            ++i;
            continue;
        }
        const QString body = text.mid(i + 1, semicolon - i - 1);
        // "&#38;" and "&#x26;" both give '&'. "&#;", "&#x;" or digits that fail to parse keep the
        // text literal; zero, surrogates and values above U+10FFFF become U+FFFD.
        if (body.startsWith(u'#')) {
            bool ok = false;
            uint code = 0;
            if (body.size() > 1 && (body.at(1) == u'x' || body.at(1) == u'X'))
                code = body.mid(2).toUInt(&ok, 16);
            else
                code = body.mid(1).toUInt(&ok, 10);
            if (ok && body.size() > 1) {
                if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    code = 0xFFFD;
                const char32_t point = char32_t(code);
                out.append(QString::fromUcs4(&point, 1));
                i = semicolon + 1;
                continue;
            }
        } else if (const auto found = named.constFind(body); found != named.constEnd()) {
            out.append(*found);
            i = semicolon + 1;
            continue;
        }
        out.append(c);
        ++i;
    }
    return out;
}

LinkPageInfo parse(const QByteArray &html, const QByteArray &contentType, const QUrl &base)
{
    // A charset from the header takes precedence over one declared in the markup.
    const QByteArray bytes = html.left(scanLimit);
    QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty())
        charset = metaCharset(bytes);
    const QString text = decode(bytes, charset);

    LinkPageInfo info;
    info.url = base;
    QString metaDescription;
    bool haveTitle = false;
    TagScanner scanner(text);
    QString name;
    Attributes attributes;
    while (scanner.next(name, attributes)) {
        if (name == QLatin1String("body"))
            break;
        if (name == QLatin1String("script") || name == QLatin1String("style") || name == QLatin1String("noscript")
            || name == QLatin1String("template") || name == QLatin1String("textarea")) {
            scanner.rawTextUntilClosing(QLatin1String(name.toLatin1()));
            continue;
        }
        // Only the first <title> counts; its raw text still needs entity decoding, unlike
        // attribute values, which readAttributes already decoded.
        if (name == QLatin1String("title")) {
            const QString raw = scanner.rawTextUntilClosing(QLatin1String("title"));
            if (!haveTitle) {
                haveTitle = true;
                info.title = bounded(collapsed(decodeEntities(raw)));
            }
            continue;
        }
        // A meta tag needs a content attribute; if that is empty its field stays empty, so a later
        // tag with the same key can still fill it.
        if (name != QLatin1String("meta") || !hasAttribute(attributes, QLatin1String("content")))
            continue;
        // The property attribute gives the key when present, else the name attribute, both in
        // lower case.
        QString key = attribute(attributes, QLatin1String("property")).trimmed().toLower();
        if (key.isEmpty())
            key = attribute(attributes, QLatin1String("name")).trimmed().toLower();
        const QString content = attribute(attributes, QLatin1String("content"));
        // The first tag for each key wins; a plain description meta is held aside and used only
        // when no og:description fills the field.
        if (key == QLatin1String("og:title") && info.ogTitle.isEmpty()) {
            info.ogTitle = bounded(collapsed(content));
        } else if (key == QLatin1String("og:description") && info.description.isEmpty()) {
            info.description = bounded(collapsed(content));
        } else if (key == QLatin1String("description") && metaDescription.isEmpty()) {
            metaDescription = bounded(collapsed(content));
        } else if ((key == QLatin1String("og:image") || key == QLatin1String("og:image:url")
                    || key == QLatin1String("og:image:secure_url"))
                   && info.imageURL.isEmpty()) {
            // Addresses that are too long, that url::parse rejects, or that resolve to a non-web
            // address or carry user info are skipped, leaving imageURL empty for a later og:image
            // tag; relative ones are taken against `base`.
            const QString address = content.trimmed();
            if (address.isEmpty() || address.size() > fieldLimit)
                continue;
            const std::optional<QUrl> relative = url::parse(address);
            if (!relative)
                continue;
            const QUrl resolved = base.resolved(*relative);
            if (url::isWeb(resolved) && resolved.userInfo().isEmpty())
                info.imageURL = resolved;
        }
    }
    if (info.description.isEmpty())
        info.description = metaDescription;
    return info;
}

} // namespace ostrel::LinkMetadataParser

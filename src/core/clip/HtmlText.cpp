/*
 * Turns UTF-8 HTML into the plain text a reader would see, in one forward pass without building a
 * tree. plainText walks the characters: references go through reference, and tags are read by name
 * and then tagEnd. Comments and declarations are skipped, and the contents of left-out elements
 * are jumped over to their end tag. Everything shown goes to a Writer, which collapses white space
 * and turns the line breaks that elements ask for into at most one empty line. A counter of open
 * preformatted elements decides whether white space is kept as written.
 */
#include "core/clip/HtmlText.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace ostrel {

namespace {

// This value is written for numeric references to 0, to a surrogate, or to anything above
// U+10FFFF.
constexpr char32_t replacement = 0xFFFD;

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Tag names run over these characters, so "h1", "my-tag" and "svg:rect" are each read whole.
bool isNameCharacter(QChar c)
{
    return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
        || c == QLatin1Char(':') || c == QLatin1Char('_');
}

bool isHtmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

// Elements whose contents are never shown.
bool isLeftOut(QStringView name)
{
    static const std::array names{u"script", u"style", u"head", u"title", u"template", u"noscript"};
    return std::any_of(names.begin(), names.end(), [name](const char16_t *n) { return name == QStringView(n); });
}

// Elements that end a line before and after them.
bool isBlock(QStringView name)
{
    static const std::array names{
        u"address", u"article", u"aside", u"blockquote", u"caption",    u"center", u"dd",      u"details", u"dialog",
        u"div",     u"dl",      u"dt",    u"fieldset",   u"figcaption", u"figure", u"footer",  u"form",    u"header",
        u"hgroup",  u"hr",      u"li",    u"main",       u"nav",        u"ol",     u"section", u"summary", u"table",
        u"tr",      u"ul",      u"pre",   u"listing",    u"textarea",   u"body",   u"html"};
    return std::any_of(names.begin(), names.end(), [name](const char16_t *n) { return name == QStringView(n); });
}

// Elements set apart by an empty line.
bool isParagraph(QStringView name)
{
    // Only h1 to h6 match: "h7" is no paragraph, and "hr" is a block instead.
    return name == u"p"
        || (name.size() == 2 && name.at(0) == QLatin1Char('h') && name.at(1) >= QLatin1Char('1')
            && name.at(1) <= QLatin1Char('6'));
}

bool isPreformatted(QStringView name) { return name == u"pre" || name == u"listing" || name == u"textarea"; }

// Only these names decode. Any other named reference is left as written text.
const QHash<QString, char32_t> &namedReferences()
{
    static const QHash<QString, char32_t> table{
        {QStringLiteral("amp"), U'&'},      {QStringLiteral("lt"), U'<'},       {QStringLiteral("gt"), U'>'},
        {QStringLiteral("quot"), U'"'},     {QStringLiteral("apos"), U'\''},    {QStringLiteral("nbsp"), U' '},
        {QStringLiteral("ensp"), U' '},     {QStringLiteral("emsp"), U' '},     {QStringLiteral("thinsp"), U' '},
        {QStringLiteral("shy"), 0xAD},      {QStringLiteral("zwj"), 0x200D},    {QStringLiteral("zwnj"), 0x200C},
        {QStringLiteral("copy"), 0xA9},     {QStringLiteral("reg"), 0xAE},      {QStringLiteral("trade"), 0x2122},
        {QStringLiteral("hellip"), 0x2026}, {QStringLiteral("mdash"), 0x2014},  {QStringLiteral("ndash"), 0x2013},
        {QStringLiteral("lsquo"), 0x2018},  {QStringLiteral("rsquo"), 0x2019},  {QStringLiteral("ldquo"), 0x201C},
        {QStringLiteral("rdquo"), 0x201D},  {QStringLiteral("laquo"), 0xAB},    {QStringLiteral("raquo"), 0xBB},
        {QStringLiteral("bull"), 0x2022},   {QStringLiteral("middot"), 0xB7},   {QStringLiteral("times"), 0xD7},
        {QStringLiteral("divide"), 0xF7},   {QStringLiteral("deg"), 0xB0},      {QStringLiteral("plusmn"), 0xB1},
        {QStringLiteral("euro"), 0x20AC},   {QStringLiteral("yen"), 0xA5},      {QStringLiteral("pound"), 0xA3},
        {QStringLiteral("cent"), 0xA2},     {QStringLiteral("sect"), 0xA7},     {QStringLiteral("para"), 0xB6},
        {QStringLiteral("larr"), 0x2190},   {QStringLiteral("rarr"), 0x2192},   {QStringLiteral("uarr"), 0x2191},
        {QStringLiteral("darr"), 0x2193},   {QStringLiteral("hearts"), 0x2665}, {QStringLiteral("check"), 0x2713},
    };
    return table;
}

// The text being written: white space collapsed, line breaks asked for by
// elements merged, nothing at the start and no blank at the end of a line.
class Writer {
public:
    void character(QChar c, bool preformatted)
    {
        // Inside pre, listing or textarea every character is kept except carriage returns, so CRLF
        // line ends become single newlines.
        if (preformatted) {
            if (c == QLatin1Char('\r'))
                return;
            flushBreaks();
            m_space = false;
            m_text += c;
            return;
        }
        if (isHtmlSpace(c)) {
            // White space only marks a pending space, and never at the very start. A run of white
            // space therefore becomes one space, written before the next visible character.
            m_space = !m_text.isEmpty();
            return;
        }
        flushBreaks();
        // No space is put at the start of a line or right after a cell's tab.
        if (m_space && !m_text.endsWith(QLatin1Char('\n')) && !m_text.endsWith(QLatin1Char('\t')))
            m_text += QLatin1Char(' ');
        m_space = false;
        m_text += c;
    }
    void codePoint(char32_t value, bool preformatted)
    {
        // Above U+FFFF the code point is written as a surrogate pair. For U+1F600, shifted is
        // 0xF600, the high unit is D800 + 0x3D = D83D, and the low unit is DC00 + 0x200 = DE00.
        if (value > 0xFFFF) {
            const char32_t shifted = value - 0x10000;
            flushBreaks();
            if (m_space && !m_text.endsWith(QLatin1Char('\n')))
                m_text += QLatin1Char(' ');
            m_space = false;
            m_text += QChar(char16_t(0xD800 + (shifted >> 10)));
            m_text += QChar(char16_t(0xDC00 + (shifted & 0x3FF)));
            return;
        }
        // A reference to a space (&nbsp;) is kept even where spaces collapse.
        if (value == U' ' && !preformatted) {
            flushBreaks();
            m_text += QLatin1Char(' ');
            m_space = false;
            return;
        }
        if (value == 0xAD) // a soft hyphen shows nothing
            return;
        character(QChar(char16_t(value)), preformatted);
    }
    // Asks for the text to go on `lines` lines further down (1: a new line, 2: after an empty line).
    void breakLines(int lines)
    {
        // Taking the maximum merges requests: "</p><div>" asks for 2 and then 1 and gives one
        // empty line, not three line ends. Clearing the pending space keeps the next line from
        // starting with a blank.
        m_breaks = std::max(m_breaks, lines);
        m_space = false;
    }
    // <br>: always one more line.
    void lineBreak()
    {
        flushBreaks();
        // The newline is written at once, not merged, so two br tags give an empty line even
        // inside a paragraph.
        m_text += QLatin1Char('\n');
        m_space = false;
    }
    // A table cell after another on the same row.
    void cell()
    {
        flushBreaks();
        // A tab separates cells, except before the first cell of a line.
        if (!m_text.isEmpty() && !m_text.endsWith(QLatin1Char('\n')))
            m_text += QLatin1Char('\t');
        m_space = false;
    }
    QString finish()
    {
        qsizetype end = m_text.size();
        // QChar::isSpace also covers tabs and newlines, so trailing cell tabs and line ends go. At
        // the start only newlines are dropped, which keeps the leading spaces of preformatted
        // text.
        while (end > 0 && m_text.at(end - 1).isSpace())
            --end;
        qsizetype start = 0;
        while (start < end && m_text.at(start) == QLatin1Char('\n'))
            ++start;
        return m_text.mid(start, end - start);
    }

private:
    void flushBreaks()
    {
        if (m_breaks == 0)
            return;
        // Breaks requested before any text are dropped, so leading block elements add no blank
        // lines.
        if (!m_text.isEmpty()) {
            // Trailing spaces of the ended line go; count the line ends already there.
            while (m_text.endsWith(QLatin1Char(' ')))
                m_text.chop(1);
            int present = 0;
            // Line ends already written, by br or by preformatted text, count toward the request,
            // up to two. After "a\n", a request for 2 adds only one more.
            for (qsizetype i = m_text.size() - 1; i >= 0 && m_text.at(i) == QLatin1Char('\n') && present < 2; --i)
                ++present;
            for (int i = present; i < m_breaks; ++i)
                m_text += QLatin1Char('\n');
        }
        m_breaks = 0;
    }

    QString m_text;
    int m_breaks = 0;
    bool m_space = false;
};

// Reads the character reference at `at` ('&'); its code point and the index
// after it, or nothing when the text there is no reference.
std::optional<std::pair<char32_t, qsizetype>> reference(const QString &in, qsizetype at)
{
    const qsizetype n = in.size();
    qsizetype i = at + 1;
    if (i < n && in.at(i) == QLatin1Char('#')) {
        ++i;
        const bool hex = i < n && (in.at(i) == QLatin1Char('x') || in.at(i) == QLatin1Char('X'));
        if (hex)
            ++i;
        const qsizetype digitsStart = i;
        char32_t value = 0;
        bool tooLarge = false;
        while (i < n) {
            const char16_t u = in.at(i).unicode();
            int digit = -1;
            if (u >= u'0' && u <= u'9')
                digit = u - u'0';
            else if (hex && u >= u'a' && u <= u'f')
                digit = u - u'a' + 10;
            else if (hex && u >= u'A' && u <= u'F')
                digit = u - u'A' + 10;
            if (digit < 0)
                break;
            // Once the value passes U+10FFFF, further digits only set tooLarge, so the char32_t
            // never overflows however many digits follow.
            if (value > 0x10FFFF)
                tooLarge = true;
            else
                value = value * (hex ? 16 : 10) + char32_t(digit);
            ++i;
        }
        // "&#;" or "&#x" with no digits is no reference, so the '&' is written as it is.
        if (i == digitsStart)
            return std::nullopt;
        // The semicolon is optional after a numeric reference: "&#65 b" reads as "A b".
        if (i < n && in.at(i) == QLatin1Char(';'))
            ++i;
        if (tooLarge || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            value = replacement;
        return std::pair{value, i};
    }
    const qsizetype nameStart = i;
    // At most nine letters or digits are read. A longer run stops early and then fails the ';'
    // test, and the longest name in the table has only six letters.
    while (i < n && i - nameStart <= 8 && (isAsciiLetter(in.at(i)) || in.at(i).isDigit()))
        ++i;
    // A named reference needs its semicolon: "&amp" alone stays as text.
    if (i == nameStart || i >= n || in.at(i) != QLatin1Char(';'))
        return std::nullopt;
    const auto found = namedReferences().constFind(in.mid(nameStart, i - nameStart));
    if (found == namedReferences().constEnd())
        return std::nullopt;
    return std::pair{*found, i + 1};
}

// The index after the '>' that ends the tag whose name ends at `at`, skipping
// quoted attribute values; the end of the text when it does not end.
qsizetype tagEnd(const QString &in, qsizetype at)
{
    const qsizetype n = in.size();
    QChar quote;
    for (qsizetype i = at; i < n; ++i) {
        const QChar c = in.at(i);
        // Only the matching quote ends the value, so "<a title='x>y'>" ends at the last '>'.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Only a quote that opens an attribute value quotes.
            if (i > at && in.at(i - 1) == QLatin1Char('='))
                quote = c;
        } else if (c == QLatin1Char('>')) {
            return i + 1;
        }
    }
    return n;
}

} // namespace

QString HtmlText::plainText(const QByteArray &html)
{
    // Invalid UTF-8 becomes replacement characters here, and every offset below is in UTF-16
    // units.
    const QString in = QString::fromUtf8(html);
    const qsizetype n = in.size();
    Writer out;
    // Counts the open pre, listing and textarea elements; white space is kept while the count is
    // above zero.
    int preformatted = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = in.at(i);
        if (c == QLatin1Char('&')) {
            if (const auto found = reference(in, i)) {
                out.codePoint(found->first, preformatted > 0);
                i = found->second;
                continue;
            }
            out.character(c, preformatted > 0);
            ++i;
            continue;
        }
        // A '<' that is the last character cannot start a tag, so it is written as text.
        if (c != QLatin1Char('<') || i + 1 >= n) {
            out.character(c, preformatted > 0);
            ++i;
            continue;
        }
        const QChar next = in.at(i + 1);
        if (next == QLatin1Char('!') && QStringView(in).mid(i, 4) == u"<!--") {
            const qsizetype end = in.indexOf(QLatin1String("-->"), i + 4);
            // An unclosed comment hides the rest of the document.
            i = end < 0 ? n : end + 3;
            continue;
        }
        // Declarations such as <!DOCTYPE html> and processing instructions such as <?xml ...?> are
        // dropped up to the first '>'.
        if (next == QLatin1Char('!') || next == QLatin1Char('?')) {
            const qsizetype end = in.indexOf(QLatin1Char('>'), i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const bool closing = next == QLatin1Char('/');
        const qsizetype nameStart = i + 1 + (closing ? 1 : 0);
        // So "a < b" and "1<2" keep their '<'.
        if (nameStart >= n || !isAsciiLetter(in.at(nameStart))) {
            out.character(c, preformatted > 0); // a "<" that starts no tag
            ++i;
            continue;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && isNameCharacter(in.at(nameEnd)))
            ++nameEnd;
        // Lower-cased so "<BR>" and "<Pre>" match the lower-case names the checks below compare
        // with.
        const QString name = in.mid(nameStart, nameEnd - nameStart).toLower();
        i = tagEnd(in, nameEnd);
        // i is just past the '>', so i - 2 is the character before it. "<br/>" and "<pre />" count
        // as self-closing.
        const bool selfClosing = i >= 2 && in.at(i - 2) == QLatin1Char('/');

        if (!closing && isLeftOut(name) && !selfClosing) {
            // Raw contents up to the matching end tag, whatever they hold.
            qsizetype search = i;
            i = n;
            for (qsizetype at = in.indexOf(QLatin1String("</"), search); at >= 0;
                 at = in.indexOf(QLatin1String("</"), search)) {
                // The end tag must be this name followed by a non-name character, so "</scripts>"
                // does not end a script. Without a match, i stays at n and the rest of the
                // document is dropped.
                const qsizetype after = at + 2 + name.size();
                if (QStringView(in).mid(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0
                    && (after >= n || !isNameCharacter(in.at(after)))) {
                    i = tagEnd(in, after);
                    break;
                }
                // Searching again from just past this "</" finds the next candidate.
                search = at + 2;
            }
            continue;
        }
        // Both opening and closing br break the line. Tags not handled below, such as span or a,
        // write nothing and let their text run on.
        if (name == u"br") {
            out.lineBreak();
        } else if (name == u"td" || name == u"th") {
            // Only the opening cell tag adds a tab; closing cell tags do nothing.
            if (!closing)
                out.cell();
        } else if (isParagraph(name)) {
            out.breakLines(2);
        } else if (isBlock(name)) {
            out.breakLines(1);
            // Closing tags count down, clamped at zero so a stray </pre> cannot push the counter
            // below zero. Nested preformatted elements need as many closing tags as openings, and
            // a self-closing <pre/> opens nothing.
            if (isPreformatted(name) && !selfClosing)
                preformatted = std::max(0, preformatted + (closing ? -1 : 1));
        }
    }
    return out.finish();
}

} // namespace ostrel

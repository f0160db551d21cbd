/*
 * Finds SVG in a clip and rebuilds it for a preview page. source() takes the first SVG
 * representation, or text that begins with <svg, an XML declaration or a ```svg fence. parse()
 * refuses oversized sources and any DOCTYPE or ENTITY text. It then runs two XML passes over the
 * same text: nestingTargets collects the ids of elements that are or hold a <use>, and SVGFilter
 * re-emits only listed elements with sorted, filtered, escaped attributes. A refused element drops
 * its whole subtree and marks the preview simplified. html() wraps the markup in a fixed page with
 * a restrictive content security policy.
 */
#include "core/clip/SVGPreview.h"

#include "core/clip/Clip.h"
#include "core/common/Text.h"

#include <QList>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

namespace ostrel {

namespace {

// Forced onto the root by adjustRoot, whatever the source declared.
const QString svgNamespace = QStringLiteral("http://www.w3.org/2000/svg");
// The caption kept when the root's view box does not split into four pieces.
const QString vectorCaption = QStringLiteral("ベクター画像");

// The elements that survive a rebuild (compared case-sensitively).
bool isAllowed(QStringView name)
{
    // Built once, on the first call, from the list below.
    static const std::set<QString, std::less<>> allowed = [] {
        std::set<QString, std::less<>> set;
        for (const char *n : {"svg",
                              "g",
                              "defs",
                              "path",
                              "rect",
                              "circle",
                              "ellipse",
                              "line",
                              "polyline",
                              "polygon",
                              "text",
                              "tspan",
                              "textPath",
                              "title",
                              "desc",
                              "linearGradient",
                              "radialGradient",
                              "stop",
                              "clipPath",
                              "mask",
                              "pattern",
                              "use",
                              "symbol",
                              "filter",
                              "feGaussianBlur",
                              "feOffset",
                              "feBlend",
                              "feColorMatrix",
                              "feFlood",
                              "feComposite",
                              "feMerge",
                              "feMergeNode",
                              "style"})
            set.insert(QString::fromLatin1(n));
        return set;
    }();
    // Copies the name for the lookup. A prefixed name such as "svg:path" is not in the list and is
    // refused.
    return allowed.find(name.toString()) != allowed.end();
}

// A number written as decimal digits with an optional sign, fraction and
// exponent and nothing else; finite and parsed exactly. "inf", "nan",
// hexadecimal floats, blanks and units are refused.
std::optional<double> decimalNumber(QStringView text)
{
    // Over 400 characters is refused before any scan.
    if (text.isEmpty() || text.size() > 400)
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(text.size());
    qsizetype i = 0;
    const auto digitsAt = [&](qsizetype from) {
        qsizetype n = 0;
        while (from + n < text.size() && text[from + n] >= u'0' && text[from + n] <= u'9')
            ++n;
        return n;
    };
    // At most one leading sign.
    if (text[i] == u'+' || text[i] == u'-')
        ++i;
    const qsizetype whole = digitsAt(i);
    i += whole;
    qsizetype fraction = 0;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        fraction = digitsAt(i);
        i += fraction;
    }
    // Needs a digit on at least one side of the point: "." and "-" are refused, while "5." and
    // ".5" pass.
    if (whole == 0 && fraction == 0)
        return std::nullopt;
    // An exponent needs digits: "1e" is refused, "1e+3" passes.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype exponent = digitsAt(i);
        if (exponent == 0)
            return std::nullopt;
        i += exponent;
    }
    // Anything left over, as in "10px" or "1 ", refuses the text.
    if (i != text.size())
        return std::nullopt;
    // The scan has proved every character is ASCII, so the Latin-1 bytes equal the text.
    const QByteArray bytes = text.toLatin1();
    const char *begin = bytes.constData();
    // std::from_chars does not accept a leading '+', so it is stepped over; a '-' is left for
    // from_chars to read.
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [end, error] = std::from_chars(begin, bytes.constData() + bytes.size(), value);
    // An out-of-range value such as "1e400" is reported as an error and refused.
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// "url(" in any letter case.
bool containsUrl(QStringView text) { return text.contains(u"url(", Qt::CaseInsensitive); }

// The whole text is "url(#name)" with optional white space inside the
// parentheses, the name of letters, digits and "_.:-" (case-sensitive).
bool isFragmentUrl(QStringView text)
{
    // Only a lower-case "url(" matches here, so "URL(#a)" fails and keepsAttribute drops its
    // attribute.
    if (!text.startsWith(u"url(") || !text.endsWith(u')'))
        return false;
    // Drops "url(" and the closing parenthesis, so "url( #a )" leaves " #a ", which is then
    // trimmed to "#a".
    QStringView inner = text.sliced(4, text.size() - 5);
    qsizetype start = 0;
    while (start < inner.size() && inner[start].isSpace())
        ++start;
    qsizetype end = inner.size();
    while (end > start && inner[end - 1].isSpace())
        --end;
    inner = inner.sliced(start, end - start);
    // A bare "#" is refused; the name needs at least one character.
    if (inner.size() < 2 || inner[0] != u'#')
        return false;
    for (const QChar c : inner.sliced(1)) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_'
            || u == u'.' || u == u':' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

// Whether an attribute survives (rules in order: handlers and base, length,
// outside references, style with url()/@/backslash, url() to anything but a fragment).
bool keepsAttribute(const QString &name, const QString &value)
{
    const QString lower = name.toLower();
    // Names starting with "on" in any letter case, xml:base and src are always dropped.
    if (lower.startsWith(u"on") || lower == u"xml:base" || lower == u"src")
        return false;
    // The UTF-16 size is never below the grapheme count, so graphemes are counted only for values
    // whose size passes the limit.
    if (value.size() > SVGPreview::maxAttributeCharacters
        && text::graphemeCount(value) > SVGPreview::maxAttributeCharacters)
        return false;
    const QStringView trimmed = text::trimmed(QStringView(value));
    // Links must point inside the document: href="#a" stays, href="other.svg#a" is dropped.
    if ((lower == u"href" || lower == u"xlink:href") && !trimmed.startsWith(u'#'))
        return false;
    // An inline style is dropped whole when it holds url(), an '@' or a backslash.
    if (lower == u"style" && (containsUrl(trimmed) || trimmed.contains(u'@') || trimmed.contains(u'\\')))
        return false;
    // Elsewhere url() may only be a whole fragment reference: fill="url(#g)" stays,
    // fill="url(a.png)" is dropped.
    if (containsUrl(trimmed) && !isFragmentUrl(trimmed))
        return false;
    return true;
}

// Code-point order of two names (UTF-16 order differs above the surrogates).
bool codePointLess(const QString &a, const QString &b) { return text::compareCodePoints(a, b) < 0; }

// The ids of the elements that are, or hold, a <use>. A <use> pointing at one
// of them is left out: references of references multiply (ten per level, eight
// levels, ask the renderer for 10^8 copies), so only one level is kept.
QSet<QString> nestingTargets(const QString &source)
{
    // One entry per open element: its id, and whether it is a <use> or a <use> lies inside it.
    struct Open {
        QString id;
        bool holdsUse = false;
    };
    QSet<QString> targets;
    QList<Open> open;
    QXmlStreamReader reader(source);
    // Names keep their prefixes, matching the filter's own pass.
    reader.setNamespaceProcessing(false);
    // Stops at the first XML error with what was found so far; the filter's pass over the same
    // text then fails as well.
    while (!reader.atEnd() && !reader.hasError()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Past this depth the filter refuses the document anyway, so scanning further is
            // pointless.
            if (open.size() > SVGPreview::maxDepth)
                return targets;
            open.append(
                Open{reader.attributes().value(QStringLiteral("id")).toString(), reader.qualifiedName() == u"use"});
            break;
        case QXmlStreamReader::EndElement: {
            if (open.isEmpty())
                return targets;
            const Open closed = open.takeLast();
            // A closing element that is or held a <use> records its id and passes the mark to its
            // parent, so every ancestor of a <use> becomes a target. For example, <g
            // id="a"><use/></g> makes "a" a target, and a later <use href="#a"> is left out.
            if (closed.holdsUse) {
                if (!closed.id.isEmpty())
                    targets.insert(closed.id);
                if (!open.isEmpty())
                    open.last().holdsUse = true;
            }
            break;
        }
        default: break;
        }
    }
    return targets;
}

// Rebuilds the document in one streaming pass. startElement and endElement keep depth, the node
// count and the skipped-subtree counter in step.
class SVGFilter {
public:
    // Reserves room for output as long as the source.
    SVGFilter(qsizetype sourceSize, QSet<QString> targets) : nestingTargets(std::move(targets))
    {
        output.reserve(sourceSize);
    }

    std::optional<SVGPreview> run(const QString &source)
    {
        QXmlStreamReader reader(source);
        reader.setNamespaceProcessing(false);
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!startElement(reader)) {
                    reader.raiseError(QStringLiteral("refused"));
                    return std::nullopt;
                }
                break;
            case QXmlStreamReader::EndElement: endElement(reader.qualifiedName()); break;
            // Text is copied only inside the root and outside skipped subtrees. It is escaped
            // again because the reader has decoded its references.
            case QXmlStreamReader::Characters:
                if (depth > 0 && skipped == 0)
                    output += SVGPreview::escape(reader.text());
                break;
            case QXmlStreamReader::EntityReference:
            // Any entity reference or DTD refuses the whole document.
            case QXmlStreamReader::DTD: return std::nullopt;
            default: break; // comments, processing instructions, the XML declaration
            }
        }
        // Fails on a parse error, a non-svg root, a passed limit or empty output.
        if (reader.hasError() || !rootIsSVG || !valid || output.isEmpty())
            return std::nullopt;
        return SVGPreview{std::move(output), std::move(dimensions), simplified};
    }

private:
    bool startElement(const QXmlStreamReader &reader)
    {
        // Counted before any test, so elements inside skipped subtrees count against the limits
        // too.
        ++nodes;
        ++depth;
        if (depth > SVGPreview::maxDepth || nodes > SVGPreview::maxElements) {
            valid = false;
            return false;
        }
        const QStringView name = reader.qualifiedName();
        // The first element must be svg; any other root refuses the document.
        if (depth == 1) {
            rootIsSVG = name == u"svg";
            if (!rootIsSVG)
                return false;
        }
        // Inside a skipped subtree only nesting is tracked, so that endElement can tell when the
        // subtree closes.
        if (skipped > 0) {
            ++skipped;
            return true;
        }
        // A refused element is dropped with everything inside it, and the preview is marked
        // simplified.
        if (!isAllowed(name) || (name == u"use" && referencesNesting(reader.attributes()))) {
            skipped = 1;
            simplified = true;
            return true;
        }
        QList<std::pair<QString, QString>> attributes;
        const QXmlStreamAttributes given = reader.attributes();
        // Three spare slots for what adjustRoot may add: xmlns, preserveAspectRatio and viewBox.
        attributes.reserve(given.size() + 3);
        for (const QXmlStreamAttribute &attribute : given)
            attributes.append({attribute.qualifiedName().toString(), attribute.value().toString()});
        // Adjusted before the attribute filter below, so added attributes pass through it too.
        if (depth == 1)
            adjustRoot(attributes);
        // Ordered by code point, so the same attributes give the same markup whatever their order
        // in the source.
        std::sort(attributes.begin(), attributes.end(),
                  [](const auto &a, const auto &b) { return codePointLess(a.first, b.first); });
        output += u'<';
        output += name;
        for (const auto &[attributeName, value] : std::as_const(attributes)) {
            // Each dropped attribute marks the preview simplified.
            if (!keepsAttribute(attributeName, value)) {
                simplified = true;
                continue;
            }
            output += u' ';
            output += attributeName;
            output += u"=\"";
            // Escaped because the reader has decoded the value; a '"' becomes &quot; inside the
            // quotes.
            output += SVGPreview::escape(value);
            output += u'"';
        }
        output += u'>';
        return true;
    }

    void endElement(QStringView name)
    {
        // While skipping, each close counts down. The element that began the skip brings the count
        // to zero with its own end tag, so the following siblings are copied again.
        if (skipped == 0) {
            output += u"</";
            output += name;
            output += u'>';
        } else {
            --skipped;
        }
        --depth;
    }

    bool referencesNesting(const QXmlStreamAttributes &attributes) const
    {
        for (const QXmlStreamAttribute &attribute : attributes) {
            const QStringView attributeName = attribute.qualifiedName();
            if (attributeName != u"href" && attributeName != u"xlink:href")
                continue;
            // Trimmed like keepsAttribute trims, so href=" #a" still matches target "a".
            const QStringView target = attribute.value().trimmed();
            if (target.startsWith(u'#') && nestingTargets.contains(target.mid(1).toString()))
                return true;
        }
        return false;
    }

    // Linear search by exact name. The pointer it returns stays usable only until the list grows.
    static QString *find(QList<std::pair<QString, QString>> &attributes, QStringView name)
    {
        for (auto &[key, value] : attributes) {
            if (key == name)
                return &value;
        }
        return nullptr;
    }

    // Replaces the value of the first attribute with that name, or appends a new one.
    static void set(QList<std::pair<QString, QString>> &attributes, const QString &name, const QString &value)
    {
        if (QString *existing = find(attributes, name))
            *existing = value;
        else
            attributes.append({name, value});
    }

    // Forces the SVG namespace and centred scaling that keeps the aspect ratio, derives a view box
    // from width and height when none is given, and takes the caption from the view box.
    void adjustRoot(QList<std::pair<QString, QString>> &attributes)
    {
        set(attributes, QStringLiteral("xmlns"), svgNamespace);
        set(attributes, QStringLiteral("preserveAspectRatio"), QStringLiteral("xMidYMid meet"));
        if (!find(attributes, u"viewBox")) {
            const QString *width = find(attributes, u"width");
            const QString *height = find(attributes, u"height");
            // A missing attribute gives an empty view, which decimalNumber refuses.
            const auto w = decimalNumber(width ? QStringView(*width) : QStringView());
            const auto h = decimalNumber(height ? QStringView(*height) : QStringView());
            // Both must be plain positive numbers. width="100" height="50" gives viewBox "0 0
            // 100.0 50.0", while "100px" gives no view box.
            if (w && h && *w > 0 && *h > 0)
                set(attributes, QStringLiteral("viewBox"),
                    QStringLiteral("0 0 ") + SVGPreview::shortestDecimal(*w) + u' ' + SVGPreview::shortestDecimal(*h));
        }
        if (const QString *viewBox = find(attributes, u"viewBox")) {
            QList<QStringView> pieces;
            qsizetype start = -1;
            // Splits on white space and commas, treating a run of separators as one. "0, 0  10 20"
            // gives four pieces. Running to size() closes the last piece.
            for (qsizetype i = 0; i <= viewBox->size(); ++i) {
                const bool separator
                    = i == viewBox->size() || text::isWhiteSpace(viewBox->at(i)) || viewBox->at(i) == u',';
                if (separator) {
                    if (start >= 0)
                        pieces.append(QStringView(*viewBox).sliced(start, i - start));
                    start = -1;
                } else if (start < 0) {
                    start = i;
                }
            }
            // The view box's size as it is written: the one written above from
            // the width and height has each number in the shortest form that
            // reads back ("10.0", "0.5", "1e+16").
            if (pieces.size() == 4)
                dimensions
                    = pieces[2].toString() + QStringLiteral(" × ") + pieces[3].toString() + QStringLiteral(" · SVG");
        }
    }

    // Ids from the first pass that a <use> may not point at.
    const QSet<QString> nestingTargets;
    QString output;
    // Stays the default caption unless the root's view box has four pieces.
    QString dimensions = vectorCaption;
    bool rootIsSVG = false;
    bool valid = true;
    // Set when any element or attribute was left out.
    bool simplified = false;
    // The number of open elements; the root is depth 1.
    int depth = 0;
    // Open elements of the subtree being left out; zero while copying.
    int skipped = 0;
    // Every start tag seen, kept or not, counted against maxElements.
    int nodes = 0;
};

} // namespace

std::optional<QString> SVGPreview::source(const Clip &clip)
{
    // The first SVG-typed representation decides. Valid UTF-8 is returned; otherwise the search
    // moves on to the text.
    for (const Representation &representation : clip.representations) {
        if (representation.type == PasteboardType::svg || representation.type == QLatin1String("image/svg+xml")) {
            if (auto decoded = text::strictUtf8(representation.data))
                return decoded;
            break; // only the first SVG representation counts
        }
    }
    // Rows ask this of every clip: look at the start of the text before converting all of it.
    {
        // When the text after leading white space is six or more characters long and starts with
        // none of the three openings, it is refused before the rest is converted. Shorter text
        // goes on to the full checks.
        const QString start = clip.text.prefix(256);
        QStringView lead(start);
        while (!lead.isEmpty() && text::isWhiteSpace(lead.front()))
            lead = lead.sliced(1);
        const bool decided = lead.size() >= 6;
        if (decided && !lead.startsWith(u"<svg") && !lead.startsWith(u"<?xml") && !lead.startsWith(u"```svg"))
            return std::nullopt;
    }
    const QString whole = clip.text.toString();
    const QStringView text = text::trimmed(QStringView(whole));
    // Text starting with <svg is returned trimmed. After an XML declaration, <svg may appear
    // anywhere in the text.
    if (text.startsWith(u"<svg"))
        return text.toString();
    if (text.startsWith(u"<?xml") && text.contains(u"<svg"))
        return text.toString();
    static constexpr QStringView open = u"```svg";
    static constexpr QStringView close = u"```";
    if (text.startsWith(open) && text.endsWith(close)) {
        if (text.size() < open.size() + close.size())
            return QString();
        // The part between the fence lines, trimmed: "```svg\n<svg/>\n```" gives "<svg/>".
        const QStringView inner = text.sliced(open.size(), text.size() - open.size() - close.size());
        return text::trimmed(inner).toString();
    }
    return std::nullopt;
}

std::optional<SVGPreview> SVGPreview::parse(const QString &source)
{
    // Every UTF-16 unit is at least one byte of UTF-8 and at most three: count
    // the bytes only when the unit count leaves it open.
    if (source.size() > maxSourceBytes
        || (source.size() * 3 > maxSourceBytes && text::utf8Length(source) > maxSourceBytes))
        return std::nullopt;
    // Matches anywhere and in any letter case, even inside text content, and refuses before any
    // XML parsing.
    if (source.contains(u"<!DOCTYPE", Qt::CaseInsensitive) || source.contains(u"<!ENTITY", Qt::CaseInsensitive))
        return std::nullopt;
    // Two passes over the same text: the first finds nesting targets, and the second filters with
    // them.
    return SVGFilter(source.size(), nestingTargets(source)).run(source);
}

QString SVGPreview::html() const
{
    // Built once. The policy allows only inline styles and data: images. The style centres the svg
    // on a checkered background, sized to the page less 24 pixels.
    static const QString head = QStringLiteral(
        "<!doctype html><html><head>"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "img-src data:; base-uri 'none'; form-action 'none';\">"
        "<style>html,body{margin:0;width:100%;height:100%;overflow:hidden}body{display:grid;place-items:center;"
        "background-color:#f4f4f4;background-image:conic-gradient(#e5e5e5 25%,transparent 0 50%,#e5e5e5 0 75%,"
        "transparent 0);background-size:16px 16px}body>svg{width:calc(100% - 24px);height:calc(100% - 24px);"
        "object-fit:contain}</style>"
        "</head><body>");
    // markup is inserted unchanged between the fixed head and the closing tags.
    return head + markup + QStringLiteral("</body></html>");
}

QString SVGPreview::escape(QStringView text)
{
    // Scans to the first character that needs escaping. With none, the text is returned as a plain
    // copy.
    qsizetype i = 0;
    while (i < text.size() && text[i] != u'&' && text[i] != u'<' && text[i] != u'>' && text[i] != u'"')
        ++i;
    if (i == text.size())
        return text.toString();
    QString out;
    // Sixteen spare units for the longer entity forms.
    out.reserve(text.size() + 16);
    out += text.first(i);
    for (; i < text.size(); ++i) {
        switch (text[i].unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        default: out += text[i];
        }
    }
    return out;
}

QString SVGPreview::shortestDecimal(double value)
{
    // Infinity and NaN give an empty string.
    if (!std::isfinite(value))
        return QString();
    // The shortest digits that read back as the value, then laid out as
    // "digits.fraction" for exponents -4...15 and "d.ddde±XX" otherwise.
    char buffer[64];
    // Scientific to_chars with no precision gives the shortest digits that read back: 0.5 gives
    // "5e-01", 1e16 gives "1e+16".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc())
        return QString();
    const std::string scientific(buffer, end);
    const std::size_t e = scientific.find('e');
    std::string mantissa = scientific.substr(0, e);
    // The exponent after 'e', read with its sign.
    const int exponent = std::stoi(scientific.substr(e + 1));
    bool negative = false;
    if (!mantissa.empty() && mantissa[0] == '-') {
        negative = true;
        mantissa.erase(0, 1);
    }
    std::string digits;
    // Keeps only the digits, so "1.25" becomes "125".
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    std::string out = negative ? "-" : "";
    // Exponents below -4 or from 16 up stay scientific with at least two exponent digits: 0.00001
    // gives "1e-05", and 12345e12 gives "1.2345e+16".
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char tail[16];
        std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += tail;
    } else if (exponent < 0) {
        out += "0.";
        out += std::string(std::size_t(-exponent - 1), '0');
        out += digits;
    } else {
        // When the digits fit in the whole part, they are padded and given ".0": 100 gives
        // "100.0". Otherwise the point splits them: 12.5 gives "12.5".
        const std::size_t wholeDigits = std::size_t(exponent) + 1;
        if (digits.size() <= wholeDigits) {
            out += digits;
            out += std::string(wholeDigits - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, wholeDigits);
            out += '.';
            out += digits.substr(wholeDigits);
        }
    }
    // Every character is ASCII, so Latin-1 keeps it unchanged.
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace ostrel

#include "core/pasteboard/RtfText.h"

#include "core/common/Text.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <unicode/ucnv.h>

#include <memory>

namespace ostrel {

namespace {

const QString errorDomain = QStringLiteral("Ostrel.RTF");
enum ErrorCode { notRtf = 1, tooLarge = 2, tooDeep = 3 };

Error rtfError(ErrorCode code) { return Error{errorDomain, code, QString()}; }

// The document code page until \ansicpg, \mac, \pc or \pca changes it. It is also the converter
// used when a requested page cannot be opened.
constexpr int defaultCodePage = 1252;
constexpr int maxUnicodeSkip = 16;

// Destinations whose contents are not part of the text.
const QSet<QByteArray> &skippedDestinations()
{
    // A control word in this set turns the rest of its group into skipped content, wherever in the
    // group it appears.
    static const QSet<QByteArray> set{
        "colortbl",
        "stylesheet",
        "info",
        "pict",
        "object",
        "objdata",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "annotation",
        "fldinst",
        "xe",
        "tc",
        "txe",
        "bkmkstart",
        "bkmkend",
        "themedata",
        "colorschememapping",
        "datastore",
        "latentstyles",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "generator",
        "revtbl",
        "pgdsctbl",
        "nonshppict",
        "shppict",
        "shpinst",
        "sp",
        "sn",
        "sv",
        "xmlnstbl",
        "filetbl",
        "mmathPr",
        "NeXTGraphic",
        "expandedcolortbl",
        "fchars",
        "lchars",
        "pn",
        "pntext",
        "pntxta",
        "pntxtb",
        "template",
        "docvar",
        "userprops",
        "comment",
        "author",
        "operator",
        "title",
        "subject",
        "keywords",
        "doccomm",
        "company",
        "category",
        "hlinkbase",
        "buptim",
        "creatim",
        "printim",
        "revtim",
        "falt",
        "panose",
        "fontemb",
        "fontfile",
        "field_instructions",
    };
    return set;
}

// The Windows code page of a font's \fcharset; 0 means the document's.
int codePageForCharset(int charset)
{
    // Charsets not listed give 0, so text in such a font uses the document's code page.
    switch (charset) {
    case 0: return 1252;
    case 2: return 1252; // symbol fonts: the bytes as they are
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254:
    case 255: return 437;
    default: return 0;
    }
}

// ICU converters by Windows code page, opened on first use.
class Decoders {
public:
    ~Decoders()
    {
        // Null entries record code pages that failed to open; they own nothing to close.
        for (UConverter *converter : std::as_const(m_converters)) {
            if (converter)
                ucnv_close(converter);
        }
    }

    QString decode(int codePage, const QByteArray &bytes)
    {
        // An unopenable code page falls back to 1252. Only if that also fails are the bytes read
        // as Latin-1.
        UConverter *converter = converterFor(codePage);
        if (!converter)
            converter = converterFor(defaultCodePage);
        if (!converter)
            return QString::fromLatin1(bytes);
        // First guess is one UTF-16 unit per byte plus slack. On overflow ICU reports the needed
        // length, and the second call uses exactly that.
        QString out(bytes.size() + 8, Qt::Uninitialized);
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                       bytes.constData(), int32_t(bytes.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length);
            status = U_ZERO_ERROR;
            length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                   bytes.constData(), int32_t(bytes.size()), &status);
        }
        // On failure, each input byte becomes one U+FFFD.
        if (U_FAILURE(status))
            return QString(bytes.size(), QChar::ReplacementCharacter);
        out.truncate(length);
        return out;
    }

private:
    UConverter *converterFor(int codePage)
    {
        // Failures are cached as null too, so a missing code page is tried only once.
        auto found = m_converters.constFind(codePage);
        if (found != m_converters.constEnd())
            return found.value();
        QList<QByteArray> names;
        if (codePage == 932)
            names << "windows-31j";
        else if (codePage == 10000)
            names << "macintosh";
        else if (codePage == 65001)
            names << "UTF-8";
        // Names are tried in order, any special name first. For example, 1251 tries windows-1251
        // and then cp1251.
        names << "windows-" + QByteArray::number(codePage) << "cp" + QByteArray::number(codePage);
        UConverter *converter = nullptr;
        for (const QByteArray &name : std::as_const(names)) {
            UErrorCode status = U_ZERO_ERROR;
            converter = ucnv_open(name.constData(), &status);
            if (U_SUCCESS(status) && converter)
                break;
            if (converter)
                ucnv_close(converter);
            converter = nullptr;
        }
        m_converters.insert(codePage, converter);
        return converter;
    }

    QHash<int, UConverter *> m_converters;
};

enum class Destination { text, fontTable, skipped };

struct GroupState {
    Destination destination = Destination::text;
    int unicodeSkip = 1;
    int codePage = 0; // 0: the document's
};

class Converter {
public:
    explicit Converter(const QByteArray &rtf) : m_data(rtf.constData()), m_size(rtf.size()) {}

    Result<QString> run()
    {
        // Leading whitespace is allowed; anything else before {\rtf rejects the input as notRtf.
        qsizetype pos = 0;
        while (pos < m_size
               && (m_data[pos] == ' ' || m_data[pos] == '\t' || m_data[pos] == '\r' || m_data[pos] == '\n'))
            ++pos;
        if (m_size - pos < 5 || std::string_view(m_data + pos, 5) != "{\\rtf")
            return fail(rtfError(notRtf));
        m_pos = pos;

        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                m_pendingSkip = 0;
                // Nesting beyond maxDepth fails the whole conversion instead of truncating it.
                if (m_stack.size() >= RtfText::maxDepth)
                    return fail(rtfError(tooDeep));
                m_stack.append(m_state);
            } else if (c == '}') {
                ++m_pos;
                m_pendingSkip = 0;
                if (m_stack.isEmpty())
                    break; // the end of the document
                m_state = m_stack.takeLast();
                // Closing the outermost group ends the document; any bytes after it are ignored.
                if (m_stack.isEmpty())
                    break;
            } else if (c == '\\') {
                ++m_pos;
                controlSequence();
            } else {
                ++m_pos;
                // Raw line breaks and NULs are not text in RTF; newlines come only from \par and
                // similar control words.
                if (c == '\r' || c == '\n' || c == '\0')
                    continue;
                textByte(static_cast<unsigned char>(c));
            }
        }
        // Bytes still buffered from the last run are decoded before the surrogate pass.
        flushBytes();
        return sanitized();
    }

private:
    bool skippingText() const { return m_state.destination != Destination::text; }

    int currentCodePage() const { return m_state.codePage ? m_state.codePage : m_documentCodePage; }

    // A byte of text in the current code page (a character or \'hh).
    void textByte(unsigned char byte)
    {
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (skippingText())
            return;
        const int codePage = currentCodePage();
        // A change of code page flushes the buffer, so each run decodes with its own page.
        // Same-page bytes stay together, so a two-byte character split across two \'hh escapes
        // decodes as one character.
        if (!m_bytes.isEmpty() && m_bytesCodePage != codePage)
            flushBytes();
        m_bytes.append(char(byte));
        m_bytesCodePage = codePage;
    }

    void text(QStringView string)
    {
        if (skippingText())
            return;
        // Flushing first keeps buffered bytes ahead of this string in the output.
        flushBytes();
        m_out.append(string);
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        m_out.append(m_decoders.decode(m_bytesCodePage, m_bytes));
        m_bytes.clear();
    }

    // After the backslash.
    void controlSequence()
    {
        if (m_pos >= m_size)
            return;
        const char c = m_data[m_pos];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const qsizetype start = m_pos;
        // Control words stop at 32 letters; any further letters are then read as text.
        while (m_pos < m_size && m_pos - start < 32
               && ((m_data[m_pos] >= 'a' && m_data[m_pos] <= 'z') || (m_data[m_pos] >= 'A' && m_data[m_pos] <= 'Z')))
            ++m_pos;
        const QByteArray word(m_data + start, m_pos - start);
        bool hasParameter = false;
        bool negative = false;
        qint64 parameter = 0;
        if (m_pos < m_size && m_data[m_pos] == '-' && m_pos + 1 < m_size && m_data[m_pos + 1] >= '0'
            && m_data[m_pos + 1] <= '9') {
            negative = true;
            ++m_pos;
        }
        // Only the first 10 digits count, which keeps the value far inside qint64. Extra digits
        // are consumed but ignored.
        int digits = 0;
        while (m_pos < m_size && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
            if (digits < 10)
                parameter = parameter * 10 + (m_data[m_pos] - '0');
            ++digits;
            ++m_pos;
            hasParameter = true;
        }
        if (negative)
            parameter = -parameter;
        // One space after a control word is its delimiter and is consumed, not kept as text.
        if (m_pos < m_size && m_data[m_pos] == ' ')
            ++m_pos;
        controlWord(word, hasParameter, parameter);
    }

    void controlSymbol(char c)
    {
        if (c == '\'') {
            // \'hh: one byte in the current code page.
            if (m_pos + 2 > m_size)
                return;
            const int high = text::hexDigitValue(m_data[m_pos]);
            const int low = text::hexDigitValue(m_data[m_pos + 1]);
            // With a non-hex digit the escape is dropped, and the two characters are then read as
            // ordinary text.
            if (high < 0 || low < 0)
                return;
            m_pos += 2;
            textByte(static_cast<unsigned char>(high * 16 + low));
            return;
        }
        if (c == '\\' || c == '{' || c == '}') {
            textByte(static_cast<unsigned char>(c));
            return;
        }
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        switch (c) {
        // \* marks an optional destination: the rest of its group is skipped whether or not the
        // word after it is known.
        case '*': m_state.destination = Destination::skipped; break;
        case '~': text(u"\u00A0"); break;
        case '_': text(u"\u2011"); break;
        case '\r':
        case '\n': text(u"\n"); break;
        default: break; // \- optional hyphen, \: index subentry, \| and others
        }
    }

    void controlWord(const QByteArray &word, bool hasParameter, qint64 parameter)
    {
        // Checked before the pending skip, so the binary payload is jumped over even when \bin
        // serves as the fallback. A length past the end stops at the end.
        if (word == "bin") {
            // Binary data of the given length follows; never text.
            const qint64 length = hasParameter ? std::max<qint64>(parameter, 0) : 0;
            m_pos += std::min<qint64>(length, m_size - m_pos);
            if (m_pendingSkip > 0)
                --m_pendingSkip;
            return;
        }
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (m_state.destination == Destination::skipped)
            return;

        // Inside the font table, words define fonts rather than style text; the state reverts when
        // the table's group closes.
        if (word == "fonttbl") {
            m_state.destination = Destination::fontTable;
            return;
        }
        if (m_state.destination == Destination::fontTable) {
            if (word == "f" && hasParameter) {
                m_fontBeingDefined = int(parameter);
            } else if (word == "fcharset" && hasParameter && !m_fontCodePageSet.contains(m_fontBeingDefined)) {
                m_fontCodePages.insert(m_fontBeingDefined, codePageForCharset(int(parameter)));
            } else if (word == "cpg" && hasParameter) {
                m_fontCodePages.insert(m_fontBeingDefined, int(parameter));
                m_fontCodePageSet.insert(m_fontBeingDefined);
            } else if (skippedDestinations().contains(word)) {
                m_state.destination = Destination::skipped;
            }
            return;
        }
        if (skippedDestinations().contains(word)) {
            m_state.destination = Destination::skipped;
            return;
        }

        if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
            text(u"\n");
        } else if (word == "tab" || word == "cell") {
            text(u"\t");
        } else if (word == "u" && hasParameter) {
            qint64 unit = parameter;
            if (unit < 0)
                unit += 65536;
            if (unit >= 0 && unit <= 0xFFFF) {
                const char16_t value = char16_t(unit);
                text(QStringView(&value, 1));
            }
            // The next unicodeSkip fallback characters or control words are dropped; a brace ends
            // the skip early.
            m_pendingSkip = m_state.unicodeSkip;
        } else if (word == "uc" && hasParameter) {
            m_state.unicodeSkip = int(std::clamp<qint64>(parameter, 0, maxUnicodeSkip));
        } else if (word == "f" && hasParameter) {
            // An undeclared font gives 0, which means the document's code page.
            m_state.codePage = m_fontCodePages.value(int(parameter), 0);
        } else if (word == "ansicpg" && hasParameter) {
            // Out-of-range values are ignored and keep the previous document code page.
            if (parameter > 0 && parameter < 100000)
                m_documentCodePage = int(parameter);
        } else if (word == "ansi") {
            m_documentCodePage = 1252;
        } else if (word == "mac") {
            m_documentCodePage = 10000;
        } else if (word == "pc") {
            m_documentCodePage = 437;
        } else if (word == "pca") {
            m_documentCodePage = 850;
        } else if (word == "emdash") {
            text(u"\u2014");
        } else if (word == "endash") {
            text(u"\u2013");
        } else if (word == "emspace") {
            text(u"\u2003");
        } else if (word == "enspace") {
            text(u"\u2002");
        } else if (word == "qmspace") {
            text(u"\u2005");
        } else if (word == "bullet") {
            text(u"\u2022");
        } else if (word == "lquote") {
            text(u"\u2018");
        } else if (word == "rquote") {
            text(u"\u2019");
        } else if (word == "ldblquote") {
            text(u"\u201C");
        } else if (word == "rdblquote") {
            text(u"\u201D");
        } else if (word == "zwj") {
            text(u"\u200D");
        } else if (word == "zwnj") {
            text(u"\u200C");
        }
    }

    // \uN gives UTF-16 units; a unit without its partner becomes U+FFFD.
    QString sanitized() const
    {
        QString out;
        out.reserve(m_out.size());
        for (qsizetype i = 0; i < m_out.size(); ++i) {
            const QChar c = m_out.at(i);
            // A valid high-low pair passes through as one character; a lone half of either kind
            // becomes U+FFFD.
            if (c.isHighSurrogate() && i + 1 < m_out.size() && m_out.at(i + 1).isLowSurrogate()) {
                out.append(c);
                out.append(m_out.at(++i));
            } else if (c.isSurrogate()) {
                out.append(QChar::ReplacementCharacter);
            } else {
                out.append(c);
            }
        }
        return out;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    GroupState m_state;
    QList<GroupState> m_stack;
    int m_documentCodePage = defaultCodePage;
    int m_pendingSkip = 0;
    // The font number of the \fonttbl entry being read, taken from its \f word.
    int m_fontBeingDefined = 0;
    QHash<int, int> m_fontCodePages;
    QSet<int> m_fontCodePageSet;
    QByteArray m_bytes;
    // The code page of the bytes in m_bytes; it is only meaningful while m_bytes is non-empty.
    int m_bytesCodePage = defaultCodePage;
    QString m_out;
    Decoders m_decoders;
};

} // namespace

Result<QString> RtfText::plainText(const QByteArray &rtf)
{
    // Oversized input fails with tooLarge before any scanning.
    if (rtf.size() > maxInputBytes)
        return fail(rtfError(tooLarge));
    return Converter(rtf).run();
}

} // namespace ostrel

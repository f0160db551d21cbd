#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <optional>
#include <vector>

namespace ostrel {

// A JSON document parsed in place over UTF-8 bytes: strings and numbers stay views
// of the input and are converted only when asked for, so large strings (Base64
// payloads, long texts) are read once and never copied on the way.
//
// It is the fast path of the clip and envelope readers, which fall back to
// QJsonDocument for whatever it refuses. So it must never accept a document that
// QJsonDocument refuses, nor give a different value, but it may refuse more: it
// takes RFC 8259 JSON (an object or array at the top, an optional UTF-8 byte
// order mark, raw control characters in strings as QJsonDocument takes them) and
// refuses the forms QJsonDocument reads by its own rules (".5", "1.", unknown
// escapes such as "\q", escaped lone surrogates), numbers that do not convert
// cleanly (overflow, underflow, subnormal values) and nesting deeper than
// QJsonDocument's limit of 1024.
// The input must outlive the document.
class JsonSpan {
public:
    enum class Type : quint8 { null, boolean, number, string, array, object };

    static constexpr int maxDepth = 1024;
    // More values than any clip holds are left to QJsonDocument, which stores
    // them more compactly (so a document of millions of tiny values costs no
    // more memory than before).
    static constexpr qsizetype maxNodes = qsizetype(1) << 20;

    struct Node {
        Type type = Type::null;
        bool truth = false; // a boolean's value
        bool escaped = false; // the string holds escapes
        bool keyEscaped = false; // as a member: its name holds escapes or starts with U+FEFF
        bool membersEscaped = false; // an object: some member name holds escapes
        qint32 first = -1; // first element or member
        qint32 next = -1; // next element or member of the parent
        qint32 count = 0; // elements or members
        double number = 0; // as QJsonValue::toDouble gives it
        const char *begin = nullptr; // string content (without quotes)
        qsizetype size = 0;
        const char *keyBegin = nullptr; // member name (without quotes)
        qsizetype keySize = 0;
    };

    // Parses all of json; false when it is not a JSON object or array this reader takes.
    bool parse(QByteArrayView json);

    int root() const { return 0; }
    const Node &node(int index) const { return m_nodes[std::size_t(index)]; }

    // The value of the last member named key of an object (the one QJsonObject
    // keeps), or -1. Member names with escapes are not compared: callers refuse
    // objects whose node has membersEscaped set.
    int member(int object, QLatin1StringView key) const;

    // A string value as text, as QJsonValue::toString gives it; nothing for the
    // few it leaves to QJsonDocument (escaped lone surrogates, an escaped string
    // that starts with U+FEFF).
    std::optional<QString> text(int index) const;
    // The same string's bytes: what text() would decode (possibly not valid
    // UTF-8 where the string holds escapes; valid where it holds none, as the
    // parser refuses a string of invalid UTF-8); nothing for what text()
    // refuses and for a string that starts with U+FEFF.
    std::optional<QByteArray> utf8(int index) const;
    // A string value compared with ASCII text.
    bool equals(int index, QLatin1StringView ascii) const;

private:
    int value(int depth);
    bool string(const char *&begin, qsizetype &size, bool &escaped);
    std::optional<QByteArray> unescaped(const Node &entry) const;
    bool number(double &out);
    void skipSpace();

    std::vector<Node> m_nodes;
    const char *m_at = nullptr;
    const char *m_end = nullptr;
};

// Strict standard Base64: the alphabet, "=" fill to a multiple of four and
// nothing else; refused as well when the bits after the last full byte are not
// zero. escaped: the text is a raw JSON string body whose only escapes may be
// "\/" (the JSON writer's form of "/"); any other escape refuses.
std::optional<QByteArray> decodeBase64Strict(const char *text, qsizetype size, bool escaped);
// The same into `out` (its allocation reused); false when refused.
bool decodeBase64StrictInto(const char *text, qsizetype size, bool escaped, QByteArray &out);

} // namespace ostrel

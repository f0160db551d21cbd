// Fuzzes the clip JSON reader: any bytes either fail with an error or give a
// clip that survives an encode and decode round trip unchanged (the written
// bytes being those of json::write and toJson). It also checks
// the fast reader against QJsonDocument: a document JsonSpan takes must be one
// QJsonDocument takes, with the same values, and a clip that fromJsonSpan gives
// must be the clip fromJson gives, bit for bit; decode must give exactly what
// QJsonDocument and fromJson give, errors included.
#include "core/clip/Clip.h"
#include "core/common/Json.h"
#include "core/common/JsonSpan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using namespace ostrel;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void compare(const JsonSpan &span, int index, const QJsonValue &value)
{
    const JsonSpan::Node &node = span.node(index);
    switch (node.type) {
    case JsonSpan::Type::null: require(value.isNull()); break;
    case JsonSpan::Type::boolean: require(value.isBool() && value.toBool() == node.truth); break;
    case JsonSpan::Type::number: require(value.isDouble() && sameBits(value.toDouble(), node.number)); break;
    case JsonSpan::Type::string: {
        require(value.isString());
        if (const auto text = span.text(index))
            require(*text == value.toString());
        break;
    }
    case JsonSpan::Type::array: {
        require(value.isArray());
        const QJsonArray array = value.toArray();
        require(array.size() == node.count);
        qsizetype i = 0;
        for (int child = node.first; child >= 0; child = span.node(child).next)
            compare(span, child, array.at(i++));
        break;
    }
    case JsonSpan::Type::object: {
        require(value.isObject());
        const QJsonObject object = value.toObject();
        require(object.size() <= node.count);
        for (int child = node.first; child >= 0; child = span.node(child).next) {
            const JsonSpan::Node &entry = span.node(child);
            if (entry.keyEscaped)
                continue;
            const QString key = QString::fromUtf8(entry.keyBegin, entry.keySize);
            require(object.contains(key));
            // The last member of a name is the one both keep (escaped names may
            // repeat a plain one, so those objects are left out).
            if (!node.membersEscaped && span.member(index, QLatin1StringView(entry.keyBegin, entry.keySize)) == child)
                compare(span, child, object.value(key));
        }
        break;
    }
    }
}

void requireIdentical(const Clip &a, const Clip &b)
{
    require(a == b);
    require(sameBits(a.createdAt.seconds, b.createdAt.seconds) && sameBits(a.usedAt.seconds, b.usedAt.seconds));
    require(a.recognizedBlocks.has_value() == b.recognizedBlocks.has_value());
    if (a.recognizedBlocks) {
        for (qsizetype i = 0; i < a.recognizedBlocks->size(); ++i) {
            const RecognizedTextBlock &x = (*a.recognizedBlocks)[i];
            const RecognizedTextBlock &y = (*b.recognizedBlocks)[i];
            require(std::memcmp(&x.confidence, &y.confidence, sizeof x.confidence) == 0);
            require(sameBits(x.bounds.x(), y.bounds.x()) && sameBits(x.bounds.y(), y.bounds.y())
                    && sameBits(x.bounds.width(), y.bounds.width()) && sameBits(x.bounds.height(), y.bounds.height()));
        }
    }
    require(a.encoded() == b.encoded());
}

// Whether every text of the clip is well-formed UTF-16: a lone surrogate (which
// a JSON escape can give) becomes U+FFFD when written, so only such clips come
// back unchanged from their bytes.
bool wellFormed(const Clip &clip)
{
    QStringList texts{clip.text.toString(), clip.source, clip.name, clip.folder};
    texts += clip.tags;
    for (const Representation &representation : clip.representations)
        texts.append(representation.type);
    if (clip.recognizedBlocks) {
        for (const RecognizedTextBlock &block : *clip.recognizedBlocks)
            texts.append(block.text);
    }
    return std::all_of(texts.begin(), texts.end(), [](const QString &text) { return text.isValidUtf16(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // The fast reader against QJsonDocument.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    JsonSpan span;
    if (span.parse(bytes)) {
        require(parseError.error == QJsonParseError::NoError);
        compare(span, span.root(), document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
        if (span.node(span.root()).type == JsonSpan::Type::object) {
            if (const auto fast = Clip::fromJsonSpan(span, span.root())) {
                const auto reference = Clip::fromJson(document.object());
                require(reference.has_value());
                requireIdentical(*fast, *reference);
            }
        }
    }

    // decode as a whole gives what the reference gives, errors included.
    const auto clip = Clip::decode(bytes);
    const auto reference = Clip::decodeDocument(bytes);
    require(clip.has_value() == reference.has_value());
    if (!clip) {
        require(clip.error() == reference.error());
        return 0;
    }
    requireIdentical(*clip, *reference);

    // The writer gives exactly the bytes of the JSON object form.
    const QByteArray encoded = clip->encoded();
    require(encoded == json::write(clip->toJson()));
    const auto again = Clip::decode(encoded);
    require(again.has_value());
    if (wellFormed(*clip))
        requireIdentical(*again, *clip);
    else
        require(again->encoded() == encoded);
    (void)clip->title();
    (void)clip->fingerprint();
    (void)clip->displayKind();
    (void)clip->matches(clip->title());
    return 0;
}

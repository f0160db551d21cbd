/*
 * Converts a clip to and from JSON, with two ways to read it and two ways to write it.
 * Clip::decode first caps the input size. It then tries the JsonSpan reader, and if that yields
 * nothing it parses the bytes again with QJsonDocument and runs fromJson, whose Reader names the
 * first fault in a decode Error. toJson builds a QJsonObject, while encoded writes the bytes
 * directly with keys in sorted order. Both readers require the same fields, treat a missing or
 * null optional field as absent, and finish the built clip with shareTextBodies.
 */
#include "core/clip/Clip.h"

#include "core/clip/ClipTexts.h"
#include "core/common/Json.h"
#include "core/common/JsonSpan.h"
#include "core/common/Text.h"
#include "core/common/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cfloat>
#include <cmath>
#include <limits>

// The clip's three JSON paths: the JSON object (toJson, fromJson), the fast
// reader over a JsonSpan document, and the one shared encoder of its bytes.
namespace ostrel {

// Builds the clip decode Error with domain "Ostrel.Clip" and code 1. A non-empty detail is
// appended to the fixed message inside full-width parentheses; an empty detail leaves the message
// bare.
Error clipDecodeError(const QString &detail)
{
    QString message = ClipTexts::decodeFailed;
    if (!detail.isEmpty())
        message += QStringLiteral("（") + detail + QStringLiteral("）");
    return Error{QStringLiteral("Ostrel.Clip"), 1, message};
}

namespace {

// Uses the standard alphabet with "=" padding, which is the form parseBase64 accepts back.
QString base64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64(QByteArray::Base64Encoding)); }

// Checks the text by hand before decoding, so a character outside the alphabet, a bad length or
// misplaced padding yields nullopt instead of being skipped over.
std::optional<QByteArray> parseBase64(const QString &string)
{
    // Standard alphabet, "=" fill to a multiple of four, no line breaks or spaces.
    const qsizetype size = string.size();
    // A length that is not a multiple of four is rejected at once; for example "QUJD=" has five
    // characters and fails here.
    if (size % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = string[i].unicode();
        if (c == u'=') {
            // "=" may appear only in the last two places. In "QQ==" (size 4), indices 2 and 3
            // pass, while "Q===" fails at index 1 because 1 < 2.
            if (i < size - 2)
                return std::nullopt;
            ++padding;
            continue;
        }
        if (padding > 0)
            return std::nullopt; // data after fill
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
            || c == u'/';
        if (!ok)
            return std::nullopt;
    }
    // The checks above leave only well-formed input, and the abort flag still turns any decoding
    // fault into an empty optional.
    auto result = QByteArray::fromBase64Encoding(string.toLatin1(),
                                                 QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

// Reading helpers: each returns nothing and names the problem in `error`.
class Reader {
public:
    // Holds only a reference to the object, so the caller must keep the QJsonObject alive as a
    // named variable while the Reader is used. `where` prefixes every message, as in
    // "representations.type: missing".
    explicit Reader(const QJsonObject &source, QString where = {}) : object(source), context(std::move(where)) {}

    // Holds only the first fault. Later getters still run but leave it unchanged, so a chain of
    // reads can be checked once at the end.
    QString error;

    // Missing and null count alike as absent; this is used for the optional fields.
    bool has(const char *key) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        return !value.isUndefined() && !value.isNull();
    }
    // Returns the value even after failing, so callers must check error before trusting the
    // result.
    QJsonValue required(const char *key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            fail(key, "missing");
        return value;
    }
    std::optional<QString> string(const char *key)
    {
        const QJsonValue value = required(key);
        // Checking error rather than the value makes an earlier fault stop this read too. A getter
        // therefore returns nullopt whenever error is set, and an empty error afterwards means
        // every returned optional holds a value.
        if (!error.isEmpty())
            return std::nullopt;
        if (!value.isString())
            return fail(key, "not a string"), std::nullopt;
        return value.toString();
    }
    std::optional<double> number(const char *key)
    {
        const QJsonValue value = required(key);
        if (!error.isEmpty())
            return std::nullopt;
        if (!value.isDouble())
            return fail(key, "not a number"), std::nullopt;
        return value.toDouble();
    }
    std::optional<bool> boolean(const char *key)
    {
        const QJsonValue value = required(key);
        if (!error.isEmpty())
            return std::nullopt;
        if (!value.isBool())
            return fail(key, "not a boolean"), std::nullopt;
        return value.toBool();
    }
    std::optional<QJsonArray> array(const char *key)
    {
        const QJsonValue value = required(key);
        if (!error.isEmpty())
            return std::nullopt;
        if (!value.isArray())
            return fail(key, "not an array"), std::nullopt;
        return value.toArray();
    }
    // The first fault wins; the message is the context, the key, ": " and the reason.
    void fail(const char *key, const char *what)
    {
        if (error.isEmpty())
            error = context + QLatin1String(key) + QLatin1String(": ") + QLatin1String(what);
    }

private:
    const QJsonObject &object;
    QString context;
};

// Accepts only finite whole numbers within int range. 3.0 gives 3, while 2.5, 3e9, NaN and
// infinities all give nullopt.
std::optional<int> integer(double value)
{
    if (!std::isfinite(value) || value != std::trunc(value) || value < double(std::numeric_limits<int>::min())
        || value > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(value);
}

// Writes [[x, y], [width, height]], the shape that parseRect and the span reader expect.
QJsonArray rectJson(const QRectF &rect)
{
    return QJsonArray{QJsonArray{rect.x(), rect.y()}, QJsonArray{rect.width(), rect.height()}};
}

// Accepts only that exact nesting with numbers in all four places; a wrong count or type anywhere
// yields nullopt. Negative sizes are not rejected.
std::optional<QRectF> parseRect(const QJsonValue &value)
{
    auto pair = [](const QJsonValue &v) -> std::optional<std::pair<double, double>> {
        if (!v.isArray())
            return std::nullopt;
        const QJsonArray a = v.toArray();
        if (a.size() != 2 || !a[0].isDouble() || !a[1].isDouble())
            return std::nullopt;
        return std::pair{a[0].toDouble(), a[1].toDouble()};
    };
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray outer = value.toArray();
    if (outer.size() != 2)
        return std::nullopt;
    const auto origin = pair(outer[0]);
    const auto size = pair(outer[1]);
    if (!origin || !size)
        return std::nullopt;
    return QRectF(origin->first, origin->second, size->first, size->second);
}

} // namespace

// Optional members are left out when unset rather than written as null, and both readers treat a
// missing key and a null key alike.
QJsonObject Clip::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuid::text(id));
    object.insert(QStringLiteral("createdAt"), createdAt.seconds);
    object.insert(QStringLiteral("usedAt"), usedAt.seconds);
    object.insert(QStringLiteral("kind"), ClipKinds::rawValue(kind));
    object.insert(QStringLiteral("text"), text.toString());
    QJsonArray reps;
    for (const Representation &representation : representations) {
        // Each body is carried as Base64 text beside its type and item index.
        reps.append(QJsonObject{{QStringLiteral("type"), representation.type},
                                {QStringLiteral("data"), base64(representation.data)},
                                {QStringLiteral("item"), representation.item}});
    }
    object.insert(QStringLiteral("representations"), reps);
    object.insert(QStringLiteral("source"), source);
    object.insert(QStringLiteral("isTemplate"), isTemplate);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("folder"), folder);
    object.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    if (originImage)
        object.insert(QStringLiteral("originImage"), base64(*originImage));
    if (origin)
        object.insert(QStringLiteral("origin"), ClipOrigins::rawValue(*origin));
    if (recognizedBlocks) {
        QJsonArray blocks;
        for (const RecognizedTextBlock &block : *recognizedBlocks) {
            blocks.append(QJsonObject{{QStringLiteral("text"), block.text},
                                      {QStringLiteral("confidence"), json::floatForJson(block.confidence)},
                                      {QStringLiteral("bounds"), rectJson(block.bounds)}});
        }
        object.insert(QStringLiteral("recognizedBlocks"), blocks);
    }
    return object;
}

// Reads every required field and checks error once. It then converts the values that need parsing
// (UUID, kind, Base64, integers), each with its own message, and stops at the first fault, so no
// partly filled clip is ever returned.
Result<Clip> Clip::fromJson(const QJsonObject &object)
{
    Reader read(object);
    Clip clip;

    // The id is read and parsed first, so a bad id is reported before any other field.
    const auto id = read.string("id");
    if (!id)
        return fail(clipDecodeError(read.error));
    const auto parsedId = uuid::parse(*id);
    if (!parsedId)
        return fail(clipDecodeError(QStringLiteral("id: not a UUID")));
    clip.id = *parsedId;

    const auto createdAt = read.number("createdAt");
    const auto usedAt = read.number("usedAt");
    const auto kind = read.string("kind");
    const auto text = read.string("text");
    const auto reps = read.array("representations");
    const auto source = read.string("source");
    const auto isTemplate = read.boolean("isTemplate");
    const auto name = read.string("name");
    const auto folder = read.string("folder");
    const auto tags = read.array("tags");
    // Past this check every optional read above holds a value, which makes the dereferences below
    // sound.
    if (!read.error.isEmpty())
        return fail(clipDecodeError(read.error));

    clip.createdAt = Timestamp{*createdAt};
    clip.usedAt = Timestamp{*usedAt};
    const auto parsedKind = ClipKinds::fromRawValue(*kind);
    if (!parsedKind)
        return fail(clipDecodeError(QStringLiteral("kind: unknown value")));
    clip.kind = *parsedKind;
    clip.text = *text;
    clip.source = *source;
    clip.isTemplate = *isTemplate;
    clip.name = *name;
    clip.folder = *folder;

    // Each element must be an object with type, data and item. It is copied into the named
    // repObject because the Reader keeps only a reference.
    clip.representations.reserve(reps->size());
    for (const QJsonValue &value : *reps) {
        if (!value.isObject())
            return fail(clipDecodeError(QStringLiteral("representations: not an object")));
        const QJsonObject repObject = value.toObject();
        Reader rep(repObject, QStringLiteral("representations."));
        const auto type = rep.string("type");
        const auto data = rep.string("data");
        const auto item = rep.number("item");
        if (!rep.error.isEmpty())
            return fail(clipDecodeError(rep.error));
        const auto bytes = parseBase64(*data);
        if (!bytes)
            return fail(clipDecodeError(QStringLiteral("representations.data: invalid Base64")));
        // item must be a whole number within int range; 1.5 ends the decode.
        const auto index = integer(*item);
        if (!index)
            return fail(clipDecodeError(QStringLiteral("representations.item: not an integer")));
        clip.representations.append(Representation{*type, *bytes, *index});
    }

    clip.tags.reserve(tags->size());
    for (const QJsonValue &value : *tags) {
        if (!value.isString())
            return fail(clipDecodeError(QStringLiteral("tags: not a string")));
        clip.tags.append(value.toString());
    }

    // Optional fields are parsed only when present and non-null. Once present, a wrong type or bad
    // content fails the whole decode instead of being dropped.
    if (read.has("originImage")) {
        const QJsonValue value = object.value(QLatin1String("originImage"));
        if (!value.isString())
            return fail(clipDecodeError(QStringLiteral("originImage: not a string")));
        const auto bytes = parseBase64(value.toString());
        if (!bytes)
            return fail(clipDecodeError(QStringLiteral("originImage: invalid Base64")));
        clip.originImage = *bytes;
    }
    if (read.has("origin")) {
        const QJsonValue value = object.value(QLatin1String("origin"));
        // A non-string value and an unknown name both produce the same message.
        const auto parsed = value.isString() ? ClipOrigins::fromRawValue(value.toString()) : std::nullopt;
        if (!parsed)
            return fail(clipDecodeError(QStringLiteral("origin: unknown value")));
        clip.origin = *parsed;
    }
    if (read.has("recognizedBlocks")) {
        const QJsonValue value = object.value(QLatin1String("recognizedBlocks"));
        if (!value.isArray())
            return fail(clipDecodeError(QStringLiteral("recognizedBlocks: not an array")));
        QList<RecognizedTextBlock> blocks;
        for (const QJsonValue &entry : value.toArray()) {
            if (!entry.isObject())
                return fail(clipDecodeError(QStringLiteral("recognizedBlocks: not an object")));
            const QJsonObject blockObject = entry.toObject();
            Reader block(blockObject, QStringLiteral("recognizedBlocks."));
            const auto blockText = block.string("text");
            const auto confidence = block.number("confidence");
            const QJsonValue bounds = block.required("bounds");
            if (!block.error.isEmpty())
                return fail(clipDecodeError(block.error));
            // Finite confidences beyond float range are refused so the float conversion below
            // stays in range; NaN and infinities are not checked here.
            if (std::isfinite(*confidence) && std::fabs(*confidence) > double(FLT_MAX))
                return fail(clipDecodeError(QStringLiteral("recognizedBlocks.confidence: out of range")));
            const auto rect = parseRect(bounds);
            if (!rect)
                return fail(clipDecodeError(QStringLiteral("recognizedBlocks.bounds: not a rectangle")));
            blocks.append(RecognizedTextBlock{*blockText, float(*confidence), *rect});
        }
        clip.recognizedBlocks = std::move(blocks);
    }
    // Runs only after the text and every representation are set.
    clip.shareTextBodies();
    return clip;
}

namespace {

// Reading over a JsonSpan document; every fault gives nothing, and the caller
// reads the bytes again the slow way to name it.
class SpanReader {
public:
    // Keeps a reference to the parsed document and the index of the object node whose members it
    // reads, so the document must outlive the reader.
    SpanReader(const JsonSpan &source, int node) : document(source), object(node) {}

    // The member's node when present and not null, else -1.
    int present(const char *key) const
    {
        const int index = document.member(object, QLatin1StringView(key));
        return index >= 0 && document.node(index).type != JsonSpan::Type::null ? index : -1;
    }
    // Also returns -1 when the member is present with another type, so callers cannot tell missing
    // from mistyped; in either case the fast path gives up.
    int typed(const char *key, JsonSpan::Type type) const
    {
        const int index = present(key);
        return index >= 0 && document.node(index).type == type ? index : -1;
    }
    std::optional<QString> string(const char *key) const
    {
        const int index = typed(key, JsonSpan::Type::string);
        if (index < 0)
            return std::nullopt;
        // text() may itself yield nothing, and that is passed through as a failed read.
        return document.text(index);
    }
    // A string read straight as its UTF-8 where it can be, else through text().
    std::optional<ClipText> clipText(const char *key) const
    {
        const int index = typed(key, JsonSpan::Type::string);
        if (index < 0)
            return std::nullopt;
        if (auto bytes = document.utf8(index)) {
            // The parser has checked the UTF-8 of a string without escapes.
            return document.node(index).escaped ? ClipText::fromUtf8(std::move(*bytes))
                                                : ClipText::fromValidUtf8(std::move(*bytes));
        }
        if (auto text = document.text(index))
            return ClipText(*text);
        return std::nullopt;
    }
    std::optional<double> number(const char *key) const
    {
        const int index = typed(key, JsonSpan::Type::number);
        if (index < 0)
            return std::nullopt;
        return document.node(index).number;
    }
    // Decodes straight from the raw string bytes, telling the decoder whether escapes are present.
    std::optional<QByteArray> base64(const char *key) const
    {
        const int index = typed(key, JsonSpan::Type::string);
        if (index < 0)
            return std::nullopt;
        const JsonSpan::Node &node = document.node(index);
        return decodeBase64Strict(node.begin, node.size, node.escaped);
    }
    // Does the same decoding into a caller's buffer, reusing its memory. Returns false for a
    // missing, mistyped or undecodable value.
    bool base64Into(const char *key, QByteArray &out) const
    {
        const int index = typed(key, JsonSpan::Type::string);
        if (index < 0)
            return false;
        const JsonSpan::Node &node = document.node(index);
        return decodeBase64StrictInto(node.begin, node.size, node.escaped, out);
    }

private:
    const JsonSpan &document;
    int object;
};

// The elements of an array node, as node indices.
template <typename Visit>
bool forEachElement(const JsonSpan &document, int array, Visit visit)
{
    // Walks the first/next chain of child nodes. A visit that returns false stops the walk at once
    // and makes it return false.
    for (int child = document.node(array).first; child >= 0; child = document.node(child).next) {
        if (!visit(child))
            return false;
    }
    return true;
}

// Objects whose member keys contain escapes are refused, which leaves them to the slower reader.
bool isObjectWithPlainKeys(const JsonSpan &document, int index)
{
    const JsonSpan::Node &node = document.node(index);
    return node.type == JsonSpan::Type::object && !node.membersEscaped;
}

// count is checked first, so both the first element and its next exist before they are read.
std::optional<std::pair<double, double>> spanPair(const JsonSpan &document, int index)
{
    const JsonSpan::Node &node = document.node(index);
    if (node.type != JsonSpan::Type::array || node.count != 2)
        return std::nullopt;
    const JsonSpan::Node &first = document.node(node.first);
    const JsonSpan::Node &second = document.node(first.next);
    if (first.type != JsonSpan::Type::number || second.type != JsonSpan::Type::number)
        return std::nullopt;
    return std::pair{first.number, second.number};
}

} // namespace

// Mirrors fromJson over the parsed span, but returns nullopt on any fault without naming it;
// decode then reparses through decodeDocument, which produces the message. When bodies is given,
// representations for which leavesInStore holds are kept as references into that store.
std::optional<Clip> Clip::fromJsonSpan(const JsonSpan &document, int object,
                                       const std::shared_ptr<const StoredBodies> &bodies)
{
    if (!isObjectWithPlainKeys(document, object))
        return std::nullopt;
    const SpanReader read(document, object);
    Clip clip;

    const auto id = read.string("id");
    if (!id)
        return std::nullopt;
    const auto parsedId = uuid::parse(*id);
    if (!parsedId)
        return std::nullopt;
    clip.id = *parsedId;

    const auto createdAt = read.number("createdAt");
    const auto usedAt = read.number("usedAt");
    const int kind = read.typed("kind", JsonSpan::Type::string);
    auto text = read.clipText("text");
    const int reps = read.typed("representations", JsonSpan::Type::array);
    auto source = read.string("source");
    const int isTemplate = read.typed("isTemplate", JsonSpan::Type::boolean);
    auto name = read.string("name");
    auto folder = read.string("folder");
    const int tags = read.typed("tags", JsonSpan::Type::array);
    // All required fields are checked together, so any single one missing or mistyped ends the
    // fast read.
    if (!createdAt || !usedAt || kind < 0 || !text || reps < 0 || !source || isTemplate < 0 || !name || !folder
        || tags < 0)
        return std::nullopt;

    clip.createdAt = Timestamp{*createdAt};
    clip.usedAt = Timestamp{*usedAt};
    // kind is taken from its raw bytes read as Latin-1, so an escaped string is left to the slow
    // reader.
    const JsonSpan::Node &kindNode = document.node(kind);
    if (kindNode.escaped)
        return std::nullopt;
    const auto parsedKind = ClipKinds::fromRawValue(QString::fromLatin1(kindNode.begin, kindNode.size));
    if (!parsedKind)
        return std::nullopt;
    clip.kind = *parsedKind;
    // Set before the representations, because a plain-text body is compared with clip.text's UTF-8
    // and may share it.
    clip.text = std::move(*text);
    clip.source = std::move(*source);
    clip.isTemplate = document.node(isTemplate).truth;
    clip.name = std::move(*name);
    clip.folder = std::move(*folder);

    // Reserves space from the array's node count before the walk.
    clip.representations.reserve(document.node(reps).count);
    const bool repsRead = forEachElement(document, reps, [&](int entry) {
        if (!isObjectWithPlainKeys(document, entry))
            return false;
        const SpanReader rep(document, entry);
        auto type = rep.string("type");
        const auto item = rep.number("item");
        if (!type || !item)
            return false;
        const auto index = integer(*item);
        if (!index)
            return false;
        RepresentationBody body;
        if (*type == PasteboardType::string) {
            // Most plain-text bodies are the text's own UTF-8, sharing its bytes:
            // decoded into a buffer kept for the next one, to be compared only.
            thread_local QByteArray decoded;
            if (!rep.base64Into("data", decoded))
                return false;
            // A match stores a reference to the text's own bytes instead of a second copy.
            if (decoded == clip.text.utf8())
                body = RepresentationBody::utf8Of(clip.text);
            else
                body = QByteArray(decoded.constData(), decoded.size());
            // After use, a capacity above 1 MiB is released so one large body does not stay held
            // by this thread; smaller buffers are kept.
            constexpr qsizetype keptCapacity = qsizetype(1) << 20;
            if (decoded.capacity() > keptCapacity)
                decoded = QByteArray();
        } else if (bodies) {
            // A picture left in the store is only digested: decoded into a buffer
            // kept for the next one, never into fresh memory of its own.
            thread_local QByteArray decoded;
            if (!rep.base64Into("data", decoded))
                return false;
            // The index passed is the position this representation will take, since it is appended
            // right after.
            if (leavesInStore(*type, decoded.size()))
                body = RepresentationBody::inStore(bodies, clip.id, int(clip.representations.size()), decoded);
            else
                body = QByteArray(decoded.constData(), decoded.size());
            // The same release rule as above, but with a 4 MiB threshold for this buffer.
            constexpr qsizetype keptCapacity = qsizetype(4) << 20;
            if (decoded.capacity() > keptCapacity)
                decoded = QByteArray();
        } else {
            // Without a store, each body gets its own freshly decoded array.
            auto bytes = rep.base64("data");
            if (!bytes)
                return false;
            body = std::move(*bytes);
        }
        clip.representations.append(Representation{std::move(*type), std::move(body), *index});
        return true;
    });
    if (!repsRead)
        return std::nullopt;

    clip.tags.reserve(document.node(tags).count);
    const bool tagsRead = forEachElement(document, tags, [&](int entry) {
        if (document.node(entry).type != JsonSpan::Type::string)
            return false;
        // text() may yield nothing, which aborts the tag walk.
        auto tag = document.text(entry);
        if (!tag)
            return false;
        clip.tags.append(std::move(*tag));
        return true;
    });
    if (!tagsRead)
        return std::nullopt;

    // A present value that is not an unescaped-or-decodable Base64 string gives up rather than
    // being ignored.
    if (read.present("originImage") >= 0) {
        auto bytes = read.base64("originImage");
        if (!bytes)
            return std::nullopt;
        clip.originImage = std::move(*bytes);
    }
    if (const int origin = read.present("origin"); origin >= 0) {
        const JsonSpan::Node &node = document.node(origin);
        // Follows the same rule as kind: the value must be an unescaped string, read as Latin-1.
        if (node.type != JsonSpan::Type::string || node.escaped)
            return std::nullopt;
        const auto parsed = ClipOrigins::fromRawValue(QString::fromLatin1(node.begin, node.size));
        if (!parsed)
            return std::nullopt;
        clip.origin = *parsed;
    }
    if (read.present("recognizedBlocks") >= 0) {
        // A present value of another type gives up rather than being skipped.
        const int array = read.typed("recognizedBlocks", JsonSpan::Type::array);
        if (array < 0)
            return std::nullopt;
        QList<RecognizedTextBlock> blocks;
        const bool blocksRead = forEachElement(document, array, [&](int entry) {
            if (!isObjectWithPlainKeys(document, entry))
                return false;
            const SpanReader block(document, entry);
            auto blockText = block.string("text");
            const auto confidence = block.number("confidence");
            const int bounds = block.typed("bounds", JsonSpan::Type::array);
            if (!blockText || !confidence || bounds < 0)
                return false;
            if (std::isfinite(*confidence) && std::fabs(*confidence) > double(FLT_MAX))
                return false;
            const JsonSpan::Node &outer = document.node(bounds);
            // With exactly two children, outer.first and its next both exist for the two spanPair
            // calls.
            if (outer.count != 2)
                return false;
            const auto origin = spanPair(document, outer.first);
            const auto size = spanPair(document, document.node(outer.first).next);
            if (!origin || !size)
                return false;
            blocks.append(RecognizedTextBlock{std::move(*blockText), float(*confidence),
                                              QRectF(origin->first, origin->second, size->first, size->second)});
            return true;
        });
        if (!blocksRead)
            return std::nullopt;
        clip.recognizedBlocks = std::move(blocks);
    }
    // As in fromJson, this runs only after the text and all representations are in place.
    clip.shareTextBodies();
    return clip;
}

namespace {

// Writes the bytes json::write gives for toJson(), without building the JSON
// object: keys in their sorted order, strings and numbers through the pieces of
// json::write itself.
class EncodedWriter {
public:
    // The buffer the caller takes by move once writing is done.
    QByteArray out;

    // Puts a comma before every key except the first in its object, then writes the key raw, so
    // key names must need no escaping.
    void key(const char *name)
    {
        if (!m_first)
            out.append(',');
        out.append('"').append(name).append("\":");
        m_first = false;
    }
    // Opening resets the flag so the first entry inside gets no comma; closing sets it so a
    // following sibling does.
    void open(char bracket)
    {
        out.append(bracket);
        m_first = true;
    }
    void close(char bracket)
    {
        out.append(bracket);
        m_first = false;
    }
    // Called before each array element. For example, open('['), separate, 1, separate, 2 yields
    // "[1,2" with a single comma.
    void separate()
    {
        if (!m_first)
            out.append(',');
        m_first = false;
    }
    void string(const QString &text) { utf8(text.toUtf8()); }
    void utf8(QByteArrayView bytes)
    {
        json::appendString(out, bytes);
        m_first = false;
    }
    // Base64 text goes through the same string writer, so its escaping follows json::appendString.
    void base64(const QByteArray &bytes) { utf8(bytes.toBase64(QByteArray::Base64Encoding)); }
    // The same QJsonValue json::write sees, so integral values keep their form.
    void number(const QJsonValue &value)
    {
        out.append(json::write(value));
        m_first = false;
    }
    void boolean(bool value)
    {
        out.append(value ? "true" : "false");
        m_first = false;
    }

private:
    // True right after an open and false once anything has been written at the current level.
    bool m_first = true;
};

} // namespace

// Writes only optional members that are set, in the same order as every other key, and goes
// through each representation's bytes() rather than a QJsonObject.
QByteArray Clip::encoded() const
{
    EncodedWriter write;
    // Reserves 256 bytes, plus a quarter over the text's UTF-8, plus five thirds of all binary
    // payloads. For example, 30 bytes of text and 300 bytes of representations reserve 256 + 37 +
    // 500 = 793.
    write.out.reserve(256 + text.utf8Size() * 5 / 4 + [this] {
        qsizetype bytes = originImage ? originImage->size() : 0;
        for (const Representation &representation : representations)
            bytes += representation.data.size();
        return bytes / 3 * 5; // Base64 with some escaped slashes
    }());
    // Keys are written in sorted order: createdAt, folder, id, isTemplate, kind, name, origin,
    // originImage, recognizedBlocks, representations, source, tags, text, usedAt.
    write.open('{');
    write.key("createdAt");
    write.number(createdAt.seconds);
    write.key("folder");
    write.string(folder);
    write.key("id");
    write.string(uuid::text(id));
    write.key("isTemplate");
    write.boolean(isTemplate);
    write.key("kind");
    write.string(ClipKinds::rawValue(kind));
    write.key("name");
    write.string(name);
    if (origin) {
        write.key("origin");
        write.string(ClipOrigins::rawValue(*origin));
    }
    if (originImage) {
        write.key("originImage");
        write.base64(*originImage);
    }
    if (recognizedBlocks) {
        write.key("recognizedBlocks");
        write.open('[');
        for (const RecognizedTextBlock &block : *recognizedBlocks) {
            write.separate();
            write.open('{');
            write.key("bounds");
            // Writes bounds as [[x,y],[w,h]], the same shape as rectJson.
            write.open('[');
            write.open('[');
            write.number(block.bounds.x());
            write.separate();
            write.number(block.bounds.y());
            write.close(']');
            write.separate();
            write.open('[');
            write.number(block.bounds.width());
            write.separate();
            write.number(block.bounds.height());
            write.close(']');
            write.close(']');
            write.key("confidence");
            write.number(json::floatForJson(block.confidence));
            write.key("text");
            write.string(block.text);
            write.close('}');
        }
        write.close(']');
    }
    write.key("representations");
    write.open('[');
    for (const Representation &representation : representations) {
        write.separate();
        write.open('{');
        write.key("data");
        write.base64(representation.data.bytes());
        write.key("item");
        write.number(representation.item);
        write.key("type");
        write.string(representation.type);
        write.close('}');
    }
    write.close(']');
    write.key("source");
    write.string(source);
    write.key("tags");
    write.open('[');
    for (const QString &tag : tags) {
        write.separate();
        write.string(tag);
    }
    write.close(']');
    write.key("text");
    // The text's stored UTF-8 is written directly, with no round trip through QString.
    write.utf8(text.utf8());
    write.key("usedAt");
    write.number(usedAt.seconds);
    write.close('}');
    return std::move(write.out);
}

namespace {
// Inputs larger than 256 MiB are rejected before either parser runs.
constexpr qsizetype maxEncodedClipBytes = qsizetype(256) << 20;
} // namespace

Result<Clip> Clip::decode(const QByteArray &json)
{
    if (json.size() > maxEncodedClipBytes)
        return fail(clipDecodeError(QStringLiteral("too large")));
    {
        // The span document lives in an inner scope, so it is destroyed before the fallback parse
        // instead of being held alongside the QJsonDocument.
        JsonSpan document;
        if (document.parse(json) && document.node(document.root()).type == JsonSpan::Type::object) {
            if (auto clip = fromJsonSpan(document, document.root()))
                return std::move(*clip);
        }
    }
    // Reached when the span parse fails, the root is not an object, or fromJsonSpan refuses; this
    // slower path names the fault.
    return decodeDocument(json);
}

Result<Clip> Clip::decodeDocument(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Qt's own error text becomes the detail inside the decode message.
    if (parseError.error != QJsonParseError::NoError)
        return fail(clipDecodeError(parseError.errorString()));
    if (!document.isObject())
        return fail(clipDecodeError(QStringLiteral("not an object")));
    return fromJson(document.object());
}

} // namespace ostrel

#include "core/clip/Clip.h"

#include "core/clip/ClipSearch.h"
#include "core/clip/ClipVisualPreview.h"
#include "core/clip/HtmlText.h"
#include "core/clip/SVGPreview.h"
#include "core/clip/Texts.h"
#include "core/common/Json.h"
#include "core/common/JsonSpan.h"
#include "core/common/Text.h"
#include "core/common/Url.h"
#include "core/common/Uuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace ostrel {

// ---------------------------------------------------------------- kinds and origins

QString ClipKinds::rawValue(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text: return QStringLiteral("text");
    case ClipKind::image: return QStringLiteral("image");
    case ClipKind::url: return QStringLiteral("url");
    case ClipKind::color: return QStringLiteral("color");
    case ClipKind::qr: return QStringLiteral("qr");
    case ClipKind::file: return QStringLiteral("file");
    }
    return QStringLiteral("text");
}

std::optional<ClipKind> ClipKinds::fromRawValue(const QString &raw)
{
    for (ClipKind kind : allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString ClipKinds::label(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text: return ClipTexts::kindText;
    case ClipKind::image: return ClipTexts::kindImage;
    case ClipKind::url: return ClipTexts::kindURL;
    case ClipKind::color: return ClipTexts::kindColor;
    case ClipKind::qr: return ClipTexts::kindQR;
    case ClipKind::file: return ClipTexts::kindFile;
    }
    return ClipTexts::kindText;
}

QString ClipKinds::symbol(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text: return QStringLiteral("text.alignleft");
    case ClipKind::image: return QStringLiteral("photo");
    case ClipKind::url: return QStringLiteral("link");
    case ClipKind::color: return QStringLiteral("paintpalette");
    case ClipKind::qr: return QStringLiteral("qrcode");
    case ClipKind::file: return QStringLiteral("doc");
    }
    return QStringLiteral("text.alignleft");
}

QString ClipOrigins::rawValue(ClipOrigin origin)
{
    switch (origin) {
    case ClipOrigin::clipboard: return QStringLiteral("clipboard");
    case ClipOrigin::screenOCR: return QStringLiteral("screenOCR");
    case ClipOrigin::screenCapture: return QStringLiteral("screenCapture");
    case ClipOrigin::colorPicker: return QStringLiteral("colorPicker");
    case ClipOrigin::barcode: return QStringLiteral("barcode");
    }
    return QStringLiteral("clipboard");
}

std::optional<ClipOrigin> ClipOrigins::fromRawValue(const QString &raw)
{
    for (ClipOrigin origin : {ClipOrigin::clipboard, ClipOrigin::screenOCR, ClipOrigin::screenCapture,
                              ClipOrigin::colorPicker, ClipOrigin::barcode}) {
        if (rawValue(origin) == raw)
            return origin;
    }
    return std::nullopt;
}

Error clipDecodeError(const QString &detail)
{
    QString message = ClipTexts::decodeFailed;
    if (!detail.isEmpty())
        message += QStringLiteral("（") + detail + QStringLiteral("）");
    return Error{QStringLiteral("Ostrel.Clip"), 1, message};
}

// ---------------------------------------------------------------- representation bodies

namespace {

bool sameShared(const QString &a, const QString &b) { return a.size() == b.size() && a.constData() == b.constData(); }

// True when the bytes are exactly text.toUtf8(). Bytes as many as the text's
// units are compared unit by unit without converting (equal ASCII units and
// bytes are the same text); anything else, a difference there included (a lone
// surrogate is written as "?"), is settled by converting.
bool bytesAreUtf8Of(const QByteArray &bytes, const QString &text)
{
    if (bytes.size() < text.size()) // every unit gives at least one byte
        return false;
    if (bytes.size() != text.size())
        return bytes.size() == text::utf8Length(text) && text.toUtf8() == bytes;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *t = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = bytes.size();
    constexpr qsizetype block = 64;
    char16_t differ = 0;
    unsigned char high = 0;
    qsizetype i = 0;
    for (; i + block <= size && !differ; i += block) {
        for (qsizetype k = 0; k < block; ++k) {
            differ |= char16_t(b[i + k] ^ t[i + k]);
            high |= b[i + k];
        }
    }
    for (; i < size && !differ; ++i) {
        differ |= char16_t(b[i] ^ t[i]);
        high |= b[i];
    }
    if (!differ && high < 0x80)
        return true;
    return text.toUtf8() == bytes;
}

} // namespace

RepresentationBody RepresentationBody::utf8Of(const QString &text) { return {text, text::utf8Length(text)}; }

RepresentationBody::RepresentationBody(const QString &text, qsizetype utf8Size)
    : m_text(text), m_size(utf8Size), m_heldAsText(true)
{}

QByteArray RepresentationBody::bytes() const { return m_heldAsText ? m_text.toUtf8() : m_bytes; }

bool RepresentationBody::isUtf8Of(const QString &text) const
{
    if (!m_heldAsText)
        return bytesAreUtf8Of(m_bytes, text);
    if (m_size != text::utf8Length(text))
        return false;
    // Different texts can have the same UTF-8 (each lone surrogate is written as "?").
    return sameShared(m_text, text) || m_text == text || m_text.toUtf8() == text.toUtf8();
}

std::optional<qsizetype> RepresentationBody::utf8SizeOfHeld(const QString &text) const
{
    if (m_heldAsText && sameShared(m_text, text))
        return m_size;
    return std::nullopt;
}

bool operator==(const RepresentationBody &a, const RepresentationBody &b)
{
    if (a.m_size != b.m_size)
        return false;
    if (a.m_heldAsText && b.m_heldAsText)
        return sameShared(a.m_text, b.m_text) || a.m_text == b.m_text || a.bytes() == b.bytes();
    if (a.m_heldAsText)
        return bytesAreUtf8Of(b.m_bytes, a.m_text);
    if (b.m_heldAsText)
        return bytesAreUtf8Of(a.m_bytes, b.m_text);
    return a.m_bytes.constData() == b.m_bytes.constData() || a.m_bytes == b.m_bytes;
}

void Clip::shareTextBodies()
{
    for (Representation &representation : representations) {
        if (representation.type != PasteboardType::string || representation.data.isHeldAsText())
            continue;
        if (representation.data.isUtf8Of(text))
            representation.data = RepresentationBody(text, representation.data.size());
    }
}

// ---------------------------------------------------------------- building

Clip Clip::make(ClipKind kind, const QString &text, QList<Representation> representations, const QString &source)
{
    Clip clip;
    clip.id = QUuid::createUuid();
    const Timestamp now = Clock::now();
    clip.createdAt = now;
    clip.usedAt = now;
    clip.kind = kind;
    clip.text = text;
    clip.representations = std::move(representations);
    clip.source = source;
    clip.shareTextBodies();
    return clip;
}

namespace {
bool isHexColor(QStringView string)
{
    // "#" and exactly six hexadecimal digits, nothing else (no final newline either).
    if (string.size() != 7 || string[0] != QLatin1Char('#'))
        return false;
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t c = string[i].unicode();
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return false;
    }
    return true;
}
} // namespace

Clip Clip::fromText(const QString &text, const QString &source)
{
    const QString trimmed = text::trimmed(text);
    ClipKind kind = ClipKind::text;
    if (isHex(trimmed))
        kind = ClipKind::color;
    else if (isWebURL(trimmed))
        kind = ClipKind::url;
    return make(kind, text, {Representation{PasteboardType::string, RepresentationBody::utf8Of(text), 0}}, source);
}

Clip Clip::asTemplate(const QString &templateName, const QString &templateFolder, const QStringList &templateTags) const
{
    Clip copy = *this;
    copy.id = QUuid::createUuid();
    const Timestamp now = Clock::now();
    copy.createdAt = now;
    copy.usedAt = now;
    copy.isTemplate = true;
    copy.name = templateName;
    copy.folder = templateFolder.isEmpty() ? defaultFolder : templateFolder;
    copy.tags = templateTags;
    return copy;
}

bool Clip::isHex(const QString &string) { return isHexColor(string); }

bool Clip::isWebURL(const QString &string)
{
    for (const QChar c : string) {
        if (text::isWhiteSpace(c))
            return false;
    }
    const auto parsed = url::parse(string);
    return parsed && url::isWeb(*parsed);
}

// ---------------------------------------------------------------- JSON form

namespace {

QString base64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64(QByteArray::Base64Encoding)); }

std::optional<QByteArray> parseBase64(const QString &string)
{
    // Standard alphabet, "=" fill to a multiple of four, no line breaks or spaces.
    const qsizetype size = string.size();
    if (size % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = string[i].unicode();
        if (c == u'=') {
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
    auto result = QByteArray::fromBase64Encoding(string.toLatin1(),
                                                 QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

// Reading helpers: each returns nothing and names the problem in `error`.
class Reader {
public:
    explicit Reader(const QJsonObject &source, QString where = {}) : object(source), context(std::move(where)) {}

    QString error;

    bool has(const char *key) const
    {
        const QJsonValue value = object.value(QLatin1String(key));
        return !value.isUndefined() && !value.isNull();
    }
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
    void fail(const char *key, const char *what)
    {
        if (error.isEmpty())
            error = context + QLatin1String(key) + QLatin1String(": ") + QLatin1String(what);
    }

private:
    const QJsonObject &object;
    QString context;
};

std::optional<int> integer(double value)
{
    if (!std::isfinite(value) || value != std::trunc(value) || value < double(std::numeric_limits<int>::min())
        || value > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(value);
}

QJsonArray rectJson(const QRectF &rect)
{
    return QJsonArray{QJsonArray{rect.x(), rect.y()}, QJsonArray{rect.width(), rect.height()}};
}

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

QJsonObject Clip::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), uuid::text(id));
    object.insert(QStringLiteral("createdAt"), createdAt.seconds);
    object.insert(QStringLiteral("usedAt"), usedAt.seconds);
    object.insert(QStringLiteral("kind"), ClipKinds::rawValue(kind));
    object.insert(QStringLiteral("text"), text);
    QJsonArray reps;
    for (const Representation &representation : representations) {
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

Result<Clip> Clip::fromJson(const QJsonObject &object)
{
    Reader read(object);
    Clip clip;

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
            if (std::isfinite(*confidence) && std::fabs(*confidence) > double(FLT_MAX))
                return fail(clipDecodeError(QStringLiteral("recognizedBlocks.confidence: out of range")));
            const auto rect = parseRect(bounds);
            if (!rect)
                return fail(clipDecodeError(QStringLiteral("recognizedBlocks.bounds: not a rectangle")));
            blocks.append(RecognizedTextBlock{*blockText, float(*confidence), *rect});
        }
        clip.recognizedBlocks = std::move(blocks);
    }
    clip.shareTextBodies();
    return clip;
}

namespace {

// Reading over a JsonSpan document; every fault gives nothing, and the caller
// reads the bytes again the slow way to name it.
class SpanReader {
public:
    SpanReader(const JsonSpan &source, int node) : document(source), object(node) {}

    // The member's node when present and not null, else -1.
    int present(const char *key) const
    {
        const int index = document.member(object, QLatin1StringView(key));
        return index >= 0 && document.node(index).type != JsonSpan::Type::null ? index : -1;
    }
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
        return document.text(index);
    }
    std::optional<double> number(const char *key) const
    {
        const int index = typed(key, JsonSpan::Type::number);
        if (index < 0)
            return std::nullopt;
        return document.node(index).number;
    }
    std::optional<QByteArray> base64(const char *key) const
    {
        const int index = typed(key, JsonSpan::Type::string);
        if (index < 0)
            return std::nullopt;
        const JsonSpan::Node &node = document.node(index);
        return decodeBase64Strict(node.begin, node.size, node.escaped);
    }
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
    for (int child = document.node(array).first; child >= 0; child = document.node(child).next) {
        if (!visit(child))
            return false;
    }
    return true;
}

bool isObjectWithPlainKeys(const JsonSpan &document, int index)
{
    const JsonSpan::Node &node = document.node(index);
    return node.type == JsonSpan::Type::object && !node.membersEscaped;
}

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

std::optional<Clip> Clip::fromJsonSpan(const JsonSpan &document, int object)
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
    auto text = read.string("text");
    const int reps = read.typed("representations", JsonSpan::Type::array);
    auto source = read.string("source");
    const int isTemplate = read.typed("isTemplate", JsonSpan::Type::boolean);
    auto name = read.string("name");
    auto folder = read.string("folder");
    const int tags = read.typed("tags", JsonSpan::Type::array);
    if (!createdAt || !usedAt || kind < 0 || !text || reps < 0 || !source || isTemplate < 0 || !name || !folder
        || tags < 0)
        return std::nullopt;

    clip.createdAt = Timestamp{*createdAt};
    clip.usedAt = Timestamp{*usedAt};
    const JsonSpan::Node &kindNode = document.node(kind);
    if (kindNode.escaped)
        return std::nullopt;
    const auto parsedKind = ClipKinds::fromRawValue(QString::fromLatin1(kindNode.begin, kindNode.size));
    if (!parsedKind)
        return std::nullopt;
    clip.kind = *parsedKind;
    clip.text = std::move(*text);
    clip.source = std::move(*source);
    clip.isTemplate = document.node(isTemplate).truth;
    clip.name = std::move(*name);
    clip.folder = std::move(*folder);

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
            // Most plain-text bodies are the text's own UTF-8, held as the text:
            // decoded into a buffer kept for the next one, to be compared only.
            thread_local QByteArray decoded;
            if (!rep.base64Into("data", decoded))
                return false;
            if (bytesAreUtf8Of(decoded, clip.text))
                body = RepresentationBody(clip.text, decoded.size());
            else
                body = QByteArray(decoded.constData(), decoded.size());
            constexpr qsizetype keptCapacity = qsizetype(1) << 20;
            if (decoded.capacity() > keptCapacity)
                decoded = QByteArray();
        } else {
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
        auto tag = document.text(entry);
        if (!tag)
            return false;
        clip.tags.append(std::move(*tag));
        return true;
    });
    if (!tagsRead)
        return std::nullopt;

    if (read.present("originImage") >= 0) {
        auto bytes = read.base64("originImage");
        if (!bytes)
            return std::nullopt;
        clip.originImage = std::move(*bytes);
    }
    if (const int origin = read.present("origin"); origin >= 0) {
        const JsonSpan::Node &node = document.node(origin);
        if (node.type != JsonSpan::Type::string || node.escaped)
            return std::nullopt;
        const auto parsed = ClipOrigins::fromRawValue(QString::fromLatin1(node.begin, node.size));
        if (!parsed)
            return std::nullopt;
        clip.origin = *parsed;
    }
    if (read.present("recognizedBlocks") >= 0) {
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
    clip.shareTextBodies();
    return clip;
}

namespace {

// Writes the bytes json::write gives for toJson(), without building the JSON
// object: keys in their sorted order, strings and numbers through the pieces of
// json::write itself.
class EncodedWriter {
public:
    QByteArray out;

    void key(const char *name)
    {
        if (!m_first)
            out.append(',');
        out.append('"').append(name).append("\":");
        m_first = false;
    }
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
    bool m_first = true;
};

} // namespace

QByteArray Clip::encoded() const
{
    EncodedWriter write;
    write.out.reserve(256 + 2 * text.size() + [this] {
        qsizetype bytes = originImage ? originImage->size() : 0;
        for (const Representation &representation : representations)
            bytes += representation.data.size();
        return bytes / 3 * 5; // Base64 with some escaped slashes
    }());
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
    // The text's UTF-8, converted once for the text and the bodies held as it.
    std::optional<QByteArray> textUtf8;
    auto utf8OfText = [&]() -> const QByteArray & {
        if (!textUtf8)
            textUtf8 = text.toUtf8();
        return *textUtf8;
    };
    write.key("representations");
    write.open('[');
    for (const Representation &representation : representations) {
        write.separate();
        write.open('{');
        write.key("data");
        const RepresentationBody &body = representation.data;
        if (body.m_heldAsText && sameShared(body.m_text, text))
            write.base64(utf8OfText());
        else
            write.base64(body.bytes());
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
    write.utf8(utf8OfText());
    write.key("usedAt");
    write.number(usedAt.seconds);
    write.close('}');
    return std::move(write.out);
}

namespace {
constexpr qsizetype maxEncodedClipBytes = qsizetype(256) << 20;
// What a title reads of a flavour when the clip has no text of its own.
constexpr qsizetype titleSourceBytes = 64 * 1024;
} // namespace

Result<Clip> Clip::decode(const QByteArray &json)
{
    if (json.size() > maxEncodedClipBytes)
        return fail(clipDecodeError(QStringLiteral("too large")));
    {
        JsonSpan document;
        if (document.parse(json) && document.node(document.root()).type == JsonSpan::Type::object) {
            if (auto clip = fromJsonSpan(document, document.root()))
                return std::move(*clip);
        }
    }
    return decodeDocument(json);
}

Result<Clip> Clip::decodeDocument(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(clipDecodeError(parseError.errorString()));
    if (!document.isObject())
        return fail(clipDecodeError(QStringLiteral("not an object")));
    return fromJson(document.object());
}

// ---------------------------------------------------------------- derived values

QString Clip::shownText(qsizetype sourceLimit) const
{
    if (!text.isEmpty())
        return text;
    const auto cut = [sourceLimit](const QByteArray &bytes) {
        return sourceLimit >= 0 && bytes.size() > sourceLimit ? bytes.left(sourceLimit) : bytes;
    };
    QStringList plain;
    for (const Representation &representation : representations) {
        if (representation.type == PasteboardType::string)
            plain.append(QString::fromUtf8(cut(representation.data.bytes())));
    }
    if (const QString joined = plain.join(QLatin1Char('\n')); !text::trimmed(joined).isEmpty())
        return joined;
    for (const Representation &representation : representations) {
        if (representation.type == PasteboardType::html)
            return HtmlText::plainText(cut(representation.data.bytes()));
    }
    return {};
}

QString Clip::title() const
{
    if (!name.isEmpty())
        return name;
    const QString line = text::firstNonEmptyLine(text.isEmpty() ? shownText(titleSourceBytes) : text);
    if (!line.isEmpty())
        return line;
    return ClipKinds::label(kind);
}

qint64 Clip::byteCount() const
{
    // A plain-text body held as the text knows the text's UTF-8 size.
    std::optional<qsizetype> textBytes;
    for (const Representation &representation : representations) {
        if ((textBytes = representation.data.utf8SizeOfHeld(text)))
            break;
    }
    qint64 total = textBytes ? *textBytes : text::utf8Length(text);
    for (const Representation &representation : representations)
        total += representation.data.size();
    if (originImage)
        total += originImage->size();
    return total;
}

bool Clip::isEmptyTemplate() const
{
    if (!isTemplate)
        return false;
    if (kind != ClipKind::text && kind != ClipKind::url && kind != ClipKind::color)
        return false;
    if (!text::trimmed(QStringView(text)).isEmpty())
        return false;
    return !imageData().has_value();
}

std::optional<QByteArray> Clip::imageData() const
{
    for (const Representation &representation : representations) {
        if (representation.type == PasteboardType::png || representation.type == PasteboardType::tiff)
            return representation.data;
    }
    return originImage;
}

QString Clip::fingerprint() const
{
    QList<const Representation *> sorted;
    sorted.reserve(representations.size());
    for (const Representation &representation : representations)
        sorted.append(&representation);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Representation *a, const Representation *b) {
        if (a->item != b->item)
            return a->item < b->item;
        return text::compareCodePoints(a->type, b->type) < 0;
    });
    // OpenSSL's SHA-256 uses the processor's SHA instructions where present.
    struct Context {
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        ~Context() { EVP_MD_CTX_free(context); }
    } hash;
    EVP_DigestInit_ex(hash.context, EVP_sha256(), nullptr);
    auto feed
        = [&hash](QByteArrayView bytes) { EVP_DigestUpdate(hash.context, bytes.data(), std::size_t(bytes.size())); };
    auto field = [&feed](QByteArrayView bytes) {
        feed(QByteArray::number(bytes.size()));
        feed(QByteArrayView(":", 1));
        feed(bytes);
    };
    for (const Representation *representation : sorted) {
        field(QByteArray::number(representation->item));
        field(representation->type.toUtf8());
        field(representation->data.bytes());
    }
    feed(ClipKinds::rawValue(kind).toUtf8());
    feed(text.toUtf8());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(hash.context, digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

bool Clip::matches(const QString &query) const
{
    const SearchQuery parsed(query);
    if (parsed.matchesEverything())
        return true;
    return ClipSearchText(*this, ClipSearchText::Indexing::none).matches(parsed);
}

bool Clip::isSVG() const
{
    if (SVGPreview::source(*this))
        return true;
    const auto file = ClipVisualPreview::fileURL(*this);
    return file && ClipVisualPreview::pathExtension(*file).toLower() == QLatin1String("svg");
}

bool Clip::isPDF() const
{
    for (const Representation &representation : representations) {
        if (representation.type == PasteboardType::pdf)
            return true;
    }
    const auto file = ClipVisualPreview::fileURL(*this);
    return file && ClipVisualPreview::pathExtension(*file).toLower() == QLatin1String("pdf");
}

QString Clip::displayTitle() const
{
    if (name.isEmpty() && isSVG())
        return ClipTexts::svgTitle;
    return title();
}

QString Clip::displaySymbol() const
{
    if (isSVG())
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    if (isPDF())
        return QStringLiteral("doc.richtext");
    return ClipKinds::symbol(kind);
}

QString Clip::displayKind() const
{
    if (isSVG())
        return ClipTexts::svgKind;
    if (isPDF())
        return ClipTexts::pdfKind;
    return ClipKinds::label(kind);
}

} // namespace ostrel

/*
 * Implements the clip record: raw names of kinds and origins, bodies that hold bytes or only a
 * size and SHA-256 digest pointing into a StoredBodies store, building clips, and values derived
 * from them. leaveBodiesInStore moves a body out of memory, keyed by clip id and list index.
 * read() or holdingBodies() brings it back. Equality and byte counts use only the recorded size
 * and digest, so they never touch the store. A fingerprint hashes every body and fails when a
 * stored one cannot be read; hasSameContent walks the same order without reading.
 */
#include "core/clip/Clip.h"

#include "core/clip/ClipContent.h"
#include "core/clip/ClipSearch.h"
#include "core/clip/HtmlText.h"
#include "core/common/Text.h"
#include "core/common/Url.h"

#include <openssl/evp.h>

#include <algorithm>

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
    // Reached only for a value outside the six enumerators, which then reads as text.
    return QStringLiteral("text");
}

std::optional<ClipKind> ClipKinds::fromRawValue(const QString &raw)
{
    // Matches exactly against each raw name, so "Text" or " text" gives nothing.
    for (ClipKind kind : allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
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
    // The five origins are listed here by hand, so a new origin needs adding both here and to
    // rawValue before it can be read back.
    for (ClipOrigin origin : {ClipOrigin::clipboard, ClipOrigin::screenOCR, ClipOrigin::screenCapture,
                              ClipOrigin::colorPicker, ClipOrigin::barcode}) {
        if (rawValue(origin) == raw)
            return origin;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- representation bodies

RepresentationBody RepresentationBody::utf8Of(const ClipText &text)
{
    RepresentationBody body(text.utf8());
    // The flag lets shareTextBodies skip a body already made this way instead of comparing it
    // again.
    body.m_heldAsText = true;
    return body;
}

RepresentationBody RepresentationBody::inStore(std::shared_ptr<const StoredBodies> store, const QUuid &clip, int place,
                                               QByteArrayView bytes)
{
    RepresentationBody body;
    // Only the size and digest of `bytes` are kept, so read() succeeds only while the store holds
    // identical bytes at (clip, place).
    body.m_stored
        = std::make_shared<const Stored>(Stored{std::move(store), clip, place, bytes.size(), bodyDigest(bytes)});
    return body;
}

RepresentationBody RepresentationBody::inStoreAs(std::shared_ptr<const StoredBodies> store, const QUuid &clip,
                                                 int place) const
{
    // A held body is digested now, from the bytes it holds.
    if (!m_stored)
        return inStore(std::move(store), clip, place, m_bytes);
    // Same store, clip and place: the shared record is reused unchanged.
    if (m_stored->store == store && m_stored->clip == clip && m_stored->place == place)
        return *this;
    RepresentationBody body;
    // The recorded size and digest are carried over, so nothing is read from the old store.
    body.m_stored
        = std::make_shared<const Stored>(Stored{std::move(store), clip, place, m_stored->size, m_stored->digest});
    return body;
}

QByteArray RepresentationBody::bytes() const
{
    if (!m_stored)
        return m_bytes;
    // A read failure becomes empty bytes here; callers that must tell the two apart use read().
    Result<QByteArray> stored = read();
    return stored ? std::move(*stored) : QByteArray();
}

Result<QByteArray> RepresentationBody::read() const
{
    if (!m_stored)
        return m_bytes;
    return m_stored->store->read(m_stored->clip, m_stored->place, m_stored->size, m_stored->digest);
}

bool operator==(const RepresentationBody &a, const RepresentationBody &b)
{
    // Differing sizes settle it without hashing or reading anything.
    if (a.size() != b.size())
        return false;
    if (!a.m_stored && !b.m_stored)
        return a.m_bytes.constData() == b.m_bytes.constData() || a.m_bytes == b.m_bytes;
    if (a.m_stored && b.m_stored)
        return a.m_stored == b.m_stored || a.m_stored->digest == b.m_stored->digest;
    // Mixed case: the held side is digested and compared with the stored digest, so a large held
    // PNG costs one hash, never a store read.
    return a.m_stored ? a.m_stored->digest == bodyDigest(b.m_bytes) : b.m_stored->digest == bodyDigest(a.m_bytes);
}

bool RepresentationBody::isUtf8Of(const ClipText &text) const
{
    // A stored body is never read to answer this.
    if (m_stored)
        return false;
    if (text.holds(m_bytes))
        return true;
    if (text.isHeldAsUtf16())
        return m_bytes == text.utf8();
    // The size check lets a mismatch fail before utf8() is compared byte by byte.
    return m_bytes.size() == text.utf8Size() && m_bytes == text.utf8();
}

void Clip::shareTextBodies()
{
    for (Representation &representation : representations) {
        // Only plain-text flavours are candidates, and one already made by utf8Of needs no
        // comparison.
        if (representation.type != PasteboardType::string || representation.data.isHeldAsText())
            continue;
        if (representation.data.isUtf8Of(text))
            representation.data = RepresentationBody::utf8Of(text);
    }
}

// The flavours whose large bodies stay in the store: pictures and documents,
// which only a preview, a paste or an export reads (never a list or a search).
bool Clip::leavesInStore(const QString &type, qsizetype size)
{
    // With storedBodyMinimum at 65,536 bytes, a 70,000-byte PNG is left in the store and a
    // 65,535-byte one stays held. HTML or RTF of any size stays held.
    return size >= storedBodyMinimum
        && (type == PasteboardType::png || type == PasteboardType::tiff || type == PasteboardType::pdf);
}

void Clip::leaveBodiesInStore(const std::shared_ptr<const StoredBodies> &store)
{
    // `place` is the index in representations, so this order must match the stored record that
    // read() consults.
    for (qsizetype place = 0; place < representations.size(); ++place) {
        Representation &representation = representations[place];
        if (!leavesInStore(representation.type, representation.data.size()))
            continue;
        // A body already in the store (perhaps as another clip's, this clip being
        // made from it) is only pointed at this record: its bytes are the same.
        representation.data = representation.data.inStoreAs(store, id, int(place));
    }
}

bool Clip::hasBodiesInStore() const
{
    return std::any_of(representations.cbegin(), representations.cend(),
                       [](const Representation &representation) { return representation.data.isInStore(); });
}

Result<Clip> Clip::holdingBodies() const
{
    // Works on a copy, so this clip keeps its stored bodies when a read fails midway.
    Clip held = *this;
    for (Representation &representation : held.representations) {
        if (!representation.data.isInStore())
            continue;
        Result<QByteArray> bytes = representation.data.read();
        // Stops at the first unreadable body; the partly filled copy is discarded.
        if (!bytes)
            return fail(bytes.error());
        representation.data = RepresentationBody(std::move(*bytes));
    }
    return held;
}

// ---------------------------------------------------------------- building

Clip Clip::make(ClipKind kind, const ClipText &text, QList<Representation> representations, const QString &source)
{
    Clip clip;
    clip.id = QUuid::createUuid();
    // One clock reading sets both times, so a new clip counts as used at the instant it was made.
    const Timestamp now = Clock::now();
    clip.createdAt = now;
    clip.usedAt = now;
    clip.kind = kind;
    clip.text = text;
    clip.representations = std::move(representations);
    clip.source = source;
    // Runs after text and representations are set, so a string flavour equal to the text's UTF-8
    // shares its bytes.
    clip.shareTextBodies();
    return clip;
}

namespace {
bool isHexColor(QStringView string)
{
    // "#" and exactly six hexadecimal digits, nothing else (no final newline either).
    if (string.size() != 7 || string[0] != QLatin1Char('#'))
        return false;
    // Only ASCII hexadecimal digits pass, in either case: "#1a2B3c" is a colour, while "#1a2b3g"
    // and "#12345" are not.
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
    // Kind detection uses the trimmed text, so "  #ff0000\n" makes a colour clip, while the clip
    // keeps the text exactly as given.
    const QString trimmed = text::trimmed(text);
    ClipKind kind = ClipKind::text;
    // A colour is checked before a web address; anything else stays text.
    if (isHex(trimmed))
        kind = ClipKind::color;
    else if (isWebURL(trimmed))
        kind = ClipKind::url;
    const ClipText held(text);
    // The single plain-text flavour is item 0 and shares the held text's bytes.
    return make(kind, held, {Representation{PasteboardType::string, RepresentationBody::utf8Of(held), 0}}, source);
}

Clip Clip::asTemplate(const QString &templateName, const QString &templateFolder, const QStringList &templateTags) const
{
    Clip copy = *this;
    // A fresh id and fresh times make the template a separate record; text, flavours and
    // recognition data are copied as they are.
    copy.id = QUuid::createUuid();
    const Timestamp now = Clock::now();
    copy.createdAt = now;
    copy.usedAt = now;
    copy.isTemplate = true;
    copy.name = templateName;
    // An empty folder name falls back to the default folder.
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

// ---------------------------------------------------------------- derived values

namespace {
// What a title reads of a flavour when the clip has no text of its own.
constexpr qsizetype titleSourceBytes = 64 * 1024;

// The first non-empty line of the text, converting only as much of its start
// as that line needs.
QString firstLineOf(const ClipText &text)
{
    // Converts a growing start of the text (1024, 4096, 16384, …) until the first line is known to
    // be complete. The loop ends at the latest once the start reaches the UTF-8 size, because the
    // whole text is then returned.
    for (qsizetype units = 1024;; units *= 4) {
        const QString start = text.prefix(units);
        const QString line = text::firstNonEmptyLine(start);
        if (units >= text.utf8Size())
            return line; // the whole text
        // Complete when a line break follows it within the start (only breaks precede it).
        qsizetype at = 0;
        // Skips the leading line breaks, which firstNonEmptyLine passes over, to find where the
        // line sits in `start`.
        while (at < start.size() && text::isLineBreak(start[at]))
            ++at;
        // Example: for a 3000-character first line, the 1024 start is filled by the line, so at +
        // size equals start.size() and the start grows to 4096. There a break follows and the line
        // is returned.
        if (!line.isEmpty() && at + line.size() < start.size())
            return line;
    }
}
} // namespace

QString Clip::shownText(qsizetype sourceLimit) const
{
    if (!text.isEmpty())
        return text.toString();
    const auto cut = [sourceLimit](const QByteArray &bytes) {
        // Keeps at most sourceLimit bytes of each flavour, and a negative limit reads everything.
        // A cut inside a multibyte character decodes as a replacement character.
        return sourceLimit >= 0 && bytes.size() > sourceLimit ? bytes.left(sourceLimit) : bytes;
    };
    QStringList plain;
    for (const Representation &representation : representations) {
        if (representation.type == PasteboardType::string)
            plain.append(QString::fromUtf8(cut(representation.data.bytes())));
    }
    // A joined text that is only white space counts as empty, so the HTML flavour is tried next.
    if (const QString joined = plain.join(QLatin1Char('\n')); !text::trimmed(joined).isEmpty())
        return joined;
    for (const Representation &representation : representations) {
        // Only the first HTML flavour is used.
        if (representation.type == PasteboardType::html)
            return HtmlText::plainText(cut(representation.data.bytes()));
    }
    return {};
}

QString Clip::title() const
{
    // A given name always wins over any text.
    if (!name.isEmpty())
        return name;
    // A clip without text reads at most 64 KiB of each flavour; a clip with text converts only the
    // start its first line needs.
    const QString line = text.isEmpty() ? text::firstNonEmptyLine(shownText(titleSourceBytes)) : firstLineOf(text);
    if (!line.isEmpty())
        return line;
    // With no non-empty line, the kind's label is the title.
    return ClipKinds::label(kind);
}

qint64 Clip::byteCount() const
{
    // Stored bodies count by their recorded size without being read; a plain-text flavour sharing
    // the text's bytes is still counted on its own.
    qint64 total = text.utf8Size();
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
    // Only text, url and colour templates can be empty; image, QR and file templates never are.
    if (kind != ClipKind::text && kind != ClipKind::url && kind != ClipKind::color)
        return false;
    if (!text::trimmed(text.toString()).isEmpty())
        return false;
    // A template with blank text but a picture is not empty.
    return !hasImage();
}

namespace {
// The clip's first PNG or TIFF flavour; null when it has none.
const Representation *pictureOf(const Clip &clip)
{
    // The first PNG or TIFF in list order wins; PDF and SVG flavours do not count as pictures.
    const auto found = std::find_if(clip.representations.cbegin(), clip.representations.cend(), [](const auto &r) {
        return r.type == PasteboardType::png || r.type == PasteboardType::tiff;
    });
    return found == clip.representations.cend() ? nullptr : &*found;
}
} // namespace

std::optional<QByteArray> Clip::imageData() const
{
    if (const Representation *picture = pictureOf(*this)) {
        Result<QByteArray> bytes = picture->data.read();
        // An unreadable stored picture gives nothing and does not fall back to originImage.
        if (!bytes)
            return std::nullopt;
        return std::move(*bytes);
    }
    return originImage;
}

qsizetype Clip::imageBytes() const
{
    // The size comes from the body without reading a stored one. An empty picture flavour gives 0,
    // so hasImage is still true.
    if (const Representation *picture = pictureOf(*this))
        return picture->data.size();
    return originImage ? originImage->size() : -1;
}

BodyDigest bodyDigest(QByteArrayView bytes)
{
    BodyDigest digest{};
    unsigned int length = 0;
    // One-shot SHA-256 written straight into the 32-byte array.
    EVP_Digest(bytes.data(), std::size_t(bytes.size()), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

namespace {

// The representations in the order the fingerprint hashes them: by item, then
// by type (code-point order); equal keys keep their order.
QList<const Representation *> fingerprintOrder(const QList<Representation> &representations)
{
    // Holds pointers into `representations`, so the result is valid only while that list is
    // neither changed nor destroyed.
    QList<const Representation *> sorted;
    sorted.reserve(representations.size());
    for (const Representation &representation : representations)
        sorted.append(&representation);
    // Sorting makes the hash independent of list order: item 0 html before item 0 string hashes
    // like the reverse. The stable sort keeps duplicates of one item and type in list order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Representation *a, const Representation *b) {
        if (a->item != b->item)
            return a->item < b->item;
        return text::compareCodePoints(a->type, b->type) < 0;
    });
    return sorted;
}

} // namespace

// An unreadable stored body gives an empty string here; readFingerprint gives the error.
QString Clip::fingerprint() const { return readFingerprint(*this).value_or(QString()); }

Result<QString> readFingerprint(const Clip &clip)
{
    const QList<const Representation *> sorted = fingerprintOrder(clip.representations);
    // OpenSSL's SHA-256 uses the processor's SHA instructions where present.
    struct Context {
        // The guard frees the context on every return, including the early one for a read error.
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        ~Context() { EVP_MD_CTX_free(context); }
    } hash;
    EVP_DigestInit_ex(hash.context, EVP_sha256(), nullptr);
    auto feed
        = [&hash](QByteArrayView bytes) { EVP_DigestUpdate(hash.context, bytes.data(), std::size_t(bytes.size())); };
    // Each field is written as its byte length, a colon and the bytes, so boundaries cannot shift:
    // type "ab" with body "c" hashes "2:ab1:c", never "1:a2:bc".
    auto field = [&feed](QByteArrayView bytes) {
        feed(QByteArray::number(bytes.size()));
        feed(QByteArrayView(":", 1));
        feed(bytes);
    };
    for (const Representation *representation : sorted) {
        // A body that cannot be read is never hashed as other (empty) bytes.
        Result<QByteArray> bytes = representation->data.read();
        if (!bytes)
            return fail(bytes.error());
        field(QByteArray::number(representation->item));
        field(representation->type.toUtf8());
        field(*bytes);
    }
    // Kind and text follow the flavours without length prefixes, with the text last.
    feed(ClipKinds::rawValue(clip.kind).toUtf8());
    feed(clip.text.utf8());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(hash.context, digest, &length);
    // The 32-byte digest becomes 64 lowercase hexadecimal characters.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

bool hasSameContent(const Clip &a, const Clip &b)
{
    // Cheap tests come first, and the equal flavour counts keep the index loop below in range for
    // both lists.
    if (a.kind != b.kind || a.representations.size() != b.representations.size()
        || a.text.utf8Size() != b.text.utf8Size() || a.text.utf8() != b.text.utf8())
        return false;
    // Both sides use the fingerprint's order, so flavours listed in different orders still match.
    const QList<const Representation *> first = fingerprintOrder(a.representations);
    const QList<const Representation *> second = fingerprintOrder(b.representations);
    for (qsizetype i = 0; i < first.size(); ++i) {
        // Bodies compare through RepresentationBody equality: stored ones match by size and digest
        // and are never read, so unlike readFingerprint this cannot fail.
        if (first[i]->item != second[i]->item || first[i]->type != second[i]->type
            || !(first[i]->data == second[i]->data))
            return false;
    }
    return true;
}

bool Clip::matches(const QString &query) const
{
    const SearchQuery parsed(query);
    // A query that matches everything returns before any search text is built from the clip.
    if (parsed.matchesEverything())
        return true;
    return ClipSearchText(*this, ClipSearchText::Indexing::none).matches(parsed);
}

} // namespace ostrel

#pragma once

#include "core/clip/ClipText.h"
#include "core/common/Error.h"
#include "core/common/Timestamp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>

namespace ostrel {

class JsonSpan;

// Pasteboard type identifiers as they are stored in clips. The desktop backend
// translates them to MIME types at its boundary.
namespace PasteboardType {
inline const QString string = QStringLiteral("public.utf8-plain-text");
inline const QString rtf = QStringLiteral("public.rtf");
inline const QString html = QStringLiteral("public.html");
inline const QString png = QStringLiteral("public.png");
inline const QString tiff = QStringLiteral("public.tiff");
inline const QString svg = QStringLiteral("public.svg-image");
inline const QString url = QStringLiteral("public.url");
inline const QString fileURL = QStringLiteral("public.file-url");
inline const QString pdf = QStringLiteral("com.adobe.pdf");
// Added with value "1" to everything the application writes, so its own writes are never recorded.
inline const QString marker = QStringLiteral("com.lumenfold.Ostrel.copy");
} // namespace PasteboardType

enum class ClipKind { text, image, url, color, qr, file };

namespace ClipKinds {
inline constexpr std::array<ClipKind, 6> allCases{ClipKind::text,  ClipKind::image, ClipKind::url,
                                                  ClipKind::color, ClipKind::qr,    ClipKind::file};
QString rawValue(ClipKind kind);
std::optional<ClipKind> fromRawValue(const QString &raw); // exact, case-sensitive
QString label(ClipKind kind); // "文章", "画像", ...
QString symbol(ClipKind kind); // "text.alignleft", ...
} // namespace ClipKinds

enum class ClipOrigin { clipboard, screenOCR, screenCapture, colorPicker, barcode };

namespace ClipOrigins {
QString rawValue(ClipOrigin origin);
std::optional<ClipOrigin> fromRawValue(const QString &raw);
} // namespace ClipOrigins

// The SHA-256 digest of a body's bytes.
using BodyDigest = std::array<unsigned char, 32>;
BodyDigest bodyDigest(QByteArrayView bytes);

// Where the bytes of a body left in the store are read back from: the store
// that holds the clip's sealed record. Safe to call from any thread.
class StoredBodies {
public:
    virtual ~StoredBodies() = default;
    // The bytes of representation `place` of the stored clip `clip`; an error when
    // the record is gone or its body there is not the one described (`size`, `digest`).
    virtual Result<QByteArray> read(const QUuid &clip, int place, qsizetype size, const BodyDigest &digest) const = 0;
};

// The bytes of one representation: held in memory, or left in the store (a large
// picture of a stored clip) and read from it when they are asked for. A
// plain-text body that is exactly the UTF-8 of the clip's text shares the
// text's bytes (no second copy). Immutable once made, so copies can be read on
// any thread.
class RepresentationBody {
public:
    RepresentationBody() = default;
    RepresentationBody(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    RepresentationBody(const char *bytes) : RepresentationBody(QByteArray(bytes)) {}
    // The body whose bytes are text.toUtf8(), sharing the text's bytes.
    static RepresentationBody utf8Of(const ClipText &text);
    // The body `bytes`, left in `store` as representation `place` of the stored
    // clip `clip`: only its size and digest stay in memory.
    static RepresentationBody inStore(std::shared_ptr<const StoredBodies> store, const QUuid &clip, int place,
                                      QByteArrayView bytes);

    // The bytes: the held ones, or those read from the store (empty when they
    // cannot be read; read() says why).
    QByteArray bytes() const;
    Result<QByteArray> read() const;
    operator QByteArray() const { return bytes(); }
    qsizetype size() const { return m_stored ? m_stored->size : m_bytes.size(); }
    bool isEmpty() const { return size() == 0; }
    // True when the bytes are left in the store.
    bool isInStore() const { return m_stored != nullptr; }
    // The same bytes, left in `store` as representation `place` of `clip` (a body
    // already in a store keeps its digest; a held one is digested).
    RepresentationBody inStoreAs(std::shared_ptr<const StoredBodies> store, const QUuid &clip, int place) const;
    // True when the body was made as the UTF-8 of the clip's text (see utf8Of).
    bool isHeldAsText() const { return m_heldAsText; }
    // True when the bytes are exactly text.toUtf8().
    bool isUtf8Of(const ClipText &text) const;

    // Equal bytes; a body in the store is compared by its digest, never read.
    friend bool operator==(const RepresentationBody &a, const RepresentationBody &b);
    friend bool operator==(const RepresentationBody &a, const QByteArray &b)
    {
        return a.size() == b.size() && (a.m_stored ? a.m_stored->digest == bodyDigest(b) : a.m_bytes == b);
    }

private:
    struct Stored {
        std::shared_ptr<const StoredBodies> store;
        QUuid clip;
        int place = 0;
        qsizetype size = 0;
        BodyDigest digest{};
    };
    QByteArray m_bytes;
    std::shared_ptr<const Stored> m_stored;
    bool m_heldAsText = false;
};

// One pasteboard flavour of a clip.
struct Representation {
    QString type;
    RepresentationBody data;
    int item = 0;

    friend bool operator==(const Representation &, const Representation &) = default;
};

// One line found by text recognition; bounds are normalised to the image with
// the origin at the lower left.
struct RecognizedTextBlock {
    QString text;
    float confidence = 0;
    QRectF bounds;

    friend bool operator==(const RecognizedTextBlock &a, const RecognizedTextBlock &b)
    {
        return a.text == b.text && a.confidence == b.confidence && a.bounds.x() == b.bounds.x()
            && a.bounds.y() == b.bounds.y() && a.bounds.width() == b.bounds.width()
            && a.bounds.height() == b.bounds.height();
    }
};

// The default folder of templates.
inline const QString defaultFolder = QStringLiteral("未分類");

// The one record for every history item and template.
struct Clip {
    QUuid id;
    Timestamp createdAt;
    Timestamp usedAt;
    ClipKind kind = ClipKind::text;
    // Held as UTF-8; `text.toString()` (or the conversion) makes a QString, `title()`
    // and `text.prefix()` convert only the start.
    ClipText text;
    QList<Representation> representations;
    QString source;
    bool isTemplate = false;
    QString name;
    QString folder = defaultFolder;
    QStringList tags;
    std::optional<QByteArray> originImage;
    std::optional<ClipOrigin> origin;
    std::optional<QList<RecognizedTextBlock>> recognizedBlocks;

    // Building.
    static Clip make(ClipKind kind, const ClipText &text, QList<Representation> representations, const QString &source);
    static Clip fromText(const QString &text, const QString &source);
    Clip asTemplate(const QString &templateName, const QString &templateFolder, const QStringList &templateTags) const;
    static bool isHex(const QString &string);
    static bool isWebURL(const QString &string);

    // JSON form (keys are the field names; optional fields omitted when absent).
    QJsonObject toJson() const;
    static Result<Clip> fromJson(const QJsonObject &object);
    // The same reading over an object of a parsed JsonSpan document: the clip when
    // fromJson would give it, nothing for anything it does not take (the caller
    // then reads the bytes with QJsonDocument and fromJson, which names the fault).
    // With `bodies`, the bodies that leavesInStore() are made straight as left in
    // that store, never held (as leaveBodiesInStore would leave them).
    static std::optional<Clip> fromJsonSpan(const JsonSpan &document, int object,
                                            const std::shared_ptr<const StoredBodies> &bodies = nullptr);
    // The JSON object as compact bytes with sorted keys (the one shared encoder).
    QByteArray encoded() const;
    // Reads encoded bytes: JsonSpan first, QJsonDocument and fromJson for what it does not take.
    static Result<Clip> decode(const QByteArray &json);
    // The general reading decode falls back to (QJsonDocument, then fromJson); the
    // fast reader must agree with it on every input.
    static Result<Clip> decodeDocument(const QByteArray &json);

    // Derived values; pure functions of the clip.
    QString title() const;
    // The text a person sees for the clip: its text; when that is empty, the
    // bytes of its plain-text flavours decoded as UTF-8 with replacement
    // characters (a copy that was not valid UTF-8), else the text of its first
    // HTML flavour (an HTML-only copy); empty for a clip with neither. The clip
    // itself is not changed. `sourceLimit` (when not negative) bounds the
    // bytes read of each flavour: a title needs only the start.
    QString shownText(qsizetype sourceLimit = -1) const;
    qint64 byteCount() const;
    bool isEmptyTemplate() const;
    // The bytes of the clip's picture (its first PNG or TIFF flavour, else its
    // origin image), read from the store when they are left there; nothing
    // without a picture or when they cannot be read.
    std::optional<QByteArray> imageData() const;
    // Whether the clip has a picture, and its size in bytes, without reading it.
    bool hasImage() const { return imageBytes() >= 0; }
    qsizetype imageBytes() const; // -1 without a picture
    QString fingerprint() const;
    bool matches(const QString &query) const;
    bool isSVG() const;
    bool isPDF() const;
    QString displayTitle() const;
    QString displaySymbol() const;
    QString displayKind() const;

    // Shares the text's bytes with each plain-text body that is exactly the UTF-8
    // of the text (see RepresentationBody); the bytes the clip gives are unchanged.
    void shareTextBodies();
    // Leaves each large picture or document body in `store`, which holds this
    // clip's record as it is now (at most a digest of each stays in memory).
    void leaveBodiesInStore(const std::shared_ptr<const StoredBodies> &store);
    // Whether any body is left in a store.
    bool hasBodiesInStore() const;
    // A copy holding every body in memory (those left in a store read back);
    // the error of the first that cannot be read.
    Result<Clip> holdingBodies() const;
    // Bodies of these types and at least this size are left in the store.
    static constexpr qsizetype storedBodyMinimum = qsizetype(64) << 10;
    // True when a body of `type` and `size` bytes is left in the store.
    static bool leavesInStore(const QString &type, qsizetype size);

    friend bool operator==(const Clip &, const Clip &) = default;
};

// The error of a clip that fails to decode.
Error clipDecodeError(const QString &detail);

} // namespace ostrel

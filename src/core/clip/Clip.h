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

// The bytes of one representation. A plain-text body that is exactly the UTF-8
// of the clip's text shares the text's bytes (no second copy). Immutable once
// made, so copies can be read on any thread.
class RepresentationBody {
public:
    RepresentationBody() = default;
    RepresentationBody(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    RepresentationBody(const char *bytes) : RepresentationBody(QByteArray(bytes)) {}
    // The body whose bytes are text.toUtf8(), sharing the text's bytes.
    static RepresentationBody utf8Of(const ClipText &text);

    const QByteArray &bytes() const { return m_bytes; }
    operator QByteArray() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    // True when the body was made as the UTF-8 of the clip's text (see utf8Of).
    bool isHeldAsText() const { return m_heldAsText; }
    // True when the bytes are exactly text.toUtf8().
    bool isUtf8Of(const ClipText &text) const;

    friend bool operator==(const RepresentationBody &a, const RepresentationBody &b)
    {
        return a.m_bytes.size() == b.m_bytes.size()
            && (a.m_bytes.constData() == b.m_bytes.constData() || a.m_bytes == b.m_bytes);
    }
    friend bool operator==(const RepresentationBody &a, const QByteArray &b) { return a.m_bytes == b; }

private:
    QByteArray m_bytes;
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
    static std::optional<Clip> fromJsonSpan(const JsonSpan &document, int object);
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
    std::optional<QByteArray> imageData() const;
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

    friend bool operator==(const Clip &, const Clip &) = default;
};

// The error of a clip that fails to decode.
Error clipDecodeError(const QString &detail);

} // namespace ostrel

#pragma once

#include "core/pasteboard/Pasteboard.h"
#include "platform/pasteboard/PasteboardSnapshot.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>

#include <memory>
#include <optional>

class QMimeData;

namespace ostrel {

// The one translation between stored pasteboard type identifiers and the
// MIME types (X11 selection targets) of the desktop clipboard.
//
// Reading, identifier <- targets in order of preference:
//   public.utf8-plain-text  text/plain;charset=utf-8, UTF8_STRING, text/plain, STRING (Latin-1)
//   public.rtf              text/rtf, application/rtf, text/richtext
//   public.html             text/html (UTF-16 with a byte-order mark becomes UTF-8)
//   public.png / public.tiff / public.svg-image   image/png / image/tiff / image/svg+xml
//   public.file-url, public.url   text/uri-list: one item per URI, in order; file: URIs
//                           are file URLs, every other URI a link. Item 0 also holds
//                           every other flavour. Without a uri-list, a link comes
//                           from text/x-moz-url (UTF-16 "url\ntitle": its first line).
//   com.adobe.pdf           application/pdf (listed, not fetched: nothing reads it)
//   com.lumenfold.Ostrel.copy   application/x-ostrel-copy (the application's marker)
//   the skip markers        application/x-nspasteboard-concealed-type,
//                           application/x-nspasteboard-transient-type,
//                           application/x-nspasteboard-auto-generated-type,
//                           application/x-onepassword, and the identifiers themselves
//   org.nspasteboard.ConcealedType  also x-kde-passwordManagerHint holding "secret"
//                           (how Linux password managers mark secrets)
// Writing: the same names; plain text also as text/plain (Qt adds UTF8_STRING,
// STRING and TEXT), and HTML without plain text also as text/plain holding
// the HTML's text (HtmlText), since most X11 applications read only text; all URLs of all items as one text/uri-list
// (Qt adds text/x-moz-url of its first URI); file URLs also as x-special/gnome-copied-files, which file managers paste.
// The desktop has one item, so the items are merged: plain texts joined by "\n", every other type from the first item
// that has it.
class PasteboardMimeTable {
public:
    static const QByteArray passwordHintTarget; // "x-kde-passwordManagerHint"
    static const QByteArray secretHintValue; // "secret"
    static const QByteArray markerTarget; // "application/x-ostrel-copy"
    static const QByteArray uriListTarget; // "text/uri-list"
    static constexpr qsizetype hintMaxBytes = 256;

    // The targets worth fetching from those a clipboard owner offers: the
    // password hint first when offered (it decides whether anything else may
    // be read), then the others in the order the reader reads them (plain
    // text, RTF, HTML, images, URLs).
    static QByteArrayList fetchPlan(const QByteArrayList &offered);

    // What a fetch brought back for one target.
    struct Fetched {
        QByteArray data;
        bool withheld = false; // over the size budget, not fetched
    };

    // Concealed copies (passwords): nothing of them but their markers is ever
    // read. The offered targets alone conceal a copy that offers
    // application/x-nspasteboard-concealed-type or application/x-onepassword
    // (or their identifiers); the password hint conceals it when it holds
    // "secret" or could not be read (`hint` absent or withheld).
    static bool concealedByTargets(const QByteArrayList &offered);
    static bool hintConceals(const std::optional<Fetched> &hint);
    // The snapshot of a concealed copy: the markers of the offered targets and
    // org.nspasteboard.ConcealedType, no items.
    static PasteboardSnapshot concealedSnapshot(const QByteArrayList &offered);

    // The snapshot of the offered targets and the fetched data.
    static PasteboardSnapshot snapshot(const QByteArrayList &offered, const QHash<QByteArray, Fetched> &fetched);

    // The same snapshot for items written by the application itself.
    static PasteboardSnapshot snapshot(const QList<PasteboardItem> &items);

    // The MIME data that offers `items` on the desktop clipboard.
    static std::unique_ptr<QMimeData> mimeData(const QList<PasteboardItem> &items);
};

} // namespace ostrel

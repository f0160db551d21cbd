/*
 * Translates both ways between the desktop clipboard's MIME targets and the stored type
 * identifiers. On reading, fetchPlan picks the targets worth fetching from what an owner offers.
 * The caller fetches them, and snapshot() turns the bytes into item 0 plus one more item for each
 * extra URI. concealedByTargets, hintConceals and concealedSnapshot let the caller stop before
 * reading any data. On writing, mimeData() merges all items into the single item the desktop
 * holds. The static readRules and markerTargets tables serve both directions, so their order
 * decides which target is preferred and the order in which types are listed.
 */
#include "platform/pasteboard/PasteboardMimeTable.h"

#include "core/clip/HtmlText.h"
#include "core/pasteboard/PasteboardReader.h"

#include <QMimeData>
#include <QStringDecoder>

namespace ostrel {

const QByteArray PasteboardMimeTable::passwordHintTarget = QByteArrayLiteral("x-kde-passwordManagerHint");
const QByteArray PasteboardMimeTable::secretHintValue = QByteArrayLiteral("secret");
const QByteArray PasteboardMimeTable::markerTarget = QByteArrayLiteral("application/x-ostrel-copy");
const QByteArray PasteboardMimeTable::uriListTarget = QByteArrayLiteral("text/uri-list");

namespace {

const QByteArray mozUrlTarget = QByteArrayLiteral("text/x-moz-url");
const QByteArray latin1Target = QByteArrayLiteral("STRING");
const QByteArray htmlTarget = QByteArrayLiteral("text/html");
const QByteArray pdfTarget = QByteArrayLiteral("application/pdf");
const QByteArray gnomeFilesTarget = QByteArrayLiteral("x-special/gnome-copied-files");
const QString svgMime = QStringLiteral("image/svg+xml");

// One stored identifier and the targets that can supply it. The first offered target in `targets`
// wins, so fetchPlan and snapshot each take at most one target per identifier.
struct ReadRule {
    QString type;
    QByteArrayList targets; // by preference
};

// In the order the reader reads them.
const QList<ReadRule> &readRules()
{
    // A function-local static, built once on the first call and shared by fetchPlan and snapshot.
    static const QList<ReadRule> rules{
        {PasteboardType::string, {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", latin1Target}},
        {PasteboardType::rtf, {"text/rtf", "application/rtf", "text/richtext"}},
        {PasteboardType::html, {htmlTarget}},
        {PasteboardType::png, {"image/png"}},
        {PasteboardType::tiff, {"image/tiff"}},
        {PasteboardType::svg, {svgMime.toLatin1()}},
    };
    return rules;
}

// The skip markers and the application's marker: MIME name -> identifier.
const QList<QPair<QByteArray, QString>> &markerTargets()
{
    // The four skip-marker identifiers are taken from the reader's forbidden() list by position,
    // so that list must hold at least four entries in this order; markerTarget maps to the
    // application's own marker identifier.
    static const QStringList &forbidden = PasteboardReader::forbidden();
    static const QList<QPair<QByteArray, QString>> table{
        {"application/x-nspasteboard-concealed-type", forbidden.at(0)},
        {"application/x-nspasteboard-transient-type", forbidden.at(1)},
        {"application/x-nspasteboard-auto-generated-type", forbidden.at(2)},
        {"application/x-onepassword", forbidden.at(3)},
        {PasteboardMimeTable::markerTarget, PasteboardType::marker},
    };
    return table;
}

// The MIME name the application writes for a stored identifier that has no
// special handling.
QByteArray writeTarget(const QString &type)
{
    // Identifiers with a known MIME name map to it, and svg also accepts its MIME name as an
    // identifier. Markers map back through markerTargets. Any other identifier is written under
    // its own UTF-8 bytes, e.g. a stored "text/x-foo" goes out as target text/x-foo.
    if (type == PasteboardType::rtf)
        return "text/rtf";
    if (type == PasteboardType::html)
        return htmlTarget;
    if (type == PasteboardType::png)
        return "image/png";
    if (type == PasteboardType::tiff)
        return "image/tiff";
    if (type == PasteboardType::svg || type == svgMime)
        return svgMime.toLatin1();
    if (type == PasteboardType::pdf)
        return pdfTarget;
    for (const auto &[target, identifier] : markerTargets()) {
        if (identifier == type)
            return target;
    }
    return type.toUtf8();
}

// A big-endian byte-order mark switches the decoder, and a little-endian one is only dropped; data
// without a mark is decoded as little-endian.
QByteArray utf16ToUtf8(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    QByteArray body = data;
    if (body.startsWith("\xFE\xFF")) {
        decoder = QStringDecoder(QStringDecoder::Utf16BE);
        body.remove(0, 2);
    } else if (body.startsWith("\xFF\xFE")) {
        body.remove(0, 2);
    }
    return QString(decoder.decode(body)).toUtf8();
}

QByteArray translated(const QByteArray &target, const QByteArray &data)
{
    // Only two targets are rewritten: Latin-1 STRING becomes UTF-8, and HTML that starts with a
    // UTF-16 byte-order mark is decoded. Every other target's bytes pass through unchanged, so
    // HTML already in UTF-8 is never touched.
    if (target == latin1Target)
        return QString::fromLatin1(data).toUtf8();
    if (target == htmlTarget && (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")))
        return utf16ToUtf8(data);
    return data;
}

QString urlType(const QByteArray &uri)
{
    return uri.left(5).toLower() == "file:" ? PasteboardType::fileURL : PasteboardType::url;
}

// Keeps the list in first-seen order without duplicates.
void appendOnce(QStringList &types, const QString &type)
{
    if (!types.contains(type))
        types.append(type);
}

// The skip markers and the application's marker among the offered targets, as identifiers.
QStringList markerTypes(const QByteArrayList &offered)
{
    // A target matches either its MIME name or the identifier spelled as a target, so an owner
    // that offers both yields the identifier once.
    QStringList markers;
    for (const QByteArray &target : offered) {
        for (const auto &[name, identifier] : markerTargets()) {
            if (target == name || target == identifier.toUtf8())
                appendOnce(markers, identifier);
        }
    }
    return markers;
}

} // namespace

QByteArrayList PasteboardMimeTable::fetchPlan(const QByteArrayList &offered)
{
    QByteArrayList plan;
    if (offered.contains(passwordHintTarget))
        plan.append(passwordHintTarget);
    for (const ReadRule &rule : readRules()) {
        for (const QByteArray &target : rule.targets) {
            if (offered.contains(target)) {
                plan.append(target);
                // Only the first offered target of each rule is planned, e.g. an owner offering
                // both UTF8_STRING and STRING gets only UTF8_STRING asked for.
                break;
            }
        }
    }
    // A uri-list rules out the moz URL target, the same preference snapshot() applies.
    if (offered.contains(uriListTarget))
        plan.append(uriListTarget);
    else if (offered.contains(mozUrlTarget))
        plan.append(mozUrlTarget);
    return plan;
}

bool PasteboardMimeTable::concealedByTargets(const QByteArrayList &offered)
{
    const QStringList &forbidden = PasteboardReader::forbidden();
    const QStringList concealing{forbidden.at(0), forbidden.at(3)}; // concealed type, password manager's type
    for (const QByteArray &target : offered) {
        for (const auto &[name, identifier] : markerTargets()) {
            if (concealing.contains(identifier) && (target == name || target == identifier.toUtf8()))
                return true;
        }
    }
    return false;
}

bool PasteboardMimeTable::hintConceals(const std::optional<Fetched> &hint)
{
    // A hint that could not be read counts as a secret.
    return !hint || hint->withheld || hint->data.trimmed() == secretHintValue;
}

PasteboardSnapshot PasteboardMimeTable::concealedSnapshot(const QByteArrayList &offered)
{
    PasteboardSnapshot snapshot;
    snapshot.boardTypes = markerTypes(offered);
    // The concealed identifier is added even when only the other concealing marker or the hint
    // caused the concealment, so readers see the copy as concealed; the snapshot has no items.
    appendOnce(snapshot.boardTypes, PasteboardReader::forbidden().at(0));
    return snapshot;
}

PasteboardSnapshot PasteboardMimeTable::snapshot(const QByteArrayList &offered,
                                                 const QHash<QByteArray, Fetched> &fetched)
{
    PasteboardSnapshot snapshot;
    QStringList markers = markerTypes(offered);
    // The hint is consulted only when offered. If it was offered but is missing from `fetched`
    // (refused), hintConceals gets nullopt and the copy is marked concealed.
    if (offered.contains(passwordHintTarget)) {
        const auto hint = fetched.constFind(passwordHintTarget);
        if (hintConceals(hint == fetched.constEnd() ? std::nullopt : std::optional<Fetched>(*hint)))
            appendOnce(markers, PasteboardReader::forbidden().at(0));
    }

    PasteboardSnapshot::Item first;
    QList<PasteboardSnapshot::Item> more;
    for (const ReadRule &rule : readRules()) {
        for (const QByteArray &target : rule.targets) {
            const auto found = fetched.constFind(target);
            // A target counts only if it was both offered and fetched; otherwise the loop moves on
            // to the rule's next target.
            if (!offered.contains(target) || found == fetched.constEnd())
                continue;
            appendOnce(first.types, rule.type);
            // A withheld target still lists the identifier on item 0, with no data.
            if (found->withheld)
                first.withheld.insert(rule.type);
            else
                first.data.insert(rule.type, translated(target, found->data));
            break;
        }
    }
    if (offered.contains(pdfTarget))
        appendOnce(first.types, PasteboardType::pdf); // listed only

    if (const auto uris = fetched.constFind(uriListTarget);
        uris != fetched.constEnd() && offered.contains(uriListTarget)) {
        if (uris->withheld) {
            appendOnce(first.types, PasteboardType::fileURL);
            first.withheld.insert(PasteboardType::fileURL);
        } else {
            int index = 0;
            for (QByteArray line : uris->data.split('\n')) {
                line = line.trimmed();
                if (line.isEmpty() || line.startsWith('#'))
                    continue;
                const QString type = urlType(line);
                if (index == 0) {
                    appendOnce(first.types, type);
                    first.data.insert(type, line);
                } else {
                    PasteboardSnapshot::Item item;
                    item.types.append(type);
                    item.data.insert(type, line);
                    more.append(std::move(item));
                }
                ++index;
            }
        }
    } else if (const auto moz = fetched.constFind(mozUrlTarget);
               moz != fetched.constEnd() && offered.contains(mozUrlTarget)) {
        if (moz->withheld) {
            appendOnce(first.types, PasteboardType::url);
            first.withheld.insert(PasteboardType::url);
        } else {
            // Only the first line is kept, so the title after the newline is dropped; without a
            // byte-order mark the data is decoded as little-endian UTF-16.
            const QByteArray url = utf16ToUtf8(moz->data).split('\n').constFirst().trimmed();
            if (!url.isEmpty()) {
                const QString type = urlType(url);
                appendOnce(first.types, type);
                first.data.insert(type, url);
            }
        }
    }

    // A copy with no recognised types gets no items at all, though markers may still fill
    // boardTypes.
    if (!first.types.isEmpty() || !more.isEmpty()) {
        snapshot.items.append(std::move(first));
        snapshot.items.append(std::move(more));
    }
    // boardTypes lists the markers first, then each item's types in item order, without
    // duplicates.
    snapshot.boardTypes = markers;
    for (const PasteboardSnapshot::Item &item : std::as_const(snapshot.items)) {
        for (const QString &type : item.types)
            appendOnce(snapshot.boardTypes, type);
    }
    return snapshot;
}

PasteboardSnapshot PasteboardMimeTable::snapshot(const QList<PasteboardItem> &items)
{
    PasteboardSnapshot snapshot;
    for (const PasteboardItem &flavours : items) {
        PasteboardSnapshot::Item item;
        for (const PasteboardFlavour &flavour : flavours) {
            // Within one item, a repeated flavour type keeps its first data; across items a type
            // may repeat, but boardTypes lists it once.
            if (item.data.contains(flavour.type))
                continue;
            item.types.append(flavour.type);
            item.data.insert(flavour.type, flavour.data);
            appendOnce(snapshot.boardTypes, flavour.type);
        }
        snapshot.items.append(std::move(item));
    }
    return snapshot;
}

std::unique_ptr<QMimeData> PasteboardMimeTable::mimeData(const QList<PasteboardItem> &items)
{
    auto mime = std::make_unique<QMimeData>();
    QByteArrayList texts;
    QByteArrayList uris;
    QByteArrayList fileUris;
    QHash<QByteArray, QByteArray> others;
    QByteArrayList order;
    // Plain texts and URLs are gathered from every item. Each other type keeps the data of the
    // first item that has it, in first-seen order. Marker flavours are skipped here, and one
    // marker is written at the end.
    for (const PasteboardItem &item : items) {
        for (const PasteboardFlavour &flavour : item) {
            if (flavour.type == PasteboardType::string) {
                texts.append(flavour.data);
            } else if (flavour.type == PasteboardType::url || flavour.type == PasteboardType::fileURL) {
                const QByteArray uri = flavour.data.trimmed();
                // A URL that is blank, or spans several lines after trimming, is skipped so it
                // cannot add lines to the uri-list.
                if (uri.isEmpty() || uri.contains('\n'))
                    continue;
                uris.append(uri);
                if (flavour.type == PasteboardType::fileURL)
                    fileUris.append(uri);
            } else if (flavour.type != PasteboardType::marker) {
                const QByteArray target = writeTarget(flavour.type);
                if (!others.contains(target)) {
                    others.insert(target, flavour.data);
                    order.append(target);
                }
            }
        }
    }
    // HTML without plain text (a copy that carried only HTML) also answers the
    // text targets, with the HTML's text, as browsers offer both: most X11
    // applications read only text. The items themselves stay as they are.
    if (texts.isEmpty() && others.contains(htmlTarget)) {
        const QString converted = HtmlText::plainText(others.value(htmlTarget));
        if (!converted.isEmpty())
            texts.append(converted.toUtf8());
    }
    if (!texts.isEmpty()) {
        // Texts are joined by "\n": items holding "a" and "b" give "a\nb" under both text targets.
        const QByteArray text = texts.join('\n');
        mime->setData(QStringLiteral("text/plain;charset=utf-8"), text);
        mime->setData(QStringLiteral("text/plain"), text);
    }
    for (const QByteArray &target : std::as_const(order))
        mime->setData(QString::fromUtf8(target), others.value(target));
    if (!uris.isEmpty())
        mime->setData(QString::fromLatin1(uriListTarget), uris.join("\r\n") + "\r\n");
    if (!fileUris.isEmpty())
        mime->setData(QString::fromLatin1(gnomeFilesTarget), "copy\n" + fileUris.join('\n'));
    // Written on every call, even with no items, so reading the board back always finds the
    // application's marker.
    mime->setData(QString::fromLatin1(markerTarget), pasteboardMarkerValue);
    return mime;
}

} // namespace ostrel

/*
 * Turns one agent request, a JSON object of at most maxMessage bytes, into a reply object and, for
 * operations that edit, new template and folder lists. evaluate checks the size, parses strictly,
 * requires a known "operation" and only that operation's members, then keeps only template clips
 * and resolves the folder list with FolderOrder. Evaluation works on its own copies of both lists,
 * and edits them only in create, update, delete and folder-create. Only those four return both
 * lists through changed(); every other path leaves them nullopt. A successful reply is then
 * stamped with "ok": true and "protocol": 1.
 */
#include "core/agent/TemplateAgentProtocol.h"

#include "core/clip/FolderOrder.h"
#include "core/common/StrictJsonReader.h"
#include "core/common/Text.h"
#include "core/common/Uuid.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

using Failure = TemplateAgentProtocol::Failure;
using P = TemplateAgentProtocol;

// Wraps P::error so each validation step can return a bare failure code as the unexpected value of
// any Result.
std::unexpected<Error> failWith(Failure failure) { return fail(P::error(failure)); }

const QStringList &operationNames()
{
    // Built once on first use; evaluate rejects any other name as unsupportedOperation before it
    // looks at the request's other members.
    static const QStringList names{QStringLiteral("status"), QStringLiteral("folders"),      QStringLiteral("list"),
                                   QStringLiteral("get"),    QStringLiteral("create"),       QStringLiteral("update"),
                                   QStringLiteral("delete"), QStringLiteral("folder-create")};
    return names;
}

// Members a request may carry besides "operation". Status and folders allow none, so any extra key
// makes them invalidRequest.
QStringList allowedMembers(const QString &operation)
{
    if (operation == QLatin1String("list"))
        return {QStringLiteral("offset")};
    if (operation == QLatin1String("get"))
        return {QStringLiteral("id")};
    if (operation == QLatin1String("create"))
        return {QStringLiteral("title"), QStringLiteral("text"), QStringLiteral("folder")};
    if (operation == QLatin1String("update"))
        return {QStringLiteral("id"), QStringLiteral("version"), QStringLiteral("title"), QStringLiteral("text"),
                QStringLiteral("folder")};
    if (operation == QLatin1String("delete"))
        return {QStringLiteral("id"), QStringLiteral("version")};
    if (operation == QLatin1String("folder-create"))
        return {QStringLiteral("folder")};
    return {};
}

bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

// Only these kinds can be read or rewritten as text: get and update refuse other kinds with
// unsupportedTemplate, while delete removes a template of any kind.
bool readable(ClipKind kind) { return kind == ClipKind::text || kind == ClipKind::url || kind == ClipKind::color; }

class Evaluation {
public:
    // Owns copies of the template and folder lists, so an operation that fails part way, such as
    // folder-create passing the folder limit, leaves the caller's lists untouched.
    Evaluation(const QJsonObject &requestObject, QList<Clip> existingTemplates, QStringList existingFolders)
        : request(requestObject), templates(std::move(existingTemplates)), folders(std::move(existingFolders))
    {}

    Result<P::Change> run(const QString &operation)
    {
        // The advertised operation list leaves out "status" itself.
        if (operation == QLatin1String("status")) {
            QJsonObject reply;
            reply.insert(QStringLiteral("scope"), QStringLiteral("templates-only"));
            reply.insert(QStringLiteral("operations"),
                         QJsonArray{QStringLiteral("folders"), QStringLiteral("folder-create"), QStringLiteral("list"),
                                    QStringLiteral("get"), QStringLiteral("create"), QStringLiteral("update"),
                                    QStringLiteral("delete")});
            return P::Change{reply, std::nullopt, std::nullopt};
        }
        if (operation == QLatin1String("folders"))
            return P::Change{QJsonObject{{QStringLiteral("folders"), QJsonArray::fromStringList(folders)}},
                             std::nullopt, std::nullopt};
        if (operation == QLatin1String("list"))
            return list();
        if (operation == QLatin1String("get"))
            return get();
        if (operation == QLatin1String("create"))
            return create();
        if (operation == QLatin1String("update"))
            return update();
        if (operation == QLatin1String("delete"))
            return remove();
        // Only folder-create can reach this line, because evaluate has already rejected every name
        // outside operationNames.
        return folderCreate();
    }

private:
    QJsonObject request;
    QList<Clip> templates;
    QStringList folders;

    // A missing or non-string member, more than max UTF-8 bytes, a NUL character, or (unless empty
    // is true) only whitespace gives invalidRequest. The limit counts bytes, so "é" uses two.
    Result<QString> field(const QString &name, qsizetype max, bool empty) const
    {
        const QJsonValue value = request.value(name);
        if (!value.isString())
            return failWith(Failure::invalidRequest);
        const QString text = value.toString();
        if (text.toUtf8().size() > max || (!empty && isBlank(text)) || text.contains(QChar(u'\0')))
            return failWith(Failure::invalidRequest);
        return text;
    }

    Result<QString> folder() const
    {
        auto value = field(QStringLiteral("folder"), P::maxFolderBytes, false);
        if (!value)
            return value;
        // An empty part comes from a leading, trailing or doubled slash, so "/a", "a/" and "a//b"
        // are invalidFolder. So are "." or "..", parts with edge whitespace or line breaks, and
        // too many or too long parts.
        const QStringList parts = value->split(QLatin1Char('/'));
        if (parts.size() > P::maxFolderParts)
            return failWith(Failure::invalidFolder);
        for (const QString &part : parts) {
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
                || part.toUtf8().size() > P::maxFolderPartBytes || part.trimmed() != part
                || std::any_of(part.begin(), part.end(), text::isLineBreak))
                return failWith(Failure::invalidFolder);
        }
        return value;
    }

    // A missing or malformed id is invalidRequest; a well-formed id that no template has is
    // notFound. The first match's index is returned.
    Result<qsizetype> selectedIndex() const
    {
        const QJsonValue value = request.value(QStringLiteral("id"));
        if (!value.isString())
            return failWith(Failure::invalidRequest);
        const auto id = P::parseId(value.toString());
        if (!id)
            return failWith(Failure::invalidRequest);
        for (qsizetype i = 0; i < templates.size(); ++i)
            if (templates[i].id == *id)
                return i;
        return failWith(Failure::notFound);
    }

    // The request must echo the version the client last read. Because version() hashes the stored
    // clip's whole encoding, any edit since then gives conflict.
    Result<void> checkVersion(const Clip &stored) const
    {
        auto version = field(QStringLiteral("version"), P::maxVersionBytes, false);
        if (!version)
            return fail(version.error());
        if (*version != P::version(stored))
            return failWith(Failure::conflict);
        return {};
    }

    static QJsonObject summary(const Clip &clip)
    {
        return QJsonObject{{QStringLiteral("id"), uuid::text(clip.id)},
                           {QStringLiteral("title"), clip.title()},
                           {QStringLiteral("folder"), clip.folder},
                           {QStringLiteral("kind"), ClipKinds::rawValue(clip.kind)},
                           {QStringLiteral("version"), P::version(clip)}};
    }

    // Returning both lists marks the result as a change; read-only operations pass nullopt for
    // both.
    P::Change changed(QJsonObject reply) const { return P::Change{std::move(reply), templates, folders}; }

    Result<P::Change> list() const
    {
        const qsizetype count = templates.size();
        qsizetype offset = 0;
        if (request.contains(QStringLiteral("offset"))) {
            const QJsonValue value = request.value(QStringLiteral("offset"));
            if (!value.isDouble())
                return failWith(Failure::invalidRequest);
            const double number = value.toDouble();
            // The offset must be a whole number from 0 to count; offset equal to count is allowed
            // and yields an empty page.
            if (!std::isfinite(number) || number != std::floor(number) || number < 0
                || number > static_cast<double>(count))
                return failWith(Failure::invalidRequest);
            offset = static_cast<qsizetype>(number);
        }
        // Example: with 7 templates and offset 5, taken is 2 when pageSize is at least 2, next
        // becomes 7, equal to count, so nextOffset is null.
        const qsizetype taken = std::min(count - offset, P::pageSize);
        QJsonArray page;
        for (qsizetype i = offset; i < offset + taken; ++i)
            page.append(summary(templates[i]));
        const qsizetype next = offset + taken;
        return P::Change{QJsonObject{{QStringLiteral("templates"), page},
                                     {QStringLiteral("nextOffset"),
                                      next < count ? QJsonValue(static_cast<double>(next)) : QJsonValue()}},
                         std::nullopt, std::nullopt};
    }

    Result<P::Change> get() const
    {
        auto index = selectedIndex();
        if (!index)
            return fail(index.error());
        const Clip &clip = templates[*index];
        if (!readable(clip.kind))
            return failWith(Failure::unsupportedTemplate);
        // A stored text longer than maxTextBytes is refused as limitExceeded rather than sent in
        // part.
        if (clip.text.utf8Size() > P::maxTextBytes)
            return failWith(Failure::limitExceeded);
        QJsonObject item = summary(clip);
        item.insert(QStringLiteral("text"), clip.text.toString());
        return P::Change{QJsonObject{{QStringLiteral("template"), item}}, std::nullopt, std::nullopt};
    }

    // Title, text and folder as create and update read them, as a new template clip.
    Result<Clip> draft() const
    {
        auto title = field(QStringLiteral("title"), P::maxTitleBytes, false);
        if (!title)
            return fail(title.error());
        auto text = field(QStringLiteral("text"), P::maxTextBytes, true);
        if (!text)
            return fail(text.error());
        auto path = folder();
        if (!path)
            return fail(path.error());
        // The folder must already exist; create and update never add folders, so a client calls
        // folder-create first.
        if (!folders.contains(*path))
            return failWith(Failure::invalidFolder);
        // The new clip gets fresh identity from fromText; update then replaces the id, creation
        // time and tags with the stored clip's.
        Clip clip = Clip::fromText(*text, P::templateSource);
        clip.isTemplate = true;
        clip.name = *title;
        clip.folder = *path;
        return clip;
    }

    Result<P::Change> create()
    {
        auto clip = draft();
        if (!clip)
            return fail(clip.error());
        // The limit is checked after draft, so a malformed request still reports its own failure
        // when the list is full.
        if (templates.size() >= P::maxTemplates)
            return failWith(Failure::limitExceeded);
        templates.append(*clip);
        return changed(QJsonObject{{QStringLiteral("template"), summary(*clip)}});
    }

    Result<P::Change> update()
    {
        // Checks run in this order: draft, id, version, kind. A bad title with an unknown id
        // therefore gives invalidRequest, not notFound.
        auto clip = draft();
        if (!clip)
            return fail(clip.error());
        auto index = selectedIndex();
        if (!index)
            return fail(index.error());
        const Clip &stored = templates[*index];
        if (auto version = checkVersion(stored); !version)
            return fail(version.error());
        if (!readable(stored.kind))
            return failWith(Failure::unsupportedTemplate);
        // Identity, creation time and tags come from the stored clip; title, text and folder come
        // from the request.
        clip->id = stored.id;
        clip->createdAt = stored.createdAt;
        clip->tags = stored.tags;
        templates[*index] = *clip;
        return changed(QJsonObject{{QStringLiteral("template"), summary(*clip)}});
    }

    Result<P::Change> remove()
    {
        auto index = selectedIndex();
        if (!index)
            return fail(index.error());
        // The version must match before removal, as in update, but the kind is not checked here.
        if (auto version = checkVersion(templates[*index]); !version)
            return fail(version.error());
        templates.removeAt(*index);
        // The empty object gets "ok" and "protocol" added by evaluate.
        return changed(QJsonObject{});
    }

    Result<P::Change> folderCreate()
    {
        auto path = folder();
        if (!path)
            return fail(path.error());
        // An existing path is allowed even when the list is full, making folder-create of a known
        // folder a no-op success.
        if (folders.size() >= P::maxFolders && !folders.contains(*path))
            return failWith(Failure::limitExceeded);
        const QStringList parts = path->split(QLatin1Char('/'));
        // Adds each missing ancestor in order: "a/b/c" appends "a", "a/b" and "a/b/c" when absent.
        // Ancestors can push the count past maxFolders even when the first check passed, which the
        // next check catches.
        for (qsizetype i = 1; i <= parts.size(); ++i) {
            const QString prefix = parts.mid(0, i).join(QLatin1Char('/'));
            if (!folders.contains(prefix))
                folders.append(prefix);
        }
        if (folders.size() > P::maxFolders)
            return failWith(Failure::limitExceeded);
        return changed(QJsonObject{{QStringLiteral("folder"), *path}});
    }
};

} // namespace

QString TemplateAgentProtocol::name(Failure failure)
{
    switch (failure) {
    case Failure::invalidRequest: return QStringLiteral("invalidRequest");
    case Failure::unsupportedOperation: return QStringLiteral("unsupportedOperation");
    case Failure::notFound: return QStringLiteral("notFound");
    case Failure::conflict: return QStringLiteral("conflict");
    case Failure::invalidFolder: return QStringLiteral("invalidFolder");
    case Failure::limitExceeded: return QStringLiteral("limitExceeded");
    case Failure::unsupportedTemplate: return QStringLiteral("unsupportedTemplate");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("invalidRequest");
}

Error TemplateAgentProtocol::error(Failure failure) { return Error{errorDomain, static_cast<int>(failure), QString()}; }

QString TemplateAgentProtocol::code(const Error &error)
{
    // Errors from other domains, such as StrictJsonReader parse failures, and out-of-range codes
    // all map to "invalidRequest".
    if (error.domain == errorDomain && error.code >= 0 && error.code <= static_cast<int>(Failure::unsupportedTemplate))
        return name(static_cast<Failure>(error.code));
    return name(Failure::invalidRequest);
}

QJsonObject TemplateAgentProtocol::failure(const QString &code)
{
    // The shape every failed reply takes, with the same protocol number evaluate adds on success.
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}, {QStringLiteral("protocol"), 1}};
}

QString TemplateAgentProtocol::version(const Clip &clip)
{
    // 64 lowercase hex characters of SHA-256 over clip.encoded(); equal encodings give equal
    // versions.
    return QString::fromLatin1(QCryptographicHash::hash(clip.encoded(), QCryptographicHash::Sha256).toHex());
}

std::optional<QUuid> TemplateAgentProtocol::parseId(const QString &text) { return uuid::parse(text); }

Result<TemplateAgentProtocol::Change> TemplateAgentProtocol::evaluate(const QByteArray &request,
                                                                      const QList<Clip> &clips,
                                                                      const QStringList &savedFolders)
{
    // Size is checked before parsing, so an oversized request is never parsed.
    if (request.size() > maxMessage)
        return failWith(Failure::invalidRequest);
    auto parsed = StrictJsonReader::parse(request);
    // A parse error keeps its own domain; code() later reports it as invalidRequest.
    if (!parsed)
        return fail(parsed.error());
    if (!parsed->isObject())
        return failWith(Failure::invalidRequest);
    const QJsonObject object = parsed->toObject();
    const QJsonValue operationValue = object.value(QStringLiteral("operation"));
    if (!operationValue.isString())
        return failWith(Failure::invalidRequest);
    const QString operation = operationValue.toString();
    if (!operationNames().contains(operation))
        return failWith(Failure::unsupportedOperation);
    const QStringList allowed = allowedMembers(operation);
    // Every key other than "operation" must be in the operation's allowed list, so a misspelled
    // member fails the whole request.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() != QLatin1String("operation") && !allowed.contains(it.key()))
            return failWith(Failure::invalidRequest);

    QList<Clip> templates;
    QStringList templateFolders;
    // Non-template clips are never passed to Evaluation, so no operation can read, edit or delete
    // them.
    for (const Clip &clip : clips) {
        if (clip.isTemplate) {
            templates.append(clip);
            templateFolders.append(clip.folder);
        }
    }
    // The folder list Evaluation sees combines the saved folders with those in use by templates.
    const QStringList folders = FolderOrder::resolve(savedFolders, templateFolders);

    auto change = Evaluation(object, std::move(templates), folders).run(operation);
    if (!change)
        return change;
    // These members are added only on success; failure replies are built separately with
    // failure().
    change->response.insert(QStringLiteral("ok"), true);
    change->response.insert(QStringLiteral("protocol"), 1);
    return change;
}

} // namespace ostrel

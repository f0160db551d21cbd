/*
 * Encodes and decodes drags of templates and folders. payload puts the value under a type-specific
 * MIME format and also as prefixed plain text; receive tries the item format, then the folder
 * format, then prefixed plain text, accepting UTF-8 only below maxBytes. Callbacks run queued on
 * the context object after the drop event returns, and only if the context still exists. receive
 * reports acceptance before the callback runs, whether or not the content later parses.
 */
#include "app/views/templates/TemplateDrag.h"

#include "core/diagnostics/DiagnosticLog.h"

#include <QMetaObject>
#include <QMimeData>
#include <QPointer>
#include <QStringDecoder>

namespace ostrel::TemplateDrag {

namespace {

// Runs `work` on the main thread once the current event is handled.
void later(QObject *context, std::function<void()> work)
{
    if (!context)
        return;
    // Queued, so the callback never runs inside the drop handler itself.
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

std::optional<QString> typedText(const QByteArray &data)
{
    // Empty data and data of maxBytes or more are refused.
    if (data.isEmpty() || data.size() >= maxBytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    // Invalid UTF-8 sets the decoder's error flag and the drop is dropped later.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString mimeType(Type type) { return type == Type::item ? itemMime : folderMime; }

QMimeData *payload(const QString &value, Type type)
{
    auto *mime = new QMimeData;
    mime->setData(mimeType(type), value.toUtf8());
    // The prefixed text lets a drop that carries only plain text still be recognised.
    mime->setText((type == Type::item ? itemPrefix : folderPrefix) + value);
    DiagnosticLog::record(
        QStringLiteral("templates.drag.started"),
        {{QStringLiteral("kind"), type == Type::item ? QStringLiteral("template") : QStringLiteral("folder")}});
    return mime;
}

std::optional<QUuid> parseId(const QString &text)
{
    // 36 characters is the hyphenated form without braces.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

bool receive(const QMimeData *mime, QObject *context, std::function<void(QUuid)> item,
             std::function<void(QString)> folder)
{
    if (!mime)
        return false;
    const QPointer<QObject> guard(context);
    if (mime->hasFormat(itemMime)) {
        // Read now, so the queued work holds its own copy of the decoded text.
        const std::optional<QString> text = typedText(mime->data(itemMime));
        later(context, [guard, text, item] {
            if (!guard || !text)
                return;
            DiagnosticLog::record(QStringLiteral("templates.drop.received"));
            if (const auto id = parseId(*text); id && item)
                item(*id);
        });
    } else if (folder && mime->hasFormat(folderMime)) {
        const std::optional<QString> text = typedText(mime->data(folderMime));
        later(context, [guard, text, folder] {
            if (!guard || !text)
                return;
            DiagnosticLog::record(QStringLiteral("templates.drop.received"));
            folder(*text);
        });
    } else if (mime->hasText()) {
        const QString text = mime->text();
        later(context, [guard, text, item, folder] {
            // The size limit is applied to the UTF-8 length of the plain text.
            if (!guard || text.toUtf8().size() >= maxBytes)
                return;
            if (text.startsWith(itemPrefix)) {
                if (const auto id = parseId(text.mid(itemPrefix.size())); id && item)
                    item(*id);
            } else if (text.startsWith(folderPrefix) && folder) {
                folder(text.mid(folderPrefix.size()));
            }
        });
    } else {
        // No known format: refused, and nothing is logged.
        return false;
    }
    DiagnosticLog::record(QStringLiteral("templates.drop.accepted"));
    return true;
}

} // namespace ostrel::TemplateDrag

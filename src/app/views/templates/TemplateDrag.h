#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;
class QObject;

namespace ostrel {

// What travels in a drag of a template row or a folder row on the template
// page, and how a drop is read back. A payload carries the value twice: as a
// private MIME type (the UTF-8 bytes of the template id or folder name) and as
// plain text with the prefix "Ostrel.item:" or "Ostrel.folder:". Drags stay in
// the application: another application receives only that id or name.
namespace TemplateDrag {

enum class Type { item, folder };

inline const QString itemMime = QStringLiteral("application/x-ostrel-template-id");
inline const QString folderMime = QStringLiteral("application/x-ostrel-folder-name");
inline const QString itemPrefix = QStringLiteral("Ostrel.item:");
inline const QString folderPrefix = QStringLiteral("Ostrel.folder:");
// Typed data of this many bytes or more, and plain text of more than this many
// bytes less one, are ignored.
inline constexpr qsizetype maxBytes = 4096;

QString mimeType(Type type);

// A new payload for `value` (logs "templates.drag.started").
QMimeData *payload(const QString &value, Type type);

// The template id of the standard 36-character form (either letter case), if valid.
std::optional<QUuid> parseId(const QString &text);

// Reads a drop: the template id first, then (with a folder handler) the folder
// name, then the prefixed plain text. The handlers run later on the main
// thread, after this returns, and only while `context` exists. True when the
// drop was taken on (its data may still turn out unusable); false when it
// carries nothing of these.
bool receive(const QMimeData *mime, QObject *context, std::function<void(QUuid)> item,
             std::function<void(QString)> folder);

} // namespace TemplateDrag
} // namespace ostrel

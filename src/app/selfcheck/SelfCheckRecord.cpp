/*
 * Serializes a record as indented JSON and writes it over any earlier file at the path. A failed
 * open, a short write or a failed flush becomes an error with the file's own error code and text.
 */
#include "app/selfcheck/SelfCheckRecord.h"

#include <QFile>
#include <QJsonDocument>

namespace ostrel::SelfCheckRecord {

QByteArray serialize(const QJsonObject &record)
{
    // A JSON object keeps its keys sorted, nested objects included.
    return QJsonDocument(record).toJson(QJsonDocument::Indented);
}

Result<void> write(const QString &path, const QJsonObject &record)
{
    const QByteArray bytes = serialize(record);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(Error{QStringLiteral("Ostrel.SelfCheck"), int(file.error()), file.errorString()});
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail(Error{QStringLiteral("Ostrel.SelfCheck"), int(file.error()), file.errorString()});
    return {};
}

} // namespace ostrel::SelfCheckRecord

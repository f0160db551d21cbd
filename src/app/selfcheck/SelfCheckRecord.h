#pragma once

#include "core/common/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace ostrel {

// The record files of the self-check ("agent-result.json", "result.json", ...):
// one JSON object each, pretty-printed with the keys in ascending order at every level.
namespace SelfCheckRecord {

// The bytes of a record (keys sorted at every level, indented, a final line feed).
QByteArray serialize(const QJsonObject &record);

// Writes the record to `path` with a plain write that creates the file or
// replaces an earlier one (never appends).
Result<void> write(const QString &path, const QJsonObject &record);

} // namespace SelfCheckRecord

} // namespace ostrel

#pragma once

#include "core/common/Error.h"

#include <QByteArray>
#include <QString>

namespace ostrel {

// Reads a file the user chose for an import without trusting what the name
// stands for: the path is opened without following a symbolic link and without
// blocking (a FIFO or device named like a file never stalls the caller), the
// opened descriptor must be a regular file, and at most `limit` + 1 bytes are read.
namespace RegularFile {

inline const QString errorDomain = QStringLiteral("Ostrel.File");
enum Code { unreadable = 1, notRegular = 2, tooLarge = 3 };

// The file's bytes, or an error in errorDomain: tooLarge when it holds more
// than `limit` bytes, notRegular for anything but a regular file (also a
// symbolic link), unreadable (with the system's reason) otherwise.
Result<QByteArray> read(const QString &path, qint64 limit);

} // namespace RegularFile
} // namespace ostrel

#pragma once

#include "core/common/Error.h"

#include <QString>
#include <QStringList>

namespace ostrel {

// Checks that a storage folder and its files belong to the current user alone
// before anything is read from them or written to them: symbolic links, hard
// links, other owners and entries swapped between check and open are refused;
// permissions are narrowed to owner-only on the verified descriptor. Nothing is
// deleted, moved or repaired.
namespace PrivateStorage {

enum class Failure { unsafePath, inaccessible };

inline const QString domain = QStringLiteral("Ostrel.PrivateStorage");
// The error value of a failure (codes 1 and 2, in the order above).
Error error(Failure failure);
// The error of a folder that could not be created (domain "Ostrel.FileSystem", code errno).
Error creationError(int errorNumber);

// The store files of the vault folder, in the order they are verified.
const QStringList &vaultFileNames();

// Creates the folder (and missing parents) with mode 0700 if absent, verifies
// that it is a real folder owned by the effective user, and narrows it to 0700.
Result<void> directory(const QString &path);
// Verifies that an existing folder is a real folder owned by the effective
// user; creates and changes nothing (a folder of the user's that is not the
// application's own, such as one a settings file is linked into).
Result<void> ownedDirectory(const QString &path);
// Does nothing when the file is absent; otherwise verifies that it is a regular
// file with one link owned by the effective user, and narrows it to 0600. The
// file is never opened for reading or writing, so this is safe while a
// database connection of this process holds locks on it.
Result<void> fileIfPresent(const QString &path);
// fileIfPresent on the three store files of a vault folder; stops at the first error.
Result<void> vaultFiles(const QString &folder);

} // namespace PrivateStorage

} // namespace ostrel

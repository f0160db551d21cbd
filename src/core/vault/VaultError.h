#pragma once

#include "core/common/Error.h"

#include <cstdint>

namespace ostrel {

// The storage errors of the vault, its key store and the key-store gate, all in
// the domain "Ostrel.Vault". `key` carries a key-store status, which is also the
// error code; the other cases have fixed codes.
namespace VaultError {

inline const QString domain = QStringLiteral("Ostrel.Vault");

enum Code : int { missingKeyCode = 1, corruptCode = 2, invalidFormatCode = 3, bodyMissingCode = 4 };

Error key(std::int32_t status);
Error missingKey();
Error corrupt();
Error invalidFormat();
// A body left in the store is no longer there as it was (its record removed or changed).
Error bodyMissing();

// True when `error` is the vault's `key` case with this status.
bool isKey(const Error &error, std::int32_t status);

// The domain of the store file's errors (VaultDatabase::storeError), whose code is SQLite's.
inline const QString storeDomain = QStringLiteral("Ostrel.Store");

// What a failed write of the vault leaves behind, told by its error.
enum class WriteFailure {
    // The change itself cannot be written (a body that can no longer be read, a
    // record the load left out, sealing): only that change fails.
    change,
    // The store cannot take the write now (another process holds its lock, the
    // disk is full, an I/O error): the same write can succeed later.
    passing,
    // The store file itself cannot be written (damaged, not a database, read-only):
    // nothing is written until it is opened again.
    store,
};
WriteFailure writeFailure(const Error &error);

} // namespace VaultError

// The two failures of opening a sealed payload that callers tell apart, in the
// domain "Ostrel.Crypto".
namespace CryptoError {

inline const QString domain = QStringLiteral("Ostrel.Crypto");

enum Code : int { incorrectParameterSizeCode = 1, authenticationFailureCode = 2, underlyingFailureCode = 3 };

// A sealed value too short to hold a nonce and a tag.
Error incorrectParameterSize();
// The tag does not match: another key, or altered bytes.
Error authenticationFailure();
// The crypto library itself failed (random source, cipher set-up).
Error underlyingFailure();

} // namespace CryptoError

} // namespace ostrel

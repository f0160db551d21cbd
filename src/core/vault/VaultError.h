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

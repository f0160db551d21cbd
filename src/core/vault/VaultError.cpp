/*
 * Builds the vault's errors, each pairing the vault domain with a fixed code or a key-store status
 * and its user text. writeFailure sorts any error into change, passing or store by its domain and
 * SQLite's primary code.
 */
#include "core/vault/VaultError.h"

#include "core/vault/KeyStore.h"
#include "core/vault/VaultTexts.h"

#include <sqlite3.h>

namespace ostrel {

namespace VaultError {

// Two statuses get their own texts; any other status is written in decimal between the head and
// tail texts. The status itself becomes the code, so isKey can rebuild the same error and compare
// it.
Error key(std::int32_t status)
{
    QString message;
    if (status == KeyStoreStatus::interactionNotAllowed)
        message = VaultTexts::interactionNotAllowed;
    else if (status == KeyStoreStatus::userCanceled)
        message = VaultTexts::userCancelled;
    else
        message = VaultTexts::keyFailureHead + QString::number(status) + VaultTexts::keyFailureTail;
    return Error{domain, status, message};
}

Error missingKey() { return Error{domain, missingKeyCode, VaultTexts::missingKey}; }
Error corrupt() { return Error{domain, corruptCode, VaultTexts::corrupt}; }
Error invalidFormat() { return Error{domain, invalidFormatCode, VaultTexts::invalidFormat}; }
Error bodyMissing() { return Error{domain, bodyMissingCode, VaultTexts::bodyMissing}; }

bool isKey(const Error &error, std::int32_t status) { return error == key(status); }

WriteFailure writeFailure(const Error &error)
{
    // Any error outside the store domain, such as a key or crypto failure, fails only the change
    // that met it.
    if (error.domain != storeDomain)
        return WriteFailure::change;
    switch (error.code & 0xff) { // the primary code of an extended one
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL: return WriteFailure::passing;
    default: return WriteFailure::store;
    }
}

} // namespace VaultError

namespace CryptoError {

Error incorrectParameterSize() { return Error{domain, incorrectParameterSizeCode, VaultTexts::sealedSizeInvalid}; }
Error authenticationFailure() { return Error{domain, authenticationFailureCode, VaultTexts::authenticationFailed}; }
Error underlyingFailure() { return Error{domain, underlyingFailureCode, VaultTexts::cryptoFailed}; }

} // namespace CryptoError

} // namespace ostrel

#include "core/vault/VaultError.h"

#include "core/vault/KeyStore.h"
#include "core/vault/VaultTexts.h"

namespace ostrel {

namespace VaultError {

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

} // namespace VaultError

namespace CryptoError {

Error incorrectParameterSize() { return Error{domain, incorrectParameterSizeCode, VaultTexts::sealedSizeInvalid}; }
Error authenticationFailure() { return Error{domain, authenticationFailureCode, VaultTexts::authenticationFailed}; }
Error underlyingFailure() { return Error{domain, underlyingFailureCode, VaultTexts::cryptoFailed}; }

} // namespace CryptoError

} // namespace ostrel

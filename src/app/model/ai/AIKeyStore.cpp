/*
 * Wraps the platform key store for AI API keys: one item per provider under a fixed service, with
 * the provider's raw value as the account name. Each operation runs inside KeychainAccess::perform
 * and maps key-store statuses to the feature's errors. Keys are stored as UTF-8 and must decode
 * strictly when loaded.
 */
#include "app/model/ai/AIKeyStore.h"

#include "core/ai/AIError.h"
#include "core/common/Text.h"
#include "core/vault/KeychainAccess.h"

namespace ostrel {

namespace {

// A failure of a change: the vault's own message for a locked keyring, else credentials.
Error changeFailure(std::int32_t status)
{
    // Only interactionNotAllowed keeps the vault's own error; every other failing status becomes
    // the generic credentials error.
    if (status == KeyStoreStatus::interactionNotAllowed)
        return VaultError::key(status);
    return AIError(AIError::Kind::credentials).toError();
}

} // namespace

AIKeyStore::AIKeyStore(std::shared_ptr<KeyStore> store) : m_store(std::move(store)) {}

QString AIKeyStore::label(AIProvider provider)
{
    return QStringLiteral("Ostrel — ") + AIProviders::label(provider) + QStringLiteral(" APIキー");
}

Result<void> AIKeyStore::save(const QString &key, AIProvider provider)
{
    return KeychainAccess::perform([&]() -> Result<void> {
        const std::int32_t status
            = m_store->replace(service, AIProviders::rawValue(provider), key.toUtf8(), label(provider));
        if (status != KeyStoreStatus::success)
            return fail(changeFailure(status));
        return {};
    });
}

Result<QString> AIKeyStore::load(AIProvider provider)
{
    return KeychainAccess::perform([&]() -> Result<QString> {
        const KeyStoreRead read = m_store->read(service, AIProviders::rawValue(provider), false);
        // A missing item is reported as missingKey. Any other status, absent data, invalid UTF-8
        // or an empty key is reported as credentials.
        if (read.status == KeyStoreStatus::itemNotFound)
            return fail(AIError(AIError::Kind::missingKey).toError());
        if (read.status == KeyStoreStatus::success && read.data) {
            if (const std::optional<QString> key = text::strictUtf8(*read.data); key && !key->isEmpty())
                return *key;
        }
        return fail(AIError(AIError::Kind::credentials).toError());
    });
}

Result<void> AIKeyStore::remove(AIProvider provider)
{
    return KeychainAccess::perform([&]() -> Result<void> {
        const std::int32_t status = m_store->remove(service, AIProviders::rawValue(provider));
        // A missing item counts as already removed, so removal succeeds.
        if (status != KeyStoreStatus::success && status != KeyStoreStatus::itemNotFound)
            return fail(changeFailure(status));
        return {};
    });
}

} // namespace ostrel

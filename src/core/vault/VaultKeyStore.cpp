/*
 * Reads, creates and promotes the vault key through three callables that live() binds to a desktop
 * key store, each access run through KeychainAccess::perform. select tries the current service,
 * then the legacy one. Only when neither holds an item and no data may exist does it make a random
 * key, add it and read it back to confirm it is the one stored. promote copies a legacy key to the
 * current service with the same add-then-read-back check, and key bytes read here are wiped once
 * used.
 */
#include "core/vault/VaultKeyStore.h"

#include "core/vault/KeychainAccess.h"
#include "core/vault/VaultError.h"

namespace ostrel {

namespace {

Result<std::optional<QByteArray>> readItem(KeyStore &store, const QString &service, bool interactive)
{
    // An absent item is success with nothing, so select can fall back to the next service. A
    // failing status wipes any bytes that came with it, and success without data counts as
    // corrupt.
    return KeychainAccess::perform([&]() -> Result<std::optional<QByteArray>> {
        KeyStoreRead answer = store.read(service, VaultKeyStore::account, interactive);
        if (answer.status == KeyStoreStatus::itemNotFound)
            return std::optional<QByteArray>();
        if (answer.status != KeyStoreStatus::success) {
            if (answer.data)
                wipe(*answer.data);
            return fail(VaultError::key(answer.status));
        }
        if (!answer.data)
            return fail(VaultError::corrupt());
        return std::move(answer.data);
    });
}

// Takes the bytes as a key when they are exactly 32 long; wipes the buffer either way.
std::optional<SymmetricKey> takeKey(QByteArray &bytes)
{
    auto key = SymmetricKey::fromBytes(bytes);
    wipe(bytes);
    return key;
}

} // namespace

VaultKeyStore VaultKeyStore::live(std::shared_ptr<KeyStore> store, bool allowAuthentication)
{
    VaultKeyStore keyStore;
    // Without a store, every access fails as interactionNotAllowed without touching anything.
    keyStore.read = [store, allowAuthentication](const QString &service) {
        if (!store)
            return Result<std::optional<QByteArray>>(fail(VaultError::key(KeyStoreStatus::interactionNotAllowed)));
        return readItem(*store, service, allowAuthentication);
    };
    keyStore.addIfAbsent = [store](const QString &service, const QByteArray &key) -> Result<void> {
        if (!store)
            return fail(VaultError::key(KeyStoreStatus::interactionNotAllowed));
        return KeychainAccess::perform([&]() -> Result<void> {
            const std::int32_t status = store->add(service, account, key, label);
            // duplicateItem counts as success: the item already there is left unchanged, and the
            // read-back that follows decides whether it matches.
            if (status == KeyStoreStatus::success || status == KeyStoreStatus::duplicateItem)
                return {};
            return fail(VaultError::key(status));
        });
    };
    keyStore.readBack = [store](const QString &service) {
        if (!store)
            return Result<std::optional<QByteArray>>(fail(VaultError::key(KeyStoreStatus::interactionNotAllowed)));
        return readItem(*store, service, false);
    };
    return keyStore;
}

Result<VaultKeyStore::Selection> VaultKeyStore::select(bool requireExisting) const
{
    auto current = read(currentService);
    if (!current)
        return fail(current.error());
    if (*current) {
        if (auto key = takeKey(**current))
            return Selection{*key, std::nullopt};
        return fail(VaultError::corrupt());
    }

    auto legacy = read(legacyService);
    if (!legacy)
        return fail(legacy.error());
    if (*legacy) {
        // The legacy key is returned twice; the copy in toPromote tells the caller it still has to
        // be promoted.
        if (auto key = takeKey(**legacy))
            return Selection{*key, *key};
        return fail(VaultError::corrupt());
    }

    // Never make a new key over existing data.
    if (requireExisting)
        return fail(VaultError::missingKey());

    auto fresh = SymmetricKey::random();
    if (!fresh)
        return fail(fresh.error());
    QByteArray bytes = fresh->bytes();
    auto added = addIfAbsent(currentService, bytes);
    wipe(bytes);
    if (!added)
        return fail(added.error());
    // Reading back without prompting catches an existing item that addIfAbsent left in place under
    // the current service: its bytes differ, so the fresh key is refused as corrupt.
    auto back = readBack(currentService);
    if (!back)
        return fail(back.error());
    // Nothing, or another item that was already there.
    const bool same = *back && fresh->equals(**back);
    if (*back)
        wipe(**back);
    if (!same)
        return fail(VaultError::corrupt());
    return Selection{*fresh, std::nullopt};
}

Result<void> VaultKeyStore::promote(const QByteArray &legacyKey) const
{
    // A legacy key of any length other than SymmetricKey::size is refused before anything is
    // written.
    if (legacyKey.size() != SymmetricKey::size)
        return fail(VaultError::corrupt());
    if (auto added = addIfAbsent(currentService, legacyKey); !added)
        return added;
    auto back = readBack(currentService);
    if (!back)
        return fail(back.error());
    const bool same = *back && **back == legacyKey;
    if (*back)
        wipe(**back);
    if (!same)
        return fail(VaultError::corrupt());
    return {};
}

} // namespace ostrel

/*
 * Builds the store opener: a closure that keeps the key store alive, opens the vault for each
 * request, wraps it as a store and passes any open failure through.
 */
#include "app/model/appmodel/VaultClipStore.h"

namespace ostrel {

ClipStoreOpener VaultClipStore::opener(std::shared_ptr<KeyStore> keyStore)
{
    return [keyStore](const ClipStoreRequest &request) -> Result<std::unique_ptr<ClipStore>> {
        auto vault = Vault::open(request.directory, request.key, request.allowAuthentication, keyStore);
        if (!vault)
            return fail(vault.error());
        return std::make_unique<VaultClipStore>(std::move(*vault));
    };
}

} // namespace ostrel

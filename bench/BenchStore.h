#pragma once

#include "app/model/appmodel/ClipStore.h"
#include "app/model/appmodel/VaultClipStore.h"
#include "core/vault/SymmetricKey.h"
#include "core/vault/Vault.h"

#include <memory>

namespace ostrel::bench {

// Opens the model's store as the encrypted vault in the requested folder,
// sealed with `key` (which outlives the opener).
inline ClipStoreOpener vaultStoreOpener(const SymmetricKey &key)
{
    return [&key](const ClipStoreRequest &request) -> Result<std::unique_ptr<ClipStore>> {
        auto vault = Vault::open(request.directory, key, false, nullptr);
        if (!vault)
            return fail(vault.error());
        return std::make_unique<VaultClipStore>(std::move(*vault));
    };
}

} // namespace ostrel::bench

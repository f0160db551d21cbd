#pragma once

#include "app/model/appmodel/ClipStore.h"
#include "core/vault/Vault.h"

#include <memory>

namespace ostrel {

class KeyStore;

// The encrypted vault as the model's store.
class VaultClipStore final : public ClipStore {
public:
    explicit VaultClipStore(std::unique_ptr<Vault> vault) : m_vault(std::move(vault)) {}

    Result<QList<Clip>> load() override { return m_vault->load(); }
    qsizetype unopenedRecords() const override { return m_vault->unopenedRecords(); }
    Result<Sealed> seal(const QList<Clip> &upsert) override { return m_vault->seal(upsert); }
    Written write(const Sealed &upsert, const QList<QUuid> &remove, Partial partial) override
    {
        return m_vault->write(upsert, remove, partial);
    }
    std::shared_ptr<const StoredBodies> storedBodies() const override { return m_vault->storedBodies(); }

    // Opens the vault of the request's folder; without a key in the request the
    // key comes from `keyStore`. Safe to call from any thread.
    static ClipStoreOpener opener(std::shared_ptr<KeyStore> keyStore);

private:
    std::unique_ptr<Vault> m_vault;
};

} // namespace ostrel

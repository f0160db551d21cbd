#pragma once

#include "core/ai/AIProvider.h"
#include "core/common/Error.h"

#include <QString>

#include <memory>

namespace ostrel {

class KeyStore;

// One API key per provider in the desktop's key store: service
// "com.lumenfold.Ostrel.ai", account = the provider's raw value, the key as
// UTF-8, a label that names the provider (never the key). Every call passes
// the process-wide key-store gate (KeychainAccess) and never prompts. Calls
// block for as long as the store answers: run them off the main thread.
class AIKeyStore {
public:
    static inline const QString service = QStringLiteral("com.lumenfold.Ostrel.ai");

    explicit AIKeyStore(std::shared_ptr<KeyStore> store);

    // Replaces or adds the provider's item. A locked keyring gives the vault's
    // message asking to allow keyring access; any other failure `credentials`.
    Result<void> save(const QString &key, AIProvider provider);
    // The stored key: missingKey without an item; credentials for a locked or
    // failing store, an empty key or bytes that are not UTF-8.
    Result<QString> load(AIProvider provider);
    // Removes the item (none stored is a success); failures as for save.
    Result<void> remove(AIProvider provider);

    // The item's label for a provider.
    static QString label(AIProvider provider);

private:
    std::shared_ptr<KeyStore> m_store;
};

} // namespace ostrel

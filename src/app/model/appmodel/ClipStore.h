#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "core/vault/SymmetricKey.h"
#include "core/vault/Vault.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// What the model needs of its persistent store: one load after opening, then a
// diff of upserts and deletions per change. The encrypted vault is the one real
// store; tests wrap it to inject failures.
class ClipStore {
public:
    virtual ~ClipStore() = default;
    virtual Result<QList<Clip>> load() = 0;
    // How many records the last load left out because they could not be opened;
    // the store keeps them as they are and never writes over them.
    virtual qsizetype unopenedRecords() const { return 0; }
    // A change is sealed once, then written (and written again after a failure
    // that passes) as it is: see Vault::seal and Vault::write.
    using Sealed = Vault::SealedClips;
    using Written = VaultDatabase::Written;
    using Partial = VaultDatabase::Partial;
    virtual Result<Sealed> seal(const QList<Clip> &upsert) = 0;
    virtual Written write(const Sealed &upsert, const QList<QUuid> &remove, Partial partial) = 0;
    // Seals and writes a change, all of it or (but for removals done in earlier
    // steps) nothing.
    Result<void> apply(const QList<Clip> &upsert, const QList<QUuid> &remove)
    {
        auto sealed = seal(upsert);
        if (!sealed)
            return fail(sealed.error());
        return write(*sealed, remove, Partial::never).result();
    }
    // Where the bodies a load or a commit leaves in the store are read back
    // (nothing: the store keeps every body in memory).
    virtual std::shared_ptr<const StoredBodies> storedBodies() const { return nullptr; }
};

struct ClipStoreRequest {
    QString directory;
    // A key that is used as it is and never stored (self-check mode); absent: the key store's key.
    std::optional<SymmetricKey> key;
    // Whether reading the key may make the keyring ask the user (only on an explicit reconnect).
    bool allowAuthentication = false;
};

// Opens a store. Called on the main thread at start-up and on a background
// thread by a reconnection, so an opener must be safe to call from any thread.
using ClipStoreOpener = std::function<Result<std::unique_ptr<ClipStore>>(const ClipStoreRequest &)>;

} // namespace ostrel

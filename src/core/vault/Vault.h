#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "core/vault/KeyStore.h"
#include "core/vault/SymmetricKey.h"
#include "core/vault/VaultDatabase.h"
#include "core/vault/VaultKeyStore.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace ostrel {

class VaultBodies;

// The only persistent store of clips, history and templates alike: one row per
// clip in "Vault.sqlite" of an owner-only folder, holding the clip's id and the
// whole clip sealed under a 256-bit key (VaultCrypto). The key comes from the
// caller or from the desktop key store (VaultKeyStore). A vault is opened, loaded
// once, then given every change through apply(). Calls run on the caller's thread
// and return when the work is done; use one vault from one thread at a time.
class Vault {
public:
    // Opens the vault of `directory`. With `key` the key store is never touched.
    // Otherwise the key is chosen through `keyStore`; `allowAuthentication` says
    // whether reading it may ask the user to unlock (never on the main thread).
    static Result<std::unique_ptr<Vault>> open(const QString &directory, std::optional<SymmetricKey> key,
                                               bool allowAuthentication, std::shared_ptr<KeyStore> keyStore);
    ~Vault();
    Vault(const Vault &) = delete;
    Vault &operator=(const Vault &) = delete;

    // The stored clips, in storage order. Their large pictures and documents are
    // left in the store (Clip::leaveBodiesInStore), read back through storedBodies(). A record that cannot be opened
    // (altered bytes, a payload that is not a sealed clip, a clip whose id is not its row's) is left out and its row
    // kept as it is (unopenedRecords()), as long as some record opens: when records exist and none opens (another key,
    // a foreign store) the load fails with the first one's error and no clips. After a load that opened every record, a
    // key that came from the legacy item is copied to the current one.
    Result<QList<Clip>> load();
    // How many records the last load left out.
    qsizetype unopenedRecords() const { return m_unopenedRecords; }

    // Inserts or replaces the clips of `upsert` and removes the rows of `remove`,
    // all or nothing (removals that free much space go in steps of whole rows, see
    // VaultDatabase::apply). Every clip is sealed before the store is touched (its bodies
    // left in a store read back first: one that cannot be read fails the call). A row the
    // last load left out is never removed (its id is skipped) nor replaced (a
    // clip with its id fails the call with VaultError::corrupt and changes nothing).
    // Never waits for another process's lock; VaultError::writeFailure tells what a
    // failure leaves behind.
    Result<void> apply(const QList<Clip> &upsert, const QList<QUuid> &remove);

    // The two halves of apply(), for a caller that keeps a change to write it
    // again later without sealing it again. seal() reads bodies left in the store
    // and seals each clip (it fails as apply() does, touching nothing, and may
    // run on any thread); write() writes sealed rows and removals
    // (VaultDatabase::write), skipping the ids of rows the last load left out.
    using SealedClips = QList<std::pair<QUuid, QByteArray>>;
    Result<SealedClips> seal(const QList<Clip> &upsert) const;
    VaultDatabase::Written write(const SealedClips &upsert, const QList<QUuid> &remove, VaultDatabase::Partial partial);

    const QString &directory() const { return m_directory; }
    // Reads the bodies this vault's clips leave in the store, from any thread.
    std::shared_ptr<const StoredBodies> storedBodies() const;
    // Whether the key was chosen through the key store (no caller-supplied key).
    bool hasKeyStore() const { return m_keyStore.has_value(); }
    // Whether a legacy key still waits to be copied to the current item.
    bool hasPendingMigration() const { return m_pendingMigration.has_value(); }

private:
    Vault(QString directory, SymmetricKey key);

    std::unique_ptr<VaultDatabase> m_database;
    std::shared_ptr<VaultBodies> m_bodies;
    SymmetricKey m_key;
    std::optional<VaultKeyStore> m_keyStore;
    std::optional<SymmetricKey> m_pendingMigration;
    QString m_directory;
    // The rows the last load left out: how many, and the ids of those with a
    // well-formed id (a row with any other id can never match one given here).
    qsizetype m_unopenedRecords = 0;
    QSet<QUuid> m_unopened;
};

} // namespace ostrel

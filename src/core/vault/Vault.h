#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "core/vault/KeyStore.h"
#include "core/vault/SymmetricKey.h"
#include "core/vault/VaultKeyStore.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace ostrel {

class VaultDatabase;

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

    // All stored clips, in storage order; the first row that fails ends the load
    // with its error and no clips. After a complete load a key that came from the
    // legacy item is copied to the current one.
    Result<QList<Clip>> load();

    // Inserts or replaces the clips of `upsert` and removes the rows of `remove`,
    // all or nothing. Every clip is sealed before the store is touched.
    Result<void> apply(const QList<Clip> &upsert, const QList<QUuid> &remove);

    const QString &directory() const { return m_directory; }
    // Whether the key was chosen through the key store (no caller-supplied key).
    bool hasKeyStore() const { return m_keyStore.has_value(); }
    // Whether a legacy key still waits to be copied to the current item.
    bool hasPendingMigration() const { return m_pendingMigration.has_value(); }

private:
    Vault(QString directory, SymmetricKey key);

    std::unique_ptr<VaultDatabase> m_database;
    SymmetricKey m_key;
    std::optional<VaultKeyStore> m_keyStore;
    std::optional<SymmetricKey> m_pendingMigration;
    QString m_directory;
};

} // namespace ostrel

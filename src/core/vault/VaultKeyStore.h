#pragma once

#include "core/common/Error.h"
#include "core/vault/KeyStore.h"
#include "core/vault/SymmetricKey.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// Chooses the vault key among the key-store items, makes a new one only when no
// store files exist, and copies a key found under the older service name to the
// current one once it has proven to open the data.
struct VaultKeyStore {
    static inline const QString account = QStringLiteral("AES256");
    static inline const QString currentService = QStringLiteral("com.lumenfold.Ostrel.vault.v2");
    // Only read, never written or deleted.
    static inline const QString legacyService = QStringLiteral("com.lumenfold.Ostrel.vault");
    static inline const QString label = QStringLiteral("Ostrel — 履歴の暗号鍵");

    // Reads the item of a service (prompting as the store allows); nothing when absent.
    std::function<Result<std::optional<QByteArray>>(const QString &service)> read;
    // Adds an item without prompting; an existing item is left unchanged.
    std::function<Result<void>(const QString &service, const QByteArray &key)> addIfAbsent;
    // Reads the item of a service without prompting; nothing when absent.
    std::function<Result<std::optional<QByteArray>>(const QString &service)> readBack;

    struct Selection {
        SymmetricKey key;
        // The same key again when it came from the legacy item and still has to be promoted.
        std::optional<SymmetricKey> toPromote;
    };

    // The store over a desktop key store; every access passes KeychainAccess.
    // `allowAuthentication` decides whether `read` may ask the user to unlock.
    static VaultKeyStore live(std::shared_ptr<KeyStore> store, bool allowAuthentication);

    // `requireExisting`: store files of the vault already exist.
    Result<Selection> select(bool requireExisting) const;
    // Copies the legacy key to the current item and verifies it; the legacy item stays.
    Result<void> promote(const QByteArray &legacyKey) const;
};

} // namespace ostrel

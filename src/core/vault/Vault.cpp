#include "core/vault/Vault.h"

#include "core/common/Cores.h"
#include "core/vault/PrivateStorage.h"
#include "core/vault/SealedLoad.h"
#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultDatabase.h"
#include "core/vault/VaultError.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <sys/stat.h>

namespace ostrel {

Vault::Vault(QString directory, SymmetricKey key) : m_key(std::move(key)), m_directory(std::move(directory)) {}

Vault::~Vault() = default;

Result<std::unique_ptr<Vault>> Vault::open(const QString &directory, std::optional<SymmetricKey> key,
                                           bool allowAuthentication, std::shared_ptr<KeyStore> keyStore)
{
    if (auto checked = PrivateStorage::directory(directory); !checked)
        return fail(checked.error());
    if (auto checked = PrivateStorage::vaultFiles(directory); !checked)
        return fail(checked.error());

    // A plain existence test of each store file (a link counts as existing).
    bool storeFilesExist = false;
    for (const QString &name : PrivateStorage::vaultFileNames()) {
        struct stat entry {};
        if (::lstat(QFile::encodeName(QDir(directory).filePath(name)).constData(), &entry) == 0)
            storeFilesExist = true;
    }

    std::optional<VaultKeyStore> chosenBy;
    std::optional<SymmetricKey> pending;
    if (!key) {
        VaultKeyStore store = VaultKeyStore::live(std::move(keyStore), allowAuthentication);
        auto selection = store.select(storeFilesExist);
        if (!selection)
            return fail(selection.error());
        key = selection->key;
        pending = selection->toPromote;
        chosenBy = std::move(store);
    }

    std::unique_ptr<Vault> vault(new Vault(directory, *key));
    vault->m_keyStore = std::move(chosenBy);
    vault->m_pendingMigration = std::move(pending);

    auto database = VaultDatabase::open(QDir(directory).filePath(VaultDatabase::fileName));
    if (!database)
        return fail(database.error());
    vault->m_database = std::move(*database);

    if (auto checked = PrivateStorage::vaultFiles(directory); !checked)
        return fail(checked.error());
    return vault;
}

Result<QList<Clip>> Vault::load()
{
    // The records are read here and opened on the other cores as well (one
    // thread when there is one core).
    const unsigned cores = usableCores();
    SealedLoad opening(m_key, std::min(cores - 1, 7u));
    auto walked = m_database->forEachPayload([&](const QByteArray *payload) -> Result<void> {
        // An earlier record failed: reading on is useless (finish() names it).
        if (!opening.add(payload))
            return fail(VaultError::corrupt());
        return {};
    });
    // A record that failed comes before whatever stopped the reading.
    auto loaded = opening.finish();
    if (!loaded)
        return fail(loaded.error());
    if (!walked)
        return fail(walked.error());
    QList<Clip> clips = std::move(*loaded);

    if (m_pendingMigration && m_keyStore) {
        QByteArray bytes = m_pendingMigration->bytes();
        auto promoted = m_keyStore->promote(bytes);
        wipe(bytes);
        if (!promoted)
            return fail(promoted.error());
    }
    m_pendingMigration.reset();
    return clips;
}

Result<void> Vault::apply(const QList<Clip> &upsert, const QList<QUuid> &remove)
{
    QList<std::pair<QUuid, QByteArray>> sealed;
    sealed.reserve(upsert.size());
    for (const Clip &clip : upsert) {
        auto payload = VaultCrypto::encrypt(clip, m_key);
        if (!payload)
            return fail(payload.error());
        sealed.append({clip.id, std::move(*payload)});
    }
    return m_database->apply(sealed, remove);
}

} // namespace ostrel

#include "core/vault/Vault.h"

#include "core/common/Cores.h"
#include "core/vault/PrivateStorage.h"
#include "core/vault/SealedLoad.h"
#include "core/vault/VaultBodies.h"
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

    // The load reads the whole store: the disk can start on it while the key is fetched.
    if (storeFilesExist)
        VaultDatabase::readAhead(QDir(directory).filePath(VaultDatabase::fileName));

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

    const QString databasePath = QDir(directory).filePath(VaultDatabase::fileName);
    auto database = VaultDatabase::open(databasePath);
    if (!database)
        return fail(database.error());
    vault->m_database = std::move(*database);
    vault->m_bodies = std::make_shared<VaultBodies>(databasePath, *key);

    if (auto checked = PrivateStorage::vaultFiles(directory); !checked)
        return fail(checked.error());
    return vault;
}

Result<QList<Clip>> Vault::load()
{
    // The records are read and opened on every core (one thread when there is one core).
    const unsigned cores = usableCores();
    const SealedLoad opening(m_key, std::min(cores - 1, 7u), m_bodies);
    Result<SealedLoad::Opened> read = opening.read(*m_database, QDir(m_directory).filePath(VaultDatabase::fileName));
    if (!read)
        return fail(read.error());
    SealedLoad::Opened &opened = *read;
    const std::vector<QUuid> &rowIds = opened.rowIds;

    // A record whose clip carries another id than its row was altered outside
    // (the id is stored in the clear): kept out like one that does not open, so
    // no change of the clip could ever leave a second row for it.
    std::vector<qsizetype> unopened; // places, ascending
    unopened.reserve(opened.failed.size());
    QList<Clip> clips;
    clips.reserve(opened.clips.size());
    auto failed = opened.failed.cbegin();
    qsizetype place = 0;
    for (Clip &clip : opened.clips) {
        for (; failed != opened.failed.cend() && *failed == place; ++failed)
            unopened.push_back(place++);
        if (!clip.id.isNull() && clip.id == rowIds[std::size_t(place)])
            clips.append(std::move(clip));
        else
            unopened.push_back(place);
        ++place;
    }
    unopened.insert(unopened.end(), failed, opened.failed.cend());

    m_unopenedRecords = qsizetype(unopened.size());
    m_unopened.clear();
    for (const qsizetype at : unopened) {
        if (const QUuid &id = rowIds[std::size_t(at)]; !id.isNull())
            m_unopened.insert(id);
    }
    // Records exist and none opens: the wrong key or a foreign store, never a
    // history to open without them.
    if (clips.isEmpty() && !unopened.empty()) {
        const bool sealedFailure = !opened.failed.empty() && opened.failed.front() == unopened.front();
        return fail(sealedFailure ? *opened.firstFailure : VaultError::corrupt());
    }

    // The legacy key is copied only once it opened every record.
    if (!unopened.empty())
        return clips;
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

std::shared_ptr<const StoredBodies> Vault::storedBodies() const { return m_bodies; }

Result<void> Vault::apply(const QList<Clip> &upsert, const QList<QUuid> &remove)
{
    auto sealed = seal(upsert);
    if (!sealed)
        return fail(sealed.error());
    return write(*sealed, remove, VaultDatabase::Partial::never).result();
}

Result<Vault::SealedClips> Vault::seal(const QList<Clip> &upsert) const
{
    SealedClips sealed;
    sealed.reserve(upsert.size());
    for (const Clip &clip : upsert) {
        // Never written over a record that could not be opened.
        if (m_unopened.contains(clip.id))
            return fail(VaultError::corrupt());
        Result<Clip> held = clip.holdingBodies();
        if (!held)
            return fail(held.error());
        auto payload = VaultCrypto::encrypt(*held, m_key);
        if (!payload)
            return fail(payload.error());
        sealed.append({clip.id, std::move(*payload)});
    }
    return sealed;
}

VaultDatabase::Written Vault::write(const SealedClips &upsert, const QList<QUuid> &remove,
                                    VaultDatabase::Partial partial)
{
    if (m_unopened.isEmpty())
        return m_database->write(upsert, remove, partial);
    QList<QUuid> removable;
    removable.reserve(remove.size());
    for (const QUuid &id : remove) {
        if (!m_unopened.contains(id))
            removable.append(id);
    }
    return m_database->write(upsert, removable, partial);
}

} // namespace ostrel

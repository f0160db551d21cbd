/*
 * Fetches one stored body for a caller. Under the mutex it opens a read-only connection once, then
 * looks up the clip's record. Outside the lock it decrypts the record with the vault key and
 * checks that the body at the given place still has the same id, size and digest. Any mismatch
 * gives bodyMissing.
 */
#include "core/vault/VaultBodies.h"

#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultDatabase.h"
#include "core/vault/VaultError.h"

namespace ostrel {

VaultBodies::VaultBodies(QString databasePath, SymmetricKey key)
    : m_path(std::move(databasePath)), m_key(std::move(key))
{}

VaultBodies::~VaultBodies() = default;

Result<QByteArray> VaultBodies::read(const QUuid &clip, int place, qsizetype size, const BodyDigest &digest) const
{
    Result<std::optional<QByteArray>> payload;
    {
        // The lock covers only the connection's opening and query. Decryption runs unlocked, so
        // threads overlap there.
        std::lock_guard lock(m_mutex);
        if (!m_database) {
            auto opened = VaultDatabase::openForReading(m_path);
            if (!opened)
                return fail(opened.error());
            m_database = std::move(*opened);
        }
        payload = m_database->record(clip);
    }
    if (!payload)
        return fail(payload.error());
    // No row, or a payload that is not a blob, means the clip is gone.
    if (!*payload)
        return fail(VaultError::bodyMissing());
    Result<Clip> stored = VaultCrypto::decrypt(**payload, m_key);
    if (!stored)
        return fail(stored.error());
    if (stored->id != clip || place < 0 || place >= stored->representations.size())
        return fail(VaultError::bodyMissing());
    const RepresentationBody &body = stored->representations[place].data;
    // A body still marked as in the store, or one whose size or digest differs, counts as missing
    // rather than returning other bytes.
    if (body.isInStore() || body.size() != size || bodyDigest(body.bytes()) != digest)
        return fail(VaultError::bodyMissing());
    return body.bytes();
}

} // namespace ostrel

#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "core/vault/SymmetricKey.h"

#include <QString>

#include <memory>
#include <mutex>

namespace ostrel {

class VaultDatabase;

// Reads the bodies a vault's load left in its store: the record of the clip,
// opened with the vault's key through a read-only connection of its own, so
// any thread may read while the vault writes. The record must still hold the
// body as it was (same place, size and digest): a record removed or changed
// since gives VaultError::bodyMissing, never other bytes.
class VaultBodies final : public StoredBodies {
public:
    VaultBodies(QString databasePath, SymmetricKey key);
    ~VaultBodies() override;

    Result<QByteArray> read(const QUuid &clip, int place, qsizetype size, const BodyDigest &digest) const override;

private:
    QString m_path;
    SymmetricKey m_key;
    mutable std::mutex m_mutex; // guards the connection
    mutable std::unique_ptr<VaultDatabase> m_database; // opened at the first read
};

} // namespace ostrel

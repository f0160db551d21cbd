/*
 * Implements the 32-byte sealing key, taken from OpenSSL's random source or from exactly 32 given
 * bytes, copied byte for byte and zeroed with explicit_bzero when destroyed. Comparisons use
 * CRYPTO_memcmp, whose running time does not depend on where the bytes differ.
 */
#include "core/vault/SymmetricKey.h"

#include "core/vault/VaultError.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstring>

#include <string.h>

namespace ostrel {

Result<SymmetricKey> SymmetricKey::random()
{
    SymmetricKey key;
    // RAND_bytes returns 1 only on success; on any other return the key is dropped and an error is
    // returned.
    if (RAND_bytes(key.m_bytes.data(), int(size)) != 1)
        return fail(CryptoError::underlyingFailure());
    return key;
}

std::optional<SymmetricKey> SymmetricKey::fromBytes(QByteArrayView bytes)
{
    if (bytes.size() != size)
        return std::nullopt;
    SymmetricKey key;
    std::memcpy(key.m_bytes.data(), bytes.data(), size_t(size));
    return key;
}

SymmetricKey::SymmetricKey(const SymmetricKey &other) : m_bytes(other.m_bytes) {}

SymmetricKey &SymmetricKey::operator=(const SymmetricKey &other)
{
    m_bytes = other.m_bytes;
    return *this;
}

SymmetricKey::~SymmetricKey() { wipe(m_bytes.data(), m_bytes.size()); }

QByteArray SymmetricKey::bytes() const { return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), size); }

bool SymmetricKey::equals(QByteArrayView bytes) const
{
    // The length is checked first, so a 31-byte view answers false without any comparison.
    return bytes.size() == size && CRYPTO_memcmp(bytes.data(), m_bytes.data(), size_t(size)) == 0;
}

bool operator==(const SymmetricKey &a, const SymmetricKey &b)
{
    return CRYPTO_memcmp(a.m_bytes.data(), b.m_bytes.data(), size_t(SymmetricKey::size)) == 0;
}

void wipe(QByteArray &bytes)
{
    // An empty buffer is returned early, before data() could detach it.
    if (bytes.isEmpty())
        return;
    // data() detaches, so only this buffer's own copy is touched.
    wipe(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void wipe(void *data, std::size_t size) { ::explicit_bzero(data, size); }

} // namespace ostrel

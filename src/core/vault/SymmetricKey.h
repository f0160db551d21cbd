#pragma once

#include "core/common/Error.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <optional>

namespace ostrel {

// A 256-bit sealing key. Its bytes are wiped when the object dies; copies are
// independent and wiped likewise. Never logged, shown or written to settings.
class SymmetricKey {
public:
    static constexpr qsizetype size = 32;

    // A fresh random key from the system's random source.
    static Result<SymmetricKey> random();
    // A key from exactly 32 bytes; nothing for any other length.
    static std::optional<SymmetricKey> fromBytes(QByteArrayView bytes);

    SymmetricKey(const SymmetricKey &other);
    SymmetricKey &operator=(const SymmetricKey &other);
    ~SymmetricKey();

    const unsigned char *data() const { return m_bytes.data(); }
    // A copy of the bytes, for handing to the key store; wipe it with wipe() after use.
    QByteArray bytes() const;
    bool equals(QByteArrayView bytes) const;

    friend bool operator==(const SymmetricKey &a, const SymmetricKey &b);

private:
    SymmetricKey() = default;
    std::array<unsigned char, size> m_bytes{};
};

// Overwrites the bytes of a buffer that held key material (its own copy only).
void wipe(QByteArray &bytes);
// Overwrites `size` bytes at `data` with zeros, a write the compiler keeps
// (explicit_bzero: as fast as memset, where OPENSSL_cleanse stores a word at a
// time; a load wipes every plaintext it opens).
void wipe(void *data, std::size_t size);

} // namespace ostrel

#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "core/vault/SymmetricKey.h"

#include <QByteArray>
#include <QByteArrayView>

namespace ostrel {

// The sealed form of a stored clip: the JSON envelope {"clip": <clip>, "version": 1}
// sealed with AES-256-GCM under the vault key, a fresh random 12-byte nonce per
// seal and no additional data, stored as nonce ‖ ciphertext ‖ 16-byte tag.
namespace VaultCrypto {

inline constexpr qsizetype nonceSize = 12;
inline constexpr qsizetype tagSize = 16;
inline constexpr int envelopeVersion = 1;
// Plaintexts larger than this are refused before parsing.
inline constexpr qsizetype maxEnvelopeSize = qsizetype(512) * 1024 * 1024;

// Clip to sealed bytes.
Result<QByteArray> encrypt(const Clip &clip, const SymmetricKey &key);
// Sealed bytes to clip. Fails with CryptoError::incorrectParameterSize (shorter than
// 28 bytes), CryptoError::authenticationFailure (another key or altered bytes),
// VaultError::invalidFormat (an envelope version other than 1) or the decoder's
// error (an envelope or clip that does not decode). With `bodies`, the clip's large
// bodies are left in that store (Clip::leaveBodiesInStore), the usual ones without
// ever being held.
Result<Clip> decrypt(QByteArrayView sealed, const SymmetricKey &key,
                     const std::shared_ptr<const StoredBodies> &bodies = nullptr);

// The two steps below the envelope.
Result<QByteArray> seal(QByteArrayView plaintext, const SymmetricKey &key);
Result<QByteArray> open(QByteArrayView sealed, const SymmetricKey &key);

// The envelope's JSON text for a clip, and its reading.
QByteArray envelope(const Clip &clip);
Result<Clip> readEnvelope(QByteArrayView json);
// The same on a buffer of the caller's, which it rewrites (no copy of large payloads).
Result<Clip> readEnvelopeInPlace(QByteArray &json, const std::shared_ptr<const StoredBodies> &bodies = nullptr);

} // namespace VaultCrypto

} // namespace ostrel

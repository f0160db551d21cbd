#include "core/vault/VaultCrypto.h"

#include "core/vault/VaultError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace ostrel::VaultCrypto {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// The cipher library takes int lengths; large buffers go through in pieces.
constexpr qsizetype chunkSize = qsizetype(1) << 30;

bool update(EVP_CIPHER_CTX *context, bool encrypting, unsigned char *out, const unsigned char *in, qsizetype length)
{
    qsizetype done = 0;
    while (done < length) {
        const int piece = int(std::min(length - done, chunkSize));
        int written = 0;
        const int ok = encrypting ? EVP_EncryptUpdate(context, out + done, &written, in + done, piece)
                                  : EVP_DecryptUpdate(context, out + done, &written, in + done, piece);
        if (ok != 1 || written != piece)
            return false;
        done += piece;
    }
    return true;
}

} // namespace

Result<QByteArray> seal(QByteArrayView plaintext, const SymmetricKey &key)
{
    QByteArray sealed(nonceSize + plaintext.size() + tagSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    if (RAND_bytes(out, int(nonceSize)) != 1)
        return fail(CryptoError::underlyingFailure());

    CipherContext context(EVP_CIPHER_CTX_new());
    int finalLength = 0;
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), out) != 1
        || !update(context.get(), true, out + nonceSize, reinterpret_cast<const unsigned char *>(plaintext.data()),
                   plaintext.size())
        || EVP_EncryptFinal_ex(context.get(), out + nonceSize + plaintext.size(), &finalLength) != 1
        || finalLength != 0
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), out + nonceSize + plaintext.size())
            != 1)
        return fail(CryptoError::underlyingFailure());
    return sealed;
}

Result<QByteArray> open(QByteArrayView sealed, const SymmetricKey &key)
{
    if (sealed.size() < nonceSize + tagSize)
        return fail(CryptoError::incorrectParameterSize());
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.data());
    const qsizetype length = sealed.size() - nonceSize - tagSize;
    QByteArray plaintext(length, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plaintext.data());

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), in) != 1
        || !update(context.get(), false, out, in + nonceSize, length)
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize),
                               const_cast<unsigned char *>(in + nonceSize + length))
            != 1)
        return fail(CryptoError::underlyingFailure());
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) != 1) {
        wipe(plaintext);
        return fail(CryptoError::authenticationFailure());
    }
    return plaintext;
}

QByteArray envelope(const Clip &clip)
{
    // Keys in sorted order, as the shared JSON writer puts them.
    const QByteArray body = clip.encoded();
    QByteArray json;
    json.reserve(body.size() + 32);
    json.append("{\"clip\":").append(body).append(",\"version\":").append(QByteArray::number(envelopeVersion)).append('}');
    return json;
}

Result<Clip> readEnvelope(QByteArrayView json)
{
    if (json.size() > maxEnvelopeSize)
        return fail(clipDecodeError(QStringLiteral("envelope too large")));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(clipDecodeError(QStringLiteral("envelope is not a JSON object: ") + parseError.errorString()));
    const QJsonObject object = document.object();

    const QJsonValue version = object.value(QLatin1String("version"));
    if (!version.isDouble() || version.toDouble() != double(version.toInteger()))
        return fail(clipDecodeError(QStringLiteral("envelope version is not an integer")));
    // Another version is a format this build cannot read, whatever its clip looks like.
    if (version.toInteger() != envelopeVersion)
        return fail(VaultError::invalidFormat());

    const QJsonValue clip = object.value(QLatin1String("clip"));
    if (!clip.isObject())
        return fail(clipDecodeError(QStringLiteral("envelope has no clip object")));
    return Clip::fromJson(clip.toObject());
}

Result<QByteArray> encrypt(const Clip &clip, const SymmetricKey &key)
{
    QByteArray plaintext = envelope(clip);
    auto sealed = seal(plaintext, key);
    wipe(plaintext);
    return sealed;
}

Result<Clip> decrypt(QByteArrayView sealed, const SymmetricKey &key)
{
    auto plaintext = open(sealed, key);
    if (!plaintext)
        return fail(plaintext.error());
    auto clip = readEnvelope(*plaintext);
    wipe(*plaintext);
    return clip;
}

} // namespace VaultCrypto

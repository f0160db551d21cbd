/*
 * Generates an Ed25519 key through OpenSSL's EVP interface on construction and keeps it for the
 * object's lifetime. publicKey copies out the raw key bytes. sign makes a one-shot signature with
 * EVP_DigestSign and a null digest, as Ed25519 requires there. The Base64 variants wrap these two
 * for tests that compare text.
 */
#pragma once

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>

namespace ostrel {

// A fresh Ed25519 key pair for tests: its 32-byte public key (also as Base64)
// and detached signatures (64 bytes, also as Base64 text).
class Ed25519Signer {
public:
    Ed25519Signer()
    {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY *made = nullptr;
        if (context && EVP_PKEY_keygen_init(context.get()) == 1)
            EVP_PKEY_keygen(context.get(), &made);
        // If context creation or keygen failed, made is still null and so is m_key.
        m_key.reset(made);
    }

    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length);
        // Shrinks the buffer to the length OpenSSL reports back.
        raw.resize(qsizetype(length));
        return raw;
    }
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey().toBase64()); }

    QByteArray sign(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t length = 64;
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
            || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                              reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
                != 1)
            return {};
        return signature;
    }
    // The Base64 text carries a trailing newline.
    QByteArray signBase64(const QByteArray &message) const { return sign(message).toBase64() + "\n"; }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, EVP_PKEY_free};
};

} // namespace ostrel

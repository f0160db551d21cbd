#include "core/vault/VaultCrypto.h"

#include "core/common/JsonSpan.h"
#include "core/vault/VaultError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstring>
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

// The writer escapes every "/" as "\/"; Qt's parser takes a slow path for each
// escape, which makes Base64 data (full of slashes) parse many times slower. The
// two forms mean the same, so "\/" is turned back into "/" before parsing. Other
// escapes stay, and an escaped backslash before a slash is left alone.
void unescapeSlashes(QByteArray &json)
{
    char *const begin = json.data();
    const char *const end = begin + json.size();
    const char *read = static_cast<const char *>(std::memchr(begin, '\\', size_t(json.size())));
    if (!read)
        return;
    char *write = const_cast<char *>(read);
    while (read < end) {
        const char *escape = static_cast<const char *>(std::memchr(read, '\\', size_t(end - read)));
        const char *stop = escape ? escape : end;
        std::memmove(write, read, size_t(stop - read));
        write += stop - read;
        if (!escape)
            break;
        if (escape + 1 < end && escape[1] == '/') {
            *write++ = '/';
        } else {
            const qsizetype kept = std::min<qsizetype>(2, end - escape);
            std::memmove(write, escape, size_t(kept));
            write += kept;
        }
        read = std::min(escape + 2, end);
    }
    json.truncate(write - begin);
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
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), out) != 1
        || !update(context.get(), true, out + nonceSize, reinterpret_cast<const unsigned char *>(plaintext.data()),
                   plaintext.size())
        || EVP_EncryptFinal_ex(context.get(), out + nonceSize + plaintext.size(), &finalLength) != 1 || finalLength != 0
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), out + nonceSize + plaintext.size())
            != 1)
        return fail(CryptoError::underlyingFailure());
    return sealed;
}

namespace {

// Opens sealed into plaintext, whose buffer is reused when it is large enough.
Result<void> openInto(QByteArrayView sealed, const SymmetricKey &key, QByteArray &plaintext)
{
    if (sealed.size() < nonceSize + tagSize)
        return fail(CryptoError::incorrectParameterSize());
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.data());
    const qsizetype length = sealed.size() - nonceSize - tagSize;
    plaintext.resize(length);
    auto *out = reinterpret_cast<unsigned char *>(plaintext.data());

    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), in) != 1
        || !update(context.get(), false, out, in + nonceSize, length)
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize),
                               const_cast<unsigned char *>(in + nonceSize + length))
            != 1) {
        wipe(plaintext.data(), size_t(length));
        return fail(CryptoError::underlyingFailure());
    }
    int finalLength = 0;
    if (EVP_DecryptFinal_ex(context.get(), out + length, &finalLength) != 1) {
        wipe(plaintext.data(), size_t(length));
        return fail(CryptoError::authenticationFailure());
    }
    return {};
}

} // namespace

Result<QByteArray> open(QByteArrayView sealed, const SymmetricKey &key)
{
    QByteArray plaintext;
    if (auto opened = openInto(sealed, key, plaintext); !opened) {
        plaintext.clear();
        return fail(opened.error());
    }
    return plaintext;
}

QByteArray envelope(const Clip &clip)
{
    // Keys in sorted order, as the shared JSON writer puts them.
    const QByteArray body = clip.encoded();
    QByteArray json;
    json.reserve(body.size() + 32);
    json.append("{\"clip\":")
        .append(body)
        .append(",\"version\":")
        .append(QByteArray::number(envelopeVersion))
        .append('}');
    return json;
}

namespace {

// The common case without a copy or a QJsonDocument: a well-formed version 1
// envelope whose clip JsonSpan reads. Nothing for anything else.
std::optional<Clip> readEnvelopeFast(QByteArrayView json, const std::shared_ptr<const StoredBodies> &bodies)
{
    JsonSpan document;
    if (!document.parse(json))
        return std::nullopt;
    const int root = document.root();
    const JsonSpan::Node &envelope = document.node(root);
    if (envelope.type != JsonSpan::Type::object || envelope.membersEscaped)
        return std::nullopt;
    const int version = document.member(root, QLatin1StringView("version"));
    if (version < 0 || document.node(version).type != JsonSpan::Type::number
        || document.node(version).number != double(envelopeVersion))
        return std::nullopt;
    const int clip = document.member(root, QLatin1StringView("clip"));
    if (clip < 0 || document.node(clip).type != JsonSpan::Type::object)
        return std::nullopt;
    return Clip::fromJsonSpan(document, clip, bodies);
}

} // namespace

Result<Clip> readEnvelope(QByteArrayView json)
{
    if (json.size() <= maxEnvelopeSize) {
        if (auto clip = readEnvelopeFast(json, nullptr))
            return std::move(*clip);
    }
    QByteArray copy = json.toByteArray();
    return readEnvelopeInPlace(copy);
}

Result<Clip> readEnvelopeInPlace(QByteArray &json, const std::shared_ptr<const StoredBodies> &bodies)
{
    if (json.size() > maxEnvelopeSize)
        return fail(clipDecodeError(QStringLiteral("envelope too large")));
    if (auto clip = readEnvelopeFast(json, bodies))
        return std::move(*clip);
    // Whatever the fast reader does not take is read as before, which names the fault.
    unescapeSlashes(json);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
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
    Result<Clip> read = Clip::fromJson(clip.toObject());
    if (read && bodies)
        read->leaveBodiesInStore(bodies);
    return read;
}

Result<QByteArray> encrypt(const Clip &clip, const SymmetricKey &key)
{
    QByteArray plaintext = envelope(clip);
    auto sealed = seal(plaintext, key);
    wipe(plaintext);
    return sealed;
}

Result<Clip> decrypt(QByteArrayView sealed, const SymmetricKey &key, const std::shared_ptr<const StoredBodies> &bodies)
{
    // One plaintext buffer per thread, wiped after each clip: a load opens
    // thousands of payloads, and fresh large buffers cost page faults each time.
    thread_local QByteArray plaintext;
    if (auto opened = openInto(sealed, key, plaintext); !opened)
        return fail(opened.error());
    char *const bytes = plaintext.data();
    const qsizetype length = plaintext.size();
    auto clip = readEnvelopeInPlace(plaintext, bodies);
    // The reader may have shortened the buffer but not moved it.
    wipe(bytes, size_t(length));
    plaintext.resize(0);
    constexpr qsizetype keptCapacity = qsizetype(8) << 20;
    if (plaintext.capacity() > keptCapacity)
        plaintext = QByteArray();
    return clip;
}

} // namespace ostrel::VaultCrypto

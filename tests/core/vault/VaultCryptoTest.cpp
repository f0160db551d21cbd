/*
 * Checks the sealing layer and the JSON envelope around a clip. Sealed bytes are a 12-byte nonce,
 * then the ciphertext, then a 16-byte tag, checked against known vectors and by round trips of
 * several sizes. The envelope holds a whole-number version of 1 and the clip's JSON; its reader is
 * compared case by case with a reference built on QJsonDocument, and readEnvelopeInPlace must
 * agree with it on success or failure.
 */
#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultError.h"

#include "fixtures/VaultTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::test;

TEST(VaultCrypto, OpensTheStandardLayoutOfNonceCiphertextAndTag)
{
    // The published GCM test cases 13 and 14 (McGrew and Viega): zero key, zero nonce, no additional data.
    const SymmetricKey zero = *SymmetricKey::fromBytes(QByteArray(32, '\0'));
    const QByteArray nonce(12, '\0');
    const QByteArray emptySealed = nonce + QByteArray::fromHex("530f8afbc74536b9a963b4f1c4cb738b");
    const QByteArray blockSealed = nonce + QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18")
        + QByteArray::fromHex("d0d1c8a799996bf0265b98b5d48ab919");

    auto empty = VaultCrypto::open(emptySealed, zero);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    auto block = VaultCrypto::open(blockSealed, zero);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, QByteArray(16, '\0'));

    // 27 bytes is one short of the 28 that nonce and tag need, so it fails on size; the full input
    // under a wrong key fails authentication.
    EXPECT_EQ(VaultCrypto::open(emptySealed.left(27), zero).error(), CryptoError::incorrectParameterSize());
    EXPECT_EQ(VaultCrypto::open(emptySealed, fixedKey('x')).error(), CryptoError::authenticationFailure());
}

TEST(VaultCrypto, SealsWithAFreshNonceAndRoundTripsAnySize)
{
    const SymmetricKey key = fixedKey('s');
    // Sizes from empty to 1 MiB (1 << 20), each sealed twice.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(4096), qsizetype(1) << 20}) {
        SCOPED_TRACE(size);
        QByteArray plaintext(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            plaintext[i] = char(i * 131 + 7);
        auto first = VaultCrypto::seal(plaintext, key);
        auto second = VaultCrypto::seal(plaintext, key);
        ASSERT_TRUE(first && second);
        // Sealing adds exactly 28 bytes: 4096 bytes of plaintext seal to 4124.
        EXPECT_EQ(first->size(), size + 28);
        // Two seals of the same plaintext must start with different 12-byte nonces.
        EXPECT_NE(first->left(12), second->left(12));
        EXPECT_EQ(*VaultCrypto::open(*first, key), plaintext);
        EXPECT_EQ(*VaultCrypto::open(*second, key), plaintext);
    }
}

TEST(VaultCrypto, TheEnvelopeHoldsVersionOneAndTheClip)
{
    const SymmetricKey key = fixedKey('e');
    const Clip clip = clipsOfEveryKind().last();
    auto sealed = VaultCrypto::encrypt(clip, key);
    ASSERT_TRUE(sealed);
    auto plaintext = VaultCrypto::open(*sealed, key);
    ASSERT_TRUE(plaintext);
    const QJsonObject envelope = QJsonDocument::fromJson(*plaintext).object();
    EXPECT_EQ(envelope.value(QStringLiteral("version")).toInt(), 1);
    EXPECT_EQ(envelope.value(QStringLiteral("clip")).toObject(), clip.toJson());
    EXPECT_EQ(*VaultCrypto::decrypt(*sealed, key), clip);

    // Key order carries no meaning, and a version that is not a whole number does not decode.
    const QByteArray reordered = "{\"version\":1,\"clip\":" + clip.encoded() + "}";
    EXPECT_EQ(*VaultCrypto::readEnvelope(reordered), clip);
    // A fractional version or a missing one both fail in the clip decode error's domain.
    EXPECT_EQ(VaultCrypto::readEnvelope("{\"version\":1.5,\"clip\":" + clip.encoded() + "}").error().domain,
              clipDecodeError(QString()).domain);
    EXPECT_EQ(VaultCrypto::readEnvelope("{\"clip\":" + clip.encoded() + "}").error().domain,
              clipDecodeError(QString()).domain);
}

// The envelope reader takes the fast path only for what the QJsonDocument
// reading gives the same clip for; everything else keeps its old result.
TEST(VaultCrypto, EnvelopeFormsReadAsBefore)
{
    const Clip clip = clipsOfEveryKind().last();
    const QByteArray body = clip.encoded();
    // Reference reading: anything that is not an object, a version that is not a whole JSON
    // number, or a clip that is not an object fails with a clip decode error; a whole version
    // other than 1 fails with invalidFormat. So 1.0 and 1e0 are read, "1" as a string is not, and
    // 2 gives invalidFormat.
    auto reference = [](const QByteArray &json) -> Result<Clip> {
        const QJsonDocument document = QJsonDocument::fromJson(json);
        if (!document.isObject())
            return fail(clipDecodeError(QString()));
        const QJsonValue version = document.object().value(QStringLiteral("version"));
        if (!version.isDouble() || version.toDouble() != double(version.toInteger()))
            return fail(clipDecodeError(QString()));
        if (version.toInteger() != 1)
            return fail(VaultError::invalidFormat());
        const QJsonValue inner = document.object().value(QStringLiteral("clip"));
        if (!inner.isObject())
            return fail(clipDecodeError(QString()));
        return Clip::fromJson(inner.toObject());
    };
    // Forms covered: a byte-order mark with surrounding whitespace, number spellings of 1, wrong
    // versions, duplicate and escaped keys, a clip wrapped in an array, a missing version,
    // trailing bytes and a top-level array; duplicates expect whatever QJsonDocument makes of
    // them.
    const QByteArray envelopes[] = {
        VaultCrypto::envelope(clip),
        "{\"version\":1,\"clip\":" + body + "}",
        "\xEF\xBB\xBF {\"clip\":" + body + ",\"version\":1.0}\n",
        "{\"clip\":" + body + ",\"version\":1e0}",
        "{\"clip\":" + body + ",\"version\":2}",
        "{\"clip\":" + body + ",\"version\":0}",
        "{\"clip\":" + body + ",\"version\":\"1\"}",
        "{\"clip\":" + body + ",\"version\":1,\"version\":2}",
        "{\"clip\":" + body + ",\"version\":2,\"version\":1}",
        "{\"clip\":" + body + ",\"version\":2,\"\\u0076ersion\":1}",
        "{\"clip\":" + body + ",\"version\":1,\"\\u0076ersion\":2}",
        "{\"clip\":" + body + ",\"clip\":{},\"version\":1}",
        "{\"clip\":[" + body + "],\"version\":1}",
        "{\"clip\":" + body + "}",
        "{\"clip\":" + body + ",\"version\":1}x",
        "[" + body + "]",
    };
    for (const QByteArray &json : envelopes) {
        // The trace shows both ends because the clip body in the middle is long.
        SCOPED_TRACE(json.left(40).toStdString() + " … " + json.right(40).toStdString());
        const auto read = VaultCrypto::readEnvelope(json);
        const auto expected = reference(json);
        ASSERT_EQ(read.has_value(), expected.has_value());
        if (read) {
            EXPECT_EQ(*read, *expected);
        } else {
            EXPECT_EQ(read.error().domain, expected.error().domain);
            EXPECT_EQ(read.error().code, expected.error().code);
        }
        QByteArray copy = json;
        // The in-place reader takes a mutable buffer, so it gets a copy; only whether it succeeds
        // is compared.
        const auto inPlace = VaultCrypto::readEnvelopeInPlace(copy);
        EXPECT_EQ(inPlace.has_value(), read.has_value());
    }
}

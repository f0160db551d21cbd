/*
 * Tests the update check's chain of steps. UpdateConfig::make takes a feed address and a base64
 * public key and derives where the detached signature lives. UpdateFeed::verify then reads the
 * feed only after its signature checks out against that key. The Ed25519Signer double makes
 * separate key pairs, so both matching and foreign signatures can be produced. Version parsing and
 * comparison get their own table.
 */
#include "core/update/UpdateFeed.h"

#include "doubles/Ed25519Signer.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

const QString goodFeed = QStringLiteral("https://updates.ostrel.example/feed.json");

TEST(UpdateConfig, RefusesUnsafeAddressesAndKeysThatAreNotThirtyTwoBytesOfStrictBase64)
{
    // 32 bytes in base64 make 44 characters ending in one '=', since 32 = 10 × 3 + 2; the "padding
    // missing" case drops that '='.
    const QString key32 = QString::fromLatin1(QByteArray(32, '\x11').toBase64());
    struct Case {
        const char *name;
        QString feed;
        QString key;
        bool accepted;
    };
    // An accepted address needs lowercase https, a host, no user part even if empty, and a path
    // naming a file. An empty path or one ending in "/" fails, while a port and a query are
    // allowed. The key must decode from strict base64 to exactly 32 bytes, with no blanks, no line
    // breaks and full padding.
    const Case cases[] = {
        {"sound", goodFeed, key32, true},
        {"port and query", QStringLiteral("https://127.0.0.1:8443/feed?x=1"), key32, true},
        {"no path", QStringLiteral("https://updates.ostrel.example"), key32, false},
        {"no path, a query", QStringLiteral("https://updates.ostrel.example?x=1"), key32, false},
        {"a folder", QStringLiteral("https://updates.ostrel.example/feeds/"), key32, false},
        {"no feed", QString(), key32, false},
        {"plain http", QStringLiteral("http://updates.ostrel.example/feed.json"), key32, false},
        {"capital scheme", QStringLiteral("HTTPS://updates.ostrel.example/feed.json"), key32, false},
        {"no host", QStringLiteral("https:///feed.json"), key32, false},
        {"user and password", QStringLiteral("https://a:b@updates.ostrel.example/feed.json"), key32, false},
        {"empty user", QStringLiteral("https://@updates.ostrel.example/feed.json"), key32, false},
        {"not an address", QStringLiteral("feed.json"), key32, false},
        {"no key", goodFeed, QString(), false},
        {"not base64", goodFeed, QStringLiteral("not*base64"), false},
        {"31 bytes", goodFeed, QString::fromLatin1(QByteArray(31, '\x11').toBase64()), false},
        {"33 bytes", goodFeed, QString::fromLatin1(QByteArray(33, '\x11').toBase64()), false},
        {"line break inside", goodFeed, key32.left(20) + QLatin1Char('\n') + key32.mid(20), false},
        {"blank around", goodFeed, QLatin1Char(' ') + key32, false},
        {"padding missing", goodFeed, key32.chopped(1), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = UpdateConfig::make(c.feed, c.key);
        // ASSERT ends the test at the first case whose acceptance differs, so the key check below
        // runs only for accepted configs.
        ASSERT_EQ(config.has_value(), c.accepted);
        if (c.accepted) {
            // The key is kept as the decoded bytes, not the base64 text.
            EXPECT_EQ(config->publicKey, QByteArray(32, '\x11'));
        }
    }
}

// The signature is the feed's path plus ".sig"; the rest of the address stays.
TEST(UpdateConfig, TheSignatureAddressIsTheFeedsPathPlusSig)
{
    const QString key32 = QString::fromLatin1(QByteArray(32, '\x11').toBase64());
    // The cases show that a fragment is dropped from the signature address. Percent escapes such
    // as %3F stay escaped, so the escaped question mark is not read as the start of a query.
    // FullyEncoded output is compared to check escapes exactly.
    const std::pair<QString, QString> cases[] = {
        {goodFeed, QStringLiteral("https://updates.ostrel.example/feed.json.sig")},
        {QStringLiteral("https://updates.ostrel.example/feed.json?x=1&channel=beta"),
         QStringLiteral("https://updates.ostrel.example/feed.json.sig?x=1&channel=beta")},
        {QStringLiteral("https://127.0.0.1:8443/feed"), QStringLiteral("https://127.0.0.1:8443/feed.sig")},
        {QStringLiteral("https://updates.ostrel.example/a%20b/feed%3F.json"),
         QStringLiteral("https://updates.ostrel.example/a%20b/feed%3F.json.sig")},
        {QStringLiteral("https://updates.ostrel.example/feed.json#top"),
         QStringLiteral("https://updates.ostrel.example/feed.json.sig")},
    };
    for (const auto &[feed, signature] : cases) {
        SCOPED_TRACE(feed.toStdString());
        const auto config = UpdateConfig::make(feed, key32);
        ASSERT_TRUE(config.has_value());
        const QUrl address = config->signatureAddress();
        EXPECT_TRUE(address.isValid()) << address.errorString().toStdString();
        EXPECT_EQ(address.toString(QUrl::FullyEncoded), signature);
    }
}

TEST(UpdateFeed, ReadsOnlyAFeedSignedByTheBuildsKey)
{
    const Ed25519Signer signer;
    const Ed25519Signer stranger;
    const QByteArray feed = R"({"version": "1.5.0", "page": "https://ostrel.example/download/1.5.0"})";
    QByteArray flipped = feed;
    // Flips the low bit of one byte, so the body no longer matches what the signature below
    // covers.
    flipped[10] = char(flipped[10] ^ 0x01);
    // Signed and well formed but not JSON: only a failed signature keeps it unread.
    const QByteArray garbage = "\x01\x02 not json";
    struct Case {
        const char *name;
        QByteArray feed;
        QByteArray signature;
        std::optional<UpdateFeed::Failure> failure;
    };
    // Both base64 forms pass: signBase64, and a plain toBase64 of the signature without a line
    // break. Raw signature bytes, an empty signature and 63 decoded bytes fail as signature
    // errors. Garbage signed by the wrong key also reports signature; only with a valid signature
    // does it fail as format, so the signature is checked before the body is parsed.
    const Case cases[] = {
        {"signed", feed, signer.signBase64(feed), std::nullopt},
        {"signature without line break", feed, signer.sign(feed).toBase64(), std::nullopt},
        {"a flipped byte", flipped, signer.signBase64(feed), UpdateFeed::Failure::signature},
        {"another key", feed, stranger.signBase64(feed), UpdateFeed::Failure::signature},
        {"raw signature bytes", feed, signer.sign(feed), UpdateFeed::Failure::signature},
        {"empty signature", feed, QByteArray(), UpdateFeed::Failure::signature},
        {"short signature", feed, signer.sign(feed).left(63).toBase64(), UpdateFeed::Failure::signature},
        {"unsigned garbage", garbage, stranger.signBase64(garbage), UpdateFeed::Failure::signature},
        {"signed garbage", garbage, signer.signBase64(garbage), UpdateFeed::Failure::format},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<UpdateFeed> result = UpdateFeed::verify(c.feed, c.signature, signer.publicKey());
        if (!c.failure) {
            // On an unexpected failure the error code is printed to show which check refused the
            // feed.
            ASSERT_TRUE(result.has_value()) << result.error().code;
            EXPECT_EQ(result->version, QStringLiteral("1.5.0"));
            EXPECT_EQ(result->page, QUrl(QStringLiteral("https://ostrel.example/download/1.5.0")));
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().domain, UpdateFeed::errorDomain);
            // The code is the Failure enumerator's integer value, and every refusal carries a
            // non-empty message.
            EXPECT_EQ(result.error().code, int(*c.failure));
            EXPECT_FALSE(result.error().message.isEmpty());
        }
    }
}

TEST(UpdateFeed, SignedFeedsWithBadContentAreRefused)
{
    const Ed25519Signer signer;
    struct Case {
        const char *name;
        QByteArray feed;
        UpdateFeed::Failure failure;
    };
    // All of these are correctly signed, so each refusal comes from content. A non-object, a
    // missing page or a non-string version fails as format. A version string that does not parse,
    // including one with a trailing line break, fails as version. A page that is not https, has
    // credentials or uses another scheme fails as page.
    const Case cases[] = {
        {"array", "[]", UpdateFeed::Failure::format},
        {"no page", R"({"version":"1.5.0"})", UpdateFeed::Failure::format},
        {"number version", R"({"version":1.5,"page":"https://o.example/"})", UpdateFeed::Failure::format},
        {"words version", R"({"version":"new","page":"https://o.example/"})", UpdateFeed::Failure::version},
        {"version with a line break", "{\"version\":\"1.5.0\\n\",\"page\":\"https://o.example/\"}",
         UpdateFeed::Failure::version},
        {"http page", R"({"version":"1.5.0","page":"http://o.example/"})", UpdateFeed::Failure::page},
        {"page with credentials", R"({"version":"1.5.0","page":"https://u:p@o.example/"})", UpdateFeed::Failure::page},
        {"script page", "{\"version\":\"1.5.0\",\"page\":\"javascript:alert(1)\"}", UpdateFeed::Failure::page},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<UpdateFeed> result = UpdateFeed::verify(c.feed, signer.signBase64(c.feed), signer.publicKey());
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, int(c.failure));
    }
    // Larger than the feed limit: refused before anything else.
    QByteArray big(UpdateFeed::maxFeedSize + 1, ' ');
    // The oversized feed is signed correctly, yet the code reported is the signature failure.
    EXPECT_EQ(UpdateFeed::verify(big, signer.signBase64(big), signer.publicKey()).error().code,
              int(UpdateFeed::Failure::signature));
}

TEST(UpdateVersions, ParseAndCompareNumerically)
{
    struct Case {
        QString a;
        QString b;
        int order;
    };
    // Components compare as numbers, not text (1.10 > 1.9, 2 < 10), and missing components count
    // as zero (1.4 equals 1.4.0). Four components still parse.
    const Case cases[] = {
        {QStringLiteral("1.5.0"), QStringLiteral("1.4.9"), 1}, {QStringLiteral("1.10"), QStringLiteral("1.9"), 1},
        {QStringLiteral("1.4"), QStringLiteral("1.4.0"), 0},   {QStringLiteral("1.4.0"), QStringLiteral("1.4.0"), 0},
        {QStringLiteral("0.9.9.9"), QStringLiteral("1"), -1},  {QStringLiteral("2"), QStringLiteral("10"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a + QStringLiteral(" vs ") + c.b).toStdString());
        const auto a = parseVersion(c.a);
        const auto b = parseVersion(c.b);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(compareVersions(*a, *b), c.order);
        EXPECT_EQ(compareVersions(*b, *a), -c.order);
    }
    // Refused: empty text, an empty component at either end, five components, letters before or
    // after the numbers, a ten-digit component and full-width digits.
    for (const QString &bad :
         {QString(), QStringLiteral("1."), QStringLiteral(".1"), QStringLiteral("1.2.3.4.5"), QStringLiteral("v1.2"),
          QStringLiteral("1.2-beta"), QStringLiteral("1234567890"), QStringLiteral("１.２")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(parseVersion(bad));
    }
}

} // namespace
} // namespace ostrel::test

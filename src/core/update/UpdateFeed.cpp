/*
 * Validates the update configuration and reads a signed update feed. UpdateConfig::make accepts
 * only an https feed address that names a file, together with a 32-byte key in strict Base64;
 * signatureAddress derives the ".sig" address from that feed. verify checks sizes and the Ed25519
 * signature through OpenSSL before it parses any JSON, then checks the version and the page
 * address.
 */
#include "core/update/UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <openssl/evp.h>

#include <memory>

namespace ostrel {

const QString UpdateFeed::errorDomain = QStringLiteral("Ostrel.Update");

namespace {

Error failure(UpdateFeed::Failure kind, const QString &message)
{
    return Error{UpdateFeed::errorDomain, int(kind), message};
}

std::optional<QByteArray> strictBase64(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // AbortOnBase64DecodingErrors makes any character outside the Base64 alphabet a failure
    // instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Qt accepts a missing padding; a standard text has its length in fours.
    if (text.size() % 4 != 0)
        return std::nullopt;
    return *decoded;
}

} // namespace

std::optional<QUrl> secureWebAddress(const QString &text)
{
    if (!text.startsWith(QLatin1String("https://")))
        return std::nullopt;
    // The authority ends at the first "/", "?" or "#"; an "@" in it is a user part.
    const QString rest = text.mid(8);
    qsizetype end = rest.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rest.indexOf(c);
        if (at >= 0 && at < end)
            end = at;
    }
    if (rest.left(end).contains(QLatin1Char('@')))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<UpdateConfig> UpdateConfig::make(const QString &feed, const QString &publicKeyBase64)
{
    const std::optional<QUrl> address = secureWebAddress(feed);
    if (!address)
        return std::nullopt;
    // The signature sits beside the feed file: a feed without a file has none.
    const QString path = address->path();
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return std::nullopt;
    const std::optional<QByteArray> key = strictBase64(publicKeyBase64.toLatin1());
    if (!key || key->size() != 32)
        return std::nullopt;
    return UpdateConfig{*address, *key};
}

QUrl UpdateConfig::signatureAddress() const
{
    QUrl url = feed;
    // The path is read fully encoded and set back tolerantly, so its existing percent escapes are
    // kept as they stand.
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    url.setFragment(QString());
    return url;
}

bool UpdateFeed::signatureValid(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey)
{
    // Wrong lengths are refused before OpenSSL sees them: 64 bytes is the Ed25519 signature size
    // and 32 bytes the public key size.
    if (signature.size() != 64 || publicKey.size() != 32)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 is verified in one shot, so no digest is named: EVP_DigestVerifyInit takes null for
    // it and EVP_DigestVerify processes the whole message.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size()))
        == 1;
}

Result<UpdateFeed> UpdateFeed::verify(const QByteArray &feed, const QByteArray &signature, const QByteArray &publicKey)
{
    const QString unverified = QStringLiteral("アップデート情報の署名を確認できませんでした。");
    // Oversized inputs fail as signature failures before any decoding, with the same message as a
    // bad signature.
    if (feed.size() > maxFeedSize || signature.size() > maxSignatureSize)
        return fail(failure(Failure::signature, unverified));
    // Only surrounding white space of the signature text is trimmed; anything inside must still
    // decode strictly.
    const std::optional<QByteArray> raw = strictBase64(signature.trimmed());
    if (!raw || !signatureValid(feed, *raw, publicKey))
        return fail(failure(Failure::signature, unverified));

    // Only a verified feed is read.
    const QString unreadable = QStringLiteral("アップデート情報を読み取れませんでした。");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(feed, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return fail(failure(Failure::format, unreadable));
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue page = object.value(QStringLiteral("page"));
    if (!version.isString() || !page.isString())
        return fail(failure(Failure::format, unreadable));
    if (!parseVersion(version.toString()))
        return fail(failure(Failure::version, unreadable));
    const std::optional<QUrl> address = secureWebAddress(page.toString());
    if (!address)
        return fail(failure(Failure::page, unreadable));
    return UpdateFeed{version.toString(), *address};
}

std::optional<QList<int>> parseVersion(const QString &text)
{
    // The pattern is compiled once. Each part has at most 9 digits, so every part fits in an int
    // and toInt cannot overflow.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9}){0,3}")));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    QList<int> numbers;
    for (const QString &part : text.split(QLatin1Char('.')))
        numbers.append(part.toInt());
    return numbers;
}

int compareVersions(const QList<int> &a, const QList<int> &b)
{
    // Missing parts read as 0 through value(i, 0). For example, [1,4] against [1,4,0] compares 0
    // with 0 and gives 0, while [1,4] against [1,4,1] gives -1.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int x = a.value(i, 0);
        const int y = b.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace ostrel

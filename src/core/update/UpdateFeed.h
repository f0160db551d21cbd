#pragma once

#include "core/common/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace ostrel {

// A web address that may be shown or opened: the text starts with the exact
// scheme "https:" (lower case), parses strictly, has a host and carries no
// user or password part (not even an empty one). Nothing for anything else.
std::optional<QUrl> secureWebAddress(const QString &text);

// What a build needs to look for updates: the feed's address and the Ed25519
// public key its signatures are checked with.
struct UpdateConfig {
    QUrl feed;
    QByteArray publicKey; // 32 bytes

    // The feed must be a secure web address whose path names a file (not empty,
    // not ending in "/"), so that its signature has an address; the key
    // standard Base64 (nothing else in the text, not even white space) of
    // exactly 32 bytes. Nothing when either fails: the build then has no updater.
    static std::optional<UpdateConfig> make(const QString &feed, const QString &publicKeyBase64);

    // Where the feed's detached signature is: the feed's address with ".sig"
    // added to its path; a query stays after it, a fragment is dropped
    // ("…/feed.json?x=1" gives "…/feed.json.sig?x=1").
    QUrl signatureAddress() const;
};

// The newest release a feed announces. The feed is a small JSON object
// {"version": "1.5.0", "page": "https://..."}, signed as it stands by a detached
// Ed25519 signature (the 64 signature bytes, standard Base64, surrounding
// white space allowed).
struct UpdateFeed {
    QString version;
    QUrl page;

    static constexpr qsizetype maxFeedSize = 64 * 1024;
    static constexpr qsizetype maxSignatureSize = 1024;

    enum class Failure { signature = 1, format = 2, version = 3, page = 4 };
    static const QString errorDomain; // "Ostrel.Update"

    // Checks the signature first and reads nothing of the feed when it fails.
    static Result<UpdateFeed> verify(const QByteArray &feed, const QByteArray &signature, const QByteArray &publicKey);
    // True when `signature` (64 raw bytes) is a valid Ed25519 signature of `message` by `publicKey`.
    static bool signatureValid(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey);
};

// Versions of up to four dot-separated decimal numbers ("1", "1.4", "1.4.0.2",
// each number at most 9 digits); nothing for any other text.
std::optional<QList<int>> parseVersion(const QString &text);
// Negative, zero or positive as a is older than, the same as or newer than b;
// missing numbers count as 0 ("1.4" equals "1.4.0"). Both must parse.
int compareVersions(const QList<int> &a, const QList<int> &b);

} // namespace ostrel

#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace ostrel {

// Status codes of key-store operations, with the values the stored error codes
// and messages use.
namespace KeyStoreStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t duplicateItem = -25299;
// The store would have to ask the user (locked, or prompting forbidden), or the
// service cannot be reached or did not answer in time.
inline constexpr std::int32_t interactionNotAllowed = -25308;
inline constexpr std::int32_t userCanceled = -128;
// Any other failure of the service.
inline constexpr std::int32_t internalError = -26276;
} // namespace KeyStoreStatus

// The answer of a read: a status, and with status `success` normally the secret.
// A success without data is possible (a broken item) and callers treat it as such.
struct KeyStoreRead {
    std::int32_t status = KeyStoreStatus::itemNotFound;
    std::optional<QByteArray> data;
};

// Generic password items addressed by service and account, as the desktop's
// secret store keeps them. Implementations answer at once or within a few
// seconds; none of them waits for a user unless `interactive` says it may.
// Every call goes through KeychainAccess::perform.
class KeyStore {
public:
    virtual ~KeyStore() = default;

    // Reads one item. `interactive` false never shows a prompt: a locked item
    // answers interactionNotAllowed. true may ask the user to unlock; a dismissed
    // prompt answers userCanceled.
    virtual KeyStoreRead read(const QString &service, const QString &account, bool interactive) = 0;

    // Adds an item without any prompt. An existing item with the same service and
    // account is left unchanged and answers duplicateItem.
    virtual std::int32_t add(const QString &service, const QString &account, const QByteArray &secret,
                             const QString &label)
        = 0;

    // Stores the secret without any prompt: replaces the item with the same
    // service and account, or adds it; afterwards exactly one such item exists.
    // A locked store answers interactionNotAllowed. The default removes and adds.
    virtual std::int32_t replace(const QString &service, const QString &account, const QByteArray &secret,
                                 const QString &label);

    // Removes the item without any prompt; a missing item answers itemNotFound.
    virtual std::int32_t remove(const QString &service, const QString &account) = 0;

    // Why the latest call that failed (other than "not found" or "duplicate")
    // failed, for the log: "noSecretService" (no service or no session bus),
    // "locked", "noAnswerInTime", "cancelled" or "serviceError"; empty after a
    // call that did not fail, or when the store cannot tell. Never a secret.
    virtual QString lastFailureReason() const { return {}; }
};

} // namespace ostrel

#pragma once

#include "core/vault/KeyStore.h"

#include <mutex>

namespace ostrel {

// The key store of the desktop: items of the Secret Service (gnome-keyring,
// KWallet's Secret Service interface) reached through libsecret.
//
// Every call runs on the caller's thread with a private GLib main context (never
// the context of the Qt main loop) and is cancelled after a time-out, so a
// service that does not answer yields interactionNotAllowed instead of a hang.
// A call that may not prompt never unlocks anything: a locked item or a locked
// default collection answers interactionNotAllowed at once. New items go to the
// default collection. Secrets are stored as raw bytes ("application/octet-stream").
class SecretServiceKeyStore : public KeyStore {
public:
    struct Options {
        int timeoutMs = 5000; // calls that may not prompt
        int promptTimeoutMs = 120000; // interactive reads, which wait for the user
    };

    SecretServiceKeyStore();
    explicit SecretServiceKeyStore(Options options);

    // Whether a session bus address is known (set, or the standard socket of the
    // user's runtime folder exists). Without one every call answers
    // interactionNotAllowed without touching D-Bus.
    static bool sessionBusKnown();

    KeyStoreRead read(const QString &service, const QString &account, bool interactive) override;
    std::int32_t add(const QString &service, const QString &account, const QByteArray &secret,
                     const QString &label) override;
    // Creates the item in the default collection with libsecret's replace flag,
    // then deletes any other item of the same service and account.
    std::int32_t replace(const QString &service, const QString &account, const QByteArray &secret,
                         const QString &label) override;
    std::int32_t remove(const QString &service, const QString &account) override;
    QString lastFailureReason() const override;

private:
    KeyStoreRead readItem(const QString &service, const QString &account, bool interactive);
    std::int32_t addItem(const QString &service, const QString &account, const QByteArray &secret,
                         const QString &label);
    std::int32_t replaceItem(const QString &service, const QString &account, const QByteArray &secret,
                             const QString &label);
    std::int32_t removeItem(const QString &service, const QString &account);
    // Keeps the reason of a failed call (none after a success); returns `status`.
    std::int32_t noteOutcome(std::int32_t status);

    Options m_options;
    mutable std::mutex m_reasonLock;
    QString m_lastFailureReason;
};

} // namespace ostrel

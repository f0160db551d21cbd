/*
 * Gives every key store a default replace built from its own remove and add, so after it at most
 * one item with that service and account holds the new secret.
 */
#include "core/vault/KeyStore.h"

namespace ostrel {

std::int32_t KeyStore::replace(const QString &service, const QString &account, const QByteArray &secret,
                               const QString &label)
{
    const std::int32_t removed = remove(service, account);
    // A missing item is no failure, because the add creates it; any other status is returned
    // before adding.
    if (removed != KeyStoreStatus::success && removed != KeyStoreStatus::itemNotFound)
        return removed;
    return add(service, account, secret, label);
}

} // namespace ostrel

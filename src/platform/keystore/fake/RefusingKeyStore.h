#pragma once

#include "core/vault/KeyStore.h"

#include <atomic>

namespace ostrel {

// The key store of the self-check mode's AI feature: it holds nothing, answers
// every call with interactionNotAllowed and counts the calls made to it.
class RefusingKeyStore final : public KeyStore {
public:
    KeyStoreRead read(const QString &, const QString &, bool) override
    {
        ++m_calls;
        return KeyStoreRead{KeyStoreStatus::interactionNotAllowed, std::nullopt};
    }
    std::int32_t add(const QString &, const QString &, const QByteArray &, const QString &) override
    {
        ++m_calls;
        return KeyStoreStatus::interactionNotAllowed;
    }
    std::int32_t replace(const QString &, const QString &, const QByteArray &, const QString &) override
    {
        ++m_calls;
        return KeyStoreStatus::interactionNotAllowed;
    }
    std::int32_t remove(const QString &, const QString &) override
    {
        ++m_calls;
        return KeyStoreStatus::interactionNotAllowed;
    }

    int calls() const { return m_calls.load(); }

private:
    std::atomic<int> m_calls{0};
};

} // namespace ostrel

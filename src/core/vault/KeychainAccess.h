#pragma once

#include "core/common/Error.h"
#include "core/vault/KeyStore.h"
#include "core/vault/VaultError.h"

#include <mutex>
#include <type_traits>
#include <utility>

namespace ostrel {

// The one gate through which every key-store access of the application passes.
// It lets one thread at a time into the key store and never waits: while another
// thread is inside (possibly showing an unlock prompt), a caller fails at once
// with VaultError::key(interactionNotAllowed). The lock is recursive, so a body
// that passes the gate again on the same thread gets in. Whether a prompt may be
// shown is passed to the store per call (KeyStore::read's `interactive`).
class KeychainAccess {
public:
    // Runs `body` (returning a Result<T>) under the gate and returns its result.
    template <typename Body>
    static auto perform(Body &&body) -> std::invoke_result_t<Body>
    {
        std::unique_lock<std::recursive_mutex> held(gate(), std::try_to_lock);
        if (!held.owns_lock())
            return fail(VaultError::key(KeyStoreStatus::interactionNotAllowed));
        return std::forward<Body>(body)();
    }

    // The process-wide lock, created on first use.
    static std::recursive_mutex &gate();
};

} // namespace ostrel

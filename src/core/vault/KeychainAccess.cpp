/*
 * Provides the single process-wide recursive lock that KeychainAccess::perform tries without
 * waiting.
 */
#include "core/vault/KeychainAccess.h"

namespace ostrel {

std::recursive_mutex &KeychainAccess::gate()
{
    static std::recursive_mutex lock;
    return lock;
}

} // namespace ostrel

/*
 * Builds the self-check mode's backend set: four refusing fakes that count calls, plus a calls
 * closure that reads all their counters at once.
 */
#include "app/model/ai/AIBackends.h"

#include "app/model/ai/AISettings.h"
#include "platform/ai/fake/RefusingAIClient.h"
#include "platform/keystore/fake/RefusingKeyStore.h"
#include "platform/launcher/fake/RefusingAppLauncher.h"

namespace ostrel {

AIBackends AIBackends::refusing()
{
    auto client = std::make_shared<RefusingAIClient>();
    auto keyStore = std::make_shared<RefusingKeyStore>();
    auto launcher = std::make_shared<RefusingAppLauncher>();
    auto settings = std::make_shared<RefusingAISettings>();
    AIBackends backends;
    backends.client = client;
    backends.keyStore = keyStore;
    backends.launcher = launcher;
    backends.settings = settings;
    // The closure keeps its own shared pointers, so the counters stay readable while calls is
    // kept. The braced values follow the struct's field order.
    backends.calls = [client, keyStore, launcher, settings] {
        return AIBackendCalls{keyStore->calls(), client->calls(), launcher->launches(), launcher->calls(),
                              settings->calls()};
    };
    return backends;
}

} // namespace ostrel

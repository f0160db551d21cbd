#pragma once

#include <functional>
#include <memory>

namespace ostrel {

class AIClient;
class AISettings;
class AppLauncher;
class KeyStore;

// How many calls reached the AI feature's backends (the self-check mode's
// refusing ones count them; its checks expect none).
struct AIBackendCalls {
    int keyStore = 0;
    int client = 0;
    int launches = 0; // launches asked of the launcher
    int launcher = 0; // every call of the launcher, lookups included
    int settings = 0;

    friend bool operator==(const AIBackendCalls &, const AIBackendCalls &) = default;
};

// Runs `work` on a background thread, then `finished` on the main thread.
using AIBackgroundRunner = std::function<void(std::function<void()> work, std::function<void()> finished)>;

// The desktop services of the AI feature, given by the shell (tests give fakes).
struct AIBackends {
    std::shared_ptr<AIClient> client;
    std::shared_ptr<KeyStore> keyStore;
    std::shared_ptr<AppLauncher> launcher;
    std::shared_ptr<AISettings> settings;
    // Key-store calls run here; absent: the global thread pool.
    AIBackgroundRunner runInBackground;
    // Set by refusing(): the calls counted so far.
    std::function<AIBackendCalls()> calls;

    // Backends that refuse everything and count the calls made to them: the self-check mode's.
    static AIBackends refusing();
};

} // namespace ostrel

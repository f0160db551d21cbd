#pragma once

#include "platform/launcher/AppLauncher.h"

#include <atomic>

namespace ostrel {

// The launcher of the self-check mode: it finds nothing, launches nothing
// (every launch is refused) and counts the calls made to it.
class RefusingAppLauncher final : public AppLauncher {
public:
    std::optional<DesktopApplication> find(const QString &desktopId) override;
    QList<DesktopApplication> installed() override;
    std::optional<DesktopApplication> describe(const QString &path) override;
    bool isOwnEntry(const QString &path) override;
    void launch(const QString &path, std::function<void(LaunchOutcome)> done) override;

    // Every call; the launches among them.
    int calls() const { return calls_.load(); }
    int launches() const { return launches_.load(); }

private:
    std::atomic<int> calls_{0};
    std::atomic<int> launches_{0};
};

} // namespace ostrel

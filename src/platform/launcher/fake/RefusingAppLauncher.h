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
    int calls() const { return m_calls.load(); }
    int launches() const { return m_launches.load(); }

private:
    std::atomic<int> m_calls{0};
    std::atomic<int> m_launches{0};
};

} // namespace ostrel

#include "platform/launcher/fake/RefusingAppLauncher.h"

#include <QCoreApplication>
#include <QTimer>

namespace ostrel {

std::optional<DesktopApplication> RefusingAppLauncher::find(const QString &)
{
    ++calls_;
    return std::nullopt;
}

QList<DesktopApplication> RefusingAppLauncher::installed()
{
    ++calls_;
    return {};
}

std::optional<DesktopApplication> RefusingAppLauncher::describe(const QString &)
{
    ++calls_;
    return std::nullopt;
}

bool RefusingAppLauncher::isOwnEntry(const QString &)
{
    ++calls_;
    return false;
}

void RefusingAppLauncher::launch(const QString &, std::function<void(LaunchOutcome)> done)
{
    ++calls_;
    ++launches_;
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done)] { done(LaunchOutcome::refused); });
}

} // namespace ostrel

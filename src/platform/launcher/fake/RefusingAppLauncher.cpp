/*
 * Counts every call, finds and lists nothing, and refuses every launch. The outcome is posted
 * through a zero-time timer on the application object, so `done` runs at a later event-loop turn.
 */
#include "platform/launcher/fake/RefusingAppLauncher.h"

#include <QCoreApplication>
#include <QTimer>

namespace ostrel {

std::optional<DesktopApplication> RefusingAppLauncher::find(const QString &)
{
    ++m_calls;
    return std::nullopt;
}

QList<DesktopApplication> RefusingAppLauncher::installed()
{
    ++m_calls;
    return {};
}

std::optional<DesktopApplication> RefusingAppLauncher::describe(const QString &)
{
    ++m_calls;
    return std::nullopt;
}

bool RefusingAppLauncher::isOwnEntry(const QString &)
{
    ++m_calls;
    return false;
}

void RefusingAppLauncher::launch(const QString &, std::function<void(LaunchOutcome)> done)
{
    ++m_calls;
    ++m_launches;
    // `done` is moved into the lambda, so it lives until the timer fires.
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done)] { done(LaunchOutcome::refused); });
}

} // namespace ostrel

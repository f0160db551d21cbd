/*
 * Supplies the current time as a Timestamp, from the system clock or from a function installed by
 * setSourceForTesting. The atomic flag lets now() skip the mutex while no function is installed.
 */
#include "core/common/Timestamp.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace ostrel {

namespace {
std::mutex sourceMutex;
std::function<Timestamp()> &source()
{
    static std::function<Timestamp()> value;
    return value;
}
std::atomic<bool> hasSource{false};
} // namespace

QDateTime Timestamp::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(unixSeconds() * 1000.0), Qt::UTC);
}

Timestamp Clock::now()
{
    // The flag is read first so the usual path takes no lock; the function is tested again under
    // the lock because it may have been cleared in between.
    if (hasSource.load(std::memory_order_acquire)) {
        std::lock_guard lock(sourceMutex);
        if (source())
            return source()();
    }
    using namespace std::chrono;
    const auto since = duration_cast<duration<double>>(system_clock::now().time_since_epoch());
    return Timestamp::fromUnixSeconds(since.count());
}

void Clock::setSourceForTesting(std::function<Timestamp()> fn)
{
    std::lock_guard lock(sourceMutex);
    hasSource.store(bool(fn), std::memory_order_release);
    source() = std::move(fn);
}

} // namespace ostrel

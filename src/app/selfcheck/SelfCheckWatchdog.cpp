#include "app/selfcheck/SelfCheckWatchdog.h"

#include <cstdio>
#include <cstdlib>

namespace ostrel {

SelfCheckWatchdog::SelfCheckWatchdog(std::chrono::milliseconds limit)
    : m_limit(limit), m_thread([this, deadline = std::chrono::steady_clock::now() + limit] { watch(deadline); })
{}

SelfCheckWatchdog::~SelfCheckWatchdog()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

void SelfCheckWatchdog::setStep(const QString &check, const QString &step)
{
    std::lock_guard guard(m_lock);
    m_check = check;
    m_step = step;
}

void SelfCheckWatchdog::stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopped = true;
    }
    m_wake.notify_all();
}

void SelfCheckWatchdog::watch(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock guard(m_lock);
    if (m_wake.wait_until(guard, deadline, [this] { return m_stopped; }))
        return;
    const QByteArray line = QStringLiteral("SELF-CHECK TIMEOUT %1 %2: no result after %3 s\n")
                                .arg(m_check, m_step)
                                .arg(std::chrono::duration_cast<std::chrono::seconds>(m_limit).count())
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    // At once: no clean-up may wait on the main thread that stopped answering.
    std::_Exit(exitStatus);
}

} // namespace ostrel

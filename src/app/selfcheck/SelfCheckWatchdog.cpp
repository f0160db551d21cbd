/*
 * Runs a thread that sleeps until a deadline. If nothing stops the thread or moves the deadline
 * first, it prints a timeout line with the current check and step and ends the process. The main
 * thread sets steps and deadlines under one lock, and each change wakes the thread to wait again.
 */
#include "app/selfcheck/SelfCheckWatchdog.h"

#include <cstdio>
#include <cstdlib>

namespace ostrel {

SelfCheckWatchdog::SelfCheckWatchdog(std::chrono::milliseconds limit)
    : m_deadline{std::chrono::steady_clock::now() + limit, limit}, m_thread([this] { watch(); })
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

SelfCheckWatchdog::Deadline SelfCheckWatchdog::setDeadline(Deadline deadline)
{
    Deadline previous;
    {
        std::lock_guard guard(m_lock);
        previous = m_deadline;
        m_deadline = deadline;
    }
    m_wake.notify_all();
    return previous;
}

SelfCheckWatchdog::Deadline SelfCheckWatchdog::deadline()
{
    std::lock_guard guard(m_lock);
    return m_deadline;
}

void SelfCheckWatchdog::stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopped = true;
    }
    m_wake.notify_all();
}

void SelfCheckWatchdog::watch()
{
    std::unique_lock guard(m_lock);
    for (;;) {
        const auto at = m_deadline.at;
        // The predicate compares against the deadline read before the wait. A moved deadline
        // returns true and restarts the loop; a plain timeout returns false and falls through to
        // the timeout line.
        if (m_wake.wait_until(guard, at, [this, at] { return m_stopped || m_deadline.at != at; })) {
            if (m_stopped)
                return;
            continue; // a new deadline
        }
        break;
    }
    const QByteArray line = QStringLiteral("SELF-CHECK TIMEOUT %1 %2: no result after %3 s\n")
                                .arg(m_check, m_step)
                                .arg(std::chrono::duration_cast<std::chrono::seconds>(m_deadline.limit).count())
                                .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    // At once: no clean-up may wait on the main thread that stopped answering.
    std::_Exit(exitStatus);
}

} // namespace ostrel

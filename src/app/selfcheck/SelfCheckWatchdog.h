#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ostrel {

// Ends a self-check run that stopped making progress: when `limit` passes
// before stop(), it prints "SELF-CHECK TIMEOUT <check> <step>: …" on standard
// error and ends the process at once with status 3. It runs on a thread of its
// own, so a blocked main thread cannot keep it from firing.
class SelfCheckWatchdog {
public:
    static constexpr int exitStatus = 3;

    explicit SelfCheckWatchdog(std::chrono::milliseconds limit);
    ~SelfCheckWatchdog();
    SelfCheckWatchdog(const SelfCheckWatchdog &) = delete;
    SelfCheckWatchdog &operator=(const SelfCheckWatchdog &) = delete;

    // What runs now (named in the time-out line).
    void setStep(const QString &check, const QString &step);
    // Moves the deadline to `limit` from now; gives the previous deadline and
    // limit back (for a phase with a bound of its own).
    struct Deadline {
        std::chrono::steady_clock::time_point at;
        std::chrono::milliseconds limit;
    };
    Deadline setDeadline(Deadline deadline);
    Deadline deadline();
    // The run ended in time: the watchdog will not fire.
    void stop();

private:
    void watch();

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopped = false;
    QString m_check = QStringLiteral("launch");
    QString m_step = QStringLiteral("start");
    Deadline m_deadline;
    std::thread m_thread;
};

} // namespace ostrel

#pragma once

#include <QtGlobal>

#include <functional>

namespace ostrel {

// Runs `work` on a background thread, then `finished` on the main thread.
using BackgroundRunner = std::function<void(std::function<void()> work, std::function<void()> finished)>;

// The default runner: a new thread per job; `finished` is queued to the main thread.
void runOnNewThread(std::function<void()> work, std::function<void()> finished);
// Runs the job through `runner`, or through runOnNewThread where there is none.
void runWith(const BackgroundRunner &runner, std::function<void()> work, std::function<void()> finished);

// The one way the model drops a result that arrives late: a job takes a ticket
// when it starts, and renewing or cancelling makes every earlier ticket stale.
class StaleGuard {
public:
    using Ticket = quint64;
    // A ticket for a job that starts now; earlier ones become stale.
    Ticket renew() { return ++m_current; }
    // Makes every ticket handed out so far stale.
    void cancel() { ++m_current; }
    bool isCurrent(Ticket ticket) const { return ticket == m_current; }

private:
    Ticket m_current = 0;
};

} // namespace ostrel

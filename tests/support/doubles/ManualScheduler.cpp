/*
 * A virtual clock for scheduler tests. Each after or every call appends a shared Entry to the
 * State list and returns a handle that holds only a weak pointer to it. Cancelling marks the entry
 * inactive and drops its action, and advance sweeps inactive entries out. advance keeps picking
 * the earliest entry due within the target time, moves the clock to it, reschedules or retires it,
 * then runs its action, so actions may schedule or cancel other tasks mid-run.
 */
#include "doubles/ManualScheduler.h"

#include <algorithm>

namespace ostrel {

struct ManualScheduler::Entry {
    std::int64_t due = 0;
    std::int64_t interval = 0; // 0: single shot
    // Breaks ties between equal due times. A repeating entry gets a fresh value each time it
    // fires, so it runs after tasks scheduled earlier for the same instant.
    std::uint64_t order = 0;
    bool active = true;
    std::function<void()> action;
};

struct ManualScheduler::State {
    std::int64_t now = 0;
    std::uint64_t nextOrder = 0;
    std::vector<std::shared_ptr<Entry>> entries;
};

namespace {

class ManualTask final : public ScheduledTask {
public:
    explicit ManualTask(std::weak_ptr<ManualScheduler::Entry> entry) : m_entry(std::move(entry)) {}
    // Destroying the handle cancels the task.
    ~ManualTask() override { cancel(); }
    void cancel() override
    {
        if (auto entry = m_entry.lock()) {
            entry->active = false;
            // Dropping the action frees what its lambda captured as soon as the task is cancelled.
            entry->action = nullptr;
        }
    }
    bool isActive() const override
    {
        auto entry = m_entry.lock();
        return entry && entry->active;
    }

private:
    std::weak_ptr<ManualScheduler::Entry> m_entry;
};

} // namespace

ManualScheduler::ManualScheduler() : m_state(std::make_shared<State>()) {}
ManualScheduler::~ManualScheduler() = default;

TaskHandle ManualScheduler::after(int delayMs, std::function<void()> action)
{
    auto entry = std::make_shared<Entry>();
    entry->due = m_state->now + std::max(0, delayMs);
    entry->order = m_state->nextOrder++;
    entry->action = std::move(action);
    m_state->entries.push_back(entry);
    return std::make_unique<ManualTask>(entry);
}

TaskHandle ManualScheduler::every(int intervalMs, std::function<void()> action)
{
    auto entry = std::make_shared<Entry>();
    // An interval of 0 or less becomes 1 ms, so a repeating task can never fall due again at the
    // same instant and loop forever inside one advance.
    entry->interval = std::max(1, intervalMs);
    entry->due = m_state->now + entry->interval;
    entry->order = m_state->nextOrder++;
    entry->action = std::move(action);
    m_state->entries.push_back(entry);
    return std::make_unique<ManualTask>(entry);
}

void ManualScheduler::advance(std::int64_t ms)
{
    // This local copy of the shared state keeps it alive even if an action destroys the scheduler.
    auto state = m_state;
    const std::int64_t target = state->now + std::max<std::int64_t>(0, ms);
    for (;;) {
        std::erase_if(state->entries, [](const auto &entry) { return !entry->active; });
        std::shared_ptr<Entry> next;
        for (const auto &entry : state->entries) {
            if (entry->due > target)
                continue;
            if (!next || entry->due < next->due || (entry->due == next->due && entry->order < next->order))
                next = entry;
        }
        if (!next)
            break;
        // For example, advance(25) from 0 with an every(10) task runs it at 10 and 20; the clock
        // then ends at 25 with the task due at 30.
        state->now = std::max(state->now, next->due);
        // The action is copied out first, so a cancel inside it, which clears next->action, never
        // destroys the function while it runs.
        auto action = next->action;
        if (next->interval > 0) {
            next->due += next->interval;
            next->order = state->nextOrder++;
        } else {
            // A single-shot entry is retired before its action runs, so pendingCount no longer
            // counts it from inside that action.
            next->active = false;
        }
        if (action)
            action();
    }
    state->now = target;
}

std::int64_t ManualScheduler::elapsedMs() const { return m_state->now; }

int ManualScheduler::pendingCount() const
{
    return int(std::count_if(m_state->entries.begin(), m_state->entries.end(),
                             [](const auto &entry) { return entry->active; }));
}

} // namespace ostrel

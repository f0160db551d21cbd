#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace ostrel {

class SettingsStore;

// Where the AI feature keeps its two stored values ("ai.preferences.v1",
// "ai.handoff.application").
class AISettings {
public:
    virtual ~AISettings() = default;
    virtual std::optional<QString> string(const QString &key) = 0;
    virtual void setString(const QString &key, const QString &value) = 0;

    // The user's settings store (absent: nothing is kept).
    static std::shared_ptr<AISettings> over(std::shared_ptr<SettingsStore> store);
};

// The settings of the self-check mode: nothing is read or written; the calls are counted.
class RefusingAISettings final : public AISettings {
public:
    std::optional<QString> string(const QString &) override
    {
        ++m_calls;
        return std::nullopt;
    }
    void setString(const QString &, const QString &) override { ++m_calls; }
    int calls() const { return m_calls.load(); }

private:
    std::atomic<int> m_calls{0};
};

} // namespace ostrel

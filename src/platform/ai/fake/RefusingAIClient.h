#pragma once

#include "platform/ai/AIClient.h"

#include <QObject>

#include <atomic>

namespace ostrel {

// The client of the self-check mode: it sends nothing, answers every call with
// `network` and counts the calls made to it.
class RefusingAIClient final : public QObject, public AIClient {
public:
    std::unique_ptr<AICall> execute(AIProvider provider, const QString &model, const QString &key, const QString &input,
                                    const QString &instruction, ResultHandler done) override;
    std::unique_ptr<AICall> check(AIProvider provider, const QString &model, const QString &key,
                                  CheckHandler done) override;

    int calls() const { return m_calls.load(); }

private:
    std::atomic<int> m_calls{0};
};

} // namespace ostrel

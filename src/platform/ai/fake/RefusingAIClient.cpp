/*
 * Refuses every AI call: each call is counted in m_calls and answers a network error at the next
 * turn of the event loop, or a cancellation when cancel came first.
 */
#include "platform/ai/fake/RefusingAIClient.h"

#include <QTimer>

namespace ostrel {

namespace {

// A call that answers once, at the next turn of the event loop, unless it is
// destroyed first.
class RefusedCall final : public AICall {
public:
    explicit RefusedCall(std::function<void(AIFailure)> answer)
    {
        // The timer lambda holds the shared state rather than the call, so when it runs after the
        // call is destroyed it sees alive false and stays silent.
        QTimer::singleShot(0, [state = m_state, answer = std::move(answer)] {
            if (state->alive)
                answer(state->cancelled ? AIFailure::cancellation() : AIFailure{AIError::Kind::network});
        });
    }
    ~RefusedCall() override { m_state->alive = false; }
    void cancel() override { m_state->cancelled = true; }

private:
    struct State {
        bool alive = true;
        bool cancelled = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

std::unique_ptr<AICall> RefusingAIClient::execute(AIProvider, const QString &, const QString &, const QString &,
                                                  const QString &, ResultHandler done)
{
    ++m_calls;
    return std::make_unique<RefusedCall>(
        [done = std::move(done)](AIFailure failure) { done(std::unexpected(failure)); });
}

std::unique_ptr<AICall> RefusingAIClient::check(AIProvider, const QString &, const QString &, CheckHandler done)
{
    ++m_calls;
    return std::make_unique<RefusedCall>(
        [done = std::move(done)](AIFailure failure) { done(std::unexpected(failure)); });
}

} // namespace ostrel

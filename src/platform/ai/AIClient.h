#pragma once

#include "core/ai/AIError.h"
#include "core/ai/AIProvider.h"
#include "core/ai/AIResult.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

// Why a call gave no value: an AIError, or a cancellation asked for by its owner.
struct AIFailure {
    std::optional<AIError> error; // none: cancelled

    bool cancelled() const { return !error.has_value(); }
    static AIFailure cancellation() { return {}; }
    friend bool operator==(const AIFailure &, const AIFailure &) = default;
};

template <typename T>
using AIOutcome = std::expected<T, AIFailure>;

// One running call. Destroying it stops the transfer; its handler is then never
// called.
class AICall {
public:
    virtual ~AICall() = default;
    // Stops the transfer; unless it has answered already, the handler then gets
    // a cancellation (at the next turn of the event loop).
    virtual void cancel() = 0;
};

// The client of the two hosted AI services. Every handler is called once, on
// the main thread, at a later turn of the event loop than the call (also for a
// request refused before sending), and never after its call or the client is
// destroyed. No failure is retried and nothing is logged.
class AIClient {
public:
    using ResultHandler = std::function<void(AIOutcome<AIResult>)>;
    using CheckHandler = std::function<void(AIOutcome<void>)>;

    virtual ~AIClient() = default;

    // Builds the transformation request (validation errors come back without
    // sending), sends it and reads the reply.
    virtual std::unique_ptr<AICall> execute(AIProvider provider, const QString &model, const QString &key,
                                            const QString &input, const QString &instruction, ResultHandler done)
        = 0;
    // Asks the service for the model's description: success means that the key
    // and the model identifier are accepted.
    virtual std::unique_ptr<AICall> check(AIProvider provider, const QString &model, const QString &key,
                                          CheckHandler done)
        = 0;
};

} // namespace ostrel

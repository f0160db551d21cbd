#pragma once

#include "core/common/Error.h"

#include <functional>
#include <mutex>

namespace ostrel {

// A cancellation token shared between the thread that runs one recognition and
// the thread that cancels it (the main thread). A token serves one recognition.
// cancel() may be called from any thread while the work runs on another; the
// stop action is called outside the lock.
class RecognitionCancellation {
public:
    void cancel();
    bool isCancelled() const;
    // The cancellation error once cancelled, success otherwise.
    Result<void> check() const;
    // Attaches the action that stops the running work (a child process, a
    // request); it runs at once when the token is already cancelled.
    void setOnCancel(std::function<void()> hook);

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::function<void()> m_onCancel;
};

} // namespace ostrel

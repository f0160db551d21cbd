/*
 * Implements the token's one-way cancelled flag and its single stop action, both guarded by one
 * mutex.
 */
#include "core/recognition/RecognitionCancellation.h"

#include "core/recognition/RecognitionErrors.h"

namespace ostrel {

void RecognitionCancellation::cancel()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        // The hook is moved out under the lock so that it runs at most once, and outside the lock
        // so that it can call back into the token without deadlocking.
        hook = std::move(m_onCancel);
    }
    if (hook)
        hook();
}

bool RecognitionCancellation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

Result<void> RecognitionCancellation::check() const
{
    if (isCancelled())
        return fail(RecognitionErrors::cancelled());
    return {};
}

void RecognitionCancellation::setOnCancel(std::function<void()> hook)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled) {
            m_onCancel = std::move(hook);
            return;
        }
    }
    // When the token is already cancelled, the hook runs at once on the caller's thread and is not
    // stored.
    if (hook)
        hook();
}

} // namespace ostrel

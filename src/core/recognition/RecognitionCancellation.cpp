#include "core/recognition/RecognitionCancellation.h"

#include "core/recognition/RecognitionErrors.h"

namespace ostrel {

void RecognitionCancellation::cancel()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_)
            return;
        cancelled_ = true;
        hook = std::move(onCancel_);
    }
    if (hook)
        hook();
}

bool RecognitionCancellation::isCancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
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
        std::lock_guard lock(mutex_);
        if (!cancelled_) {
            onCancel_ = std::move(hook);
            return;
        }
    }
    if (hook)
        hook();
}

} // namespace ostrel

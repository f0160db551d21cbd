#include "platform/desktop/fake/FakeAccessibility.h"

#include <QMetaObject>

namespace ostrel {

bool FakeAccessibility::requestTrust()
{
    ++trustRequests;
    // Without a scripted prompt answer, the current `trusted` value stands and is returned
    // unchanged.
    if (trustAfterPrompt)
        trusted = *trustAfterPrompt;
    return trusted;
}

void FakeAccessibility::requestScreenAccess()
{
    ++screenRequests;
    if (screenAfterRequest)
        screen = *screenAfterRequest;
}

void FakeAccessibility::checkScreenCapture(QObject *context, std::function<void(Result<int>)> done)
{
    ++screenCaptureChecks;
    m_screenContext = context;
    m_screenDone = std::move(done);
}

// The callback is moved out and cleared before it runs, so a second call returns false. When the
// context object is gone, the answer is dropped but this still returns true.
bool FakeAccessibility::finishScreenCheck(Result<int> result)
{
    if (!m_screenDone)
        return false;
    auto done = std::move(m_screenDone);
    m_screenDone = {};
    if (m_screenContext)
        done(std::move(result));
    return true;
}

void FakeAccessibility::caretRect(QObject *context, std::function<void(std::optional<QRect>)> done)
{
    ++caretRequests;
    // `caret` is copied now, so a later change by the test does not alter this answer.
    QMetaObject::invokeMethod(
        context, [done = std::move(done), answer = caret] { done(answer); }, Qt::QueuedConnection);
}

} // namespace ostrel

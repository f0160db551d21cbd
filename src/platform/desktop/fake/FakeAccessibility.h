#pragma once

#include "platform/desktop/Accessibility.h"

#include <QObject>
#include <QPointer>

namespace ostrel {

// Fixed answers for tests. Screen checks stay pending until the test calls
// finishScreenCheck(); caret requests are answered at the next turn of the
// event loop with `caret`.
class FakeAccessibility : public Accessibility {
public:
    bool trusted = false;
    // What requestTrust() answers (a user granting or refusing the prompt).
    std::optional<bool> trustAfterPrompt;
    bool screen = false;
    std::optional<bool> screenAfterRequest;
    std::optional<QRect> caret;

    int trustChecks = 0;
    int trustRequests = 0;
    int screenChecks = 0;
    int screenRequests = 0;
    int screenCaptureChecks = 0;
    int caretRequests = 0;

    bool isTrusted() override
    {
        ++trustChecks;
        return trusted;
    }
    bool requestTrust() override;
    bool canCaptureScreen() override
    {
        ++screenChecks;
        return screen;
    }
    void requestScreenAccess() override;
    void checkScreenCapture(QObject *context, std::function<void(Result<int>)> done) override;
    void caretRect(QObject *context, std::function<void(std::optional<QRect>)> done) override;

    bool screenCheckPending() const { return bool(m_screenDone); }
    // Answers the pending screen check; false when none is pending.
    bool finishScreenCheck(Result<int> result);

private:
    QPointer<QObject> m_screenContext;
    std::function<void(Result<int>)> m_screenDone;
};

} // namespace ostrel

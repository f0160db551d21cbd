#pragma once

#include "platform/desktop/RunningApplication.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

class AppModel;
class Workspace;

// The paste target (the model's previousApplication) following the
// application in front. An activation of another application becomes the
// target at once, unless activations are ignored for now (the quick palette
// is visible, a capture's selection tool is on the screen) or a menu holds
// the target. When a span of ignored activations ends (the selection tool
// left the screen), the application in front then becomes the target. While
// held, the target stays the application the menu was opened over and the
// last activation is kept; when the hold ends, a paste begun during it has
// gone to the held target and the kept activation is dropped; otherwise the
// application in front then (the kept activation, else the front read afresh)
// becomes the target. "The front read afresh" is never this application, and
// nothing in front leaves the target as it was.
class PasteTargetFollower : public QObject {
    Q_OBJECT
public:
    // `ignoring`: whether activations are ignored now (absent: never).
    PasteTargetFollower(AppModel &model, std::shared_ptr<Workspace> workspace, std::function<bool()> ignoring = {},
                        QObject *parent = nullptr);
    ~PasteTargetFollower() override;

    // An application came to the front (this one's own windows are never the target).
    void applicationActivated(const RunningApplication &application);
    // A menu holds the target from now on.
    void hold();
    // The menu's hold ends: the application in front becomes the target
    // unless a paste began during the hold.
    void release();
    // A paste begins, into the target as it is now.
    void pasteBegins();
    // Activations were ignored until now: the application in front becomes
    // the target (unless they are still ignored for another reason, or a menu
    // holds the target).
    void ignoringEnded();

private:
    bool ignoring() const { return m_ignoring && m_ignoring(); }
    // The front read afresh becomes the target.
    void takeFront();

    AppModel &m_model;
    std::shared_ptr<Workspace> m_workspace;
    std::function<bool()> m_ignoring;
    bool m_held = false;
    bool m_pastedWhileHeld = false;
    // The last activation seen during the hold.
    std::optional<RunningApplication> m_kept;
};

} // namespace ostrel

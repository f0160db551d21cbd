// The outside events the shell watches once the panels exist.
#include "app/shell/application/AppDelegate.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/application/PasteTargetFollower.h"
#include "platform/desktop/PointerMonitor.h"
#include "platform/desktop/Workspace.h"

namespace ostrel {

void AppDelegate::installMonitors()
{
    if (Workspace *workspace = m_backends.services.workspace.get()) {
        // Leaving the desktop (sleep, another session) ends a running capture.
        connect(workspace, &Workspace::willSleep, m_captures.get(), &CaptureCoordinator::stopCapture);
        connect(workspace, &Workspace::sessionResignedActive, m_captures.get(), &CaptureCoordinator::stopCapture);
        // Another application in front becomes the paste target, except
        // while the quick palette is open (it pastes into the application it
        // was opened over) or a capture's selection tool is on the screen (it
        // takes the front); once the tool has gone, however the capture
        // ended, the application in front becomes the target. A menu with its
        // preview holds the target until it closes: its paste goes into the
        // application it was opened over, and without one the application in
        // front then becomes the target. The history window follows the
        // application in front.
        m_pasteTarget = std::make_unique<PasteTargetFollower>(*m_model, m_backends.services.workspace, [this] {
            return (m_palette && m_palette->isVisible()) || (m_captures && m_captures->selecting());
        });
        PasteTargetFollower *follower = m_pasteTarget.get();
        connect(workspace, &Workspace::applicationActivated, follower, &PasteTargetFollower::applicationActivated);
        connect(m_captures.get(), &CaptureCoordinator::captureEnded, follower, &PasteTargetFollower::ignoringEnded);
        connect(m_menus.get(), &MenuPresenter::menuHoldStarted, follower, &PasteTargetFollower::hold);
        connect(m_menus.get(), &MenuPresenter::menuHoldEnded, follower, &PasteTargetFollower::release);
        connect(&m_model->copying(), &CopyAndPaste::pasteBegins, follower, &PasteTargetFollower::pasteBegins);
    }
    if (m_backends.pointerMonitor) {
        connect(m_backends.pointerMonitor.get(), &PointerMonitor::pressed, this,
                [this](QPoint position, Qt::MouseButton) { m_menus->pointerPressedAnywhere(position); });
        m_backends.pointerMonitor->start();
    }
}

bool AppDelegate::removeOutsideMonitor()
{
    if (!m_backends.pointerMonitor)
        return false;
    m_backends.pointerMonitor->disconnect(this);
    m_backends.pointerMonitor->stop();
    m_backends.pointerMonitor.reset();
    return true;
}

} // namespace ostrel

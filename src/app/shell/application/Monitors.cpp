// The outside events the shell watches once the panels exist.
#include "app/shell/application/AppDelegate.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/shell/application/CaptureCoordinator.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "platform/desktop/PointerMonitor.h"
#include "platform/desktop/Workspace.h"

#include <QCoreApplication>

namespace ostrel {

void AppDelegate::installMonitors()
{
    if (Workspace *workspace = m_backends.services.workspace.get()) {
        // Leaving the desktop (sleep, another session) ends a running capture.
        connect(workspace, &Workspace::willSleep, m_captures.get(), &CaptureCoordinator::stopCapture);
        connect(workspace, &Workspace::sessionResignedActive, m_captures.get(), &CaptureCoordinator::stopCapture);
        // Another application in front becomes the paste target, except while
        // the quick palette or a menu (with its preview) is open: they paste
        // into the application they were opened over, not into a window that
        // came up meanwhile. Nor while a screen capture runs (its tool comes
        // to the front). The history window follows the application in front.
        connect(workspace, &Workspace::applicationActivated, this, [this](const RunningApplication &application) {
            if (!m_model || application.pid == QCoreApplication::applicationPid())
                return;
            if (m_palette->isVisible() || m_menus->isMenuOpen() || m_model->capture().captureGate().pending)
                return;
            m_model->setPreviousApplication(application);
        });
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

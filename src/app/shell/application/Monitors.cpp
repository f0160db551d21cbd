// The outside events the shell watches once the panels exist.
#include "app/shell/application/AppDelegate.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "platform/desktop/PointerMonitor.h"
#include "platform/desktop/Workspace.h"

#include <QCoreApplication>

namespace ostrel {

void AppDelegate::installMonitors()
{
    if (Workspace *workspace = m_backends.workspace.get()) {
        // Leaving the desktop (sleep, another session) ends a running capture.
        connect(workspace, &Workspace::willSleep, this, &AppDelegate::stopCapture);
        connect(workspace, &Workspace::sessionResignedActive, this, &AppDelegate::stopCapture);
        // Another application in front becomes the paste target, except while
        // the quick palette is open (it pastes into the application it was
        // opened over) or a screen capture runs (its tool comes to the front).
        connect(workspace, &Workspace::applicationActivated, this, [this](const RunningApplication &application) {
            if (!m_model || application.pid == QCoreApplication::applicationPid())
                return;
            if ((m_palettePanel && m_palettePanel->isVisible()) || m_model->capture().captureGate().pending)
                return;
            m_model->setPreviousApplication(application);
        });
    }
    if (m_backends.pointerMonitor) {
        connect(m_backends.pointerMonitor.get(), &PointerMonitor::pressed, this,
                [this](QPoint position, Qt::MouseButton) { pointerPressedAnywhere(position); });
        m_backends.pointerMonitor->start();
    }
}

void AppDelegate::pointerPressedAnywhere(QPoint position)
{
    // An open menu closes itself on a click outside it (and keeps the preview
    // when the click is on it); a click on the panel is the panel's.
    const bool previewVisible = m_previewPanel && m_previewPanel->isVisible();
    const bool paletteVisible = m_palettePanel && m_palettePanel->isVisible();
    if (m_nativeMenu || (!previewVisible && !paletteVisible))
        return;
    if (previewVisible && m_previewPanel->frameGeometry().contains(position))
        return;
    if (paletteVisible && m_palettePanel->frameGeometry().contains(position))
        return;
    closePanels();
}

} // namespace ostrel

/*
 * Runs the shell's area, image and colour captures through a CaptureController and a ColorSampler,
 * both made only when a capture tool is given, and hands each result to the model's capture
 * session under a ticket from beginCapture(). captureArea() checks the switches, busyness and the
 * screen permission, then starts the controller. Its callback puts the remembered application back
 * in front, emits captureEnded(), and then reports a failure, drops a cancel, or saves or
 * recognizes the area. A non-empty list of QR candidates opens a chooser window, tracked by a
 * QPointer so that a newer chooser replaces an older one. Every callback holds a QPointer to the
 * coordinator and does nothing once the coordinator is gone.
 */
#include "app/shell/application/CaptureCoordinator.h"

#include "app/kit/feedback/FeedbackController.h"
#include "app/kit/windows/WindowHost.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/capture/CaptureController.h"
#include "app/model/capture/CaptureTexts.h"
#include "app/model/capture/ColorSampler.h"
#include "app/model/permissions/PermissionController.h"
#include "app/views/qrchooser/QRSelectionView.h"
#include "app/views/qrchooser/QRTexts.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/Workspace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace ostrel {

CaptureCoordinator::CaptureCoordinator(AppModel &model, std::optional<CaptureTool> tool, const QString &directory,
                                       std::shared_ptr<Workspace> workspace, Theme *theme, FeedbackController &feedback,
                                       QObject *parent)
    : QObject(parent), m_model(model), m_workspace(std::move(workspace)), m_theme(theme), m_feedback(feedback)
{
    // With no tool, the controller and the sampler stay null, so each capture returns at once and
    // the candidate connection is never made.
    if (!tool)
        return;
    QPointer<CaptureCoordinator> self(this);
    m_controller = std::make_unique<CaptureController>(
        *tool,
        [self] {
            // With the coordinator gone there is no model to ask, so the controller's permission
            // check answers granted.
            if (!self)
                return true;
            self->m_model.permissions().refresh(true);
            return self->m_model.permissions().screenGranted();
        },
        directory);
    m_colorSampler = std::make_unique<ColorSampler>(*tool);
    // Self-check runs keep leftover capture files in the directory; other runs remove the
    // abandoned ones, judged against the current time.
    if (!m_model.isSelfCheck())
        CaptureController::removeAbandonedCaptureFiles(Clock::now(), directory);
    // An emptied candidate list opens nothing; a non-empty one replaces any open chooser.
    connect(&m_model.capture(), &CaptureSession::qrCandidatesChanged, this, [this] {
        if (!m_model.capture().qrCandidates().isEmpty())
            showQRChoices();
    });
}

// A chooser still open is deleted at once; the QPointer is already null if the window was
// destroyed elsewhere.
CaptureCoordinator::~CaptureCoordinator()
{
    if (m_qrWindow)
        delete m_qrWindow.data();
}

void CaptureCoordinator::capture(bool qr) { captureArea(qr, false); }

void CaptureCoordinator::captureImage() { captureArea(false, true); }

void CaptureCoordinator::captureColor()
{
    // Only one capture at a time: the sampler does not start while any capture, sample or
    // recognition is busy.
    if (!m_colorSampler || busy())
        return;
    m_model.closePanel();
    QPointer<CaptureCoordinator> self(this);
    // A pick that yields no colour saves nothing.
    m_colorSampler->start([self](std::optional<QString> color) {
        if (self && color)
            self->m_model.capture().saveColor(*color);
    });
}

void CaptureCoordinator::captureArea(bool qr, bool image)
{
    if (!m_controller)
        return;
    AppModel &model = m_model;
    // Image captures ignore the switches. Text captures need ocrEnabled and QR captures need
    // qrEnabled, so capture(true) with qrEnabled off returns before captureStarting() is emitted.
    if (!image && !(qr ? model.preferences().qrEnabled : model.preferences().ocrEnabled))
        return;
    if (busy())
        return;
    Q_EMIT captureStarting();
    model.closePanel();
    model.capture().setCaptureIssueText(std::nullopt);
    PermissionController &permissions = model.permissions();
    permissions.refresh(true);
    // The permission is refreshed before it is read. Without it, the attempt is logged, the
    // permissions page is requested and the permission is asked for; no ticket is taken.
    if (!permissions.screenGranted()) {
        DiagnosticLog::record(QStringLiteral("capture.blocked"),
                              {{QStringLiteral("reason"), QStringLiteral("screen-permission-not-granted")}});
        Q_EMIT permissionsPageRequested();
        permissions.requestScreen();
        return;
    }
    // A running recognition is cancelled before the new ticket is taken. The save or the
    // recognition at the end passes this ticket, which tells the session whether the result may
    // still commit.
    model.capture().cancelRecognition();
    const CaptureCommitGate::Ticket ticket = model.capture().beginCapture();
    QPointer<CaptureCoordinator> self(this);
    m_controller->start([self, qr, image, ticket](CaptureController::Outcome outcome) {
        if (!self)
            return;
        CaptureCoordinator &coordinator = *self;
        // If this application is in front as the selection tool leaves, the remembered application
        // is activated again, so the paste target gets the focus back; nothing happens when none
        // is remembered.
        if (Workspace *workspace = coordinator.m_workspace.get()) {
            const std::optional<RunningApplication> front = workspace->frontmostApplication();
            const std::optional<RunningApplication> &previous = coordinator.m_model.previousApplication();
            if (front && front->pid == QCoreApplication::applicationPid() && previous)
                workspace->activate(*previous);
        }
        Q_EMIT coordinator.captureEnded();
        // Handlers of captureEnded() may destroy the coordinator, so it is checked again before it
        // is used.
        if (!self)
            return;
        // An outcome without a value carries an error; a value that holds nothing is a cancelled
        // selection.
        if (!outcome) {
            coordinator.reportCaptureFailure(outcome.error());
            return;
        }
        if (!*outcome)
            return; // cancelled: the ticket stays until the next capture replaces it
        if (image)
            coordinator.m_model.capture().saveCaptureImage(**outcome, ticket);
        else
            coordinator.m_model.capture().recognize(**outcome, qr, ticket);
    });
}

// Counts only the selection tool, unlike busy(), which also counts the sampler and the session.
bool CaptureCoordinator::selecting() const { return m_controller && m_controller->isRunning(); }

bool CaptureCoordinator::busy() const
{
    return m_model.capture().busy() || (m_controller && m_controller->isRunning())
        || (m_colorSampler && m_colorSampler->isRunning());
}

void CaptureCoordinator::reportCaptureFailure(const Error &error)
{
    // The issue text reads "domain / code: message", for example domain D, code 5 and message M
    // give "D / 5: M".
    m_model.capture().setCaptureIssueText(error.domain + QStringLiteral(" / ") + QString::number(error.code)
                                          + QStringLiteral(": ") + error.message);
    // Only the permission-denied error opens the permissions page, with its own toast; any other
    // error shows the failure toast with the code between its prefix and suffix.
    if (error.domain == CaptureControllerTexts::permissionDomain
        && error.code == CaptureControllerTexts::permissionDeniedCode) {
        Q_EMIT permissionsPageRequested();
        m_feedback.show(CaptureControllerTexts::permissionToast, false);
        return;
    }
    m_feedback.show(CaptureControllerTexts::failureToastPrefix + QString::number(error.code)
                        + CaptureControllerTexts::failureToastSuffix,
                    false);
}

void CaptureCoordinator::showQRChoices()
{
    // An earlier window would act on the new candidates: it goes first.
    if (m_qrWindow) {
        QWidget *earlier = m_qrWindow.data();
        m_qrWindow.clear();
        earlier->hide();
        earlier->deleteLater();
    }
    QPointer<CaptureCoordinator> self(this);
    // The close callback needs the window, which exists only after hostWindow(). The shared
    // pointer is filled in afterwards, so a close that comes earlier only cancels the recognition.
    auto close = std::make_shared<QPointer<QWidget>>();
    auto *view = new QRSelectionView(m_model.capture(), m_model.preferenceState(), [self, close] {
        if (QWidget *window = close->data()) {
            // m_qrWindow is cleared only while it still names this window, so closing an older
            // chooser does not forget a newer one.
            if (self && self->m_qrWindow == window)
                self->m_qrWindow.clear();
            window->hide();
            window->deleteLater();
        }
        // Closing the chooser, whether by a choice or not, cancels the recognition.
        if (self)
            self->m_model.capture().cancelRecognition();
    });
    QWidget *window = WindowHost::hostWindow(m_theme, QRTexts::windowTitle, QRSelectionView::size, view);
    window->setObjectName(QStringLiteral("Ostrel.qrChooserWindow"));
    *close = window;
    m_qrWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
}

// Safe to call when nothing runs; captureStopped() is emitted every time.
void CaptureCoordinator::stopCapture()
{
    if (m_controller)
        m_controller->stop();
    if (m_colorSampler)
        m_colorSampler->stop();
    m_model.capture().cancelRecognition();
    Q_EMIT captureStopped();
}

} // namespace ostrel

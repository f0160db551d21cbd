// The capture actions of the application delegate: the text, QR code, image
// and colour captures, their failures, the QR chooser and stopping a capture.

#include "app/shell/application/AppDelegate.h"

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

// Nothing is set up without a capture tool or a model, and the capture entry points are then left
// as they were. Each callback holds a QPointer to the delegate, so a call after the delegate is
// gone does nothing.
void AppDelegate::installCapture()
{
    if (!m_backends.captureTool || !m_model)
        return;
    QPointer<AppDelegate> self(this);
    m_captureController = std::make_unique<CaptureController>(
        *m_backends.captureTool,
        [self] {
            // The permission check answers granted when the delegate or model is gone. Otherwise
            // it refreshes the permissions first, so the answer reflects the current state.
            if (!self || !self->m_model)
                return true;
            self->m_model->permissions().refresh(true);
            return self->m_model->permissions().screenGranted();
        },
        m_backends.captureDirectory);
    m_colorSampler = std::make_unique<ColorSampler>(*m_backends.captureTool);
    // Leftover capture files are cleared once at install, judged against the current time; the
    // self-check mode leaves them alone.
    if (!m_model->isSelfCheck())
        CaptureController::removeAbandonedCaptureFiles(Clock::now(), m_backends.captureDirectory);

    // The text and QR capture entry; captureImage below takes the same path with the image flag.
    capture = [self](bool qr) {
        if (self)
            self->captureArea(qr, false);
    };
    captureImage = [self] {
        if (self)
            self->captureArea(false, true);
    };
    captureColor = [self] {
        if (!self || !self->m_model)
            return;
        AppDelegate &delegate = *self;
        // A colour pick is refused while a capture, a recognition or another pick is running.
        if (delegate.captureBusy())
            return;
        delegate.m_model->closePanel();
        // Only a returned colour is saved; an empty result saves nothing.
        delegate.m_colorSampler->start([self](std::optional<QString> color) {
            if (self && self->m_model && color)
                self->m_model->capture().saveColor(*color);
        });
    };

    // The chooser opens each time the candidates change to a non-empty list; an emptied list
    // leaves an open chooser as it is.
    connect(&m_model->capture(), &CaptureSession::qrCandidatesChanged, this, [this] {
        if (m_model && !m_model->capture().qrCandidates().isEmpty())
            showQRChoices();
    });
}

void AppDelegate::captureArea(bool qr, bool image)
{
    if (!m_model || !m_captureController)
        return;
    AppModel &model = *m_model;
    // Image captures ignore the preferences, while QR capture needs qrEnabled and text capture
    // needs ocrEnabled.
    if (!image && !(qr ? model.preferences().qrEnabled : model.preferences().ocrEnabled))
        return;
    if (captureBusy())
        return;
    // The application in front is remembered before the panel closes, so it can be activated again
    // when the overlay ends.
    rememberFrontmostApplication();
    model.closePanel();
    model.capture().setCaptureIssueText(std::nullopt);
    PermissionController &permissions = model.permissions();
    permissions.refresh(true);
    // Without screen permission nothing starts: the block is logged, the settings open on the
    // permissions page and the permission is requested.
    if (!permissions.screenGranted()) {
        DiagnosticLog::record(QStringLiteral("capture.blocked"),
                              {{QStringLiteral("reason"), QStringLiteral("screen-permission-not-granted")}});
        model.setRequestedPage(SettingsPage::permissions);
        showSettings();
        permissions.requestScreen();
        return;
    }
    model.capture().cancelRecognition();
    // Any running recognition is cancelled first, and the new ticket travels with this capture's
    // result into saveCaptureImage or recognize.
    const CaptureCommitGate::Ticket ticket = model.capture().beginCapture();
    QPointer<AppDelegate> self(this);
    m_captureController->start([self, qr, image, ticket](CaptureController::Outcome outcome) {
        if (!self || !self->m_model)
            return;
        AppDelegate &delegate = *self;
        // Whatever the outcome, if this process ended up in front and a previous application is
        // known, that application is activated again.
        if (Workspace *workspace = delegate.m_backends.workspace.get()) {
            const std::optional<RunningApplication> front = workspace->frontmostApplication();
            const std::optional<RunningApplication> &previous = delegate.m_model->previousApplication();
            if (front && front->pid == QCoreApplication::applicationPid() && previous)
                workspace->activate(*previous);
        }
        if (!outcome) {
            delegate.reportCaptureFailure(outcome.error());
            return;
        }
        if (!*outcome)
            return; // cancelled: the ticket stays until the next capture replaces it
        if (image)
            delegate.m_model->capture().saveCaptureImage(**outcome, ticket);
        else
            delegate.m_model->capture().recognize(**outcome, qr, ticket);
    });
}

bool AppDelegate::captureBusy() const
{
    // Callers check m_model before calling this.
    return m_model->capture().busy() || (m_captureController && m_captureController->isRunning())
        || (m_colorSampler && m_colorSampler->isRunning());
}

void AppDelegate::reportCaptureFailure(const Error &error)
{
    if (!m_model)
        return;
    // The issue text joins domain, code and message, e.g. a domain D with code 3 and message M
    // gives "D / 3: M".
    m_model->capture().setCaptureIssueText(error.domain + QStringLiteral(" / ") + QString::number(error.code)
                                           + QStringLiteral(": ") + error.message);
    // Only a permission denial opens the permissions page; every other error gets the generic
    // toast with its code between the prefix and suffix.
    if (error.domain == CaptureControllerTexts::permissionDomain
        && error.code == CaptureControllerTexts::permissionDeniedCode) {
        m_model->setRequestedPage(SettingsPage::permissions);
        showSettings();
        m_feedback->show(CaptureControllerTexts::permissionToast, false);
        return;
    }
    m_feedback->show(CaptureControllerTexts::failureToastPrefix + QString::number(error.code)
                         + CaptureControllerTexts::failureToastSuffix,
                     false);
}

void AppDelegate::showQRChoices()
{
    if (!m_model)
        return;
    // An earlier window would act on the new candidates: it goes first.
    if (m_qrWindow) {
        QWidget *earlier = m_qrWindow.data();
        m_qrWindow.clear();
        earlier->hide();
        earlier->deleteLater();
    }
    QPointer<AppDelegate> self(this);
    // Filled in after the window exists, because the view's close callback must be made before its
    // host window.
    auto close = std::make_shared<QPointer<QWidget>>();
    auto *view = new QRSelectionView(*m_model, [self, close] {
        if (QWidget *window = close->data()) {
            // The field is cleared only when it still holds this window, so closing an older
            // chooser does not forget a newer one.
            if (self && self->m_qrWindow == window)
                self->m_qrWindow.clear();
            window->hide();
            window->deleteLater();
        }
        // Closing the chooser also cancels the recognition, even after its window is already gone.
        if (self && self->m_model)
            self->m_model->capture().cancelRecognition();
    });
    QWidget *window = WindowHost::hostWindow(m_theme.get(), QRTexts::windowTitle, QRSelectionView::size, view);
    window->setObjectName(QStringLiteral("Ostrel.qrChooserWindow"));
    *close = window;
    m_qrWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
}

// Stops whichever of the capture, the colour pick and the recognition is running, then calls
// onCaptureStopped when it is set.
void AppDelegate::stopCapture()
{
    if (m_captureController)
        m_captureController->stop();
    if (m_colorSampler)
        m_colorSampler->stop();
    if (m_model)
        m_model->capture().cancelRecognition();
    if (onCaptureStopped)
        onCaptureStopped();
}

} // namespace ostrel

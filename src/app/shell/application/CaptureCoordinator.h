#pragma once

#include "app/model/capture/CaptureTool.h"
#include "core/common/Error.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace ostrel {

class AppModel;
class CaptureController;
class ColorSampler;
class FeedbackController;
class Theme;
class Workspace;

// The screen captures of the shell: the text, QR code, image and colour
// captures started by their commands, their failures, the QR chooser and
// stopping a capture under way. Available only with a capture tool.
class CaptureCoordinator : public QObject {
    Q_OBJECT
public:
    // `tool` absent: no capture can run (available() is false and every
    // capture does nothing). `directory`: where capture folders are made.
    CaptureCoordinator(AppModel &model, std::optional<CaptureTool> tool, const QString &directory,
                       std::shared_ptr<Workspace> workspace, Theme *theme, FeedbackController &feedback,
                       QObject *parent = nullptr);
    ~CaptureCoordinator() override;

    // Whether a capture tool can run.
    bool available() const { return bool(m_controller); }
    // A text (or QR code) capture of a screen area, when its switch is on.
    void capture(bool qr);
    // An area copied as an image.
    void captureImage();
    // A colour picked from the screen.
    void captureColor();
    // A capture, a colour sample or a recognition is under way.
    bool busy() const;
    // The selection tool of a text, QR code or image capture is on the screen.
    // (What follows it, the recognition and the QR chooser, is not: the
    // model's capture ticket only says whether its result may still commit.)
    bool selecting() const;
    // Records and shows one failed capture.
    void reportCaptureFailure(const Error &error);
    // Opens the QR chooser on the model's candidates, closing an earlier one first.
    void showQRChoices();
    QWidget *qrWindow() const { return m_qrWindow; }
    // Ends a running capture or colour pick and cancels the recognition (quit,
    // sleep, another session); then captureStopped().
    void stopCapture();
    CaptureController *controller() const { return m_controller.get(); }
    ColorSampler *colorSampler() const { return m_colorSampler.get(); }

Q_SIGNALS:
    // A capture is about to take the screen (the application in front is the paste target).
    void captureStarting();
    // The screen permission is missing: the permissions page is wanted.
    void permissionsPageRequested();
    // stopCapture() ran.
    void captureStopped();
    // The selection tool left the screen, however the capture ended (an area
    // chosen, cancelled, failed, stopped); the application it returned to is
    // in front or on its way there.
    void captureEnded();

private:
    void captureArea(bool qr, bool image);

    AppModel &m_model;
    std::shared_ptr<Workspace> m_workspace;
    Theme *m_theme;
    FeedbackController &m_feedback;
    std::unique_ptr<CaptureController> m_controller;
    std::unique_ptr<ColorSampler> m_colorSampler;
    QPointer<QWidget> m_qrWindow;
};

} // namespace ostrel

#pragma once

#include "app/model/appmodel/BackgroundWork.h"
#include "core/capture/CaptureCommitGate.h"
#include "core/clip/Clip.h"
#include "core/recognition/RecognitionImage.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QImage;

namespace ostrel {

class AppModel;
class Recognition;
class RecognitionCancellation;
class UrlOpener;

// Screen captures and their commits: the capture ticket, the text and QR code
// recognition that runs in the background, the QR candidates to choose from,
// and the colour and image captures. Owned by the model (AppModel::capture()).
class CaptureSession : public QObject {
    Q_OBJECT
public:
    CaptureSession(AppModel &model, std::shared_ptr<Recognition> recognition, std::shared_ptr<UrlOpener> urlOpener);
    ~CaptureSession() override;

    // A ticket for a screen capture that starts now (the pasteboard's change count taken).
    CaptureCommitGate::Ticket beginCapture();
    const CaptureCommitGate &captureGate() const { return m_captureGate; }
    void recognize(const QImage &image, bool qr, std::optional<CaptureCommitGate::Ticket> ticket);
    void acceptRecognition(Clip clip, bool qr, const CaptureCommitGate::Ticket &ticket);
    void acceptQRCandidate(Clip clip);
    void saveAllQRCandidates();
    void saveColor(const QString &hex);
    void saveCaptureImage(const QImage &image, std::optional<CaptureCommitGate::Ticket> ticket);
    void cancelRecognition();

    // The shell's record of a failed capture (and its clearing when one starts).
    void setCaptureIssueText(std::optional<QString> issue) { setCaptureIssue(std::move(issue)); }

    // Published state.
    const std::optional<QString> &captureIssue() const { return m_captureIssue; }
    bool busy() const { return m_busy; }
    // The pixels of an image as the recognition reads them (sRGB8, 4 bytes a pixel).
    static RecognitionImage pixelsOf(const QImage &image);
    // Self-check operation: the recognition the captures use (text read by the
    // OCR child process), for a recognition of the same image outside the model.
    const std::shared_ptr<Recognition> &recognition() const { return m_recognition; }
    const QList<Clip> &qrCandidates() const { return m_qrCandidates; }

Q_SIGNALS:
    void captureIssueChanged();
    void busyChanged();
    void qrCandidatesChanged();

private:
    bool consumeCapture(const CaptureCommitGate::Ticket &ticket);
    void setCaptureIssue(std::optional<QString> issue);
    void setBusy(bool value);
    void setQRCandidates(QList<Clip> candidates);
    void feedback(const QString &message, bool success);
    // Copies a clip made by a capture and records it, then says how that went.
    void copyAndSave(const Clip &clip, const QString &copiedSaved, const QString &notSaved, const QString &notCopied);

    AppModel &m_model;
    std::shared_ptr<Recognition> m_recognition;
    std::shared_ptr<UrlOpener> m_urlOpener;
    CaptureCommitGate m_captureGate;
    std::shared_ptr<RecognitionCancellation> m_recognitionCancellation;
    StaleGuard m_recognitionJob; // the running recognition's result is dropped once stale
    std::optional<CaptureCommitGate::Ticket> m_qrTicket;
    QList<Clip> m_qrCandidates;
    std::optional<QString> m_captureIssue;
    bool m_busy = false;
};

} // namespace ostrel

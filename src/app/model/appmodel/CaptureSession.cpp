/*
 * Turns screen captures into clips that are copied and saved to history. A text or QR recognition
 * runs on a background thread through the model's runInBackground, and a completion back on the
 * main thread decides whether to commit, offer QR candidates or report an issue. Each capture
 * holds a CaptureCommitGate ticket taken with the pasteboard's change count, and a commit goes
 * through only when consumeCapture finds that ticket current and accepted by the gate. A
 * StaleGuard ticket drops completions of superseded jobs, and a shared RecognitionCancellation
 * lets cancelRecognition stop the background work. Colour and image captures skip recognition and
 * go straight to copyAndSave.
 */
#include "app/model/appmodel/CaptureSession.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/Publish.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/preferences/HexColor.h"
#include "core/capture/QRNavigation.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/pasteboard/Pasteboard.h"
#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"
#include "platform/urlopener/UrlOpener.h"

#include <QImage>
#include <QPointer>

#include <cstring>

namespace ostrel {

namespace {

// Upper bound on the encoded PNG of a saved capture: 20 × 1024 × 1024 = 20,971,520 bytes. A larger
// image is refused with imageTooLarge instead of being copied.
constexpr qsizetype imageLimit = 20 * 1024 * 1024;

// What the background work of a recognition yields.
struct RecognitionOutcome {
    // Starts as a successful empty list, so an outcome that is never filled still reads as "no
    // results" rather than as a failure.
    Result<QList<Clip>> clips = QList<Clip>{};
    // Only the text path fills these; the completion adds a result count and logs them.
    DiagnosticLog::Details metadata;
};

} // namespace

// Converting to RGBA8888 first makes every pixel exactly 4 bytes, whatever format the capture
// arrived in.
RecognitionImage CaptureSession::pixelsOf(const QImage &image)
{
    RecognitionImage pixels;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    pixels.width = rgba.width();
    pixels.height = rgba.height();
    // Rows are copied one by one at width × 4 bytes, so the buffer is tightly packed whatever
    // stride the QImage uses. For example, a width of 100 gives 400 bytes a row.
    const qsizetype rowBytes = qsizetype(rgba.width()) * 4;
    // The buffer is width × 4 × height bytes, e.g. 100 × 50 gives 20,000 bytes. A null image has
    // width 0, so the buffer stays empty and the loop never runs.
    pixels.rgba.resize(rowBytes * rgba.height());
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(pixels.rgba.data() + rowBytes * y, rgba.constScanLine(y), size_t(rowBytes));
    return pixels;
}

namespace {

// The result of one recognition, computed on a background thread.
RecognitionOutcome recognizeInBackground(Recognition *recognition, const QImage &image, bool qr,
                                         const Preferences &preferences, RecognitionCancellation &cancellation)
{
    RecognitionOutcome outcome;
    // A session built without a recognition gets a recognitionFailed error here instead of a null
    // dereference.
    if (!recognition) {
        outcome.clips = fail(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed));
        return outcome;
    }
    const RecognitionImage pixels = CaptureSession::pixelsOf(image);
    // QR results are the recognition's clips as they are, with no metadata.
    if (qr) {
        outcome.clips = recognition->qr(pixels, cancellation);
        return outcome;
    }
    const QStringList languages = Recognition::languagesFor(Preferences::rawValue(preferences.ocrLanguage));
    const Result<TextResult> result = recognition->text(pixels, preferences.correction, languages, cancellation);
    if (!result) {
        outcome.clips = fail(result.error());
        return outcome;
    }
    // preferences.preserveLines decides how the recognized lines are joined into one text.
    const QString text = result->joined(preferences.preserveLines);
    outcome.metadata = {
        {QStringLiteral("lines"), QString::number(result->lines.size())},
        {QStringLiteral("revision"), QString::number(result->revision)},
        {QStringLiteral("languages"), result->languages.join(u',')},
        {QStringLiteral("engine"), QStringLiteral("isolated-vision")},
        {QStringLiteral("input"), QStringLiteral("sRGB8")},
    };
    // Empty text returns the default empty clip list but keeps the metadata, so the completion
    // logs recognition.empty together with the line count.
    if (text.isEmpty())
        return outcome;
    Clip clip = Clip::fromText(text, AppModelTexts::ocrSource);
    clip.origin = ClipOrigin::screenOCR;
    QList<RecognizedTextBlock> blocks;
    blocks.reserve(result->lines.size());
    // Each line's text, confidence and bounds are kept on the clip as recognized blocks.
    for (const TextResult::Line &line : result->lines)
        blocks.append(RecognizedTextBlock{line.text, line.confidence, line.bounds});
    clip.recognizedBlocks = blocks;
    // The source image is attached only when the saveOCRImage preference asks for it.
    if (preferences.saveOCRImage)
        clip.originImage = CopyAndPaste::encodedPNG(image);
    outcome.clips = QList<Clip>{clip};
    return outcome;
}

} // namespace

// A cancellation object exists from the start, so cancelRecognition can always dereference
// m_recognitionCancellation.
CaptureSession::CaptureSession(AppModel &model, std::shared_ptr<Recognition> recognition,
                               std::shared_ptr<UrlOpener> urlOpener)
    : m_model(model), m_recognition(std::move(recognition)), m_urlOpener(std::move(urlOpener)),
      m_recognitionCancellation(std::make_shared<RecognitionCancellation>())
{}

// Cancelling the job makes any completion that still arrives fail the isCurrent check.
CaptureSession::~CaptureSession() { m_recognitionJob.cancel(); }

CaptureCommitGate::Ticket CaptureSession::beginCapture()
{
    return m_captureGate.begin(m_model.pasteboard().changeCount());
}

void CaptureSession::recognize(const QImage &image, bool qr, std::optional<CaptureCommitGate::Ticket> ticket)
{
    // Only one recognition runs at a time; a call made while busy is dropped, not queued.
    if (m_busy)
        return;
    if (!(qr ? m_model.preferences().qrEnabled : m_model.preferences().ocrEnabled)) {
        m_model.flash(AppModelTexts::featureDisabled);
        return;
    }
    CaptureCommitGate::Ticket current;
    // A caller's ticket is used as given. Without one, any earlier recognition is cancelled and a
    // fresh ticket is taken against the current change count.
    if (ticket) {
        current = *ticket;
    } else {
        cancelRecognition();
        current = m_captureGate.begin(m_model.pasteboard().changeCount());
    }
    // A ticket that a later begin or a cancel has superseded is refused before any work starts.
    if (!m_captureGate.isCurrent(current))
        return;

    // Each run gets its own flag, so cancelling this run never marks the flag of a later one.
    auto cancellation = std::make_shared<RecognitionCancellation>();
    m_recognitionCancellation = cancellation;
    setBusy(true);
    const int width = image.width();
    const int height = image.height();
    if (!m_model.isSelfCheck())
        DiagnosticLog::record(QStringLiteral("recognition.begin"),
                              {{QStringLiteral("kind"), qr ? QStringLiteral("qr") : QStringLiteral("text")},
                               {QStringLiteral("width"), QString::number(width)},
                               {QStringLiteral("height"), QString::number(height)}});

    // renew invalidates the ticket of any earlier job, so only this run's completion can act.
    const StaleGuard::Ticket job = m_recognitionJob.renew();
    auto outcome = std::make_shared<RecognitionOutcome>();
    // The image, preferences and shared pointers are captured by value, so the background lambda
    // never touches the session. outcome is shared by the two lambdas and carries the result
    // across threads.
    std::shared_ptr<Recognition> recognition = m_recognition;
    const Preferences preferences = m_model.preferences();
    // The QPointer lets the completion see whether the session was destroyed meanwhile.
    QPointer<CaptureSession> self(this);

    m_model.runInBackground(
        [outcome, recognition, image, qr, preferences, cancellation] {
            *outcome = recognizeInBackground(recognition.get(), image, qr, preferences, *cancellation);
        },
        [self, outcome, job, current, qr, width, height] {
            // The completion is dropped when the session is gone, or when a renew or cancel made
            // this job stale.
            if (!self || !self->m_recognitionJob.isCurrent(job))
                return;
            CaptureSession &session = *self;
            // A capture gate that moved on means this result belongs to an abandoned capture, so
            // the job is closed and busy is cleared without committing anything.
            if (!session.m_captureGate.isCurrent(current)) {
                // A stale result of the recognition that is still running: it
                // ends here, so the model does not stay busy.
                session.m_recognitionJob.cancel();
                session.setBusy(false);
                return;
            }
            session.m_recognitionJob.cancel();
            if (!outcome->clips) {
                const Error error = outcome->clips.error();
                // A cancellation ends quietly, with no issue, no log and no message.
                if (RecognitionErrors::isCancellation(error)) {
                    session.setBusy(false);
                    return;
                }
                session.setBusy(false);
                // Other failures cancel the gate so the ticket can no longer commit. The issue
                // text shows the error's domain and code.
                session.m_captureGate.cancel();
                session.setCaptureIssue(AppModelTexts::recognitionErrorPrefix + error.domain + QStringLiteral("（")
                                        + QString::number(error.code) + QStringLiteral("）"));
                if (!session.m_model.isSelfCheck())
                    DiagnosticLog::failure(QStringLiteral("recognition.failure"), error);
                // The error's own message is used when it has one; otherwise a generic prefix with
                // the code is shown.
                session.feedback(RecognitionErrors::hasUserMessage(error) ? error.message
                                                                          : AppModelTexts::recognitionFailedPrefix
                                         + QString::number(error.code) + QStringLiteral("）"),
                                 false);
                return;
            }
            const QList<Clip> clips = *outcome->clips;
            session.setBusy(false);
            if (!session.m_model.isSelfCheck()) {
                DiagnosticLog::Details details = outcome->metadata;
                details.insert(QStringLiteral("results"), QString::number(clips.size()));
                DiagnosticLog::record(clips.isEmpty() ? QStringLiteral("recognition.empty")
                                                      : QStringLiteral("recognition.success"),
                                      details);
            }
            if (!clips.isEmpty()) {
                session.setCaptureIssue(std::nullopt);
                // Several QR codes keep the ticket in m_qrTicket and publish the candidates until
                // acceptQRCandidate or saveAllQRCandidates runs. A single result commits at once,
                // and text recognition yields at most one clip.
                if (qr && clips.size() > 1) {
                    session.m_qrTicket = current;
                    session.setQRCandidates(clips);
                } else {
                    session.acceptRecognition(clips.first(), qr, current);
                }
                return;
            }
            if (qr) {
                session.setCaptureIssue(AppModelTexts::noQRIssue);
                session.feedback(AppModelTexts::noQRToast, false);
            } else {
                // The issue names the image size, e.g. a 1280 by 720 capture gives "1280 × 720"
                // between the prefix and suffix.
                session.setCaptureIssue(AppModelTexts::noTextIssuePrefix + QString::number(width)
                                        + QStringLiteral(" × ") + QString::number(height)
                                        + AppModelTexts::noTextIssueSuffix);
                session.feedback(AppModelTexts::noTextToast, false);
            }
        });
}

bool CaptureSession::consumeCapture(const CaptureCommitGate::Ticket &ticket)
{
    // A stale ticket fails silently. When consume refuses the current change count, everything
    // pending is cancelled and the user is told the clipboard changed during the capture.
    if (!m_captureGate.isCurrent(ticket))
        return false;
    if (m_captureGate.consume(ticket, m_model.pasteboard().changeCount()))
        return true;
    cancelRecognition();
    feedback(AppModelTexts::clipboardChangedDuringCapture, false);
    DiagnosticLog::record(QStringLiteral("recognition.discarded"),
                          {{QStringLiteral("reason"), QStringLiteral("clipboard-changed")}});
    return false;
}

void CaptureSession::acceptRecognition(Clip clip, bool qr, const CaptureCommitGate::Ticket &ticket)
{
    if (!consumeCapture(ticket))
        return;
    // Recognized clips are copied with the plain option; saving to history happens even when the
    // copy fails.
    const bool copied = m_model.copy(clip, {.plain = true});
    const bool saved = m_model.history().addHistory(clip, true);
    if (!m_model.isSelfCheck())
        DiagnosticLog::record(QStringLiteral("recognition.commit"),
                              {{QStringLiteral("copied"), copied ? QStringLiteral("true") : QStringLiteral("false")},
                               {QStringLiteral("saved"), saved ? QStringLiteral("true") : QStringLiteral("false")}});
    if (!copied)
        feedback(AppModelTexts::recognitionCopyFailed, false);
    else if (saved)
        feedback(qr ? AppModelTexts::qrCopiedSaved : AppModelTexts::textCopiedSaved, true);
    else
        feedback(AppModelTexts::copiedNotSaved, false);

    // A QR page is opened only for a QR commit that was copied and only outside self-check, and
    // only when QRNavigation finds a web URL in the text.
    if (!qr || m_model.isSelfCheck() || !copied)
        return;
    const std::optional<QUrl> address = QRNavigation::webURL(clip.text);
    if (!address)
        return;
    // Both a missing opener and a failed open show qrPageNotOpened.
    if (!m_urlOpener || !m_urlOpener->open(*address))
        feedback(AppModelTexts::qrPageNotOpened, false);
}

void CaptureSession::acceptQRCandidate(Clip clip)
{
    // Nothing happens unless a multi-code QR result is waiting for a choice.
    if (!m_qrTicket)
        return;
    // Only a clip whose id matches one of the current candidates is accepted.
    if (std::none_of(m_qrCandidates.cbegin(), m_qrCandidates.cend(), [&](const Clip &c) { return c.id == clip.id; }))
        return;
    // A copy is taken because acceptRecognition may reach cancelRecognition, which resets
    // m_qrTicket while the reference is still being read.
    const CaptureCommitGate::Ticket ticket = *m_qrTicket;
    acceptRecognition(clip, true, ticket);
    // The choice is cleared whether or not the commit went through.
    m_qrTicket.reset();
    setQRCandidates({});
}

void CaptureSession::saveAllQRCandidates()
{
    if (!m_qrTicket || m_qrCandidates.isEmpty())
        return;
    // One consume covers the whole batch, so the gate is spent once for all candidates.
    if (!consumeCapture(*m_qrTicket))
        return;
    const QList<Clip> candidates = m_qrCandidates;
    // Only the first candidate goes to the pasteboard; every candidate goes to history.
    const bool copied = m_model.copy(candidates.first(), {.plain = true});
    bool saved = true;
    for (const Clip &candidate : candidates)
        saved = m_model.history().addHistory(candidate, true) && saved;
    m_qrTicket.reset();
    setQRCandidates({});
    if (copied && saved)
        feedback(AppModelTexts::qrAllSaved, true);
    else
        feedback(AppModelTexts::qrAllFailed, false);
}

void CaptureSession::saveColor(const QString &hex)
{
    // A string that HexColor cannot parse is ignored without feedback.
    if (!HexColor::fromHex(hex))
        return;
    Clip clip = Clip::fromText(hex, AppModelTexts::colorSource);
    clip.origin = ClipOrigin::colorPicker;
    copyAndSave(clip, AppModelTexts::colorCopiedSaved, AppModelTexts::colorNotSaved, AppModelTexts::colorNotCopied);
}

void CaptureSession::saveCaptureImage(const QImage &image, std::optional<CaptureCommitGate::Ticket> ticket)
{
    // Without a ticket the image is saved ungated; with one, a stale or refused ticket stops the
    // save.
    if (ticket && !consumeCapture(*ticket))
        return;
    const std::optional<QByteArray> png = CopyAndPaste::encodedPNG(image);
    // A failed encoding and an oversized PNG share the same message.
    if (!png || png->size() > imageLimit) {
        feedback(AppModelTexts::imageTooLarge, false);
        return;
    }
    Clip clip = Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, *png, 0}},
                           AppModelTexts::captureSource);
    clip.origin = ClipOrigin::screenCapture;
    copyAndSave(clip, AppModelTexts::imageCopiedSaved, AppModelTexts::imageNotSaved, AppModelTexts::imageNotCopied);
}

void CaptureSession::copyAndSave(const Clip &clip, const QString &copiedSaved, const QString &notSaved,
                                 const QString &notCopied)
{
    // This copy uses default options, unlike the plain copy of recognized clips.
    const bool copied = m_model.copy(clip);
    const bool saved = m_model.history().addHistory(clip, true);
    if (copied && saved)
        feedback(copiedSaved, true);
    else if (copied)
        feedback(notSaved, false);
    else
        feedback(notCopied, false);
}

void CaptureSession::cancelRecognition()
{
    // The gate is cancelled first so no ticket can commit. Then the background work is flagged,
    // the job is made stale so its completion is ignored, busy is cleared, and any pending QR
    // choice is dropped.
    m_captureGate.cancel();
    m_recognitionCancellation->cancel();
    m_recognitionJob.cancel();
    setBusy(false);
    m_qrTicket.reset();
    setQRCandidates({});
}

// --- Helpers ----------------------------------------------------------------------------

void CaptureSession::setCaptureIssue(std::optional<QString> issue)
{
    publish(this, m_captureIssue, std::move(issue), &CaptureSession::captureIssueChanged);
}

void CaptureSession::setBusy(bool value) { publish(this, m_busy, value, &CaptureSession::busyChanged); }

void CaptureSession::setQRCandidates(QList<Clip> candidates)
{
    publish(this, m_qrCandidates, std::move(candidates), &CaptureSession::qrCandidatesChanged);
}

void CaptureSession::feedback(const QString &message, bool success)
{
    // Every message goes out through the model's signal; success marks the message as good news.
    Q_EMIT m_model.feedbackRequested(message, success);
}

} // namespace ostrel

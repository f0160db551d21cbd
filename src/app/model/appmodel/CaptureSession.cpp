#include "app/model/appmodel/CaptureSession.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/Publish.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/preferences/HexColor.h"
#include "core/clip/QRNavigation.h"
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

constexpr qsizetype imageLimit = 20 * 1024 * 1024;

// What the background work of a recognition yields.
struct RecognitionOutcome {
    Result<QList<Clip>> clips = QList<Clip>{};
    DiagnosticLog::Details metadata;
};

RecognitionImage pixelsOf(const QImage &image)
{
    RecognitionImage pixels;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    pixels.width = rgba.width();
    pixels.height = rgba.height();
    const qsizetype rowBytes = qsizetype(rgba.width()) * 4;
    pixels.rgba.resize(rowBytes * rgba.height());
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(pixels.rgba.data() + rowBytes * y, rgba.constScanLine(y), size_t(rowBytes));
    return pixels;
}

// The result of one recognition, computed on a background thread.
RecognitionOutcome recognizeInBackground(Recognition *recognition, const QImage &image, bool qr,
                                         const Preferences &preferences, RecognitionCancellation &cancellation)
{
    RecognitionOutcome outcome;
    if (!recognition) {
        outcome.clips = fail(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed));
        return outcome;
    }
    const RecognitionImage pixels = pixelsOf(image);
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
    const QString text = result->joined(preferences.preserveLines);
    outcome.metadata = {
        {QStringLiteral("lines"), QString::number(result->lines.size())},
        {QStringLiteral("revision"), QString::number(result->revision)},
        {QStringLiteral("languages"), result->languages.join(u',')},
        {QStringLiteral("engine"), QStringLiteral("isolated-vision")},
        {QStringLiteral("input"), QStringLiteral("sRGB8")},
    };
    if (text.isEmpty())
        return outcome;
    Clip clip = Clip::fromText(text, AppModelTexts::ocrSource);
    clip.origin = ClipOrigin::screenOCR;
    QList<RecognizedTextBlock> blocks;
    blocks.reserve(result->lines.size());
    for (const TextResult::Line &line : result->lines)
        blocks.append(RecognizedTextBlock{line.text, line.confidence, line.bounds});
    clip.recognizedBlocks = blocks;
    if (preferences.saveOCRImage)
        clip.originImage = CopyAndPaste::encodedPNG(image);
    outcome.clips = QList<Clip>{clip};
    return outcome;
}

} // namespace

CaptureSession::CaptureSession(AppModel &model, std::shared_ptr<Recognition> recognition,
                               std::shared_ptr<UrlOpener> urlOpener)
    : model_(model), recognition_(std::move(recognition)), urlOpener_(std::move(urlOpener)),
      recognitionCancellation_(std::make_shared<RecognitionCancellation>())
{}

CaptureSession::~CaptureSession() { recognitionJob_.cancel(); }

CaptureCommitGate::Ticket CaptureSession::beginCapture()
{
    return captureGate_.begin(model_.pasteboard().changeCount());
}

void CaptureSession::recognize(const QImage &image, bool qr, std::optional<CaptureCommitGate::Ticket> ticket)
{
    if (busy_)
        return;
    if (!(qr ? model_.preferences().qrEnabled : model_.preferences().ocrEnabled)) {
        model_.flash(AppModelTexts::featureDisabled);
        return;
    }
    CaptureCommitGate::Ticket current;
    if (ticket) {
        current = *ticket;
    } else {
        cancelRecognition();
        current = captureGate_.begin(model_.pasteboard().changeCount());
    }
    if (!captureGate_.isCurrent(current))
        return;

    auto cancellation = std::make_shared<RecognitionCancellation>();
    recognitionCancellation_ = cancellation;
    setBusy(true);
    const int width = image.width();
    const int height = image.height();
    if (!model_.isSelfCheck())
        DiagnosticLog::record(QStringLiteral("recognition.begin"),
                              {{QStringLiteral("kind"), qr ? QStringLiteral("qr") : QStringLiteral("text")},
                               {QStringLiteral("width"), QString::number(width)},
                               {QStringLiteral("height"), QString::number(height)}});

    const StaleGuard::Ticket job = recognitionJob_.renew();
    auto outcome = std::make_shared<RecognitionOutcome>();
    std::shared_ptr<Recognition> recognition = recognition_;
    const Preferences preferences = model_.preferences();
    QPointer<CaptureSession> self(this);

    model_.runInBackground(
        [outcome, recognition, image, qr, preferences, cancellation] {
            *outcome = recognizeInBackground(recognition.get(), image, qr, preferences, *cancellation);
        },
        [self, outcome, job, current, qr, width, height] {
            if (!self || !self->recognitionJob_.isCurrent(job))
                return;
            CaptureSession &session = *self;
            if (!session.captureGate_.isCurrent(current)) {
                // A stale result of the recognition that is still running: it
                // ends here, so the model does not stay busy.
                session.recognitionJob_.cancel();
                session.setBusy(false);
                return;
            }
            session.recognitionJob_.cancel();
            if (!outcome->clips) {
                const Error error = outcome->clips.error();
                if (RecognitionErrors::isCancellation(error)) {
                    session.setBusy(false);
                    return;
                }
                session.setBusy(false);
                session.captureGate_.cancel();
                session.setCaptureIssue(AppModelTexts::recognitionErrorPrefix + error.domain + QStringLiteral("（")
                                        + QString::number(error.code) + QStringLiteral("）"));
                if (!session.model_.isSelfCheck())
                    DiagnosticLog::failure(QStringLiteral("recognition.failure"), error);
                session.feedback(RecognitionErrors::hasUserMessage(error) ? error.message
                                                                          : AppModelTexts::recognitionFailedPrefix
                                         + QString::number(error.code) + QStringLiteral("）"),
                                 false);
                return;
            }
            const QList<Clip> clips = *outcome->clips;
            session.setBusy(false);
            if (!session.model_.isSelfCheck()) {
                DiagnosticLog::Details details = outcome->metadata;
                details.insert(QStringLiteral("results"), QString::number(clips.size()));
                DiagnosticLog::record(clips.isEmpty() ? QStringLiteral("recognition.empty")
                                                      : QStringLiteral("recognition.success"),
                                      details);
            }
            if (!clips.isEmpty()) {
                session.setCaptureIssue(std::nullopt);
                if (qr && clips.size() > 1) {
                    session.qrTicket_ = current;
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
                session.setCaptureIssue(AppModelTexts::noTextIssuePrefix + QString::number(width)
                                        + QStringLiteral(" × ") + QString::number(height)
                                        + AppModelTexts::noTextIssueSuffix);
                session.feedback(AppModelTexts::noTextToast, false);
            }
        });
}

bool CaptureSession::consumeCapture(const CaptureCommitGate::Ticket &ticket)
{
    if (!captureGate_.isCurrent(ticket))
        return false;
    if (captureGate_.consume(ticket, model_.pasteboard().changeCount()))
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
    const bool copied = model_.copy(clip, {.plain = true});
    const bool saved = model_.history().addHistory(clip, true);
    if (!model_.isSelfCheck())
        DiagnosticLog::record(QStringLiteral("recognition.commit"),
                              {{QStringLiteral("copied"), copied ? QStringLiteral("true") : QStringLiteral("false")},
                               {QStringLiteral("saved"), saved ? QStringLiteral("true") : QStringLiteral("false")}});
    if (!copied)
        feedback(AppModelTexts::recognitionCopyFailed, false);
    else if (saved)
        feedback(qr ? AppModelTexts::qrCopiedSaved : AppModelTexts::textCopiedSaved, true);
    else
        feedback(AppModelTexts::copiedNotSaved, false);

    if (!qr || model_.isSelfCheck() || !copied)
        return;
    const std::optional<QUrl> address = QRNavigation::webURL(clip.text);
    if (!address)
        return;
    if (!urlOpener_ || !urlOpener_->open(*address))
        feedback(AppModelTexts::qrPageNotOpened, false);
}

void CaptureSession::acceptQRCandidate(Clip clip)
{
    if (!qrTicket_)
        return;
    if (std::none_of(qrCandidates_.cbegin(), qrCandidates_.cend(), [&](const Clip &c) { return c.id == clip.id; }))
        return;
    const CaptureCommitGate::Ticket ticket = *qrTicket_;
    acceptRecognition(clip, true, ticket);
    qrTicket_.reset();
    setQRCandidates({});
}

void CaptureSession::saveAllQRCandidates()
{
    if (!qrTicket_ || qrCandidates_.isEmpty())
        return;
    if (!consumeCapture(*qrTicket_))
        return;
    const QList<Clip> candidates = qrCandidates_;
    const bool copied = model_.copy(candidates.first(), {.plain = true});
    bool saved = true;
    for (const Clip &candidate : candidates)
        saved = model_.history().addHistory(candidate, true) && saved;
    qrTicket_.reset();
    setQRCandidates({});
    if (copied && saved)
        feedback(AppModelTexts::qrAllSaved, true);
    else
        feedback(AppModelTexts::qrAllFailed, false);
}

void CaptureSession::saveColor(const QString &hex)
{
    if (!HexColor::fromHex(hex))
        return;
    Clip clip = Clip::fromText(hex, AppModelTexts::colorSource);
    clip.origin = ClipOrigin::colorPicker;
    copyAndSave(clip, AppModelTexts::colorCopiedSaved, AppModelTexts::colorNotSaved, AppModelTexts::colorNotCopied);
}

void CaptureSession::saveCaptureImage(const QImage &image, std::optional<CaptureCommitGate::Ticket> ticket)
{
    if (ticket && !consumeCapture(*ticket))
        return;
    const std::optional<QByteArray> png = CopyAndPaste::encodedPNG(image);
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
    const bool copied = model_.copy(clip);
    const bool saved = model_.history().addHistory(clip, true);
    if (copied && saved)
        feedback(copiedSaved, true);
    else if (copied)
        feedback(notSaved, false);
    else
        feedback(notCopied, false);
}

void CaptureSession::cancelRecognition()
{
    captureGate_.cancel();
    recognitionCancellation_->cancel();
    recognitionJob_.cancel();
    setBusy(false);
    qrTicket_.reset();
    setQRCandidates({});
}

// --- Helpers ----------------------------------------------------------------------------

void CaptureSession::setCaptureIssue(std::optional<QString> issue)
{
    publish(this, captureIssue_, std::move(issue), &CaptureSession::captureIssueChanged);
}

void CaptureSession::setBusy(bool value) { publish(this, busy_, value, &CaptureSession::busyChanged); }

void CaptureSession::setQRCandidates(QList<Clip> candidates)
{
    publish(this, qrCandidates_, std::move(candidates), &CaptureSession::qrCandidatesChanged);
}

void CaptureSession::feedback(const QString &message, bool success)
{
    Q_EMIT model_.feedbackRequested(message, success);
}

} // namespace ostrel

// Capture and recognition commits.

#include "app/model/appmodel/AppModel.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/preferences/HexColor.h"
#include "core/clip/QRNavigation.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"
#include "platform/urlopener/DesktopUrlOpener.h"
#include "platform/urlopener/UrlOpener.h"

#include <QPointer>
#include <QThread>

namespace ostrel {

namespace {

// The largest PNG encoding saveCaptureImage accepts: 20 × 1024 × 1024 = 20,971,520 bytes. A failed
// encoding is rejected with the same message.
constexpr qsizetype imageLimit = 20 * 1024 * 1024;

// The handle of one recognition: cancelling it (or dropping it) marks its
// result as one to drop. Only touched on the main thread.
class RecognitionJob final : public ScheduledTask {
public:
    // The flag is shared with the finished callback in recognize, which drops the result once it
    // reads true.
    explicit RecognitionJob(std::shared_ptr<bool> cancelled)
        : cancelled_(std::move(cancelled))
    {
    }
    // Destroying the job cancels it, so replacing or resetting recognitionTask_ is enough to
    // silence a pending callback.
    ~RecognitionJob() override { cancel(); }
    void cancel() override { *cancelled_ = true; }
    bool isActive() const override { return !*cancelled_; }

private:
    std::shared_ptr<bool> cancelled_;
};

// What the background work of a recognition yields.
struct RecognitionOutcome {
    // Defaults to a successful empty list, so a text recognition that finds no text returns it
    // unchanged and reaches the "nothing found" branch.
    Result<QList<Clip>> clips = QList<Clip>{};
    DiagnosticLog::Details metadata;
};

// Copies exactly width × 4 bytes per row into a tightly packed buffer, whatever the image's
// bytesPerLine is. For example, 100 × 50 pixels gives rowBytes 400 and a 20,000-byte buffer.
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
    // With no recognition service the result is a recognitionFailed error, not an empty success.
    if (!recognition) {
        outcome.clips = fail(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed));
        return outcome;
    }
    const RecognitionImage pixels = pixelsOf(image);
    // QR results are returned as they are, with no metadata, so the finished callback logs only
    // the result count for them.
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
    // Metadata is filled before the empty-text check, so a recognition.empty log still carries the
    // line count, revision and languages.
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
    // When saveOCRImage is on, the source image is attached as PNG so the clip keeps what was
    // recognized.
    if (preferences.saveOCRImage)
        clip.originImage = AppModel::encodedPNG(image);
    outcome.clips = QList<Clip>{clip};
    return outcome;
}

} // namespace

// The ticket records the clipboard change count at the start, so a later consume can tell whether
// the clipboard changed meanwhile.
CaptureCommitGate::Ticket AppModel::beginCapture() { return captureGate_.begin(currentChangeCount()); }

void AppModel::recognize(const QImage &image, bool qr, std::optional<CaptureCommitGate::Ticket> ticket)
{
    // While busy, a new request is dropped silently with no feedback.
    if (busy_)
        return;
    if (!(qr ? preferences_.qrEnabled : preferences_.ocrEnabled)) {
        flash(AppModelTexts::featureDisabled);
        return;
    }
    CaptureCommitGate::Ticket current;
    // A caller-supplied ticket is used as given. Otherwise any running recognition is cancelled
    // and a fresh ticket is begun.
    if (ticket) {
        current = *ticket;
    } else {
        cancelRecognition();
        current = captureGate_.begin(currentChangeCount());
    }
    // A supplied ticket may already be superseded by a newer capture or a cancel, and then nothing
    // starts.
    if (!captureGate_.isCurrent(current))
        return;

    // Stored so cancelRecognition can stop the background work itself, not only ignore its result.
    auto cancellation = std::make_shared<RecognitionCancellation>();
    recognitionCancellation_ = cancellation;
    setBusy(true);
    const int width = image.width();
    const int height = image.height();
    if (!isTest_)
        DiagnosticLog::record(QStringLiteral("recognition.begin"),
                              {{QStringLiteral("kind"), qr ? QStringLiteral("qr") : QStringLiteral("text")},
                               {QStringLiteral("width"), QString::number(width)},
                               {QStringLiteral("height"), QString::number(height)}});

    auto cancelled = std::make_shared<bool>(false);
    // Replacing the previous job destroys it, which sets its flag, so the earlier recognition's
    // callback returns without acting.
    recognitionTask_ = std::make_unique<RecognitionJob>(cancelled);
    auto outcome = std::make_shared<RecognitionOutcome>();
    std::shared_ptr<Recognition> recognition = services_.recognition;
    // A snapshot, so the background thread reads the preferences as they were at the start and
    // never touches preferences_.
    const Preferences preferences = preferences_;
    // Lets the finished callback detect that the model was deleted while the work ran.
    QPointer<AppModel> self(this);

    runInBackground(
        [outcome, recognition, image, qr, preferences, cancellation] {
            *outcome = recognizeInBackground(recognition.get(), image, qr, preferences, *cancellation);
        },
        [self, outcome, cancelled, current, qr, width, height] {
            // A dropped result leaves busy alone, because whoever cancelled the job has already
            // cleared it or started a newer recognition.
            if (!self || *cancelled)
                return;
            AppModel &model = *self;
            if (!model.captureGate_.isCurrent(current)) {
                // A stale result of the recognition that is still running: it
                // ends here, so the model does not stay busy.
                model.recognitionTask_.reset();
                model.setBusy(false);
                return;
            }
            model.recognitionTask_.reset();
            // A cancellation only clears busy. Any other error also cancels the gate so the ticket
            // can't be committed, records an issue such as prefix + domain + "（code）", and shows
            // either the error's own user message or a generic prefix with the code.
            if (!outcome->clips) {
                const Error error = outcome->clips.error();
                if (RecognitionErrors::isCancellation(error)) {
                    model.setBusy(false);
                    return;
                }
                model.setBusy(false);
                model.captureGate_.cancel();
                model.setCaptureIssue(AppModelTexts::recognitionErrorPrefix + error.domain + QStringLiteral("（")
                                      + QString::number(error.code) + QStringLiteral("）"));
                if (!model.isTest_)
                    DiagnosticLog::failure(QStringLiteral("recognition.failure"), error);
                model.feedback(RecognitionErrors::hasUserMessage(error)
                                   ? error.message
                                   : AppModelTexts::recognitionFailedPrefix + QString::number(error.code)
                                       + QStringLiteral("）"),
                               false);
                return;
            }
            const QList<Clip> clips = *outcome->clips;
            model.setBusy(false);
            if (!model.isTest_) {
                DiagnosticLog::Details details = outcome->metadata;
                details.insert(QStringLiteral("results"), QString::number(clips.size()));
                DiagnosticLog::record(clips.isEmpty() ? QStringLiteral("recognition.empty")
                                                      : QStringLiteral("recognition.success"),
                                      details);
            }
            // Several QR codes are held as candidates with the ticket for acceptQRCandidate or
            // saveAllQRCandidates. A single QR code, or any text result, which is at most one
            // clip, is committed at once.
            if (!clips.isEmpty()) {
                model.setCaptureIssue(std::nullopt);
                if (qr && clips.size() > 1) {
                    model.qrTicket_ = current;
                    model.setQRCandidates(clips);
                } else {
                    model.acceptRecognition(clips.first(), qr, current);
                }
                return;
            }
            if (qr) {
                model.setCaptureIssue(AppModelTexts::noQRIssue);
                model.feedback(AppModelTexts::noQRToast, false);
            } else {
                // The issue names the searched size, for example "1280 × 720".
                model.setCaptureIssue(AppModelTexts::noTextIssuePrefix + QString::number(width) + QStringLiteral(" × ")
                                      + QString::number(height) + AppModelTexts::noTextIssueSuffix);
                model.feedback(AppModelTexts::noTextToast, false);
            }
        });
}

bool AppModel::consumeCapture(const CaptureCommitGate::Ticket &ticket)
{
    // A stale ticket fails quietly. A consume that fails because the clipboard's change count
    // moved cancels everything, tells the user and logs, even in tests.
    if (!captureGate_.isCurrent(ticket))
        return false;
    if (captureGate_.consume(ticket, currentChangeCount()))
        return true;
    cancelRecognition();
    feedback(AppModelTexts::clipboardChangedDuringCapture, false);
    DiagnosticLog::record(QStringLiteral("recognition.discarded"),
                          {{QStringLiteral("reason"), QStringLiteral("clipboard-changed")}});
    return false;
}

void AppModel::acceptRecognition(Clip clip, bool qr, const CaptureCommitGate::Ticket &ticket)
{
    if (!consumeCapture(ticket))
        return;
    // Copied first, then saved; the three feedback cases cover copy failed, both succeeded, and
    // copied but not saved.
    const bool copied = copy(clip, true, false, false);
    const bool saved = addHistory(clip, true);
    if (!isTest_)
        DiagnosticLog::record(QStringLiteral("recognition.commit"),
                              {{QStringLiteral("copied"), copied ? QStringLiteral("true") : QStringLiteral("false")},
                               {QStringLiteral("saved"), saved ? QStringLiteral("true") : QStringLiteral("false")}});
    if (!copied)
        feedback(AppModelTexts::recognitionCopyFailed, false);
    else if (saved)
        feedback(qr ? AppModelTexts::qrCopiedSaved : AppModelTexts::textCopiedSaved, true);
    else
        feedback(AppModelTexts::copiedNotSaved, false);

    // Only a copied QR result outside tests may open a page, and only when its text yields a web
    // URL.
    if (!qr || isTest_ || !copied)
        return;
    const std::optional<QUrl> address = QRNavigation::webURL(clip.text);
    if (!address)
        return;
    // The desktop opener is created lazily when no opener was injected, and kept for later calls.
    if (!services_.urlOpener)
        services_.urlOpener = std::make_shared<DesktopUrlOpener>();
    if (!services_.urlOpener->open(*address))
        feedback(AppModelTexts::qrPageNotOpened, false);
}

void AppModel::acceptQRCandidate(Clip clip)
{
    if (!qrTicket_)
        return;
    // Accepted only while a candidate set is pending and the clip's id is among the candidates.
    if (std::none_of(qrCandidates_.cbegin(), qrCandidates_.cend(), [&](const Clip &c) { return c.id == clip.id; }))
        return;
    // Copied before the call because a failed consume runs cancelRecognition, which resets
    // qrTicket_ and would leave a reference dangling.
    const CaptureCommitGate::Ticket ticket = *qrTicket_;
    acceptRecognition(clip, true, ticket);
    // The candidates are cleared whether or not the commit succeeded.
    qrTicket_.reset();
    setQRCandidates({});
}

void AppModel::saveAllQRCandidates()
{
    if (!qrTicket_ || qrCandidates_.isEmpty())
        return;
    if (!consumeCapture(*qrTicket_))
        return;
    const QList<Clip> candidates = qrCandidates_;
    // Only the first candidate goes to the clipboard. Every candidate goes to history.
    const bool copied = copy(candidates.first(), true, false, false);
    bool saved = true;
    for (const Clip &candidate : candidates)
        saved = addHistory(candidate, true) && saved;
    qrTicket_.reset();
    setQRCandidates({});
    if (copied && saved)
        feedback(AppModelTexts::qrAllSaved, true);
    else
        feedback(AppModelTexts::qrAllFailed, false);
}

void AppModel::saveColor(const QString &hex)
{
    // An invalid hex string is ignored without feedback.
    if (!HexColor::fromHex(hex))
        return;
    Clip clip = Clip::fromText(hex, AppModelTexts::colorSource);
    clip.origin = ClipOrigin::colorPicker;
    copyAndSave(
        clip, AppModelTexts::colorCopiedSaved, AppModelTexts::colorNotSaved, AppModelTexts::colorNotCopied);
}

void AppModel::saveCaptureImage(const QImage &image, std::optional<CaptureCommitGate::Ticket> ticket)
{
    // Without a ticket no clipboard-change check is made; with a stale or broken one nothing is
    // saved.
    if (ticket && !consumeCapture(*ticket))
        return;
    const std::optional<QByteArray> png = AppModel::encodedPNG(image);
    if (!png || png->size() > imageLimit) {
        feedback(AppModelTexts::imageTooLarge, false);
        return;
    }
    Clip clip = Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, *png, 0}},
                           AppModelTexts::captureSource);
    clip.origin = ClipOrigin::screenCapture;
    copyAndSave(
        clip, AppModelTexts::imageCopiedSaved, AppModelTexts::imageNotSaved, AppModelTexts::imageNotCopied);
}

void AppModel::copyAndSave(const Clip &clip, const QString &copiedSaved, const QString &notSaved,
                           const QString &notCopied)
{
    // Saved but not copied reports notCopied, the same message as when both fail.
    const bool copied = copy(clip, false, false, false);
    const bool saved = addHistory(clip, true);
    if (copied && saved)
        feedback(copiedSaved, true);
    else if (copied)
        feedback(notSaved, false);
    else
        feedback(notCopied, false);
}

void AppModel::cancelRecognition()
{
    // The gate is cancelled first so outstanding tickets go stale. The cancellation object stops
    // the work, and resetting the task flags its callback so any result is dropped.
    captureGate_.cancel();
    // Dereferenced without a check, so recognitionCancellation_ has to be set before any cancel.
    recognitionCancellation_->cancel();
    recognitionTask_.reset();
    setBusy(false);
    qrTicket_.reset();
    setQRCandidates({});
}

// --- Helpers ----------------------------------------------------------------------------

void AppModel::setCaptureIssue(std::optional<QString> issue)
{
    publish(captureIssue_, std::move(issue), &AppModel::captureIssueChanged);
}

void AppModel::setBusy(bool value) { publish(busy_, value, &AppModel::busyChanged); }

void AppModel::setQRCandidates(QList<Clip> candidates)
{
    publish(qrCandidates_, std::move(candidates), &AppModel::qrCandidatesChanged);
}

void AppModel::feedback(const QString &message, bool success)
{
    // With no handler installed, feedback is silently dropped.
    if (onFeedback)
        onFeedback(message, success);
}

void AppModel::runInBackground(std::function<void()> work, std::function<void()> finished)
{
    // An injected runner takes both callbacks and decides itself where finished runs.
    if (services_.runInBackground) {
        services_.runInBackground(std::move(work), std::move(finished));
        return;
    }
    QThread *thread = QThread::create(std::move(work));
    // Queued to the main thread, where the thread object lives.
    QObject::connect(thread, &QThread::finished, thread, [thread, finished = std::move(finished)] {
        finished();
        thread->deleteLater();
    });
    thread->start();
}

} // namespace ostrel

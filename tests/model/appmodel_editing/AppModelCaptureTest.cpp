/*
 * Tests how the model's capture part turns a screen image into clips. A capture takes a ticket
 * from beginCapture, then recognize hands the image to the fake recognition service, and
 * runner.settle runs the queued background work. The result reaches the clipboard and history only
 * while the gate still holds that ticket. Single and multiple QR codes, OCR text, empty answers,
 * errors, cancellation, colour picks and captured images are each checked against the clipboard,
 * the history, the toasts shown and the log lines written.
 */
#include "fixtures/EditingFixture.h"

#include "core/recognition/RecognitionTexts.h"

#include <QBuffer>
#include <QRandomGenerator>

namespace ostrel::test {
namespace {

// The crop size defaults to 16 bytes. A larger size, such as 2 MiB, lets a test build a candidate
// that a 1 MiB retention limit refuses.
Clip qrClip(const QString &payload, qsizetype cropBytes = 16)
{
    return Recognition::barcodeClip(payload, true, QByteArray(cropBytes, 'p'));
}

TextResult textResult(const QStringList &lines)
{
    TextResult result;
    result.revision = 3;
    result.languages = {QStringLiteral("ja-JP"), QStringLiteral("en-US")};
    for (int i = 0; i < lines.size(); ++i)
        result.lines.append(TextResult::Line{lines[i], 0.5f + 0.1f * float(i), QRectF(0.1, 0.2 * i, 0.8, 0.1)});
    return result;
}

class AppModelCapture : public EditingFixture {
protected:
    // Monitoring starts here, so copies the test makes through the clipboard are recorded by the
    // watch. That lets tests tell the user's own copies apart from captured ones.
    void SetUp() override
    {
        EditingFixture::SetUp();
        launch();
        model->watch().startMonitoring();
    }

    // A capture of the shell: a ticket, then the image, then the answer.
    void captureAndRecognize(bool qr, QImage picture = image(64, 48))
    {
        // The ticket is taken before the image is handed over, as the shell does. A clipboard
        // change between the two steps can then be seen by the gate.
        const CaptureCommitGate::Ticket ticket = model->capture().beginCapture();
        model->capture().recognize(picture, qr, ticket);
    }

    // The texts of the history clips, in the model's order.
    QStringList historyTexts() const
    {
        QStringList texts;
        for (const Clip &clip : history())
            texts.append(clip.text);
        return texts;
    }
};

TEST_F(AppModelCapture, OneQRCodeIsCopiedSavedAndItsWebAddressOpened)
{
    struct Case {
        const char *name;
        QString payload;
        bool selfCheck;
        bool openerWorks;
        QList<QUrl> opened;
        QStringList toasts;
    };
    // A payload with spaces around it is copied as it stands, while the address handed to the
    // opener is trimmed. A self-check run copies and saves but never opens a page.
    const Case cases[] = {
        {"web address",
         QStringLiteral(" https://example.org/a?b=1 "),
         false,
         true,
         {QUrl(QStringLiteral("https://example.org/a?b=1"))},
         {AppModelTexts::qrCopiedSaved}},
        {"not a web address", QStringLiteral("WIFI:S:net;;"), false, true, {}, {AppModelTexts::qrCopiedSaved}},
        {"opener refuses",
         QStringLiteral("http://example.org"),
         false,
         false,
         {QUrl(QStringLiteral("http://example.org"))},
         {AppModelTexts::qrCopiedSaved, AppModelTexts::qrPageNotOpened}},
        {"self-check never opens",
         QStringLiteral("https://example.org"),
         true,
         true,
         {},
         {AppModelTexts::qrCopiedSaved}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir selfCheck;
        // Each case relaunches, with a temporary self-check directory only for the self-check
        // case. Committing an empty list then clears the history, so the count checked below
        // starts at zero.
        launch(c.selfCheck ? std::optional<QString>(selfCheck.path()) : std::nullopt);
        ASSERT_TRUE(model->commit({}));
        toasts.clear();
        opener->opened.clear();
        // The fake opener reports failure when succeed is false. That case must show a second
        // toast saying the page was not opened.
        opener->succeed = c.openerWorks;
        const Clip code = qrClip(c.payload);
        recognition->qrAnswer = QList<Clip>{code};

        captureAndRecognize(true);
        EXPECT_TRUE(model->capture().busy());
        runner.settle();
        EXPECT_FALSE(model->capture().busy());
        EXPECT_EQ(boardText(), c.payload) << "copied as plain text";
        ASSERT_EQ(model->clips().size(), 1);
        EXPECT_EQ(model->clips().first().text, c.payload);
        EXPECT_EQ(model->clips().first().origin, ClipOrigin::barcode);
        EXPECT_EQ(opener->opened, c.opened);
        QStringList shown;
        for (const auto &toast : toasts)
            shown.append(toast.first);
        EXPECT_EQ(shown, c.toasts);
        // A committed capture releases the ticket, so the gate no longer reports it as pending.
        EXPECT_FALSE(model->capture().captureGate().pending) << "committed once";
    }
}

TEST_F(AppModelCapture, WithoutAnOpenerAWebAddressIsCopiedButNotOpened)
{
    // With no opener at all, a web address is still copied and saved. The result is reported with
    // the same toast as an opener that refused.
    opener = nullptr;
    launch();
    ASSERT_TRUE(model->commit({}));
    toasts.clear();
    const QString payload = QStringLiteral("https://example.org/a");
    recognition->qrAnswer = QList<Clip>{qrClip(payload)};
    captureAndRecognize(true);
    runner.settle();
    EXPECT_EQ(boardText(), payload);
    QStringList shown;
    for (const auto &toast : toasts)
        shown.append(toast.first);
    EXPECT_EQ(shown, (QStringList{AppModelTexts::qrCopiedSaved, AppModelTexts::qrPageNotOpened}));
}

TEST_F(AppModelCapture, SeveralQRCodesWaitForTheUsersChoice)
{
    copyText(QStringLiteral("before"));
    const QList<Clip> codes{qrClip(QStringLiteral("one")), qrClip(QStringLiteral("two")),
                            qrClip(QStringLiteral("three"))};
    recognition->qrAnswer = codes;
    captureAndRecognize(true);
    runner.settle();
    // With more than one code, nothing is committed. The codes are held as candidates until the
    // user picks one.
    EXPECT_EQ(model->capture().qrCandidates(), codes);
    EXPECT_EQ(boardText(), QStringLiteral("before")) << "the clipboard is untouched until a choice";
    EXPECT_EQ(historyTexts(), QStringList{QStringLiteral("before")}) << "the watch recorded the copy, nothing else";

    // A clip that was not among the candidates is ignored, so all three candidates stay offered.
    model->capture().acceptQRCandidate(qrClip(QStringLiteral("not offered")));
    EXPECT_EQ(model->capture().qrCandidates().size(), 3);

    // Accepting the second candidate copies it, adds it to history after the watch's earlier copy
    // (two clips), and clears the candidate list.
    model->capture().acceptQRCandidate(codes[1]);
    EXPECT_EQ(boardText(), QStringLiteral("two"));
    EXPECT_EQ(history().size(), 2);
    EXPECT_TRUE(historyTexts().contains(QStringLiteral("two")));
    EXPECT_TRUE(model->capture().qrCandidates().isEmpty());
    EXPECT_EQ(toasts.last().first, AppModelTexts::qrCopiedSaved);
}

TEST_F(AppModelCapture, SaveAllQRCandidatesReportsSuccessOnlyWhenEverythingWorked)
{
    struct Case {
        const char *name;
        bool oneTooLarge; // a candidate the retention rule refuses
        QString toast;
        bool success;
        int stored;
    };
    const Case cases[] = {
        {"all stored", false, AppModelTexts::qrAllSaved, true, 3},
        {"one refused", true, AppModelTexts::qrAllFailed, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(model->commit({}));
        Preferences prefs = model->preferences();
        // The retention limit is set to 1 MiB, so a candidate with a 2 MiB crop is refused while
        // the others are stored. One refusal turns the whole result into a failure toast: 2 of 3
        // stored, reported as qrAllFailed with success false.
        prefs.maxMiB = 1;
        model->setPreferences(prefs);
        toasts.clear();
        const QList<Clip> codes{qrClip(QStringLiteral("a")),
                                qrClip(QStringLiteral("b"), c.oneTooLarge ? 2 * 1024 * 1024 : 16),
                                qrClip(QStringLiteral("c"))};
        recognition->qrAnswer = codes;
        captureAndRecognize(true);
        runner.settle();
        ASSERT_EQ(model->capture().qrCandidates().size(), 3);
        model->capture().saveAllQRCandidates();
        // The first candidate goes to the clipboard whether or not every candidate could be
        // stored.
        EXPECT_EQ(boardText(), QStringLiteral("a")) << "the first is copied";
        EXPECT_EQ(history().size(), c.stored);
        ASSERT_FALSE(toasts.isEmpty());
        EXPECT_EQ(toasts.last(), qMakePair(c.toast, c.success));
        EXPECT_TRUE(model->capture().qrCandidates().isEmpty());
    }
}

TEST_F(AppModelCapture, ACopyMadeDuringTheCaptureWins)
{
    struct Case {
        const char *name;
        bool qr;
        int codes;
    };
    for (const Case &c : {Case{"text", false, 0}, Case{"one QR", true, 1}, Case{"choice of QR", true, 2}}) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        ASSERT_TRUE(model->commit({}));
        recognition->textAnswer = textResult({QStringLiteral("読めた")});
        // mid(0, c.codes) gives 0, 1 or 2 codes, so one loop covers text, a single QR code and a
        // choice between two.
        recognition->qrAnswer = QList<Clip>{qrClip(QStringLiteral("x")), qrClip(QStringLiteral("y"))}.mid(0, c.codes);
        const CaptureCommitGate::Ticket ticket = model->capture().beginCapture();
        // The user's copy lands between the ticket and the recognition. Whatever is recognised
        // afterwards must then be thrown away.
        copyText(QStringLiteral("the user's copy"));
        model->capture().recognize(image(10, 10), c.qr, ticket);
        runner.settle();
        // With a choice of codes, saving them all must also be refused once the clipboard has
        // changed.
        if (c.codes > 1)
            model->capture().saveAllQRCandidates();
        EXPECT_EQ(boardText(), QStringLiteral("the user's copy"));
        EXPECT_EQ(historyTexts(), QStringList{QStringLiteral("the user's copy")})
            << "recorded by the watch; nothing captured";
        EXPECT_EQ(toasts.last(), qMakePair(AppModelTexts::clipboardChangedDuringCapture, false));
        // The discard is logged with the reason clipboard-changed, in addition to the toast shown
        // to the user.
        EXPECT_EQ(lastLine(QStringLiteral("recognition.discarded")).value(QStringLiteral("reason")).toString(),
                  QStringLiteral("clipboard-changed"));
        EXPECT_TRUE(model->capture().qrCandidates().isEmpty());
        EXPECT_FALSE(model->capture().busy());
    }
}

TEST_F(AppModelCapture, EmptyResultsReportTheImageAndKeepTheTicket)
{
    struct Case {
        bool qr;
        QString issue;
        QString toast;
    };
    const Case cases[] = {
        {true, AppModelTexts::noQRIssue, AppModelTexts::noQRToast},
        {false,
         QStringLiteral("画像取得は成功しましたが、文字認識で検出された文字は0件でした（640 × 480 "
                        "px）。文字のある範囲を選び直してください。"),
         AppModelTexts::noTextToast},
    };
    recognition->qrAnswer = QList<Clip>{};
    // The same answers serve both loop passes: no QR codes, and an OCR result with no lines.
    recognition->textAnswer = textResult({}); // no lines: empty text
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qr ? "qr" : "text");
        captureAndRecognize(c.qr, image(640, 480));
        runner.settle();
        // The text issue cites the captured image's size, here 640 × 480 px, so the user can pick
        // a better area.
        EXPECT_EQ(model->capture().captureIssue(), c.issue);
        EXPECT_EQ(toasts.last(), qMakePair(c.toast, false));
        // An empty answer is not a failure, so the ticket stays pending and the model is no longer
        // busy.
        EXPECT_TRUE(model->capture().captureGate().pending) << "the ticket stays pending";
        EXPECT_FALSE(model->capture().busy());
        EXPECT_TRUE(model->clips().isEmpty());
        EXPECT_EQ(stages().last(), QStringLiteral("recognition.empty"));
        EXPECT_EQ(lastLine(QStringLiteral("recognition.empty")).value(QStringLiteral("results")).toString(),
                  QStringLiteral("0"));
    }
}

TEST_F(AppModelCapture, RecognitionErrorsAreReported)
{
    struct Case {
        const char *name;
        Error error;
        QString toast;
        QString issue;
    };
    // Errors built through RecognitionErrors carry code 0, so their issue text ends in (0). The
    // engine error keeps its own domain and code 42 in both the toast and the issue.
    const Error input = RecognitionErrors::make(RecognitionInputError::imageTooLarge);
    const Error worker = RecognitionErrors::make(OCRWorkerFailure::timedOut);
    const Error engine{QStringLiteral("Engine"), 42, QStringLiteral("internal")};
    const Case cases[] = {
        {"input error", input, RecognitionTexts::imageTooLarge,
         QStringLiteral("画像取得後の認識処理でエラーが発生しました：Ostrel.Recognition.InputError（0）")},
        {"worker failure", worker, RecognitionTexts::timedOut,
         QStringLiteral("画像取得後の認識処理でエラーが発生しました：Ostrel.OCRWorker.Failure（0）")},
        {"engine error", engine, QStringLiteral("文字・QRの認識処理に失敗（42）"),
         QStringLiteral("画像取得後の認識処理でエラーが発生しました：Engine（42）")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recognition->textAnswer = fail(c.error);
        captureAndRecognize(false);
        runner.settle();
        EXPECT_FALSE(model->capture().busy());
        // Unlike an empty answer, a failure releases the ticket.
        EXPECT_FALSE(model->capture().captureGate().pending) << "a failure drops the ticket";
        EXPECT_EQ(model->capture().captureIssue(), c.issue);
        EXPECT_EQ(toasts.last(), qMakePair(c.toast, false));
        EXPECT_EQ(lastLine(QStringLiteral("recognition.failure")).value(QStringLiteral("domain")).toString(),
                  c.error.domain);
    }
}

TEST_F(AppModelCapture, TextBecomesOneClipWithItsLines)
{
    struct Case {
        const char *name;
        QString language;
        QStringList languages;
        bool preserveLines;
        bool saveImage;
        QString text;
    };
    const Case cases[] = {
        {"ja-en, lines kept",
         QStringLiteral("ja-en"),
         {QStringLiteral("ja-JP"), QStringLiteral("en-US")},
         true,
         false,
         QStringLiteral("一行目\nsecond")},
        {"en, joined", QStringLiteral("en"), {QStringLiteral("en-US")}, false, true, QStringLiteral("一行目 second")},
        {"auto", QStringLiteral("auto"), {}, true, true, QStringLiteral("一行目\nsecond")},
    };
    // Two lines with confidences 0.5 and 0.6. Kept lines are joined with a newline; otherwise they
    // are joined with a space.
    recognition->textAnswer = textResult({QStringLiteral("一行目"), QStringLiteral("second")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(model->commit({}));
        Preferences prefs = model->preferences();
        // The language preference maps to the list passed to recognition: ja-en gives ja-JP and
        // en-US, en gives en-US, and auto gives an empty list.
        prefs.ocrLanguage = *Preferences::ocrLanguageFromRaw(c.language);
        prefs.preserveLines = c.preserveLines;
        prefs.saveOCRImage = c.saveImage;
        // Correction follows saveImage in every case, so lastCorrection can be checked against the
        // same flag.
        prefs.correction = c.saveImage;
        model->setPreferences(prefs);
        captureAndRecognize(false, image(30, 20));
        runner.settle();
        EXPECT_EQ(recognition->lastLanguages, c.languages);
        EXPECT_EQ(recognition->lastCorrection, c.saveImage);
        EXPECT_EQ(recognition->lastSize, QSize(30, 20));
        ASSERT_EQ(model->clips().size(), 1);
        const Clip clip = model->clips().first();
        EXPECT_EQ(clip.text, c.text);
        EXPECT_EQ(clip.source, AppModelTexts::ocrSource);
        EXPECT_EQ(clip.origin, ClipOrigin::screenOCR);
        ASSERT_TRUE(clip.recognizedBlocks);
        ASSERT_EQ(clip.recognizedBlocks->size(), 2);
        EXPECT_EQ(clip.recognizedBlocks->at(1).text, QStringLiteral("second"));
        EXPECT_FLOAT_EQ(clip.recognizedBlocks->at(1).confidence, 0.6f);
        EXPECT_EQ(clip.originImage.has_value(), c.saveImage);
        if (clip.originImage) {
            // The saved source image decodes back to the 30 × 20 picture that was captured.
            EXPECT_EQ(QImage::fromData(*clip.originImage).size(), QSize(30, 20));
        }
        EXPECT_EQ(toasts.last(), qMakePair(AppModelTexts::textCopiedSaved, true));
        const QJsonObject success = lastLine(QStringLiteral("recognition.success"));
        EXPECT_EQ(success.value(QStringLiteral("lines")).toString(), QStringLiteral("2"));
        EXPECT_EQ(success.value(QStringLiteral("engine")).toString(), QStringLiteral("isolated-vision"));
        EXPECT_EQ(success.value(QStringLiteral("languages")).toString(), QStringLiteral("ja-JP,en-US"));
        // The commit log line records saved as true once the clip reached the store.
        EXPECT_EQ(lastLine(QStringLiteral("recognition.commit")).value(QStringLiteral("saved")).toString(),
                  QStringLiteral("true"));
    }
}

TEST_F(AppModelCapture, StartingIsRefusedWhileBusyOrSwitchedOff)
{
    // whenReleased holds the first job open, so the model stays busy for the two ticketless calls
    // below.
    recognition->timing = FakeRecognition::Timing::whenReleased;
    captureAndRecognize(false);
    ASSERT_TRUE(model->capture().busy());
    model->capture().recognize(image(5, 5), false, std::nullopt);
    model->capture().recognize(image(5, 5), true, std::nullopt);
    // A call refused while busy is dropped silently: no notice is set and the fake is called only
    // once.
    EXPECT_FALSE(model->notice());
    recognition->release();
    runner.settle();
    EXPECT_EQ(recognition->calls(), 1) << "nothing started while busy";

    Preferences prefs = model->preferences();
    prefs.qrEnabled = false;
    model->setPreferences(prefs);
    // With QR switched off, the request is refused with a notice, and no work is queued on the
    // runner.
    model->capture().recognize(image(5, 5), true, std::nullopt);
    EXPECT_EQ(model->notice(), AppModelTexts::featureDisabled);
    EXPECT_FALSE(model->capture().busy());
    EXPECT_EQ(runner.pending(), 0u);
}

TEST_F(AppModelCapture, ResultsOfCancelledOrReplacedWorkAreDropped)
{
    struct Case {
        const char *name;
        FakeRecognition::Timing timing;
        std::function<void()> interrupt;
    };
    // Each interruption happens while the fake still holds its answer. whenCancelled ends the job
    // through the cancellation token, and whenReleased answers late after release.
    const Case cases[] = {
        {"late answer after cancelRecognition", FakeRecognition::Timing::whenReleased,
         [this] { model->capture().cancelRecognition(); }},
        {"stopped by the token", FakeRecognition::Timing::whenCancelled,
         [this] { model->capture().cancelRecognition(); }},
        {"OCR switched off", FakeRecognition::Timing::whenCancelled,
         [this] {
             Preferences prefs = model->preferences();
             prefs.ocrEnabled = false;
             model->setPreferences(prefs);
         }},
        {"history cleared", FakeRecognition::Timing::whenReleased, [this] { model->editing().clearHistory(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        launch();
        Preferences prefs = model->preferences();
        prefs.ocrEnabled = true;
        model->setPreferences(prefs);
        // The previous case released the fake, so it is reset to hold the next answer again.
        recognition->released = false;
        recognition->timing = c.timing;
        recognition->textAnswer = textResult({QStringLiteral("late")});
        copyText(QStringLiteral("kept"));
        captureAndRecognize(false);
        ASSERT_TRUE(model->capture().busy());
        // Every interruption must clear busy and drop the ticket at once, before the late answer
        // arrives.
        c.interrupt();
        EXPECT_FALSE(model->capture().busy());
        EXPECT_FALSE(model->capture().captureGate().pending);
        const qsizetype toastCount = toasts.size();
        recognition->release();
        runner.settle();
        EXPECT_TRUE(history().isEmpty());
        EXPECT_EQ(boardText(), QStringLiteral("kept"));
        // The late answer adds no toast and no issue, and it leaves the user's clipboard text in
        // place.
        EXPECT_EQ(toasts.size(), toastCount);
        EXPECT_FALSE(model->capture().captureIssue());
        EXPECT_FALSE(model->capture().busy());
    }
}

TEST_F(AppModelCapture, AStaleTicketDoesNotLeaveTheModelBusy)
{
    recognition->timing = FakeRecognition::Timing::whenReleased;
    recognition->textAnswer = textResult({QStringLiteral("x")});
    captureAndRecognize(false);
    // A second beginCapture replaces the pending ticket. The first job's answer then carries a
    // stale ticket and must still clear busy.
    model->capture().beginCapture(); // another capture replaces the pending ticket
    recognition->release();
    runner.settle();
    EXPECT_FALSE(model->capture().busy());
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(AppModelCapture, SaveColorAcceptsOnlyAHexColour)
{
    struct Case {
        QString text;
        bool stored;
    };
    // Only a hash followed by exactly six hex digits, in either case, is accepted. A missing hash,
    // a seventh digit, a non-hex letter, a trailing newline or an empty string is refused.
    const Case cases[] = {
        {QStringLiteral("#1a2B3c"), true},
        {QStringLiteral("#FFFFFF"), true},
        {QStringLiteral("1a2b3c"), false},
        {QStringLiteral("#1a2b3c4"), false},
        {QStringLiteral("#1a2b3g"), false},
        {QStringLiteral("#1a2b3c\n"), false},
        {QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(model->commit({}));
        toasts.clear();
        model->capture().saveColor(c.text);
        if (!c.stored) {
            EXPECT_TRUE(model->clips().isEmpty());
            // A refused colour is dropped without any toast.
            EXPECT_TRUE(toasts.isEmpty());
            continue;
        }
        ASSERT_EQ(model->clips().size(), 1);
        EXPECT_EQ(model->clips().first().kind, ClipKind::color);
        EXPECT_EQ(model->clips().first().origin, ClipOrigin::colorPicker);
        EXPECT_EQ(model->clips().first().source, AppModelTexts::colorSource);
        EXPECT_EQ(boardText(), c.text);
        EXPECT_EQ(toasts, (QList<QPair<QString, bool>>{{AppModelTexts::colorCopiedSaved, true}}));
    }
}

TEST_F(AppModelCapture, SaveCaptureImageStoresThePictureAsPNG)
{
    Preferences prefs = model->preferences();
    // Paused recording stops the watch only; a captured image is still saved.
    prefs.paused = true; // captures are recorded even while recording is paused
    model->setPreferences(prefs);
    model->capture().saveCaptureImage(image(12, 7), std::nullopt);
    ASSERT_EQ(model->clips().size(), 1);
    const Clip clip = model->clips().first();
    EXPECT_EQ(clip.kind, ClipKind::image);
    EXPECT_EQ(clip.origin, ClipOrigin::screenCapture);
    EXPECT_EQ(clip.source, AppModelTexts::captureSource);
    ASSERT_EQ(clip.representations.size(), 1);
    EXPECT_EQ(clip.representations.first().type, PasteboardType::png);
    EXPECT_EQ(QImage::fromData(clip.representations.first().data).size(), QSize(12, 7));
    EXPECT_EQ(toasts.last(), qMakePair(AppModelTexts::imageCopiedSaved, true));

    // With a ticket the gate decides.
    const CaptureCommitGate::Ticket ticket = model->capture().beginCapture();
    copyText(QStringLiteral("newer"));
    // The newer copy made after the ticket makes the gate refuse this image, so the history keeps
    // its single clip.
    model->capture().saveCaptureImage(image(3, 3), ticket);
    EXPECT_EQ(model->clips().size(), 1);
    EXPECT_EQ(toasts.last().first, AppModelTexts::clipboardChangedDuringCapture);

    // The copy works but the store refuses.
    store->failApply = true;
    model->capture().saveCaptureImage(image(4, 4), std::nullopt);
    EXPECT_EQ(toasts.last(), qMakePair(AppModelTexts::imageNotSaved, false));
}

TEST_F(AppModelCapture, AnImageWhosePNGIsOver20MiBIsRefused)
{
    // Noise does not compress: about 2,100 × 2,600 pixels of it make a PNG just over 20 MiB.
    QImage noise(2100, 2600, QImage::Format_ARGB32);
    // 2100 × 2600 pixels of 4 bytes each give 21,840,000 raw bytes, above 20 MiB (20,971,520).
    // Random pixels barely compress, so the PNG stays above the limit as well.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate();
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    // Asserting the PNG size first shows that the refusal below comes from the size and not from
    // some other cause.
    ASSERT_GT(png.size(), 20 * 1024 * 1024);
    model->capture().saveCaptureImage(noise, std::nullopt);
    EXPECT_TRUE(model->clips().isEmpty());
    EXPECT_EQ(toasts.last(), qMakePair(AppModelTexts::imageTooLarge, false));
}

} // namespace
} // namespace ostrel::test

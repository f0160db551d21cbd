// The model's recognition with the real engines: text through the
// OCR worker executable, codes in process.

#include "fixtures/EditingFixture.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/CaptureSession.h"
#include "core/recognition/RecognitionTexts.h"
#include "platform/recognition/SystemRecognition.h"

#include <QFont>
#include <QPainter>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace ostrel::test {
namespace {

// Uses the real recognition engines, with text recognised by the worker executable at the path
// OSTREL_OCR_WORKER. Background work goes through the fixture's runner, and every feedback message
// is recorded in toasts.
class ModelRecognition : public EditingFixture {
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        AppModel::Services s = services();
        s.recognition
            = std::make_shared<SystemRecognition>(OCRWorker::Options{.executable = QStringLiteral(OSTREL_OCR_WORKER)});
        // Routing work through runner lets runner.settle() drive a recognition to completion
        // inside the test.
        s.runInBackground = [this](std::function<void()> work, std::function<void()> finished) {
            runner.run(std::move(work), std::move(finished));
        };
        model = std::make_unique<AppModel>(std::move(s), std::nullopt);
        // Each feedback text and its success flag are kept for the final assertions.
        QObject::connect(model.get(), &AppModel::feedbackRequested, [this](const QString &text, bool success) {
            toasts.append({text, success});
        });
        model->watch().startMonitoring();
    }
};

TEST_F(ModelRecognition, ATextCaptureBecomesATextClipWithItsLines)
{
    QImage picture(900, 168, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.drawText(QRect(30, 14, 840, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("履歴を保存"));
    painter.drawText(QRect(30, 94, 840, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Saved 12 clips"));
    painter.end();

    // The ticket from beginCapture must accompany recognize; the flag is false here and true in
    // the code test below.
    const CaptureCommitGate::Ticket ticket = model->capture().beginCapture();
    model->capture().recognize(picture, false, ticket);
    runner.settle();

    // One clip whose text joins the lines top to bottom with a newline.
    ASSERT_EQ(model->clips().size(), 1);
    const Clip clip = model->clips().first();
    EXPECT_EQ(clip.text, QStringLiteral("履歴を保存\nSaved 12 clips"));
    EXPECT_EQ(clip.source, AppModelTexts::ocrSource);
    EXPECT_EQ(clip.origin, ClipOrigin::screenOCR);
    ASSERT_TRUE(clip.recognizedBlocks);
    ASSERT_EQ(clip.recognizedBlocks->size(), 2);
    EXPECT_EQ(clip.recognizedBlocks->at(0).text, QStringLiteral("履歴を保存"));
    // The Japanese line, drawn nearer the top, has the larger y, so block bounds grow upward.
    EXPECT_GT(clip.recognizedBlocks->at(0).bounds.y(), clip.recognizedBlocks->at(1).bounds.y());
    EXPECT_EQ(toasts.last(), qMakePair(AppModelTexts::textCopiedSaved, true));
    const QStringList logged = stages();
    EXPECT_TRUE(logged.contains(QStringLiteral("recognition.begin")));
    EXPECT_TRUE(logged.contains(QStringLiteral("recognition.commit")));
    // The success log line records its values as strings.
    const QJsonObject success = lastLine(QStringLiteral("recognition.success"));
    EXPECT_EQ(success.value(QStringLiteral("lines")).toString(), QStringLiteral("2"));
    EXPECT_EQ(success.value(QStringLiteral("revision")).toString(), QStringLiteral("3"));
    EXPECT_EQ(success.value(QStringLiteral("languages")).toString(), QStringLiteral("ja-JP,en-US"));
}

TEST_F(ModelRecognition, TwoCodesOfOneCaptureAreOfferedAsTwoCandidates)
{
    // "same" encoded as a 150×150 QR code with no margin, drawn at x 20 and x 240 with white
    // between them.
    const ZXing::BitMatrix matrix
        = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(L"same", 150, 150);
    QImage picture(420, 200, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    for (const int left : {20, 240})
        for (int y = 0; y < matrix.height(); ++y)
            for (int x = 0; x < matrix.width(); ++x)
                if (matrix.get(x, y))
                    picture.setPixelColor(left + x, 20 + y, Qt::black);

    const CaptureCommitGate::Ticket ticket = model->capture().beginCapture();
    model->capture().recognize(picture, true, ticket);
    runner.settle();
    // Identical payloads at two places stay two separate candidates.
    ASSERT_EQ(model->capture().qrCandidates().size(), 2);
    for (const Clip &candidate : model->capture().qrCandidates()) {
        EXPECT_EQ(candidate.text, QStringLiteral("same"));
        EXPECT_EQ(candidate.source, RecognitionTexts::qrSource);
    }
    EXPECT_EQ(lastLine(QStringLiteral("recognition.success")).value(QStringLiteral("results")).toString(),
              QStringLiteral("2"));
}

} // namespace
} // namespace ostrel::test

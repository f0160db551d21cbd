#include "platform/ocrworker/TesseractEngine.h"
#include "core/recognition/RecognitionErrors.h"
#include "platform/recognition/SystemRecognition.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace ostrel::test {
namespace {

const QString japanese = QStringLiteral("クリップ履歴を保存します");
const QString english = QStringLiteral("Ostrel keeps 42 clips");

RecognitionImage pixelsOf(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    RecognitionImage pixels{rgba.width(), rgba.height(), {}};
    for (int y = 0; y < rgba.height(); ++y)
        pixels.rgba.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), qsizetype(rgba.width()) * 4);
    return pixels;
}

// A 900 × 168 selection: a Japanese line above an English one, black on
// `background`, in Noto Sans CJK.
QImage twoLines(QColor background)
{
    QImage image(900, 168, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(30, 14, 840, 60), Qt::AlignLeft | Qt::AlignVCenter, japanese);
    painter.drawText(QRect(30, 94, 840, 60), Qt::AlignLeft | Qt::AlignVCenter, english);
    return image;
}

const QStringList jaEn{QStringLiteral("ja-JP"), QStringLiteral("en-US")};

// The engine runs where the application runs it: in its own child process
// (started from the application's executable with one engine thread; in this
// process the engine's thread pool would take all cores).
class TesseractEngine : public ::testing::Test {
protected:
    Result<TextResult> read(const QImage &image, bool correction, const QStringList &languages)
    {
        SystemRecognition recognition(
            OCRWorker::Options{.executable = QStringLiteral(OSTREL_OCR_WORKER), .exchangeDirectory = exchange.path()});
        RecognitionCancellation token;
        const Result<TextResult> result = recognition.text(pixelsOf(image), correction, languages, token);
        EXPECT_TRUE(QDir(exchange.path()).isEmpty());
        return result;
    }

    QTemporaryDir exchange;
};

void expectTwoLines(const Result<TextResult> &result)
{
    ASSERT_TRUE(result.has_value()) << result.error().domain.toStdString() << result.error().code;
    ASSERT_EQ(result->lines.size(), 2);
    EXPECT_EQ(result->lines[0].text, japanese);
    EXPECT_EQ(result->lines[1].text, english);
    EXPECT_EQ(result->revision, ostrel::TesseractEngine::revision);
    EXPECT_EQ(result->languages, jaEn);
    // Bounds from the bottom: the upper line has the larger y, and the lower
    // line's box lies in the lower half of the image.
    const QRectF upper = result->lines[0].bounds;
    const QRectF lower = result->lines[1].bounds;
    EXPECT_GT(upper.y(), 0.5);
    EXPECT_LT(lower.y(), 0.5);
    EXPECT_GT(lower.y(), 0.05);
    EXPECT_LE(upper.y() + upper.height(), 1.0);
    EXPECT_NEAR(upper.x(), 30.0 / 900, 0.02);
    for (const TextResult::Line &line : result->lines)
        EXPECT_GT(line.confidence, 0.5f);
}

TEST_F(TesseractEngine, ReadsJapaneseAndEnglishLines) { expectTwoLines(read(twoLines(Qt::white), true, jaEn)); }

TEST_F(TesseractEngine, TransparentBackgroundReadsAsWhite)
{
    // Black text on transparent black pixels: unreadable unless drawn over white.
    expectTwoLines(read(twoLines(Qt::transparent), false, jaEn));
}

TEST_F(TesseractEngine, LanguagesAndLimits)
{
    const QStringList supported
        = ostrel::TesseractEngine::supportedLanguages(ostrel::TesseractEngine::modelDirectory());
    EXPECT_TRUE(supported.contains(QStringLiteral("ja-JP")));
    EXPECT_TRUE(supported.contains(QStringLiteral("en-US")));
    EXPECT_EQ(read(twoLines(Qt::white), true, {QStringLiteral("xx-YY")}).error(),
              RecognitionErrors::make(RecognitionInputError::unsupportedLanguage));
    EXPECT_EQ(ostrel::TesseractEngine::inspectText(RecognitionImage{32'768, 1'954, {}}, true, {}).error(),
              RecognitionErrors::make(RecognitionInputError::imageTooLarge));
    const Result<TextResult> defaults = read(twoLines(Qt::white), true, {});
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->languages.mid(0, 2), jaEn);
}

TEST_F(TesseractEngine, CleanLineDropsSpacesInsideJapaneseRuns)
{
    struct Case {
        QString engine, expected;
    };
    const Case cases[] = {
        {QStringLiteral("ク リ ッ プ 履 歴\n"), QStringLiteral("クリップ履歴")},
        {QStringLiteral("履歴 を 保存 。"), QStringLiteral("履歴を保存。")},
        {QStringLiteral("Ostrel の 履歴"), QStringLiteral("Ostrel の履歴")},
        {QStringLiteral("two  words"), QStringLiteral("two  words")},
        {QStringLiteral(" 前 "), QStringLiteral(" 前 ")},
        {QStringLiteral("ＡＢ　Ｃ"), QStringLiteral("ＡＢ　Ｃ")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ostrel::TesseractEngine::cleanLine(c.engine), c.expected) << c.engine.toStdString();
}

TEST_F(TesseractEngine, NothingToReadIsNoFailure)
{
    QImage blank(1, 1, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const Result<TextResult> empty = read(blank, true, jaEn);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->lines.isEmpty());
}

} // namespace
} // namespace ostrel::test

#include "platform/ocrworker/TesseractEngine.h"
#include "core/recognition/RecognitionErrors.h"
#include "platform/recognition/SystemRecognition.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <span>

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

// One line of `text` in Noto Sans CJK JP at `pixelSize`, with a margin.
QImage oneLine(const QString &text, int pixelSize)
{
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(pixelSize);
    const int width = QFontMetrics(font).horizontalAdvance(text) + 60;
    QImage image(width, pixelSize * 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(30, 0, width - 30, image.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

TEST_F(TesseractEngine, ASpaceThePictureShowsBetweenJapaneseWordsStays)
{
    // Japanese first (the default), the engine reads the spaces as drawn.
    const QString report = QStringLiteral("第3四半期 売上報告 2024 Sales Report");
    const Result<TextResult> result = read(oneLine(report, 40), true, jaEn);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->lines.size(), 1);
    EXPECT_EQ(result->lines[0].text, report);

    // English first, the engine puts a space between every two words: those
    // the picture does not show go, those it shows stay.
    const QStringList enJa{QStringLiteral("en-US"), QStringLiteral("ja-JP")};
    for (const QString &text : {QStringLiteral("東京都 千代田区 丸の内"), QStringLiteral("履歴を検索 設定を保存")}) {
        const Result<TextResult> both = read(oneLine(text, 40), true, enJa);
        ASSERT_TRUE(both.has_value());
        ASSERT_EQ(both->lines.size(), 1);
        EXPECT_EQ(both->lines[0].text, text);
    }
}

TEST_F(TesseractEngine, NoSpaceIsReadAfterJapanesePunctuation)
{
    // Drawn without spaces: the blank half of "、", "。" and the brackets
    // beside a word is no space.
    const QString lines[] = {
        QStringLiteral("先日の件について、資料を添付いたします。"),
        QStringLiteral("本日は晴天です。明日は「雨」の予報です。"),
    };
    for (const QString &text : lines) {
        SCOPED_TRACE(text.toStdString());
        const Result<TextResult> result = read(oneLine(text, 40), true, jaEn);
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->lines.size(), 1);
        EXPECT_EQ(result->lines[0].text, text);
    }
}

// Drawn without spaces; the engine reads some of the marks as ASCII ones
// ("(", ")", "!", ":") and puts a space beside each.
const QString linesWithMarks[] = {
    QStringLiteral("午後3時から（第2会議室）です。"),
    QStringLiteral("承知しました！『資料』"),
    QStringLiteral("価格：1,200円（税込）・送料無料"),
};

const QString punctuationMarks = QStringLiteral("()!?:,.（）！？：，．、。「」『』・");

// Whether a space of the text has a punctuation mark on one side.
bool spaceBesideAMark(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u' '
            && ((i > 0 && punctuationMarks.contains(text[i - 1]))
                || (i + 1 < text.size() && punctuationMarks.contains(text[i + 1]))))
            return true;
    return false;
}

// The text without its spaces and marks: what the engine must read, whichever
// marks it chooses.
QString withoutMarks(QString text)
{
    text.removeIf([](QChar c) { return c == u' ' || punctuationMarks.contains(c); });
    return text;
}

TEST_F(TesseractEngine, NoSpaceIsReadBesidePunctuationTheEngineGivesInAscii)
{
    for (const QString &text : linesWithMarks) {
        SCOPED_TRACE(text.toStdString());
        const Result<TextResult> result = read(oneLine(text, 40), true, jaEn);
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->lines.size(), 1);
        const QString seen = result->lines[0].text;
        EXPECT_EQ(withoutMarks(seen).toStdString(), withoutMarks(text).toStdString());
        EXPECT_FALSE(spaceBesideAMark(seen)) << seen.toStdString();
        EXPECT_FALSE(seen.contains(u' ')) << seen.toStdString();
    }
}

// A line as the engine gives it, its words, and the line cleanLine makes of
// them at a line height of 40 pixels (a gap below 11.2 pixels is no space).
struct CleanLineCase {
    QString engine;
    QList<ostrel::TesseractEngine::LineWord> words;
    QString expected;
};

void expectCleanLines(std::span<const CleanLineCase> cases)
{
    for (const CleanLineCase &c : cases)
        EXPECT_EQ(ostrel::TesseractEngine::cleanLine(c.engine, c.words, 40).toStdString(), c.expected.toStdString())
            << c.engine.toStdString();
}

TEST_F(TesseractEngine, CleanLineDropsTheEnginesSpacesWhereThePictureShowsNone)
{
    const CleanLineCase cases[] = {
        {QStringLiteral("ク リ ッ プ 履 歴\n"),
         {{QStringLiteral("ク"), {}},
          {QStringLiteral("リ"), 3},
          {QStringLiteral("ッ"), 0},
          {QStringLiteral("プ"), 11},
          {QStringLiteral("履"), 2},
          {QStringLiteral("歴"), 1}},
         QStringLiteral("クリップ履歴")},
        {QStringLiteral("東京 都 千代 田区"),
         {{QStringLiteral("東京"), {}},
          {QStringLiteral("都"), 2},
          {QStringLiteral("千代"), 12},
          {QStringLiteral("田区"), 4}},
         QStringLiteral("東京都 千代田区")},
        // A gap that could not be measured keeps the engine's space.
        {QStringLiteral("売上 報告"),
         {{QStringLiteral("売上"), {}}, {QStringLiteral("報告"), std::nullopt}},
         QStringLiteral("売上 報告")},
        // Spaces next to other writing stay, whatever the gap.
        {QStringLiteral("Ostrel の 履歴"),
         {{QStringLiteral("Ostrel"), {}}, {QStringLiteral("の"), 2}, {QStringLiteral("履歴"), 2}},
         QStringLiteral("Ostrel の履歴")},
        {QStringLiteral("two  words"),
         {{QStringLiteral("two"), {}}, {QStringLiteral("words"), 0}},
         QStringLiteral("two  words")},
        {QStringLiteral("2024 年"),
         {{QStringLiteral("2024"), {}}, {QStringLiteral("年"), 0}},
         QStringLiteral("2024 年")},
        // Spaces before the first word and after the last stay.
        {QStringLiteral(" 前 "), {{QStringLiteral("前"), {}}}, QStringLiteral(" 前 ")},
        {QStringLiteral("ＡＢ　Ｃ"), {{QStringLiteral("ＡＢ　Ｃ"), {}}}, QStringLiteral("ＡＢ　Ｃ")},
        // Characters beyond the basic plane on both sides.
        {QStringLiteral("𠮷 野"), {{QStringLiteral("𠮷"), {}}, {QStringLiteral("野"), 1}}, QStringLiteral("𠮷野")},
        // Beside Japanese punctuation the engine's space goes whatever the gap:
        // the mark's own blank half is no space.
        {QStringLiteral("先日の件について、 資料を添付いたします。"),
         {{QStringLiteral("先日の件について、"), {}}, {QStringLiteral("資料を添付いたします。"), 19}},
         QStringLiteral("先日の件について、資料を添付いたします。")},
        {QStringLiteral("「 資料 」 ・ 本文 。"),
         {{QStringLiteral("「"), {}},
          {QStringLiteral("資料"), 20},
          {QStringLiteral("」"), 18},
          {QStringLiteral("・"), std::nullopt},
          {QStringLiteral("本文"), 15},
          {QStringLiteral("。"), 25}},
         QStringLiteral("「資料」・本文。")},
        {QStringLiteral("ｱｲ ｡ ﾒﾓ"),
         {{QStringLiteral("ｱｲ"), {}}, {QStringLiteral("｡"), 14}, {QStringLiteral("ﾒﾓ"), 14}},
         QStringLiteral("ｱｲ｡ﾒﾓ")},
        {QStringLiteral("（ 注 ） ！ ？"),
         {{QStringLiteral("（"), {}},
          {QStringLiteral("注"), 16},
          {QStringLiteral("）"), 16},
          {QStringLiteral("！"), 16},
          {QStringLiteral("？"), 16}},
         QStringLiteral("（注）！？")},
        // Punctuation beside other writing keeps the space.
        {QStringLiteral("完了です。 Next step 、 OK"),
         {{QStringLiteral("完了です。"), {}},
          {QStringLiteral("Next"), 20},
          {QStringLiteral("step"), 9},
          {QStringLiteral("、"), 3},
          {QStringLiteral("OK"), 3}},
         QStringLiteral("完了です。 Next step 、 OK")},
        // Words the line text does not hold: the rest of the line as given.
        {QStringLiteral("東 京"), {{QStringLiteral("東"), {}}, {QStringLiteral("西"), 0}}, QStringLiteral("東 京")},
    };
    expectCleanLines(cases);
    // No line height to judge by: the engine's spaces stay.
    EXPECT_EQ(ostrel::TesseractEngine::cleanLine(QStringLiteral("東 京"),
                                                 {{QStringLiteral("東"), {}}, {QStringLiteral("京"), 0}}, 0),
              QStringLiteral("東 京"));
}

TEST_F(TesseractEngine, CleanLineDropsTheSpacesBesideTheMarksOfJapaneseWriting)
{
    // Gaps as wide as a space: beside a mark the gap does not count.
    const CleanLineCase cases[] = {
        // The engine's ASCII marks beside Japanese writing.
        {QStringLiteral("午後3時から (第2会議室) です。"),
         {{QStringLiteral("午後3時から"), {}}, {QStringLiteral("(第2会議室)"), 16}, {QStringLiteral("です。"), 16}},
         QStringLiteral("午後3時から(第2会議室)です。")},
        {QStringLiteral("承知しました! 『資料』"),
         {{QStringLiteral("承知しました!"), {}}, {QStringLiteral("『資料』"), 18}},
         QStringLiteral("承知しました!『資料』")},
        {QStringLiteral("本当 ? はい !"),
         {{QStringLiteral("本当"), {}},
          {QStringLiteral("?"), 14},
          {QStringLiteral("はい"), 14},
          {QStringLiteral("!"), 14}},
         QStringLiteral("本当?はい!")},
        // A mark between Japanese writing and a number: no space on either side.
        {QStringLiteral("価格 : 1.200円 (税込) ・送料無料"),
         {{QStringLiteral("価格"), {}},
          {QStringLiteral(":"), 14},
          {QStringLiteral("1.200円"), 14},
          {QStringLiteral("(税込)"), 16},
          {QStringLiteral("・送料無料"), 16}},
         QStringLiteral("価格:1.200円(税込)・送料無料")},
        {QStringLiteral("問題 ( 2 ) です"),
         {{QStringLiteral("問題"), {}},
          {QStringLiteral("("), 14},
          {QStringLiteral("2"), 14},
          {QStringLiteral(")"), 14},
          {QStringLiteral("です"), 14}},
         QStringLiteral("問題(2)です")},
        {QStringLiteral("合計： 1,200円"),
         {{QStringLiteral("合計："), {}}, {QStringLiteral("1,200円"), 20}},
         QStringLiteral("合計：1,200円")},
        // Japanese beside Latin in brackets: the Japanese side's space goes.
        {QStringLiteral("東京 (Tokyo) 駅"),
         {{QStringLiteral("東京"), {}}, {QStringLiteral("(Tokyo)"), 14}, {QStringLiteral("駅"), 14}},
         QStringLiteral("東京(Tokyo)駅")},
        // Latin text keeps its spaces, beside marks and numbers too.
        {QStringLiteral("Hello, world (test)"),
         {{QStringLiteral("Hello,"), {}}, {QStringLiteral("world"), 12}, {QStringLiteral("(test)"), 12}},
         QStringLiteral("Hello, world (test)")},
        {QStringLiteral("Total: 1,200 (tax) ! ?"),
         {{QStringLiteral("Total:"), {}},
          {QStringLiteral("1,200"), 12},
          {QStringLiteral("(tax)"), 12},
          {QStringLiteral("!"), 12},
          {QStringLiteral("?"), 12}},
         QStringLiteral("Total: 1,200 (tax) ! ?")},
        {QStringLiteral("Hello, world (テスト)"),
         {{QStringLiteral("Hello,"), {}}, {QStringLiteral("world"), 12}, {QStringLiteral("(テスト)"), 12}},
         QStringLiteral("Hello, world (テスト)")},
        // After a mark, Latin text keeps its space; a number beside a mark of
        // Latin text too.
        {QStringLiteral("完了です. Next : 2"),
         {{QStringLiteral("完了です."), {}},
          {QStringLiteral("Next"), 14},
          {QStringLiteral(":"), 14},
          {QStringLiteral("2"), 14}},
         QStringLiteral("完了です. Next : 2")},
    };
    expectCleanLines(cases);
}

TEST_F(TesseractEngine, BlankGapIsTheRunOfBlankColumnsBetweenTwoWords)
{
    // Ink at these columns of a 100-column line; the rest is blank.
    const auto lineWithInk = [](std::initializer_list<std::pair<int, int>> inked) {
        return [inked](int x) {
            for (const auto &[from, to] : inked)
                if (x >= from && x <= to)
                    return false;
            return true;
        };
    };
    const auto gap = ostrel::TesseractEngine::blankGap;
    // Boxes that meet the ink: the run between them.
    EXPECT_EQ(gap(lineWithInk({{0, 39}, {52, 99}}), 100, 40, 52, 40), 12);
    // Boxes cut short (ending at 30, starting at 45): the whole blank run, 40 to 51.
    EXPECT_EQ(gap(lineWithInk({{0, 39}, {52, 99}}), 100, 30, 45, 40), 12);
    // Overlapping boxes: the nearest blank run within a quarter line height.
    EXPECT_EQ(gap(lineWithInk({{0, 59}, {62, 99}}), 100, 55, 50, 40), 2);
    // Ink all around the boxes' edges: no gap.
    EXPECT_EQ(gap(lineWithInk({{0, 99}}), 100, 40, 52, 40), 0);
    EXPECT_EQ(gap(lineWithInk({{0, 39}, {70, 99}}), 100, 20, 21, 8), 0);
    // Edges beyond the picture.
    EXPECT_EQ(gap(lineWithInk({{0, 89}}), 100, 120, 130, 40), 10);
    EXPECT_EQ(gap(lineWithInk({}), 0, 0, 0, 40), 0);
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

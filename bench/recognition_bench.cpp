// Recognition speed: the OCR worker's start on empty input beside
// `tesseract --version`, the worker's round trip and whole recognitions through
// it (spawn, load jpn+eng, read, reply), beside the `tesseract` command-line
// tool on the same images with one thread, measured in the same run; and the
// code reader on a 1080p screen. Run it on one core:
//   taskset -c 0 build/test/bench/ostrel_recognition_bench

#include "BenchMain.h"
#include "core/recognition/RecognitionCancellation.h"
#include "platform/recognition/BarcodeReader.h"
#include "platform/recognition/SystemRecognition.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdlib>

namespace {

using namespace ostrel;

// The image is converted to RGBA8888, and width × 4 bytes of each scan line are copied, leaving
// out any padding at the end of a line. The buffer comes out tightly packed: a 900 × 168 image
// gives 3,600 bytes a row and 604,800 bytes in all.
RecognitionImage pixelsOf(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    RecognitionImage pixels{rgba.width(), rgba.height(), {}};
    for (int y = 0; y < rgba.height(); ++y)
        pixels.rgba.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), qsizetype(rgba.width()) * 4);
    return pixels;
}

// Lines of mixed Japanese and English text filling the image, as on a busy
// screen; a 900 × 168 selection holds two.
QImage textImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    // Images up to 200 pixels tall get 40-pixel text on 80-pixel lines; taller ones get 20-pixel
    // text on 30-pixel lines.
    font.setPixelSize(height <= 200 ? 40 : 20);
    painter.setFont(font);
    const QStringList samples{QStringLiteral("クリップボードの履歴を検索して貼り付けます"),
                              QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789"),
                              QStringLiteral("設定を保存しました。テンプレートを編集できます"),
                              QStringLiteral("Ostrel keeps your clipboard history on this PC")};
    const int lineHeight = height <= 200 ? 80 : 30;
    int index = 0;
    // Rows start at y = 4 while a whole line still fits. For a height of 168 that gives y = 4 and
    // 84, two lines; for 1080 it gives 35 rows. Images up to 1000 wide get one column at x = 30,
    // and wider ones get a column every 960 pixels while 400 pixels remain. So 1920 has two
    // columns and 3840 has four, and the samples are taken in turn.
    for (int y = 4; y + lineHeight <= height; y += lineHeight)
        for (int x = 30; x + 400 <= width; x += width <= 1000 ? width : 960)
            painter.drawText(QRect(x, y, 900, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             samples[index++ % samples.size()]);
    return image;
}

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

void ourRecognition(benchmark::State &state, const QImage &image)
{
    // One recognition object serves every iteration; the worker path comes from the build's
    // OSTREL_OCR_WORKER definition.
    SystemRecognition recognition(OCRWorker::Options{.executable = QStringLiteral(OSTREL_OCR_WORKER)});
    // The pixels are converted once, before timing, so only the recognition itself is measured.
    const RecognitionImage pixels = pixelsOf(image);
    const QStringList languages{QStringLiteral("ja-JP"), QStringLiteral("en-US")};
    qsizetype lines = 0;
    for (auto _ : state) {
        // Each pass gets a fresh token, and the token is never cancelled.
        RecognitionCancellation token;
        const Result<TextResult> result = recognition.text(pixels, true, languages, token);
        // On the first failure the error's domain becomes the skip message and the loop ends, so
        // no later pass is timed.
        if (!result) {
            state.SkipWithError(result.error().domain.toStdString().c_str());
            return;
        }
        lines = result->lines.size();
    }
    // The counter reports the line count from the last pass only.
    state.counters["lines"] = double(lines);
}

// The command-line tool on the same image, as a PNG file, with one thread.
void commandLine(benchmark::State &state, const QImage &image)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    // An empty path means the tool is not on the search path, so the benchmark is skipped rather
    // than timing a start that fails.
    if (tool.isEmpty()) {
        state.SkipWithError("tesseract is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("image.png"));
    // The image is saved once, outside the loop, so PNG encoding is not part of the time; only the
    // tool reading the file is measured.
    image.save(file);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This limits the engine's OpenMP threads to one, which gives the one-thread comparison.
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        // The output base stdout makes the tool print the text instead of writing a file, and
        // jpn+eng asks for the same two languages.
        process.start(tool, {file, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("jpn+eng")});
        // The call waits up to two minutes; the exit status and the output are drained but never
        // checked.
        process.waitForFinished(120'000);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}

// Start and exit alone: the worker on empty input (one failure reply) beside
// `tesseract --version`, both loading the engine's libraries.
void startOnly(benchmark::State &state, const QString &program, const QStringList &arguments)
{
    if (program.isEmpty()) {
        state.SkipWithError("not installed");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        // Closing standard input right away gives the program end of input, so the worker meets
        // empty input and replies instead of waiting for an image.
        process.closeWriteChannel();
        process.waitForFinished(60'000);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}

void BM_WorkerStartEmptyInput(benchmark::State &state) { startOnly(state, QStringLiteral(OSTREL_OCR_WORKER), {}); }
void BM_CommandLineVersion(benchmark::State &state)
{
    // findExecutable returns an empty string when the tool is missing, and startOnly turns that
    // into a skip.
    startOnly(state, QStandardPaths::findExecutable(QStringLiteral("tesseract")), {QStringLiteral("--version")});
}
// The iteration counts are fixed, since each pass starts a whole process.
BENCHMARK(BM_WorkerStartEmptyInput)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CommandLineVersion)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WorkerRoundTrip1x1(benchmark::State &state) { ourRecognition(state, blank(1, 1)); }
void BM_CommandLine1x1(benchmark::State &state) { commandLine(state, blank(1, 1)); }
void BM_Selection900x168(benchmark::State &state) { ourRecognition(state, textImage(900, 168)); }
void BM_CommandLine900x168(benchmark::State &state) { commandLine(state, textImage(900, 168)); }
void BM_Screen1920x1080(benchmark::State &state) { ourRecognition(state, textImage(1920, 1080)); }
void BM_CommandLine1920x1080(benchmark::State &state) { commandLine(state, textImage(1920, 1080)); }
void BM_Screen3840x2160(benchmark::State &state) { ourRecognition(state, textImage(3840, 2160)); }
void BM_CommandLine3840x2160(benchmark::State &state) { commandLine(state, textImage(3840, 2160)); }

// Iterations drop as the images grow: five for the small images, two at 1920 × 1080 and one at
// 3840 × 2160, each measured beside the tool on the same image.
BENCHMARK(BM_WorkerRoundTrip1x1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CommandLine1x1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Selection900x168)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CommandLine900x168)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Screen1920x1080)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CommandLine1920x1080)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Screen3840x2160)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommandLine3840x2160)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 1080p screen with one QR code among text.
void BM_CodesOn1080p(benchmark::State &state)
{
    // The code is written over the screen's text at (1500, 600), one black or white pixel at a
    // time, from a 180 × 180 encoding with a four-module margin. It stays inside the 1920 × 1080
    // bounds.
    QImage screen = textImage(1920, 1080);
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setMargin(4)
                                        .encode(L"https://example.com/a", 180, 180);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            screen.setPixelColor(1500 + x, 600 + y, matrix.get(x, y) ? Qt::black : Qt::white);
    // The pixels are converted once, before timing, as in the text benchmarks.
    const RecognitionImage pixels = pixelsOf(screen);
    qsizetype found = 0;
    for (auto _ : state) {
        RecognitionCancellation token;
        // Each pass reads every code in the whole screen with a new token; found keeps the count
        // from the last pass.
        found = BarcodeReader::read(pixels, token)->size();
    }
    state.counters["codes"] = double(found);
}
BENCHMARK(BM_CodesOn1080p)->Unit(benchmark::kMillisecond);

} // namespace

// A GUI application is created because the text images are drawn with QPainter and fonts.
int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QGuiApplication>(argc, argv); }

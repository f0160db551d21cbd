// The clip previews: the SVG sanitiser, the 160-pixel row thumbnail of one of
// the standard history's 1 MiB PNGs and a thumbnail cache hit.
#include "BenchHistory.h"
#include "BenchMain.h"

#include "app/kit/thumbnails/ThumbnailCache.h"
#include "core/clip/SVGPreview.h"
#include "core/previewload/ClipVisualPreviewLoad.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

using namespace ostrel;

// About 1 MiB of SVG in about 18,000 elements: groups of shapes with the
// attributes drawings carry (paths, fills, strokes, transforms, references,
// and a handler the sanitiser leaves out).
QString drawing()
{
    // The gradient is defined once in defs, so the fill of every group can refer to it by its id.
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1000\">"
                                 "<defs><linearGradient id=\"g\"><stop offset=\"0\"/></linearGradient></defs>");
    int i = 0;
    // The loop grows the source until it is within 200 characters of 1 MiB. Each pass adds one
    // group of three elements, so the last pass may carry it slightly past that mark, and the
    // closing tag comes after. Every character is ASCII, so the character count and the UTF-8 byte
    // count agree.
    while (svg.size() < 1'048'576 - 200) {
        // The moduli keep the translations small, while the path and rect coordinates grow with i.
        // No two groups are therefore identical.
        svg += QStringLiteral("<g transform=\"translate(%1 %2)\" fill=\"url(#g)\">").arg(i % 97).arg(i % 89);
        svg += QStringLiteral("<path d=\"M%1 %2 L%3 %4Z\" stroke=\"#357\"/>").arg(i).arg(i * 2).arg(i + 7).arg(i * 3);
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"12\" height=\"8\" onclick=\"f()\"/>").arg(i).arg(i);
        svg += QStringLiteral("</g>");
        ++i;
    }
    svg += QStringLiteral("</svg>");
    return svg;
}

// The elements of a source: every "<" that opens a tag.
qsizetype elementCount(const QString &svg)
{
    qsizetype count = 0;
    // The loop stops one character short of the end, so svg[i + 1] stays in range. Closing tags
    // are left out by their slash, so each element counts once, and self-closing ones such as path
    // and rect count too.
    for (qsizetype i = 0; i + 1 < svg.size(); ++i) {
        if (svg[i] == u'<' && svg[i + 1] != u'/')
            ++count;
    }
    return count;
}

void BM_SanitiseSvg1MiB(benchmark::State &state)
{
    const QString source = drawing();
    // The result is held outside the loop so the last parse survives for the refusal check below.
    std::optional<SVGPreview> result;
    for (auto _ : state) {
        result = SVGPreview::parse(source);
        benchmark::DoNotOptimize(result);
    }
    if (!result)
        state.SkipWithError("the drawing was refused");
    state.counters["bytes"] = double(source.toUtf8().size());
    state.counters["elements"] = double(elementCount(source));
}
BENCHMARK(BM_SanitiseSvg1MiB)->Unit(benchmark::kMillisecond);

void BM_SanitiseRefused2MiBPlus1(benchmark::State &state)
{
    QString source = QStringLiteral("<svg>") + QString(SVGPreview::maxSourceBytes, QLatin1Char(' '));
    // The source starts as five characters of tag plus maxSourceBytes spaces and is cut to
    // maxSourceBytes - 5 characters. The six-character closing tag then brings it to
    // maxSourceBytes + 1, one ASCII byte over the limit.
    source.truncate(int(SVGPreview::maxSourceBytes) - 6 + 1);
    source += QStringLiteral("</svg>");
    for (auto _ : state)
        benchmark::DoNotOptimize(SVGPreview::parse(source));
    state.counters["bytes"] = double(source.toUtf8().size());
}
BENCHMARK(BM_SanitiseRefused2MiBPlus1)->Unit(benchmark::kMicrosecond);

// The first 1 MiB PNG of the standard history.
std::optional<Clip> historyPicture()
{
    // This takes the first image clip in history order. An empty history, or one with no image,
    // gives nothing, and the caller then skips.
    for (const Clip &clip : bench::standardHistory()) {
        if (clip.kind == ClipKind::image)
            return clip;
    }
    return std::nullopt;
}

void BM_Thumbnail160(benchmark::State &state)
{
    const std::optional<Clip> picture = historyPicture();
    if (!picture) {
        state.SkipWithError("no standard history (OSTREL_STANDARD_HISTORY)");
        return;
    }
    QImage image;
    for (auto _ : state) {
        // Each pass decodes the thumbnail afresh from the clip at ThumbnailCache::pixels, with no
        // cache in between. The last image is kept for the width counter.
        image = ClipVisualPreview::load(*picture, ThumbnailCache::pixels).image;
        benchmark::DoNotOptimize(image);
    }
    state.counters["png bytes"] = double(picture->imageData()->size());
    state.counters["width"] = image.width();
}
BENCHMARK(BM_Thumbnail160)->Unit(benchmark::kMillisecond);

void BM_ThumbnailCacheHit(benchmark::State &state)
{
    const std::optional<Clip> picture = historyPicture();
    if (!picture) {
        state.SkipWithError("no standard history (OSTREL_STANDARD_HISTORY)");
        return;
    }
    // This object receives the cache's callbacks and lives for the whole benchmark.
    QObject context;
    bool delivered = false;
    ThumbnailCache::image(&context, *picture, [&](const QImage &) { delivered = true; });
    // The first request is delivered through the event loop, so events are processed until it
    // arrives. After that the picture is in the cache.
    while (!delivered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bool hit = false;
    for (auto _ : state) {
        // The flag is reset on each pass and read without processing events. It is therefore true
        // only when the cache answered within the call itself.
        hit = false;
        ThumbnailCache::image(&context, *picture, [&](const QImage &image) { hit = !image.isNull(); });
        benchmark::DoNotOptimize(hit);
    }
    if (!hit)
        state.SkipWithError("no cache hit");
}
BENCHMARK(BM_ThumbnailCacheHit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QCoreApplication>(argc, argv); }

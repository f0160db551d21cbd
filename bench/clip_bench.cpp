// Clip model benchmarks over the standard history: fingerprint, search, retention
// and the JSON form. Run with OSTREL_STANDARD_HISTORY set, pinned to one core.
#include "BenchHistory.h"

#include "core/clip/ClipSearch.h"
#include "core/clip/RetentionPolicy.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <malloc.h>

namespace {

using namespace ostrel;

bool needHistory(benchmark::State &state)
{
    if (bench::standardHistory().isEmpty()) {
        state.SkipWithError("standard history missing (set OSTREL_STANDARD_HISTORY)");
        return false;
    }
    return true;
}

const Clip &clipWithTextSize(qsizetype minimum, qsizetype maximum)
{
    for (const Clip &clip : bench::standardHistory()) {
        if (clip.kind != ClipKind::image && clip.text.utf8Size() >= minimum && clip.text.utf8Size() <= maximum)
            return clip;
    }
    return bench::standardHistory().first();
}

const Clip &imageClip()
{
    for (const Clip &clip : bench::standardHistory()) {
        if (clip.kind == ClipKind::image)
            return clip;
    }
    return bench::standardHistory().first();
}

int expectedMatches(int queryIndex)
{
    QFile meta(QDir(qEnvironmentVariable("OSTREL_STANDARD_HISTORY")).filePath(QStringLiteral("meta.json")));
    if (!meta.open(QIODevice::ReadOnly))
        return -1;
    const QJsonObject object = QJsonDocument::fromJson(meta.readAll()).object();
    return object.value(QLatin1String(queryIndex == 0 ? "expect_en" : "expect_ja")).toInt(-1);
}

// ---------------------------------------------------------------- fingerprint

void BM_FingerprintShort(benchmark::State &state)
{
    if (!needHistory(state))
        return;
    const Clip &clip = clipWithTextSize(20, 200);
    for (auto _ : state)
        benchmark::DoNotOptimize(clip.fingerprint());
    state.SetBytesProcessed(state.iterations() * clip.byteCount());
}
BENCHMARK(BM_FingerprintShort);

void BM_Fingerprint100KiB(benchmark::State &state)
{
    if (!needHistory(state))
        return;
    const Clip &clip = clipWithTextSize(50 * 1024, 200 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(clip.fingerprint());
    state.SetBytesProcessed(state.iterations() * clip.byteCount());
}
BENCHMARK(BM_Fingerprint100KiB)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- search

// Clip::matches on its own: the search text is folded anew on every call.
void BM_MatchesUncached(benchmark::State &state)
{
    if (!needHistory(state))
        return;
    const QString query = bench::standardQueries().value(int(state.range(0)));
    qsizetype found = 0;
    for (auto _ : state) {
        found = 0;
        for (const Clip &clip : bench::standardHistory())
            found += clip.matches(query);
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = double(found);
    state.counters["expected"] = expectedMatches(int(state.range(0)));
}
BENCHMARK(BM_MatchesUncached)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// One keystroke's search with the search texts held in a ClipSearchIndex (built
// outside the timing, as a model that keeps it would have it).
void BM_MatchesCached(benchmark::State &state)
{
    if (!needHistory(state))
        return;
    static ClipSearchIndex index;
    for (const Clip &clip : bench::standardHistory())
        index.searchText(clip);
    const QString query = bench::standardQueries().value(int(state.range(0)));
    qsizetype found = 0;
    for (auto _ : state) {
        const SearchQuery parsed(query);
        found = 0;
        for (const Clip &clip : bench::standardHistory())
            found += index.matches(clip, parsed);
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = double(found);
    state.counters["expected"] = expectedMatches(int(state.range(0)));
}
BENCHMARK(BM_MatchesCached)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The one-time cost of building the search texts (folding and indexing) of the
// whole history.
void BM_SearchIndexBuild(benchmark::State &state)
{
    if (!needHistory(state))
        return;
    qsizetype bytes = 0;
    for (auto _ : state) {
        ClipSearchIndex index;
        bytes = 0;
        for (const Clip &clip : bench::standardHistory())
            bytes += index.searchText(clip).memoryBytes();
        benchmark::DoNotOptimize(index);
    }
    state.counters["MiB held"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_SearchIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---------------------------------------------------------------- memory

// The heap the history takes once decoded as a start decodes it (every clip from
// its stored bytes), and what a search index over it adds: bytes in use by the
// allocator before and after, the payload (text as UTF-8 and images) for
// comparison, and what the clips hold: texts, bodies held apart from them, images.
void BM_HistoryHeapHeld(benchmark::State &state)
{
    if (!needHistory(state))
        return;
    QList<QByteArray> encoded;
    double payload = 0, text = 0, bodies = 0, images = 0;
    for (const Clip &clip : bench::standardHistory()) {
        encoded.append(clip.encoded());
        payload += double(clip.kind == ClipKind::image ? clip.imageData().value_or(QByteArray()).size()
                                                       : clip.text.utf8Size());
    }
    auto inUse = [] { return double(mallinfo2().uordblks); };
    for (auto _ : state) {
        const double start = inUse();
        QList<Clip> clips;
        clips.reserve(encoded.size());
        for (const QByteArray &bytes : std::as_const(encoded))
            clips.append(*Clip::decode(bytes));
        const double loaded = inUse();
        ClipSearchIndex index;
        for (const Clip &clip : std::as_const(clips))
            index.searchText(clip);
        const double indexed = inUse();
        text = bodies = images = 0;
        for (const Clip &clip : std::as_const(clips)) {
            text += double(clip.text.memoryBytes());
            for (const Representation &representation : clip.representations) {
                const bool image
                    = representation.type == PasteboardType::png || representation.type == PasteboardType::tiff;
                if (!representation.data.isHeldAsText()) // else the text's own bytes
                    (image ? images : bodies) += double(representation.data.size());
            }
        }
        state.counters["payload_MiB"] = payload / (1 << 20);
        state.counters["history_heap_MiB"] = (loaded - start) / (1 << 20);
        state.counters["index_heap_MiB"] = (indexed - loaded) / (1 << 20);
        state.counters["text_MiB"] = text / (1 << 20);
        state.counters["body_bytes_MiB"] = bodies / (1 << 20);
        state.counters["images_MiB"] = images / (1 << 20);
    }
}
BENCHMARK(BM_HistoryHeapHeld)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---------------------------------------------------------------- retention

void runRetention(benchmark::State &state, const RetentionPolicy &policy)
{
    if (!needHistory(state))
        return;
    const Timestamp now = Clock::now();
    qsizetype kept = 0;
    for (auto _ : state) {
        const QList<Clip> result = policy.retaining(bench::standardHistory(), now);
        kept = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["kept"] = double(kept);
}

// The default preferences: 100 clips, 500 MiB, no age limit.
void BM_RetentionDefault(benchmark::State &state) { runRetention(state, {100, std::nullopt, qint64(500) << 20}); }
BENCHMARK(BM_RetentionDefault)->Unit(benchmark::kMicrosecond);

// Every clip measured: a count and budget that keep the whole history.
void BM_RetentionAll(benchmark::State &state) { runRetention(state, {100000, 3650, qint64(1) << 40}); }
BENCHMARK(BM_RetentionAll)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- JSON form

void runJson(benchmark::State &state, const Clip &clip)
{
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = clip.encoded();
        size = bytes.size();
        auto decoded = Clip::decode(bytes);
        if (!decoded)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_JsonShortText(benchmark::State &state)
{
    if (needHistory(state))
        runJson(state, clipWithTextSize(20, 200));
}
BENCHMARK(BM_JsonShortText)->Unit(benchmark::kMicrosecond);

void BM_Json100KiBText(benchmark::State &state)
{
    if (needHistory(state))
        runJson(state, clipWithTextSize(50 * 1024, 200 * 1024));
}
BENCHMARK(BM_Json100KiBText)->Unit(benchmark::kMicrosecond);

void BM_JsonImage1MiB(benchmark::State &state)
{
    if (needHistory(state))
        runJson(state, imageClip());
}
BENCHMARK(BM_JsonImage1MiB)->Unit(benchmark::kMillisecond);

// Decoding alone, as a vault load does it for every clip.
void runDecode(benchmark::State &state, const Clip &clip)
{
    const QByteArray bytes = clip.encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(Clip::decode(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_JsonShortTextDecode(benchmark::State &state)
{
    if (needHistory(state))
        runDecode(state, clipWithTextSize(20, 200));
}
BENCHMARK(BM_JsonShortTextDecode)->Unit(benchmark::kMicrosecond);

void BM_Json100KiBTextDecode(benchmark::State &state)
{
    if (needHistory(state))
        runDecode(state, clipWithTextSize(50 * 1024, 200 * 1024));
}
BENCHMARK(BM_Json100KiBTextDecode)->Unit(benchmark::kMicrosecond);

// The two halves of the image round trip, to see where its time goes.
void BM_JsonImage1MiBEncode(benchmark::State &state)
{
    if (!needHistory(state))
        return;
    const Clip &clip = imageClip();
    for (auto _ : state)
        benchmark::DoNotOptimize(clip.encoded());
}
BENCHMARK(BM_JsonImage1MiBEncode)->Unit(benchmark::kMillisecond);

void BM_JsonImage1MiBDecode(benchmark::State &state)
{
    if (!needHistory(state))
        return;
    const QByteArray bytes = imageClip().encoded();
    for (auto _ : state)
        benchmark::DoNotOptimize(Clip::decode(bytes));
}
BENCHMARK(BM_JsonImage1MiBDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Application model benchmarks: the time from a new clipboard change being
// polled to its clip committed to the vault, with the standard history (or its
// newest part) in the model and the vault. Run with OSTREL_STANDARD_HISTORY set,
// pinned to one core (taskset -c 0).
#include "BenchHistory.h"
#include "BenchMain.h"
#include "BenchStore.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/model/appmodel/VaultClipStore.h"
#include "app/model/preferences/SettingsStore.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/Vault.h"
#include "doubles/ManualScheduler.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <malloc.h>

namespace {

using namespace ostrel;

const SymmetricKey &benchKey()
{
    static const SymmetricKey key = *SymmetricKey::fromBytes(QByteArray(32, 'm'));
    return key;
}

void copyText(MemoryPasteboard &board, const QString &text)
{
    board.setContents({PasteboardItem{PasteboardFlavour{PasteboardType::string, text.toUtf8()}}});
}

// A model over a vault that holds the newest `size` clips of the standard
// history, with a retention count of `size` so each new copy also drops the
// oldest clip (one upsert and one deletion per copy, as in daily use).
struct Setup {
    // `warm`: the first copy after start (which computes what the
    // de-duplication needs of the loaded clips) is made before the timing.
    explicit Setup(qsizetype size, bool warm = true)
    {
        if (bench::standardHistory().size() < size)
            return;
        const QList<Clip> clips = bench::standardHistory().mid(bench::standardHistory().size() - size);
        const QString folder = root.filePath(QStringLiteral("Ostrel"));
        {
            auto vault = Vault::open(folder, benchKey(), false, nullptr);
            if (!vault || !(*vault)->apply(clips, {}))
                return;
        }
        DiagnosticLog::setDirectory(root.filePath(QStringLiteral("diagnostics")));
        auto settings
            = std::shared_ptr<SettingsStore>(SettingsStore::openFile(root.filePath(QStringLiteral("settings.conf"))));
        Preferences preferences;
        preferences.maxCount = size;
        preferences.expire = false;
        preferences.maxMiB = 1 << 20;
        settings->savePreferences(preferences);
        settings->setFlag(SettingsStore::captureMigrationKey, true);

        services.pasteboard = board;
        services.workspace = std::make_shared<FakeWorkspace>();
        services.keys = std::make_shared<FakeKeySynthesizer>();
        auto accessibility = std::make_shared<FakeAccessibility>();
        accessibility->trusted = true;
        services.accessibility = accessibility;
        services.scheduler = std::make_shared<ManualScheduler>();
        services.settings = settings;
        services.applicationDirectory = folder;
        services.openStore = bench::vaultStoreOpener(benchKey());
        if (!restart(size))
            return;
        if (warm) {
            copyText(*board, QStringLiteral("warm-up"));
            model->watch().poll();
        }
    }

    // A new model over the same folder, as after a start; false when it failed.
    bool restart(qsizetype size)
    {
        model.reset();
        model = std::make_unique<AppModel>(services);
        if (model->storageError() || model->clips().size() != size) {
            model.reset();
            return false;
        }
        return true;
    }

    // The model, or nothing after telling the benchmark why it is skipped.
    AppModel *ready(benchmark::State &state, qsizetype size) const
    {
        if (!model)
            state.SkipWithError(bench::standardHistory().size() < size
                                    ? "standard history missing (set OSTREL_STANDARD_HISTORY)"
                                    : "could not set up the model");
        return model.get();
    }
    ~Setup() { DiagnosticLog::setDirectory({}); }

    QTemporaryDir root;
    std::shared_ptr<MemoryPasteboard> board = std::make_shared<MemoryPasteboard>();
    AppModel::Services services;
    std::unique_ptr<AppModel> model;
};

// A new copy: read, de-duplicated against the whole history, retained and committed.
void BM_NewCopyPolledToCommitted(benchmark::State &state)
{
    const qsizetype size = state.range(0);
    Setup setup(size);
    AppModel *started = setup.ready(state, size);
    if (!started)
        return;
    AppModel &model = *started;
    qint64 n = 0;
    for (auto _ : state) {
        copyText(*setup.board, QStringLiteral("benchmark copy %1 — 新しいコピー").arg(++n));
        model.watch().poll();
    }
    if (model.clips().size() != size
        || model.clips().first().text != QStringLiteral("benchmark copy %1 — 新しいコピー").arg(n))
        state.SkipWithError("the copy was not committed");
}
BENCHMARK(BM_NewCopyPolledToCommitted)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A copy of text already in the history: the existing clip moves to the front.
void BM_RepeatedCopyPolledToCommitted(benchmark::State &state)
{
    const qsizetype size = state.range(0);
    Setup setup(size);
    AppModel *started = setup.ready(state, size);
    if (!started)
        return;
    AppModel &model = *started;
    QStringList texts;
    for (const Clip &clip : model.clips()) {
        if (clip.kind == ClipKind::text && clip.text.utf8Size() < 300 && texts.size() < 64)
            texts.append(clip.text.toString());
    }
    qsizetype i = 0;
    for (auto _ : state) {
        copyText(*setup.board, texts[i++ % texts.size()]);
        model.watch().poll();
    }
    if (model.clips().size() != size)
        state.SkipWithError("the history size changed");
}
BENCHMARK(BM_RepeatedCopyPolledToCommitted)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The first new copy after a start: read, de-duplicated against the loaded
// history (nothing of it computed yet), retained and committed.
void BM_FirstCopyAfterStart(benchmark::State &state)
{
    const qsizetype size = state.range(0);
    Setup setup(size, false);
    if (!setup.ready(state, size))
        return;
    qint64 n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool started = setup.restart(size);
        copyText(*setup.board, QStringLiteral("first copy %1 — 最初のコピー").arg(++n));
        state.ResumeTiming();
        if (!started) {
            state.SkipWithError("could not start the model again");
            break;
        }
        setup.model->watch().poll();
    }
    if (setup.model && setup.model->clips().first().text != QStringLiteral("first copy %1 — 最初のコピー").arg(n))
        state.SkipWithError("the copy was not committed");
}
BENCHMARK(BM_FirstCopyAfterStart)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The minute's retention prune of an idle model whose clips are all far from
// the age limit (30 days).
void BM_IdlePrune(benchmark::State &state)
{
    const qsizetype size = state.range(0);
    Setup setup(size);
    AppModel *started = setup.ready(state, size);
    if (!started)
        return;
    Preferences preferences = started->preferences();
    preferences.expire = true;
    preferences.days = 30;
    started->setPreferences(preferences);
    started->history().prune();
    for (auto _ : state)
        started->history().prune();
    if (started->clips().size() != size)
        state.SkipWithError("the prune dropped clips");
}
BENCHMARK(BM_IdlePrune)->Arg(10)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A search of the history through the model (the list the palette shows), with
// each standard query; the model has searched once before.
void BM_FilteredSearch(benchmark::State &state)
{
    const qsizetype size = 10000;
    Setup setup(size);
    AppModel *started = setup.ready(state, size);
    if (!started)
        return;
    const QString query = bench::standardQueries().value(int(state.range(0)));
    started->palette().setQuery(query);
    qsizetype found = started->palette().search().size();
    for (auto _ : state) {
        found = started->palette().search().size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = double(found);
}
BENCHMARK(BM_FilteredSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The memory the model's first search adds to a freshly loaded history (the
// search index and what the palette keeps), with each standard query: the heap
// it allocates and the growth of resident memory. The benchmark process also
// holds the standard history and the heap its set-up freed, which the search
// may reuse, so add the heap figure to the application's resident memory after
// load for its resident memory after the first search.
void BM_FirstSearchResidentGrowth(benchmark::State &state)
{
    const qsizetype size = 10000;
    Setup setup(size, false);
    AppModel *started = setup.ready(state, size);
    if (!started)
        return;
    const QString query = bench::standardQueries().value(int(state.range(0)));
    double growth = 0;
    double heap = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        const double before = bench::residentMiB();
        const double heapBefore = double(mallinfo2().uordblks);
        started->palette().setQuery(query);
        found = started->palette().filtered().size();
        heap = (double(mallinfo2().uordblks) - heapBefore) / (1 << 20);
        growth = bench::residentMiB() - before;
    }
    state.counters["heap_growth_MiB"] = heap;
    state.counters["rss_growth_MiB"] = growth;
    state.counters["matches"] = double(found);
}
BENCHMARK(BM_FirstSearchResidentGrowth)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// One keystroke in the palette's search field: the new text, then everything
// the palette reads to draw (count, page, items, the shown page, the
// selection), which share one search pass. Compare with BM_FilteredSearch.
void BM_PaletteKeystroke(benchmark::State &state)
{
    const qsizetype size = 10000;
    Setup setup(size);
    AppModel *started = setup.ready(state, size);
    if (!started)
        return;
    QuickPalette &palette = started->palette();
    const QString query = bench::standardQueries().value(int(state.range(0)));
    // Two texts with the same terms, so every keystroke searches and finds the same.
    const QString texts[] = {query, query + QLatin1Char(' ')};
    palette.setQuery(query);
    (void)palette.search();
    int next = 1;
    const quint64 passesBefore = palette.searchPasses();
    qsizetype found = 0;
    for (auto _ : state) {
        palette.setQuery(texts[next]);
        next ^= 1;
        found = palette.filtered().size();
        benchmark::DoNotOptimize(palette.quickCollectionPage());
        benchmark::DoNotOptimize(palette.quickItems().size());
        benchmark::DoNotOptimize(palette.visibleQuickItems().size());
        benchmark::DoNotOptimize(palette.selectedQuickClip().has_value());
    }
    state.counters["matches"] = double(found);
    state.counters["passes/keystroke"] = double(palette.searchPasses() - passesBefore)
        / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_PaletteKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QCoreApplication>(argc, argv); }

// The quick palette over the standard history (10,000 clips): opening it until
// its first paint, one keystroke of a search and opening a history group.
#include "BenchHistory.h"
#include "BenchMain.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipStore.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/palette/QuickPaletteView.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

using namespace ostrel;

// The clips held in memory (the store's own cost is measured elsewhere).
class MemoryClipStore final : public ClipStore {
public:
    explicit MemoryClipStore(QList<Clip> clips) : m_clips(std::move(clips)) {}
    Result<QList<Clip>> load() override { return m_clips; }
    Result<Sealed> seal(const QList<Clip> &) override { return Sealed{}; }
    Written write(const Sealed &, const QList<QUuid> &, Partial) override { return {}; }

private:
    QList<Clip> m_clips;
};

// A model holding the standard history, made once for every benchmark.
struct Setup {
    Setup()
    {
        const QList<Clip> &history = bench::standardHistory();
        if (history.size() < 10000)
            return;
        AppModel::Services services;
        services.pasteboard = std::make_shared<MemoryPasteboard>();
        services.workspace = std::make_shared<FakeWorkspace>();
        services.keys = std::make_shared<FakeKeySynthesizer>();
        services.accessibility = std::make_shared<FakeAccessibility>();
        services.scheduler = std::make_shared<QtScheduler>();
        services.applicationDirectory = root.filePath(QStringLiteral("Ostrel"));
        // Keep every clip: no count, age or size limit drops any of the 10,000.
        auto settings
            = std::shared_ptr<SettingsStore>(SettingsStore::openFile(root.filePath(QStringLiteral("settings.conf"))));
        Preferences preferences;
        preferences.maxCount = history.size();
        preferences.expire = false;
        preferences.maxMiB = 1 << 20;
        settings->savePreferences(preferences);
        settings->setFlag(SettingsStore::captureMigrationKey, true);
        services.settings = settings;
        services.openStore = [&history](const ClipStoreRequest &) -> Result<std::unique_ptr<ClipStore>> {
            return std::make_unique<MemoryClipStore>(history);
        };
        model = std::make_unique<AppModel>(services);
        if (model->storageError() || model->clips().size() != history.size())
            model.reset();
    }

    AppModel *ready(benchmark::State &state) const
    {
        if (!model)
            state.SkipWithError("standard history missing (set OSTREL_STANDARD_HISTORY)");
        return model.get();
    }

    QTemporaryDir root;
    std::unique_ptr<AppModel> model;
};

Setup &shared()
{
    static Setup setup;
    return setup;
}

// The palette's state back where it opens: no search, no open group.
void resetPalette(AppModel &model)
{
    model.palette().setQuery(QString());
    model.palette().leaveHistoryGroup();
}

void BM_PaletteOpenToFirstPaint(benchmark::State &state)
{
    AppModel *model = shared().ready(state);
    if (!model)
        return;
    resetPalette(*model);
    // Arg 1: the palette's list searched afresh for every opening (as after a new copy).
    const bool cold = state.range(0) == 1;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            model->palette().setQuery(QStringLiteral("x"));
            model->palette().setQuery(QString());
            state.ResumeTiming();
        }
        QuickPaletteView view(paletteModel(*model));
        view.resize(360, 560);
        view.show();
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_PaletteOpenToFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One keystroke of a search (the last letter typed and removed in turn), the
// index warm, until the palette has painted the matches.
void BM_PaletteSearchKeystroke(benchmark::State &state)
{
    AppModel *model = shared().ready(state);
    if (!model)
        return;
    resetPalette(*model);
    const QString query = bench::standardQueries().value(int(state.range(0)));
    QuickPaletteView view(paletteModel(*model));
    view.resize(360, 560);
    view.show();
    model->palette().setQuery(query);
    QCoreApplication::processEvents();
    bool full = true;
    for (auto _ : state) {
        full = !full;
        model->palette().setQuery(full ? query : query.chopped(1));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
    }
    state.counters["matches"] = double(model->palette().quickItems().size());
    resetPalette(*model);
}
BENCHMARK(BM_PaletteSearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Opening the newest history group (its clip list) until it is painted, then
// leaving it again.
void BM_PaletteOpenGroup(benchmark::State &state)
{
    AppModel *model = shared().ready(state);
    if (!model)
        return;
    resetPalette(*model);
    QuickPaletteView view(paletteModel(*model));
    view.resize(360, 560);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        model->palette().enterHistoryGroup(0);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
        state.PauseTiming();
        model->palette().leaveHistoryGroup();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    resetPalette(*model);
}
BENCHMARK(BM_PaletteOpenGroup)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QApplication>(argc, argv); }

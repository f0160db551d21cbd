// The quick palette over the standard history (10,000 clips): opening it until
// its first paint.
#include "BenchHistory.h"
#include "BenchMain.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipStore.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/views/palette/QuickPaletteView.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

namespace {

using namespace ostrel;

// The clips held in memory (the store's own cost is measured elsewhere).
class MemoryClipStore final : public ClipStore {
public:
    explicit MemoryClipStore(QList<Clip> clips) : m_clips(std::move(clips)) {}
    Result<QList<Clip>> load() override { return m_clips; }
    Result<void> apply(const QList<Clip> &, const QList<QUuid> &) override { return {}; }

private:
    QList<Clip> m_clips;
};

void BM_PaletteOpenToFirstPaint(benchmark::State &state)
{
    const QList<Clip> &history = bench::standardHistory();
    if (history.size() < 10000) {
        state.SkipWithError("standard history missing (set OSTREL_STANDARD_HISTORY)");
        return;
    }
    QTemporaryDir root;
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
    AppModel model(services);
    if (model.storageError() || model.clips().size() != history.size()) {
        state.SkipWithError("the model did not load the history");
        return;
    }
    // Arg 1: the palette's list searched afresh for every opening (as after a new copy).
    const bool cold = state.range(0) == 1;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            model.palette().setQuery(QStringLiteral("x"));
            model.palette().setQuery(QString());
            state.ResumeTiming();
        }
        QuickPaletteView view(model);
        view.resize(360, 560);
        view.show();
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_PaletteOpenToFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QApplication>(argc, argv); }

// History library benchmarks on the standard history (10,000 clips in the
// model): the page's first paint, a search keystroke with a warm index, a kind
// switch, the group menu with 2,000 entries, painting 50 rows of 100 KiB
// titles and an arrow step in the clip list. Run with OSTREL_STANDARD_HISTORY
// set, pinned to one core (taskset -c 0); QT_QPA_PLATFORM=offscreen needs no display.
#include "BenchHistory.h"
#include "BenchMain.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/model/itemmodels/ClipSubsetModel.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/historylibrary/HistoryClipList.h"
#include "app/views/historylibrary/HistoryGroupPicker.h"
#include "app/views/historylibrary/HistoryLibraryHeader.h"
#include "app/views/historylibrary/HistoryLibraryView.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "doubles/ManualScheduler.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace ostrel;

// The clips held in memory: the benchmarks time the page, not the store.
class MemoryStore final : public ClipStore {
public:
    explicit MemoryStore(QList<Clip> clips) : m_clips(std::move(clips)) {}
    Result<QList<Clip>> load() override { return m_clips; }
    Result<Sealed> seal(const QList<Clip> &) override { return Sealed{}; }
    Written write(const Sealed &, const QList<QUuid> &, Partial) override { return {}; }

private:
    QList<Clip> m_clips;
};

// A model holding the standard history.
struct Setup {
    Setup()
    {
        if (bench::standardHistory().isEmpty())
            return;
        DiagnosticLog::setDirectory(root.filePath(QStringLiteral("diagnostics")));
        AppModel::Services services;
        services.pasteboard = std::make_shared<MemoryPasteboard>();
        services.workspace = std::make_shared<FakeWorkspace>();
        services.keys = std::make_shared<FakeKeySynthesizer>();
        auto accessibility = std::make_shared<FakeAccessibility>();
        accessibility->trusted = true;
        services.accessibility = accessibility;
        services.scheduler = std::make_shared<ManualScheduler>();
        services.applicationDirectory = root.filePath(QStringLiteral("Ostrel"));
        // Keep every clip: no count, age or size limit applies.
        auto settings
            = std::shared_ptr<SettingsStore>(SettingsStore::openFile(root.filePath(QStringLiteral("settings.conf"))));
        Preferences preferences;
        preferences.maxCount = 1'000'000;
        preferences.expire = false;
        preferences.maxMiB = 1 << 20;
        settings->savePreferences(preferences);
        settings->setFlag(SettingsStore::captureMigrationKey, true);
        services.settings = settings;
        services.openStore = [](const ClipStoreRequest &) -> Result<std::unique_ptr<ClipStore>> {
            return std::make_unique<MemoryStore>(bench::standardHistory());
        };
        // Pictures decode on the calling thread, so nothing is left running between iterations.
        services.runInBackground = [](std::function<void()> work, std::function<void()> finished) {
            work();
            finished();
        };
        model = std::make_unique<AppModel>(services);
        if (model->clips().size() != bench::standardHistory().size())
            model.reset();
    }
    ~Setup() { DiagnosticLog::setDirectory({}); }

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

std::unique_ptr<HistoryLibraryView> makePage(AppModel &model)
{
    auto page = std::make_unique<HistoryLibraryView>(historyLibraryModel(model), ViewServices{});
    page->resize(960, 640);
    page->show();
    return page;
}

void BM_PageFirstPaint(benchmark::State &state)
{
    AppModel *model = shared().ready(state);
    if (!model)
        return;
    for (auto _ : state) {
        auto page = makePage(*model);
        QPixmap painted = page->grab();
        benchmark::DoNotOptimize(painted);
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PageFirstPaint)->Unit(benchmark::kMillisecond);

// One keystroke of a search (the last letter typed and removed in turn), the
// index warm; the page lists the matches.
void BM_SearchKeystroke(benchmark::State &state)
{
    AppModel *model = shared().ready(state);
    if (!model)
        return;
    const QString query = bench::standardQueries().value(int(state.range(0)));
    auto page = makePage(*model);
    page->header()->search()->setText(query);
    const qsizetype matches = page->state().items().size();
    bool full = true;
    for (auto _ : state) {
        full = !full;
        page->header()->search()->setText(full ? query : query.chopped(1));
    }
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_KindSwitch(benchmark::State &state)
{
    AppModel *model = shared().ready(state);
    if (!model)
        return;
    auto page = makePage(*model);
    page->state().openGroup(0);
    QComboBox *kinds = page->header()->kind();
    int index = 0;
    for (auto _ : state) {
        index = index == 0 ? 2 : 0; // 画像, すべて
        kinds->setCurrentIndex(index);
    }
}
BENCHMARK(BM_KindSwitch)->Unit(benchmark::kMillisecond);

void BM_GroupMenu2000Entries(benchmark::State &state)
{
    HistoryGroupPicker picker;
    picker.setValues(10'000, 5, 0);
    for (auto _ : state) {
        QMenu *menu = picker.populatedMenu();
        benchmark::DoNotOptimize(menu);
    }
    state.counters["entries"] = double(picker.populatedMenu()->actions().size());
}
BENCHMARK(BM_GroupMenu2000Entries)->Unit(benchmark::kMillisecond);

// The clip list painting 50 rows whose titles are 100 KiB lines.
void BM_Paint50LongTitleRows(benchmark::State &state)
{
    AppModel *model = shared().ready(state);
    if (!model)
        return;
    QList<Clip> long50;
    for (const Clip &clip : bench::standardHistory()) {
        if (clip.text.utf8Size() > 50'000 && long50.size() < 50)
            long50.append(clip);
    }
    const HistoryLibraryModel parts = historyLibraryModel(*model);
    HistoryLibraryState pageState(parts.history, parts.preferences, parts.searchIndex);
    HistoryLibrarySeams seams;
    HistoryClipListView list(parts, pageState, seams);
    list.resize(480, 50 * 60);
    list.show();
    QElapsedTimer rows;
    rows.start();
    QList<QUuid> ids;
    for (const Clip &clip : long50)
        ids.append(clip.id);
    list.rows()->setIds(ids);
    state.counters["rows_ms"] = double(rows.nsecsElapsed()) / 1e6;
    QPixmap target(list.viewport()->size());
    for (auto _ : state)
        list.viewport()->render(&target);
    state.counters["rows"] = double(list.rows()->rowCount());
}
BENCHMARK(BM_Paint50LongTitleRows)->Unit(benchmark::kMillisecond);

// An arrow step in an open group: the selection, the list and the preview pane follow.
void BM_ArrowStep(benchmark::State &state)
{
    AppModel *model = shared().ready(state);
    if (!model)
        return;
    auto page = makePage(*model);
    page->state().openGroup(state.range(0));
    bool down = false;
    for (auto _ : state) {
        down = !down;
        QKeyEvent press(QEvent::KeyPress, down ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(page->clipList(), &press);
        page->repaint();
    }
}
BENCHMARK(BM_ArrowStep)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The first search builds the model's search index: timed once, apart.
    return ostrel::bench::runBenchmarks<QApplication>(argc, argv, [] {
        AppModel *model = shared().model.get();
        if (!model)
            return;
        HistoryLibraryState cold(model->history(), model->preferenceState(), model->palette().sharedSearchIndex());
        QElapsedTimer timer;
        timer.start();
        cold.setQuery(bench::standardQueries().value(0));
        std::fprintf(stderr, "first search (index build): %.1f ms, %lld matches\n", double(timer.nsecsElapsed()) / 1e6,
                     static_cast<long long>(cold.items().size()));
    });
}

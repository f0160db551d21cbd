// History menu benchmarks: building the status menu (with its history
// submenu) from the standard history, as the history hot key does on every
// opening, and the titles of every clip. Run with OSTREL_STANDARD_HISTORY set,
// QT_QPA_PLATFORM=offscreen, pinned to one core (taskset -c 0).
#include "BenchHistory.h"

#include "app/shell/menus/NativeMenus.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

using namespace ostrel;

MenuContent standardContent()
{
    MenuContent content;
    content.clips = bench::standardHistory();
    return content;
}

// The menu the history hot key opens, built and thrown away.
void BM_StatusMenuBuilt(benchmark::State &state)
{
    const MenuContent content = standardContent();
    if (content.clips.isEmpty()) {
        state.SkipWithError("no standard history (OSTREL_STANDARD_HISTORY)");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<QMenu> menu(NativeMenus::makeStatusMenu(content));
        benchmark::DoNotOptimize(menu.get());
    }
}
BENCHMARK(BM_StatusMenuBuilt)->Unit(benchmark::kMillisecond);

// The menu built, then every earlier group opened, as a user who looks
// through the whole history would.
void BM_StatusMenuAllGroupsOpened(benchmark::State &state)
{
    const MenuContent content = standardContent();
    if (content.clips.isEmpty()) {
        state.SkipWithError("no standard history (OSTREL_STANDARD_HISTORY)");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<QMenu> menu(NativeMenus::makeNativeHistoryItemsMenu(content));
        QMenu *earlier = menu->actions().last()->menu();
        Q_EMIT earlier->aboutToShow();
        for (QAction *group : earlier->actions())
            Q_EMIT group->menu()->aboutToShow();
    }
}
BENCHMARK(BM_StatusMenuAllGroupsOpened)->Unit(benchmark::kMillisecond)->Iterations(3);

// The menu title of every clip of the history.
void BM_AllTitles(benchmark::State &state)
{
    const QList<Clip> &clips = bench::standardHistory();
    if (clips.isEmpty()) {
        state.SkipWithError("no standard history (OSTREL_STANDARD_HISTORY)");
        return;
    }
    for (auto _ : state) {
        for (const Clip &clip : clips)
            benchmark::DoNotOptimize(NativeMenus::clipTitle(clip));
    }
}
BENCHMARK(BM_AllTitles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

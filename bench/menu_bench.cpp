// History menu benchmarks: building the status menu (with its history
// submenu) from the standard history, as the history hot key does on every
// opening, and the titles of every clip. Run with OSTREL_STANDARD_HISTORY set,
// QT_QPA_PLATFORM=offscreen, pinned to one core (taskset -c 0).
#include "BenchHistory.h"
#include "BenchMain.h"

#include "app/shell/menus/NativeMenus.h"
#include "app/shell/panels/MenuHoverPreview.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

// Counts the allocations of the whole program, so a benchmark can show that a
// loop allocates nothing.
namespace {
std::atomic<long long> allocations{0};
}
void *operator new(std::size_t size)
{
    ++allocations;
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }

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

// One tracking step of an open menu with the preview showing a clip and the
// pointer resting on its row (the idle case, every 35 ms): its time and its
// allocations (the pointer reading of the desktop is not part of it).
void BM_IdleHoverTick(benchmark::State &state)
{
    QMenu menu;
    QAction *item = menu.addAction(QStringLiteral("clip"));
    const Clip clip = Clip::fromText(QString(100000, QLatin1Char('x')), QStringLiteral("bench"));
    std::optional<Clip> preview;
    double now = 0;
    const QPointF pointer(150, 20);
    MenuHoverPreview::Environment env;
    env.now = [&] { return now; };
    env.pointer = [&] { return pointer; };
    env.menuWindowFrames = [] { return QList<QRectF>{QRectF(0, 0, 300, 400)}; };
    env.rowFrame = [](QMenu *, QAction *) { return std::optional<QRectF>(QRectF(0, 10, 300, 22)); };
    env.activeAction = [&](QMenu *) { return item; };
    env.clipOf = [&](QAction *) { return std::optional<Clip>(clip); };
    env.automaticPreview = [] { return true; };
    env.panelVisible = [&] { return preview.has_value(); };
    env.panelFrame = [] { return QRectF(306, 0, 360, 400); };
    env.preview = [&] { return preview; };
    env.displayPreview = [&](const std::optional<Clip> &shown) { preview = shown; };
    env.placePreview = [](const Clip &) {};
    env.pointerOnPreview = [](std::optional<QPointF>) {};
    env.cancelMenu = [] {};
    MenuHoverPreview hover(std::move(env));
    hover.highlight(&menu, item);
    now = 1;
    hover.tick(); // shows the clip
    const long long before = allocations.load();
    long long ticks = 0;
    for (auto _ : state) {
        now += MenuHoverPreview::tickSeconds;
        hover.tick();
        ++ticks;
    }
    state.counters["allocations/tick"] = double(allocations.load() - before) / double(ticks ? ticks : 1);
    if (!preview)
        state.SkipWithError("the preview was not shown");
}
BENCHMARK(BM_IdleHoverTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QApplication>(argc, argv); }

// The memory a burst of large copies leaves behind: a model over a real vault
// on disk, with the history list the palette and the history library show,
// receives 50 pictures of 4.5 MB through the pasteboard. "Locked": another
// connection holds the store's write lock during the burst, so the copies wait
// sealed in memory; then the lock is released and the retry timer writes them.
// "Free": the same burst with the store free. Each run reports the resident
// memory (VmRSS) before the burst (baseline), its highest sample during the
// run (peak) and after every copy is written plus a settle of a minute of the
// model's timers (written), with the allocator's figures at that point.
//
// Both runs in one process (the second starts where the first left off):
//   build/release/bench/ostrel_store_memory_bench
// Each in a process of its own:
//   build/release/bench/ostrel_store_memory_bench --benchmark_filter=Locked
//   build/release/bench/ostrel_store_memory_bench --benchmark_filter=Free
#include "BenchHistory.h"
#include "BenchMain.h"
#include "BenchModel.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/itemmodels/AppModelClipLists.h"
#include "app/model/itemmodels/ClipLists.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/VaultDatabase.h"
#include "doubles/ManualScheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <random>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using namespace ostrel;

constexpr int pictureCount = 50;
constexpr qsizetype pictureBytes = 4'500'000;
constexpr double mebibyte = 1 << 20;

// A picture's bytes that do not compress, as a photograph's.
QByteArray pictureBytesOf(quint32 seed)
{
    std::mt19937 random(seed);
    QByteArray data(pictureBytes, Qt::Uninitialized);
    for (char &byte : data)
        byte = char(random());
    return data;
}

// The bytes of the clips' pictures held in memory (not left in the store).
double heldMiB(const QList<Clip> &clips)
{
    qint64 bytes = 0;
    for (const Clip &clip : clips) {
        for (const Representation &representation : clip.representations) {
            if (!representation.data.isInStore())
                bytes += representation.data.size();
        }
    }
    return double(bytes) / mebibyte;
}

// One burst of copies into a fresh model, the store locked by another
// connection during it or not.
void burst(benchmark::State &state, bool locked)
{
    for (auto _ : state) {
        QTemporaryDir root;
        auto scheduler = std::make_shared<ManualScheduler>();
        auto board = std::make_shared<MemoryPasteboard>();
        auto model = std::make_unique<AppModel>(bench::benchModelServices(root, scheduler, board));
        if (model->storageError()) {
            state.SkipWithError("the store did not open");
            return;
        }
        const HistoryListModel &list = ClipLists::of(*model).history();
        model->watch().startMonitoring();

        sqlite3 *other = nullptr;
        const QString folder = root.filePath(QStringLiteral("Ostrel"));
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(VaultDatabase::fileName));
        if (sqlite3_open_v2(path.constData(), &other, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            || (locked && sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)) {
            sqlite3_close_v2(other);
            state.SkipWithError("could not lock the store");
            return;
        }

        const double baseline = bench::residentMiB();
        double peak = baseline;
        for (int n = 0; n < pictureCount; ++n) {
            board->setContents(
                {PasteboardItem{PasteboardFlavour{PasteboardType::png, pictureBytesOf(quint32(n + 1))}}});
            scheduler->advance(100);
            peak = std::max(peak, bench::residentMiB());
        }
        // Another application's copy of text takes the last picture off the board.
        board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::string, QByteArray("after")}}});
        scheduler->advance(100);
        const qsizetype recorded = list.rowCount();
        const double waiting = double(model->history().backlog().bytes()) / mebibyte;

        if (locked)
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close_v2(other);
        // The retry timer writes the kept copies a slice at a time.
        for (int waited = 0; !model->history().backlog().isEmpty() && waited < 600'000; waited += 250) {
            scheduler->advance(250);
            peak = std::max(peak, bench::residentMiB());
        }
        if (!model->history().backlog().isEmpty()) {
            state.SkipWithError("the kept copies were not written");
            return;
        }
        // The settle: a minute of the model's timers and the event loop.
        for (int second = 0; second < 60; ++second) {
            scheduler->advance(1000);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        const double written = bench::residentMiB();
        peak = std::max(peak, written);

        state.counters["rows"] = double(recorded);
        state.counters["kept_MiB"] = waiting;
        state.counters["baseline_MiB"] = baseline;
        state.counters["peak_MiB"] = peak;
        state.counters["written_MiB"] = written;
        state.counters["growth_MiB"] = written - baseline;
        state.counters["clips_held_MiB"] = heldMiB(model->clips());
        state.counters["rows_held_MiB"] = heldMiB(list.clips());
#if defined(__GLIBC__)
        const struct mallinfo2 heap = ::mallinfo2();
        state.counters["malloc_used_MiB"] = double(heap.uordblks + heap.hblkhd) / mebibyte;
        state.counters["malloc_free_MiB"] = double(heap.fordblks) / mebibyte;
#endif
        model.reset();
        DiagnosticLog::setDirectory({});
    }
}

void BM_PicturesWhileLocked(benchmark::State &state) { burst(state, true); }
BENCHMARK(BM_PicturesWhileLocked)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PicturesWhileFree(benchmark::State &state) { burst(state, false); }
BENCHMARK(BM_PicturesWhileFree)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QCoreApplication>(argc, argv); }

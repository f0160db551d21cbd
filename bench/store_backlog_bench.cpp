// A copy while the store cannot take writes (another process holds its write
// lock) and a backlog of pictures waits in memory: the main thread's time for
// one more copy, with 0, 57 and 220 MB of pictures waiting, and for a retry of
// the retry timer that finds the store still locked.
#include "BenchMain.h"
#include "BenchModel.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/VaultDatabase.h"
#include "doubles/ManualScheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <random>

namespace {

using namespace ostrel;

// A picture's bytes that do not compress, as a photograph's.
Clip picture(quint32 seed, qsizetype bytes)
{
    std::mt19937 random(seed);
    QByteArray data(bytes, Qt::Uninitialized);
    for (char &byte : data)
        byte = char(random());
    return Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, data, 0}},
                      QStringLiteral("Viewer"));
}

// A model over a fresh vault whose file another connection holds locked, with
// `pictures` copies of 4.4 MB kept in memory because of it.
struct Setup {
    explicit Setup(int pictures)
    {
        const QString folder = root.filePath(QStringLiteral("Ostrel"));
        model = std::make_unique<AppModel>(
            bench::benchModelServices(root, scheduler, std::make_shared<MemoryPasteboard>()));
        if (model->storageError())
            return;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(VaultDatabase::fileName));
        if (sqlite3_open_v2(path.constData(), &other, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            || sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
        for (int n = 0; n < pictures; ++n) {
            if (!model->history().addHistory(picture(quint32(n + 1), qsizetype(4'400'000)), false))
                return;
        }
        ok = true;
    }
    ~Setup()
    {
        sqlite3_close_v2(other);
        model.reset(); // its last try at quit still finds the lock
        DiagnosticLog::setDirectory({});
    }

    QTemporaryDir root;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<AppModel> model;
    sqlite3 *other = nullptr;
    bool ok = false;
};

// One text copy recorded while the pictures wait.
void BM_CopyWhileABacklogWaits(benchmark::State &state)
{
    Setup setup(int(state.range(0)));
    if (!setup.ok) {
        state.SkipWithError("could not set up the locked store");
        return;
    }
    qint64 n = 0;
    for (auto _ : state) {
        if (!setup.model->history().addHistory(
                Clip::fromText(QStringLiteral("copy %1 while locked").arg(++n), QStringLiteral("Editor")), false)) {
            state.SkipWithError("the copy was not recorded");
            return;
        }
    }
}
BENCHMARK(BM_CopyWhileABacklogWaits)->Arg(0)->Arg(13)->Arg(50)->Unit(benchmark::kMillisecond);

// The retry timer's tries while the store stays locked.
void BM_RetryWhileLocked(benchmark::State &state)
{
    Setup setup(int(state.range(0)));
    if (!setup.ok) {
        state.SkipWithError("could not set up the locked store");
        return;
    }
    for (auto _ : state)
        setup.scheduler->advance(8000);
}
BENCHMARK(BM_RetryWhileLocked)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QCoreApplication>(argc, argv); }

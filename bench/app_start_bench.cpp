// Whole-application benchmarks over the standard history: a fresh `ostrel`
// process in a private home (its own settings, data and runtime folders; the
// X display, the session bus and the keyring of the session are shared), timed
// from its start until `ostrel --agent-request` answers a status request, with
// the vault's files warm and evicted from the page cache; its resident memory
// once it answers; and its CPU time over 60 s of idling with 10 and with 10,000
// clips. It needs an X display and an unlocked keyring: run it through
// tools/history-bench/run, which starts them (scripts/with-test-session).
//
// The probe must not slow what it measures: the status client is started on a
// sparse schedule (see `ProbeSchedule`), only once the application's agent
// socket exists (before that every client fails), and it is not pinned with the
// application: OSTREL_BENCH_APP_CORES (a CPU list such as "0,1") pins the
// application alone. OSTREL_BENCH_PROBE=every-10ms measures as this benchmark
// once did (a client every 10 ms from the start, sharing the application's
// cores when the whole benchmark is pinned), to compare with earlier figures.
//
// `ostrel_app_start_bench --prepare-home DIR [CLIPS]` only prepares such a home
// (for a profiler run of the application) and prints the environment it needs.
#include "BenchHistory.h"

#include "app/model/preferences/SettingsStore.h"
#include "core/agent/AgentSocket.h"
#include "core/vault/Vault.h"
#include "platform/keystore/SecretServiceKeyStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ostrel;
using Clock = std::chrono::steady_clock;

const QByteArray statusRequest = QByteArrayLiteral("{\"operation\":\"status\"}");

double mebibytes(qint64 bytes) { return double(bytes) / (1024.0 * 1024.0); }

// The application measured: this build's, or another build's named by
// OSTREL_BENCH_EXECUTABLE (to compare two builds in one run).
QString executable()
{
    const QString other = qEnvironmentVariable("OSTREL_BENCH_EXECUTABLE");
    return other.isEmpty() ? QStringLiteral(OSTREL_EXECUTABLE) : other;
}

// The environment of the application in the home `root`.
QProcessEnvironment homeEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// Fills the home `root` with a vault holding the newest `count` clips of the
// standard history and the settings of a user who keeps them all and has the
// agent on. The vault's key is chosen through the desktop key store exactly as
// the application chooses it (made and stored there when no item exists), so
// the started application finds it. Returns why it failed, or nothing.
std::optional<QString> prepareHome(const QString &root, qsizetype count)
{
    const QList<Clip> &history = bench::standardHistory();
    if (history.size() < count)
        return QStringLiteral("standard history missing (set OSTREL_STANDARD_HISTORY)");
    const QString runtime = root + QStringLiteral("/run");
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    QDir().mkpath(root + QStringLiteral("/data"));
    {
        auto vault = Vault::open(root + QStringLiteral("/data/Ostrel"), std::nullopt, false,
                                 std::make_shared<SecretServiceKeyStore>());
        if (!vault)
            return QStringLiteral("vault not opened (is the test keyring running?): ") + vault.error().message;
        if (auto applied = (*vault)->apply(history.mid(history.size() - count), {}); !applied)
            return QStringLiteral("vault not filled: ") + applied.error().message;
    }
    auto settings = SettingsStore::openFile(root + QStringLiteral("/config/Ostrel/Ostrel.conf"));
    Preferences preferences;
    preferences.onboarded = true;
    preferences.maxCount = std::max<qint64>(count, 10000);
    preferences.expire = false;
    preferences.maxMiB = 1 << 20;
    if (!settings->savePreferences(preferences) || !settings->setFlag(SettingsStore::captureMigrationKey, true)
        || !settings->setFlag(SettingsStore::agentTemplatesEnabledKey, true))
        return QStringLiteral("settings not written");
    return std::nullopt;
}

// One prepared home per history size, kept for the whole run.
struct Home {
    QTemporaryDir dir;
    std::optional<std::string> problem;
    QString path() const { return dir.path(); }
    QString vaultFolder() const { return dir.path() + QStringLiteral("/data/Ostrel"); }
};

Home &homeWith(qsizetype count)
{
    static std::map<qsizetype, std::unique_ptr<Home>> homes;
    auto &home = homes[count];
    if (!home) {
        home = std::make_unique<Home>();
        if (auto problem = prepareHome(home->path(), count))
            home->problem = problem->toStdString();
    }
    return *home;
}

bool readyHome(benchmark::State &state, const Home &home)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display (run through tools/history-bench/run)");
        return false;
    }
    if (home.problem) {
        state.SkipWithError(home.problem->c_str());
        return false;
    }
    return true;
}

// Whether the latest start loaded all `count` clips, as its diagnostic log says.
bool loadedAll(const Home &home, qsizetype count)
{
    QFile log(home.vaultFolder() + QStringLiteral("/Diagnostics/pipeline.jsonl"));
    if (!log.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->contains("\"vault.open."))
            return line->contains("\"vault.open.success\"")
                && line->contains(QByteArrayLiteral("\"records\":\"") + QByteArray::number(count) + '"');
    }
    return false;
}

// Drops the vault's files from the page cache (written back first).
void evictFolder(const QString &folder)
{
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
        const int fd = ::open(QFile::encodeName(info.filePath()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// A value in kB of /proc/<pid>/status ("VmRSS", "VmHWM"), in bytes; -1 if unreadable.
qint64 statusBytes(qint64 pid, const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// User plus system CPU time of a process in seconds (/proc/<pid>/stat); -1 if unreadable.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = file.readAll();
    // Fields after the command name in parentheses, starting with field 3 (state).
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / ticks;
}

// True when the status client is probed as this benchmark once did it.
bool legacyProbe() { return qEnvironmentVariable("OSTREL_BENCH_PROBE") == QLatin1String("every-10ms"); }

// The CPUs of OSTREL_BENCH_APP_CORES ("0,1", "0-3", "2"), for the application
// alone; nothing when unset or unreadable.
std::optional<cpu_set_t> applicationCores()
{
    const QString list = qEnvironmentVariable("OSTREL_BENCH_APP_CORES");
    if (list.isEmpty())
        return std::nullopt;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.split(QLatin1Char('-'));
        bool firstOk = false, lastOk = false;
        const int first = range.value(0).toInt(&firstOk);
        const int last = range.size() > 1 ? range.value(1).toInt(&lastOk) : first;
        if (!firstOk || (range.size() > 1 && !lastOk) || first < 0 || last < first || last >= CPU_SETSIZE)
            return std::nullopt;
        for (int cpu = first; cpu <= last; ++cpu)
            CPU_SET(cpu, &set);
    }
    return set;
}

// When the status client is started: 10 ms after the start, then after each try
// a pause growing by half up to 50 ms (at most about 20 tries in the first
// second, against up to 100 at a fixed 10 ms), so the probe costs the measured
// start little while the answer is still seen within 50 ms.
// tools/history-bench/copyq-bench.py probes CopyQ on the same schedule.
class ProbeSchedule {
public:
    // Milliseconds to wait before the next try.
    unsigned long next()
    {
        if (legacyProbe())
            return 10;
        const auto gap = static_cast<unsigned long>(m_gap);
        m_gap = std::min(m_gap * 1.5, 50.0);
        return gap;
    }

private:
    double m_gap = 10;
};

// The application started in a home; stopped (SIGTERM, then SIGKILL) when destroyed.
struct RunningApp {
    QProcess process;
    QProcessEnvironment environment;
    QString agentSocket;
    Clock::time_point started;

    explicit RunningApp(const Home &home)
        : environment(homeEnvironment(home.path())),
          agentSocket(home.path() + QStringLiteral("/run/ostrel-agent/") + AgentSocket::socketName)
    {
        // A socket left by an earlier run would let the probe try too early.
        QFile::remove(agentSocket);
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (const std::optional<cpu_set_t> cores = applicationCores())
            process.setChildProcessModifier([set = *cores] { ::sched_setaffinity(0, sizeof(set), &set); });
        started = Clock::now();
        process.start(executable(), {});
    }
    ~RunningApp()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(15000))
            process.kill();
        process.waitForFinished(5000);
    }
    qint64 pid() const { return process.processId(); }

    // One status request through the command-line relay; true for an answer with "ok": true.
    bool answersStatus() const
    {
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(executable(), {QStringLiteral("--agent-request")});
        client.write(statusRequest);
        client.closeWriteChannel();
        if (!client.waitForFinished(10000)) {
            client.kill();
            client.waitForFinished();
            return false;
        }
        return client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }

    // Seconds from the start until the history answers; nothing when the
    // application ended or did not answer within `timeoutSeconds`.
    std::optional<double> secondsUntilAnswering(double timeoutSeconds) const
    {
        ProbeSchedule schedule;
        if (!legacyProbe())
            QThread::msleep(schedule.next());
        for (;;) {
            // The socket appears once the history has loaded: until then a
            // client could only fail, so the try is left out (a look at the
            // folder costs the application nothing).
            if ((legacyProbe() || QFile::exists(agentSocket)) && answersStatus())
                return std::chrono::duration<double>(Clock::now() - started).count();
            const double waited = std::chrono::duration<double>(Clock::now() - started).count();
            if (process.state() == QProcess::NotRunning || waited > timeoutSeconds)
                return std::nullopt;
            QThread::msleep(schedule.next());
        }
    }
};

// The history's own bytes: each text once (as UTF-8), each image's PNG.
qint64 payloadBytes(qsizetype count)
{
    const QList<Clip> &history = bench::standardHistory();
    qint64 sum = 0;
    for (qsizetype i = std::max<qsizetype>(0, history.size() - count); i < history.size(); ++i)
        sum += history[i].kind == ClipKind::text ? history[i].text.utf8Size() : history[i].byteCount();
    return sum;
}

// Start until the agent answers `status`; range(0): clips, range(1): 1 evicts the
// vault's files from the page cache before each start. Also the resident memory
// when it answers and 3 s later (the load settled), and the peak.
void BM_StartUntilHistoryAnswers(benchmark::State &state)
{
    const qsizetype count = state.range(0);
    const bool evict = state.range(1) != 0;
    Home &home = homeWith(count);
    if (!readyHome(state, home))
        return;
    double rssAnswer = 0, rssSettled = 0, peak = 0, cpu = 0;
    for (auto _ : state) {
        if (evict)
            evictFolder(home.vaultFolder());
        RunningApp app(home);
        const std::optional<double> seconds = app.secondsUntilAnswering(120);
        if (!seconds) {
            state.SkipWithError("the application did not answer the status request");
            return;
        }
        state.SetIterationTime(*seconds);
        rssAnswer = mebibytes(statusBytes(app.pid(), "VmRSS"));
        cpu = cpuSeconds(app.pid());
        QThread::msleep(3000);
        rssSettled = mebibytes(statusBytes(app.pid(), "VmRSS"));
        peak = mebibytes(statusBytes(app.pid(), "VmHWM"));
        if (!loadedAll(home, count)) {
            state.SkipWithError("the application did not load the whole history (see its diagnostic log)");
            return;
        }
    }
    state.counters["rss_answer_MiB"] = rssAnswer;
    state.counters["rss_settled_MiB"] = rssSettled;
    state.counters["rss_peak_MiB"] = peak;
    state.counters["cpu_to_answer_s"] = cpu;
    state.counters["payload_MiB"] = mebibytes(payloadBytes(count));
}
BENCHMARK(BM_StartUntilHistoryAnswers)
    ->ArgNames({"clips", "evicted"})
    ->Args({10, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// CPU time (user + system) of the idle application over 60 s, after it answers
// and 5 s more; range(0): clips.
void BM_IdleCpuOverOneMinute(benchmark::State &state)
{
    const qsizetype count = state.range(0);
    Home &home = homeWith(count);
    if (!readyHome(state, home))
        return;
    double idle = 0;
    for (auto _ : state) {
        RunningApp app(home);
        if (!app.secondsUntilAnswering(120)) {
            state.SkipWithError("the application did not answer the status request");
            return;
        }
        QThread::msleep(5000);
        if (!loadedAll(home, count)) {
            state.SkipWithError("the application did not load the whole history (see its diagnostic log)");
            return;
        }
        const double before = cpuSeconds(app.pid());
        const Clock::time_point from = Clock::now();
        QThread::msleep(60000);
        idle = cpuSeconds(app.pid()) - before;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - from).count());
    }
    state.counters["idle_cpu_s"] = idle;
}
BENCHMARK(BM_IdleCpuOverOneMinute)
    ->ArgNames({"clips"})
    ->Arg(10)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--prepare-home") == 0) {
        const qsizetype count = argc >= 4 ? QByteArray(argv[3]).toLongLong() : 10000;
        const QString root = QFile::decodeName(argv[2]);
        if (auto problem = prepareHome(root, count)) {
            std::fprintf(stderr, "%s\n", qPrintable(*problem));
            return 1;
        }
        const QProcessEnvironment environment = homeEnvironment(root);
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"})
            std::printf("export %s='%s'\n", name, qPrintable(environment.value(QLatin1String(name))));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

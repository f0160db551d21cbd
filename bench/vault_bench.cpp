// Encrypted vault benchmarks over the standard history: open and load of the
// 10,000 standard clips (whole, and in stages), applies of one new and of 100 changed clips, sealing
// and opening of a 1 MiB clip, and the raw AES-256-GCM throughput. Run with
// OSTREL_STANDARD_HISTORY set, pinned to one core.
#include "BenchHistory.h"

#include "core/common/Json.h"
#include "core/common/JsonSpan.h"
#include "core/vault/Vault.h"
#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultDatabase.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace ostrel;

const SymmetricKey &benchKey()
{
    static const SymmetricKey key = *SymmetricKey::fromBytes(QByteArray(32, 'b'));
    return key;
}

qint64 historyBytes()
{
    static const qint64 total = [] {
        qint64 sum = 0;
        for (const Clip &clip : bench::standardHistory())
            sum += clip.byteCount();
        return sum;
    }();
    return total;
}

// One vault holding the standard history, made once per process.
const QString &filledVault()
{
    static QTemporaryDir root;
    static const QString folder = [] {
        const QString path = root.filePath(QStringLiteral("Vault"));
        auto vault = Vault::open(path, benchKey(), false, nullptr);
        if (!vault || !(*vault)->apply(bench::standardHistory(), {}))
            return QString();
        return path;
    }();
    return folder;
}

bool ready(benchmark::State &state)
{
    if (bench::standardHistory().isEmpty()) {
        state.SkipWithError("standard history missing (set OSTREL_STANDARD_HISTORY)");
        return false;
    }
    if (filledVault().isEmpty()) {
        state.SkipWithError("could not fill the benchmark vault");
        return false;
    }
    return true;
}

void BM_VaultOpenAndLoadAll(benchmark::State &state)
{
    if (!ready(state))
        return;
    for (auto _ : state) {
        auto vault = Vault::open(filledVault(), benchKey(), false, nullptr);
        auto clips = (*vault)->load();
        if (!clips || clips->size() != bench::standardHistory().size()) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(clips->constData());
    }
    state.SetItemsProcessed(state.iterations() * bench::standardHistory().size());
    state.SetBytesProcessed(state.iterations() * historyBytes());
}
BENCHMARK(BM_VaultOpenAndLoadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load of all clips in stages, each including the ones before it, to see
// where the time of BM_VaultOpenAndLoadAll goes in a warm process: 0 reads every
// sealed record from SQLite, 1 also opens it (AES-256-GCM), 2 also decodes the
// envelope into a clip (JSON, Base64, UTF-8 to UTF-16), as Vault::load does.
void BM_VaultLoadStages(benchmark::State &state)
{
    if (!ready(state))
        return;
    const int stage = int(state.range(0));
    qint64 bytes = 0;
    for (auto _ : state) {
        auto database = VaultDatabase::open(QDir(filledVault()).filePath(VaultDatabase::fileName));
        if (!database) {
            state.SkipWithError("database not opened");
            return;
        }
        QList<Clip> clips;
        QByteArray plaintext;
        bytes = 0;
        auto walked = (*database)->forEachRecord([&](QByteArrayView, const QByteArray *payload) -> Result<void> {
            bytes += payload->size();
            if (stage == 0) {
                benchmark::DoNotOptimize(payload->constData());
                return {};
            }
            if (stage == 1) {
                auto opened = VaultCrypto::open(*payload, benchKey());
                if (!opened)
                    return fail(opened.error());
                benchmark::DoNotOptimize(opened->constData());
                return {};
            }
            auto clip = VaultCrypto::decrypt(*payload, benchKey());
            if (!clip)
                return fail(clip.error());
            clips.append(std::move(*clip));
            return {};
        });
        if (!walked) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(clips.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_VaultLoadStages)->ArgName("stage")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two conversions the load makes of every body, alone and in a warm
// process (fresh memory costs the load page faults on top): the record reader's
// Base64 decoding of every representation, and UTF-8 to UTF-16 of every text.
void BM_HistoryBase64Decode(benchmark::State &state)
{
    if (!ready(state))
        return;
    QList<QByteArray> encoded;
    qint64 bytes = 0;
    for (const Clip &clip : bench::standardHistory()) {
        for (const Representation &representation : clip.representations) {
            // As a record holds it: a JSON string with every '/' escaped.
            QByteArray string;
            json::appendString(string, representation.data.bytes().toBase64());
            encoded.append(string.sliced(1, string.size() - 2));
            bytes += representation.data.size();
        }
    }
    for (auto _ : state) {
        for (const QByteArray &text : encoded)
            benchmark::DoNotOptimize(decodeBase64Strict(text.constData(), text.size(), text.contains('\\')));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_HistoryBase64Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryUtf8ToUtf16(benchmark::State &state)
{
    if (!ready(state))
        return;
    QList<QByteArray> texts;
    qint64 bytes = 0;
    for (const Clip &clip : bench::standardHistory()) {
        if (!clip.text.isEmpty()) {
            texts.append(clip.text.utf8());
            bytes += texts.last().size();
        }
    }
    for (auto _ : state) {
        for (const QByteArray &text : texts)
            benchmark::DoNotOptimize(QString::fromUtf8(text).constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_HistoryUtf8ToUtf16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VaultApplyOneNewClip(benchmark::State &state)
{
    if (!ready(state))
        return;
    auto vault = Vault::open(filledVault(), benchKey(), false, nullptr);
    const Clip &typical = bench::standardHistory()[bench::standardHistory().size() / 2];
    QList<QUuid> added;
    for (auto _ : state) {
        Clip clip = typical;
        clip.id = QUuid::createUuid();
        if (!(*vault)->apply({clip}, {})) {
            state.SkipWithError("apply failed");
            return;
        }
        added.append(clip.id);
    }
    (void)(*vault)->apply({}, added);
}
BENCHMARK(BM_VaultApplyOneNewClip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VaultApplyHundredChangedClips(benchmark::State &state)
{
    if (!ready(state))
        return;
    auto vault = Vault::open(filledVault(), benchKey(), false, nullptr);
    QList<Clip> changed = bench::standardHistory().mid(1000, 100);
    qint64 bytes = 0;
    for (const Clip &clip : changed)
        bytes += clip.byteCount();
    for (auto _ : state) {
        for (Clip &clip : changed)
            clip.usedAt = clip.usedAt + 1;
        if (!(*vault)->apply(changed, {})) {
            state.SkipWithError("apply failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * changed.size());
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_VaultApplyHundredChangedClips)->Unit(benchmark::kMillisecond)->UseRealTime();

Clip oneMebibyteClip()
{
    QByteArray png(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < png.size(); ++i)
        png[i] = char((i * 2654435761u) >> 13);
    return Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, png, 0}},
                      QStringLiteral("bench"));
}

void BM_VaultSealOneMebibyteClip(benchmark::State &state)
{
    const Clip clip = oneMebibyteClip();
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::encrypt(clip, benchKey()));
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_VaultSealOneMebibyteClip)->Unit(benchmark::kMicrosecond);

void BM_VaultOpenOneMebibyteClip(benchmark::State &state)
{
    const QByteArray sealed = *VaultCrypto::encrypt(oneMebibyteClip(), benchKey());
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::decrypt(sealed, benchKey()));
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_VaultOpenOneMebibyteClip)->Unit(benchmark::kMicrosecond);

// The cipher alone, to compare with `openssl speed -evp aes-256-gcm`.
void BM_AesGcmSeal(benchmark::State &state)
{
    const QByteArray plaintext(state.range(0), 'p');
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::seal(plaintext, benchKey()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AesGcmSeal)->Arg(16 * 1024)->Arg(1 << 20);

void BM_AesGcmOpen(benchmark::State &state)
{
    const QByteArray sealed = *VaultCrypto::seal(QByteArray(state.range(0), 'p'), benchKey());
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCrypto::open(sealed, benchKey()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AesGcmOpen)->Arg(16 * 1024)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();

// AI text transformation: reading a reply just under the 2 MiB limit made of
// many text blocks, and counting the user-perceived characters of a text at the
// input limit (the check that runs on every edit of the AI window's input).
#include "core/ai/AIWire.h"
#include "core/common/Text.h"

#include "BenchTexts.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace ostrel;

// An Anthropic reply of replyLimit - 1 bytes: text blocks of mixed Japanese and
// ASCII text, padded with spaces at the end.
QByteArray largeReply()
{
    const QString piece = QStringLiteral("要約の一部です。The quick brown fox — 第%1段落。");
    QByteArray reply = R"({"stop_reason":"end_turn","content":[)";
    const QByteArray tail = "]}";
    for (int i = 0;; ++i) {
        const QByteArray block = (i ? "," : "")
            + QJsonDocument(QJsonObject{{"type", "text"}, {"text", piece.arg(i)}}).toJson(QJsonDocument::Compact);
        if (reply.size() + block.size() + tail.size() >= AIWire::replyLimit - 1)
            break;
        reply += block;
    }
    reply += tail;
    reply += QByteArray(AIWire::replyLimit - 1 - reply.size(), ' ');
    return reply;
}

void BM_ReplyParser_2MiB(benchmark::State &state)
{
    const QByteArray reply = largeReply();
    if (reply.size() != AIWire::replyLimit - 1) {
        state.SkipWithError("reply size");
        return;
    }
    for (auto _ : state) {
        auto result = AIWire::result(AIProvider::anthropic, reply);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_ReplyParser_2MiB)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_GraphemeCount_40000(benchmark::State &state)
{
    const QString text = bench::mixedText40000();
    for (auto _ : state)
        benchmark::DoNotOptimize(text::graphemeCount(text));
}
BENCHMARK(BM_GraphemeCount_40000)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_InputLimitCheck_40000(benchmark::State &state)
{
    const QString text = bench::mixedText40000();
    for (auto _ : state)
        benchmark::DoNotOptimize(AIWire::withinCharacters(text, AIWire::maxInputCharacters));
}
BENCHMARK(BM_InputLimitCheck_40000)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();

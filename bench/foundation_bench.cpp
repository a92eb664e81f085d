#include "bench_support.h"
#include "utils/delta/delta.h"
#include "utils/event_bus.h"
#include "utils/ulid.h"

#include <QObject>
#include <benchmark/benchmark.h>

static void BM_UlidGenerate(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Ulid::generate());
}
BENCHMARK(BM_UlidGenerate);

// An emit with many listeners, as the tag pane's counters see on every row change.
static void BM_EventBusEmit(benchmark::State& state) {
    QObject owner;
    int hits = 0;
    for (int i = 0; i < state.range(0); ++i)
        EventBus::instance().on(QStringLiteral("dbDataChange"), &owner, [&hits](const QVariant&) { ++hits; });
    const QVariant arg(QStringLiteral("update"));
    for (auto _ : state) EventBus::instance().emit(QStringLiteral("dbDataChange"), arg);
    EventBus::instance().clear();
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_EventBusEmit)->Arg(1)->Arg(16);

// A note of many plain lines read back from its document: every line end is
// its own op, and all of them join into one text. The time should grow with
// the number of lines, not with its square.
static void BM_DeltaJoinManyLines(benchmark::State& state) {
    QJsonArray ops;
    for (int i = 0; i < state.range(0); ++i) ops.append(Delta::textOp(QStringLiteral("a line of a note\n")));
    for (auto _ : state) benchmark::DoNotOptimize(Delta::merged(ops));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DeltaJoinManyLines)->Arg(bench::sized(250, 25))->Arg(bench::sized(4000, 100))->Complexity();

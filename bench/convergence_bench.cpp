// The convergence run's long mode: 20 seeds of 1,000 operations each, two
// client processes against the development server with every fault (see
// tests/convergence/). Prints one line per seed and the totals as counters:
// seeds, operations, faults injected, quits and divergences; any divergence
// is reported as an error after the figures.
//
// PARVOK_CONVERGENCE_SEEDS and PARVOK_CONVERGENCE_OPERATIONS change the
// size; PARVOK_CONVERGENCE_MIX=checked draws the mix of the short run
// instead of the full one. The brief pass inside ./test.sh runs one seed of
// 100 operations of the checked mix.
#include "bench_support.h"
#include "convergence_run.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

void BM_ConvergenceRun(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "convergence_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    const bool brief = bench::isShortRun();
    const int seeds = brief ? 1 : std::max(1, qEnvironmentVariableIntValue("PARVOK_CONVERGENCE_SEEDS"));
    const int seedCount = brief || qEnvironmentVariableIsSet("PARVOK_CONVERGENCE_SEEDS") ? seeds : 20;
    int operations = brief ? 100 : qEnvironmentVariableIntValue("PARVOK_CONVERGENCE_OPERATIONS");
    if (operations <= 0) operations = 1000;
    const bool checked = brief || qgetenv("PARVOK_CONVERGENCE_MIX") == "checked";

    int ops = 0, faults = 0, quits = 0, divergences = 0;
    for (auto _ : state) {
        for (int s = 0; s < seedCount; ++s) {
            convergence::RunOptions o;
            o.seed = quint32(1001 + s);
            o.operations = operations;
            o.mix = checked ? convergence::Mix::checked() : convergence::Mix::full();
            o.clientProgram = QStringLiteral(PARVOK_CONVERGENCE_CLIENT);
            const convergence::RunReport r = convergence::run(o);
            std::printf("%s\n", qPrintable(r.summary()));
            for (const QString& d : r.divergences) std::printf("  %s\n", qPrintable(d));
            std::fflush(stdout);
            ops += r.operations;
            faults += r.faultCount();
            quits += r.quits;
            divergences += int(r.divergences.size());
        }
    }
    state.counters["seeds"] = seedCount;
    state.counters["operations"] = ops;
    state.counters["faults"] = faults;
    state.counters["quits"] = quits;
    state.counters["divergences"] = divergences;
    if (divergences > 0) state.SkipWithError("the clients and the service diverged");
}
BENCHMARK(BM_ConvergenceRun)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

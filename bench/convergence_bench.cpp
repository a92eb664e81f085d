// The convergence run's long mode: 40 seeds of 1,000 operations each, two
// client processes against the development server with every fault (see
// tests/convergence/). Prints one line per seed and the totals as counters:
// seeds, operations, faults injected, quits, quiet checks, conflicts by
// class, losses and divergences; any divergence
// is reported as an error after the figures.
//
// PARVOK_CONVERGENCE_SEEDS and PARVOK_CONVERGENCE_OPERATIONS change the
// size; PARVOK_CONVERGENCE_FIRST_SEED (1001 unless set) picks where the
// seeds start, so that several programs can share the seeds of one long run;
// PARVOK_CONVERGENCE_CLIENT_PROGRAM runs another build of the client;
// PARVOK_CONVERGENCE_VERBOSE prints every operation, fault and frame;
// PARVOK_CONVERGENCE_FAULTS (numbers, see RunOptions::faultKinds) keeps
// only some kinds of fault.
// The brief pass inside ./test.sh runs one seed of 100 operations of the
// short run's operations without faults and quits (Mix::calm).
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
    const int seedCount = brief || qEnvironmentVariableIsSet("PARVOK_CONVERGENCE_SEEDS") ? seeds : 40;
    int operations = brief ? 100 : qEnvironmentVariableIntValue("PARVOK_CONVERGENCE_OPERATIONS");
    if (operations <= 0) operations = 1000;
    bool fromSet = false;
    const int firstSeed = qEnvironmentVariableIntValue("PARVOK_CONVERGENCE_FIRST_SEED", &fromSet);

    int ops = 0, faults = 0, quits = 0, divergences = 0, losses = 0, quietChecks = 0;
    QMap<QString, int> byKind, conflicts, stale;
    for (auto _ : state) {
        for (int s = 0; s < seedCount; ++s) {
            convergence::RunOptions o;
            o.seed = quint32((fromSet && !brief ? firstSeed : 1001) + s);
            o.operations = operations;
            o.mix = brief ? convergence::Mix::calm() : convergence::Mix::full();
            o.verbose = qEnvironmentVariableIsSet("PARVOK_CONVERGENCE_VERBOSE");
            for (const QString& k : qEnvironmentVariable("PARVOK_CONVERGENCE_FAULTS").split(',', Qt::SkipEmptyParts))
                o.faultKinds << k.toInt();
            o.clientProgram = qEnvironmentVariable("PARVOK_CONVERGENCE_CLIENT_PROGRAM", QStringLiteral(PARVOK_CONVERGENCE_CLIENT));
            const convergence::RunReport r = convergence::run(o);
            std::printf("%s\n  %s\n", qPrintable(r.summary()), qPrintable(r.timing()));
            for (const QString& d : r.divergences) std::printf("  %s\n", qPrintable(d));
            for (const QString& c : r.conflictLines) std::printf("  conflict %s\n", qPrintable(c));
            std::fflush(stdout);
            ops += r.operations;
            faults += r.faultCount();
            for (auto it = r.faults.begin(); it != r.faults.end(); ++it) byKind[it.key()] += it.value();
            quits += r.quits;
            divergences += int(r.divergences.size());
            losses += r.losses;
            quietChecks += r.quietChecks;
            for (auto it = r.conflicts.begin(); it != r.conflicts.end(); ++it) conflicts[it.key()] += it.value();
            for (auto it = r.staleAfterLostPush.begin(); it != r.staleAfterLostPush.end(); ++it) stale[it.key()] += it.value();
        }
    }
    QStringList kinds;
    for (auto it = byKind.begin(); it != byKind.end(); ++it) kinds << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    QStringList classes;
    int conflictCount = 0;
    for (auto it = conflicts.begin(); it != conflicts.end(); ++it) {
        classes << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        conflictCount += it.value();
    }
    QStringList staleFields;
    for (auto it = stale.begin(); it != stale.end(); ++it) staleFields << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    std::printf("all %d seeds: %d operations, %d faults (%s), %d quits, %d quiet checks (stale after a lost push: %s), "
                "%d conflicts (%s), %d losses, %d divergences\n",
                seedCount, ops, faults, qPrintable(kinds.join(", ")), quits, quietChecks,
                qPrintable(staleFields.join(", ")), conflictCount, qPrintable(classes.join(", ")), losses, divergences);
    state.counters["seeds"] = seedCount;
    state.counters["operations"] = ops;
    state.counters["faults"] = faults;
    state.counters["quits"] = quits;
    state.counters["quiet_checks"] = quietChecks;
    state.counters["conflicts"] = conflictCount;
    state.counters["losses"] = losses;
    state.counters["divergences"] = divergences;
    if (divergences > 0) state.SkipWithError("the clients and the service diverged");
}
BENCHMARK(BM_ConvergenceRun)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

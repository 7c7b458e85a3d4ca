// The power study against the mapping job alone: a study of 20 replicates
// on a doubled-haploid design of 200 lines on five chromosomes with 1000
// permutations (simulation, files, loading, the whole pipeline and the
// reading of the tables per replicate), and the mapping job of the console's
// driver alone on the same 20 data sets (simulated again from the same seed,
// the simulation not timed).  The counters give the seconds per replicate,
// per job alone (processor time), and their ratio.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "foundation/GlobVarb.h"
#include "frontend/MCIM_console.h"
#include "simulation/SimuTest.h"
#include "simulation/cross_simu.h"

namespace {

const char* const kDesign =
    "_map_file \"bench_power.map\"\n_data_file \"bench_power.txt\"\n"
    "_QTL_effect_file \"bench_power_eff.txt\"\n"
    "_seed 777\n_environment_number 1\n_replication_number 1\n"
    "_V(En)/Vp 0\n_V(Rp)/Vp 0\n_V(Er)/Vp 0.6\n_trait_mean 50\n"
    "_cross_information D\n_progeny_number 200\n"
    "_existed_linkage_map no\n_chromosome_number 5\n_marker_number 11 11 11 11 11\n"
    "_interval_distance 10 10 10 10 10\n_distance_variance 4 4 4 4 4\n"
    "_QTL_number 3\n"
    "_QTL Q1\n_in_chromosome 1\n_marker_interval 3\n_distance 4\n_A_effect 1.0\n_QTL_end\n"
    "_QTL Q2\n_in_chromosome 3\n_marker_interval 6\n_distance 2\n_A_effect -0.7\n_QTL_end\n"
    "_QTL Q3\n_in_chromosome 5\n_marker_interval 8\n_distance 5\n_A_effect 0.5\n_QTL_end\n"
    "_epistasis_number 0\n";

void BM_PowerStudyAgainstJob(benchmark::State& state)
{
    const long N = 20;
    g_PermuTimes = 1000;
    std::ofstream("bench_power.par") << kDesign;
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    double study_s = 0, job_s = 0;
    for (auto _ : state) {
        // Processor time of the process: steadier than the wall clock on a
        // shared machine, and the work runs on one thread.
        const auto now = [] { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; };
        try {
            const double t0 = now();
            SimuTest study(N);
            study.Run("bench_power.par", "bench_power_summary.txt");
            study_s = (now() - t0) / N;
            // The replicates' data sets again: the same seed and stream.
            double jobs = 0;
            for (long k = 0; k < N; ++k) {
                cross_simu simu;
                simu.implement("bench_power.par", false, k == 0);
                sink.str("");
                const double j0 = now();
                run_MCIM({"", "0", "bench_power.map", "bench_power.txt", "bench_power.tsl"});
                jobs += now() - j0;
            }
            job_s = jobs / N;
        } catch (const std::string& msg) {
            state.SkipWithError(msg.c_str());
            break;
        } catch (const char* msg) {
            state.SkipWithError(msg);
            break;
        }
        sink.str("");
    }
    std::cout.rdbuf(old);
    state.counters["s_per_replicate"] = study_s;
    state.counters["s_per_job_alone"] = job_s;
    state.counters["ratio"] = job_s > 0 ? study_s / job_s : 0;
    for (const char* f : {"bench_power.par", "bench_power.map", "bench_power.txt",
                          "bench_power_eff.txt", "bench_power_summary.txt", "bench_power.tsl"})
        std::remove(f);
}

BENCHMARK(BM_PowerStudyAgainstJob)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

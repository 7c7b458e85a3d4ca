// Peak memory of the additive mapping job in large samples: the backcross
// of the job benchmark (10 chromosomes of 200 cM with 20 markers each, ten
// QTL, 1 cM steps, 1000 permutations, no epistasis, Gibbs sampling) with
// 10 000 individuals, run as the console runs it.  The counters give the
// process's peak resident set (getrusage) before the job, after the
// simulated files are written, and after the job, in MB; the job alone can
// use at most the later figure.  Peak resident memory never goes down in a
// process, so each job runs in a program of its own: the argument picks the
// individuals, and the benchmark filter one run.  The target is a peak below
// 300 MB at 10 000 individuals, where dense n x n matrices would need
// 1.6 GB.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <string>

#include "ReferenceCross.h"
#include "../tests/mapping/SimPopu.h"
#include "JobRunner.h"
#include "foundation/GlobVarb.h"
#include "foundation/WorkerPool.h"

namespace {

double peak_rss_mb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kB on Linux
}

void BM_AdditiveJobPeakMemory(benchmark::State& state)
{
    const long n = state.range(0);
    const double at_start = peak_rss_mb();
    std::unique_ptr<simpopu::Files> f;
    {
        simpopu::Cross s = bench_cross::Reference(simpopu::Kind::BC1, n, 0.45);
        f.reset(new simpopu::Files);
        simpopu::write(s, *f);
        // The job reads the files; the simulated genotypes are not needed.
        f->geno.clear();
        f->geno.shrink_to_fit();
        f->y.clear();
        f->y.shrink_to_fit();
    }
    const double before = peak_rss_mb();

    g_PermuTimes = 1000;
    g_wk_spd = 1.0;
    g_MapEpi = false;
    WorkerPool::SetThreads(static_cast<std::size_t>(state.range(1)));
    state.SetLabel("threads " + std::to_string(WorkerPool::Threads()) + ", Gibbs sample " +
                   std::to_string(g_GibbsSmplSize));
    bench_job::Run(state, f->map, f->data, f->dir + "/job.tsl");
    WorkerPool::SetThreads(0);

    state.counters["peak_MB_start"] = at_start;
    state.counters["peak_MB_files"] = before;
    state.counters["peak_MB_job"] = peak_rss_mb();
}

}  // namespace

BENCHMARK(BM_AdditiveJobPeakMemory)
    ->ArgNames({"n", "threads"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({4000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

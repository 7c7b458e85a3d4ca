// The whole mapping job of the program's main road, as the console runs it
// (run_MCIM: population factory, model factory, the mapping pipeline with
// effect estimation, the result file and its time line), on the reference
// job of the scan benchmark: 10 chromosomes of 200 cM with 20 markers each,
// ten QTL, 1 cM steps, a backcross or an F2.  Writing the simulated files is
// not timed; the settings used are printed as the benchmark's label.
//
// Arguments: kind (0 backcross, 1 F2), individuals, permutations, threads
// (0: TESSELLAN_THREADS or every hardware thread).  The runs with 1 and with
// all threads stand side by side; the results are the same bytes.  The
// backcross also runs with 100 and 5000 permutations (growth in the
// permutations) and with 4000 individuals (growth in the sample).  The
// backcross with 500 individuals and 1000 permutations is the additive
// reference job; its counters give the useful multiply-adds ("GMA", split
// by kernel), the plain kernel rate measured in the same run and the time
// over their floor ("x_floor", meaningful for one thread).

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "ReferenceCross.h"
#include "../tests/mapping/SimPopu.h"
#include "JobRunner.h"
#include "foundation/GlobVarb.h"
#include "foundation/WorkerPool.h"

namespace {

const simpopu::Files& files_for(long kind, long n)
{
    static std::map<std::pair<long, long>, std::unique_ptr<simpopu::Files>> cache;
    auto& slot = cache[{kind, n}];
    if (!slot) {
        simpopu::Cross s = bench_cross::Reference(
            kind == 0 ? simpopu::Kind::BC1 : simpopu::Kind::F2, n, 0.45);
        slot.reset(new simpopu::Files);
        simpopu::write(s, *slot);
    }
    return *slot;
}

std::string settings_label()
{
    std::ostringstream os;
    os << "permutations " << g_PermuTimes << ", walk " << g_wk_spd << " cM, epistasis "
       << g_MapEpi << ", 2D scan " << g_2D_scan << ", Gibbs sample " << g_GibbsSmplSize
       << ", genotype prediction " << g_SupGenPre << ", F plots " << g_ShowF_val;
    return os.str();
}

void BM_MappingJob(benchmark::State& state)
{
    const long kind = state.range(0);
    const long n = state.range(1);
    const simpopu::Files& f = files_for(kind, n);
    const std::string result = f.dir + "/job.tsl";

    // The settings of the job: the defaults without epistasis, so that the
    // one-dimensional road is measured alone (the default job with epistasis
    // is measured by default_F2_job_bench).
    g_PermuTimes = state.range(2);
    g_wk_spd = 1.0;
    g_MapEpi = false;
    WorkerPool::SetThreads(static_cast<std::size_t>(state.range(3)));
    state.SetLabel(settings_label() + ", threads " + std::to_string(WorkerPool::Threads()));

    bench_job::Run(state, f.map, f.data, result);
    WorkerPool::SetThreads(0);
}

}  // namespace

BENCHMARK(BM_MappingJob)
    ->ArgNames({"F2", "n", "permu", "threads"})
    ->Args({0, 500, 1000, 1})
    ->Args({0, 500, 1000, 0})
    ->Args({0, 500, 100, 1})
    ->Args({0, 500, 5000, 1})
    ->Args({0, 4000, 1000, 1})
    ->Args({0, 4000, 1000, 0})
    ->Args({1, 500, 1000, 1})
    ->Args({1, 500, 1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A whole F2 mapping job with the built-in default settings (epistasis,
// higher-order epistasis and the two-dimensional scan on, 1000
// permutations, Gibbs sampling, genotype prediction), which the model
// factory maps with the dominance and full-epistasis model and its pair
// selector, on the reference data of the scan benchmark: 10 chromosomes of
// 200 cM with 20 markers each, ten additive QTL, 1 cM steps.  The first
// planted epistatic pairs give the two-dimensional scan something to find.
// Writing the simulated files is not timed.
//
// BM_DefaultF2Job runs the job as the console does (run_MCIM: factory,
// pipeline, result file).  BM_DefaultF2Phases runs the same pipeline step
// by step and reports the seconds of each step as counters: "scan_1D"
// (selection, one-dimensional scan and QTL), "epistasis" (interval pairs,
// two-dimensional scan and pairs), "full_mdl" and "SupGenPre".
//
// Arguments: individuals, permutations (-1: the default), Gibbs sample size
// (-1: the default, 0: the jackknife), threads (0: TESSELLAN_THREADS or every
// hardware thread); BM_DefaultF2Job runs with one thread and with all side
// by side (the results are the same bytes), with the counters of the
// multiply-add floor (see JobRunner.h; "x_floor" is meaningful for one
// thread).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "ReferenceCross.h"
#include "../tests/mapping/EpiFixture.h"
#include "JobRunner.h"
#include "foundation/GlobVarb.h"
#include "foundation/WorkerPool.h"
#include "frontend/MCIM_console.h"
#include "frontend/MCIM_creator.h"
#include "mapping/MCIM.h"
#include "mapping/MCIM_I.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

namespace {

const simpopu::Files& files_for(long n)
{
    static std::map<long, std::unique_ptr<simpopu::Files>> cache;
    auto& slot = cache[n];
    if (!slot) {
        simpopu::Cross s = bench_cross::Reference(simpopu::Kind::F2, n, 0.7);
        slot.reset(new simpopu::Files);
        // Two additive-by-additive pairs between markers of QTL-free
        // stretches (chromosome, marker within it).
        epifix::AA pairs[] = {{1, 16, 6, 4, 0.6}, {3, 2, 8, 18, -0.5}};
        simpopu::write(s, *slot);
        epifix::plant(*slot, {pairs[0], pairs[1]});
    }
    return *slot;
}

// The settings of one run: the defaults, with the arguments' overrides;
// restored afterwards.
struct Settings {
    long permu = g_PermuTimes, gibbs = g_GibbsSmplSize;
    Settings(const benchmark::State& state)
    {
        if (state.range(1) >= 0) g_PermuTimes = state.range(1);
        if (state.range(2) >= 0) g_GibbsSmplSize = state.range(2);
        WorkerPool::SetThreads(static_cast<std::size_t>(state.range(3)));
    }
    ~Settings()
    {
        g_PermuTimes = permu;
        g_GibbsSmplSize = gibbs;
        WorkerPool::SetThreads(0);
    }
};

std::string settings_label()
{
    std::ostringstream os;
    os << "permutations " << g_PermuTimes << ", walk " << g_wk_spd << " cM, epistasis "
       << g_MapEpi << ", high-order " << g_MapHighOrderEpi << ", 2D scan " << g_2D_scan
       << ", Gibbs sample " << g_GibbsSmplSize << ", genotype prediction " << g_SupGenPre
       << ", threads " << WorkerPool::Threads();
    return os.str();
}

void BM_DefaultF2Job(benchmark::State& state)
{
    const simpopu::Files& f = files_for(state.range(0));
    const std::string result = f.dir + "/job.tsl";
    Settings settings(state);
    state.SetLabel(settings_label());

    bench_job::Run(state, f.map, f.data, result);
}

void BM_DefaultF2Phases(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    const simpopu::Files& f = files_for(state.range(0));
    Settings settings(state);
    state.SetLabel(settings_label());

    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    double t_1D = 0, t_epi = 0, t_full = 0, t_sup = 0, qtl = 0, pairs = 0, cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data* p = simpopu::load_files(simpopu::Kind::F2, f);
        std::unique_ptr<MCIM> m;
        try {
            m.reset(MCIM_creator::maclloc_MCIM(p));
        } catch (...) {
            delete p;
            throw;
        }
        MCIM_I* epi = dynamic_cast<MCIM_I*>(m.get());
        if (epi == nullptr) {
            state.SkipWithError("The default settings did not give an epistasis model");
            break;
        }
        state.ResumeTiming();

        const auto t0 = clock::now();
        m->init(g_PermuTimes);
        m->MapQTL();
        const auto t1 = clock::now();
        epi->MapEpi();
        const auto t2 = clock::now();
        m->full_mdl(g_precision);
        const auto t3 = clock::now();
        if (g_SupGenPre) m->SupGenPre();
        const auto t4 = clock::now();

        state.PauseTiming();
        t_1D = std::chrono::duration<double>(t1 - t0).count();
        t_epi = std::chrono::duration<double>(t2 - t1).count();
        t_full = std::chrono::duration<double>(t3 - t2).count();
        t_sup = std::chrono::duration<double>(t4 - t3).count();
        qtl = static_cast<double>(m->_QTL_num[0]);
        pairs = static_cast<double>(m->_epi_num[0]);
        cells = 0;
        for (const Matrix& grid : m->_F_2D)
            for (const auto& row : grid) cells += static_cast<double>(row.size());
        m.reset();
        state.ResumeTiming();
    }
    std::cout.rdbuf(old);
    state.counters["scan_1D"] = t_1D;
    state.counters["epistasis"] = t_epi;
    state.counters["full_mdl"] = t_full;
    state.counters["SupGenPre"] = t_sup;
    state.counters["QTL"] = qtl;
    state.counters["pairs"] = pairs;
    state.counters["cells_2D"] = cells;
}

}  // namespace

BENCHMARK(BM_DefaultF2Job)
    ->ArgNames({"n", "permu", "gibbs", "threads"})
    ->Args({500, -1, -1, 1})
    ->Args({500, -1, -1, 0})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(BM_DefaultF2Phases)
    ->ArgNames({"n", "permu", "gibbs", "threads"})
    ->Args({500, -1, -1, 1})
    ->Args({500, -1, -1, 0})
    ->Args({500, -1, 0, 0})
    ->Args({500, 0, -1, 0})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

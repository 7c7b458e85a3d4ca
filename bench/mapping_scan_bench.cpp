// The one-dimensional mapping of one trait on the reference job: marker
// interval selection, genome scan, critical value, peaks, stepwise QTL
// selection, support intervals and overlap removal (MCIM::MapQTL), on 10
// chromosomes of 200 cM with 20 markers each and 1 cM steps (about 1900
// scan points), backcross and F2, with permutations or the false-discovery
// rule.  Loading the files is not timed.
//
// Arguments: kind (0 backcross, 1 F2), individuals, permutations, walk speed
// in tenths of a cM (10: the reference 1 cM steps, 5: twice the points).

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "ReferenceCross.h"
#include "../tests/mapping/SimPopu.h"
#include "foundation/GlobVarb.h"
#include "mapping/MCIM.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

namespace {

// The simulated files of one configuration, written once per process.
const simpopu::Files& files_for(long kind, long n)
{
    static std::map<std::pair<long, long>, std::unique_ptr<simpopu::Files>> cache;
    auto& slot = cache[{kind, n}];
    if (!slot) {
        // Ten QTL of moderate effect, one per chromosome, so that the
        // selection finds about ten cofactor intervals.
        simpopu::Cross s = bench_cross::Reference(
            kind == 0 ? simpopu::Kind::BC1 : simpopu::Kind::F2, n, 0.7);
        slot.reset(new simpopu::Files);
        simpopu::write(s, *slot);
    }
    return *slot;
}

void BM_MapQTL(benchmark::State& state)
{
    const long kind = state.range(0);
    const long n = state.range(1);
    const long N = state.range(2);
    const simpopu::Files& f = files_for(kind, n);
    const double wk_spd = g_wk_spd;
    g_wk_spd = static_cast<double>(state.range(3)) / 10.0;

    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    double points = 0, cofactors = 0, qtl = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data* p = simpopu::load_files(kind == 0 ? simpopu::Kind::BC1 : simpopu::Kind::F2, f);
        std::unique_ptr<MCIM> m(new MCIM(p, new mk_slct(p)));
        sink.str("");
        state.ResumeTiming();

        m->init(N);
        m->MapQTL();

        state.PauseTiming();
        points = static_cast<double>(m->_F_1D[0].size());
        cofactors = static_cast<double>(m->_mk_slct->_slct_itvl[0].size());
        qtl = static_cast<double>(m->_QTL_idx[0].size());
        m.reset();
        state.ResumeTiming();
    }
    std::cout.rdbuf(old);
    g_wk_spd = wk_spd;
    state.counters["points"] = points;
    state.counters["cofactors"] = cofactors;
    state.counters["QTL"] = qtl;
}

}  // namespace

BENCHMARK(BM_MapQTL)
    ->ArgNames({"F2", "n", "permu", "step10"})
    ->Args({0, 500, 1000, 10})
    ->Args({1, 500, 1000, 10})
    ->Args({0, 1000, 1000, 10})
    ->Args({0, 2000, 1000, 10})
    ->Args({1, 2000, 1000, 10})
    ->Args({0, 500, 5000, 10})
    ->Args({1, 500, 5000, 10})
    ->Args({0, 500, 1000, 5})
    ->Args({0, 500, 0, 10})
    ->Args({1, 500, 0, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The one-dimensional mapping (MCIM::MapQTL: interval selection, genome
// scan, critical value, peaks, stepwise selection, support intervals) of the
// dominance and the environment-interaction model next to the additive model
// on the same data: the reference job of the mapping-scan benchmark (10
// chromosomes of 200 cM with 20 markers each, 1 cM steps), as an F2 (additive
// model with mk_slct against MCIM_D with mk_slct_D) and as a backcross
// observed in three environments (additive model with mk_slct against MCIM_E
// with mk_slct_E).  Loading the files is not timed.
//
// Arguments: design (0 F2, 1 three environments), model (0 additive, 1 the
// dominance or environment model), individuals, permutations.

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
#include "mapping/MCIM_D.h"
#include "mapping/MCIM_E.h"
#include "mapping/mk_slct.h"
#include "mapping/mk_slct_D.h"
#include "mapping/mk_slct_E.h"
#include "population/data.h"

namespace {

simpopu::Kind kind_of(long design)
{
    return design == 0 ? simpopu::Kind::F2 : simpopu::Kind::BC1;
}

// The simulated files of one configuration, written once per process.
const simpopu::Files& files_for(long design, long n)
{
    static std::map<std::pair<long, long>, std::unique_ptr<simpopu::Files>> cache;
    auto& slot = cache[{design, n}];
    if (!slot) {
        simpopu::Cross s = bench_cross::Reference(kind_of(design), n, 0.7, design == 0 ? 0.5 : 0.0);
        s.envs = design == 0 ? 1 : 3;
        slot.reset(new simpopu::Files);
        simpopu::write(s, *slot);
    }
    return *slot;
}

MCIM* make(long design, long model, data* p)
{
    if (model == 0) return new MCIM(p, new mk_slct(p));
    if (design == 0) return new MCIM_D(p, new mk_slct_D(p));
    return new MCIM_E(p, new mk_slct_E(p));
}

void BM_MapQTL(benchmark::State& state)
{
    const long design = state.range(0);
    const long model = state.range(1);
    const long n = state.range(2);
    const long N = state.range(3);
    const simpopu::Files& f = files_for(design, n);
    g_wk_spd = 1.0;

    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    double points = 0, cofactors = 0, qtl = 0, columns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data* p = simpopu::load_files(kind_of(design), f);
        std::unique_ptr<MCIM> m(make(design, model, p));
        sink.str("");
        state.ResumeTiming();

        m->init(N);
        m->MapQTL();

        state.PauseTiming();
        points = static_cast<double>(m->_F_1D[0].size());
        cofactors = static_cast<double>(m->_mk_slct->_slct_itvl[0].size());
        qtl = static_cast<double>(m->_QTL_idx[0].size());
        Matrix Q;
        m->constr_QTL_mat(0, 1, 0.0, Q);
        columns = static_cast<double>(Q.size());
        m.reset();
        state.ResumeTiming();
    }
    std::cout.rdbuf(old);
    state.counters["points"] = points;
    state.counters["cofactors"] = cofactors;
    state.counters["QTL"] = qtl;
    state.counters["columns"] = columns;
}

}  // namespace

BENCHMARK(BM_MapQTL)
    ->ArgNames({"design", "model", "n", "permu"})
    ->Args({0, 0, 500, 1000})
    ->Args({0, 1, 500, 1000})
    ->Args({1, 0, 500, 1000})
    ->Args({1, 1, 500, 1000})
    ->Args({0, 0, 500, 0})
    ->Args({0, 1, 500, 0})
    ->Args({1, 0, 500, 0})
    ->Args({1, 1, 500, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

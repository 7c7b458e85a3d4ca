// The full-model fit of the additive model (MCIM::full_mdl: the mixed model
// of every trait with Gibbs sampling at the default sample size, variance
// shares, heritabilities and the effect table) for five QTL on a backcross
// of n individuals, and, beside it, the mixed model's starting estimates
// (variance components, GLS and random effects) without the chain, i.e.
// MCMC with a sample of 1.
// Loading the population is not timed.
//
// Arguments: individuals.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "../tests/mapping/SimPopu.h"
#include "foundation/GlobVarb.h"
#include "mapping/MCIM.h"
#include "mapping/mk_slct.h"
#include "mixed_model/mixed_model.h"
#include "population/data.h"

namespace {

// A model with five QTL (one on each of five chromosomes of 100 cM), read
// once per population size.
MCIM& model_for(long n)
{
    static std::map<long, std::pair<std::unique_ptr<simpopu::Files>, std::unique_ptr<MCIM>>> cache;
    auto& slot = cache[n];
    if (!slot.second) {
        simpopu::Cross s;
        s.kind = simpopu::Kind::BC1;
        s.itvl = simpopu::even_map(5, 11, 100);
        s.n = n;
        s.seed = 777;
        for (long c = 0; c < 5; ++c) s.qtl.push_back({c, 31.0 + 2.0 * c, 0.5, 0.0});
        slot.first.reset(new simpopu::Files);
        data* p = simpopu::load(s, *slot.first);
        slot.second.reset(new MCIM(p, new mk_slct(p)));
        MCIM& m = *slot.second;
        m.init(0);
        m._QTL_itvl.assign(1, {});
        m._QTL_dst.assign(1, {});
        m._QTL_CI.assign(1, Matrix(2));
        for (long c = 0; c < 5; ++c) {
            // Marker 4 of chromosome c (30 cM) plus 1 + 2c cM.
            const long itvl = c * 11 + 4;
            m._QTL_itvl[0].push_back(itvl);
            m._QTL_dst[0].push_back(1.0 + 2.0 * c);
            m._QTL_CI[0][0].push_back(30.0);
            m._QTL_CI[0][1].push_back(40.0);
        }
    }
    return *slot.second;
}

void BM_FullMdl(benchmark::State& state)
{
    MCIM& m = model_for(state.range(0));
    g_GibbsSmplSize = 20000;
    for (auto _ : state) {
        m.full_mdl(4);
        benchmark::DoNotOptimize(m._a[0].data());
    }
    state.SetLabel("Gibbs sample " + std::to_string(g_GibbsSmplSize) + ", 5 QTL");
}

void BM_MixedModelStart(benchmark::State& state)
{
    MCIM& m = model_for(state.range(0));
    Matrix Q(5);
    for (long j = 0; j < 5; ++j) m.xA(Q[j], 0, m._QTL_itvl[0][j], m._QTL_dst[0][j]);
    for (auto _ : state) {
        std::unique_ptr<mixed_model> mdl(m.init_MLM(0));
        for (const auto& c : Q) mdl->push_back_X(c);
        mdl->MCMC(false, 1);
        benchmark::DoNotOptimize(mdl->Miu());
    }
}

}  // namespace

BENCHMARK(BM_FullMdl)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedModelStart)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

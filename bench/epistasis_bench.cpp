// The epistasis road of one trait on the reference job of the mapping-scan
// benchmark (10 chromosomes of 200 cM with 20 markers each, 1 cM steps, a
// backcross with ten additive QTL): the one-dimensional mapping and then the
// epistasis search (MCIM_I::Mapping: interval selection, scan, peaks, QTL,
// then interval-pair selection over all 17955 interval pairs, the partial
// two-dimensional scan, its peaks, the pairs among the QTL, stepwise
// selection and the moves of pair loci), with permutations or the
// false-discovery rule.  The same job with three planted additive-by-
// additive pairs gives the two-dimensional scan rectangles to scan.  Loading
// the files is not timed; BM_MapQTL of the mapping-scan benchmark times the
// one-dimensional part alone.
//
// Arguments: individuals, permutations, planted pairs (0 or 3).

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "ReferenceCross.h"
#include "../tests/mapping/EpiFixture.h"
#include "../tests/mapping/SimPopu.h"
#include "foundation/GlobVarb.h"
#include "mapping/MCIM_I.h"
#include "mapping/mk_slct_I.h"
#include "population/data.h"

namespace {

// The simulated files of one configuration, written once per process: the
// reference population of the mapping-scan benchmark, with the pairs
// planted on top.
const simpopu::Files& files_for(long n, long pairs)
{
    static std::map<std::pair<long, long>, std::unique_ptr<simpopu::Files>> cache;
    auto& slot = cache[{n, pairs}];
    if (!slot) {
        simpopu::Cross s = bench_cross::Reference(simpopu::Kind::BC1, n, 0.7);
        std::vector<epifix::AA> planted;
        if (pairs > 0) planted = {{0, 12, 5, 4, 0.8}, {2, 6, 7, 15, 0.8}, {4, 17, 9, 9, 0.8}};
        slot.reset(new simpopu::Files);
        simpopu::write(s, *slot);
        epifix::plant(*slot, planted);
    }
    return *slot;
}

void BM_EpistasisRoad(benchmark::State& state)
{
    const long n = state.range(0);
    const long N = state.range(1);
    const long pairs = state.range(2);
    const simpopu::Files& f = files_for(n, pairs);
    g_wk_spd = 1.0;
    g_2D_scan = true;

    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    double selected = 0, cells = 0, epi = 0, qtl = 0;
    for (auto _ : state) {
        state.PauseTiming();
        data* p = simpopu::load_files(simpopu::Kind::BC1, f);
        std::unique_ptr<MCIM_I> m(new MCIM_I(p, new mk_slct_I(p)));
        sink.str("");
        state.ResumeTiming();

        m->init(N);
        m->Mapping();

        state.PauseTiming();
        selected = static_cast<double>(m->_mk_slct->_slct_itvl_pair[0][0].size());
        cells = m->_F_2D[0].empty()
                    ? 0.0
                    : static_cast<double>(m->_F_2D[0].size() * m->_F_2D[0][0].size());
        epi = static_cast<double>(m->_epi_itvl[0][0].size());
        qtl = static_cast<double>(m->_QTL_itvl[0].size());
        m.reset();
        state.ResumeTiming();
    }
    std::cout.rdbuf(old);
    state.counters["pairs_selected"] = selected;
    state.counters["grid_cells"] = cells;
    state.counters["epi_pairs"] = epi;
    state.counters["QTL"] = qtl;
}

}  // namespace

BENCHMARK(BM_EpistasisRoad)
    ->ArgNames({"n", "permu", "planted"})
    ->Args({500, 1000, 0})
    ->Args({500, 1000, 3})
    ->Args({1000, 1000, 0})
    ->Args({500, 0, 0})
    ->Args({500, 0, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

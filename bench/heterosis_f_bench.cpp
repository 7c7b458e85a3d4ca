// The marker F test of heterosis on the reference data: 200 markers (10
// chromosomes of 20 markers, 200 cM each), 500 F2 individuals, one trait with
// three markers of additive and dominance effect and two epistatic pairs, 2%
// of the marker codes missing; with the false-discovery thresholds and with
// 100 permutations, Gibbs sampling of the settings (20000).  Each run is the
// whole analysis (MkHetF_Test::Implement) with its steps timed apart; the
// pair scan tests all 19 900 marker pairs, and its time per pair test is
// reported.  Loading the files is not timed.
//
// Argument: the permutation count (0: false-discovery thresholds).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

#include "../tests/heterosis/HetFixture.h"
#include "foundation/GlobVarb.h"
#include "heterosis/MkHetF_Test.h"
#include "population/data.h"

namespace {

data* reference_population()
{
    static std::unique_ptr<data> popu;
    if (!popu) {
        const hetfix::Map map(10, std::vector<double>{0.0});
        hetfix::Map m = map;
        for (auto& c : m)
            for (int i = 1; i < 20; ++i) c.push_back(200.0 / 19.0);
        const auto g = hetfix::simulate_F2(m, 500, 8086);
        std::mt19937_64 rng(99);
        std::normal_distribution<double> N(0.0, 1.0);
        std::uniform_real_distribution<double> U(0.0, 1.0);
        using hetfix::xa;
        using hetfix::xd;
        std::vector<double> y;
        for (const auto& r : g)
            y.push_back(30.0 + 0.5 * xa(r[15]) + 0.8 * xd(r[15]) + 0.6 * xd(r[72]) +
                        0.4 * xa(r[130]) + 3.0 * xd(r[44]) * xd(r[167]) +
                        0.8 * xa(r[5]) * xa(r[109]) + N(rng));
        auto codes = hetfix::codes_of(g);
        for (auto& s : codes)
            for (char& c : s)
                if (U(rng) < 0.02) c = '.';
        const std::string stem = "/tmp/tessellan_hetf_bench";
        popu = hetfix::load(m, "F2", codes, {"y"}, {y}, stem);
        std::remove((stem + ".map").c_str());
        std::remove((stem + ".txt").c_str());
    }
    return popu.get();
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_MkHetF_Test(benchmark::State& state)
{
    const long N = state.range(0);
    data* popu = reference_population();
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    double t_markers = 0, t_pairs = 0, t_rest = 0, pairs = 0, found = 0, found_pairs = 0;
    for (auto _ : state) {
        MkHetF_Test T(popu);
        auto t0 = std::chrono::steady_clock::now();
        T.Init(N);
        T.PlotMk();
        T.FltMk(T._mk_1, T._log_p_1, T._crit_p_1);
        T.SlctMdl_Mk(T._mk_1);
        T.CondPlotMk();
        T.FltMk(T._mk_2, T._log_p_2, N > 0 ? T._crit_p_permu : T._crit_p_FDR);
        T.SlctMdl_Mk(T._mk_2);
        T.CalcuCI();
        t_markers += seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        T.PlotMk_2();
        t_pairs += seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        T.FltMk_2(T._pair, N > 0 ? T._crit_p_permu_pair : T._crit_p_FDR_pair);
        T.SlctMdl_Mk_2(T._mk_2, T._pair);
        T.CalcuEpiCI();
        T.FullMdl();
        t_rest += seconds_since(t0);
        pairs = static_cast<double>(T._mk_num * (T._mk_num - 1) / 2);
        found = static_cast<double>(T._mk_2[0].size());
        found_pairs = static_cast<double>(T._pair[0][0].size());
    }
    std::cout.rdbuf(old);
    const double it = static_cast<double>(state.iterations());
    state.counters["markers_s"] = t_markers / it;
    state.counters["pair_scan_s"] = t_pairs / it;
    state.counters["pair_test_us"] = 1e6 * t_pairs / it / pairs;
    state.counters["rest_s"] = t_rest / it;
    state.counters["markers"] = found;
    state.counters["pairs"] = found_pairs;
}

BENCHMARK(BM_MkHetF_Test)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Speed of the distribution functions that run at every scan point and in
// every partial F test: F_prob turns an F statistic into a P value, F_val a
// critical P value into a critical F value (once per threshold), and the
// Storey rule turns the P values of a whole scan into a threshold; and the
// normal deviates of the Gibbs chain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/StatFunc.h"

namespace {

// F statistics over a typical scan range; degrees of freedom of a scan
// point (1 to 4 effects, a few hundred observations).
void BM_F_prob(benchmark::State& state)
{
    const double df1 = static_cast<double>(state.range(0));
    const double df2 = static_cast<double>(state.range(1));
    std::vector<double> F;
    for (int i = 0; i < 256; ++i) F.push_back(0.02 + 0.15 * i);
    std::size_t k = 0;
    for (auto _ : state) {
        const double p = StatFunc::F_prob(df1, df2, F[k]);
        benchmark::DoNotOptimize(p);
        k = (k + 1) & 255;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_F_prob)->Args({1, 100})->Args({2, 300})->Args({4, 1000})->Args({12, 180});

void BM_F_val(benchmark::State& state)
{
    const double df1 = static_cast<double>(state.range(0));
    for (auto _ : state) {
        const double f = StatFunc::F_val(df1, 300.0, 0.001);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_F_val)->Arg(1)->Arg(4);

void BM_ControlFDR_Storey(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    std::vector<double> base(n);
    for (std::size_t i = 0; i < n; ++i)
        base[i] = std::fmod(0.618033988749895 * static_cast<double>(i + 1), 1.0);
    for (std::size_t i = 0; i < n / 20; ++i) base[i] *= 1e-4;
    std::vector<double> p, qv;
    double fdr = 0.0;
    for (auto _ : state) {
        p = base;
        const double t = StatFunc::ControlFDR_Storey(p, qv, 0.05, fdr);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_ControlFDR_Storey)->Arg(2000)->Arg(20000);

// Normal deviates one call at a time and in runs of 4096 (the blocks of the
// Gibbs chain), per deviate.
void BM_gasdev(benchmark::State& state)
{
    long s = -5251949;
    std::vector<double> out(4096);
    for (auto _ : state) {
        if (state.range(0) == 0)
            for (double& x : out) x = StatFunc::gasdev(s);
        else
            StatFunc::gasdev_fill(s, out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations()) * 4096);
}
BENCHMARK(BM_gasdev)->Arg(0)->Arg(1)->ArgName("fill");

}  // namespace


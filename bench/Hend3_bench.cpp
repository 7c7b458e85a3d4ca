// The fitting-constants F tests as the scans and selectors use them: one
// partial F test per scan point against a prepared background, the permuted
// residuals of a point tested together, and one stepwise selection over many
// candidate blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mixed_model/Hend3_Permu.h"
#include "mixed_model/Hend3_ST.h"

namespace {

Matrix random_cols(std::mt19937& rng, std::size_t cols, std::size_t n)
{
    std::normal_distribution<double> d(0.0, 1.0);
    Matrix m(cols, std::vector<double>(n));
    for (auto& c : m)
        for (auto& v : c) v = d(rng);
    return m;
}

// A 21-column background (the mean and 20 cofactor columns) and a one-column
// block at n = 500: the test of one scan point.
void BM_F_Test(benchmark::State& state)
{
    const std::size_t n = 500;
    std::mt19937 rng(1);
    Matrix bg = random_cols(rng, 21, n);
    bg[0].assign(n, 1.0);
    const std::vector<double> y = random_cols(rng, 1, n)[0];
    const Matrix block = random_cols(rng, 1, n);
    Hend3_ST h;
    h.PushBackY(y);
    h.Init();
    h.PushBackX(Matrix{bg[0]});
    h.PushBackX(Matrix(bg.begin() + 1, bg.end()));
    h.PrepareF_Test();
    const bool want_p = state.range(0) != 0;
    for (auto _ : state) {
        double F = 0;
        benchmark::DoNotOptimize(h.F_Test(block, F, want_p));
        benchmark::DoNotOptimize(F);
    }
}
BENCHMARK(BM_F_Test)->Arg(0)->Arg(1);

// One scan point of a permutation test: the observed and every permuted
// residual against a one-column block (n = 500).
void BM_Permu_F_Test(benchmark::State& state)
{
    const std::size_t n = 500;
    const long permutations = state.range(0);
    std::mt19937 rng(2);
    const std::vector<double> y = random_cols(rng, 1, n)[0];
    const Matrix block = random_cols(rng, 1, n);
    std::vector<std::vector<long>> seqs(static_cast<std::size_t>(permutations));
    for (auto& s : seqs) {
        for (std::size_t j = 0; j < n; ++j) s.push_back(static_cast<long>(j));
        std::shuffle(s.begin(), s.end(), rng);
    }
    Hend3_Permu h(permutations);
    h.PushBackY(y);
    h.Init();
    h.PushBackX(std::vector<double>(n, 1.0));
    h.PrepareF_Test(seqs);
    std::vector<double> F;
    for (auto _ : state) {
        h.F_Test(block, F);
        benchmark::DoNotOptimize(F.data());
    }
}
BENCHMARK(BM_Permu_F_Test)->Arg(1000)->Unit(benchmark::kMillisecond);

// One stepwise selection over 100 candidate blocks of one or two columns,
// ten of them with an effect, on the mean design (n = 500).
void BM_Stepwise(benchmark::State& state)
{
    const std::size_t n = 500, nc = 100;
    std::mt19937 rng(3);
    std::normal_distribution<double> nd(0.0, 1.0);
    std::vector<Matrix> cand(nc);
    std::vector<double> y(n);
    for (std::size_t j = 0; j < n; ++j) y[j] = 10.0 + nd(rng);
    for (std::size_t b = 0; b < nc; ++b) {
        cand[b] = random_cols(rng, 1 + b % 2, n);
        if (b % 10 == 3)
            for (std::size_t j = 0; j < n; ++j) y[j] += 0.3 * cand[b][0][j];
    }
    Hend3_ST h;
    h.PushBackY(y);
    h.Init();
    h.PushBackX(std::vector<double>(n, 1.0));
    std::size_t kept = 0;
    for (auto _ : state) {
        const std::vector<long> sel = h.ModelSlct(cand, 0.05, 0.05, 2, true);
        kept = sel.size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_Stepwise)->Unit(benchmark::kMillisecond);

}  // namespace

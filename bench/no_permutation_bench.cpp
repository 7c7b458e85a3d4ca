// The single-response F test of the scans without permutation (ScanFTest),
// by the exact road (the whole design fitted by the generalised inverse, as
// the fitting-constants object does) against the Schur-complement road, on
// the shapes of the program's no-permutation tests: the interval-pair
// selection of an F2 (the mean and the blocks of 22 selected intervals, 44
// marker columns, against pair blocks of 8 columns), the two-dimensional scan
// (a background of QTL and cofactor columns, one interaction column) and the
// interval scan (the mean and 20 cofactor columns, one or two columns).
// Columns are marker-like codes -1, 0, 1 (products of two codes for the pair
// blocks); each iteration tests 200 blocks against one fitted background.
//
// Arguments: individuals, background columns (besides the mean), block
// columns, road (0 exact, 1 Schur complement).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "foundation/MatFunc.h"
#include "mapping/ScanFTest.h"

namespace {

constexpr std::size_t Blocks = 200;

struct Shape {
    std::vector<double> y;
    Matrix bg;
    std::vector<Matrix> blocks;
};

Shape make_shape(std::size_t n, std::size_t p, std::size_t k)
{
    std::mt19937_64 rng(2024);
    std::uniform_int_distribution<int> code(-1, 1);
    std::normal_distribution<double> N(0.0, 1.0);
    auto codes = [&] {
        std::vector<double> c(n);
        for (double& v : c) v = code(rng);
        return c;
    };
    Shape s;
    s.bg.push_back(std::vector<double>(n, 1.0));
    for (std::size_t i = 0; i < p; ++i) s.bg.push_back(codes());
    s.y.resize(n);
    for (std::size_t j = 0; j < n; ++j) s.y[j] = 10.0 + 0.5 * s.bg[1 % s.bg.size()][j] + N(rng);
    for (std::size_t b = 0; b < Blocks; ++b) {
        Matrix Q;
        for (std::size_t l = 0; l < k; ++l) {
            std::vector<double> a = codes(), c = codes();
            for (std::size_t j = 0; j < n; ++j) a[j] *= c[j];
            Q.push_back(a);
        }
        s.blocks.push_back(Q);
    }
    return s;
}

void BM_SingleResponseFTest(benchmark::State& state)
{
    const Shape s = make_shape(static_cast<std::size_t>(state.range(0)),
                               static_cast<std::size_t>(state.range(1)),
                               static_cast<std::size_t>(state.range(2)));
    ScanFTest test;
    test.SetY(s.y);
    test.PushBackX(s.bg);
    test.SetSchurRoute(state.range(3) != 0);
    test.PrepareF_Test();
    double taken = 0.0, sum = 0.0;
    for (auto _ : state) {
        taken = 0.0;
        for (const Matrix& Q : s.blocks) {
            double F = 0.0;
            sum += test.F_Test(Q, F, true);
            if (test.LastTestSchur()) taken += 1.0;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["tests_per_s"] =
        benchmark::Counter(static_cast<double>(Blocks), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["schur_share"] = taken / static_cast<double>(Blocks);
}

}  // namespace

BENCHMARK(BM_SingleResponseFTest)
    ->ArgNames({"n", "bg", "k", "schur"})
    ->Args({500, 44, 8, 0})
    ->Args({500, 44, 8, 1})
    ->Args({500, 24, 1, 0})
    ->Args({500, 24, 1, 1})
    ->Args({500, 20, 1, 0})
    ->Args({500, 20, 1, 1})
    ->Args({500, 20, 2, 0})
    ->Args({500, 20, 2, 1})
    ->Unit(benchmark::kMillisecond);

// Speed of the matrix kernels that run at every scan point: the generalised
// inverse of a cross-product matrix of a scan model (22 columns) and the
// cross-product itself.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/MatFunc.h"

namespace {

// A design of p columns over n observations: a mean column, environment
// indicators (collinear with the mean, so the cross-product is singular, as
// in the scans) and smooth covariates standing in for QTL coefficients.
Matrix scan_design(std::size_t p, std::size_t n)
{
    Matrix X(p, std::vector<double>(n, 0.0));
    for (std::size_t k = 0; k < n; ++k) X[0][k] = 1.0;
    const std::size_t envs = 3;
    for (std::size_t e = 0; e < envs && e + 1 < p; ++e)
        for (std::size_t k = e; k < n; k += envs) X[e + 1][k] = 1.0;
    for (std::size_t c = envs + 1; c < p; ++c)
        for (std::size_t k = 0; k < n; ++k) X[c][k] = std::sin(0.37 * (c + 1) * (k + 1));
    return X;
}

void BM_SVDInversion(benchmark::State& state)
{
    const std::size_t p = static_cast<std::size_t>(state.range(0));
    Matrix xtx;
    MatFunc::At_A(scan_design(p, 300), xtx);
    Matrix work = xtx;
    double rank = 0;
    for (auto _ : state) {
        work = xtx;  // same shape: no allocation
        rank = MatFunc::SVDInversion(work, 1e-8);
        benchmark::DoNotOptimize(work.data());
        benchmark::DoNotOptimize(rank);
    }
    state.counters["rank"] = rank;
}
BENCHMARK(BM_SVDInversion)->Arg(8)->Arg(22)->Arg(40);

void BM_At_A(benchmark::State& state)
{
    const Matrix X = scan_design(22, static_cast<std::size_t>(state.range(0)));
    Matrix out;
    for (auto _ : state) {
        MatFunc::At_A(X, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_At_A)->Arg(200)->Arg(1000);

}  // namespace

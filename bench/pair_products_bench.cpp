// The products of the pair scans' tested columns with every permuted
// response (PermuFTest::Products), the kernel that bounds the epistasis
// phase: a batch of columns (a row of the interval-pair selection holds up
// to 384, a batch of the two-dimensional scan 96) against the residual and
// 1000 permuted copies, over 500 and over 4000 observations, on one thread
// and on all hardware threads.
// The counter "GMA/s" is the useful multiply-adds (columns x observations x
// responses) per second; "plain_GMA/s" the rate of a plain in-cache kernel
// measured in the same run (see MulAddFloor.h), and "share" their ratio.
//
// Arguments: observations, columns of the batch, permutations, threads (0:
// every hardware thread).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "MulAddFloor.h"
#include "foundation/WorkerPool.h"
#include "mapping/PermuFTest.h"

namespace {

void BM_PairProducts(benchmark::State& state)
{
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::size_t ncols = static_cast<std::size_t>(state.range(1));
    const long permu = state.range(2);
    WorkerPool::SetThreads(static_cast<std::size_t>(state.range(3)));

    std::mt19937_64 rng(77);
    std::normal_distribution<double> N(0.0, 1.0);
    std::uniform_int_distribution<int> code(-1, 1);
    std::vector<double> y(n);
    for (double& v : y) v = N(rng);
    const Matrix mean(1, std::vector<double>(n, 1.0));
    std::vector<std::vector<long>> seqs(static_cast<std::size_t>(permu), std::vector<long>(n));
    for (auto& s : seqs) {
        for (std::size_t j = 0; j < n; ++j) s[j] = static_cast<long>(j);
        std::shuffle(s.begin(), s.end(), rng);
    }
    PermuFTest test;
    test.Prepare(y, {&mean}, seqs);

    Matrix cols(ncols, std::vector<double>(n));
    for (auto& c : cols)
        for (double& v : c) v = code(rng) * 0.5 + code(rng) * 0.25;
    std::vector<const double*> ptr;
    for (const auto& c : cols) ptr.push_back(c.data());
    std::vector<double> out(ncols * test.Stride());

    for (auto _ : state) {
        test.Products(ptr.data(), ncols, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    WorkerPool::SetThreads(0);
    const double madds = static_cast<double>(ncols) * static_cast<double>(n) *
                         static_cast<double>(test.RespNum());
    const double plain = muladd_floor::PlainRate();
    state.counters["GMA/s"] = benchmark::Counter(madds * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["plain_GMA/s"] = plain * 1e-9;
    state.SetLabel(muladd_floor::PlainKernelName());
}

}  // namespace

BENCHMARK(BM_PairProducts)
    ->ArgNames({"n", "cols", "permu", "threads"})
    ->ArgsProduct({{500, 4000}, {384, 96}, {1000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The marker t tests of heterosis on the reference data: an F2 of 300
// individuals, 500 markers on 10 chromosomes of 100 cM (2 % missing codes),
// one trait with three dominant QTL: the whole test (single markers, 124 750
// pairs, 20 708 500 triples) and the result file.  Loading the files is not
// timed.  The counters give the peak resident memory of the process (its
// high-water mark, loading included) and the selected triples.
//
// Arguments: markers per chromosome (50: the reference 500 markers),
// individuals.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "../tests/mapping/SimPopu.h"
#include "heterosis/MkHetT_Test.h"
#include "population/data.h"

namespace {

void BM_HetT(benchmark::State& state)
{
    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = simpopu::even_map(10, state.range(0), 100);
    s.n = state.range(1);
    s.seed = 31337;
    s.missing = 0.02;
    s.qtl = {{0, 33.0, 0.3, 1.0}, {3, 61.0, 0.0, -0.8}, {7, 15.0, 0.5, 0.9}};
    simpopu::Files f;
    std::unique_ptr<data> popu(simpopu::load(s, f));

    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    double triples = 0, bytes = 0;
    for (auto _ : state) {
        sink.str("");
        MkHetT_Test test(popu.get());
        test.Implement();
        std::ostringstream out;
        test.Output(out);
        triples = static_cast<double>(test.triple()[0][0].size());
        bytes = static_cast<double>(out.str().size());
        benchmark::DoNotOptimize(bytes);
    }
    std::cout.rdbuf(old);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["triples_selected"] = triples;
    state.counters["result_MB"] = bytes / 1e6;
}

}  // namespace

// The smaller map first: the peak of the process is then the reference's.
BENCHMARK(BM_HetT)->Args({20, 300})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_HetT)->Args({50, 300})->Unit(benchmark::kSecond)->Iterations(1);

// The whole map construction of the linkage tool (reading, segregation
// filter, two-point estimates, grouping, ordering, both files) on simulated
// F2 marker data: 1000 markers x 200 individuals, and 5000 markers for the
// memory peak (peak_MB: the process's peak resident memory; run that case
// alone, --benchmark_filter=Markers5000, for a figure of its own).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "linkage/LinkageJob.h"
#include "tests/linkage/SimulatedCross.h"

namespace {

std::string write_population(int chromosomes, int per_chromosome, double spacing, int n)
{
    std::vector<SimulatedCross::Chromosome> chr(static_cast<std::size_t>(chromosomes));
    std::vector<std::string> names;
    for (int c = 0; c < chromosomes; ++c)
        for (int m = 0; m < per_chromosome; ++m) {
            chr[static_cast<std::size_t>(c)].pos.push_back(spacing * m);
            names.push_back("c" + std::to_string(c + 1) + "m" + std::to_string(m + 1));
        }
    const SimulatedCross::Genotypes geno = SimulatedCross::breed(SimulatedCross::Design::F2, chr, n, 1);
    const std::string dir = std::filesystem::temp_directory_path().string() + "/tessellan-linkage-bench-" +
                            std::to_string(getpid());
    std::filesystem::create_directories(dir);
    SimulatedCross::write_marker_file(dir + "/markers.txt", "F2", geno, names);
    return dir;
}

double peak_mb()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0.0;
}

void build(benchmark::State& state, int chromosomes, int per_chromosome, double spacing)
{
    const std::string dir = write_population(chromosomes, per_chromosome, spacing, 200);
    std::streambuf* console = std::cout.rdbuf();
    std::ostringstream quiet;
    for (auto _ : state) {
        std::cout.rdbuf(quiet.rdbuf());
        LinkageJob::Run(dir + "/markers.txt", dir + "/out.map", dir + "/out.dat");
        std::cout.rdbuf(console);
    }
    state.counters["peak_MB"] = peak_mb();
    std::filesystem::remove_all(dir);
}

void Markers1000(benchmark::State& state)
{
    build(state, 10, 100, 1.0);
}

void Markers5000(benchmark::State& state)
{
    build(state, 10, 500, 0.25);
}

}  // namespace

BENCHMARK(Markers1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Markers5000)->Unit(benchmark::kMillisecond)->Iterations(1);

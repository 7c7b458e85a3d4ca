// Breeding of a simulated population: recombinant inbred lines by nine
// selfings (every line carried on by one offspring) on 5 chromosomes of 100
// markers each (500 loci), for 25 000, 50 000 and 100 000 lines, so that the
// times show the breeding linear in genotypes x loci x generations.  The
// whole experiment (breeding, phenotypes and the three files) of 2 000 F2
// individuals on the same map is timed too, as a power study runs it per
// replicate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "foundation/GlobVarb.h"
#include "simulation/cross_simu.h"

namespace {

std::string write_param(const std::string& cross)
{
    const std::string dir = std::string(P_tmpdir) + "/";
    const std::string path = dir + "simulation_breed_bench.par";
    std::ofstream(path) << "_map_file \"" << dir << "simulation_breed_bench.map\"\n"
                        << "_data_file \"" << dir << "simulation_breed_bench.txt\"\n"
                        << "_QTL_effect_file \"" << dir << "simulation_breed_bench.eff\"\n"
                        << "_seed 20240517\n_environment_number 1\n_replication_number 1\n"
                           "_V(En)/Vp 0\n_V(Rp)/Vp 0\n_V(Er)/Vp 0.5\n_trait_mean 100\n"
                        << cross
                        << "_existed_linkage_map no\n_chromosome_number 5\n"
                           "_marker_number 100 100 100 100 100\n"
                           "_interval_distance 2 2 2 2 2\n_distance_variance 0 0 0 0 0\n"
                           "_QTL_number 2\n"
                           "_QTL Q1\n_in_chromosome 1\n_marker_interval 30\n_distance 0.5\n"
                           "_A_effect 1\n_QTL_end\n"
                           "_QTL Q2\n_in_chromosome 3\n_marker_interval 60\n_distance 0.5\n"
                           "_A_effect 0.5\n_D_effect 0.5\n_QTL_end\n"
                           "_epistasis_number 0\n";
    return path;
}

void BM_BreedRecombinantInbredLines(benchmark::State& state)
{
    const long lines = state.range(0);
    const std::string param = write_param("_cross_information F F F F F F F F F\n_progeny_number " +
                                          std::to_string(lines) + " 1 1 1 1 1 1 1 1\n");
    for (auto _ : state) {
        state.PauseTiming();
        cross_simu s;
        s.read_para_file(param, true);
        state.ResumeTiming();
        s.init_cross();
        s.gnrt_popu();
        benchmark::DoNotOptimize(s._popu.data());
        state.PauseTiming();
        s = cross_simu();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines * 502 * 9);
    state.SetLabel("genotypes x loci x generations per second");
}
BENCHMARK(BM_BreedRecombinantInbredLines)->Arg(25000)->Arg(50000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WholeExperimentF2(benchmark::State& state)
{
    const std::string param = write_param("_cross_information F\n_progeny_number 2000\n");
    for (auto _ : state) {
        cross_simu s;
        s.implement(param, false, true);
    }
}
BENCHMARK(BM_WholeExperimentF2)->Unit(benchmark::kMillisecond);

}  // namespace

// The converter on a genotype-database export of real size: 7 000 markers
// on chromosomes 1 to 19 and X, 240 strains with the codes B, D, H and U,
// tab-padded comment and code lines, about one marker in three repeating
// its neighbour (merged), and a trait matrix of 20 traits; one conversion
// reads both files and writes the map and data files.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "transform/DataTransform.h"

namespace {

constexpr int kMarkers = 7000, kStrains = 240, kChromosomes = 20, kTraits = 20;

// The files live in a directory of their own, removed at exit.
struct Files {
    std::string dir, geno, traits, map, data;
    ~Files()
    {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

const Files& files()
{
    static Files f;
    if (!f.dir.empty()) return f;
    char tmpl[] = "/tmp/tessellan-convert-bench-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    f.dir = tmpl;
    f.geno = f.dir + "/bxd.geno";
    f.traits = f.dir + "/bxd.traits";
    f.map = f.dir + "/bxd.map";
    f.data = f.dir + "/bxd.txt";

    std::mt19937 gen(5251949);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::string tabs(300, '\t');
    std::ofstream geno(f.geno);
    for (int i = 0; i < 40; ++i) geno << "# comment line " << i << tabs << "\n";
    geno << "@name:BXD" << tabs << "\n@type:riset" << tabs << "\n@mat:B" << tabs << "\n@pat:D"
         << tabs << "\n@het:H" << tabs << "\n@unk:U" << tabs << "\n\nChr\tLocus\tcM\tMb";
    for (int s = 0; s < kStrains; ++s) geno << "\tBXD" << s + 1;
    geno << "\n";
    std::vector<char> state(kStrains);
    const int perChr = kMarkers / kChromosomes;
    for (int c = 0; c < kChromosomes; ++c) {
        const std::string name = c + 1 == kChromosomes ? "X" : std::to_string(c + 1);
        for (int s = 0; s < kStrains; ++s) state[s] = u(gen) < 0.5 ? 'B' : 'D';
        for (int m = 0; m < perChr; ++m) {
            if (m > 0 && u(gen) > 0.33)
                for (int s = 0; s < kStrains; ++s)
                    if (u(gen) < 0.02) state[s] = state[s] == 'B' ? 'D' : 'B';
            geno << name << "\trs" << c * perChr + m << "\t" << 0.3 * m << "\t" << 0.6 * m + 3;
            for (int s = 0; s < kStrains; ++s) {
                const char code = s % 97 == 5 ? 'H' : s % 89 == 7 ? 'U' : state[s];
                geno << "\t" << code;
            }
            geno << "\n";
        }
    }
    std::ofstream traits(f.traits);
    traits << "ID";
    for (int s = 0; s < kStrains; ++s) traits << "\tBXD" << s + 1;
    traits << "\n";
    for (int t = 0; t < kTraits; ++t) {
        traits << "trait" << t + 1;
        for (int s = 0; s < kStrains; ++s) {
            if (s % 13 == t % 13)
                traits << "\tx";
            else
                traits << "\t" << 10 + u(gen);
        }
        traits << "\n";
    }
    return f;
}

void BM_ConvertGenotypeDatabaseFile(benchmark::State& state)
{
    const Files& f = files();
    long markers = 0;
    for (auto _ : state) {
        DataTransform t;
        t.TransformNormal(0, f.geno, f.traits, f.map, f.data);
        markers = static_cast<long>(t.markers.size());
        benchmark::DoNotOptimize(markers);
    }
    state.counters["kept_markers"] = static_cast<double>(markers);
    state.counters["geno_MB"] =
        static_cast<double>(std::filesystem::file_size(f.geno)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ConvertGenotypeDatabaseFile)->Unit(benchmark::kMillisecond);

}  // namespace

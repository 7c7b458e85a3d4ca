// Design coefficients of a genome scan: xA and xD at every 1 cM point of a
// 10-chromosome, 200-marker F2 of 500 individuals (about 10% missing and 5%
// dominant marker codes), as the one-dimensional scan asks for them; and the
// additive coefficients of the additive reference backcross in the scan's
// batches of points.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/mapping/SimPopu.h"
#include "ReferenceCross.h"
#include "foundation/GenetFunc.h"
#include "foundation/WorkerPool.h"
#include "population/data.h"
#include "population/data_F2.h"

namespace {

// Times how fast design coefficients are computed, by whole scan, by batches of points, by single
// observation and for the marker matrices. Three of the benchmarks share one simulated F2, which
// is written to two text files, loaded into a static object and kept for the whole process; the
// batch benchmark loads a backcross of its own. Each benchmark gets its population before the
// timed loop, so simulation and loading stay out of the times.
constexpr int kChr = 10, kMkPerChr = 20, kInd = 500;

// Writes the map and data files of a simulated F2 once and loads them.
data* make_population()
{
    // The static owner keeps the population alive between calls, because the library may call a
    // benchmark function several times; callers get a borrowed pointer and must not delete it.
    static std::unique_ptr<data> popu;
    if (popu)
        return popu.get();
    // The fixed seed repeats the same data in each run. One generator feeds map, genotypes and
    // trait in turn, so adding or moving a draw changes everything drawn after it.
    std::mt19937 gen(5251949);
    std::uniform_real_distribution<double> u(0.0, 1.0);

    const std::string dir = std::string(P_tmpdir) + "/";
    const std::string map_path = dir + "population_bench.map", data_path = dir + "population_bench.dat";
    std::vector<std::vector<double>> dist(kChr, std::vector<double>(kMkPerChr, 0.0));
    {
        // The enclosing block closes the stream, so the text is flushed to disk before init reads
        // it.
        std::ofstream map(map_path);
        map << "_Chromosomes " << kChr << "\n_MarkerNumbers";
        for (int c = 0; c < kChr; ++c)
            map << ' ' << kMkPerChr;
        map << "\n_MapFunction H\n*MapBegin*\nMarker#";
        for (int c = 0; c < kChr; ++c)
            map << " chr" << c + 1;
        map << '\n';
        for (int k = 0; k < kMkPerChr; ++k) {
            map << k + 1;
            for (int c = 0; c < kChr; ++c) {
                // Distance from the previous marker, cut to a whole number from 4 to 15; a draw of
                // 0.5 gives 10. The first marker has no predecessor and gets 0 without using a
                // draw.
                dist[c][k] = k == 0 ? 0.0 : static_cast<int>(4 + 12 * u(gen));
                map << ' ' << dist[c][k];
            }
            map << '\n';
        }
        map << "*MapEnd*\n";
    }
    {
        std::ofstream out(data_path);
        out << "_Population F2\n_Genotypes " << kInd << "\n_Observations " << kInd << "\n_TotalMarker "
            << kChr * kMkPerChr
            << "\n_TraitNumber 1\n_MarkerCode P1=A P2=B F1=H F1P1=D F1P2=C\n_Environments no\n"
               "_Replications no\n*MarkerBegin*\nind";
        // Names run chromosome by chromosome, the order in which the codes are written below: c =
        // 2, k = 3 is column m44.
        for (int m = 0; m < kChr * kMkPerChr; ++m)
            out << " m" << m + 1;
        out << ";\n";
        for (int i = 0; i < kInd; ++i) {
            out << "i" << i + 1;
            for (int c = 0; c < kChr; ++c) {
                int a = u(gen) < 0.5, b = u(gen) < 0.5;   // P1 alleles of the two gametes
                for (int k = 0; k < kMkPerChr; ++k) {
                    const double r = GenetFunc::haldance(dist[c][k]);
                    if (k > 0) {
                        // Each gamete switches parental origin with probability r between
                        // neighbouring markers, independently of the other gamete, so linked
                        // markers stay correlated.
                        a = u(gen) < r ? 1 - a : a;
                        b = u(gen) < r ? 1 - b : b;
                    }
                    const int n = a + b;
                    const double v = u(gen);
                    char code = n == 2 ? 'A' : n == 1 ? 'H' : 'B';
                    if (v < 0.10)
                        code = '.';
                    else if (v < 0.15 && n >= 1)
                        code = n == 2 || (n == 1 && u(gen) < 0.5) ? 'D' : 'C';
                    out << ' ' << code;
                }
            }
            out << ";\n";
        }
        out << "*MarkerEnd*\n*TraitBegin*\nind y;\n";
        // The trait is plain noise, unrelated to the marker codes.
        for (int i = 0; i < kInd; ++i)
            out << "i" << i + 1 << ' ' << u(gen) << ";\n";
        out << "*TraitEnd*\n";
    }
    popu.reset(new data_F2(0, 5, {0}));
    popu->init(map_path, data_path);
    std::remove(map_path.c_str());
    std::remove(data_path.c_str());
    return popu.get();
}

// Every scan point at 1 cM steps: the additive and the dominance column.
void BM_ScanCoefficients(benchmark::State& state)
{
    data* d = make_population();
    std::vector<double> xa, xd;
    long points = 0;
    for (auto _ : state) {
        // Restarted in each iteration, so the counter reports the points of one scan and not their
        // sum.
        points = 0;
        for (long lg = 0; lg < d->LG_num(); ++lg) {
            for (long mk = 0; mk + 1 < d->mk_num_per_LG(lg); ++mk) {
                const double len = d->M_dst(lg, mk + 1);
                // The right marker is left out because it is position 0 of the next interval: a
                // length of 10 gives positions 0 to 9. The last marker of a group is therefore not
                // visited.
                for (double pos = 0; pos < len; pos += 1.0, ++points) {
                    const double rL = GenetFunc::r(pos), rR = GenetFunc::r(len - pos);
                    d->xA(xa, 0, lg, mk, rL, rR);
                    d->xD(xd, 0, lg, mk, rL, rR);
                }
            }
        }
        benchmark::DoNotOptimize(xa.data());
        benchmark::DoNotOptimize(xd.data());
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["obs"] = static_cast<double>(xa.size());
}
BENCHMARK(BM_ScanCoefficients)->Unit(benchmark::kMillisecond);

// The additive column at every 1 cM point of the additive reference
// backcross (500 individuals, 2 % missing codes), in batches of 192 points
// as the one-dimensional scan takes them, on one thread.
void BM_BackcrossPointBatches(benchmark::State& state)
{
    // Declared before the population, so it is destroyed after it.
    static simpopu::Files files;
    static std::unique_ptr<data> popu(
        simpopu::load(bench_cross::Reference(simpopu::Kind::BC1, 500, 0.45), files));
    // The point list is built once, outside the timing; copying each batch out of it is timed.
    std::vector<data::ScanPoint> all;
    for (long lg = 0; lg < popu->LG_num(); ++lg)
        for (long mk = 0; mk + 1 < popu->mk_num_per_LG(lg); ++mk) {
            const double len = popu->M_dst(lg, mk + 1);
            for (double pos = 0; pos < len; pos += 1.0)
                all.push_back({lg, mk, GenetFunc::r(pos), GenetFunc::r(len - pos)});
        }
    WorkerPool::SetThreads(1);
    std::vector<std::vector<double>> A;
    for (auto _ : state) {
        for (std::size_t i0 = 0; i0 < all.size(); i0 += 192) {
            // The last batch may be shorter: 450 points would give 192, 192 and 66.
            const std::vector<data::ScanPoint> batch(
                all.begin() + static_cast<std::ptrdiff_t>(i0),
                all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), i0 + 192)));
            popu->PointCoeffs(0, batch, &A, nullptr);
        }
        benchmark::DoNotOptimize(A.data());
    }
    // Replaces the one-thread setting, so that it does not carry over to benchmarks run later.
    WorkerPool::SetThreads(0);
    state.counters["points"] = static_cast<double>(all.size());
}
BENCHMARK(BM_BackcrossPointBatches)->Unit(benchmark::kMillisecond);

// The same columns from a separate posterior per observation, for reference.
void BM_ScanCoefficientsPerObservation(benchmark::State& state)
{
    data* d = make_population();
    // idx[k] is the genotype row of observation k, used for both the marker codes and the
    // posterior.
    const auto& idx = d->get_gen_idx()[0];
    std::vector<double> xa(idx.size()), xd(idx.size()), p;
    for (auto _ : state) {
        for (long lg = 0; lg < d->LG_num(); ++lg) {
            for (long mk = 0; mk + 1 < d->mk_num_per_LG(lg); ++mk) {
                const double len = d->M_dst(lg, mk + 1);
                for (double pos = 0; pos < len; pos += 1.0) {
                    const double rL = GenetFunc::r(pos), rR = GenetFunc::r(len - pos);
                    for (std::size_t k = 0; k < idx.size(); ++k) {
                        // At position 0 the point lies on the left marker, so that marker's own
                        // code is passed; between markers nothing is observed and the missing code
                        // stands in. The exact comparison holds because pos starts at 0.
                        const char code = pos == 0 ? d->get_mk_gen()[lg][idx[k]][mk] : '.';
                        d->calcu_pk(p, idx[k], lg, mk, mk + 1, rL, rR, code);
                        // Probabilities 1, 0, 0 give xa = 1 and xd = -0.5; 0, 1, 0 give 0 and 0.5;
                        // 0.25, 0.5, 0.25 give 0 for both.
                        xa[k] = p[0] - p[2];
                        xd[k] = (p[1] - p[0] - p[2]) * 0.5;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(xa.data());
        benchmark::DoNotOptimize(xd.data());
    }
}
BENCHMARK(BM_ScanCoefficientsPerObservation)->Unit(benchmark::kMillisecond);

// The marker code matrices of the selector set-up.
void BM_MarkerMatrices(benchmark::State& state)
{
    data* d = make_population();
    // Declared outside the loop, so later iterations are handed the matrices already filled by the
    // one before.
    std::vector<std::vector<double>> XA, XD;
    for (auto _ : state) {
        d->X_mk_A(0, XA);
        d->X_mk_D(0, XD);
        benchmark::DoNotOptimize(XA.data());
    }
}
BENCHMARK(BM_MarkerMatrices)->Unit(benchmark::kMillisecond);

}  // namespace

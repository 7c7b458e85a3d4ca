// Test support for the models with dominance and epistasis: an F2 simulated
// without missing marker codes on two chromosomes of six markers 20 cM apart
// (so a locus at a marker has exactly known coefficients), models built on
// it whose QTL and pairs are then set by hand, traits made here from those
// known columns, the saving of the settings a test changes, and the tokens
// of result lines.  Header-only; used by the tests of tests/models.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../mapping/LeastSquares.h"
#include "../mapping/SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/MCIM.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

namespace domepi {

// Gives the tests their common settings and puts every setting back afterwards.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_GibbsSmplSize = 0;
        g_SupGenPre = false;
        g_ShowAllPeaks = false;
        g_out4R = false;
        g_map_function = 0;
    }
    SettingsSnapshot settings;
};

// A locus at a marker: 0-based chromosome and marker within it.
struct Locus {
    long chr, mk;
};

// The simulated F2: n individuals, each observed once in each of envs
// environments (records environment by environment), two traits (the
// second a copy of the first, scaled by 2).
struct Popu {
    simpopu::Cross cross;
    simpopu::Files files;
    Popu(long n, long envs = 1, unsigned long seed = 5)
    {
        cross.kind = simpopu::Kind::F2;
        cross.itvl = simpopu::even_map(2, 6, 100);
        cross.n = n;
        cross.envs = envs;
        cross.seed = seed;
        cross.scaled_copies = {2.0};
        simpopu::write(cross, files);
    }
    data* load() const { return simpopu::load_files(simpopu::Kind::F2, files); }
    long records() const { return cross.n * (cross.envs > 1 ? cross.envs : 1); }
    // The interval named by the locus's marker (its serial number).
    long itvl(const Locus& l) const { return l.chr * 6 + l.mk + 1; }
    // cM of the locus from its chromosome start.
    double pos(const Locus& l) const { return 20.0 * static_cast<double>(l.mk); }
    // The additive (+1 P1P1, 0 F1, -1 P2P2) and dominance (0.5 F1, -0.5
    // homozygotes) coefficients of every record at the locus.
    std::vector<double> xa(const Locus& l) const
    {
        std::vector<double> x;
        for (long r = 0; r < records(); ++r) {
            const int g = files.geno[l.chr][r % cross.n][l.mk];
            x.push_back(g == 0 ? 1.0 : (g == 1 ? 0.0 : -1.0));
        }
        return x;
    }
    std::vector<double> xd(const Locus& l) const
    {
        std::vector<double> x;
        for (long r = 0; r < records(); ++r)
            x.push_back(files.geno[l.chr][r % cross.n][l.mk] == 1 ? 0.5 : -0.5);
        return x;
    }
    // 1 for the records of environment e (0-based), else 0.
    std::vector<double> env(long e) const
    {
        std::vector<double> x(static_cast<std::size_t>(records()), 0.0);
        for (long i = 0; i < cross.n; ++i) x[static_cast<std::size_t>(e * cross.n + i)] = 1.0;
        return x;
    }
};

inline std::vector<double> product(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out(a);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] *= b[i];
    return out;
}

inline std::vector<double> times(double f, const std::vector<double>& a)
{
    std::vector<double> out(a);
    for (double& v : out) v *= f;
    return out;
}

// The deviation of an effect of column x in every environment: dev[e] times
// x on the records of environment e.
inline std::vector<double> by_env(const Popu& p, const std::vector<double>& dev,
                                  const std::vector<double>& x)
{
    std::vector<double> out(x.size(), 0.0);
    for (std::size_t e = 0; e < dev.size(); ++e) {
        const std::vector<double> u = p.env(static_cast<long>(e));
        for (std::size_t i = 0; i < out.size(); ++i) out[i] += dev[e] * u[i] * x[i];
    }
    return out;
}

// The column x crossed with every environment indicator.
inline std::vector<std::vector<double>> crossed(const Popu& p, const std::vector<double>& x)
{
    std::vector<std::vector<double>> out;
    for (long e = 0; e < (p.cross.envs > 1 ? p.cross.envs : 1); ++e)
        out.push_back(product(x, p.env(e)));
    return out;
}

// The model of class M on the population, read in, without QTL yet.
template <class M>
std::unique_ptr<M> make_model(const Popu& p)
{
    data* d = p.load();
    std::unique_ptr<M> m(new M(d, new mk_slct(d)));
    m->init(0);
    return m;
}

// Sets every trait's QTL (at the loci given) and pairs (first and second
// locus) as the search leaves them, with support intervals of +-5 cM.
inline void set_loci(MCIM& m, const Popu& p, const std::vector<Locus>& QTL,
                     const std::vector<std::pair<Locus, Locus>>& pairs)
{
    const std::size_t T = static_cast<std::size_t>(m._trait_num);
    m._QTL_idx.assign(T, std::vector<long>(QTL.size(), 0));
    m._QTL_itvl.assign(T, {});
    m._QTL_dst.assign(T, {});
    m._QTL_CI.assign(T, Matrix(2));
    m._epi_itvl.assign(T, std::vector<std::vector<long>>(2));
    m._epi_dst.assign(T, std::vector<std::vector<double>>(2));
    m._epi_CI.assign(T, std::vector<std::vector<double>>(4));
    for (std::size_t t = 0; t < T; ++t) {
        for (const Locus& l : QTL) {
            m._QTL_itvl[t].push_back(p.itvl(l));
            m._QTL_dst[t].push_back(0.0);
            m._QTL_CI[t][0].push_back(p.pos(l) - 5.0);
            m._QTL_CI[t][1].push_back(p.pos(l) + 5.0);
        }
        for (const auto& pr : pairs) {
            const Locus* side[2] = {&pr.first, &pr.second};
            for (int s = 0; s < 2; ++s) {
                m._epi_itvl[t][s].push_back(p.itvl(*side[s]));
                m._epi_dst[t][s].push_back(0.0);
                m._epi_CI[t][2 * s].push_back(p.pos(*side[s]) - 5.0);
                m._epi_CI[t][2 * s + 1].push_back(p.pos(*side[s]) + 5.0);
            }
        }
    }
}

// Trait t := 10 + the sum of the parts + normal noise of the given size
// (a fixed stream).
inline void set_trait(MCIM& m, long t, const std::vector<std::vector<double>>& parts,
                      double noise = 1.0, unsigned long seed = 77)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> N(0.0, 1.0);
    // The values stand in the model's working unit: results come back in it.
    m._Y_unit[t] = TraitScale();
    std::vector<double>& y = m._Y[t];
    for (std::size_t i = 0; i < y.size(); ++i) {
        y[i] = 10.0 + noise * N(rng);
        for (const auto& part : parts) y[i] += part[i];
    }
}

inline std::string written(MCIM& m, long precision = 4)
{
    std::ostringstream os;
    m.output(os, precision, 15, false, false);
    return os.str();
}

// The lines of a text.
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream is(text);
    std::string line;
    while (std::getline(is, line)) out.push_back(line);
    return out;
}

// The token position of a header label (the first one at or after from),
// or -1.
inline long label_at(const std::vector<std::string>& header, const std::string& label,
                     long from = 0)
{
    for (long i = from; i < static_cast<long>(header.size()); ++i)
        if (header[static_cast<std::size_t>(i)] == label) return i;
    return -1;
}

}  // namespace domepi

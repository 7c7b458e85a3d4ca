// Test support for the combined models: QTL and pair lists set as the
// search leaves them, traits made from known effects on fully informative
// markers (so that a QTL at a marker has the exact codes +1, 0, -1 and
// -0.5/+0.5), the independent coefficient columns of such a locus, and the
// reading of effect lines by their header labels, the settings of the model
// tests and a simulated job of a model on a small cross.  Header-only; used
// by the model tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/LeastSquares.h"
#include "mapping/MCIM.h"
#include "mapping/SimPopu.h"
#include "population/data.h"

namespace mfix {

// A marker: 0-based chromosome and marker within it.
struct Locus {
    long chr, mk;
};

inline double code_a(int gt)
{
    return gt == 0 ? 1.0 : (gt == 1 ? 0.0 : -1.0);
}

inline double code_d(int gt)
{
    return gt == 1 ? 0.5 : -0.5;
}

// The interval named by the marker (the serial number of the marker, 1-based
// over the genome), for a QTL at distance 0 from it.
inline long itvl_of(const simpopu::Cross& s, Locus l)
{
    long serial = 0;
    for (long c = 0; c < l.chr; ++c) serial += static_cast<long>(s.itvl[c].size()) + 1;
    return serial + l.mk + 1;
}

// The additive (or dominance) code of the marker for every record; records
// run individual by individual within each environment in turn.
inline std::vector<double> column(const simpopu::Files& f, Locus l, long envs, bool dominance)
{
    const std::size_t n = f.geno[l.chr].size();
    std::vector<double> x;
    for (long e = 0; e < envs; ++e)
        for (std::size_t i = 0; i < n; ++i) {
            const int gt = f.geno[l.chr][i][l.mk];
            x.push_back(dominance ? code_d(gt) : code_a(gt));
        }
    return x;
}

// 1 for the records of environment k, else 0.
inline std::vector<double> env_indicator(std::size_t n, long envs, long k)
{
    std::vector<double> u(n * static_cast<std::size_t>(envs), 0.0);
    for (std::size_t i = 0; i < n; ++i) u[static_cast<std::size_t>(k) * n + i] = 1.0;
    return u;
}

inline std::vector<double> times(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out(a);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] *= b[i];
    return out;
}

// Sets the QTL lists of trait t as the search leaves them, with support
// intervals of +-2 cM.
inline void set_QTL(MCIM& m, long t, const std::vector<long>& itvl, const std::vector<double>& dst)
{
    const std::size_t T = static_cast<std::size_t>(m._trait_num);
    m._QTL_idx.resize(T);
    m._QTL_itvl.resize(T);
    m._QTL_dst.resize(T);
    m._QTL_CI.resize(T, Matrix(2));
    m._QTL_itvl[t] = itvl;
    m._QTL_dst[t] = dst;
    m._QTL_idx[t].assign(itvl.size(), 0);
    m._QTL_CI[t].assign(2, {});
    for (std::size_t j = 0; j < itvl.size(); ++j) {
        const double pos = m._data->M0_M_dst(m._data->LG(itvl[j]), m._data->SN_to_mk(itvl[j])) + dst[j];
        m._QTL_CI[t][0].push_back(pos - 2.0);
        m._QTL_CI[t][1].push_back(pos + 2.0);
    }
}

struct Pair {
    long itvl1;
    double dst1;
    long itvl2;
    double dst2;
};

// Sets the pair lists of trait t as the search leaves them.
inline void set_pairs(MCIM& m, long t, const std::vector<Pair>& pairs)
{
    const std::size_t T = static_cast<std::size_t>(m._trait_num);
    m._epi_itvl.resize(T, std::vector<std::vector<long>>(2));
    m._epi_dst.resize(T, std::vector<std::vector<double>>(2));
    m._epi_CI.resize(T, std::vector<std::vector<double>>(4));
    m._epi_itvl[t].assign(2, {});
    m._epi_dst[t].assign(2, {});
    m._epi_CI[t].assign(4, {});
    for (const Pair& p : pairs) {
        m._epi_itvl[t][0].push_back(p.itvl1);
        m._epi_itvl[t][1].push_back(p.itvl2);
        m._epi_dst[t][0].push_back(p.dst1);
        m._epi_dst[t][1].push_back(p.dst2);
        const long s[2] = {p.itvl1, p.itvl2};
        const double d[2] = {p.dst1, p.dst2};
        for (int side = 0; side < 2; ++side) {
            const double pos = m._data->M0_M_dst(m._data->LG(s[side]), m._data->SN_to_mk(s[side])) +
                               d[side];
            m._epi_CI[t][2 * side].push_back(pos - 2.0);
            m._epi_CI[t][2 * side + 1].push_back(pos + 2.0);
        }
    }
}

// Trait t := 10 + 0.5 * environment number + the parts + normal noise of
// the given standard deviation (fixed seed).
inline void make_trait(MCIM& m, long t, long envs, const std::vector<std::vector<double>>& parts,
                       double sd, unsigned seed = 7)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> N(0.0, 1.0);
    // The values stand in the model's working unit: results come back in it.
    m._Y_unit[t] = TraitScale();
    std::vector<double>& y = m._Y[t];
    const std::size_t per_env = y.size() / static_cast<std::size_t>(envs);
    for (std::size_t r = 0; r < y.size(); ++r) {
        y[r] = 10.0 + 0.5 * static_cast<double>(r / per_env) + sd * N(rng);
        for (const auto& p : parts) y[r] += p[r];
    }
}

// The estimates of an effect line by their header labels: every header
// token but "SE" and "P-Value" (and the location columns) names the value
// at the same token position of the line.
inline std::map<std::string, double> by_label(const std::string& header, const std::string& line,
                                              std::size_t first_value)
{
    const std::vector<std::string> h = ls::tokens(header), v = ls::tokens(line);
    std::map<std::string, double> out;
    for (std::size_t i = first_value; i < h.size() && i < v.size(); ++i)
        if (h[i] != "SE" && h[i] != "P-Value") out[h[i]] = std::stod(v[i]);
    return out;
}

// The settings of the model tests: the jackknife instead of Gibbs sampling,
// four decimals, no list of every peak and no blocks for R; every setting
// is put back after the test.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_GibbsSmplSize = 0;
        g_precision = 4;
        g_ShowAllPeaks = false;
        g_out4R = false;
    }
    SettingsSnapshot settings;
};

// A model of class M with selector S on a simulated cross of the kind on two
// chromosomes of six markers 20 cM apart, every individual in every
// environment; with init the model is initialised (observations and designs
// read) but has not mapped.
template <class M, class S>
struct Job {
    simpopu::Cross cross;
    simpopu::Files files;
    std::unique_ptr<M> m;
    Job(simpopu::Kind kind, long envs, long n, unsigned long seed,
        const std::vector<simpopu::QTL>& qtl = {}, bool init = true)
    {
        cross.kind = kind;
        cross.itvl = simpopu::even_map(2, 6, 100);
        cross.n = n;
        cross.envs = envs;
        cross.seed = seed;
        cross.qtl = qtl;
        data* p = simpopu::load(cross, files);
        m.reset(new M(p, new S(p)));
        if (init) m->init(0);
    }
    std::vector<double> a(Locus l) const { return column(files, l, cross.envs, false); }
    std::vector<double> d(Locus l) const { return column(files, l, cross.envs, true); }
    std::vector<double> u(long k) const
    {
        return env_indicator(static_cast<std::size_t>(cross.n), cross.envs, k);
    }
};

}  // namespace mfix

// Test and benchmark support: simulates a backcross, F2 or doubled-haploid
// population on an evenly or freely spaced map with a fixed-seed generator
// and writes it as a map file and a data file in the program's own formats,
// so that the mapping engine can be run on known QTL.  Header-only; used by
// the mapping tests and the scan benchmark.
#pragma once

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "population/data.h"
#include "population/data_BC.h"
#include "population/data_DH.h"
#include "population/data_F2.h"

namespace simpopu {

enum class Kind { BC1, F2, DH };

struct QTL {
    long chr;       // 0-based chromosome
    double pos;     // cM from the chromosome start
    double a;       // additive effect (genotype coefficient +1 P1P1, 0 F1, -1 P2P2)
    double d;       // dominance effect (coefficient -0.5 homozygotes, 0.5 F1)
};

struct Cross {
    Kind kind = Kind::BC1;
    // Interval lengths of every chromosome (markers = intervals + 1).
    std::vector<std::vector<double>> itvl;
    long n = 100;                 // individuals
    std::vector<QTL> qtl;         // QTL of the first trait
    double sd = 1.0;              // residual standard deviation
    unsigned long seed = 20240601;
    double missing = 0.0;         // share of missing marker codes
    // Extra traits: a copy of the first scaled by the factor (y -> f*y).
    std::vector<double> scaled_copies;
    // Further traits after those: y -> factor * y + offset.
    struct Affine { double factor, offset; };
    std::vector<Affine> affine_copies;
    long envs = 1;                // >1: each individual is observed in every environment
    double env_shift = 1.0;       // environment e adds e * env_shift
    // Trait blank_trait (0-based) is missing (written ".") on records r with
    // r % blank_every == blank_every / 2.
    long blank_trait = -1;
    long blank_every = 0;
};

// Evenly spaced chromosomes.
inline std::vector<std::vector<double>> even_map(long chromosomes, long markers, double length)
{
    std::vector<std::vector<double>> m(static_cast<std::size_t>(chromosomes));
    for (auto& c : m) c.assign(static_cast<std::size_t>(markers - 1), length / (markers - 1));
    return m;
}

struct Files {
    std::string dir, map, data;
    // The simulated true genotype index (0 P1P1, 1 F1, 2 P2P2) of every
    // individual at every marker, [chr][ind][marker], and the traits
    // [trait][record].
    std::vector<std::vector<std::vector<int>>> geno;
    std::vector<std::vector<double>> y;
    ~Files()
    {
        if (!map.empty()) std::remove(map.c_str());
        if (!data.empty()) std::remove(data.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

inline double haldane(double cM) { return 0.5 * (1.0 - std::exp(-2.0 * cM / 100.0)); }

// Writes the files into a fresh temporary directory.
inline void write(const Cross& s, Files& f)
{
    char tmpl[] = "/tmp/tessellan_mapXXXXXX";
    const char* d = mkdtemp(tmpl);
    if (d == nullptr) throw "Can not make a temporary directory!";
    f.dir = d;
    f.map = f.dir + "/popu.map";
    f.data = f.dir + "/popu.txt";

    std::mt19937_64 rng(s.seed);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    std::normal_distribution<double> N(0.0, 1.0);
    const long C = static_cast<long>(s.itvl.size());

    // Markers and QTL of a chromosome as one ordered list of loci.
    struct Locus { double pos; long marker; long qtl; };
    std::vector<std::vector<Locus>> loci(static_cast<std::size_t>(C));
    for (long c = 0; c < C; ++c) {
        double pos = 0.0;
        for (std::size_t i = 0; i <= s.itvl[c].size(); ++i) {
            if (i > 0) pos += s.itvl[c][i - 1];
            loci[c].push_back({pos, static_cast<long>(i), -1});
        }
        for (std::size_t q = 0; q < s.qtl.size(); ++q)
            if (s.qtl[q].chr == c) {
                Locus l{s.qtl[q].pos, -1, static_cast<long>(q)};
                std::size_t at = 0;
                while (at < loci[c].size() && loci[c][at].pos <= l.pos) ++at;
                loci[c].insert(loci[c].begin() + static_cast<long>(at), l);
            }
    }

    // One gamete of the F1 along a chromosome: 0 the P1 allele, 1 the P2 allele.
    auto gamete = [&](long c, std::vector<int>& g) {
        g.resize(loci[c].size());
        int a = U(rng) < 0.5 ? 0 : 1;
        for (std::size_t i = 0; i < loci[c].size(); ++i) {
            if (i > 0 && U(rng) < haldane(loci[c][i].pos - loci[c][i - 1].pos)) a = 1 - a;
            g[i] = a;
        }
    };

    f.geno.assign(static_cast<std::size_t>(C), {});
    std::vector<double> g_val(static_cast<std::size_t>(s.n), 0.0);
    std::vector<int> g1, g2;
    for (long c = 0; c < C; ++c) {
        f.geno[c].assign(static_cast<std::size_t>(s.n), {});
        for (long i = 0; i < s.n; ++i) {
            gamete(c, g1);
            if (s.kind == Kind::F2)
                gamete(c, g2);
            else if (s.kind == Kind::BC1)
                g2.assign(g1.size(), 0);
            else
                g2 = g1;
            auto& row = f.geno[c][i];
            for (std::size_t k = 0; k < loci[c].size(); ++k) {
                const int gt = g1[k] + g2[k];   // 0 P1P1, 1 F1, 2 P2P2
                if (loci[c][k].marker >= 0) row.push_back(gt);
                if (loci[c][k].qtl >= 0) {
                    const QTL& q = s.qtl[static_cast<std::size_t>(loci[c][k].qtl)];
                    const double x = gt == 0 ? 1.0 : (gt == 1 ? 0.0 : -1.0);
                    const double z = gt == 1 ? 0.5 : -0.5;
                    g_val[i] += q.a * x + q.d * z;
                }
            }
        }
    }

    // Records: one per individual and environment.
    const long E = s.envs > 1 ? s.envs : 1;
    f.y.assign(1 + s.scaled_copies.size() + s.affine_copies.size(), {});
    for (long e = 0; e < E; ++e)
        for (long i = 0; i < s.n; ++i)
            f.y[0].push_back(10.0 + g_val[i] + e * s.env_shift + s.sd * N(rng));
    for (std::size_t k = 0; k < s.scaled_copies.size(); ++k)
        for (double v : f.y[0]) f.y[k + 1].push_back(v * s.scaled_copies[k]);
    for (std::size_t k = 0; k < s.affine_copies.size(); ++k)
        for (double v : f.y[0])
            f.y[1 + s.scaled_copies.size() + k].push_back(v * s.affine_copies[k].factor +
                                                          s.affine_copies[k].offset);

    std::ofstream mf(f.map);
    mf << "_Chromosomes " << C << "\n_MarkerNumbers";
    long ttl = 0;
    std::size_t longest = 0;
    for (const auto& c : s.itvl) {
        mf << " " << c.size() + 1;
        ttl += static_cast<long>(c.size()) + 1;
        if (c.size() + 1 > longest) longest = c.size() + 1;
    }
    mf << "\n_DistanceUnit cM\n_MapFunction H\n\n*MapBegin*\nMarker#";
    for (long c = 0; c < C; ++c) mf << " chr" << c + 1;
    mf << "\n";
    mf.precision(17);
    for (std::size_t k = 0; k < longest; ++k) {
        mf << k + 1;
        for (long c = 0; c < C; ++c)
            if (k <= s.itvl[c].size()) mf << " " << (k == 0 ? 0.0 : s.itvl[c][k - 1]);
        mf << "\n";
    }
    mf << "*MapEnd*\n";

    const char* kind = s.kind == Kind::F2 ? "F2" : (s.kind == Kind::BC1 ? "BC1" : "DH");
    std::ofstream df(f.data);
    df << "_Population " << kind << "\n_Genotypes " << s.n << "\n_Observations " << s.n * E
       << "\n_TotalMarker " << ttl << "\n_TraitNumber " << f.y.size()
       << "\n_MarkerCode P1=A P2=B F1=H\n_Environments " << (E > 1 ? "yes" : "no")
       << "\n_Replications no\n*MarkerBegin*\nind";
    for (long c = 0; c < C; ++c)
        for (std::size_t k = 0; k <= s.itvl[c].size(); ++k) df << " c" << c + 1 << "m" << k + 1;
    df << ";\n";
    const char code[3] = {'A', 'H', 'B'};
    for (long i = 0; i < s.n; ++i) {
        df << "g" << i + 1;
        for (long c = 0; c < C; ++c)
            for (int gt : f.geno[c][i]) {
                if (s.missing > 0.0 && U(rng) < s.missing)
                    df << " .";
                else
                    df << " " << code[gt];
            }
        df << ";\n";
    }
    df << "*MarkerEnd*\n*TraitBegin*\n";
    df << (E > 1 ? "env " : "") << "ind";
    for (std::size_t k = 0; k < f.y.size(); ++k) df << " y" << k + 1;
    df << ";\n";
    df.precision(17);
    for (long e = 0; e < E; ++e)
        for (long i = 0; i < s.n; ++i) {
            if (E > 1) df << "e" << e + 1 << " ";
            df << "g" << i + 1;
            const long r = e * s.n + i;
            for (std::size_t k = 0; k < f.y.size(); ++k) {
                if (static_cast<long>(k) == s.blank_trait && s.blank_every > 0 &&
                    r % s.blank_every == s.blank_every / 2)
                    df << " .";
                else
                    df << " " << f.y[k][static_cast<std::size_t>(r)];
            }
            df << ";\n";
        }
    df << "*TraitEnd*\n";
}

// Writes the files and loads them into a population object of the kind that
// the population factory makes for the type word; the caller owns it.
inline data* load_files(Kind kind, const Files& f)
{
    std::unique_ptr<data> p;
    if (kind == Kind::BC1)
        p.reset(new data_BC(0, 2, {1}));
    else if (kind == Kind::F2)
        p.reset(new data_F2(0, 5, {0}));
    else
        p.reset(new data_DH(0, 0, {-1}));
    p->init(f.map, f.data);
    return p.release();
}

inline data* load(const Cross& s, Files& f)
{
    write(s, f);
    return load_files(s.kind, f);
}

}  // namespace simpopu

// Support for the heterosis tests and benchmark: writes a map and a data
// file in the program's own formats from given marker codes and trait values
// (by default into the working directory, a test's scratch directory),
// simulates F2 genotypes on a map with a fixed-seed generator, and loads a
// population through the population factory.  Header-only.
#pragma once

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "population/data.h"
#include "population/data_creator.h"

namespace hetfix {

// Per chromosome the distance of every marker to the previous one (the
// first entry is the offset, usually 0).
using Map = std::vector<std::vector<double>>;

inline long marker_count(const Map& map)
{
    long m = 0;
    for (const auto& c : map) m += static_cast<long>(c.size());
    return m;
}

// The map file of the own format under name.
inline void write_map(const Map& map, const std::string& name)
{
    std::ofstream f(name);
    f << "_Chromosomes " << map.size() << "\n_MarkerNumbers";
    std::size_t longest = 0;
    for (const auto& c : map) {
        f << " " << c.size();
        if (c.size() > longest) longest = c.size();
    }
    f << "\n_DistanceUnit cM\n_MapFunction H\n\n*MapBegin*\nMarker#";
    for (std::size_t c = 0; c < map.size(); ++c) f << " chr" << c + 1;
    f << "\n";
    f.precision(17);
    for (std::size_t k = 0; k < longest; ++k) {
        f << k + 1;
        for (const auto& c : map)
            if (k < c.size()) f << " " << c[k];
        f << "\n";
    }
    f << "*MapEnd*\n";
}

// The data file: population word popu, one code string per individual (one
// character per marker: A, H, B or .), the traits [trait][record] (NaN is
// written as "."); markers are named m1, m2, ... in serial order.  With envs
// > 1 every individual has one record in each environment e1, e2, ...,
// environment by environment (record e * n + i).
inline void write_data(const std::string& popu, const std::vector<std::string>& codes,
                       const std::vector<std::string>& trait_names,
                       const std::vector<std::vector<double>>& traits, const std::string& name,
                       long envs = 1)
{
    const std::size_t n = codes.size();
    const std::size_t E = envs > 1 ? static_cast<std::size_t>(envs) : 1;
    const std::size_t M = n ? codes[0].size() : 0;
    std::ofstream f(name);
    f << "_Population " << popu << "\n_Genotypes " << n << "\n_Observations " << n * E
      << "\n_TotalMarker " << M << "\n_TraitNumber " << trait_names.size()
      << "\n_MarkerCode P1=A P2=B F1=H\n_Environments " << (E > 1 ? "yes" : "no")
      << "\n_Replications no\n*MarkerBegin*\nid";
    for (std::size_t m = 0; m < M; ++m) f << " m" << m + 1;
    f << ";\n";
    for (std::size_t i = 0; i < n; ++i) {
        f << "g" << i + 1;
        for (char c : codes[i]) f << " " << c;
        f << ";\n";
    }
    f << "*MarkerEnd*\n*TraitBegin*\n" << (E > 1 ? "env " : "") << "id";
    for (const auto& t : trait_names) f << " " << t;
    f << ";\n";
    f.precision(17);
    for (std::size_t e = 0; e < E; ++e)
        for (std::size_t i = 0; i < n; ++i) {
            if (E > 1) f << "e" << e + 1 << " ";
            f << "g" << i + 1;
            for (const auto& t : traits) {
                const double v = t[e * n + i];
                if (std::isnan(v))
                    f << " .";
                else
                    f << " " << v;
            }
            f << ";\n";
        }
    f << "*TraitEnd*\n";
}

// F2 genotypes (0 P1P1, 1 F1, 2 P2P2) of n individuals at every marker of the
// map, [individual][serial marker], by Haldane recombination.
inline std::vector<std::vector<int>> simulate_F2(const Map& map, long n, unsigned long seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    std::vector<std::vector<int>> g(static_cast<std::size_t>(n));
    for (auto& row : g)
        for (const auto& c : map) {
            int a1 = U(rng) < 0.5, a2 = U(rng) < 0.5;
            for (std::size_t k = 0; k < c.size(); ++k) {
                if (k > 0) {
                    const double r = 0.5 * (1.0 - std::exp(-2.0 * c[k] / 100.0));
                    if (U(rng) < r) a1 = 1 - a1;
                    if (U(rng) < r) a2 = 1 - a2;
                }
                row.push_back(a1 + a2);
            }
        }
    return g;
}

inline std::vector<std::string> codes_of(const std::vector<std::vector<int>>& g)
{
    std::vector<std::string> out;
    for (const auto& row : g) {
        std::string s;
        for (int x : row) s += "AHB"[x];
        out.push_back(s);
    }
    return out;
}

// The marker coefficients of a genotype index, as the population object has
// them for a fully informative marker.
inline double xa(int g) { return g == 0 ? 1.0 : (g == 1 ? 0.0 : -1.0); }
inline double xd(int g) { return g == 1 ? 0.5 : -0.5; }

// Writes map and data under the stem and loads them through the factory.
inline std::unique_ptr<data> load(const Map& map, const std::string& popu,
                                  const std::vector<std::string>& codes,
                                  const std::vector<std::string>& trait_names,
                                  const std::vector<std::vector<double>>& traits,
                                  const std::string& stem = "popu", long envs = 1)
{
    write_map(map, stem + ".map");
    write_data(popu, codes, trait_names, traits, stem + ".txt", envs);
    return std::unique_ptr<data>(data_creator::malloc_data(0, stem + ".map", stem + ".txt"));
}

}  // namespace hetfix

// A small breeder of test populations with a known marker order: markers at
// given positions (cM, Haldane) on chromosomes, individuals bred from the F1
// of two inbred parents by a chosen design, written as a marker data file of
// the map builder.  Deterministic: a fixed seed gives the same population.
#pragma once

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace SimulatedCross {

// Genotype of one marker of one individual: 0 P1 homozygote, 1
// heterozygote, 2 P2 homozygote.
using Genotypes = std::vector<std::vector<int>>;   // [individual][marker]

enum class Design { DH, BC1, F2, RI, OneSexF2 };

struct Chromosome {
    std::vector<double> pos;   // cM, ascending
};

inline double haldane_r(double d)
{
    return 0.5 * (1.0 - std::exp(-2.0 * d / 100.0));
}

// A gamete of an individual with homologs a and b (alleles 0 = P1, 1 = P2),
// marker by marker over the chromosomes; with recombine false the gamete is
// one whole homolog per chromosome.
inline std::vector<int> gamete(const std::vector<int>& a, const std::vector<int>& b,
                               const std::vector<Chromosome>& chr, std::mt19937& rng, bool recombine = true)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<int> g;
    std::size_t m = 0;
    for (const Chromosome& c : chr) {
        bool first = u(rng) < 0.5;
        for (std::size_t k = 0; k < c.pos.size(); ++k, ++m) {
            if (k > 0 && recombine && u(rng) < haldane_r(c.pos[k] - c.pos[k - 1])) first = !first;
            g.push_back(first ? a[m] : b[m]);
        }
    }
    return g;
}

// Bred individuals.  OneSexF2: the sex of individual i is 1 + i % 2; the F1
// parent without crossing-over transmits whole homologs, and on chromosome
// sex_chr (0-based; -1: none) the homolog it transmits decides the sex: the
// P1 homolog for sex 1, the P2 homolog for sex 2.
inline Genotypes breed(Design design, const std::vector<Chromosome>& chr, int n, unsigned seed,
                       int sex_chr = -1)
{
    std::mt19937 rng(seed);
    std::size_t markers = 0;
    for (const Chromosome& c : chr) markers += c.pos.size();
    const std::vector<int> p1(markers, 0), p2(markers, 1);
    Genotypes out;
    for (int i = 0; i < n; ++i) {
        std::vector<int> h1, h2;
        switch (design) {
        case Design::DH:
            h1 = h2 = gamete(p1, p2, chr, rng);
            break;
        case Design::BC1:
            h1 = gamete(p1, p2, chr, rng);
            h2 = p1;
            break;
        case Design::F2:
            h1 = gamete(p1, p2, chr, rng);
            h2 = gamete(p1, p2, chr, rng);
            break;
        case Design::OneSexF2: {
            h1 = gamete(p1, p2, chr, rng, false);
            h2 = gamete(p1, p2, chr, rng);
            std::size_t m = 0;
            for (std::size_t c = 0; c < chr.size(); ++c)
                for (std::size_t k = 0; k < chr[c].pos.size(); ++k, ++m)
                    if (static_cast<int>(c) == sex_chr) h1[m] = i % 2;
            break;
        }
        case Design::RI:
            h1 = gamete(p1, p2, chr, rng);
            h2 = gamete(p1, p2, chr, rng);
            for (int s = 0; s < 25; ++s) {
                std::vector<int> a = gamete(h1, h2, chr, rng), b = gamete(h1, h2, chr, rng);
                h1.swap(a);
                h2.swap(b);
            }
            break;
        }
        std::vector<int> g(markers);
        for (std::size_t m = 0; m < markers; ++m) g[m] = h1[m] + h2[m];
        out.push_back(g);
    }
    return out;
}

// Code characters: A P1, B P2, H F1, C "P1 or F1" (F1P1), D "P2 or F1" (F1P2).
inline char code(int g, int kind)
{
    if (kind == 2) return g == 2 ? 'B' : 'C';
    if (kind == 3) return g == 0 ? 'A' : 'D';
    return "AHB"[g];
}

// Writes a marker data file; kinds[m] (1 codominant, 2 F1P1, 3 F1P2; empty:
// all codominant) chooses how marker m is scored, names[m] its name; sex
// gives the sex codes of the individuals, repeated ("12": 1, 2, 1, 2, ...;
// '0' for all when empty).
inline void write_marker_file(const std::string& path, const std::string& popu, const Genotypes& geno,
                              const std::vector<std::string>& names, const std::vector<int>& kinds = {},
                              const std::string& sex = "")
{
    std::ofstream out(path);
    out << "_Population " << popu << "\n_Genotypes " << geno.size() << "\n_TotalMarker " << names.size()
        << "\n_MarkerCode P1=A P2=B F1=H F1P1=C F1P2=D\n*MarkerBegin*\nind sex";
    for (const std::string& n : names) out << " " << n;
    out << "\n";
    for (std::size_t i = 0; i < geno.size(); ++i) {
        out << "ind" << (i + 1) << " " << (sex.empty() ? '0' : sex[i % sex.size()]);
        for (std::size_t m = 0; m < names.size(); ++m)
            out << " " << code(geno[i][m], kinds.empty() ? 1 : kinds[m]);
        out << "\n";
    }
    out << "*MarkerEnd*\n";
}

}  // namespace SimulatedCross

// Test and benchmark support for the epistasis model: a population simulated
// by SimPopu (map, marker data, additive QTL) whose first trait also carries
// planted additive-by-additive effects between pairs of markers, written in
// the program's own formats.  Header-only; used by the epistasis tests and
// benchmark.
#pragma once

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SimPopu.h"

namespace epifix {

// An epistatic pair between two markers (0-based chromosome and marker
// within it): aa * x1 * x2 with x = +1 for the first parent's homozygote, -1
// for the second's, 0 for the heterozygote.
struct AA {
    long chr1, mk1, chr2, mk2;
    double aa;
};

inline double code(int genotype)
{
    return genotype == 0 ? 1.0 : (genotype == 1 ? 0.0 : -1.0);
}

// Adds the pairs to the first trait of the simulated files and writes the
// trait block again (the marker block stays as SimPopu wrote it).
inline void plant(simpopu::Files& f, const std::vector<AA>& pairs)
{
    std::vector<double>& y = f.y[0];
    const std::size_t n = f.geno.empty() ? 0 : f.geno[0].size();
    for (std::size_t r = 0; r < y.size(); ++r) {
        const std::size_t i = r % n;   // records run over the individuals per environment
        for (const AA& p : pairs)
            y[r] += p.aa * code(f.geno[p.chr1][i][p.mk1]) * code(f.geno[p.chr2][i][p.mk2]);
    }
    std::ifstream in(f.data);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t cut = text.find("*TraitBegin*");
    if (cut == std::string::npos) throw "The simulated data file has no trait block!";
    const std::size_t head_end = text.find(";\n", cut);
    std::ostringstream os;
    os << text.substr(0, head_end + 2);
    os.precision(17);
    // The record labels as SimPopu writes them: "[e<k> ]g<i>".
    std::istringstream lines(text.substr(head_end + 2));
    std::string line;
    std::size_t r = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("*TraitEnd*", 0) == 0) break;
        std::istringstream tok(line);
        std::vector<std::string> w;
        std::string s;
        while (tok >> s) w.push_back(s);
        const std::size_t labels = w.size() - f.y.size();
        for (std::size_t k = 0; k < labels; ++k) os << w[k] << " ";
        for (std::size_t k = 0; k < f.y.size(); ++k) os << (k ? " " : "") << f.y[k][r];
        os << ";\n";
        ++r;
    }
    os << "*TraitEnd*\n";
    std::ofstream(f.data) << os.str();
}

// Simulates, plants and loads.
inline data* load(const simpopu::Cross& s, const std::vector<AA>& pairs, simpopu::Files& f)
{
    simpopu::write(s, f);
    plant(f, pairs);
    return simpopu::load_files(s.kind, f);
}

}  // namespace epifix

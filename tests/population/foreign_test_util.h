// Helpers of the tests of the foreign-format readers, the writers and the
// composites: temporary files, fixture paths, error texts and small own-format
// files made in the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace ftest {

inline std::string fixture(const std::string& name)
{
    return std::string(TESSELLAN_TEST_DATA) + "/" + name;
}

inline std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "tessellan_ftest_" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

inline bool file_exists(const std::string& path)
{
    std::ifstream in(path);
    return static_cast<bool>(in);
}

// The text of the exception f throws ("" when it throws none).
inline std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* s) {
        return s;
    } catch (const std::string& s) {
        return s;
    }
    return "";
}

// s with the first occurrence of from replaced by to; a missing from fails
// the test that asked for it.
inline std::string replace(std::string s, const std::string& from, const std::string& to)
{
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << "fixture text not found: " << from;
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

// An own-format map of groups with the given marker counts, every interval
// `step` cM long.
inline std::string own_map(const std::vector<long>& counts, const std::string& func = "H", double step = 10)
{
    std::ostringstream os;
    os << "_Chromosomes " << counts.size() << "\n_MarkerNumbers";
    long max = 0;
    for (long m : counts) {
        os << " " << m;
        max = std::max(max, m);
    }
    os << "\n_MapFunction " << func << "\n*MapBegin*\nMarker#";
    for (std::size_t c = 0; c < counts.size(); ++c)
        os << " ch" << (c + 1);
    os << "\n";
    for (long k = 1; k <= max; ++k) {
        os << k;
        for (long m : counts)
            if (m >= k)
                os << " " << (k == 1 ? 0.0 : step);
        os << "\n";
    }
    os << "*MapEnd*\n";
    return os.str();
}

// An own-format data file: genotypes g1..gn with the codes `codes(g, m)` for
// markers named prefix1..prefixT, one record per genotype with trait values
// `value(g, t)` (traits y1..).  env, when not empty, gives each record an
// environment column and every genotype one record per listed environment.
struct own_data_layout {
    std::string popu = "F2";
    std::string codon = "P1=A P2=B F1=H";
    long genotypes = 4;
    long markers = 5;
    long traits = 1;
    std::string marker_prefix = "m";
    std::vector<std::string> trait_names;   // default y1, y2, ...
    std::vector<std::string> env;            // environment labels
    std::string extra_head;                  // more header lines
    std::function<char(long g, long m)> code = [](long g, long m) { return "ABH"[(g + m) % 3]; };
    std::function<std::string(long g, long t, long e)> value = [](long g, long t, long e) {
        return std::to_string(10 + g + t + e);
    };
};

inline std::string own_data(const own_data_layout& s)
{
    std::ostringstream os;
    const long E = s.env.empty() ? 1 : static_cast<long>(s.env.size());
    os << "_Population " << s.popu << "\n_Genotypes " << s.genotypes << "\n_Observations " << s.genotypes * E
       << "\n_TotalMarker " << s.markers << "\n_TraitNumber " << s.traits << "\n_MarkerCode " << s.codon
       << "\n_Environments " << (s.env.empty() ? "no" : "yes") << "\n_Replications no\n"
       << s.extra_head << "*MarkerBegin*\nind";
    for (long m = 0; m < s.markers; ++m)
        os << " " << s.marker_prefix << (m + 1);
    os << ";\n";
    for (long g = 0; g < s.genotypes; ++g) {
        os << "g" << (g + 1);
        for (long m = 0; m < s.markers; ++m)
            os << " " << s.code(g, m);
        os << ";\n";
    }
    os << "*MarkerEnd*\n*TraitBegin*\n" << (s.env.empty() ? "" : "env ") << "ind";
    for (long t = 0; t < s.traits; ++t)
        os << " " << (t < static_cast<long>(s.trait_names.size()) ? s.trait_names[t] : "y" + std::to_string(t + 1));
    os << ";\n";
    for (long e = 0; e < E; ++e) {
        for (long g = 0; g < s.genotypes; ++g) {
            if (!s.env.empty())
                os << s.env[e] << " ";
            os << "g" << (g + 1);
            for (long t = 0; t < s.traits; ++t)
                os << " " << s.value(g, t, e);
            os << ";\n";
        }
    }
    os << "*TraitEnd*\n";
    return os.str();
}

}  // namespace ftest

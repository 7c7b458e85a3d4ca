// Parameter files for the simulation tests, built from their six blocks so
// that a test changes only the block it is about, and a runner that turns a
// failure into its text and its exception kind.
#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobVarb.h"
#include "simulation/cross_simu.h"

namespace simu_test {

struct Param {
    std::string files =
        "_map_file \"sim.map\"\n_data_file \"sim.txt\"\n_QTL_effect_file \"sim.eff\"\n";
    std::string design =
        "_seed 7\n_environment_number 1\n_replication_number 1\n_V(En)/Vp 0\n_V(Rp)/Vp 0\n"
        "_V(Er)/Vp 0.5\n_trait_mean 10\n";
    std::string cross = "_cross_information F\n_progeny_number 50\n";
    std::string map =
        "_existed_linkage_map no\n_chromosome_number 2\n_marker_number 4 5\n"
        "_interval_distance 10 10\n_distance_variance 0 0\n";
    std::string qtl =
        "_QTL_number 1\n_QTL Q1\n_in_chromosome 1\n_marker_interval 2\n_distance 3\n"
        "_A_effect 1\n_D_effect 0.5\n_QTL_end\n";
    std::string epi = "_epistasis_number 0\n";

    std::string text() const { return files + design + cross + map + qtl + epi; }
    void write(const std::string& path) const { std::ofstream(path, std::ios::binary) << text(); }
};

// A QTL entry.
inline std::string qtl_entry(const std::string& name, long chs, long itvl, double dst, double a,
                             double d, const std::string& extra = "")
{
    std::ostringstream os;
    os << "_QTL " << name << "\n_in_chromosome " << chs << "\n_marker_interval " << itvl
       << "\n_distance " << dst << "\n_A_effect " << a << "\n_D_effect " << d << "\n"
       << extra << "_QTL_end\n";
    return os.str();
}

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

struct Failure {
    std::string text;
    char kind = '-';   // 'c' constant string, 's' std::string, '-' none
};

inline Failure failure_of(const std::function<void()>& job)
{
    try {
        job();
    } catch (const char* e) {
        return {e, 'c'};
    } catch (const std::string& e) {
        return {e, 's'};
    }
    return {};
}

// Reads the parameter text into a fresh experiment (no breeding).
inline Failure read_failure(const std::string& text, bool read_seed = true)
{
    std::ofstream("param.txt", std::ios::binary) << text;
    cross_simu s;
    return failure_of([&] { s.read_para_file("param.txt", read_seed); });
}

// Runs a whole experiment on p (with its own seed) in the working directory.
inline void run(cross_simu& s, const Param& p, bool flag = true)
{
    p.write("param.txt");
    s.implement("param.txt", flag, true);
}

}  // namespace simu_test

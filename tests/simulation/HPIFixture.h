// Parameter files of the host-pathogen simulation tests: a host and a
// pathogen of doubled haploids on simulated maps, one interaction, built from
// blocks so that a test changes only what it is about.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace hpi_test {

// A test assigns the blocks it cares about and leaves the rest at these defaults. Each block must
// end with a newline, since text() joins them without adding any.
struct HPIParam {
    std::string files =
        "_host_map_file \"host.map\"\n_pathogen_map_file \"pathogen.map\"\n"
        "_host_data_file \"host.txt\"\n_pathogen_data_file \"pathogen.txt\"\n"
        "_QTL_effect_file \"hpi.eff\"\n";
    std::string design =
        "_seed 31\n_environment_number 1\n_replication_number 1\n_V(En)/Vp 0\n_V(Rp)/Vp 0\n"
        "_V(Er)/Vp 0.3\n_trait_mean 20\n";
    std::string host_word = "_host\n";
    std::string host_cross = "_cross_information D\n_progeny_number 12\n";
    // The marker numbers, distances and variances have one value per chromosome, so changing the
    // chromosome number means changing all three lists.
    std::string host_map =
        "_existed_linkage_map no\n_chromosome_number 2\n_marker_number 6 6\n"
        "_interval_distance 10 10\n_distance_variance 0 0\n";
    std::string host_qtl =
        "_QTL_number 1\n_QTL H1\n_in_chromosome 2\n_marker_interval 2\n_distance 4\n"
        "_A_effect 1.0\n_QTL_end\n";
    std::string host_epi = "_epistasis_number 0\n";
    std::string pathogen_cross = "_cross_information D\n_progeny_number 8\n";
    std::string pathogen_map =
        "_existed_linkage_map no\n_chromosome_number 2\n_marker_number 5 5\n"
        "_interval_distance 10 10\n_distance_variance 0 0\n";
    std::string pathogen_qtl =
        "_QTL_number 1\n_QTL P1\n_in_chromosome 2\n_marker_interval 3\n_distance 2\n"
        "_A_effect 0.8\n_QTL_end\n";
    std::string pathogen_epi = "_epistasis_number 0\n";
    // 96 equals the 12 host progeny times the 8 pathogen progeny set above.
    std::string hpc = "_HPC_number 96\n";
    // Refers to the QTL by name, in lower case where the QTL blocks have H1 and P1; renaming a QTL
    // there means renaming it here.
    std::string hpqi =
        "_HPQI_number 1\n_HPQI I1\n_QTL_H h1\n_QTL_P p1\n_HPQI_effect 0.6\n_HPQI_end\n";

    std::string text() const
    {
        return files + design + host_word + host_cross + host_map + host_qtl + host_epi +
               "_pathogen\n" + pathogen_cross + pathogen_map + pathogen_qtl + pathogen_epi + hpc +
               hpqi;
    }
    void write(const std::string& path) const
    {
        // Binary mode keeps the newlines as written on every platform. The temporary stream is
        // closed at the end of the statement, so the file can be read once write returns.
        std::ofstream(path, std::ios::binary) << text();
    }
};

}  // namespace hpi_test

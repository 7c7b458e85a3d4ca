// simu_HPI: one simulated host-pathogen interaction mapping experiment.  A
// host population and a pathogen population, each with its own crossing
// scheme, map, QTL and epistasis, are bred as single experiments
// (cross_simu, whose readers and steps it runs on both), and every
// observation pairs one host genotype with one pathogen genotype.  The
// phenotype of a combination is the host's simulated phenotype (trait mean,
// residual, outliers and its genetic value) plus the pathogen's genetic value
// plus the host-pathogen QTL interactions: a host QTL's and a pathogen QTL's
// additive codes times the interaction effect.  It writes a map and a data
// file per species, which carry the same combinations and phenotypes (the
// four-file form of the population factory loads them as one host-pathogen
// population), and one effect file.
//
// The design holds one environment and one replication, and crossing schemes
// without an intercross of lines: the observations are the combinations
// once each, and the number of genotypes of each species is the product of
// its progeny numbers.  The reader refuses other designs.  One object serves
// one experiment: construct, implement once, destroy.  It owns both
// experiments by value.  The output names are checked before the breeding
// and the five files appear only when all are complete.  Failures are thrown
// at once (fixed texts as constant strings, texts with a name or number as
// std::string).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "simulation/cross_simu.h"

class AtomicOutFile;

class simu_HPI {
public:
    using Vec = std::vector<double>;
    using VecS = std::vector<std::string>;
    using Mat = std::vector<Vec>;

    simu_HPI();
    virtual ~simu_HPI();

    // Reads the parameter file, breeds both species, pairs them, draws the
    // phenotypes and writes the five files.  flag and read_seed as for
    // cross_simu::implement.
    void implement(const std::string& param_file, bool flag, bool read_seed);

    // ---- the parameter file ----
    // The five file names (any order), the design block, the host's blocks
    // behind the word "_host", the design block again for the pathogen, the
    // pathogen's blocks behind "_pathogen", the combination count and the
    // interaction entries.
    void read_para_file(const std::string& param_file, bool read_seed);
    void read_file_name(std::istream& in);
    void read_PHI_info(std::istream& in);

    // ---- generation ----
    void gnrt_data(bool flag);
    // Pairs hosts and pathogens: _HPC_n distinct combinations, every
    // genotype one partner before any gets a second as far as the draws
    // allow.  Refuses a count below 2 or above hosts x pathogens.
    void gnrt_gen_indx();
    void gnrt_HPIE(bool flag);
    void gnrt_obs();
    double CalcuVg();
    void CalcuCtrbu(double Vp);
    // Appends "_H" to the host's and "_P" to the pathogen's marker names.
    void modify_mk_name();

    // ---- files ----
    // The files the experiment reads (the parameter file, the species'
    // adopted maps) and the five it writes; known once the parameter file
    // is read.
    std::vector<std::string> input_files() const;
    std::vector<std::string> files() const;
    void output() const;
    void output_HPQI_eff(std::ostream& out, long precision) const;

    // ---- members, in declaration order ----
    cross_simu _host, _pathogen;
    std::string _host_map_file, _pathogen_map_file, _host_data_file, _pathogen_data_file,
        _HPI_eff_file;
    long _HPC_n = 0;
    long _HPQI_n = 0;
    VecS _HPQI_name;   // [h], upper-case
    VecS _HPQI_QTL_H;  // [h]: a QTL name of the host
    VecS _HPQI_QTL_P;  // [h]: a QTL name of the pathogen
    Vec _HPQI_eff;     // [h]
    Vec _HPQI_rc;      // [h]: effect^2 / Vp
    Vec _HPQIE_var;    // [h]
    Vec _HPQIE_rc;     // [h]: variance / Vp
    Mat _HPQIE;        // [h][e]

private:
    // Refuses output names that name an input file (the parameter file, an
    // adopted map) or one another.
    void check_output_names() const;
    // The design the observation layout holds: one environment and one
    // replication (the design block, shared by both species), and a
    // crossing scheme without an intercross of lines.
    void check_design(const cross_simu& species) const;
    void check_scheme(const cross_simu& species, const char* name) const;
    void write_outputs(AtomicOutFile& host_map, AtomicOutFile& pathogen_map,
                       AtomicOutFile& host_data, AtomicOutFile& pathogen_data,
                       AtomicOutFile& eff) const;
    std::string _param_file;
};

// SimuTest: the Monte Carlo power study.  It repeats a simulated mapping
// experiment N times: each replicate simulates a population from the
// parameter file (a fresh simulation object, which writes its map and data
// files), loads it back through the population factory, maps it with the
// model the model factory chooses, and reads the detections from the
// model's QTL and epistasis tables of the first trait.  The truth is the
// simulation's genetic model as the first replicate draws it.  After the
// last replicate the detections are scored against the truth (PowerStats)
// and the summary file is written.  RunMultiPopu does the same for several
// parameter files simulated and mapped jointly, scored against the first
// file's truth.  The host-pathogen studies derive from it and reuse every
// step except the replicate loop.
//
// One object serves one study: construct with N, call Run or RunMultiPopu
// once, destroy.  In every replicate the study owns the simulation object,
// the population and the model, and releases them before the next one (and
// on every error).  The summary file is checked before replicate 0 (it may
// not take the name of a file the simulation reads, as its parameter file
// or an adopted map, or writes) and written through a temporary file
// renamed when complete, so a failed study leaves no summary and an old one
// untouched.
//
// The members hold what the design names per column in lists of structs:
//   here                          other names
//   _true_QTL[q].loci[0]          _true_QTL_chs, _true_QTL_site
//   _true_QTL[q].eff[kind]        _true_QTL_a, _true_QTL_d, _true_QTL_ae, _true_QTL_de
//   _true_epi[p]                  _true_epi_chs, _true_epi_site, _true_epi_aa .. _true_epi_dde
//   _dtct_QTL[k][i]               _dtct_QTL_chs, _dtct_QTL_site, _dtct_QTL_SI, _dtct_QTL_a ..
//   _dtct_epi[k][i]               _dtct_epi_chs, _dtct_epi_site, _dtct_epi_SI, _dtct_epi_aa ..
//   _QTL_seen, _epi_seen          _col_d .. _col_dde (>= 0: the model prints the kind)
//   _QTL_stat, _epi_stat          _QTL_dtct_ttl, _QTL_false_n, _QTL_power, _QTL_site_mean ..
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "simulation/EffectTable.h"
#include "simulation/PowerStats.h"

class AtomicOutFile;
class MCIM;
class cross_simu;
class data;

class SimuTest {
public:
    explicit SimuTest(long replicates);
    SimuTest();  // 100 replicates
    virtual ~SimuTest();

    SimuTest(const SimuTest&) = delete;
    SimuTest& operator=(const SimuTest&) = delete;

    // Back to the state of a new study of 100 replicates.
    void Init();

    // The study of one parameter file: N replicates simulated, mapped and
    // scored, the summary written to result_file.
    void Run(const std::string& param_file, const std::string& result_file);
    // The study of several parameter files (at least two, each writing a
    // data file of its own) simulated in every replicate and mapped jointly
    // on the first file's map; scored against the first file's truth.  The
    // seed is read from the first file only, in replicate 0.
    void RunMultiPopu(const std::vector<std::string>& param_files,
                      const std::string& result_file);

    // ---- the truth, from the simulation of replicate 0 ----
    // Appends the true QTL (a QTL with any effect) and the true pairs (a
    // pair with any effect or interaction variance) of the experiment, with
    // their chromosomes numbered from chs_offset + 1.  GetQTLParInfo also
    // sets the environments read from the experiment.
    void GetParInfo(const cross_simu& simu);
    void GetQTLParInfo(const cross_simu& simu, long chs_offset = 0);
    void GetEpiParInfo(const cross_simu& simu, long chs_offset = 0);

    // ---- one replicate ----
    // Maps the population of replicate k: the model factory's model (the
    // population is the model's from then on; a kind without a model is
    // refused naming it), the whole pipeline, the detections of its tables,
    // and the release of model, selector and population.  Writes the
    // replicate's "computation" and "result reading" lines.
    void MapReplicate(long k, std::unique_ptr<data> popu);
    // The detections of replicate k from the model's tables of trait 0: a
    // QTL (pair) with a P value below g_SL_effect.
    void GetQTLResInfo(long k, const MCIM& model);
    void GetEpiResInfo(long k, const MCIM& model);
    // The same from the lines of a table (header first; none: no table).
    void GetQTLResInfo(long k, const std::vector<std::string>& lines);
    void GetEpiResInfo(long k, const std::vector<std::string>& lines);

    // ---- scoring and the summary ----
    void CalcuQTLSummStat();
    void CalcuEpiSummStat();
    // The summary file's text.
    void output(std::ostream& os) const;

    // The summary file, checked before replicate 0: never one of the named
    // files of the study, and proved writable.
    static std::unique_ptr<AtomicOutFile> OpenSummary(const std::string& result_file,
                                                      const std::vector<std::string>& inputs);
    // Scores the study, writes the summary into the file and commits it.
    void WriteSummary(AtomicOutFile& out);

    long replicates() const { return _simu_times; }
    long env_cols() const { return _env_col_n; }
    void set_env_cols(long env_cols) { _env_col_n = env_cols; }
    std::vector<PowerStats::Truth>& true_QTL() { return _true_QTL; }
    std::vector<PowerStats::Truth>& true_epi() { return _true_epi; }
    const PowerStats::Summary& QTL_stat() const { return _QTL_stat; }
    const PowerStats::Summary& epi_stat() const { return _epi_stat; }

protected:
    long _simu_times;
    // Environments whose interaction columns are read: 0 with one
    // environment, else their number.
    long _env_col_n = 0;
    std::vector<PowerStats::Truth> _true_QTL, _true_epi;
    std::vector<std::vector<EffectTable::Detection>> _dtct_QTL, _dtct_epi;  // [k][i]
    std::vector<bool> _QTL_seen, _epi_seen;  // per kind: printed by the model
    PowerStats::Summary _QTL_stat, _epi_stat;

private:
    void read_table(EffectTable::Table table, long k, const std::vector<std::string>& lines);
};

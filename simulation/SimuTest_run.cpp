// The replicate loops of the power study and its truth capture: the parts
// that run the simulation of one experiment.
#include "simulation/SimuTest.h"

#include <iostream>
#include <memory>
#include <sstream>

#include "foundation/AtomicOutFile.h"
#include "foundation/CommFunc.h"
#include "foundation/OutputNames.h"
#include "foundation/StrFunc.h"
#include "population/data.h"
#include "population/data_creator.h"
#include "simulation/cross_simu.h"

using EffectTable::Table;

namespace {

bool all_zero(const std::vector<double>& v)
{
    for (double x : v)
        if (CommFunc::FloatNotEqual(x, 0.0)) return false;
    return true;
}

// The first n values of a row of drawn environment effects (0 where the
// row is shorter).
std::vector<double> env_row(const std::vector<std::vector<double>>& rows, std::size_t i,
                            long n)
{
    std::vector<double> out(static_cast<std::size_t>(n), 0.0);
    if (i < rows.size())
        for (std::size_t e = 0; e < out.size() && e < rows[i].size(); ++e) out[e] = rows[i][e];
    return out;
}

// The experiment of a parameter file as its reader sees it (nothing bred,
// the seed untouched): the names of the files it reads and writes are
// known before any replicate.
std::unique_ptr<cross_simu> read_experiment(const std::string& param_file)
{
    std::unique_ptr<cross_simu> simu = std::make_unique<cross_simu>();
    simu->read_para_file(param_file, false);
    return simu;
}

// Every file an experiment reads or writes: the summary may take none of
// their names.
void add_files(const cross_simu& simu, std::vector<std::string>& files)
{
    const std::vector<std::string> inputs = simu.input_files();
    files.insert(files.end(), inputs.begin(), inputs.end());
    files.insert(files.end(), {simu._map_file, simu._data_file, simu._eff_file});
}

}  // namespace

void SimuTest::GetParInfo(const cross_simu& simu)
{
    GetQTLParInfo(simu, 0);
    GetEpiParInfo(simu, 0);
}

void SimuTest::GetQTLParInfo(const cross_simu& simu, long chs_offset)
{
    _env_col_n = simu._env_n > 1 ? simu._env_n : 0;
    for (std::size_t q = 0; q < simu._QTL_name.size(); ++q) {
        const std::vector<double> ae = env_row(simu._QTL_ae, q, _env_col_n);
        const std::vector<double> de = env_row(simu._QTL_de, q, _env_col_n);
        if (all_zero({simu._QTL_a[q], simu._QTL_d[q]}) && all_zero(ae) && all_zero(de)) continue;
        PowerStats::Truth t = PowerStats::EmptyTruth(Table::QTL, _env_col_n);
        t.loci[0] = {simu._QTL_chs[q] + chs_offset, simu._QTL_site[q]};
        t.eff[EffectTable::kA] = {simu._QTL_a[q]};
        t.eff[EffectTable::kD] = {simu._QTL_d[q]};
        t.eff[EffectTable::kAE] = ae;
        t.eff[EffectTable::kDE] = de;
        _true_QTL.push_back(t);
    }
}

void SimuTest::GetEpiParInfo(const cross_simu& simu, long chs_offset)
{
    const long E = simu._env_n > 1 ? simu._env_n : 0;
    for (std::size_t p = 0; p < simu._epi_name.size(); ++p) {
        if (all_zero({simu._epi_aa[p], simu._epi_ad[p], simu._epi_da[p], simu._epi_dd[p],
                      simu._epi_aae_var[p], simu._epi_ade_var[p], simu._epi_dae_var[p],
                      simu._epi_dde_var[p]}))
            continue;
        PowerStats::Truth t = PowerStats::EmptyTruth(Table::Pair, E);
        const std::string* names[2] = {&simu._epi_QTL_i[p], &simu._epi_QTL_j[p]};
        for (std::size_t i = 0; i < 2; ++i) {
            const auto it = StrFunc::find(simu._QTL_name, *names[i]);
            if (it == simu._QTL_name.end()) {
                std::ostringstream os;
                os << "The epistasis " << simu._epi_name[p] << " names the QTL " << *names[i]
                   << ", which the simulation does not hold! SimuTest";
                throw os.str();
            }
            const std::size_t q = static_cast<std::size_t>(it - simu._QTL_name.begin());
            t.loci[i] = {simu._QTL_chs[q] + chs_offset, simu._QTL_site[q]};
        }
        t.eff[EffectTable::kAA] = {simu._epi_aa[p]};
        t.eff[EffectTable::kAD] = {simu._epi_ad[p]};
        t.eff[EffectTable::kDA] = {simu._epi_da[p]};
        t.eff[EffectTable::kDD] = {simu._epi_dd[p]};
        t.eff[EffectTable::kAAE] = env_row(simu._epi_aae, p, E);
        t.eff[EffectTable::kADE] = env_row(simu._epi_ade, p, E);
        t.eff[EffectTable::kDAE] = env_row(simu._epi_dae, p, E);
        t.eff[EffectTable::kDDE] = env_row(simu._epi_dde, p, E);
        _true_epi.push_back(t);
    }
}

void SimuTest::Run(const std::string& param_file, const std::string& result_file)
{
    std::vector<std::string> files;
    add_files(*read_experiment(param_file), files);
    std::unique_ptr<AtomicOutFile> out = OpenSummary(result_file, files);
    for (long k = 0; k < _simu_times; ++k) {
        // A fresh experiment per replicate; the seed of the parameter file
        // starts the random stream in replicate 0, later replicates go on
        // with it.
        std::unique_ptr<cross_simu> simu = std::make_unique<cross_simu>();
        simu->implement(param_file, false, k == 0);
        if (k == 0) GetParInfo(*simu);
        std::cout << "The " << k + 1 << "th data generation complete!" << std::endl;
        _env_col_n = simu->_env_n > 1 ? simu->_env_n : 0;
        MapReplicate(k, std::unique_ptr<data>(
                            data_creator::malloc_data(0, simu->_map_file, simu->_data_file)));
    }
    WriteSummary(*out);
}

void SimuTest::RunMultiPopu(const std::vector<std::string>& param_files,
                            const std::string& result_file)
{
    if (param_files.size() < 2) throw "More populations required!";
    // Before any replicate: no experiment writes over a file another one
    // reads (its parameter file, its adopted map) or over another's data
    // file, and the summary takes the name of none of their files.
    std::vector<std::unique_ptr<cross_simu>> read;
    for (const std::string& file : param_files) read.push_back(read_experiment(file));
    std::vector<std::string> files;
    for (std::size_t j = 0; j < read.size(); ++j) {
        const cross_simu& b = *read[j];
        add_files(b, files);
        for (std::size_t i = 0; i < read.size(); ++i) {
            if (i == j) continue;
            const cross_simu& a = *read[i];
            const std::string of = " of \"" + param_files[j] + "\"";
            OutputNames::RefuseInput(b._map_file, ("simulated map file" + of).c_str(),
                                     a.input_files());
            OutputNames::RefuseInput(b._data_file, ("simulated data file" + of).c_str(),
                                     a.input_files());
            OutputNames::RefuseInput(b._eff_file, ("effect file" + of).c_str(), a.input_files());
            if (i < j && OutputNames::SameFile(a._data_file, b._data_file)) {
                std::ostringstream os;
                os << "The parameter files \"" << param_files[i] << "\" and \"" << param_files[j]
                   << "\" both write the data file \"" << b._data_file
                   << "\": give every population a data file of its own!";
                throw os.str();
            }
        }
    }
    read.clear();
    std::unique_ptr<AtomicOutFile> out = OpenSummary(result_file, files);
    for (long k = 0; k < _simu_times; ++k) {
        std::cout << "The " << k + 1 << "th data generating start!" << std::endl;
        std::vector<std::unique_ptr<cross_simu>> simus;
        std::vector<std::string> data_files;
        for (std::size_t j = 0; j < param_files.size(); ++j) {
            simus.push_back(std::make_unique<cross_simu>());
            // The seed is read from the first file only: files with the
            // same seed and scheme would otherwise breed identical
            // populations in replicate 0 (and only there).
            simus[j]->implement(param_files[j], false, k == 0 && j == 0);
            data_files.push_back(simus[j]->_data_file);
        }
        if (k == 0) GetParInfo(*simus[0]);
        std::cout << "The " << k + 1 << "th data generating complete!" << std::endl;
        _env_col_n = simus[0]->_env_n > 1 ? simus[0]->_env_n : 0;
        MapReplicate(k, std::unique_ptr<data>(
                            data_creator::malloc_data(0, simus[0]->_map_file, data_files)));
        simus.clear();
        std::cout << "The " << k + 1 << "th object cleaning complele!" << std::endl;
    }
    WriteSummary(*out);
}

/*
 * Runs the additive mapping model from raw population data to finished estimates. implement drives
 * the run: it checks the settings, lets init load and standardise each trait, then calls the
 * virtual Mapping, full_mdl and, on request, SupGenPre, so derived models can replace single
 * stages. The stages pass their results on through the object's fields rather than through return
 * values, which makes their order binding. The init_* factories at the end build test and model
 * objects from the observations and designs that init stored.
 */
#include "mapping/MCIM.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/GlobVarb.h"
#include "mapping/ScanStat.h"
#include "mapping/TraitObjects.h"
#include "mapping/mk_slct.h"
#include "mixed_model/Hend3_ST.h"
#include "mixed_model/mixed_model.h"
#include "population/data.h"

namespace {

// A progress message and the empty line after it.
void progress(const char* text)
{
    // std::endl flushes, so the message is visible before the long step that follows it.
    std::cout << text << "\n" << std::endl;
}

// The permutation rule takes the mean of the c-th and (c+1)-th smallest
// maxima, c = int(N (1 - level)); both must exist.
void check_permu_level(long N, double level, const char* key)
{
    // The product is truncated: 10 permutations at level 0.05 give 9.5, so c = 9, which just
    // passes c <= N - 1. A single permutation fails at every level, since no c fits between 1 and
    // 0.
    const long c = static_cast<long>(static_cast<double>(N) * (1.0 - level));
    if (c >= 1 && c <= N - 1) return;
    std::ostringstream os;
    os << N << " permutations are too few for the significance level " << level << " of \"" << key
       << "\": the critical value needs a permutation maximum on each side of it!";
    // This throws a std::string, while the other throws here are string literals, so a caller
    // needs a handler for both types.
    throw os.str();
}

}  // namespace

MCIM::MCIM(data* popu, mk_slct* slct)
    : _data(popu), _mk_slct(slct), _trait_num(0), _env_num(0), _permu_times(0)
{
}

MCIM::MCIM() : _data(nullptr), _mk_slct(nullptr), _trait_num(0), _env_num(0), _permu_times(0) {}

MCIM::~MCIM()
{
    _data = nullptr;
    delete _mk_slct;
    _mk_slct = nullptr;
}

void MCIM::Mapping()
{
    MapQTL();
}

long MCIM::EpiNum(long) const
{
    return 0;
}

long MCIM::QTLNum(long t) const
{
    // The bound is the current length of _QTL_num, not _trait_num, so a call made while that list
    // is still empty throws for every trait.
    if (t < 0 || t >= static_cast<long>(_QTL_num.size()))
        throw "No such trait in the model! MCIM::QTLNum";
    return _QTL_num[t];
}

void MCIM::implement(long permutations)
{
    if (_data == nullptr || _mk_slct == nullptr)
        throw "The mapping model has no population or no selector! MCIM::implement";
    // init does not clear the lists that later steps append to, so a second
    // run would mix its results with the first.
    if (!_Y.empty())
        throw "This mapping model has already been run; a model maps its population once! "
              "MCIM::implement";
    // These checks come before init, so a refused setting leaves _Y empty and the model can still
    // be run with other settings.
    if (permutations > 0) {
        check_permu_level(permutations, g_SL_mk, "_SL_marker");
        check_permu_level(permutations, g_SL_QTL, "_SL_QTL");
    }
    check_scan_size();

    // Once init has sized _Y, the run counts as done, even if a later step throws.
    init(permutations);
    Mapping();
    progress("Now perform genetic effect estimation ......");
    full_mdl(g_precision);
    if (g_SupGenPre) {
        progress("Predicting superior genotypes by QTL efffects!");
        SupGenPre();
    }
    progress("Computation complete, have fun!");
}

void MCIM::init(long permutations)
{
    if (_data == nullptr) throw "The mapping model has no population! MCIM::init";
    _trait_num = _data->trait_num();
    _env_num = _data->env_num();
    _permu_times = permutations;
    if (_trait_num < 1) throw "The population has no trait to map! MCIM::init";

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _Y.assign(T, {});
    _Y_unit.assign(T, TraitScale());
    for (long t = 0; t < _trait_num; ++t) _data->obs(t, _Y[t]);
    _obs_num.assign(T, 0);
    _X.assign(T, {});
    _U.assign(T, {});
    for (long t = 0; t < _trait_num; ++t) {
        _obs_num[t] = static_cast<long>(_Y[t].size());
        if (_obs_num[t] == 0) ScanStat::CheckTrait(_data->trait_name(t), _Y[t], _X[t], _U[t]);
        std::vector<std::string> labels;
        _data->Miu(t, labels);
        MatFunc::coeff_mat(labels, _X[t]);
        // With a single environment _U[t] stays empty, and the factories below then pass a null
        // pointer in its place.
        if (_env_num > 1) MatFunc::coeff_mat(_data->env_data(t), _U[t]);
        // The check needs both designs complete and sees the observations in their original units,
        // before the next line rescales them.
        ScanStat::CheckTrait(_data->trait_name(t), _Y[t], _X[t], _U[t]);
        _Y_unit[t] = TraitScale::Standardise(_data->trait_name(t), _Y[t]);
    }
}

void MCIM::MapQTL()
{
    if (_mk_slct == nullptr) throw "The mapping model has no selector! MCIM::MapQTL";
    progress("Marker interval selection ......");
    _mk_slct->ScltMkItvl(_permu_times);
    _mk_slct->candi_itvl(_candi_itvl);
    progress("Marker interval selection complete!");

    progress("1D genome scan for single-locus effect QTLs ......");
    scan_1D();
    calcu_crt_val_1D();
    // With true, only peaks that pass the critical value are kept, so calcu_crt_val_1D must have
    // run. The call below with false fills separate lists for display and leaves the QTL
    // candidates alone.
    flt_scan_rst_1D(_QTL_idx, _QTL_itvl, _QTL_dst, true);
    if (g_ShowAllPeaks) {
        flt_scan_rst_1D(_all_peak_idx, _all_peak_itvl, _all_peak_dst, false);
        Output1DPeaks(g_precision);
    }
    slct_QTL();
    calcu_QTL_CI();
    AdjQTLPos();
    progress("1D genome scan complete!");
}

mixed_model* MCIM::init_MLM(long t)
{
    return TraitObjects::NewMixedModel(_Y[t], _X[t], _env_num > 1 ? &_U[t] : nullptr);
}

Hend3_ST* MCIM::init_Hend3(long t, long permutations)
{
    return TraitObjects::NewHend3(_Y[t], _X[t], _env_num > 1 ? &_U[t] : nullptr, permutations);
}

// Unlike the two-argument form with 0 permutations, this leaves the environment design out even
// when there are several environments.
Hend3_ST* MCIM::init_Hend3(long t)
{
    return TraitObjects::NewHend3(_Y[t], _X[t], nullptr, 0);
}

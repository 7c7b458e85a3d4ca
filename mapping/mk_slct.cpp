/*
 * Selects, for each trait, the marker intervals that later serve as cofactors. ScltMkItvl drives
 * the steps, whose order matters because each reads what the one before stored: init loads and
 * standardises the data, plot_itvl tests the intervals, calcu_F_crt_1D sets the critical value,
 * flt_itvl keeps the local peaks and itvl_mdl_slct prunes them jointly. The surviving intervals
 * and their coefficient blocks stay in two parallel lists per trait, from which cofactor_itvl and
 * cofactor_mat choose those far enough from a tested interval.
 */
#include "mapping/mk_slct.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StatFunc.h"
#include "mapping/ScanFTest.h"
#include "mapping/TraitScale.h"
#include "mapping/ScanStat.h"
#include "mapping/TraitObjects.h"
#include "mapping/TraitTasks.h"
#include "mixed_model/Hend3_ST.h"
#include "mixed_model/mixed_model.h"
#include "population/data.h"

mk_slct::mk_slct(data* popu)
    : _data(popu), _mk_num(0), _itvl_num(0), _env_num(0), _trait_num(0), _permu_times(0)
{
}

mk_slct::mk_slct()
    : _data(nullptr), _mk_num(0), _itvl_num(0), _env_num(0), _trait_num(0), _permu_times(0)
{
}

// The selector owns the population passed to its constructor, so the caller must not delete it or
// let it live on the stack.
mk_slct::~mk_slct()
{
    delete _data;
    _data = nullptr;
}

// ------------------------------------------------------------ virtual defaults

void mk_slct::SlctMkItvlPair() {}

// While this is false, init leaves the dominance coefficients of the traits empty; an override
// returning true makes it load them.
bool mk_slct::uses_mk_D() const
{
    return false;
}

void mk_slct::candi_itvl_pair(std::vector<std::vector<std::vector<long>>>&) {}

bool mk_slct::cofactor_mat(long, long, long, Matrix& block)
{
    block.clear();
    return false;
}

// Reads the results of a finished selection; the F values are printed in the order of the interval
// numbers above them. The fixed and left flags and the precision stay set on the stream
// afterwards.
void mk_slct::output(long t, std::ostream& os, long precision) const
{
    os.setf(std::ios::fixed | std::ios::left);
    os.precision(precision);
    os << "_plot_interval\n";
    os << "_critical_value " << _crt_F[t] << "\n";
    os << "_interval ";
    for (long s : _itvl) os << s << " ";
    os << ";\n";
    for (double f : _F[t]) os << f << " ";
    os << ";\n" << "\n";
}

// An interval is named by its left marker, counted from 1, while the coefficient rows count from
// 0: interval 3 lies between markers 3 and 4 and takes rows 2 and 3. The check covers only the
// range, so a number that is the last marker of a linkage group would pair markers of two groups.
void mk_slct::ItvlCoeffMat(long t, long itvl, Matrix& block) const
{
    if (itvl < 1 || itvl >= _mk_num) {
        std::ostringstream os;
        os << "Interval " << itvl << " is not a marker interval of the map! mk_slct::ItvlCoeffMat";
        throw os.str();
    }
    block.resize(2);
    block[0] = _X_mk_A[t][itvl - 1];
    block[1] = _X_mk_A[t][itvl];
}

void mk_slct::itvl_mdl_slct()
{
    for (long t = 0; t < _trait_num; ++t) {
        // The joint selection compares intervals with one another, so a single one stays as it is.
        if (_slct_itvl[t].size() < 2) continue;
        std::unique_ptr<Hend3_ST> obj(init_Hend3(t, 0));
        const std::vector<long> kept =
            obj->ModelSlct(_slct_itvl_mat[t], g_SL_mk, g_SL_mk, 2, false);
        // Kept holds positions in the list, not interval numbers. Going from the back, an erase
        // moves only entries already examined, so i still matches the positions ModelSlct
        // returned; both lists are erased together to stay parallel.
        for (long i = static_cast<long>(_slct_itvl[t].size()) - 1; i >= 0; --i) {
            if (std::find(kept.begin(), kept.end(), i) != kept.end()) continue;
            _slct_itvl[t].erase(_slct_itvl[t].begin() + i);
            _slct_itvl_mat[t].erase(_slct_itvl_mat[t].begin() + i);
        }
    }
}

// ------------------------------------------------------------ the selection

void mk_slct::ScltMkItvl(long permutations)
{
    init(permutations);
    plot_itvl();
    calcu_F_crt_1D();
    flt_itvl();
    itvl_mdl_slct();
}

void mk_slct::candi_itvl(std::vector<long>& list) const
{
    list = _itvl;
}

// Returns positions in the trait's selected list, not interval numbers, so that cofactor_mat can
// index the stored blocks with them. The interval must have a right-hand marker, since itvl + 1 is
// looked up too.
void mk_slct::cofactor_itvl(long t, long itvl, std::vector<long>& picks) const
{
    picks.clear();
    if (t < 0 || t >= static_cast<long>(_slct_itvl.size()))
        throw "No selected intervals for this trait (ScltMkItvl selects them)! mk_slct::cofactor_mat";
    const std::vector<long>& slct = _slct_itvl[t];
    if (slct.empty()) return;
    const long g = _data->LG(itvl);
    const long m1 = _data->SN_to_mk(itvl);
    const long m2 = _data->SN_to_mk(itvl + 1);
    for (std::size_t i = 0; i < slct.size(); ++i) {
        const long s = slct[i];
        // An interval on another linkage group is taken without a distance check.
        if (_data->LG(s) != g) {
            picks.push_back(static_cast<long>(i));
            continue;
        }
        const long q1 = _data->SN_to_mk(s);
        const long q2 = _data->SN_to_mk(s + 1);
        // The distances between either end of the selected interval and either end of the tested
        // one; a single close pair is enough to leave the interval out. The test for 0 catches a
        // shared marker even when g_test_wnd is 0.
        const double d[4] = {_data->M_M_dst(g, q1, m1), _data->M_M_dst(g, q2, m1),
                             _data->M_M_dst(g, q1, m2), _data->M_M_dst(g, q2, m2)};
        bool near = false;
        for (double x : d)
            if (CommFunc::FloatEqual(x, 0.0) || x < g_test_wnd) near = true;
        if (!near) picks.push_back(static_cast<long>(i));
    }
}

// False means that the trait has no selected intervals at all. When it has some but they all lie
// too near, the result is true with an empty block, so callers must look at the block as well.
bool mk_slct::cofactor_mat(long t, long itvl, Matrix& block)
{
    block.clear();
    if (t < 0 || t >= static_cast<long>(_slct_itvl.size()))
        throw "No selected intervals for this trait (ScltMkItvl selects them)! mk_slct::cofactor_mat";
    if (_slct_itvl[t].empty()) return false;
    std::vector<long> picks;
    cofactor_itvl(t, itvl, picks);
    for (long i : picks) {
        const Matrix& m = _slct_itvl_mat[t][static_cast<std::size_t>(i)];
        block.insert(block.end(), m.begin(), m.end());
    }
    return true;
}

// The environment design is passed only when there are two or more environments, because init
// leaves it empty otherwise.
Hend3_ST* mk_slct::init_Hend3(long t, long permutations)
{
    return TraitObjects::NewHend3(_Y[t], _X[t], _env_num > 1 ? &_U[t] : nullptr, permutations);
}

mixed_model* mk_slct::InitMLM(long t)
{
    return TraitObjects::NewMixedModel(_Y[t], _X[t], _env_num > 1 ? &_U[t] : nullptr);
}

void mk_slct::init(long permutations)
{
    if (_data == nullptr) throw "The selector has no population to work on! mk_slct::init";
    _mk_num = _data->ttl_mk_num();
    _itvl.clear();
    for (long sn = 1; sn <= _mk_num; ++sn)
        if (!_data->right_LG_edge(sn)) _itvl.push_back(sn);
    _itvl_num = static_cast<long>(_itvl.size());
    if (_itvl_num == 0) throw "The map holds no marker interval to test! mk_slct::init";

    _trait_num = _data->trait_num();
    _env_num = _data->env_num();
    _permu_times = permutations;
    if (_trait_num < 1) throw "The population has no trait to map! mk_slct::init";

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _obs_num.assign(T, 0);
    _Y.assign(T, {});
    _X.assign(T, {});
    _U.assign(T, {});
    _X_mk_A.assign(T, {});
    _X_mk_D.assign(T, {});
    for (long t = 0; t < _trait_num; ++t) {
        _data->obs(t, _Y[t]);
        _obs_num[t] = static_cast<long>(_Y[t].size());
        // A trait without observations is refused here, before designs are built from its labels;
        // the full check below needs those designs for its count.
        if (_obs_num[t] == 0) ScanStat::CheckTrait(_data->trait_name(t), _Y[t], _X[t], _U[t]);
        std::vector<std::string> labels;
        _data->Miu(t, labels);
        MatFunc::coeff_mat(labels, _X[t]);
        if (_env_num > 1) MatFunc::coeff_mat(_data->env_data(t), _U[t]);
        ScanStat::CheckTrait(_data->trait_name(t), _Y[t], _X[t], _U[t]);
        // Comes after the check, which rules out equal values and so a zero deviation. The
        // returned centre and scale are not needed, as the selector keeps only F and P values and
        // intervals.
        TraitScale::Standardise(_data->trait_name(t), _Y[t]);
        _data->X_mk_A(t, _X_mk_A[t]);
        // Every code whose dominance coefficient needs a probability has
        // had it (and its error) for the additive one just before.
        if (uses_mk_D()) _data->X_mk_D(t, _X_mk_D[t]);
    }
}

// Fills the F value of each interval and what the critical value is computed from: P values
// without permutations, otherwise the maxima over the intervals for each permutation.
void mk_slct::plot_itvl()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _F.assign(T, std::vector<double>(static_cast<std::size_t>(_itvl_num), 0.0));
    _df1.assign(T, 0.0);
    _df2.assign(T, 0.0);
    if (_permu_times < 1)
        _P.assign(T, {});
    else
        _max_F.assign(T, std::vector<double>(static_cast<std::size_t>(_permu_times), 0.0));

    // The traits side by side when there are enough of them to fill the
    // threads (each trait's tests write only its own lists).
    TraitTasks::Run(_trait_num, TraitTasks::SideBySide(_trait_num, true), [&](long t) {
        std::vector<Matrix> blocks;
        std::vector<double> F_obs;
        ScanFTest test;
        test.SetY(_Y[t]);
        test.PushBackX(_X[t]);
        if (_env_num > 1) test.PushBackX(_U[t]);
        if (_permu_times < 1) {
            test.PrepareF_Test();
            Matrix M;
            _P[t].reserve(static_cast<std::size_t>(_itvl_num));
            for (long k = 0; k < _itvl_num; ++k) {
                ItvlCoeffMat(t, _itvl[k], M);
                double F = 0.0;
                const double P = test.F_Test(M, F, true);
                _F[t][k] = F;
                _P[t].push_back(P);
            }
        } else {
            // Shared, not copied; held while the test reads them.
            const std::shared_ptr<const data::PermuLists> lists =
                _data->PermuSeqs(t, _permu_times);
            test.PrepareF_Test(*lists);
            // Blocks go to the test many at a time, so that the permuted
            // responses are gathered once per batch rather than once per
            // block (the test cuts a batch into passes of a few hundred
            // columns, a marker two neighbouring intervals share counted
            // once).
            const long batch = 384;
            blocks.resize(static_cast<std::size_t>(batch));
            for (long k0 = 0; k0 < _itvl_num; k0 += batch) {
                const long cnt = std::min(batch, _itvl_num - k0);
                for (long b = 0; b < cnt; ++b) ItvlCoeffMat(t, _itvl[k0 + b], blocks[b]);
                // The same list of maxima goes into each batch, so it must not be reset between
                // them. With 1000 intervals the batches hold 384, 384 and 232.
                test.F_TestMax(blocks, static_cast<std::size_t>(cnt), F_obs, _max_F[t]);
                for (long b = 0; b < cnt; ++b) _F[t][k0 + b] = F_obs[b];
            }
        }
        // The degrees of freedom of the last test; a degenerate last test
        // (a block without rank) does not replace those of a real one.
        if (!test.ValidDF(_df1[t], _df2[t])) test.DF(_df1[t], _df2[t]);
    });
}

void mk_slct::calcu_F_crt_1D()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _crt_P.assign(T, 0.0);
    _crt_F.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        // Invalid degrees of freedom would make the F distribution calls below throw, so this case
        // is settled first.
        if (!ScanStat::DFValid(_df1[t], _df2[t])) {
            // Every test of the trait was degenerate: nothing can pass.
            _crt_F[t] = ScanStat::NoThreshold;
            _crt_P[t] = 0.0;
        } else if (_permu_times <= 0) {
            ScanStat::FDRCrtVal(_P[t], _F[t], g_SL_mk, _df1[t], _df2[t], _crt_P[t], _crt_F[t]);
        } else {
            _crt_F[t] = ScanStat::PermuCrtF(_max_F[t], _permu_times, g_SL_mk);
            // The permutation rule yields only an F value; its P value is derived from it here.
            _crt_P[t] = StatFunc::F_prob(_df1[t], _df2[t], _crt_F[t]);
        }
    }
}

// Keeps an interval that reaches the critical value and is not exceeded by up to two neighbours on
// either side within its linkage group. Equal neighbours do not rule each other out, so a tie
// keeps both.
void mk_slct::flt_itvl()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _slct_itvl.assign(T, {});
    _slct_itvl_mat.assign(T, {});
    for (long t = 0; t < _trait_num; ++t) {
        const std::vector<double>& F = _F[t];
        for (long k = 0; k < _itvl_num; ++k) {
            // Written as a negation so that an F value that is not a number is skipped too.
            if (!(F[k] >= _crt_F[t])) continue;
            long lo, hi;
            // The window stops at the group's ends. In a first group of 5 markers, with intervals
            // 1 to 4, interval 3 (k = 2) gets lo = 0 and hi = 3. Testing the nearer edge first
            // keeps k - 1 and k + 1 inside the list.
            if (_data->left_LG_edge(_itvl[k]))
                lo = k;
            else if (_data->left_LG_edge(_itvl[k - 1]))
                lo = k - 1;
            else
                lo = k - 2;
            if (_data->right_LG_edge(_itvl[k] + 1))
                hi = k;
            else if (_data->right_LG_edge(_itvl[k + 1] + 1))
                hi = k + 1;
            else
                hi = k + 2;
            bool peak = true;
            for (long j = lo; j <= hi && peak; ++j)
                if (j != k && F[j] > F[k]) peak = false;
            if (peak) _slct_itvl[t].push_back(_itvl[k]);
        }
        _slct_itvl_mat[t].resize(_slct_itvl[t].size());
        for (std::size_t i = 0; i < _slct_itvl[t].size(); ++i)
            ItvlCoeffMat(t, _slct_itvl[t][i], _slct_itvl_mat[t][i]);
    }
}

// MkHetF_Test: set-up, marker blocks, the single-marker scans with their
// thresholds, the peak filter and the stepwise selection of markers.

#include "heterosis/MkHetF_Test.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

#include "foundation/GlobVarb.h"
#include "foundation/StatFunc.h"
#include "heterosis/HetTest.h"
#include "heterosis/PermuMinP.h"
#include "mapping/ScanFTest.h"
#include "mapping/ScanStat.h"
#include "mapping/TraitObjects.h"
#include "mixed_model/Hend3_ST.h"
#include "population/data.h"

// Takes a loaded population through the first half of the analysis and calls the pair scan and
// mixed model that finish it. Init checks the input and fills the designs, windows, permutation
// orders and [A, D] blocks that the later steps read by trait and marker index. PlotMk's peaks,
// filtered and selected, become the cofactors _mk_1; CondPlotMk scans against these, and its own
// peaks become the reported markers _mk_2. The steps pass results to each other through the
// fields, so the order in Implement is binding: each step reads what the ones before it left.
double MkHetF_Test::MinusLog10(double p)
{
    return 0.0 - std::log10(p);
}

MkHetF_Test::MkHetF_Test(data* d) : _data(d), _mk_num(0), _env_num(0), _trait_num(0), _permu_num(0)
{
}

MkHetF_Test::MkHetF_Test() : MkHetF_Test(nullptr) {}

MkHetF_Test::~MkHetF_Test() = default;

void MkHetF_Test::Implement(long permutations)
{
    std::cout << "Initializing......" << std::endl;
    Init(permutations);

    std::cout << "\nPerform single-marker scan for heterosis......" << std::endl;
    PlotMk();
    // The first scan has only a false-discovery threshold, even when permutations are asked for,
    // because PlotMk permutes nothing.
    FltMk(_mk_1, _log_p_1, _crit_p_1);
    SlctMdl_Mk(_mk_1);
    CondPlotMk();
    // CondPlotMk computes only one of the two thresholds. With permutations _crit_p_FDR stays 0,
    // which would make the cut infinite; without them _crit_p_permu is not filled for this run.
    FltMk(_mk_2, _log_p_2, permutations > 0 ? _crit_p_permu : _crit_p_FDR);
    SlctMdl_Mk(_mk_2);
    CalcuCI();

    std::cout << "\nPerform two-marker scan for heterosis......" << std::endl;
    PlotMk_2();
    FltMk_2(_pair, permutations > 0 ? _crit_p_permu_pair : _crit_p_FDR_pair);
    // _mk_2 must be final before the pair steps: its blocks are the background both of the pair
    // scan and of this selection, and FullMdl fits the same list again.
    SlctMdl_Mk_2(_mk_2, _pair);
    CalcuEpiCI();

    std::cout << "\nPerform parameter estimatiion......" << std::endl;
    FullMdl();
}

// ------------------------------------------------------------------ set-up

void MkHetF_Test::Init(long permutations)
{
    if (_data == nullptr) throw "No population object to test! MkHetF_Test::Implement";
    HetTest::RequireThreeClasses(*_data, "The marker F test of heterosis");
    if (permutations > 0) {
        // The critical P lies between the k-th and the (k+1)-th smallest
        // permuted minimum, k = the integer part of permutations x level.
        const long k = static_cast<long>(static_cast<double>(permutations) * g_SL_mk);
        // At a level of 0.05, 19 permutations give 0.95, cut to k = 0, and are refused; 20 give k
        // = 1 and pass.
        if (k < 1) {
            // Rounding in the division and in the product can disagree, so the quotient is raised
            // until it passes the very test that failed above. The message then never names a
            // count that would be refused in turn.
            long need = static_cast<long>(std::ceil(1.0 / g_SL_mk));
            while (static_cast<long>(static_cast<double>(need) * g_SL_mk) < 1) ++need;
            std::ostringstream os;
            os << permutations << " permutation(s) are too few for the marker level " << g_SL_mk
               << " of \"_SL_marker\": the critical P value needs at least " << need
               << " permutations!";
            // Thrown as a std::string because the text is built at run time, while the fixed
            // messages of this class are string literals; a handler has to catch both types.
            throw os.str();
        }
    }

    // The checks above throw before a field is written. A negative count is stored as it is, so
    // later code tests for > 0 or <= 0, not for equality with 0.
    _permu_num = permutations;
    _mk_num = _data->ttl_mk_num();
    _mk_name.assign(static_cast<std::size_t>(_mk_num), std::string());
    // The population's marker calls take serial numbers from 1, its trait calls indexes from 0;
    // hence i + 1 here but plain t below.
    for (long i = 0; i < _mk_num; ++i) _mk_name[i] = _data->mk_name(i + 1);
    _trait_num = _data->trait_num();
    _env_num = _data->env_num();

    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _y.assign(T, {});
    _X.assign(T, {});
    _U.assign(T, {});
    _X_A.assign(T, {});
    _X_D.assign(T, {});
    for (long t = 0; t < _trait_num; ++t) {
        _data->obs(t, _y[t]);
        std::vector<std::string> labels;
        _data->Miu(t, labels);
        MatFunc::coeff_mat(labels, _X[t]);
        // With a single environment _U[t] stays empty, and each place that adds it to a model
        // tests _env_num > 1 first.
        if (_env_num > 1) MatFunc::coeff_mat(_data->env_data(t), _U[t]);
        ScanStat::CheckTrait(_data->trait_name(t), _y[t], _X[t], _U[t]);
        _data->X_mk_A(t, _X_A[t]);
        _data->X_mk_D(t, _X_D[t]);
        // Later loops index these columns up to _mk_num without a bounds check, so a design of
        // another length has to stop here.
        if (static_cast<long>(_X_A[t].size()) != _mk_num ||
            static_cast<long>(_X_D[t].size()) != _mk_num)
            throw "The marker coefficients do not hold one column per marker! MkHetF_Test::Init";
    }

    // Windows depend on the map alone, so one set serves all traits.
    _flt_wnd.assign(static_cast<std::size_t>(_mk_num), {});
    _test_wnd.assign(static_cast<std::size_t>(_mk_num), {});
    for (long j = 0; j < _mk_num; ++j) {
        window(j, g_flt_wnd, _flt_wnd[j]);
        window(j, g_test_wnd, _test_wnd[j]);
    }

    // One set of orders per trait serves both the conditional scan and the pair scan, so
    // permutation number i reorders the observations alike in both.
    _permu_seq.assign(T, {});
    if (permutations > 0)
        for (long t = 0; t < _trait_num; ++t)
            _data->GenertPermuSeq(t, _permu_seq[t], permutations);

    // Needs _X_A and _X_D filled. The blocks are built once and then shared by the scans, the
    // cofactor lists and the selections.
    _Q.assign(T, {});
    for (long t = 0; t < _trait_num; ++t) {
        _Q[t].resize(static_cast<std::size_t>(_mk_num));
        for (long j = 0; j < _mk_num; ++j) MkCoeffMat_Q(t, j, _Q[t][j]);
    }
}

// The nearest marker on each side more than w cM away, or the group's end
// marker when none is: a marker at exactly w cM lies inside the window.
void MkHetF_Test::window(long j, double w, std::vector<long>& bounds) const
{
    // With markers of one group at 0, 4, 10 and 15 cM and w = 10, the first marker gets itself as
    // left bound, being the group's end, and the marker at 15 as right bound, since 10 is not more
    // than 10. The walk never leaves the group.
    long L = j;
    while (!_data->left_LG_edge(L + 1)) {
        --L;
        if (_data->M_M_dst(j + 1, L + 1) > w) break;
    }
    long R = j;
    while (!_data->right_LG_edge(R + 1)) {
        ++R;
        if (_data->M_M_dst(j + 1, R + 1) > w) break;
    }
    bounds.assign({L, R});
}

mixed_model* MkHetF_Test::init_MLM(long t) const
{
    // In the mixed model the environments are a random component.
    return TraitObjects::NewMixedModel(_y[t], _X[t], _env_num > 1 ? &_U[t] : nullptr);
}

Hend3_ST* MkHetF_Test::InitHend3(long t, long permutations) const
{
    // In the F tests the environments are a fixed block.
    return TraitObjects::NewHend3(_y[t], _X[t], _env_num > 1 ? &_U[t] : nullptr, permutations);
}

// ------------------------------------------------------------ marker blocks

void MkHetF_Test::MkCoeffMat_Q(long t, long j, Matrix& block) const
{
    block.assign({_X_A[t][j], _X_D[t][j]});
}

void MkHetF_Test::MkCoeffMat_A(long t, long j, Matrix& block) const
{
    block.assign({_X_A[t][j]});
}

void MkHetF_Test::MkCoeffMat_D(long t, long j, Matrix& block) const
{
    block.assign({_X_D[t][j]});
}

void MkHetF_Test::MkCoeffMat_QQ(long t, long j, long k, Matrix& block) const
{
    // Filled in place, so a block reused from pair to pair keeps its storage.
    block.resize(2);
    MatFunc::com_pdct(_X_A[t][j], _X_A[t][k], block[0]);
    MatFunc::com_pdct(_X_D[t][j], _X_D[t][k], block[1]);
}

void MkHetF_Test::MkCoeffMat_AA(long t, long j, long k, Matrix& block) const
{
    block.resize(1);
    MatFunc::com_pdct(_X_A[t][j], _X_A[t][k], block[0]);
}

void MkHetF_Test::MkCoeffMat_DD(long t, long j, long k, Matrix& block) const
{
    block.resize(1);
    MatFunc::com_pdct(_X_D[t][j], _X_D[t][k], block[0]);
}

void MkHetF_Test::MkCoeffMat_A_2(long t, long j, long k, Matrix& block) const
{
    // The empty third column is created first so that block[2] exists when the product is written
    // into it.
    block.assign({_X_A[t][j], _X_A[t][k], {}});
    MatFunc::com_pdct(_X_A[t][j], _X_A[t][k], block[2]);
}

void MkHetF_Test::MkCoeffMat_D_2(long t, long j, long k, Matrix& block) const
{
    block.assign({_X_D[t][j], _X_D[t][k], {}});
    MatFunc::com_pdct(_X_D[t][j], _X_D[t][k], block[2]);
}

// ---------------------------------------------------------------- first scan

void MkHetF_Test::PlotMk()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t M = static_cast<std::size_t>(_mk_num);
    _F_1.assign(T, std::vector<double>(M, 0.0));
    _p_1.assign(T, std::vector<double>(M, 0.0));
    _log_p_1.assign(T, std::vector<double>(M, 0.0));
    _crit_p_1.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        // One background (mean and environments) for every marker, never
        // permuted.
        ScanFTest test;
        test.SetY(_y[t]);
        test.PushBackX(_X[t]);
        if (_env_num > 1) test.PushBackX(_U[t]);
        test.PrepareF_Test();
        for (long j = 0; j < _mk_num; ++j) {
            _p_1[t][j] = test.F_Test(_Q[t][j], _F_1[t][j], true);
            _log_p_1[t][j] = MinusLog10(_p_1[t][j]);
        }
        // The threshold rule gets a copy: its list is used as a sorted one, while _p_1 must stay
        // in marker order. The q-values are dropped, as cofactors need only the critical P.
        std::vector<double> sorted = _p_1[t], q;
        double fdr = 0.0;
        _crit_p_1[t] = StatFunc::ControlFDR_Storey(sorted, q, g_SL_mk, fdr);
    }
}

// ------------------------------------------------------- peaks and selection

void MkHetF_Test::FltMk(std::vector<std::vector<long>>& selection,
                        const std::vector<std::vector<double>>& table,
                        const std::vector<double>& critical) const
{
    selection.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        // A critical P of 0.01 gives a cut of 2: P = 0.001 scores 3 and goes on, P = 0.05 scores
        // about 1.3 and is skipped, and a score equal to the cut is kept. A critical P of 0 gives
        // an infinite cut, which only P = 0 reaches.
        const double cut = MinusLog10(critical[t]);
        const std::vector<double>& v = table[t];
        for (long j = 0; j < _mk_num; ++j) {
            if (cut > v[j]) continue;
            // Only a strictly larger value in the window (its bounds
            // included) suppresses a peak; equal neighbours are both peaks.
            bool peak = true;
            for (long k = _flt_wnd[j][0]; k <= _flt_wnd[j][1] && peak; ++k)
                if (k != j && v[k] > v[j]) peak = false;
            if (peak) selection[t].push_back(j);
        }
    }
}

void MkHetF_Test::SlctMdl_Mk(std::vector<std::vector<long>>& selection) const
{
    for (long t = 0; t < _trait_num; ++t) {
        std::vector<long>& list = selection[t];
        if (list.empty()) continue;
        std::vector<Matrix> candidates;
        candidates.reserve(list.size());
        for (long b : list) candidates.push_back(_Q[t][b]);
        std::unique_ptr<Hend3_ST> anova(InitHend3(t, 0));
        // The result holds positions in the candidate list, not marker indexes. With list {4, 9,
        // 15} and chosen {2, 0}, marker 9 is erased and {4, 15} remains. Erasing from the back
        // keeps the positions still to be checked valid.
        const std::vector<long> chosen = anova->ModelSlct(candidates, g_SL_mk, g_SL_mk, 2, false);
        // The list keeps ascending marker order, not the order of entry.
        for (std::size_t i = list.size(); i-- > 0;)
            if (std::find(chosen.begin(), chosen.end(), static_cast<long>(i)) == chosen.end())
                list.erase(list.begin() + static_cast<long>(i));
    }
}

// ---------------------------------------------------------- conditional scan

void MkHetF_Test::CoFactor(long t, Hend3_ST* anova, long j) const
{
    // Bounds count as inside: for window {3, 7}, cofactors 2 and 9 are added and 3 is left out.
    // The tested marker lies in its own window, so its block never enters the background it is
    // tested against; cofactors of other groups always do.
    const long left = _test_wnd[j][0], right = _test_wnd[j][1];
    for (long b : _mk_1[t])
        if (b < left || b > right) anova->PushBackX(_Q[t][b]);
}

void MkHetF_Test::CoFactor_2(long t, Hend3_ST* anova, long j, long k) const
{
    for (long b : _mk_2[t])
        if (b != j && b != k) anova->PushBackX(_Q[t][b]);
}

void MkHetF_Test::CondPlotMk()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t M = static_cast<std::size_t>(_mk_num);
    const bool permu = _permu_num > 0;
    _F_2.assign(T, std::vector<double>(M, 0.0));
    _p_2.assign(T, std::vector<double>(M, 0.0));
    _log_p_2.assign(T, std::vector<double>(M, 0.0));
    _crit_p_FDR.assign(T, 0.0);
    _sort_p_2.assign(T, {});
    _q_2.assign(T, {});
    if (permu) {
        // 1 is the largest possible P value, so it is a neutral start for a minimum.
        _permu_min_p.assign(T, std::vector<double>(static_cast<std::size_t>(_permu_num), 1.0));
        _crit_p_permu.assign(T, 0.0);
    }

    for (long t = 0; t < _trait_num; ++t) {
        // Markers whose test windows leave the same cofactors outside share
        // one fitted background (with permutations: one set of residual
        // responses); the background is prepared again only where the
        // cofactor set changes.
        ScanFTest test;
        PermuMinP minima(_permu_num);
        std::vector<long> picks, key;
        bool have_bg = false;
        std::vector<double> F;
        for (long j = 0; j < _mk_num; ++j) {
            picks.clear();
            const long left = _test_wnd[j][0], right = _test_wnd[j][1];
            for (long b : _mk_1[t])
                if (b < left || b > right) picks.push_back(b);
            // have_bg is needed for the first marker: with no cofactors outside its window, picks
            // and key are both empty and would compare equal before anything was prepared.
            if (!have_bg || picks != key) {
                test.SetY(_y[t]);
                test.PushBackX(_X[t]);
                if (_env_num > 1) test.PushBackX(_U[t]);
                for (long b : picks) test.PushBackX(_Q[t][b]);
                if (permu)
                    test.PrepareF_Test(_permu_seq[t]);
                else
                    test.PrepareF_Test();
                key = picks;
                have_bg = true;
            }
            if (permu) {
                // The block alone against the residual and each permuted copy.
                test.F_Test(_Q[t][j], F);
                double df_x = 0.0, df_e = 0.0;
                // Read after each marker's test, because the P value and the permuted minima must
                // use the degrees of freedom that belong to these F values.
                test.DF(df_x, df_e);
                _F_2[t][j] = F[0];
                // F[0] belongs to the observed trait and the rest to its permuted copies, which is
                // why the minima start at F.data() + 1. An F of 0 gets P = 1 directly, hence a
                // score of 0.
                _p_2[t][j] = F[0] == 0.0 ? 1.0 : StatFunc::F_prob(df_x, df_e, F[0]);
                minima.Add(F.data() + 1, df_x, df_e);
            } else {
                _p_2[t][j] = test.F_Test(_Q[t][j], _F_2[t][j], true);
            }
            _log_p_2[t][j] = MinusLog10(_p_2[t][j]);
        }
        // Each permutation's minimum runs over all markers of the trait, so it is complete only
        // after the marker loop.
        if (permu) {
            minima.LowerMinP(_permu_min_p[t]);
            _crit_p_permu[t] = PermuMinP::CritP(_permu_min_p[t], g_SL_mk);
        } else {
            // _sort_p_2 and _q_2 correspond by position, and CalcuCI finds a marker's q-value by
            // searching for its exact P value; neither list may be reordered alone.
            _sort_p_2[t] = _p_2[t];
            double fdr = 0.0;
            _crit_p_FDR[t] = StatFunc::ControlFDR_Storey(_sort_p_2[t], _q_2[t], g_SL_mk, fdr);
        }
    }
}

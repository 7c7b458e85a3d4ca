// MkHetF_Test: support intervals, the scan of all marker pairs with its
// thresholds, pair peaks and selection, and the full mixed model.

#include "heterosis/MkHetF_Test.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/GlobVarb.h"
#include "foundation/StatFunc.h"
#include "heterosis/PermuMinP.h"
#include "mapping/PermuFTest.h"
#include "mapping/ScanFTest.h"
#include "mixed_model/Hend3_ST.h"
#include "mixed_model/mixed_model.h"
#include "population/data.h"

namespace {

// Pairs of one first marker whose columns are multiplied with the residual
// responses in one pass.
constexpr long PairChunk = 64;

// The support-interval walk from marker from in direction dir (-1 left, +1
// right): it moves one marker at a time and ends at the group's end marker,
// at the marker stop, or at the first marker whose P value (p_at) exceeds
// limit; returns the marker where it ended.
template <typename PAt>
long walk(const data& popu, long from, int dir, double limit, long stop, PAt p_at)
{
    long m = from;
    for (;;) {
        if (dir < 0 ? popu.left_LG_edge(m + 1) : popu.right_LG_edge(m + 1)) break;
        m += dir;
        if (m == stop || p_at(m) > limit) break;
    }
    return m;
}

// The q-value of a P value: the q-value at the first position of the sorted
// list that holds exactly that P value, 0 when none does.
double q_of(const std::vector<double>& sorted, const std::vector<double>& q, double p)
{
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), p);
    if (it == sorted.end() || *it != p) return 0.0;
    const std::size_t i = static_cast<std::size_t>(it - sorted.begin());
    return i < q.size() ? q[i] : 0.0;
}

}  // namespace

// ---------------------------------------------- support intervals of markers

void MkHetF_Test::CalcuCI()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _mk_CI.assign(T, PairList(2));
    _mk_q.assign(T, {});
    const double d = static_cast<double>(g_drop_off);
    for (long t = 0; t < _trait_num; ++t) {
        const std::vector<double>& p = _p_2[t];
        auto p_at = [&](long m) { return p[m]; };
        _mk_q[t].assign(_mk_2[t].size(), 0.0);
        for (std::size_t i = 0; i < _mk_2[t].size(); ++i) {
            const long b = _mk_2[t][i];
            const double limit = d * p[b];
            _mk_CI[t][0].push_back(walk(*_data, b, -1, limit, -1, p_at));
            _mk_CI[t][1].push_back(walk(*_data, b, +1, limit, -1, p_at));
            if (_permu_num <= 0) _mk_q[t][i] = q_of(_sort_p_2[t], _q_2[t], p[b]);
        }
    }
}

// ------------------------------------------------------------------ pair scan

void MkHetF_Test::PlotMk_2()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t M = static_cast<std::size_t>(_mk_num);
    const bool permu = _permu_num > 0;
    const PairTable zeros(M, std::vector<double>(M, 0.0));
    _F_pair.assign(T, zeros);
    _p_pair.assign(T, zeros);
    _log_p_pair.assign(T, zeros);
    _crit_p_FDR_pair.assign(T, 0.0);
    _pair_p_list.assign(T, {});
    _pair_q_list.assign(T, {});
    if (permu) {
        _permu_min_p_pair.assign(T,
                                 std::vector<double>(static_cast<std::size_t>(_permu_num), 1.0));
        _crit_p_permu_pair.assign(T, 0.0);
    }
    const std::size_t pairs = M * (M - 1) / 2;

    for (long t = 0; t < _trait_num; ++t) {
        _pair_p_list[t].reserve(pairs);
        // The background of every pair: mean, environments and the reported
        // markers, fitted once per trait.
        std::vector<const Matrix*> bg{&_X[t]};
        if (_env_num > 1) bg.push_back(&_U[t]);
        for (long b : _mk_2[t]) bg.push_back(&_Q[t][b]);
        PairTable& Ft = _F_pair[t];
        PairTable& Pt = _p_pair[t];
        PairTable& Lt = _log_p_pair[t];

        if (!permu) {
            ScanFTest test;
            test.SetY(_y[t]);
            for (const Matrix* m : bg) test.PushBackX(*m);
            test.SetSchurRoute(true);
            test.PrepareF_Test();
            Matrix block;
            for (long j = 0; j < _mk_num; ++j)
                for (long k = j + 1; k < _mk_num; ++k) {
                    MkCoeffMat_QQ(t, j, k, block);
                    Pt[j][k] = test.F_Test(block, Ft[j][k], true);
                    Lt[j][k] = MinusLog10(Pt[j][k]);
                    _pair_p_list[t].push_back(Pt[j][k]);
                }
            double fdr = 0.0;
            _crit_p_FDR_pair[t] =
                StatFunc::ControlFDR_Storey(_pair_p_list[t], _pair_q_list[t], g_SL_mk, fdr);
            continue;
        }

        // With permutations: the residual of the trait on the background and
        // its permuted copies are the responses, and a pair's block is tested
        // alone against each.  The products of the pair columns of one first
        // marker with all responses are taken in one pass, a chunk of second
        // markers at a time.  An additive-by-additive column is 0 wherever the
        // first marker's additive code is (its heterozygotes), so its
        // products run over the other observations only, which leaves every
        // sum as it is.
        PermuFTest test;
        test.Prepare(_y[t], bg, _permu_seq[t]);
        const std::size_t stride = test.Stride();
        const long n = test.ObsNum();
        PermuMinP minima(_permu_num);
        const std::size_t C = static_cast<std::size_t>(PairChunk);
        Matrix AA(C), DD(C);
        std::vector<const double*> pa(C), pd(C);
        std::vector<double> prod_A(C * stride), prod_D(C * stride);
        std::vector<double> F(static_cast<std::size_t>(test.RespNum()));
        std::vector<long> nz;
        Matrix QtQ;
        for (long j = 0; j < _mk_num; ++j) {
            const std::vector<double>& Aj = _X_A[t][j];
            nz.clear();
            for (long o = 0; o < n; ++o)
                if (Aj[o] != 0.0) nz.push_back(o);
            const bool sparse = !nz.empty() && static_cast<long>(nz.size()) < n;
            for (long k0 = j + 1; k0 < _mk_num; k0 += PairChunk) {
                const std::size_t cnt = static_cast<std::size_t>(std::min(PairChunk, _mk_num - k0));
                for (std::size_t c = 0; c < cnt; ++c) {
                    MatFunc::com_pdct(Aj, _X_A[t][k0 + c], AA[c]);
                    MatFunc::com_pdct(_X_D[t][j], _X_D[t][k0 + c], DD[c]);
                    pa[c] = AA[c].data();
                    pd[c] = DD[c].data();
                }
                // The additive-by-additive products over the used observations,
                // taken from the whole columns.
                if (sparse) test.SelectObs(nz);
                test.Products(pa.data(), cnt, prod_A.data(), true);
                if (sparse) test.SelectObs({});
                test.Products(pd.data(), cnt, prod_D.data());
                for (std::size_t c = 0; c < cnt; ++c) {
                    const long k = k0 + static_cast<long>(c);
                    const double* block_cols[2] = {AA[c].data(), DD[c].data()};
                    const double* block_prods[2] = {prod_A.data() + c * stride,
                                                    prod_D.data() + c * stride};
                    PermuFTest::CrossProducts(block_cols, 2, n, QtQ);
                    test.BlockF(block_prods, 2, QtQ, F.data());
                    double df_x = 0.0, df_e = 0.0;
                    test.DF(df_x, df_e);
                    Ft[j][k] = F[0];
                    Pt[j][k] = F[0] == 0.0 ? 1.0 : StatFunc::F_prob(df_x, df_e, F[0]);
                    Lt[j][k] = MinusLog10(Pt[j][k]);
                    _pair_p_list[t].push_back(Pt[j][k]);
                    minima.Add(F.data() + 1, df_x, df_e);
                }
            }
        }
        minima.LowerMinP(_permu_min_p_pair[t]);
        _crit_p_permu_pair[t] = PermuMinP::CritP(_permu_min_p_pair[t], g_SL_mk);
    }
}

// ------------------------------------------------------ pair peaks, selection

void MkHetF_Test::FltMk_2(std::vector<PairList>& pairs, const std::vector<double>& critical) const
{
    pairs.assign(static_cast<std::size_t>(_trait_num), PairList(2));
    std::vector<long> group(static_cast<std::size_t>(_mk_num));
    for (long j = 0; j < _mk_num; ++j) group[j] = _data->LG(j + 1);
    for (long t = 0; t < _trait_num; ++t) {
        const double cut = MinusLog10(critical[t]);
        const PairTable& v = _log_p_pair[t];
        for (long j = 0; j + 1 < _mk_num; ++j)
            for (long k = j + 1; k < _mk_num; ++k) {
                if (cut > v[j][k]) continue;
                // Neighbouring markers of one group are never a pair; the
                // last marker of a group and the first of the next are
                // unlinked and may be.
                if (group[j] == group[k] && k - j < 2) continue;
                bool peak = true;
                for (long a = _flt_wnd[j][0]; a <= _flt_wnd[j][1] && peak; ++a)
                    for (long b = std::max(a + 1, _flt_wnd[k][0]); b <= _flt_wnd[k][1]; ++b)
                        if ((a != j || b != k) && v[a][b] > v[j][k]) {
                            peak = false;
                            break;
                        }
                if (!peak) continue;
                pairs[t][0].push_back(j);
                pairs[t][1].push_back(k);
            }
    }
}

void MkHetF_Test::SlctMdl_Mk_2(const std::vector<std::vector<long>>& markers,
                               std::vector<PairList>& pairs) const
{
    for (long t = 0; t < _trait_num; ++t) {
        PairList& list = pairs[t];
        if (list[0].empty()) continue;
        std::unique_ptr<Hend3_ST> anova(InitHend3(t, 0));
        for (long b : markers[t]) anova->PushBackX(_Q[t][b]);
        std::vector<Matrix> candidates(list[0].size());
        for (std::size_t i = 0; i < list[0].size(); ++i)
            MkCoeffMat_QQ(t, list[0][i], list[1][i], candidates[i]);
        const std::vector<long> chosen = anova->ModelSlct(candidates, g_SL_mk, g_SL_mk, 2, false);
        for (std::size_t i = list[0].size(); i-- > 0;)
            if (std::find(chosen.begin(), chosen.end(), static_cast<long>(i)) == chosen.end()) {
                list[0].erase(list[0].begin() + static_cast<long>(i));
                list[1].erase(list[1].begin() + static_cast<long>(i));
            }
    }
}

// ------------------------------------------------ support intervals of pairs

void MkHetF_Test::CalcuEpiCI()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _pair_CI.assign(T, PairList(4));
    _pair_q.assign(T, {});
    const double d = static_cast<double>(g_drop_off);
    for (long t = 0; t < _trait_num; ++t) {
        const PairTable& p = _p_pair[t];
        const std::size_t np = _pair[t][0].size();
        if (_permu_num <= 0) _pair_q[t].assign(np, 0.0);
        for (std::size_t i = 0; i < np; ++i) {
            const long j = _pair[t][0][i], k = _pair[t][1][i];
            const double limit = d * p[j][k];
            // Each locus moves with the other held; a walk ends at the other
            // locus of the pair, where no pair is tested.
            auto first = [&](long m) { return p[m][k]; };
            auto second = [&](long m) { return p[j][m]; };
            _pair_CI[t][0].push_back(walk(*_data, j, -1, limit, k, first));
            _pair_CI[t][1].push_back(walk(*_data, j, +1, limit, k, first));
            _pair_CI[t][2].push_back(walk(*_data, k, -1, limit, j, second));
            _pair_CI[t][3].push_back(walk(*_data, k, +1, limit, j, second));
            if (_permu_num <= 0) _pair_q[t][i] = q_of(_pair_p_list[t], _pair_q_list[t], p[j][k]);
        }
    }
}

// ----------------------------------------------------------------- full model

void MkHetF_Test::FullMdl()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _miu.assign(T, 0.0);
    for (auto* list : {&_A, &_A_p, &_D, &_D_p, &_AA, &_AA_p, &_DD, &_DD_p}) list->assign(T, {});
    for (long t = 0; t < _trait_num; ++t) {
        const std::vector<long>& mk = _mk_2[t];
        const PairList& pr = _pair[t];
        const long nQ = static_cast<long>(mk.size());
        const long nE = static_cast<long>(pr[0].size());
        std::unique_ptr<mixed_model> model(init_MLM(t));
        for (long b : mk) model->push_back_X(_X_A[t][b]);
        for (long b : mk) model->push_back_X(_X_D[t][b]);
        Matrix block;
        for (long i = 0; i < nE; ++i) {
            MkCoeffMat_AA(t, pr[0][i], pr[1][i], block);
            model->push_back_X(block);
        }
        for (long i = 0; i < nE; ++i) {
            MkCoeffMat_DD(t, pr[0][i], pr[1][i], block);
            model->push_back_X(block);
        }
        if (g_GibbsSmplSize != 0)
            model->MCMC(false, g_GibbsSmplSize);
        else
            model->jknf_test(false, true, false, _env_num);

        // Fixed effects are read counting back from the last column pushed.
        _miu[t] = model->Miu();
        for (auto* list : {&_A[t], &_A_p[t], &_D[t], &_D_p[t]})
            list->assign(static_cast<std::size_t>(nQ), 0.0);
        for (auto* list : {&_AA[t], &_AA_p[t], &_DD[t], &_DD_p[t]})
            list->assign(static_cast<std::size_t>(nE), 0.0);
        double se = 0.0;
        for (long i = 0; i < nQ; ++i) {
            model->b(_A[t][i], se, _A_p[t][i], 2 * nE + 2 * nQ - 1 - i);
            model->b(_D[t][i], se, _D_p[t][i], 2 * nE + nQ - 1 - i);
        }
        for (long i = 0; i < nE; ++i) {
            model->b(_AA[t][i], se, _AA_p[t][i], 2 * nE - 1 - i);
            model->b(_DD[t][i], se, _DD_p[t][i], nE - 1 - i);
        }
    }
}

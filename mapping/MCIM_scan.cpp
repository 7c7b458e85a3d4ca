// The one-dimensional genome scan of MCIM and its critical values.

#include "mapping/MCIM.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StatFunc.h"
#include "mapping/ScanFTest.h"
#include "mapping/ScanStat.h"
#include "mapping/TraitTasks.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

namespace {

// More scan points per trait than this (all traits together) would hold
// hundreds of megabytes of profile lists and take hours.
constexpr double MaxScanPoints = 1e7;

// Points handed to the F test together: the points of consecutive
// intervals that share a background go to the test as one batch, so that
// the permuted responses are gathered once for many points.  Up to 192
// points while their columns hold at most 96 000 values (they stay in
// cache), never fewer than 96.
std::size_t point_batch(std::size_t obs)
{
    return std::max<std::size_t>(96, std::min<std::size_t>(192, 96000 / std::max<std::size_t>(obs, 1)));
}

}  // namespace

// The F test of one trait, kept from interval to interval: the background is
// fitted again only when the cofactor set changes.
struct MCIM::ScanState {
    ScanFTest test;
    bool have_bg = false;
    bool have_lists = false;    // the permutation lists are set
    std::vector<long> key;      // cofactor picks of the prepared background
    std::vector<long> picks;
    Matrix K;                   // the cofactor block (the test points into it)
    std::vector<Matrix> Qs;     // QTL blocks of a batch of points
    std::vector<long> itvl;     // their intervals
    std::vector<double> dst;    // their distances from the left marker
    std::vector<data::ScanPoint> points;   // their points in the population
    std::size_t pending = 0;    // points of the batch not yet tested
    std::vector<double> F_obs;
};

data::ScanPoint MCIM::scan_point(long itvl, double pos) const
{
    const long g = _data->LG(itvl);
    const long m = _data->SN_to_mk(itvl);
    const double L = _data->M_dst(g, m + 1);
    return {g, m, GenetFunc::r(pos), GenetFunc::r(L - pos)};
}

void MCIM::xA(std::vector<double>& column, long t, long itvl, double pos) const
{
    const data::ScanPoint p = scan_point(itvl, pos);
    _coeff.Get(_data, GenoCoeff::Additive, t, p.lg, p.mk, p.rL, p.rR, column);
}

void MCIM::constr_QTL_mat(long t, long itvl, double pos, Matrix& Q) const
{
    Q.resize(1);
    xA(Q[0], t, itvl, pos);
}

void MCIM::xD(std::vector<double>&, long, long, double) const {}

double MCIM::check_scan_size() const
{
    if (!(g_wk_spd > 0.0) || !std::isfinite(g_wk_spd)) {
        std::ostringstream os;
        os << "Invalid walk speed " << g_wk_spd << " cM of \"_walk_speed\": it must be above 0!";
        throw os.str();
    }
    const long mk = _data->ttl_mk_num();
    double points = 0.0;
    bool any = false;
    for (long sn = 1; sn <= mk; ++sn) {
        if (_data->right_LG_edge(sn)) continue;
        const double L = _data->M_dst(_data->LG(sn), _data->SN_to_mk(sn) + 1);
        if (L > 0.0) {
            any = true;
            points += std::ceil(L / g_wk_spd);
        }
    }
    if (!any)
        throw "The map leaves no scan point: it holds no marker interval of positive length!";
    const double traits = _data->trait_num() > 0 ? static_cast<double>(_data->trait_num()) : 1.0;
    if (points * traits > MaxScanPoints) {
        std::ostringstream os;
        os.precision(3);
        os << "The walk speed " << g_wk_spd << " cM of \"_walk_speed\" asks for about " << points
           << " scan points per trait (" << traits << " trait(s)), more than the "
           << MaxScanPoints << " a genome scan can hold; choose a larger walk speed!";
        throw os.str();
    }
    return points;
}

void MCIM::scan_1D()
{
    // Repeated addition may give one point more than the quotient.
    const std::size_t expect =
        static_cast<std::size_t>(check_scan_size()) + _candi_itvl.size();
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _F_1D.assign(T, {});
    _itvl_1D.assign(T, {});
    _dst_1D.assign(T, {});
    _df1_1D.assign(T, 0.0);
    _df2_1D.assign(T, 0.0);
    if (_permu_times <= 0)
        _P_1D.assign(T, {});
    else
        _max_F_1D.assign(T, std::vector<double>(static_cast<std::size_t>(_permu_times), 0.0));

    // The traits side by side when there are enough of them to fill the
    // threads (each trait's scan writes only its own lists).
    TraitTasks::Run(_trait_num, TraitTasks::SideBySide(_trait_num, true), [&](long t) {
        const std::shared_ptr<const data::PermuLists> kept = _data->PermuSeqs(t, _permu_times);
        const data::PermuLists& lists = *kept;
        _F_1D[t].reserve(expect);
        _itvl_1D[t].reserve(expect);
        _dst_1D[t].reserve(expect);
        if (_permu_times <= 0) _P_1D[t].reserve(expect);
        ScanState state;
        for (long s : _candi_itvl) scan_itvl(t, s, lists, state);
        test_points(t, state);
        _coeff.Forget(t);
        if (_F_1D[t].empty())
            throw "The candidate intervals leave no scan point! MCIM::scan_1D";
    });
}

void MCIM::scan_itvl(long t, long itvl, const std::vector<std::vector<long>>& lists)
{
    if (t < 0 || t >= static_cast<long>(_F_1D.size()))
        throw "The scan lists of the trait are not set up (scan_1D sets them)! MCIM::scan_itvl";
    ScanState state;
    scan_itvl(t, itvl, lists, state);
    test_points(t, state);
}

void MCIM::scan_itvl(long t, long itvl, const std::vector<std::vector<long>>& lists, ScanState& st)
{
    const double L = _data->M_dst(_data->LG(itvl), _data->SN_to_mk(itvl) + 1);
    // An interval of length 0 has no test point and leaves the trait's
    // degrees of freedom as they were.
    if (!(L > 0.0)) return;

    _mk_slct->cofactor_itvl(t, itvl, st.picks);
    if (!st.have_bg || st.picks != st.key) {
        // The points waiting for the background in hand are tested first.
        test_points(t, st);
        Matrix K;
        const bool has = _mk_slct->cofactor_mat(t, itvl, K);
        st.K.swap(K);
        st.test.SetY(_Y[t]);
        st.test.PushBackX(_X[t]);
        if (_env_num > 1) st.test.PushBackX(_U[t]);
        if (has) st.test.PushBackX(st.K);
        if (_permu_times > 0) {
            // The trait's permutation lists are laid out once for all its
            // backgrounds.
            if (!st.have_lists) st.test.SetPermutations(lists);
            st.have_lists = true;
            st.test.PreparePermuF_Test();
        } else {
            st.test.PrepareF_Test();
        }
        st.key = st.picks;
        st.have_bg = true;
    }

    const std::size_t batch = point_batch(_Y[t].size());
    if (st.Qs.size() < batch) {
        st.Qs.resize(batch);
        st.itvl.resize(batch);
        st.dst.resize(batch);
    }
    // The points 0, w, 2w, ... strictly below the length, by repeated
    // addition of the walk speed.
    for (double d = 0.0; d < L; d += g_wk_spd) {
        if (st.pending == batch) test_points(t, st);
        st.itvl[st.pending] = itvl;
        st.dst[st.pending] = d;
        ++st.pending;
    }
}

// Tests the points waiting in the state against its background and appends
// their results in point order.
void MCIM::test_points(long t, ScanState& st)
{
    const std::size_t cnt = st.pending;
    if (cnt == 0) return;
    st.pending = 0;
    // The genotype coefficients of the batch's points, computed together
    // on the worker threads; then each point's block from them.
    st.points.resize(cnt);
    for (std::size_t i = 0; i < cnt; ++i) st.points[i] = scan_point(st.itvl[i], st.dst[i]);
    // The trait's first batch: the first point's block, taken before the
    // batch, tells the store which kinds of coefficient the model's blocks
    // take, so that the batch computes all of them together.
    if (!_coeff.KindsKnown(_data, t)) constr_QTL_mat(t, st.itvl[0], st.dst[0], st.Qs[0]);
    _coeff.Prefetch(_data, t, st.points);
    for (std::size_t i = 0; i < cnt; ++i) constr_QTL_mat(t, st.itvl[i], st.dst[i], st.Qs[i]);
    if (_permu_times > 0) {
        st.test.F_TestMax(st.Qs, cnt, st.F_obs, _max_F_1D[t]);
        for (std::size_t i = 0; i < cnt; ++i) _F_1D[t].push_back(st.F_obs[i]);
    } else {
        for (std::size_t i = 0; i < cnt; ++i) {
            double F = 0.0;
            const double P = st.test.F_Test(st.Qs[i], F, true);
            _P_1D[t].push_back(P);
            _F_1D[t].push_back(F);
        }
    }
    for (std::size_t i = 0; i < cnt; ++i) {
        _itvl_1D[t].push_back(st.itvl[i]);
        _dst_1D[t].push_back(st.dst[i]);
    }
    // The trait's degrees of freedom are those of the last test made; one
    // without degrees of freedom (a degenerate block) does not replace them.
    st.test.ValidDF(_df1_1D[t], _df2_1D[t]);
}

void MCIM::calcu_crt_val_1D()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _crt_P_1D.assign(T, 0.0);
    _crt_F_1D.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        if (!ScanStat::DFValid(_df1_1D[t], _df2_1D[t])) {
            // Every test of the trait was degenerate (F = 0): nothing passes.
            _crt_F_1D[t] = ScanStat::NoThreshold;
            _crt_P_1D[t] = 0.0;
        } else if (_permu_times <= 0) {
            ScanStat::FDRCrtVal(_P_1D[t], _F_1D[t], g_SL_QTL, _df1_1D[t], _df2_1D[t],
                                _crt_P_1D[t], _crt_F_1D[t]);
        } else {
            _crt_F_1D[t] = ScanStat::PermuCrtF(_max_F_1D[t], _permu_times, g_SL_QTL);
            _crt_P_1D[t] = StatFunc::F_prob(_df1_1D[t], _df2_1D[t], _crt_F_1D[t]);
        }
    }
}

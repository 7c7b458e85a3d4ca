// MCIM_I: the partial two-dimensional scan, its critical values, its peaks
// and their support intervals.

#include "mapping/MCIM_I.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <sstream>
#include <string>

#include "foundation/GlobVarb.h"
#include "foundation/StatFunc.h"
#include "mapping/PermuFTest.h"
#include "mapping/ScanFTest.h"
#include "mapping/ScanStat.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

namespace {

// Columns whose products with the permuted responses are computed in one
// pass over them.
constexpr std::size_t kBatchColumns = 96;

// More grid cells than this for one trait would take hundreds of megabytes
// and hours.
constexpr double kMaxCells = 1e7;

// [lo[i], hi[i]] := the window of half-width w around point i of an axis,
// cut at the ends of the run of neighbouring intervals that holds i.
void axis_windows(const MCIM& m, const std::vector<long>& axis, long w, std::vector<long>& lo,
                  std::vector<long>& hi)
{
    const long n = static_cast<long>(axis.size());
    lo.resize(static_cast<std::size_t>(n));
    hi.resize(static_cast<std::size_t>(n));
    long start = 0;
    while (start < n) {
        long end = start;
        while (!m.R_edge(axis, end)) ++end;
        for (long i = start; i <= end; ++i) {
            lo[i] = std::max(i - w, start);
            hi[i] = std::min(i + w, end);
        }
        start = end + 1;
    }
}

// out[k] := the largest in[k'] over lo[k] <= k' <= hi[k], for windows whose
// both ends never move backwards (those of axis_windows): a monotone queue.
void window_max(const double* in, std::size_t stride_in, const std::vector<long>& lo,
                const std::vector<long>& hi, double* out, std::size_t stride_out,
                std::deque<long>& q)
{
    q.clear();
    long next = 0;
    const long n = static_cast<long>(lo.size());
    for (long k = 0; k < n; ++k) {
        if (k > 0 && lo[k] > hi[k - 1]) {   // a new run: nothing carries over
            q.clear();
            next = lo[k];
        }
        for (; next <= hi[k]; ++next) {
            const double v = in[static_cast<std::size_t>(next) * stride_in];
            while (!q.empty() && in[static_cast<std::size_t>(q.back()) * stride_in] <= v)
                q.pop_back();
            q.push_back(next);
        }
        while (q.front() < lo[k]) q.pop_front();
        out[static_cast<std::size_t>(k) * stride_out] =
            in[static_cast<std::size_t>(q.front()) * stride_in];
    }
}

}  // namespace

// The state of one trait's scan, kept from interval pair to interval pair:
// the background is fitted again only when the cofactor block changes, and
// the coefficient columns of an axis point are computed once.
struct MCIM_I::PairScan {
    std::vector<Matrix> qtl;     // the QTL blocks of the background
    bool have = false;           // a background is prepared
    Matrix K;                    // the cofactor block of the prepared background
    ScanFTest test;              // without permutation (points into the blocks above)
    PermuFTest ptest;            // with permutation
    // Coefficient columns of the axis points, filled when first needed.
    std::vector<std::vector<double>> xA_row, xD_row, xA_col, xD_col;
    std::vector<char> row_ready, col_ready;
    // Work space of a batch of cells.
    std::vector<Matrix> Q;
    std::vector<long> cell_i, cell_j;
    std::vector<const double*> cols, bprods;
    std::vector<Matrix> QtQs;                       // per cell of a batch its cross-products
    std::vector<PermuFTest::Block> blocks;
    std::vector<PermuFTest::BlockResult> results;
    std::vector<double> prods;
};

void MCIM_I::begin_scan(long t, PairScan& state) const
{
    qtl_blocks(t, state.qtl);
    const std::size_t rows = _itvl_2D[t][0].size(), cols = _itvl_2D[t][1].size();
    state.xA_row.resize(rows);
    state.xD_row.resize(rows);
    state.row_ready.assign(rows, 0);
    state.xA_col.resize(cols);
    state.xD_col.resize(cols);
    state.col_ready.assign(cols, 0);
}

void MCIM_I::scan_2D()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _F_2D.assign(T, {});
    _itvl_2D.assign(T, {});
    _dst_2D.assign(T, {});
    _df1_2D.assign(T, 0.0);
    _df2_2D.assign(T, 0.0);
    if (_permu_times < 1) {
        _P_2D.assign(T, {});
        _max_F_2D.assign(T, {});
    } else {
        _P_2D.assign(T, {});
        _max_F_2D.assign(T, std::vector<double>(static_cast<std::size_t>(_permu_times), 0.0));
    }
    _itvl_pair_2D.resize(T);
    for (auto& pairs : _itvl_pair_2D) pairs.resize(2);

    std::vector<long> rows, cols;
    for (long t = 0; t < _trait_num; ++t) {
        const std::vector<long>& first = _itvl_pair_2D[t][0];
        if (first.empty()) continue;
        if (_itvl_pair_2D[t][1].size() != first.size())
            throw "The lists of candidate interval pairs differ in length! MCIM_I::scan_2D";
        const std::shared_ptr<const data::PermuLists> kept = _data->PermuSeqs(t, _permu_times);
        const data::PermuLists& lists = *kept;
        init_F_2D(t);
        PairScan state;
        begin_scan(t, state);
        long k = 0;
        const long n = static_cast<long>(first.size());
        while (k < n) {
            get_scan_buf_2D(t, k, rows, cols);
            for (long r : rows)
                for (long c : cols)
                    if (c - r > 1) scan_itvl_pair(t, r, c, lists, state);
        }
    }
}

void MCIM_I::init_F_2D(long t)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    if (t < 0 || t >= _trait_num || _itvl_pair_2D.size() != T)
        throw "The candidate interval pairs of the trait are not set! MCIM_I::init_F_2D";
    if (!(g_wk_spd > 0.0) || !std::isfinite(g_wk_spd)) {
        std::ostringstream os;
        os << "Invalid walk speed " << g_wk_spd << " cM of \"_walk_speed\": it must be above 0!";
        throw os.str();
    }
    if (_itvl_2D.size() < T) _itvl_2D.resize(T);
    if (_dst_2D.size() < T) _dst_2D.resize(T);
    if (_F_2D.size() < T) _F_2D.resize(T);
    _itvl_2D[t].assign(2, {});
    _dst_2D[t].assign(2, {});
    std::vector<long> axes[2];
    double points[2] = {0.0, 0.0};
    for (int axis = 0; axis < 2; ++axis) {
        std::vector<long>& s = axes[axis];
        s = _itvl_pair_2D[t][axis];
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        for (long itvl : s) {
            const double L = _data->M_dst(_data->LG(itvl), _data->SN_to_mk(itvl) + 1);
            if (L > 0.0) points[axis] += std::ceil(L / g_wk_spd) + 1.0;
        }
    }
    if (points[0] > kMaxCells || points[1] > kMaxCells || points[0] * points[1] > kMaxCells) {
        std::ostringstream os;
        os.precision(3);
        os << "The two-dimensional scan of trait \"" << _data->trait_name(t) << "\" would hold about "
           << points[0] << " x " << points[1] << " grid cells at the walk speed " << g_wk_spd
           << " cM of \"_walk_speed\", more than the " << kMaxCells
           << " a scan can hold; choose a larger walk speed!";
        throw os.str();
    }
    // The points of an interval: 0, w, 2w, ... strictly below its length, by
    // repeated addition.  They are made here once; the scan takes them from
    // the axis.
    for (int axis = 0; axis < 2; ++axis)
        for (long itvl : axes[axis]) {
            const double L = _data->M_dst(_data->LG(itvl), _data->SN_to_mk(itvl) + 1);
            for (double d = 0.0; d < L; d += g_wk_spd) {
                _itvl_2D[t][axis].push_back(itvl);
                _dst_2D[t][axis].push_back(d);
            }
        }
    _F_2D[t].assign(_itvl_2D[t][0].size(), std::vector<double>(_itvl_2D[t][1].size(), 0.0));
}

void MCIM_I::get_scan_buf_2D(long t, long& k, std::vector<long>& rows,
                             std::vector<long>& cols) const
{
    const std::vector<long>& first = _itvl_pair_2D[t][0];
    const std::vector<long>& second = _itvl_pair_2D[t][1];
    const long n = static_cast<long>(first.size());
    rows.clear();
    cols.clear();
    if (k < 0 || k >= n) throw "No candidate pair left to scan! MCIM_I::get_scan_buf_2D";
    rows.push_back(first[k]);
    cols.push_back(second[k]);
    ++k;
    while (k < n && first[k] - rows.back() <= 1) {
        rows.push_back(first[k]);
        cols.push_back(second[k]);
        ++k;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::sort(cols.begin(), cols.end());
    cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
}

void MCIM_I::scan_itvl_pair(long t, long s1, long s2, const std::vector<std::vector<long>>& lists)
{
    if (t < 0 || t >= static_cast<long>(_itvl_2D.size()) || _itvl_2D[t].size() != 2 ||
        t >= static_cast<long>(_df1_2D.size()))
        throw "The grid of the trait is not set up (scan_2D sets it)! MCIM_I::scan_itvl_pair";
    PairScan state;
    begin_scan(t, state);
    scan_itvl_pair(t, s1, s2, lists, state);
}

void MCIM_I::scan_itvl_pair(long t, long s1, long s2, const std::vector<std::vector<long>>& lists,
                            PairScan& st)
{
    const std::vector<long>& RI = _itvl_2D[t][0];
    const std::vector<long>& CI = _itvl_2D[t][1];
    const std::vector<double>& RD = _dst_2D[t][0];
    const std::vector<double>& CD = _dst_2D[t][1];
    // The points of the two intervals are the runs of the axes (ascending by
    // interval) that init_F_2D made.
    const std::size_t i0 = static_cast<std::size_t>(std::lower_bound(RI.begin(), RI.end(), s1) - RI.begin());
    const std::size_t i1 = static_cast<std::size_t>(std::upper_bound(RI.begin(), RI.end(), s1) - RI.begin());
    const std::size_t j0 = static_cast<std::size_t>(std::lower_bound(CI.begin(), CI.end(), s2) - CI.begin());
    const std::size_t j1 = static_cast<std::size_t>(std::upper_bound(CI.begin(), CI.end(), s2) - CI.begin());
    // A pair without a point (an interval of length 0, or not on the axis)
    // tests nothing and leaves the degrees of freedom as they were.
    if (i0 == i1 || j0 == j1) return;
    const bool permu = _permu_times > 0;
    const long n = _obs_num[t];

    // The background: mean, environments, QTL and the cofactor pairs.
    Matrix K;
    _mk_slct->cofactor_mat(t, s1, s2, K);
    if (!st.have || K != st.K) {
        st.K.swap(K);
        if (permu) {
            std::vector<const Matrix*> bg;
            bg.push_back(&_X[t]);
            if (_env_num > 1) bg.push_back(&_U[t]);
            for (const Matrix& m : st.qtl) bg.push_back(&m);
            bg.push_back(&st.K);
            st.ptest.Prepare(_Y[t], bg, lists);
        } else {
            st.test.SetY(_Y[t]);
            st.test.PushBackX(_X[t]);
            if (_env_num > 1) st.test.PushBackX(_U[t]);
            for (const Matrix& m : st.qtl) st.test.PushBackX(m);
            st.test.PushBackX(st.K);
            st.test.SetSchurRoute(true);   // F to rounding, the Schur-complement road
            st.test.PrepareF_Test();
        }
        st.have = true;
    }

    for (std::size_t i = i0; i < i1; ++i)
        if (!st.row_ready[i]) {
            xA(st.xA_row[i], t, RI[i], RD[i]);
            st.xD_row[i].clear();
            xD(st.xD_row[i], t, RI[i], RD[i]);
            st.row_ready[i] = 1;
        }
    for (std::size_t j = j0; j < j1; ++j)
        if (!st.col_ready[j]) {
            xA(st.xA_col[j], t, CI[j], CD[j]);
            st.xD_col[j].clear();
            xD(st.xD_col[j], t, CI[j], CD[j]);
            st.col_ready[j] = 1;
        }

    Matrix& F2 = _F_2D[t];
    double df1 = 0.0, df2 = 0.0;
    if (!permu) {
        if (st.Q.empty()) st.Q.resize(1);
        for (std::size_t i = i0; i < i1; ++i)
            for (std::size_t j = j0; j < j1; ++j) {
                constr_epi_mat(t, st.xA_row[i], st.xD_row[i], st.xA_col[j], st.xD_col[j], st.Q[0]);
                const double P = st.test.F_Test(st.Q[0], F2[i][j], true);
                _P_2D[t].push_back(P);
                st.test.DF(df1, df2);
                if (ScanStat::DFValid(df1, df2)) {
                    _df1_2D[t] = df1;
                    _df2_2D[t] = df2;
                }
            }
        return;
    }

    // With permutation the cells go to the test in batches: the products of
    // all their columns with the responses in one pass, then the F of each.
    const std::size_t stride = st.ptest.Stride();
    std::vector<double>& max_F = _max_F_2D[t];
    std::size_t cells = 0, ncols = 0;
    auto flush = [&]() {
        if (cells == 0) return;
        st.cols.clear();
        for (std::size_t b = 0; b < cells; ++b)
            for (const auto& c : st.Q[b]) st.cols.push_back(c.data());
        if (st.prods.size() < ncols * stride) st.prods.resize(ncols * stride);
        st.ptest.Products(st.cols.data(), ncols, st.prods.data());
        // The pointers to each cell's columns and products, then the
        // cross-products and the maxima of the whole batch at once.
        if (st.QtQs.size() < cells) st.QtQs.resize(cells);
        st.bprods.resize(ncols);
        st.blocks.resize(cells);
        st.results.resize(cells);
        std::size_t col0 = 0;
        for (std::size_t b = 0; b < cells; ++b) {
            const std::size_t k = st.Q[b].size();
            for (std::size_t l = 0; l < k; ++l)
                st.bprods[col0 + l] = st.prods.data() + (col0 + l) * stride;
            st.blocks[b] = {st.bprods.data() + col0, k, &st.QtQs[b], st.cols.data() + col0, n};
            col0 += k;
        }
        st.ptest.BlocksMaxF(st.blocks.data(), cells, st.results.data(), max_F);
        for (std::size_t b = 0; b < cells; ++b) {
            const PermuFTest::BlockResult& res = st.results[b];
            F2[st.cell_i[b]][st.cell_j[b]] = res.F0;
            if (res.made && ScanStat::DFValid(res.df_x, res.df_e)) {
                _df1_2D[t] = res.df_x;
                _df2_2D[t] = res.df_e;
            }
        }
        cells = 0;
        ncols = 0;
    };
    for (std::size_t i = i0; i < i1; ++i)
        for (std::size_t j = j0; j < j1; ++j) {
            if (st.Q.size() <= cells) {
                st.Q.resize(cells + 1);
                st.cell_i.resize(cells + 1);
                st.cell_j.resize(cells + 1);
            }
            Matrix& Q = st.Q[cells];
            constr_epi_mat(t, st.xA_row[i], st.xD_row[i], st.xA_col[j], st.xD_col[j], Q);
            if (Q.empty()) throw "An empty block can not be tested! MCIM_I::scan_itvl_pair";
            for (const auto& c : Q)
                if (static_cast<long>(c.size()) < n)
                    throw "A pair design column is shorter than the trait! MCIM_I::scan_itvl_pair";
            st.cell_i[cells] = static_cast<long>(i);
            st.cell_j[cells] = static_cast<long>(j);
            ++cells;
            ncols += Q.size();
            if (ncols >= kBatchColumns) flush();
        }
    flush();
}

void MCIM_I::calcu_crt_val_2D()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _crt_P_2D.assign(T, 0.0);
    _crt_F_2D.assign(T, 0.0);
    std::vector<long> rows, cols;
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_itvl_pair_2D.size()) || _itvl_pair_2D[t].empty() ||
            _itvl_pair_2D[t][0].empty())
            continue;
        if (!ScanStat::DFValid(_df1_2D[t], _df2_2D[t])) {
            // No cell could be tested (no point, or every test degenerate):
            // nothing passes.
            _crt_F_2D[t] = ScanStat::NoThreshold;
            _crt_P_2D[t] = 0.0;
        } else if (_permu_times <= 0) {
            // The F values in scan order, parallel to the P values.
            std::vector<double> F;
            F.reserve(_P_2D[t].size());
            const std::vector<long>& RI = _itvl_2D[t][0];
            const std::vector<long>& CI = _itvl_2D[t][1];
            long k = 0;
            const long n = static_cast<long>(_itvl_pair_2D[t][0].size());
            while (k < n) {
                get_scan_buf_2D(t, k, rows, cols);
                for (long r : rows)
                    for (long c : cols) {
                        if (c - r <= 1) continue;
                        const auto i0 = std::lower_bound(RI.begin(), RI.end(), r) - RI.begin();
                        const auto i1 = std::upper_bound(RI.begin(), RI.end(), r) - RI.begin();
                        const auto j0 = std::lower_bound(CI.begin(), CI.end(), c) - CI.begin();
                        const auto j1 = std::upper_bound(CI.begin(), CI.end(), c) - CI.begin();
                        if (i0 == i1 || j0 == j1) continue;
                        for (auto i = i0; i < i1; ++i)
                            for (auto j = j0; j < j1; ++j) F.push_back(_F_2D[t][i][j]);
                    }
            }
            ScanStat::FDRCrtVal(_P_2D[t], F, g_SL_QTL, _df1_2D[t], _df2_2D[t], _crt_P_2D[t],
                                _crt_F_2D[t]);
        } else {
            _crt_F_2D[t] = ScanStat::PermuCrtF(_max_F_2D[t], _permu_times, g_SL_QTL);
            _crt_P_2D[t] = StatFunc::F_prob(_df1_2D[t], _df2_2D[t], _crt_F_2D[t]);
        }
    }
}

void MCIM_I::flt_scan_rst_2D(std::vector<std::vector<std::vector<long>>>& idx,
                             std::vector<std::vector<std::vector<long>>>& itvl,
                             std::vector<std::vector<std::vector<double>>>& dst,
                             bool use_threshold)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    idx.assign(T, std::vector<std::vector<long>>(2));
    itvl.assign(T, std::vector<std::vector<long>>(2));
    dst.assign(T, std::vector<std::vector<double>>(2));
    if (use_threshold && _crt_F_2D.size() < T)
        throw "The critical values of the two-dimensional scan are not set (calcu_crt_val_2D "
              "sets them)! MCIM_I::flt_scan_rst_2D";
    const double ratio = g_flt_wnd / g_wk_spd;
    std::vector<long> rlo, rhi, clo, chi;
    std::vector<double> H, V;
    std::deque<long> q;
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_itvl_pair_2D.size()) || _itvl_pair_2D[t].empty() ||
            _itvl_pair_2D[t][0].empty() || t >= static_cast<long>(_itvl_2D.size()) ||
            _itvl_2D[t].size() != 2)
            continue;
        const Matrix& F = _F_2D[t];
        const std::vector<long>& RI = _itvl_2D[t][0];
        const std::vector<long>& CI = _itvl_2D[t][1];
        const std::size_t R = RI.size(), C = CI.size();
        if (R == 0 || C == 0) continue;
        // A window never reaches past a run of the axis, so a half-width
        // beyond the number of points is the same as that number.
        const double most = static_cast<double>(std::max(R, C));
        const long w = !(ratio < most) ? static_cast<long>(most)
                       : ratio > 0.0   ? static_cast<long>(ratio)
                                       : 0;
        axis_windows(*this, RI, w, rlo, rhi);
        axis_windows(*this, CI, w, clo, chi);
        // The largest F of every window, in two sweeps: along the columns of
        // every row, then along the rows of every column.
        H.resize(R * C);
        V.resize(R * C);
        for (std::size_t r = 0; r < R; ++r) window_max(F[r].data(), 1, clo, chi, &H[r * C], 1, q);
        for (std::size_t c = 0; c < C; ++c) window_max(&H[c], C, rlo, rhi, &V[c], C, q);
        for (std::size_t i = 0; i < R; ++i)
            for (std::size_t k = 0; k < C; ++k) {
                const double f = F[i][k];
                if (use_threshold && f < _crt_F_2D[t]) continue;
                const bool alone = rlo[i] == rhi[i] && clo[k] == chi[k];
                if (!alone && !(V[i * C + k] <= f && f >= 1.0)) continue;
                idx[t][0].push_back(static_cast<long>(i));
                idx[t][1].push_back(static_cast<long>(k));
                itvl[t][0].push_back(RI[i]);
                itvl[t][1].push_back(CI[k]);
                dst[t][0].push_back(_dst_2D[t][0][i]);
                dst[t][1].push_back(_dst_2D[t][1][k]);
            }
    }
}

void MCIM_I::calcu_epi_CI()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _epi_CI.assign(T, std::vector<std::vector<double>>(4));
    const double drop = static_cast<double>(g_drop_off);
    for (long t = 0; t < _trait_num; ++t) {
        if (t >= static_cast<long>(_epi_idx.size()) || _epi_idx[t].size() < 2) continue;
        const std::vector<long>& I = _epi_idx[t][0];
        const std::vector<long>& K = _epi_idx[t][1];
        if (I.empty()) continue;
        const Matrix& F = _F_2D[t];
        const std::vector<long>& RI = _itvl_2D[t][0];
        const std::vector<long>& CI = _itvl_2D[t][1];
        const std::vector<double>& RD = _dst_2D[t][0];
        const std::vector<double>& CD = _dst_2D[t][1];
        const double df1 = _df1_2D[t], df2 = _df2_2D[t];
        for (std::size_t p = 0; p < I.size(); ++p) {
            const long i = I[p], k = K[p];
            const double f0 = F[i][k];
            // Each locus along its own axis with the other held at the peak,
            // to the first point whose P value exceeds g_drop_off times the
            // peak's (that point included), or to the edge of the run.
            long j = i;
            while (!L_edge(RI, j)) {
                --j;
                if (ScanStat::DropExceeds(df1, df2, F[j][k], f0, drop)) break;
            }
            _epi_CI[t][0].push_back(_data->M0_M_dst(RI[j]) + RD[j]);
            j = i;
            while (!R_edge(RI, j)) {
                ++j;
                if (ScanStat::DropExceeds(df1, df2, F[j][k], f0, drop)) break;
            }
            _epi_CI[t][1].push_back(_data->M0_M_dst(RI[j]) + RD[j]);
            j = k;
            while (!L_edge(CI, j)) {
                --j;
                if (ScanStat::DropExceeds(df1, df2, F[i][j], f0, drop)) break;
            }
            _epi_CI[t][2].push_back(_data->M0_M_dst(CI[j]) + CD[j]);
            j = k;
            while (!R_edge(CI, j)) {
                ++j;
                if (ScanStat::DropExceeds(df1, df2, F[i][j], f0, drop)) break;
            }
            _epi_CI[t][3].push_back(_data->M0_M_dst(CI[j]) + CD[j]);
        }
    }
    for (auto& trait : _epi_idx)
        for (auto& v : trait) v.clear();
}

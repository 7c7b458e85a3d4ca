// Peaks of the one-dimensional profile, stepwise QTL selection, support
// intervals and removal of overlapping QTL.

#include "mapping/MCIM.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

#include "foundation/GlobVarb.h"
#include "mapping/ScanStat.h"
#include "mixed_model/Hend3_ST.h"
#include "population/data.h"

bool MCIM::L_edge(const std::vector<long>& itvl, long j) const
{
    if (j <= 0) return true;
    return std::labs(itvl[j] - itvl[j - 1]) >= 2;
}

bool MCIM::R_edge(const std::vector<long>& itvl, long j) const
{
    if (j >= static_cast<long>(itvl.size()) - 1) return true;
    return std::labs(itvl[j + 1] - itvl[j]) >= 2;
}

void MCIM::flt_scan_rst_1D(std::vector<std::vector<long>>& idx,
                           std::vector<std::vector<long>>& itvl,
                           std::vector<std::vector<double>>& dst, bool use_threshold)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    idx.assign(T, {});
    itvl.assign(T, {});
    dst.assign(T, {});
    // Half-width of the window in scan points.  A window never reaches past
    // the run of points of one chromosome, so a width beyond the number of
    // points is the same as that number.
    const double ratio = g_flt_wnd / g_wk_spd;

    for (long t = 0; t < _trait_num; ++t) {
        const std::vector<double>& F = _F_1D[t];
        const std::vector<long>& I = _itvl_1D[t];
        const long n = static_cast<long>(F.size());
        const long w = !(ratio < static_cast<double>(n)) ? n
                       : ratio > 0.0                   ? static_cast<long>(ratio)
                                                       : 0;

        // The window of point k is [max(k - w, run start), min(k + w, run
        // end)], the run being the points between two chromosome edges: the
        // first left edge met going down from k, the first right edge going
        // up.  Within a run both ends move forward with k, so the largest F of
        // the window comes from a monotone queue.
        long run_start = 0;
        while (run_start < n) {
            long run_end = run_start;
            while (!R_edge(I, run_end)) ++run_end;
            std::deque<long> q;   // indexes of the window, F decreasing
            long next = run_start;
            for (long k = run_start; k <= run_end; ++k) {
                const long lo = std::max(k - w, run_start);
                const long hi = std::min(k + w, run_end);
                for (; next <= hi; ++next) {
                    while (!q.empty() && F[q.back()] <= F[next]) q.pop_back();
                    q.push_back(next);
                }
                while (q.front() < lo) q.pop_front();
                if (use_threshold && F[k] < _crt_F_1D[t]) continue;
                bool peak;
                if (hi == lo)
                    peak = true;   // the window holds k alone
                else
                    peak = !(F[q.front()] > F[k]) && F[k] >= 1.0;
                if (!peak) continue;
                idx[t].push_back(k);
                itvl[t].push_back(I[k]);
                dst[t].push_back(_dst_1D[t][k]);
            }
            run_start = run_end + 1;
        }
    }
}

void MCIM::slct_QTL()
{
    _QTL_mat.assign(static_cast<std::size_t>(_trait_num), {});
    for (long t = 0; t < _trait_num; ++t) {
        const std::size_t np = _QTL_idx[t].size();
        if (np < 2) continue;
        std::unique_ptr<Hend3_ST> obj(init_Hend3(t, 0));
        _QTL_mat[t].resize(np);
        for (std::size_t k = 0; k < np; ++k)
            constr_QTL_mat(t, _QTL_itvl[t][k], _QTL_dst[t][k], _QTL_mat[t][k]);
        const std::vector<long> kept =
            obj->ModelSlct(_QTL_mat[t], g_SL_QTL, g_SL_QTL, 2, true);
        for (long k = static_cast<long>(np) - 1; k >= 0; --k) {
            if (std::find(kept.begin(), kept.end(), k) != kept.end()) continue;
            _QTL_mat[t].erase(_QTL_mat[t].begin() + k);
            _QTL_idx[t].erase(_QTL_idx[t].begin() + k);
            _QTL_itvl[t].erase(_QTL_itvl[t].begin() + k);
            _QTL_dst[t].erase(_QTL_dst[t].begin() + k);
        }
    }
}

void MCIM::calcu_QTL_CI()
{
    _QTL_CI.resize(static_cast<std::size_t>(_trait_num), Matrix(2));
    const double drop = static_cast<double>(g_drop_off);
    for (long t = 0; t < _trait_num; ++t) {
        Matrix& CI = _QTL_CI[t];
        CI.resize(2);
        const std::vector<double>& F = _F_1D[t];
        const std::vector<long>& I = _itvl_1D[t];
        const std::vector<double>& D = _dst_1D[t];
        const double df1 = _df1_1D[t];
        const double df2 = _df2_1D[t];
        for (long p : _QTL_idx[t]) {
            // The bound lies on the first point outward from the peak whose P
            // value exceeds g_drop_off times the peak's, or on the edge.
            long j = p;
            while (!L_edge(I, j)) {
                --j;
                if (ScanStat::DropExceeds(df1, df2, F[j], F[p], drop)) break;
            }
            CI[0].push_back(_data->M0_M_dst(I[j]) + D[j]);
            j = p;
            while (!R_edge(I, j)) {
                ++j;
                if (ScanStat::DropExceeds(df1, df2, F[j], F[p], drop)) break;
            }
            CI[1].push_back(_data->M0_M_dst(I[j]) + D[j]);
        }
    }
}

void MCIM::AdjQTLPos()
{
    for (long t = 0; t < _trait_num; ++t) {
        std::size_t j = 0;
        while (j < _QTL_idx[t].size()) {
            bool j_removed = false;
            std::size_t k = j + 1;
            while (k < _QTL_idx[t].size()) {
                if (_data->LG(_QTL_itvl[t][k]) != _data->LG(_QTL_itvl[t][j])) {
                    ++k;
                    continue;
                }
                const double Lj = _QTL_CI[t][0][j], Rj = _QTL_CI[t][1][j];
                const double Lk = _QTL_CI[t][0][k], Rk = _QTL_CI[t][1][k];
                const bool overlap = (Lj >= Lk && Lj <= Rk) || (Rj >= Lk && Rj <= Rk) ||
                                     (Lk >= Lj && Lk <= Rj) || (Rk >= Lj && Rk <= Rj);
                if (!overlap) {
                    ++k;
                    continue;
                }
                if (_F_1D[t][_QTL_idx[t][j]] > _F_1D[t][_QTL_idx[t][k]]) {
                    // QTL k goes; the next one moves into position k.
                    RemoveQTL(t, static_cast<long>(k));
                } else {
                    // QTL j goes; start again at j, now the next QTL.
                    RemoveQTL(t, static_cast<long>(j));
                    j_removed = true;
                    break;
                }
            }
            if (!j_removed) ++j;
        }
    }
}

void MCIM::RemoveQTL(long t, long k)
{
    const std::size_t i = static_cast<std::size_t>(k);
    if (i >= _QTL_idx[t].size()) throw "No such QTL to remove! MCIM::RemoveQTL";
    _QTL_idx[t].erase(_QTL_idx[t].begin() + k);
    _QTL_itvl[t].erase(_QTL_itvl[t].begin() + k);
    _QTL_dst[t].erase(_QTL_dst[t].begin() + k);
    if (t < static_cast<long>(_QTL_CI.size())) {
        for (auto& bound : _QTL_CI[t])
            if (i < bound.size()) bound.erase(bound.begin() + k);
    }
    // A trait with a single peak has no design blocks.
    if (t < static_cast<long>(_QTL_mat.size()) && i < _QTL_mat[t].size())
        _QTL_mat[t].erase(_QTL_mat[t].begin() + k);
}

// MCIM_I: the pairs among the one-dimensional QTL, the merged pair list, its
// stepwise reduction and the moves of pair loci.

#include "mapping/MCIM_I.h"

#include <algorithm>
#include <memory>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "mixed_model/Hend3_ST.h"
#include "population/data.h"

namespace {

// [L1, R1] and [L2, R2] share a point (bounds included).
bool overlap(double L1, double R1, double L2, double R2)
{
    // Each end is tested against the other interval, so containment in either direction counts:
    // for [0, 10] and [3, 5] the first two tests fail and the third holds.
    return (L2 <= L1 && L1 <= R2) || (L2 <= R1 && R1 <= R2) || (L1 <= L2 && L2 <= R1) ||
           (L1 <= R2 && R2 <= R1);
}

// Resizing keeps the entries already present, so MergeEpi can apply this to filled lists and only
// the lacking traits or parts are added, empty.
template <class T>
void shape(std::vector<std::vector<std::vector<T>>>& lists, std::size_t traits, std::size_t parts)
{
    lists.resize(traits);
    for (auto& l : lists) l.resize(parts);
}

}  // namespace

// Offers all pairs of a trait's QTL to one stepwise selection and stores the kept ones in parallel
// lists: entry p of each _mim list belongs to the same pair. In _mim_CI, parts 0 and 1 bound the
// first locus, parts 2 and 3 the second.
void MCIM_I::MIM()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _mim_itvl.assign(T, std::vector<std::vector<long>>(2));
    _mim_dst.assign(T, std::vector<std::vector<double>>(2));
    _mim_CI.assign(T, std::vector<std::vector<double>>(4));
    for (long t = 0; t < _trait_num; ++t) {
        const std::vector<long>& QI = _QTL_itvl[t];
        const std::vector<double>& QD = _QTL_dst[t];
        const long n = static_cast<long>(QI.size());
        if (n < 2) continue;
        std::unique_ptr<Hend3_ST> obj(qtl_background(t));
        // The coefficient columns of every QTL, then the design of every
        // candidate pair (i, k), i < k, in this order.
        std::vector<std::vector<double>> A(static_cast<std::size_t>(n)), D(static_cast<std::size_t>(n));
        // Computed once per QTL, because each QTL's columns enter n - 1 pairs.
        for (long q = 0; q < n; ++q) {
            xA(A[q], t, QI[q], QD[q]);
            xD(D[q], t, QI[q], QD[q]);
        }
        std::vector<Matrix> cands;
        std::vector<std::pair<long, long>> which;
        cands.reserve(static_cast<std::size_t>(n * (n - 1) / 2));
        for (long i = 0; i < n; ++i)
            for (long k = i + 1; k < n; ++k) {
                cands.emplace_back();
                constr_epi_mat(t, A[i], D[i], A[k], D[k], cands.back());
                // Maps a candidate's index back to its QTL; for n = 3, candidates 0, 1, 2 are (0,
                // 1), (0, 2), (1, 2).
                which.emplace_back(i, k);
            }
        const std::vector<long> kept = obj->ModelSlct(cands, g_SL_QTL, g_SL_QTL, 2, true);
        // Walking the candidates instead of kept stores the pairs in candidate order, whatever
        // order the selection returns.
        for (std::size_t c = 0; c < cands.size(); ++c) {
            if (std::find(kept.begin(), kept.end(), static_cast<long>(c)) == kept.end()) continue;
            const long i = which[c].first, k = which[c].second;
            _mim_itvl[t][0].push_back(QI[i]);
            _mim_itvl[t][1].push_back(QI[k]);
            _mim_dst[t][0].push_back(QD[i]);
            _mim_dst[t][1].push_back(QD[k]);
            _mim_CI[t][0].push_back(_QTL_CI[t][0][i]);
            _mim_CI[t][1].push_back(_QTL_CI[t][1][i]);
            _mim_CI[t][2].push_back(_QTL_CI[t][0][k]);
            _mim_CI[t][3].push_back(_QTL_CI[t][1][k]);
        }
    }
}

// Puts the pairs found by MIM in front of those of the two-dimensional scan, so MIM must have run
// before. With 2 MIM pairs and 3 scan pairs, the former get indices 0 and 1, the latter 2 to 4.
// The order matters later: where both sources hold the same pair, AdjEpiPos drops the earlier
// copy, that of MIM.
void MCIM_I::MergeEpi()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    if (!g_2D_scan) {
        // Without the two-dimensional scan the pair lists were never made.
        _epi_itvl.assign(T, std::vector<std::vector<long>>(2));
        _epi_dst.assign(T, std::vector<std::vector<double>>(2));
        _epi_CI.assign(T, std::vector<std::vector<double>>(4));
    }
    shape(_epi_itvl, T, 2);
    shape(_epi_dst, T, 2);
    shape(_epi_CI, T, 4);
    shape(_mim_itvl, T, 2);
    shape(_mim_dst, T, 2);
    shape(_mim_CI, T, 4);
    for (long t = 0; t < _trait_num; ++t) {
        for (int k = 0; k < 2; ++k) {
            _epi_itvl[t][k].insert(_epi_itvl[t][k].begin(), _mim_itvl[t][k].begin(),
                                   _mim_itvl[t][k].end());
            _epi_dst[t][k].insert(_epi_dst[t][k].begin(), _mim_dst[t][k].begin(),
                                  _mim_dst[t][k].end());
        }
        for (int k = 0; k < 4; ++k)
            _epi_CI[t][k].insert(_epi_CI[t][k].begin(), _mim_CI[t][k].begin(), _mim_CI[t][k].end());
    }
}

// Erases entry p from all eight lists of the trait, which keeps them parallel. p must be a valid
// index. Later pairs move down by one, so a caller looping forward must not advance after a
// removal.
void MCIM_I::remove_pair(long t, long p)
{
    for (auto& v : _epi_itvl[t]) v.erase(v.begin() + p);
    for (auto& v : _epi_dst[t]) v.erase(v.begin() + p);
    for (auto& v : _epi_CI[t]) v.erase(v.begin() + p);
}

void MCIM_I::slct_epi()
{
    for (long t = 0; t < _trait_num; ++t) {
        const long n = static_cast<long>(_epi_itvl[t][0].size());
        // A lone pair stays without being tested here.
        if (n < 2) continue;
        std::unique_ptr<Hend3_ST> obj(qtl_background(t));
        std::vector<Matrix> blocks(static_cast<std::size_t>(n));
        for (long p = 0; p < n; ++p)
            epi_block(t, _epi_itvl[t][0][p], _epi_dst[t][0][p], _epi_itvl[t][1][p],
                      _epi_dst[t][1][p], blocks[p]);
        const std::vector<long> kept = obj->ModelSlct(blocks, g_SL_QTL, g_SL_QTL, 2, true);
        // Backward, so that a removal does not shift pairs still to be checked: with n = 4 and
        // kept = {0, 2}, pair 3 goes first, then pair 1.
        for (long p = n - 1; p >= 0; --p)
            if (std::find(kept.begin(), kept.end(), p) == kept.end()) remove_pair(t, p);
    }
}

void MCIM_I::AdjEpiPos()
{
    for (long t = 0; t < _trait_num; ++t) {
        std::vector<std::vector<long>>& I = _epi_itvl[t];
        std::vector<std::vector<double>>& D = _epi_dst[t];
        std::vector<std::vector<double>>& C = _epi_CI[t];
        long p = 0;
        while (p < static_cast<long>(I[0].size())) {
            for (int side = 0; side < 2; ++side) {
                // The locus is moved in local copies and written back afterwards, since
                // AdjEpiPosByEpi reads these same lists. Pairs handled later therefore see the
                // positions already moved.
                long s = I[side][p];
                double d = D[side][p];
                double L = C[2 * side][p], R = C[2 * side + 1][p];
                // A QTL takes precedence; other pairs are consulted only when no QTL interval
                // overlaps.
                if (!AdjEpiPosByMQTL(t, s, d, L, R) && I[0].size() > 1)
                    AdjEpiPosByEpi(t, s, d, L, R, p);
                I[side][p] = s;
                D[side][p] = d;
                C[2 * side][p] = L;
                C[2 * side + 1][p] = R;
            }
            // Both loci on one point: the pair's product column would repeat
            // a single locus' own columns, so the pair goes.
            if (I[0][p] == I[1][p] && CommFunc::FloatEqual(D[0][p], D[1][p]))
                remove_pair(t, p);
            else
                ++p;
        }
        if (I[0].size() < 2) continue;
        // Duplicates: the same two loci, also in mirrored order; the earlier
        // of two duplicates goes.
        long i = 0;
        while (i < static_cast<long>(I[0].size()) - 1) {
            bool dup = false;
            // One later match is enough. Of three equal pairs the first two are removed in turn
            // and the last remains.
            for (long j = i + 1; j < static_cast<long>(I[0].size()) && !dup; ++j) {
                const bool same = I[0][j] == I[0][i] && I[1][j] == I[1][i] &&
                                  CommFunc::FloatEqual(D[0][j], D[0][i]) &&
                                  CommFunc::FloatEqual(D[1][j], D[1][i]);
                const bool mirrored = I[0][j] == I[1][i] && I[1][j] == I[0][i] &&
                                      CommFunc::FloatEqual(D[0][j], D[1][i]) &&
                                      CommFunc::FloatEqual(D[1][j], D[0][i]);
                dup = same || mirrored;
            }
            if (dup)
                remove_pair(t, i);
            else
                ++i;
        }
    }
}

// Moves the locus onto the first QTL in list order with the same LG and an overlapping interval,
// taking over its position and bounds; neither distance nor width is compared. On false the
// arguments are unchanged.
bool MCIM_I::AdjEpiPosByMQTL(long t, long& s, double& d, double& L, double& R)
{
    const long g = _data->LG(s);
    for (std::size_t q = 0; q < _QTL_itvl[t].size(); ++q) {
        if (_data->LG(_QTL_itvl[t][q]) != g) continue;
        const double QL = _QTL_CI[t][0][q], QR = _QTL_CI[t][1][q];
        if (!overlap(L, R, QL, QR)) continue;
        s = _QTL_itvl[t][q];
        d = _QTL_dst[t][q];
        L = QL;
        R = QR;
        return true;
    }
    return false;
}

void MCIM_I::AdjEpiPosByEpi(long t, long& s, double& d, double& L, double& R, long own_pair)
{
    const long g = _data->LG(s);
    const std::vector<std::vector<long>>& I = _epi_itvl[t];
    const std::vector<std::vector<double>>& D = _epi_dst[t];
    const std::vector<std::vector<double>>& C = _epi_CI[t];
    for (long p = 0; p < static_cast<long>(I[0].size()); ++p) {
        // The locus's own pair is never a target: moving onto its other
        // locus would put both loci of the pair on one point.
        if (p == own_pair) continue;
        for (int side = 0; side < 2; ++side) {
            const long sp = I[side][p];
            const double Lp = C[2 * side][p], Rp = C[2 * side + 1][p];
            // Only a strictly narrower interval attracts the locus, and L and R shrink with every
            // move, so later candidates are compared with the interval just taken. From [10, 40]
            // the locus moves to [30, 45]; a following [12, 20] is then passed over, although it
            // overlapped the starting interval.
            if (_data->LG(sp) != g || !overlap(L, R, Lp, Rp) || !(Rp - Lp < R - L)) continue;
            s = sp;
            d = D[side][p];
            L = Lp;
            R = Rp;
        }
    }
}

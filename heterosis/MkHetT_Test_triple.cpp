// The triple scan of the marker t tests of heterosis.  A map of m markers has
// m(m-1)(m-2)/6 triples (2*10^7 at 500 markers), so the scan keeps no triple
// table: it computes the triples row by row (a row: every triple with the
// same first marker), holds the -log10 P of the seven rows that a row's
// neighbourhoods reach, filters a row as soon as the rows three markers
// beyond it are done, and keeps of every triple only its P when that is at
// most the level (all that the false-discovery rule needs, see
// StatFunc::ControlFDR_Zou).
//
// The numbers are those of CalcuT_Mk_3, bit for bit: the class counts, sums
// and sums of squares are formed over the same observations in the same
// order (an indicator of 0 adds nothing), only for all third markers of a
// row at once.  The P value, the costly part, is computed only where it can
// matter: where |t| reaches the smallest |t| whose P may be at most the level
// (found per degrees of freedom beforehand, with a margin); any other triple
// has a P above the level, so it neither passes a cut nor counts for the
// false-discovery rule, and it can not outdo a neighbour that passes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "foundation/GlobVarb.h"
#include "foundation/StatFunc.h"
#include "heterosis/MkHetT_Test.h"

// The two innermost loops are also built for AVX2 where the compiler can
// choose at run time; the additions are the same, in the same order (no
// fused multiply-add), so the sums are the same bits.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define TESSELLAN_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TESSELLAN_WIDE_VECTORS
#endif

namespace {

using Table = MkHetT_Test::Table;

// -log10 P of a triple whose P was not computed because it surely lies above
// the level; below every cut.
constexpr double kAboveLevel = -1.0;

// Joint classes need this many members.
constexpr double kMinClass = 3.0;

// Per degrees of freedom df (0 .. max_df): a |t| below which the two-sided P
// surely exceeds q.  t_prob there is at least q * 1.001, far more than its
// rounding, so a smaller |t| can not come out at or below q.
std::vector<double> CandidateT(std::size_t max_df, double q)
{
    std::vector<double> lo(max_df + 1, 0.0);
    const double target = q * 1.001;
    for (std::size_t df = 1; df <= max_df; ++df) {
        const double f = static_cast<double>(df);
        double a = 0.0, b = 1.0;
        while (StatFunc::t_prob(f, b, true) >= target) {
            a = b;
            b *= 2.0;
        }
        for (int it = 0; it < 60; ++it) {
            const double mid = 0.5 * (a + b);
            if (StatFunc::t_prob(f, mid, true) >= target)
                a = mid;
            else
                b = mid;
        }
        lo[df] = a;
    }
    return lo;
}

// The members' indicators h = H + o * M (o a member) over x < len, and
// their values y[o].  AddSums adds each member's h[x] to C[x] and h[x] * y[o]
// to S[x]; AddSquares adds h[x] * (y[o] - A[x])^2 to Q[x].  Both take the
// members in their order, four at a time (fewer loads and stores of the
// sums, the same additions in the same order).
// The indicator rows and values of members r .. r + 3.
struct Four {
    Four(const double* H, std::size_t M, const std::vector<std::size_t>& members,
         const double* values, std::size_t r)
    {
        for (int i = 0; i < 4; ++i) {
            h[i] = H + members[r + i] * M;
            y[i] = values[members[r + i]];
        }
    }
    const double* h[4];
    double y[4];
};

TESSELLAN_WIDE_VECTORS
void AddSums(const double* H, std::size_t M, const std::vector<std::size_t>& members,
             const double* y, std::size_t len, double* __restrict C, double* __restrict S)
{
    std::size_t r = 0;
    for (; r + 4 <= members.size(); r += 4) {
        const Four f(H, M, members, y, r);
        const double* __restrict h0 = f.h[0];
        const double* __restrict h1 = f.h[1];
        const double* __restrict h2 = f.h[2];
        const double* __restrict h3 = f.h[3];
        const double y0 = f.y[0], y1 = f.y[1], y2 = f.y[2], y3 = f.y[3];
        for (std::size_t x = 0; x < len; ++x) {
            double c = C[x], s = S[x];
            c += h0[x];
            s += h0[x] * y0;
            c += h1[x];
            s += h1[x] * y1;
            c += h2[x];
            s += h2[x] * y2;
            c += h3[x];
            s += h3[x] * y3;
            C[x] = c;
            S[x] = s;
        }
    }
    for (; r < members.size(); ++r) {
        const double* __restrict h = H + members[r] * M;
        const double v = y[members[r]];
        for (std::size_t x = 0; x < len; ++x) {
            C[x] += h[x];
            S[x] += h[x] * v;
        }
    }
}

TESSELLAN_WIDE_VECTORS
void AddSquares(const double* H, std::size_t M, const std::vector<std::size_t>& members,
                const double* y, std::size_t len, const double* __restrict A,
                double* __restrict Q)
{
    std::size_t r = 0;
    for (; r + 4 <= members.size(); r += 4) {
        const Four f(H, M, members, y, r);
        const double* __restrict h0 = f.h[0];
        const double* __restrict h1 = f.h[1];
        const double* __restrict h2 = f.h[2];
        const double* __restrict h3 = f.h[3];
        const double y0 = f.y[0], y1 = f.y[1], y2 = f.y[2], y3 = f.y[3];
        for (std::size_t x = 0; x < len; ++x) {
            const double a = A[x];
            const double d0 = y0 - a, d1 = y1 - a, d2 = y2 - a, d3 = y3 - a;
            double q = Q[x];
            q += h0[x] * (d0 * d0);
            q += h1[x] * (d1 * d1);
            q += h2[x] * (d2 * d2);
            q += h3[x] * (d3 * d3);
            Q[x] = q;
        }
    }
    for (; r < members.size(); ++r) {
        const double* __restrict h = H + members[r] * M;
        const double v = y[members[r]];
        for (std::size_t x = 0; x < len; ++x) {
            const double d = v - A[x];
            Q[x] += h[x] * (d * d);
        }
    }
}

// The triples of one trait, one row at a time.
class TripleRows {
public:
    TripleRows(const std::vector<double>& y, const Table& P1, const Table& F1, const Table& P2,
               long m, double q)
        : _m(m), _n(y.size()), _y(y), _q(q), _t_lo(CandidateT(y.size(), q))
    {
        const Table* H[3] = {&P1, &F1, &P2};
        const std::size_t M = static_cast<std::size_t>(m);
        for (int c = 0; c < 3; ++c) {
            // Observation by observation, so that the third markers of an
            // observation lie side by side.
            _H[c].assign(_n * M, 0.0);
            for (std::size_t k = 0; k < M; ++k)
                for (std::size_t o = 0; o < _n; ++o) _H[c][o * M + k] = (*H[c])[k][o];
            _members[c].reserve(_n);
            _cnt[c].assign(M, 0.0);
            _sum[c].assign(M, 0.0);
            _mean[c].assign(M, 0.0);
            _ss[c].assign(M, 0.0);
        }
    }

    // The -log10 P of every triple (i, j, k), i < j < k, into row[j * m + k]
    // (kAboveLevel where P was not computed); every P at most q is appended
    // to low.
    void Row(long i, std::vector<double>& row, std::vector<double>& low)
    {
        const std::size_t M = static_cast<std::size_t>(_m);
        for (long j = i + 1; j + 1 < _m; ++j) {
            const std::size_t k0 = static_cast<std::size_t>(j) + 1, len = M - k0;
            for (int c = 0; c < 3; ++c) {
                // The joint class of markers i and j; the third marker's
                // indicator then picks its members.
                const double* H = _H[c].data();
                std::vector<std::size_t>& members = _members[c];
                members.clear();
                for (std::size_t o = 0; o < _n; ++o)
                    if (H[o * M + i] != 0.0 && H[o * M + j] != 0.0) members.push_back(o);

                double* __restrict C = _cnt[c].data() + k0;
                double* __restrict S = _sum[c].data() + k0;
                double* __restrict A = _mean[c].data() + k0;
                double* __restrict Q = _ss[c].data() + k0;
                std::fill(C, C + len, 0.0);
                std::fill(S, S + len, 0.0);
                std::fill(Q, Q + len, 0.0);
                AddSums(H + k0, M, members, _y.data(), len, C, S);
                for (std::size_t x = 0; x < len; ++x) A[x] = C[x] >= kMinClass ? S[x] / C[x] : 0.0;
                AddSquares(H + k0, M, members, _y.data(), len, A, Q);
            }
            double* out = row.data() + static_cast<std::size_t>(j) * M;
            for (std::size_t k = k0; k < M; ++k) {
                const double n[3] = {_cnt[0][k], _cnt[1][k], _cnt[2][k]};
                const double mean[3] = {_mean[0][k], _mean[1][k], _mean[2][k]};
                double ss = 0.0;
                for (int c = 0; c < 3; ++c) ss += _ss[c][k];
                double t, df;
                if (!MkHetT_Test::Contrast(n, mean, ss, kMinClass, t, df) ||
                    std::fabs(t) < _t_lo[static_cast<std::size_t>(df)]) {
                    out[k] = kAboveLevel;
                    continue;
                }
                const double p = StatFunc::t_prob(df, std::fabs(t), true);
                if (p <= _q) low.push_back(p);
                out[k] = MkHetT_Test::MinusLog10P(p, df, t);
            }
        }
    }

private:
    long _m;
    std::size_t _n;
    const std::vector<double>& _y;
    double _q;
    std::vector<double> _t_lo;
    std::array<std::vector<double>, 3> _H;
    std::array<std::vector<std::size_t>, 3> _members;
    std::array<std::vector<double>, 3> _cnt, _sum, _mean, _ss;
};

}  // namespace

void MkHetT_Test::TriplePeaks(long m, const Neighbourhoods& W, double cut, const RowFill& fill_row,
                              std::vector<std::vector<long>>& triples, std::vector<double>& log_p)
{
    const long last_row = m - 3;   // the last first marker of a triple
    if (last_row < 0) return;
    const std::size_t M = static_cast<std::size_t>(m);
    // Rows i - 3 .. i + 3 hold the first markers of the neighbours of the
    // triples of row i.
    constexpr long kRing = 7;
    std::vector<std::vector<double>> ring(static_cast<std::size_t>(std::min(kRing, last_row + 1)),
                                          std::vector<double>(M * M, kAboveLevel));
    auto row_of = [&ring](long r) -> std::vector<double>& {
        return ring[static_cast<std::size_t>(r % kRing)];
    };
    auto value = [&row_of, M](const std::array<long, 3>& a) {
        return row_of(a[0])[static_cast<std::size_t>(a[1]) * M + static_cast<std::size_t>(a[2])];
    };
    long done = -1;
    for (long i = 0; i <= last_row; ++i) {
        while (done < std::min(i + 3, last_row)) {
            ++done;
            fill_row(done, row_of(done));
        }
        const std::vector<double>& row = row_of(i);
        for (long j = i + 2; j + 1 < m; ++j)
            for (long k = j + 2; k < m; ++k) {
                const double v = row[static_cast<std::size_t>(j) * M + static_cast<std::size_t>(k)];
                if (v < cut || !IsPeak<3>({i, j, k}, W, value)) continue;
                triples[0].push_back(i);
                triples[1].push_back(j);
                triples[2].push_back(k);
                log_p.push_back(v);
            }
    }
}

void MkHetT_Test::PlotMk_3()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _crit_p_3.assign(T, 0.0);
    _triple_peak.assign(T, std::vector<std::vector<long>>(3));
    _triple_peak_log_p.assign(T, {});
    const std::size_t M = static_cast<std::size_t>(_mk_num);
    const std::size_t total = M < 3 ? 0 : M * (M - 1) * (M - 2) / 6;
    for (long t = 0; t < _trait_num; ++t) {
        TripleRows rows(_y[t], _H_P1[t], _H_F1[t], _H_P2[t], _mk_num, g_SL_mk);
        std::vector<double> low;
        TriplePeaks(
            _mk_num, _W, LevelCut(), [&](long i, std::vector<double>& row) { rows.Row(i, row, low); },
            _triple_peak[t], _triple_peak_log_p[t]);
        // A map of two markers has no triple: no rank crosses, so the critical
        // P is the level, as whenever the rule finds no crossing (the rule's 0
        // of an empty list would write an infinite threshold).
        _crit_p_3[t] =
            total == 0 ? g_SL_mk : StatFunc::ControlFDR_Zou(std::move(low), total, g_SL_mk);
    }
}

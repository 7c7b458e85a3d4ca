#include "mapping/ScanFTest.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "foundation/CommFunc.h"
#include "foundation/MulAddCount.h"
#include "foundation/StatFunc.h"
#include "foundation/WorkerPool.h"
#include "mixed_model/Hend3_ST.h"

namespace {

// The tolerance of the generalised inverse: its rank is the degrees of freedom.
constexpr double InvTol = 1e-8;

// Passes of fewer multiply-adds than this run on the calling thread; larger
// ones are split into at most this many runs of strips (the strips of a run
// are those of a fixed range of responses).
constexpr std::size_t ParallelWork = 1u << 18;
constexpr std::size_t StripTasks = 256;

// The wide kernel packs the columns of a pass in groups of this many, row
// by row, and runs each pair of strips against each group over runs of this
// many rows, so that the two strips' run stays in the first-level cache
// while every group takes its products with it.
constexpr std::size_t PackCols = 6;
constexpr std::size_t RowRun = 256;
// Values packed on the calling thread alone below this many.
constexpr std::size_t PackWork = 1u << 15;
// The multiply-adds an F value's divisions weigh, when the F values are
// shared among the threads.
constexpr std::size_t FDivWork = 16;

// Runs body(c0, c1) over the strips 0 .. strips - 1, split among the worker
// threads (into at most most_tasks runs) when the work is large enough.
template <typename Body>
void over_strips(std::size_t strips, std::size_t work, const Body& body,
                 std::size_t most_tasks = StripTasks)
{
    const std::size_t tasks = work < ParallelWork ? 1 : std::min(strips, most_tasks);
    if (tasks <= 1) {
        body(std::size_t{0}, strips);
        return;
    }
    WorkerPool::Run(tasks, [&](std::size_t t) {
        body(strips * t / tasks, strips * (t + 1) / tasks);
    });
}

// Sum over the observations of a[j]*b[j], in increasing j from 0.
inline double dot(const double* a, const double* b, long n)
{
    double s = 0.0;
    for (long j = 0; j < n; ++j) s += a[j] * b[j];
    return s;
}

// The same sum over the listed observations only (in increasing order).
inline double dot_rows(const double* a, const double* b, const std::vector<long>& rows)
{
    double s = 0.0;
    for (long j : rows) s += a[j] * b[j];
    return s;
}

}  // namespace

ScanFTest::ScanFTest()
    : _n(0), _y(nullptr), _SST(0.0), _rank_r(0.0), _SSM_r(0.0), _df_x(0.0), _df_e(0.0),
      _valid_df(false), _valid_df_x(0.0), _valid_df_e(0.0), _prepared(false), _permu(false),
      _y_cls(DenseCol), _schur(false), _w_pos_min(0.0), _cond_bg(0.0),
      _trace_bg(0.0), _RSS_r(0.0), _allow_schur(false), _last_schur(false), _resp_num(0),
      _chunk_num(0), _seqs(nullptr), _seq_n(0)
{
}

void ScanFTest::SetY(const std::vector<double>& y)
{
    if (y.empty()) throw "Y is a empty vector! ScanFTest::SetY";
    _n = static_cast<long>(y.size());
    _y = y.data();
    _SST = dot(_y, _y, _n);
    ClearBackground();
}

void ScanFTest::ClearBackground()
{
    _bg.clear();
    _prepared = false;
    _permu = false;
    _schur = false;
    _rank_r = 0.0;
    _SSM_r = 0.0;
}

void ScanFTest::PushBackX(const Matrix& block)
{
    for (const auto& col : block) {
        if (static_cast<long>(col.size()) < _n)
            throw "A design column is shorter than the response! ScanFTest::PushBackX";
        _bg.push_back(col.data());
    }
    _prepared = false;
}

void ScanFTest::SetSchurRoute(bool allow)
{
    _allow_schur = allow;
}

bool ScanFTest::df_degenerate(double df_x, double df_e)
{
    return CommFunc::FloatEqual(df_x, 0.0) || CommFunc::Abs(df_x) > 1e28 ||
           CommFunc::FloatEqual(df_e, 0.0) || CommFunc::Abs(df_e) > 1e28;
}

double ScanFTest::F_from_SS(double ssm_f, double sst, double ssm_r, double df_x, double df_e)
{
    const double sse = static_cast<double>(CommFunc::Abs(sst - ssm_f));
    const double ss_x = static_cast<double>(CommFunc::Abs(ssm_f - ssm_r));
    const double ms_x = ss_x / df_x;
    const double ms_e = sse / df_e;
    if (CommFunc::FloatEqual(ms_x, 0.0) || CommFunc::Abs(ms_x) > 1e28 ||
        CommFunc::FloatEqual(ms_e, 0.0) || CommFunc::Abs(ms_e) > 1e28)
        return 0.0;
    return ms_x / ms_e;
}

// ------------------------------------------------------------ observation cells

// The cells are the supports of the background's indicator columns (every
// value exactly 0 or 1, at least one of each), taken in background order as
// long as each is disjoint from those taken before, and the observations left
// over as one more cell.  Any split into cells gives the same sums; this one
// follows the environment design, whose crossed columns then lie in one cell.
void ScanFTest::find_cells()
{
    _cell_of.clear();
    _cell_rows.clear();
    const std::size_t n = static_cast<std::size_t>(_n);
    std::vector<long> cell(n, -1);
    long cells = 0;
    for (const double* x : _bg) {
        bool ones = false, zeros = false, indicator = true;
        for (std::size_t j = 0; j < n && indicator; ++j) {
            if (x[j] == 1.0) {
                ones = true;
                if (cell[j] >= 0) indicator = false;   // overlaps a cell taken before
            } else if (x[j] == 0.0) {
                zeros = true;
            } else {
                indicator = false;
            }
        }
        if (!indicator || !ones || !zeros) continue;
        for (std::size_t j = 0; j < n; ++j)
            if (x[j] == 1.0) cell[j] = cells;
        ++cells;
    }
    if (cells > 0) {
        bool rest = false;
        for (std::size_t j = 0; j < n; ++j)
            if (cell[j] < 0) {
                cell[j] = cells;
                rest = true;
            }
        if (rest) ++cells;
    }
    if (cells >= 2) {
        _cell_rows.assign(static_cast<std::size_t>(cells), {});
        for (std::size_t j = 0; j < n; ++j)
            _cell_rows[static_cast<std::size_t>(cell[j])].push_back(static_cast<long>(j));
        _cell_of.swap(cell);
    }
    _bg_cls.resize(_bg.size());
    for (std::size_t i = 0; i < _bg.size(); ++i) _bg_cls[i] = column_class(_bg[i]);
    _y_cls = column_class(_y);
}

long ScanFTest::column_class(const double* x) const
{
    if (_cell_of.empty()) return DenseCol;
    long cls = -3;   // no nonzero value seen yet
    bool dense = false;
    for (long j = 0; j < _n; ++j) {
        const double v = x[j];
        if (!std::isfinite(v)) return RawCol;
        if (v != 0.0) {
            const long c = _cell_of[static_cast<std::size_t>(j)];
            if (cls == -3)
                cls = c;
            else if (c != cls)
                dense = true;
        }
    }
    if (dense) return DenseCol;
    return cls == -3 ? 0 : cls;   // a column of zeros lies in any cell
}

// A term a[j]*b[j] with a[j] = +-0 and b[j] finite is +-0, and adding +-0 to
// a sum that starts at +0 changes nothing, so leaving such terms out keeps
// the sum bitwise.  Two columns in different cells have only such terms.
double ScanFTest::dot_cls(const double* a, long ca, const double* b, long cb) const
{
    if (_cell_of.empty() || ca == RawCol || cb == RawCol) return dot(a, b, _n);
    if (ca >= 0 && cb >= 0) {
        if (ca != cb) return 0.0;
        return dot_rows(a, b, _cell_rows[static_cast<std::size_t>(ca)]);
    }
    if (ca >= 0) return dot_rows(a, b, _cell_rows[static_cast<std::size_t>(ca)]);
    if (cb >= 0) return dot_rows(a, b, _cell_rows[static_cast<std::size_t>(cb)]);
    return dot(a, b, _n);
}

// ------------------------------------------------------------ single response

void ScanFTest::PrepareF_Test()
{
    if (_y == nullptr) throw "No response given! ScanFTest::PrepareF_Test";
    find_cells();
    const std::size_t p = _bg.size();
    _XtX_bg.resize(p);
    _Xty_bg.assign(p, 0.0);
    for (std::size_t i = 0; i < p; ++i) {
        _XtX_bg[i].assign(p, 0.0);
        _Xty_bg[i] = dot_cls(_bg[i], _bg_cls[i], _y, _y_cls);
    }
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t l = i; l < p; ++l) {
            const double s = dot_cls(_bg[i], _bg_cls[i], _bg[l], _bg_cls[l]);
            _XtX_bg[i][l] = s;
            _XtX_bg[l][i] = s;
        }
    Matrix G = _XtX_bg;   // an empty background is refused by the inverse
    _rank_r = MatFunc::SVDInversion(G, InvTol);
    _SSM_r = MatFunc::At_B_A(_Xty_bg, G);
    _schur = false;
    _last_schur = false;
    if (_allow_schur) {
        _G_bg.swap(G);
        prepare_schur();
    }
    _prepared = true;
    _permu = false;
}

double ScanFTest::F_Test(const Matrix& Q, double& F, bool want_p)
{
    if (!_prepared || _permu) throw "The F test is not prepared! ScanFTest::F_Test";
    if (Q.empty()) throw "An empty block can not be tested! ScanFTest::F_Test";
    for (const auto& col : Q)
        if (static_cast<long>(col.size()) < _n)
            throw "A design column is shorter than the response! ScanFTest::F_Test";
    const std::size_t p = _bg.size();
    const std::size_t k = Q.size();
    const std::size_t m = p + k;

    // The full design is the background followed by the block, as when the
    // block is pushed onto a fitting-constants object.
    if (_XtX.size() != m) _XtX.resize(m);
    for (auto& row : _XtX)
        if (row.size() != m) row.resize(m);
    _Xty.resize(m);
    _q_cls.resize(k);
    for (std::size_t l = 0; l < k; ++l) _q_cls[l] = column_class(Q[l].data());
    for (std::size_t i = 0; i < p; ++i) {
        std::copy(_XtX_bg[i].begin(), _XtX_bg[i].end(), _XtX[i].begin());
        _Xty[i] = _Xty_bg[i];
    }
    for (std::size_t l = 0; l < k; ++l) {
        const double* q = Q[l].data();
        const long cq = _q_cls[l];
        for (std::size_t i = 0; i < p; ++i) {
            const double s = dot_cls(_bg[i], _bg_cls[i], q, cq);
            _XtX[i][p + l] = s;
            _XtX[p + l][i] = s;
        }
        for (std::size_t l2 = l; l2 < k; ++l2) {
            const double s = dot_cls(q, cq, Q[l2].data(), _q_cls[l2]);
            _XtX[p + l][p + l2] = s;
            _XtX[p + l2][p + l] = s;
        }
        _Xty[p + l] = dot_cls(q, cq, _y, _y_cls);
    }

    double rank_f = 0.0, ss_x = 0.0, sse = 0.0;
    const bool schur = _schur && k <= SchurMaxCols && schur_F(k, rank_f, ss_x, sse);
    _last_schur = schur;
    double ssm_f = 0.0;
    if (!schur) {
        rank_f = MatFunc::SVDInversion(_XtX, InvTol);
        ssm_f = MatFunc::At_B_A(_Xty, _XtX);
    }

    _df_e = static_cast<double>(_n) - rank_f;
    _df_x = static_cast<double>(CommFunc::Abs(rank_f - _rank_r));
    if (df_degenerate(_df_x, _df_e)) {
        F = 0.0;
        return want_p ? 1.0 : 0.0;
    }
    _valid_df = true;
    _valid_df_x = _df_x;
    _valid_df_e = _df_e;
    if (schur)
        F = (ss_x / _df_x) / (sse / _df_e);   // schur_F has checked both mean squares
    else
        F = F_from_SS(ssm_f, _SST, _SSM_r, _df_x, _df_e);
    if (!want_p) return 0.0;
    if (F == 0.0) return 1.0;
    return StatFunc::F_prob(_df_x, _df_e, F);
}

// ------------------------------------------------------------ the Schur road
//
// With B the background and Q the block, the block's extra sum of squares is
// r'Q S^-1 Q'r with r the residual of y on B and S = Q'Q - C'G C its residual
// cross-products (C = B'Q, G the inverse of B'B), and the full design has the
// background's rank plus k when S is positive definite.  The exact fit counts
// the singular values of the full cross-product matrix above 1e-8, as its
// decomposition computes them; that decomposition drops off-diagonal values
// below the same absolute 1e-8, which moves a computed singular value by up
// to about 1e-8 per drop.  A value that is zero in exact arithmetic may thus
// come out anywhere up to about that tolerance (a few 1e-9 are usual), on
// either side of the rank limit, and no bound computed without the
// decomposition decides on which side.  The road is therefore taken only
// when the full matrix has no such value: the background of full rank with
// every singular value far above the tolerance, S positive definite, and a
// lower bound on every singular value of the full matrix far above the
// tolerance plus the decomposition's possible drift.  The bound: with
// H = G C, the full matrix is T' diag(B'B, S) T with T = [I H; 0 I], so its
// eigenvalues are at least min(w_min(B'B), lambda_min(S)) / (1 + |H|)^2.
// The road also leaves to the exact fit every test whose sums of squares are
// a tiny share of the residual one, or whose mean squares are near the zero
// and overflow limits of the F value.
//
// The inverse from the decomposition carries relative errors up to about
// 1e-8 / w for a singular value w (from the same absolute tolerance); the
// road refines G X'y and G C once against the cross-products, so that its
// sums of squares are those of the least squares fit to rounding.  The exact
// fit keeps those errors (they are part of its bitwise definition), so the
// two roads' F values differ by the exact fit's error: about 1e-9 relative
// on well-scaled designs, up to 1e-5 or more with a trait mean far from
// zero and a nearly collinear design.

namespace {

constexpr double PosMargin = 1e4;   // singular values: above 1e4 times the tolerance
constexpr double SSRel = 1e-6;      // smallest share of the residual sum of squares

}  // namespace

void ScanFTest::prepare_schur()
{
    _schur = false;
    const std::size_t p = _bg.size();
    if (p == 0 || _G_bg.size() != p || static_cast<double>(p) != _rank_r) return;

    // The singular values of the background as the exact fit computed them
    // (the same decomposition of the same matrix): all far above the tolerance.
    Matrix a = _XtX_bg;
    std::vector<double> w;
    Matrix v;
    MatFunc::SVDCMP(a, w, v, InvTol);
    double w_max = 0.0, w_min = 0.0;
    for (std::size_t j = 0; j < p; ++j) {
        const double wj = w[j];
        if (!std::isfinite(wj) || !(wj >= PosMargin * InvTol)) return;
        w_min = j == 0 ? wj : std::min(w_min, wj);
        w_max = std::max(w_max, wj);
    }

    // The background coefficients G X'y, refined, and the residual sum of
    // squares from them.
    _b_bg.assign(p, 0.0);
    _res.resize(p);
    refine(_Xty_bg.data(), _b_bg.data());
    double ssm = 0.0;
    for (std::size_t i = 0; i < p; ++i) ssm += _b_bg[i] * _Xty_bg[i];
    _RSS_r = _SST - ssm;
    if (!std::isfinite(_RSS_r) || !(_RSS_r > SSRel * _SST)) return;

    _trace_bg = 0.0;
    for (std::size_t i = 0; i < p; ++i) _trace_bg += _XtX_bg[i][i];
    _w_pos_min = w_min;
    _cond_bg = w_max / w_min;
    _schur = true;
}

// x := G c, then x += G (c - A x) with A the background's cross-products:
// one step of refinement takes the inverse's errors out of x.
void ScanFTest::refine(const double* c, double* x)
{
    const std::size_t p = _bg.size();
    for (std::size_t i = 0; i < p; ++i) {
        const double* g = _G_bg[i].data();
        double s = 0.0;
        for (std::size_t j = 0; j < p; ++j) s += g[j] * c[j];
        x[i] = s;
    }
    for (std::size_t i = 0; i < p; ++i) {
        const double* a = _XtX_bg[i].data();
        double s = c[i];
        for (std::size_t j = 0; j < p; ++j) s -= a[j] * x[j];
        _res[i] = s;
    }
    for (std::size_t i = 0; i < p; ++i) {
        const double* g = _G_bg[i].data();
        double s = 0.0;
        for (std::size_t j = 0; j < p; ++j) s += g[j] * _res[j];
        x[i] += s;
    }
}

// rank_f, ss_x (the block's extra sum of squares) and sse (the error sum of
// squares) from the products in _XtX and _Xty, before they are inverted;
// false when the exact fit must decide.
bool ScanFTest::schur_F(std::size_t k, double& rank_f, double& ss_x, double& sse)
{
    const std::size_t p = _bg.size();
    const double m = static_cast<double>(p + k);
    const double eps = DBL_EPSILON;
    _H.resize(k * p);
    _C.resize(p);
    _S.resize(k * k);
    _L.resize(k * k);
    _qr.resize(k);
    _z.resize(k);

    // H = G C with C = B'Q (column l of C is _XtX[.][p + l]), refined.
    double cF2 = 0.0, hF2 = 0.0;
    for (std::size_t l = 0; l < k; ++l) {
        for (std::size_t i = 0; i < p; ++i) {
            _C[i] = _XtX[i][p + l];
            cF2 += _C[i] * _C[i];
        }
        double* h = _H.data() + l * p;
        refine(_C.data(), h);
        for (std::size_t i = 0; i < p; ++i) hF2 += h[i] * h[i];
    }
    // S = Q'Q - C'H, r'Q = Q'y - C'b.
    double trD = 0.0;
    for (std::size_t l = 0; l < k; ++l) {
        trD += _XtX[p + l][p + l];
        for (std::size_t l2 = l; l2 < k; ++l2) {
            double s = 0.0;
            for (std::size_t i = 0; i < p; ++i) s += _XtX[i][p + l] * _H[l2 * p + i];
            const double v = _XtX[p + l][p + l2] - s;
            _S[l * k + l2] = v;
            _S[l2 * k + l] = v;
        }
        double s = 0.0;
        for (std::size_t i = 0; i < p; ++i) s += _XtX[i][p + l] * _b_bg[i];
        _qr[l] = _Xty[p + l] - s;
    }

    // Cholesky factor S = L L'.
    for (std::size_t j = 0; j < k; ++j) {
        double d = _S[j * k + j];
        for (std::size_t t = 0; t < j; ++t) d -= _L[j * k + t] * _L[j * k + t];
        if (!(d > 0.0) || !std::isfinite(d)) return false;
        const double ljj = std::sqrt(d);
        _L[j * k + j] = ljj;
        for (std::size_t i = j + 1; i < k; ++i) {
            double s = _S[i * k + j];
            for (std::size_t t = 0; t < j; ++t) s -= _L[i * k + t] * _L[j * k + t];
            _L[i * k + j] = s / ljj;
        }
    }
    // ss_x = |L^-1 r'Q|^2; trace(S^-1) = |L^-1|_F^2 bounds 1 / (smallest eigenvalue).
    double ssx = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
        double s = _qr[i];
        for (std::size_t t = 0; t < i; ++t) s -= _L[i * k + t] * _z[t];
        _z[i] = s / _L[i * k + i];
        ssx += _z[i] * _z[i];
    }
    double tr_inv = 0.0;
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = j; i < k; ++i) {
            // Entry i of L^-1 e_j, by forward substitution (uses _z as work).
            double s = i == j ? 1.0 : 0.0;
            for (std::size_t t = j; t < i; ++t) s -= _L[i * k + t] * _z[t];
            _z[i] = s / _L[i * k + i];
            tr_inv += _z[i] * _z[i];
        }
    if (!(tr_inv > 0.0) || !std::isfinite(tr_inv) || !std::isfinite(ssx)) return false;
    const double lam_S = 1.0 / tr_inv;

    // Rounding in S (through G it grows with the background's condition).
    const double err_S = 64.0 * m * eps * (_cond_bg + 1.0) * (trD + std::sqrt(cF2 * hF2));
    // How far the decomposition of the full matrix may move a singular
    // value: a drop below the tolerance per value, and its rounding (the
    // trace bounds the matrix's norm).
    const double drift = m * (InvTol + 2.0 * eps * (_trace_bg + trD));
    const double h = 1.0 + std::sqrt(hF2);
    const double lower = std::min(_w_pos_min, lam_S - err_S) / (h * h) - drift;
    if (!(lower >= PosMargin * InvTol)) return false;

    const double e = _RSS_r - ssx;
    if (!(ssx >= SSRel * _RSS_r) || !(e >= SSRel * _RSS_r)) return false;
    const double rf = _rank_r + static_cast<double>(k);
    const double df_x = static_cast<double>(k);
    const double df_e = static_cast<double>(_n) - rf;
    if (!df_degenerate(df_x, df_e)) {
        // Mean squares well inside the range where the F value is their ratio.
        const double lo = 1e6 * CommFunc::DoubleErr, hi = 1e22;
        const double ms_x = ssx / df_x, ms_e = e / df_e;
        if (!(ms_x >= lo && ms_x <= hi && ms_e >= lo && ms_e <= hi)) return false;
    }
    rank_f = rf;
    ss_x = ssx;
    sse = e;
    return true;
}

// ------------------------------------------------------------ permutation mode

void ScanFTest::SetPermutations(const std::vector<std::vector<long>>& seqs)
{
    if (_y == nullptr) throw "No response given! ScanFTest::SetPermutations";
    for (const auto& s : seqs) {
        if (static_cast<long>(s.size()) != _n)
            throw "A permutation list does not hold one index per observation! "
                  "ScanFTest::PrepareF_Test";
        for (long j = 0; j < _n; ++j)
            if (s[j] < 0 || s[j] >= _n)
                throw "A permutation list holds an index outside the observations! "
                      "ScanFTest::PrepareF_Test";
    }
    _seqs = &seqs;
    _seq_n = _n;
    _resp_num = static_cast<long>(seqs.size()) + 1;
    _chunk_num = (static_cast<std::size_t>(_resp_num) + Chunk - 1) / Chunk;
    _lay.clear();
    _lay_cell_of.clear();
    _permu = false;
    _prepared = false;
}

void ScanFTest::PrepareF_Test(const std::vector<std::vector<long>>& seqs)
{
    SetPermutations(seqs);
    PreparePermuF_Test();
}

void ScanFTest::PreparePermuF_Test()
{
    if (_y == nullptr) throw "No response given! ScanFTest::PrepareF_Test";
    if (_seqs == nullptr || _seq_n != _n)
        throw "No permutation lists given for the response! ScanFTest::PrepareF_Test";
    // The residual of the trait on the background, by the fitting-constants
    // object itself, so that it is the very residual of the permutation test;
    // then one 0 that the lanes past the last response take.
    {
        Hend3_ST fit;
        std::vector<double> y(_y, _y + _n);
        fit.PushBackY(y);
        fit.Init();
        std::vector<std::vector<double>> cols(_bg.size());
        for (std::size_t i = 0; i < _bg.size(); ++i) {
            cols[i].assign(_bg[i], _bg[i] + _n);
            fit.PushBackX(cols[i]);
        }
        fit.EstResidue(y.data(), _rbuf);
    }
    _rbuf.push_back(0.0);
    find_cells();

    // The index lists of the layouts: every observation, and each cell's
    // (made again when the cells differ from those they were made for).
    const std::size_t n = static_cast<std::size_t>(_n);
    if (_lay.empty()) _lay.resize(1);
    if (_cell_of != _lay_cell_of) {
        _lay.resize(1 + _cell_rows.size());
        for (std::size_t L = 1; L < _lay.size(); ++L) _lay[L].tab.clear();
        _lay_cell_of = _cell_of;
    }
    for (std::size_t L = 0; L < _lay.size(); ++L) {
        Layout& lay = _lay[L];
        lay.stored = false;
        lay.passes = 0;
        if (lay.tab.empty()) build_table(L);
    }

    // Each response's sum of squares over the observations in increasing
    // order, strip by strip.
    const std::size_t M = static_cast<std::size_t>(_resp_num);
    _SST_r.assign(_chunk_num * Chunk, 0.0);
    over_strips(_chunk_num, n * M, [&](std::size_t c0, std::size_t c1) {
        const double* r = _rbuf.data();
        for (std::size_t c = c0; c < c1; ++c) {
            const std::uint32_t* idx = _lay[0].tab.data() + c * n * Chunk;
            double sst[Chunk] = {0.0, 0.0, 0.0, 0.0};
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t ii = 0; ii < Chunk; ++ii) {
                    const double v = r[idx[j * Chunk + ii]];
                    sst[ii] += v * v;
                }
            for (std::size_t ii = 0; ii < Chunk; ++ii) _SST_r[c * Chunk + ii] = sst[ii];
        }
    });
    _SST_r.resize(M);
    MulAddCount::Add(MulAddCount::Responses, n * M);
    // Every product a test reads is written by its pass first.
    if (_acc.size() < BatchCols * _chunk_num * Chunk) _acc.resize(BatchCols * _chunk_num * Chunk);
    _rank_r = 0.0;
    _SSM_r = 0.0;
    _schur = false;
    _prepared = true;
    _permu = true;
}

// Layout L's indexes: for strip c, row t of the layout (observation j) and
// lane ii (response i = 4c + ii), the position in _rbuf of response i's
// value at j: j for the observed residual, the permutation's index for a
// permuted one, and the trailing 0 for the lanes past the last response.
void ScanFTest::build_table(std::size_t L)
{
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t M = static_cast<std::size_t>(_resp_num);
    const std::vector<long>* rows = L == 0 ? nullptr : &_cell_rows[L - 1];
    const std::size_t nr = rows == nullptr ? n : rows->size();
    std::vector<std::uint32_t>& tab = _lay[L].tab;
    tab.resize(_chunk_num * nr * Chunk);
    const std::vector<std::vector<long>>& seqs = *_seqs;
    over_strips(_chunk_num, nr * M, [&](std::size_t c0, std::size_t c1) {
        for (std::size_t c = c0; c < c1; ++c) {
            std::uint32_t* dst = tab.data() + c * nr * Chunk;
            for (std::size_t ii = 0; ii < Chunk; ++ii) {
                const std::size_t i = c * Chunk + ii;
                for (std::size_t t = 0; t < nr; ++t) {
                    const std::size_t j = rows == nullptr ? t : static_cast<std::size_t>((*rows)[t]);
                    const std::size_t at = i >= M   ? n
                                           : i == 0 ? j
                                                    : static_cast<std::size_t>(seqs[i - 1][j]);
                    dst[t * Chunk + ii] = static_cast<std::uint32_t>(at);
                }
            }
        }
    });
}

// Strip c of layout L: the values of its four responses at the layout's
// rows, row by row.
void ScanFTest::gather_strip(std::size_t L, std::size_t c, double* strip) const
{
    const std::size_t len = layout_rows(L) * Chunk;
    const std::uint32_t* idx = _lay[L].tab.data() + c * len;
    const double* r = _rbuf.data();
    // Four values at a time (a row of the strip), so that their loads go
    // out together.
    std::size_t t = 0;
    for (; t + 4 <= len; t += 4) {
        const double v0 = r[idx[t]], v1 = r[idx[t + 1]], v2 = r[idx[t + 2]], v3 = r[idx[t + 3]];
        strip[t] = v0;
        strip[t + 1] = v1;
        strip[t + 2] = v2;
        strip[t + 3] = v3;
    }
    for (; t < len; ++t) strip[t] = r[idx[t]];
}

std::size_t ScanFTest::layout_rows(std::size_t L) const
{
    return L == 0 ? static_cast<std::size_t>(_n) : _cell_rows[L - 1].size();
}

void ScanFTest::store_strips(std::size_t L)
{
    Layout& lay = _lay[L];
    const std::size_t len = layout_rows(L) * Chunk;
    lay.strips.resize(_chunk_num * len);
    over_strips(_chunk_num, len * _chunk_num, [&](std::size_t c0, std::size_t c1) {
        for (std::size_t c = c0; c < c1; ++c) gather_strip(L, c, lay.strips.data() + c * len);
    });
    lay.stored = true;
}

namespace {

#if defined(__GNUC__)
// Two doubles handled as one value; the arithmetic is lane by lane, so each
// lane's sum is the plain sum in increasing j.
typedef double v2d __attribute__((vector_size(16)));

inline v2d load2(const double* p)
{
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// outs[b][off + i] := sum over j of cols[b][j] * strip[j][i] for the NB
// columns and the four responses of one strip, each sum in increasing j; the
// NB x 4 sums stay in registers through the pass.
template <std::size_t NB>
void strip_products(const double* strip, std::size_t n, const double* const* cols,
                    double* const* outs, std::size_t off)
{
    v2d lo[NB], hi[NB];
    for (std::size_t b = 0; b < NB; ++b) lo[b] = hi[b] = v2d{0.0, 0.0};
    for (std::size_t j = 0; j < n; ++j) {
        const v2d r0 = load2(strip + j * 4);
        const v2d r1 = load2(strip + j * 4 + 2);
        for (std::size_t b = 0; b < NB; ++b) {
            const double q = cols[b][j];
            const v2d qq = {q, q};
            lo[b] += qq * r0;
            hi[b] += qq * r1;
        }
    }
    for (std::size_t b = 0; b < NB; ++b) {
        std::memcpy(outs[b] + off, &lo[b], sizeof lo[b]);
        std::memcpy(outs[b] + off + 2, &hi[b], sizeof hi[b]);
    }
}
#else
// The same sums without vector types.
template <std::size_t NB>
void strip_products(const double* strip, std::size_t n, const double* const* cols,
                    double* const* outs, std::size_t off)
{
    double a[NB][4] = {};
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t b = 0; b < NB; ++b) {
            const double q = cols[b][j];
            for (std::size_t i = 0; i < 4; ++i) a[b][i] += q * strip[j * 4 + i];
        }
    for (std::size_t b = 0; b < NB; ++b)
        for (std::size_t i = 0; i < 4; ++i) outs[b][off + i] = a[b][i];
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define SCAN_FTEST_AVX2 1
// The products on 256-bit registers, for processors with AVX2: the four
// responses of a strip in one register, lane by lane the same
// multiplications and additions in the same order as above, so the sums
// are bitwise those of the 128-bit kernel.
typedef double v4d __attribute__((vector_size(32)));

// The products of a group of W packed columns with two strips, s0 and s1
// (four responses each, row by row), over rows j0 .. j0 + len - 1: the
// sums of the rows before j0 are taken from outs and carried on (first: the
// sums start at 0), so over consecutive runs of rows each sum is the one
// over every row in increasing j.  panel holds the group's values row by
// row (PackCols per row); the 2 x W sums stay in registers through the run,
// and each column value is loaded once for both strips.
template <std::size_t W>
__attribute__((target("avx2"))) void pair_products_avx2(const double* s0, const double* s1,
                                                        std::size_t len, const double* panel,
                                                        double* const* outs, std::size_t off,
                                                        bool first)
{
    v4d a[W][2];
    for (std::size_t c = 0; c < W; ++c) {
        if (first) {
            a[c][0] = a[c][1] = v4d{0.0, 0.0, 0.0, 0.0};
        } else {
            std::memcpy(&a[c][0], outs[c] + off, sizeof a[c][0]);
            std::memcpy(&a[c][1], outs[c] + off + 4, sizeof a[c][1]);
        }
    }
    for (std::size_t j = 0; j < len; ++j) {
        v4d r0, r1;
        std::memcpy(&r0, s0 + j * 4, sizeof r0);
        std::memcpy(&r1, s1 + j * 4, sizeof r1);
        for (std::size_t c = 0; c < W; ++c) {
            const double q = panel[j * PackCols + c];
            a[c][0] += r0 * q;
            a[c][1] += r1 * q;
        }
    }
    for (std::size_t c = 0; c < W; ++c) {
        std::memcpy(outs[c] + off, &a[c][0], sizeof a[c][0]);
        std::memcpy(outs[c] + off + 4, &a[c][1], sizeof a[c][1]);
    }
}

// The same for one strip.
template <std::size_t W>
__attribute__((target("avx2"))) void one_products_avx2(const double* s0, std::size_t len,
                                                       const double* panel, double* const* outs,
                                                       std::size_t off, bool first)
{
    v4d a[W];
    for (std::size_t c = 0; c < W; ++c) {
        if (first)
            a[c] = v4d{0.0, 0.0, 0.0, 0.0};
        else
            std::memcpy(&a[c], outs[c] + off, sizeof a[c]);
    }
    for (std::size_t j = 0; j < len; ++j) {
        v4d r0;
        std::memcpy(&r0, s0 + j * 4, sizeof r0);
        for (std::size_t c = 0; c < W; ++c) a[c] += r0 * panel[j * PackCols + c];
    }
    for (std::size_t c = 0; c < W; ++c) std::memcpy(outs[c] + off, &a[c], sizeof a[c]);
}

// A group of w packed columns (1 .. PackCols) against two strips, or one
// strip when s1 is null.
__attribute__((target("avx2"))) void group_products_avx2(std::size_t w, const double* s0,
                                                         const double* s1, std::size_t len,
                                                         const double* panel, double* const* outs,
                                                         std::size_t off, bool first)
{
    static_assert(PackCols == 6, "the group kernels take up to six columns");
    if (s1 != nullptr) {
        switch (w) {
        case 6: pair_products_avx2<6>(s0, s1, len, panel, outs, off, first); break;
        case 5: pair_products_avx2<5>(s0, s1, len, panel, outs, off, first); break;
        case 4: pair_products_avx2<4>(s0, s1, len, panel, outs, off, first); break;
        case 3: pair_products_avx2<3>(s0, s1, len, panel, outs, off, first); break;
        case 2: pair_products_avx2<2>(s0, s1, len, panel, outs, off, first); break;
        case 1: pair_products_avx2<1>(s0, s1, len, panel, outs, off, first); break;
        default: break;
        }
        return;
    }
    switch (w) {
    case 6: one_products_avx2<6>(s0, len, panel, outs, off, first); break;
    case 5: one_products_avx2<5>(s0, len, panel, outs, off, first); break;
    case 4: one_products_avx2<4>(s0, len, panel, outs, off, first); break;
    case 3: one_products_avx2<3>(s0, len, panel, outs, off, first); break;
    case 2: one_products_avx2<2>(s0, len, panel, outs, off, first); break;
    case 1: one_products_avx2<1>(s0, len, panel, outs, off, first); break;
    default: break;
    }
}

// The F values of four responses from their model and total sums of
// squares, as ScanFTest::F_one_column computes each: the same divisions,
// absolute values and zero tests (ordered comparisons, false for a value
// that is not a number), a zero test giving 0.
__attribute__((target("avx2"))) inline __m256d f_of_ssm_avx2(__m256d ssm, __m256d sst,
                                                             __m256d df_x, __m256d df_e)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d eps = _mm256_set1_pd(CommFunc::DoubleErr);
    const __m256d big = _mm256_set1_pd(1e28);
    const __m256d ms_x = _mm256_div_pd(_mm256_andnot_pd(sign, ssm), df_x);
    const __m256d ms_e = _mm256_div_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(sst, ssm)), df_e);
    const __m256d f = _mm256_div_pd(ms_x, ms_e);
    const __m256d ax = _mm256_andnot_pd(sign, ms_x);
    const __m256d ae = _mm256_andnot_pd(sign, ms_e);
    const __m256d zero =
        _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(ax, eps, _CMP_LT_OQ), _mm256_cmp_pd(ax, big, _CMP_GT_OQ)),
                     _mm256_or_pd(_mm256_cmp_pd(ae, eps, _CMP_LT_OQ), _mm256_cmp_pd(ae, big, _CMP_GT_OQ)));
    return _mm256_andnot_pd(zero, f);
}

// F[i] for i = r0 .. while four fit before r1, of a one-column block (model
// sum of squares (v g) v); returns the first response left.
__attribute__((target("avx2"))) std::size_t f_one_column_avx2(const double* v, double g,
                                                              const double* sst, double df_x,
                                                              double df_e, double* F,
                                                              std::size_t r0, std::size_t r1)
{
    const __m256d g4 = _mm256_set1_pd(g), dx = _mm256_set1_pd(df_x), de = _mm256_set1_pd(df_e);
    std::size_t i = r0;
    for (; i + 4 <= r1; i += 4) {
        const __m256d vi = _mm256_loadu_pd(v + i);
        const __m256d ssm = _mm256_mul_pd(_mm256_mul_pd(vi, g4), vi);
        _mm256_storeu_pd(F + i, f_of_ssm_avx2(ssm, _mm256_loadu_pd(sst + i), dx, de));
    }
    return i;
}

// The same from given model sums of squares ssm[0 .. len - 1] into F.
__attribute__((target("avx2"))) std::size_t f_of_ssm_run_avx2(const double* ssm, const double* sst,
                                                              double df_x, double df_e, double* F,
                                                              std::size_t len)
{
    const __m256d dx = _mm256_set1_pd(df_x), de = _mm256_set1_pd(df_e);
    std::size_t r = 0;
    for (; r + 4 <= len; r += 4)
        _mm256_storeu_pd(F + r, f_of_ssm_avx2(_mm256_loadu_pd(ssm + r), _mm256_loadu_pd(sst + r), dx, de));
    return r;
}

// mx[i] := F[i] where F[i] > mx[i] (an ordered comparison), for i below len
// while four fit; returns the first place left.
__attribute__((target("avx2"))) std::size_t max_run_avx2(const double* F, double* mx, std::size_t len)
{
    std::size_t i = 0;
    for (; i + 4 <= len; i += 4) {
        const __m256d f = _mm256_loadu_pd(F + i);
        const __m256d m = _mm256_loadu_pd(mx + i);
        _mm256_storeu_pd(mx + i, _mm256_blendv_pd(m, f, _mm256_cmp_pd(f, m, _CMP_GT_OQ)));
    }
    return i;
}
#endif

// Whether the AVX2 kernel may be used (tests turn it off to check the other).
bool g_allow_avx2 = true;

bool use_avx2()
{
#ifdef SCAN_FTEST_AVX2
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes && g_allow_avx2;
#else
    return false;
#endif
}

}  // namespace

void ScanFTest::AllowWideKernel(bool allow)
{
    g_allow_avx2 = allow;
}

void ScanFTest::strip_pass(std::size_t L, const double* const* cols, double* const* outs,
                           std::size_t count)
{
    static_assert(Chunk == 4, "the strip kernel works on strips of four responses");
    Layout& lay = _lay[L];
    // A layout tested again in narrow batches gets its strips stored once:
    // the gathering would cost more than the products.
    if (!lay.stored && count < LazyMinCols && ++lay.passes > 1) store_strips(L);
    const std::size_t rows = layout_rows(L);
    MulAddCount::Add(MulAddCount::ScanProducts,
                     rows * count * static_cast<std::size_t>(_resp_num));
    const double* stored = lay.stored ? lay.strips.data() : nullptr;
#ifdef SCAN_FTEST_AVX2
    if (use_avx2()) {
        wide_pass(L, stored, cols, outs, count);
        return;
    }
#endif
    over_strips(_chunk_num, rows * count * Chunk * _chunk_num, [&](std::size_t c0, std::size_t c1) {
        if (stored != nullptr) {
            for (std::size_t c = c0; c < c1; ++c)
                strip_one(stored + c * rows * Chunk, c, rows, cols, outs, count);
            return;
        }
        // Gathered strips: each strip of the run is gathered into a buffer
        // that stays in cache while every column of the batch takes its
        // products with it.
        thread_local std::vector<double> buf;
        buf.resize(rows * Chunk);
        for (std::size_t c = c0; c < c1; ++c) {
            gather_strip(L, c, buf.data());
            strip_one(buf.data(), c, rows, cols, outs, count);
        }
    });
}

#ifdef SCAN_FTEST_AVX2
void ScanFTest::wide_pass(std::size_t L, const double* stored, const double* const* cols,
                          double* const* outs, std::size_t count)
{
    const std::size_t rows = layout_rows(L);
    const std::size_t groups = (count + PackCols - 1) / PackCols;
    // The columns packed group by group, row by row (PackCols values a row;
    // the last group's unused places are never read).
    // (on the worker threads when there are many).
    _packed.resize(groups * rows * PackCols);
    const std::size_t pack_tasks =
        rows * count < PackWork ? 1 : std::min(groups, WorkerPool::Threads());
    WorkerPool::Run(pack_tasks, [&](std::size_t task) {
        for (std::size_t g = groups * task / pack_tasks; g < groups * (task + 1) / pack_tasks; ++g) {
            const std::size_t w = std::min(PackCols, count - g * PackCols);
            double* panel = _packed.data() + g * rows * PackCols;
            for (std::size_t c = 0; c < w; ++c) {
                const double* x = cols[g * PackCols + c];
                for (std::size_t j = 0; j < rows; ++j) panel[j * PackCols + c] = x[j];
            }
        }
    });
    const double* packed = _packed.data();
    // The strips go to the threads in pairs (the last one alone when their
    // number is odd).
    const std::size_t pairs = (_chunk_num + 1) / 2;
    over_strips(pairs, rows * count * Chunk * _chunk_num, [&](std::size_t p0, std::size_t p1) {
        thread_local std::vector<double> buf;
        if (stored == nullptr) buf.resize(2 * rows * Chunk);
        const std::size_t c0 = 2 * p0, c1 = std::min(_chunk_num, 2 * p1);
        for (std::size_t c = c0; c < c1; c += 2) {
            const bool pair = c + 1 < c1;
            const double* s0;
            const double* s1 = nullptr;
            if (stored != nullptr) {
                s0 = stored + c * rows * Chunk;
                if (pair) s1 = s0 + rows * Chunk;
            } else {
                gather_strip(L, c, buf.data());
                s0 = buf.data();
                if (pair) {
                    gather_strip(L, c + 1, buf.data() + rows * Chunk);
                    s1 = s0 + rows * Chunk;
                }
            }
            const std::size_t off = c * Chunk;
            for (std::size_t j0 = 0; j0 < rows; j0 += RowRun) {
                const std::size_t len = std::min(RowRun, rows - j0);
                for (std::size_t g = 0; g < groups; ++g) {
                    const std::size_t w = std::min(PackCols, count - g * PackCols);
                    group_products_avx2(w, s0 + j0 * Chunk, s1 == nullptr ? nullptr : s1 + j0 * Chunk,
                                        len, packed + (g * rows + j0) * PackCols,
                                        outs + g * PackCols, off, j0 == 0);
                }
            }
        }
    });
}
#endif

void ScanFTest::strip_one(const double* strip, std::size_t c, std::size_t rows,
                          const double* const* cols, double* const* outs, std::size_t count) const
{
    const std::size_t off = c * Chunk;
    {
        std::size_t b = 0;
        for (; b + 4 <= count; b += 4) strip_products<4>(strip, rows, cols + b, outs + b, off);
        const double* const* cb = cols + b;
        double* const* ob = outs + b;
        switch (count - b) {
        case 3: strip_products<3>(strip, rows, cb, ob, off); break;
        case 2: strip_products<2>(strip, rows, cb, ob, off); break;
        case 1: strip_products<1>(strip, rows, cb, ob, off); break;
        default: break;
        }
    }
}

// acc[c][i] := sum over the observations j of cols[c][j] * response_i[j], for
// the first ncols columns, each sum in increasing j.  A column that lies in
// one cell is multiplied with that cell's strips only (its values there
// gathered in order), which leaves out exact zeros and nothing else.
void ScanFTest::permu_batch(const std::vector<const double*>& cols, std::size_t ncols)
{
    const std::size_t stride = _chunk_num * Chunk;
    _col_cls.resize(ncols);
    _pass_cols.resize(ncols);
    _pass_outs.resize(ncols);
    if (_cell_of.empty()) {
        for (std::size_t b = 0; b < ncols; ++b) {
            _col_cls[b] = DenseCol;
            _pass_outs[b] = _acc.data() + b * stride;
        }
        strip_pass(0, cols.data(), _pass_outs.data(), ncols);
        return;
    }

    std::size_t gathered = 0, spread = 0;
    for (std::size_t b = 0; b < ncols; ++b) {
        _col_cls[b] = column_class(cols[b]);
        if (_col_cls[b] >= 0)
            gathered += _cell_rows[static_cast<std::size_t>(_col_cls[b])].size();
        else
            ++spread;
    }
    if (spread > 0) {
        std::size_t cnt = 0;
        for (std::size_t b = 0; b < ncols; ++b)
            if (_col_cls[b] < 0) {
                _pass_cols[cnt] = cols[b];
                _pass_outs[cnt] = _acc.data() + b * stride;
                ++cnt;
            }
        strip_pass(0, _pass_cols.data(), _pass_outs.data(), cnt);
    }
    if (gathered == 0) return;
    if (_gather.size() < gathered) _gather.resize(gathered);
    double* g = _gather.data();
    for (std::size_t e = 0; e < _cell_rows.size(); ++e) {
        const std::vector<long>& rows = _cell_rows[e];
        std::size_t cnt = 0;
        for (std::size_t b = 0; b < ncols; ++b) {
            if (_col_cls[b] != static_cast<long>(e)) continue;
            const double* x = cols[b];
            for (std::size_t t = 0; t < rows.size(); ++t) g[t] = x[rows[t]];
            _pass_cols[cnt] = g;
            _pass_outs[cnt] = _acc.data() + b * stride;
            g += rows.size();
            ++cnt;
        }
        if (cnt > 0) strip_pass(1 + e, _pass_cols.data(), _pass_outs.data(), cnt);
    }
}

void ScanFTest::F_Test(const Matrix& Q, std::vector<double>& F)
{
    if (!_prepared || !_permu) throw "The permutation test is not prepared! ScanFTest::F_Test";
    const std::vector<Matrix> one(1, Q);
    std::vector<double> obs;
    std::vector<double> unused(static_cast<std::size_t>(_resp_num - 1), 0.0);
    F_TestMax(one, 1, obs, unused);
    // F_TestMax leaves the F of every response of the last block in _F_work.
    F = _F_work;
}

void ScanFTest::F_TestMax(const std::vector<Matrix>& Qs, std::size_t count,
                          std::vector<double>& F_obs, std::vector<double>& max_F)
{
    if (!_prepared || !_permu) throw "The permutation test is not prepared! ScanFTest::F_TestMax";
    if (count > Qs.size()) throw "Too few blocks given! ScanFTest::F_TestMax";
    if (max_F.size() != static_cast<std::size_t>(_resp_num - 1))
        throw "The list of permutation maxima does not fit the permutations! ScanFTest::F_TestMax";
    F_obs.assign(count, 0.0);
    const std::size_t stride = _chunk_num * Chunk;
    const std::size_t M = static_cast<std::size_t>(_resp_num);
    _F_work.resize(M);

    std::vector<const double*>& cols = _cols;
    std::vector<std::size_t>& pos = _col_pos;
    const std::size_t bytes = static_cast<std::size_t>(_n) * sizeof(double);
    std::size_t b = 0;
    while (b < count) {
        // Gather whole blocks into one batch of at most BatchCols columns
        // (a block wider than that goes alone).  A column that holds the
        // same values as a column of the block before it in the batch (the
        // marker two neighbouring intervals share) is not taken again: the
        // block uses the products of the earlier one, the same sums.
        std::size_t b_end = b;
        std::size_t ncols = 0;
        cols.clear();
        pos.clear();
        std::size_t prev0 = 0, prev1 = 0;   // the previous block's places in pos
        while (b_end < count) {
            const Matrix& Q = Qs[b_end];
            if (Q.empty()) throw "An empty block can not be tested! ScanFTest::F_TestMax";
            if (ncols > 0 && ncols + Q.size() > BatchCols) break;
            const std::size_t here = pos.size();
            for (const auto& col : Q) {
                if (static_cast<long>(col.size()) < _n)
                    throw "A design column is shorter than the response! ScanFTest::F_TestMax";
                std::size_t same = ncols;
                for (std::size_t i = prev0; i < prev1 && same == ncols; ++i) {
                    const double* x = cols[pos[i]];
                    if (x == col.data() || std::memcmp(x, col.data(), bytes) == 0) same = pos[i];
                }
                pos.push_back(same);
                if (same == ncols) {
                    cols.push_back(col.data());
                    ++ncols;
                }
            }
            prev0 = here;
            prev1 = pos.size();
            ++b_end;
        }
        if (ncols > BatchCols) _acc.resize(ncols * stride);
        permu_batch(cols, ncols);

        // Each block's inverse and degrees of freedom, in block order; then
        // the F values of every response for all blocks of the batch, the
        // responses split among the worker threads.
        const std::size_t nb = b_end - b;
        if (_fits.size() < nb) _fits.resize(nb);
        std::size_t col0 = 0;
        for (std::size_t q = 0; q < nb; ++q) {
            _fits[q].k = Qs[b + q].size();
            _fits[q].col0 = col0;
            col0 += _fits[q].k;
        }
        // The blocks' fits are independent: a few runs of them per thread
        // (every fit is that of one thread; an error is the first block's).
        const std::size_t fit_runs = std::min(nb, 2 * WorkerPool::Threads());
        WorkerPool::RunOrdered(fit_runs, [&](std::size_t r) {
            for (std::size_t q = nb * r / fit_runs; q < nb * (r + 1) / fit_runs; ++q) {
                const Matrix& Q = Qs[b + q];
                BlockFit& fit = _fits[q];
                const std::size_t k = fit.k;
                Matrix& G = fit.G;
                if (G.size() != k) G.resize(k);
                for (auto& row : G)
                    if (row.size() != k) row.resize(k);
                for (std::size_t i = 0; i < k; ++i)
                    for (std::size_t l = i; l < k; ++l) {
                        const double s = dot_cls(Q[i].data(), _col_cls[pos[fit.col0 + i]],
                                                 Q[l].data(), _col_cls[pos[fit.col0 + l]]);
                        G[i][l] = s;
                        G[l][i] = s;
                    }
                const double rank_f = MatFunc::SVDInversion(G, InvTol);
                fit.df_e = static_cast<double>(_n) - rank_f;
                fit.df_x = static_cast<double>(CommFunc::Abs(rank_f - 0.0));
                fit.degenerate = df_degenerate(fit.df_x, fit.df_e);
            }
        });
        // The degrees of freedom of the last test, and of the last one that
        // was not degenerate, in block order.
        for (std::size_t q = 0; q < nb; ++q) {
            const BlockFit& fit = _fits[q];
            _df_x = fit.df_x;
            _df_e = fit.df_e;
            if (!fit.degenerate) {
                _valid_df = true;
                _valid_df_x = fit.df_x;
                _valid_df_e = fit.df_e;
            }
        }
        const std::size_t runs = (M + FRun - 1) / FRun;
        auto f_range = [&](std::size_t t0, std::size_t t1) {
            const std::size_t r0 = t0 * FRun, r1 = std::min(M, t1 * FRun);
            for (std::size_t q = 0; q < nb; ++q) {
                const BlockFit& fit = _fits[q];
                if (fit.degenerate) {
                    std::fill(_F_work.begin() + r0, _F_work.begin() + r1, 0.0);
                } else {
                    const std::size_t* idx = pos.data() + fit.col0;
                    if (fit.k == 1)
                        F_one_column(_acc.data() + idx[0] * stride, fit.G[0][0], fit.df_x,
                                     fit.df_e, r0, r1);
                    else
                        F_columns(idx, stride, fit, r0, r1);
                }
                if (r0 == 0) F_obs[b + q] = _F_work[0];
                std::size_t j = std::max<std::size_t>(r0, 1);
#ifdef SCAN_FTEST_AVX2
                if (use_avx2() && j < r1)
                    j += max_run_avx2(_F_work.data() + j, max_F.data() + j - 1, r1 - j);
#endif
                for (; j < r1; ++j)
                    if (_F_work[j] > max_F[j - 1]) max_F[j - 1] = _F_work[j];
            }
        };
        // The work of the F values, in multiply-adds: each F value also takes
        // three divisions, which weigh as much as the quadratic form of a
        // narrow block.
        std::size_t work = 0, quad = 0, cross = 0;
        for (std::size_t q = 0; q < nb; ++q) {
            const std::size_t k = _fits[q].k;
            work += (k * k + FDivWork) * M;
            if (!_fits[q].degenerate) quad += (k * k + k) * M;
            cross += k * (k + 1) / 2 * static_cast<std::size_t>(_n);
        }
        MulAddCount::Add(MulAddCount::QuadForms, quad);
        MulAddCount::Add(MulAddCount::BlockCross, cross);
        // A few runs per thread: each run's quadratic forms go faster the
        // more responses it holds.
        over_strips(runs, work, f_range, 4 * WorkerPool::Threads());
        b = b_end;
    }
}

// The F of every response for a one-column block, written so that the loop
// runs on vector registers: (v g) v is the quadratic form of a 1 x 1 inverse
// (0 + x is x), and |x| < DoubleErr is the zero test of CommFunc::FloatEqual;
// every value is that of the quadratic form of the k-column case below and
// of F_from_SS.
void ScanFTest::F_one_column(const double* v, double g, double df_x, double df_e, std::size_t r0,
                             std::size_t r1)
{
    const double eps = CommFunc::DoubleErr;
    const double* sst = _SST_r.data();
    double* F = _F_work.data();
    std::size_t i0 = r0;
#ifdef SCAN_FTEST_AVX2
    if (use_avx2()) i0 = f_one_column_avx2(v, g, sst, df_x, df_e, F, r0, r1);
#endif
    for (std::size_t i = i0; i < r1; ++i) {
        const double ssm = (v[i] * g) * v[i];
        const double ms_x = std::fabs(ssm) / df_x;
        const double ms_e = std::fabs(sst[i] - ssm) / df_e;
        const double f = ms_x / ms_e;
        const bool zero = std::fabs(ms_x) < eps || std::fabs(ms_x) > 1e28 ||
                          std::fabs(ms_e) < eps || std::fabs(ms_e) > 1e28;
        F[i] = zero ? 0.0 : f;
    }
}

// The same for a block of k columns, with G its k x k inverse: per response
// v' G v summed as MatFunc::At_B_A sums it (the sum over i of (the sum over j
// of v[j] G[j][i]) v[i], each from 0 in increasing order), computed for a run
// of responses at a time with the response innermost, so that the loops run
// on vector registers.
void ScanFTest::F_columns(const std::size_t* idx, std::size_t stride, const BlockFit& fit,
                          std::size_t r_begin, std::size_t r_end)
{
    constexpr std::size_t Run = 64;
    const double eps = CommFunc::DoubleErr;
    const double df_x = fit.df_x, df_e = fit.df_e;
    const std::size_t k = fit.k;
    double total[Run], inner[Run];
    for (std::size_t r0 = r_begin; r0 < r_end; r0 += Run) {
        const std::size_t len = std::min(Run, r_end - r0);
        for (std::size_t r = 0; r < len; ++r) total[r] = 0.0;
        for (std::size_t i = 0; i < k; ++i) {
            for (std::size_t r = 0; r < len; ++r) inner[r] = 0.0;
            for (std::size_t j = 0; j < k; ++j) {
                const double g = fit.G[j][i];
                const double* v = _acc.data() + idx[j] * stride + r0;
                for (std::size_t r = 0; r < len; ++r) inner[r] += v[r] * g;
            }
            const double* v = _acc.data() + idx[i] * stride + r0;
            for (std::size_t r = 0; r < len; ++r) total[r] += inner[r] * v[r];
        }
        const double* sst = _SST_r.data() + r0;
        double* F = _F_work.data() + r0;
        std::size_t r_first = 0;
#ifdef SCAN_FTEST_AVX2
        if (use_avx2()) r_first = f_of_ssm_run_avx2(total, sst, df_x, df_e, F, len);
#endif
        for (std::size_t r = r_first; r < len; ++r) {
            const double ssm = total[r];
            const double ms_x = std::fabs(ssm) / df_x;
            const double ms_e = std::fabs(sst[r] - ssm) / df_e;
            const double f = ms_x / ms_e;
            const bool zero = std::fabs(ms_x) < eps || std::fabs(ms_x) > 1e28 ||
                              std::fabs(ms_e) < eps || std::fabs(ms_e) > 1e28;
            F[r] = zero ? 0.0 : f;
        }
    }
}

void ScanFTest::DF(double& df_x, double& df_e) const
{
    df_x = _df_x;
    df_e = _df_e;
}

bool ScanFTest::ValidDF(double& df_x, double& df_e) const
{
    if (!_valid_df) return false;
    df_x = _valid_df_x;
    df_e = _valid_df_e;
    return true;
}

#include "mapping/ScanFTest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/CommFunc.h"
#include "foundation/StatFunc.h"
#include "mixed_model/Hend3_ST.h"

namespace {

// Sum over the observations of a[j]*b[j], in increasing j from 0.
inline double dot(const double* a, const double* b, long n)
{
    double s = 0.0;
    for (long j = 0; j < n; ++j) s += a[j] * b[j];
    return s;
}

}  // namespace

ScanFTest::ScanFTest()
    : _n(0), _y(nullptr), _SST(0.0), _rank_r(0.0), _SSM_r(0.0), _df_x(0.0), _df_e(0.0),
      _valid_df(false), _valid_df_x(0.0), _valid_df_e(0.0), _prepared(false), _permu(false), _resp_num(0), _chunk_num(0)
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

double ScanFTest::quad_form(const double* v, std::size_t stride, const Matrix& G, std::size_t k)
{
    double total = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
        double inner = 0.0;
        for (std::size_t j = 0; j < k; ++j) inner += v[j * stride] * G[j][i];
        total += inner * v[i * stride];
    }
    return total;
}

// ------------------------------------------------------------ single response

void ScanFTest::PrepareF_Test()
{
    if (_y == nullptr) throw "No response given! ScanFTest::PrepareF_Test";
    const std::size_t p = _bg.size();
    _XtX_bg.resize(p);
    _Xty_bg.assign(p, 0.0);
    for (std::size_t i = 0; i < p; ++i) {
        _XtX_bg[i].assign(p, 0.0);
        _Xty_bg[i] = dot(_bg[i], _y, _n);
    }
    for (std::size_t i = 0; i < p; ++i)
        for (std::size_t l = i; l < p; ++l) {
            const double s = dot(_bg[i], _bg[l], _n);
            _XtX_bg[i][l] = s;
            _XtX_bg[l][i] = s;
        }
    Matrix G = _XtX_bg;   // an empty background is refused by the inverse
    _rank_r = MatFunc::SVDInversion(G, 1e-8);
    _SSM_r = MatFunc::At_B_A(_Xty_bg, G);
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
    for (std::size_t i = 0; i < p; ++i) {
        std::copy(_XtX_bg[i].begin(), _XtX_bg[i].end(), _XtX[i].begin());
        _Xty[i] = _Xty_bg[i];
    }
    for (std::size_t l = 0; l < k; ++l) {
        const double* q = Q[l].data();
        for (std::size_t i = 0; i < p; ++i) {
            const double s = dot(_bg[i], q, _n);
            _XtX[i][p + l] = s;
            _XtX[p + l][i] = s;
        }
        for (std::size_t l2 = l; l2 < k; ++l2) {
            const double s = dot(q, Q[l2].data(), _n);
            _XtX[p + l][p + l2] = s;
            _XtX[p + l2][p + l] = s;
        }
        _Xty[p + l] = dot(q, _y, _n);
    }
    const double rank_f = MatFunc::SVDInversion(_XtX, 1e-8);
    const double ssm_f = MatFunc::At_B_A(_Xty, _XtX);

    _df_e = static_cast<double>(_n) - rank_f;
    _df_x = static_cast<double>(CommFunc::Abs(rank_f - _rank_r));
    if (df_degenerate(_df_x, _df_e)) {
        F = 0.0;
        return want_p ? 1.0 : 0.0;
    }
    _valid_df = true;
    _valid_df_x = _df_x;
    _valid_df_e = _df_e;
    F = F_from_SS(ssm_f, _SST, _SSM_r, _df_x, _df_e);
    if (!want_p) return 0.0;
    if (F == 0.0) return 1.0;
    return StatFunc::F_prob(_df_x, _df_e, F);
}

// ------------------------------------------------------------ permutation mode

void ScanFTest::PrepareF_Test(const std::vector<std::vector<long>>& seqs)
{
    if (_y == nullptr) throw "No response given! ScanFTest::PrepareF_Test";
    // The residual of the trait on the background, by the fitting-constants
    // object itself, so that it is the very residual of the permutation test.
    std::vector<double> r;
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
        fit.EstResidue(y.data(), r);
    }
    for (const auto& s : seqs) {
        if (static_cast<long>(s.size()) != _n)
            throw "A permutation list does not hold one index per observation! "
                  "ScanFTest::PrepareF_Test";
        for (long j = 0; j < _n; ++j)
            if (s[j] < 0 || s[j] >= _n)
                throw "A permutation list holds an index outside the observations! "
                      "ScanFTest::PrepareF_Test";
    }

    _resp_num = static_cast<long>(seqs.size()) + 1;
    _chunk_num = (static_cast<std::size_t>(_resp_num) + Chunk - 1) / Chunk;
    const std::size_t n = static_cast<std::size_t>(_n);
    _R.assign(_chunk_num * n * Chunk, 0.0);
    _SST_r.assign(static_cast<std::size_t>(_resp_num), 0.0);
    for (long i = 0; i < _resp_num; ++i) {
        const std::size_t c = static_cast<std::size_t>(i) / Chunk;
        const std::size_t ii = static_cast<std::size_t>(i) % Chunk;
        double* base = _R.data() + c * n * Chunk + ii;
        double sst = 0.0;
        if (i == 0) {
            for (std::size_t j = 0; j < n; ++j) {
                base[j * Chunk] = r[j];
                sst += r[j] * r[j];
            }
        } else {
            const std::vector<long>& s = seqs[static_cast<std::size_t>(i - 1)];
            for (std::size_t j = 0; j < n; ++j) {
                const double v = r[static_cast<std::size_t>(s[j])];
                base[j * Chunk] = v;
                sst += v * v;
            }
        }
        _SST_r[static_cast<std::size_t>(i)] = sst;
    }
    _acc.assign(BatchCols * _chunk_num * Chunk, 0.0);
    _rank_r = 0.0;
    _SSM_r = 0.0;
    _prepared = true;
    _permu = true;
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

// out[b * stride + i] := sum over j of cols[b][j] * strip[j][i] for the NB
// columns and the four responses of one strip, each sum in increasing j; the
// NB x 4 sums stay in registers through the pass.
template <std::size_t NB>
void strip_products(const double* strip, std::size_t n, const double* const* cols, double* out,
                    std::size_t stride)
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
        std::memcpy(out + b * stride, &lo[b], sizeof lo[b]);
        std::memcpy(out + b * stride + 2, &hi[b], sizeof hi[b]);
    }
}
#else
// The same sums without vector types.
template <std::size_t NB>
void strip_products(const double* strip, std::size_t n, const double* const* cols, double* out,
                    std::size_t stride)
{
    double a[NB][4] = {};
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t b = 0; b < NB; ++b) {
            const double q = cols[b][j];
            for (std::size_t i = 0; i < 4; ++i) a[b][i] += q * strip[j * 4 + i];
        }
    for (std::size_t b = 0; b < NB; ++b)
        for (std::size_t i = 0; i < 4; ++i) out[b * stride + i] = a[b][i];
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define SCAN_FTEST_AVX2 1
// The same products with the four responses of a strip in one 256-bit
// register, for processors with AVX2: lane by lane the same multiplications
// and additions in the same order, so the sums are bitwise those above.
typedef double v4d __attribute__((vector_size(32)));

template <std::size_t NB>
__attribute__((target("avx2"))) void strip_products_avx2(const double* strip, std::size_t n,
                                                          const double* const* cols, double* out,
                                                          std::size_t stride)
{
    v4d a[NB];
    for (std::size_t b = 0; b < NB; ++b) a[b] = v4d{0.0, 0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < n; ++j) {
        v4d r;
        std::memcpy(&r, strip + j * 4, sizeof r);
        for (std::size_t b = 0; b < NB; ++b) {
            const double q = cols[b][j];
            a[b] += v4d{q, q, q, q} * r;
        }
    }
    for (std::size_t b = 0; b < NB; ++b) std::memcpy(out + b * stride, &a[b], sizeof a[b]);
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

// acc[c][i] := sum over the observations j of cols[c][j] * response_i[j], for
// the first ncols columns, each sum in increasing j.
void ScanFTest::permu_batch(const std::vector<const double*>& cols, std::size_t ncols)
{
    static_assert(Chunk == 4, "the strip kernel works on strips of four responses");
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t stride = _chunk_num * Chunk;
#ifdef SCAN_FTEST_AVX2
    if (use_avx2()) {
        for (std::size_t c = 0; c < _chunk_num; ++c) {
            const double* strip = _R.data() + c * n * Chunk;
            std::size_t b = 0;
            for (; b + 12 <= ncols; b += 12)
                strip_products_avx2<12>(strip, n, cols.data() + b,
                                        _acc.data() + b * stride + c * Chunk, stride);
            double* out = _acc.data() + b * stride + c * Chunk;
            const double* const* cb = cols.data() + b;
            switch (ncols - b) {
            case 11: strip_products_avx2<11>(strip, n, cb, out, stride); break;
            case 10: strip_products_avx2<10>(strip, n, cb, out, stride); break;
            case 9: strip_products_avx2<9>(strip, n, cb, out, stride); break;
            case 8: strip_products_avx2<8>(strip, n, cb, out, stride); break;
            case 7: strip_products_avx2<7>(strip, n, cb, out, stride); break;
            case 6: strip_products_avx2<6>(strip, n, cb, out, stride); break;
            case 5: strip_products_avx2<5>(strip, n, cb, out, stride); break;
            case 4: strip_products_avx2<4>(strip, n, cb, out, stride); break;
            case 3: strip_products_avx2<3>(strip, n, cb, out, stride); break;
            case 2: strip_products_avx2<2>(strip, n, cb, out, stride); break;
            case 1: strip_products_avx2<1>(strip, n, cb, out, stride); break;
            default: break;
            }
        }
        return;
    }
#endif
    for (std::size_t c = 0; c < _chunk_num; ++c) {
        const double* strip = _R.data() + c * n * Chunk;
        std::size_t b = 0;
        for (; b + 4 <= ncols; b += 4)
            strip_products<4>(strip, n, cols.data() + b, _acc.data() + b * stride + c * Chunk,
                              stride);
        double* out = _acc.data() + b * stride + c * Chunk;
        switch (ncols - b) {
        case 3: strip_products<3>(strip, n, cols.data() + b, out, stride); break;
        case 2: strip_products<2>(strip, n, cols.data() + b, out, stride); break;
        case 1: strip_products<1>(strip, n, cols.data() + b, out, stride); break;
        default: break;
        }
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
    std::size_t b = 0;
    while (b < count) {
        // Gather whole blocks into one batch of at most BatchCols columns
        // (a block wider than that goes alone).
        std::size_t b_end = b;
        std::size_t ncols = 0;
        cols.clear();
        while (b_end < count) {
            const Matrix& Q = Qs[b_end];
            if (Q.empty()) throw "An empty block can not be tested! ScanFTest::F_TestMax";
            if (ncols > 0 && ncols + Q.size() > BatchCols) break;
            for (const auto& col : Q) {
                if (static_cast<long>(col.size()) < _n)
                    throw "A design column is shorter than the response! ScanFTest::F_TestMax";
                cols.push_back(col.data());
            }
            ncols += Q.size();
            ++b_end;
        }
        if (ncols > BatchCols) _acc.resize(ncols * stride);
        permu_batch(cols, ncols);

        std::size_t col0 = 0;
        for (; b < b_end; ++b) {
            const Matrix& Q = Qs[b];
            const std::size_t k = Q.size();
            if (_QtQ.size() != k) _QtQ.resize(k);
            for (auto& row : _QtQ)
                if (row.size() != k) row.resize(k);
            for (std::size_t i = 0; i < k; ++i)
                for (std::size_t l = i; l < k; ++l) {
                    const double s = dot(Q[i].data(), Q[l].data(), _n);
                    _QtQ[i][l] = s;
                    _QtQ[l][i] = s;
                }
            const double rank_f = MatFunc::SVDInversion(_QtQ, 1e-8);
            _df_e = static_cast<double>(_n) - rank_f;
            _df_x = static_cast<double>(CommFunc::Abs(rank_f - 0.0));
            if (df_degenerate(_df_x, _df_e)) {
                std::fill(_F_work.begin(), _F_work.end(), 0.0);
            } else {
                _valid_df = true;
                _valid_df_x = _df_x;
                _valid_df_e = _df_e;
                const double* a = _acc.data() + col0 * stride;
                if (k == 1)
                    F_one_column(a, _QtQ[0][0], M);
                else
                    for (std::size_t i = 0; i < M; ++i) {
                        const double ssm = quad_form(a + i, stride, _QtQ, k);
                        _F_work[i] = F_from_SS(ssm, _SST_r[i], 0.0, _df_x, _df_e);
                    }
            }
            F_obs[b] = _F_work[0];
            for (std::size_t j = 1; j < M; ++j)
                if (_F_work[j] > max_F[j - 1]) max_F[j - 1] = _F_work[j];
            col0 += k;
        }
    }
}

// The F of every response for a one-column block, written so that the loop
// runs on vector registers: (v g) v is the quadratic form of a 1 x 1 inverse
// (0 + x is x), and |x| < DoubleErr is the zero test of CommFunc::FloatEqual;
// every value is that of quad_form and F_from_SS.
void ScanFTest::F_one_column(const double* v, double g, std::size_t M)
{
    const double eps = CommFunc::DoubleErr;
    const double df_x = _df_x, df_e = _df_e;
    const double* sst = _SST_r.data();
    double* F = _F_work.data();
    for (std::size_t i = 0; i < M; ++i) {
        const double ssm = (v[i] * g) * v[i];
        const double ms_x = std::fabs(ssm) / df_x;
        const double ms_e = std::fabs(sst[i] - ssm) / df_e;
        const double f = ms_x / ms_e;
        const bool zero = std::fabs(ms_x) < eps || std::fabs(ms_x) > 1e28 ||
                          std::fabs(ms_e) < eps || std::fabs(ms_e) > 1e28;
        F[i] = zero ? 0.0 : f;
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

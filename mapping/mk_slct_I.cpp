#include "mapping/mk_slct_I.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "foundation/CommFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StatFunc.h"
#include "foundation/WorkerPool.h"
#include "mapping/PermuFTest.h"
#include "mapping/ScanFTest.h"
#include "mapping/ScanStat.h"
#include "mixed_model/Hend3_ST.h"
#include "population/data.h"

namespace {

// Columns of one row of marker pairs, whose products with the permuted
// responses are computed in one pass over them.
constexpr std::size_t kRowColumns = 384;

// The pair F values of all traits that the selection keeps at most (about a
// gigabyte).
constexpr double kMaxGridCells = 1.25e8;

// A row (column) whose interval's left marker lies closer than this many cM
// to the seed's first (second) left marker keeps its rectangle growing
// whatever its P values: a fixed part of the rule, not a setting.
constexpr double kGrowDistance = 10.0;

// True when the pair test of F lies within factor times the P value of the
// seed's F (P(F) < factor * P(F0)); decided on logarithms when the seed's P
// value underflows.
bool within_drop(double df1, double df2, double F, double F0, double factor)
{
    const double p0 = StatFunc::F_prob(df1, df2, F0);
    if (p0 >= DBL_MIN || !(factor > 0.0)) return StatFunc::F_prob(df1, df2, F) < factor * p0;
    return ScanStat::LogFProb(df1, df2, F) < std::log(factor) + ScanStat::LogFProb(df1, df2, F0);
}

// Whether (i, k) comes later than (i0, k0) in the test order (rows, then
// columns, ascending).
bool later(long i, long k, long i0, long k0)
{
    return i > i0 || (i == i0 && k > k0);
}

}  // namespace

mk_slct_I::mk_slct_I(data* popu) : mk_slct(popu) {}

mk_slct_I::mk_slct_I() : mk_slct() {}

mk_slct_I::~mk_slct_I() = default;

// ------------------------------------------------------------ designs

void mk_slct_I::check_itvl(long s, const char* where) const
{
    if (s >= 1 && s < _mk_num && !_data->right_LG_edge(s)) return;
    std::ostringstream os;
    os << "Interval " << s << " is not a marker interval of the map! " << where;
    throw os.str();
}

void mk_slct_I::MkPairCols(long t, long m1, long m2, bool dominance, bool environments,
                           Matrix& half) const
{
    if (m1 < 1 || m1 > _mk_num || m2 < 1 || m2 > _mk_num) {
        std::ostringstream os;
        os << "Markers " << m1 << " and " << m2
           << " are not both markers of the map! mk_slct_I::MkPairCoeffMat";
        throw os.str();
    }
    // The factors of each product, in column order.
    const std::vector<double>* f1[4];
    const std::vector<double>* f2[4];
    f1[0] = &_X_mk_A[t][m1 - 1];
    f2[0] = &_X_mk_A[t][m2 - 1];
    std::size_t kinds = 1;
    if (dominance) {
        const std::vector<double>& D1 = _X_mk_D[t][m1 - 1];
        const std::vector<double>& D2 = _X_mk_D[t][m2 - 1];
        f1[1] = f1[0];
        f2[1] = &D2;
        f1[2] = &D1;
        f2[2] = f2[0];
        f1[3] = &D1;
        f2[3] = &D2;
        kinds = 4;
    }
    const Matrix* U = nullptr;
    if (environments) {
        if (_U[t].empty())
            throw "No environment design to cross the interval pair with! "
                  "mk_slct_I::MkPairCoeffMat";
        U = &_U[t];
    }
    const std::size_t E = U != nullptr ? U->size() : 1;
    // Each column is the product of the two codes, times the environment
    // column when crossed (the product is formed first); the storage of
    // half is reused.
    half.resize(kinds * E);
    for (std::size_t c = 0; c < kinds; ++c) {
        const std::vector<double>& a = *f1[c];
        const std::vector<double>& b = *f2[c];
        if (a.empty()) throw "Empty vector! MatFunc::comp_product";
        if (a.size() != b.size()) throw "Two vector mismatch! MatFunc::comp_product";
        const std::size_t n = a.size();
        for (std::size_t e = 0; e < E; ++e) {
            std::vector<double>& out = half[c * E + e];
            out.resize(n);
            if (U == nullptr) {
                for (std::size_t j = 0; j < n; ++j) out[j] = a[j] * b[j];
            } else {
                const std::vector<double>& u = (*U)[e];
                if (u.size() != n) throw "Two vector mismatch! MatFunc::comp_product";
                for (std::size_t j = 0; j < n; ++j) out[j] = (a[j] * b[j]) * u[j];
            }
        }
    }
}

void mk_slct_I::MkPairCoeffMat(long t, long m1, long m2, Matrix& half) const
{
    MkPairCols(t, m1, m2, false, false, half);
}

void mk_slct_I::ItvlPairCoeffMat(long t, long s1, long s2, Matrix& block) const
{
    check_itvl(s1, "mk_slct_I::ItvlPairCoeffMat");
    check_itvl(s2, "mk_slct_I::ItvlPairCoeffMat");
    Matrix right;
    MkPairCoeffMat(t, s1, s2, block);
    MkPairCoeffMat(t, s1 + 1, s2 + 1, right);
    for (auto& c : right) block.push_back(std::move(c));
}

// ------------------------------------------------------------ selection

void mk_slct_I::SlctMkItvlPair()
{
    plot_itvl_pair();
    calcu_F_crt_2D();
    flt_itvl_pair();
    itvl_pair_mdl_slct();
}

void mk_slct_I::plot_itvl_pair()
{
    if (_data == nullptr || _trait_num < 1 || _Y.size() != static_cast<std::size_t>(_trait_num))
        throw "The interval pairs can only be selected after the intervals! "
              "mk_slct_I::plot_itvl_pair";
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    const std::size_t I = static_cast<std::size_t>(_itvl_num);
    // The grids of all traits in memory: refuse more than about a gigabyte.
    if (static_cast<double>(I) * static_cast<double>(I) * static_cast<double>(T) > kMaxGridCells) {
        std::ostringstream os;
        os << "The interval-pair selection of " << _trait_num << " trait(s) on " << _itvl_num
           << " marker intervals would hold " << static_cast<double>(I) * I * T
           << " pair F values, more than the " << kMaxGridCells
           << " it can hold; map fewer traits at a time or switch \"_2D_scan\" off!";
        throw os.str();
    }
    _F_pair.assign(T, Matrix(I, std::vector<double>(I, 0.0)));
    _P_pair.assign(T, {});
    _df1_pair.assign(T, 0.0);
    _df2_pair.assign(T, 0.0);
    if (_permu_times >= 1)
        _max_F_pair.assign(T, std::vector<double>(static_cast<std::size_t>(_permu_times), 0.0));
    else
        _max_F_pair.assign(T, {});

    for (long t = 0; t < _trait_num; ++t) {
        // The background: mean design, environment design (several
        // environments) and the blocks of all selected intervals.
        std::vector<const Matrix*> bg;
        bg.push_back(&_X[t]);
        if (_env_num > 1) bg.push_back(&_U[t]);
        for (const Matrix& m : _slct_itvl_mat[t]) bg.push_back(&m);
        if (_permu_times < 1) {
            plot_pairs(t, bg);
        } else {
            plot_pairs_permu(t, bg, *_data->PermuSeqs(t, _permu_times));
        }
    }
}

// Without permutation: the partial F test of every pair given the background
// fitted once, in test order.
void mk_slct_I::plot_pairs(long t, const std::vector<const Matrix*>& bg)
{
    ScanFTest test;
    test.SetY(_Y[t]);
    for (const Matrix* m : bg) test.PushBackX(*m);
    test.SetSchurRoute(true);   // F to rounding, the Schur-complement road
    test.PrepareF_Test();
    if (_itvl_num >= 2)
        _P_pair[t].reserve(static_cast<std::size_t>(_itvl_num) * (_itvl_num - 1) / 2);
    Matrix left, right, Q;
    double df1 = 0.0, df2 = 0.0;
    for (long i = 0; i + 1 < _itvl_num; ++i)
        for (long k = i + 1; k < _itvl_num; ++k) {
            const long s1 = _itvl[i], s2 = _itvl[k];
            MkPairCoeffMat(t, s1, s2, left);
            MkPairCoeffMat(t, s1 + 1, s2 + 1, right);
            Q.resize(left.size() + right.size());
            for (std::size_t c = 0; c < left.size(); ++c) Q[c].swap(left[c]);
            for (std::size_t c = 0; c < right.size(); ++c) Q[left.size() + c].swap(right[c]);
            double F = 0.0;
            const double P = test.F_Test(Q, F, true);
            _F_pair[t][i][k] = F;
            _P_pair[t].push_back(P);
            test.DF(df1, df2);
            if (ScanStat::DFValid(df1, df2)) {
                _df1_pair[t] = df1;
                _df2_pair[t] = df2;
            }
        }
}

// With permutation the products of a marker pair's columns with all
// responses are computed once, in rows: the row of marker a holds the
// products of the pairs (a, b) for the partner markers b > a of a block of
// second intervals.  Pair (i, k) takes the products of its left markers from
// the row of interval i's left marker and those of its right markers from
// the row of its right marker, which is the left marker of interval i + 1
// when that continues the chromosome, so each row serves two intervals.  The
// products of a row run only over the observations where one of its
// columns is not 0 (the marker codes of a backcross or an F2 are 0 for half
// of them), which leaves every sum as it is.  The observed F of a pair is
// the same whatever the order; the permutation maxima are maxima, and the
// degrees of freedom are those of the last pair in test order whose test
// was made.
void mk_slct_I::plot_pairs_permu(long t, const std::vector<const Matrix*>& bg,
                                 const std::vector<std::vector<long>>& lists)
{
    const long I = _itvl_num;
    if (I < 2) return;
    PermuFTest test;
    test.Prepare(_Y[t], bg, lists);
    const std::size_t stride = test.Stride();
    const long n = test.ObsNum();

    Matrix probe;
    MkPairCoeffMat(t, _itvl[0], _itvl[1], probe);
    const std::size_t hk = probe.size();   // columns of one marker pair
    if (hk == 0) throw "A marker pair without design columns! mk_slct_I::plot_itvl_pair";
    const std::size_t k = 2 * hk;
    const std::size_t budget = std::max<std::size_t>(2, kRowColumns / hk);

    struct Row {
        long marker = -1;            // the marker of the row
        std::size_t first = 0;       // its first partner (position in partners)
        std::vector<Matrix> cols;    // per partner the marker pair's columns
        // The columns' first values, partner by partner, written by the
        // tasks that make them: the calling thread reads these few lines
        // rather than every column's own bookkeeping.
        std::vector<const double*> ptrs;
        std::vector<double> prods;   // per partner hk * stride products
    };
    Row rowL, rowR;
    std::vector<long> partners;           // the block's partner markers, ascending
    const std::size_t un = static_cast<std::size_t>(n);
    std::vector<char> used(un);
    std::vector<char> nonzero;            // per partner its flags of the observations
    std::vector<long> nz;
    // The blocks of one row of interval pairs, tested as one batch.
    std::vector<const double*> block_cols, block_prods;
    std::vector<Matrix> QtQs;
    std::vector<PermuFTest::Block> blocks;
    std::vector<PermuFTest::BlockResult> results;
    std::vector<double>& max_F = _max_F_pair[t];
    long df_i = -1, df_k = -1;            // the pair whose degrees of freedom are kept

    auto compute = [&](Row& row, long a) {
        row.marker = a;
        row.first = static_cast<std::size_t>(
            std::upper_bound(partners.begin(), partners.end(), a) - partners.begin());
        const std::size_t cnt = partners.size() - row.first;
        if (row.cols.size() < cnt) row.cols.resize(cnt);
        row.ptrs.resize(cnt * hk);
        if (nonzero.size() < cnt * un) nonzero.resize(cnt * un);
        // The marker pairs' designs on the worker threads (each writes its
        // own columns and its flags of the observations where one of its
        // columns is not zero; an error is that of the first pair in
        // order), then the observations where some column is not zero.
        auto make = [&](std::size_t j) {
            Matrix& h = row.cols[j];
            MkPairCoeffMat(t, a, partners[row.first + j], h);
            if (h.size() != hk)
                throw "The marker pairs' designs differ in width! mk_slct_I::plot_itvl_pair";
            for (const auto& c : h)
                if (static_cast<long>(c.size()) < n)
                    throw "A pair design column is shorter than the trait! "
                          "mk_slct_I::plot_itvl_pair";
            for (std::size_t l = 0; l < hk; ++l) row.ptrs[j * hk + l] = h[l].data();
            // Raw pointers: a store of a char could alias a vector's own.
            char* flag = nonzero.data() + j * un;
            std::fill(flag, flag + un, 0);
            for (const auto& c : h) {
                const double* v = c.data();
                for (std::size_t o = 0; o < un; ++o) flag[o] |= v[o] != 0.0 ? 1 : 0;
            }
        };
        const bool wide = cnt * hk * un >= (1u << 14);
        if (wide)
            WorkerPool::RunOrdered(cnt, make);
        else
            for (std::size_t j = 0; j < cnt; ++j) make(j);
        // The flags joined eight at a time.
        char* use = used.data();
        std::fill(use, use + un, 0);
        for (std::size_t j = 0; j < cnt; ++j) {
            const char* flag = nonzero.data() + j * un;
            std::size_t o = 0;
            for (; o + 8 <= un; o += 8) {
                std::uint64_t u, f;
                std::memcpy(&u, use + o, 8);
                std::memcpy(&f, flag + o, 8);
                u |= f;
                std::memcpy(use + o, &u, 8);
            }
            for (; o < un; ++o) use[o] |= flag[o];
        }
        nz.clear();
        for (long o = 0; o < n; ++o)
            if (used[o]) nz.push_back(o);
        // The products over the observations used, taken from the whole
        // columns.
        if (static_cast<long>(nz.size()) == n || nz.empty())
            test.SelectObs({});
        else
            test.SelectObs(nz);
        row.prods.resize(cnt * hk * stride);
        test.Products(row.ptrs.data(), cnt * hk, row.prods.data(), true);
    };
    auto col_of = [&](long marker) {
        return static_cast<std::size_t>(std::lower_bound(partners.begin(), partners.end(), marker) -
                                        partners.begin());
    };

    long k0 = 1;
    while (k0 < I) {
        // The block of second intervals k0 .. k1 - 1: as many as keep its
        // partner markers (their left and right markers) within the budget.
        partners.clear();
        long k1 = k0;
        while (k1 < I) {
            const std::size_t before = partners.size();
            for (long m : {_itvl[k1], _itvl[k1] + 1})
                if (partners.empty() || partners.back() < m) partners.push_back(m);
            if (partners.size() > budget && k1 > k0) {
                partners.resize(before);
                break;
            }
            ++k1;
        }
        rowL.marker = rowR.marker = -1;
        for (long i = 0; i + 1 < k1; ++i) {
            const long aL = _itvl[i], aR = aL + 1;
            if (rowR.marker == aL)
                std::swap(rowL, rowR);
            else
                compute(rowL, aL);
            compute(rowR, aR);
            const long kk0 = std::max(i + 1, k0);
            const std::size_t count = static_cast<std::size_t>(std::max(0L, k1 - kk0));
            if (QtQs.size() < count) QtQs.resize(count);
            block_prods.resize(count * k);
            block_cols.resize(count * k);
            blocks.resize(count);
            results.resize(count);
            for (std::size_t b = 0; b < count; ++b) {
                const long kk = kk0 + static_cast<long>(b);
                const std::size_t jl = col_of(_itvl[kk]) - rowL.first;
                const std::size_t jr = col_of(_itvl[kk] + 1) - rowR.first;
                const double** bp = block_prods.data() + b * k;
                const double** bc = block_cols.data() + b * k;
                for (std::size_t l = 0; l < hk; ++l) {
                    bc[l] = rowL.ptrs[jl * hk + l];
                    bc[hk + l] = rowR.ptrs[jr * hk + l];
                    bp[l] = rowL.prods.data() + (jl * hk + l) * stride;
                    bp[hk + l] = rowR.prods.data() + (jr * hk + l) * stride;
                }
                blocks[b] = {bp, k, &QtQs[b], bc, n};
            }
            test.BlocksMaxF(blocks.data(), count, results.data(), max_F);
            for (std::size_t b = 0; b < count; ++b) {
                const long kk = kk0 + static_cast<long>(b);
                const PermuFTest::BlockResult& res = results[b];
                _F_pair[t][i][kk] = res.F0;
                if (res.made && later(i, kk, df_i, df_k) && ScanStat::DFValid(res.df_x, res.df_e)) {
                    _df1_pair[t] = res.df_x;
                    _df2_pair[t] = res.df_e;
                    df_i = i;
                    df_k = kk;
                }
            }
        }
        k0 = k1;
    }
}

void mk_slct_I::calcu_F_crt_2D()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _crt_P_pair.assign(T, 0.0);
    _crt_F_pair.assign(T, 0.0);
    for (long t = 0; t < _trait_num; ++t) {
        if (!ScanStat::DFValid(_df1_pair[t], _df2_pair[t])) {
            // No pair test could be made (too few candidates, or every test
            // degenerate): nothing can pass.
            _crt_F_pair[t] = ScanStat::NoThreshold;
            _crt_P_pair[t] = 0.0;
        } else if (_permu_times <= 0) {
            std::vector<double> F;
            F.reserve(_P_pair[t].size());
            for (long i = 0; i + 1 < _itvl_num; ++i)
                for (long k = i + 1; k < _itvl_num; ++k) F.push_back(_F_pair[t][i][k]);
            ScanStat::FDRCrtVal(_P_pair[t], F, g_SL_mk, _df1_pair[t], _df2_pair[t],
                                _crt_P_pair[t], _crt_F_pair[t]);
        } else {
            _crt_F_pair[t] = ScanStat::PermuCrtF(_max_F_pair[t], _permu_times, g_SL_mk);
            _crt_P_pair[t] = StatFunc::F_prob(_df1_pair[t], _df2_pair[t], _crt_F_pair[t]);
        }
    }
}

void mk_slct_I::flt_itvl_pair()
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    _slct_itvl_pair.assign(T, std::vector<std::vector<long>>(2));
    _slct_itvl_pair_mat.assign(T, {});
    const long I = _itvl_num;
    // The window of a candidate reaches up to two intervals to each side,
    // never past the ends of its chromosome.
    std::vector<long> lo(static_cast<std::size_t>(I)), hi(static_cast<std::size_t>(I));
    for (long i = 0; i < I; ++i) {
        if (_data->left_LG_edge(_itvl[i]))
            lo[i] = i;
        else if (_data->left_LG_edge(_itvl[i - 1]))
            lo[i] = i - 1;
        else
            lo[i] = i - 2;
        if (_data->right_LG_edge(_itvl[i] + 1))
            hi[i] = i;
        else if (_data->right_LG_edge(_itvl[i + 1] + 1))
            hi[i] = i + 1;
        else
            hi[i] = i + 2;
    }
    for (long t = 0; t < _trait_num; ++t) {
        const Matrix& F = _F_pair[t];
        for (long i = 0; i + 1 < I; ++i)
            for (long k = i + 1; k < I; ++k) {
                const double f = F[i][k];
                if (!(f >= _crt_F_pair[t])) continue;
                bool peak = true;
                for (long r = lo[i]; r <= hi[i] && peak; ++r)
                    for (long c = lo[k]; c <= hi[k]; ++c)
                        if ((r != i || c != k) && F[r][c] > f) {
                            peak = false;
                            break;
                        }
                if (!peak || _itvl[k] - _itvl[i] <= 1) continue;
                _slct_itvl_pair[t][0].push_back(_itvl[i]);
                _slct_itvl_pair[t][1].push_back(_itvl[k]);
            }
        const std::size_t np = _slct_itvl_pair[t][0].size();
        _slct_itvl_pair_mat[t].resize(np);
        for (std::size_t p = 0; p < np; ++p)
            ItvlPairCoeffMat(t, _slct_itvl_pair[t][0][p], _slct_itvl_pair[t][1][p],
                             _slct_itvl_pair_mat[t][p]);
    }
}

void mk_slct_I::itvl_pair_mdl_slct()
{
    for (long t = 0; t < _trait_num; ++t) {
        if (_slct_itvl_pair[t][0].size() < 2) continue;
        std::unique_ptr<Hend3_ST> obj(init_Hend3(t, 0));
        for (const Matrix& m : _slct_itvl_mat[t]) obj->PushBackX(m);
        const std::vector<long> kept =
            obj->ModelSlct(_slct_itvl_pair_mat[t], g_SL_mk, g_SL_mk, 2, false);
        for (long p = static_cast<long>(_slct_itvl_pair[t][0].size()) - 1; p >= 0; --p) {
            if (std::find(kept.begin(), kept.end(), p) != kept.end()) continue;
            _slct_itvl_pair[t][0].erase(_slct_itvl_pair[t][0].begin() + p);
            _slct_itvl_pair[t][1].erase(_slct_itvl_pair[t][1].begin() + p);
            _slct_itvl_pair_mat[t].erase(_slct_itvl_pair_mat[t].begin() + p);
        }
    }
}

// ------------------------------------------------------------ for the scan

void mk_slct_I::candi_itvl_pair(std::vector<std::vector<std::vector<long>>>& out)
{
    const std::size_t T = static_cast<std::size_t>(_trait_num);
    out.assign(T, std::vector<std::vector<long>>(2));
    if (_slct_itvl_pair.size() != T) return;   // no pair selection was run
    for (long t = 0; t < _trait_num; ++t) {
        const double df1 = _df1_pair[t], df2 = _df2_pair[t];
        const Matrix& F = _F_pair[t];
        const double drop = static_cast<double>(g_drop_off);
        for (std::size_t p = 0; p < _slct_itvl_pair[t][0].size(); ++p) {
            const long a = _slct_itvl_pair[t][0][p];
            const long b = _slct_itvl_pair[t][1][p];
            const long r0 = static_cast<long>(std::lower_bound(_itvl.begin(), _itvl.end(), a) -
                                              _itvl.begin());
            const long c0 = static_cast<long>(std::lower_bound(_itvl.begin(), _itvl.end(), b) -
                                              _itvl.begin());
            const double F0 = F[r0][c0];
            const double dA = _data->M0_M_dst(a);
            const double dB = _data->M0_M_dst(b);
            long top = r0, bottom = r0, left = c0, right = c0;
            bool up = true, down = true, lft = true, rgt = true;
            // Whether row r (over the current columns) or column c (over the
            // current rows) lets its direction go on growing.
            auto row_ok = [&](long r) {
                if (std::fabs(_data->M0_M_dst(_itvl[r]) - dA) < kGrowDistance) return true;
                for (long c = left; c <= right; ++c)
                    if (within_drop(df1, df2, F[r][c], F0, drop)) return true;
                return false;
            };
            auto col_ok = [&](long c) {
                if (std::fabs(_data->M0_M_dst(_itvl[c]) - dB) < kGrowDistance) return true;
                for (long r = top; r <= bottom; ++r)
                    if (within_drop(df1, df2, F[r][c], F0, drop)) return true;
                return false;
            };
            while (up || down || lft || rgt) {
                if (up) {
                    if (_data->left_LG_edge(_itvl[top]))
                        up = false;
                    else
                        up = row_ok(--top);
                }
                if (down) {
                    if (_data->right_LG_edge(_itvl[bottom] + 1))
                        down = false;
                    else
                        down = row_ok(++bottom);
                }
                if (lft) {
                    if (_data->left_LG_edge(_itvl[left]))
                        lft = false;
                    else
                        lft = col_ok(--left);
                }
                if (rgt) {
                    if (_data->right_LG_edge(_itvl[right] + 1))
                        rgt = false;
                    else
                        rgt = col_ok(++right);
                }
            }
            for (long r = top; r <= bottom; ++r)
                for (long c = left; c <= right; ++c)
                    if (_itvl[r] < _itvl[c]) {
                        out[t][0].push_back(_itvl[r]);
                        out[t][1].push_back(_itvl[c]);
                    }
        }
        std::vector<long>& first = out[t][0];
        std::vector<long>& second = out[t][1];
        MatFunc::sort_vec_pair(first, second);
        std::size_t w = 0;
        for (std::size_t r = 0; r < first.size(); ++r) {
            if (w > 0 && first[r] == first[w - 1] && second[r] == second[w - 1]) continue;
            first[w] = first[r];
            second[w] = second[r];
            ++w;
        }
        first.resize(w);
        second.resize(w);
    }
}

void mk_slct_I::cofactor_pair(long t, long s1, long s2, std::vector<long>& picks) const
{
    picks.clear();
    if (t < 0 || t >= static_cast<long>(_slct_itvl_pair.size())) return;
    const std::vector<long>& A = _slct_itvl_pair[t][0];
    const std::vector<long>& B = _slct_itvl_pair[t][1];
    if (A.empty()) return;
    const long g1 = _data->LG(s1), g2 = _data->LG(s2);
    const long m1L = _data->SN_to_mk(s1), m1R = _data->SN_to_mk(s1 + 1);
    const long m2L = _data->SN_to_mk(s2), m2R = _data->SN_to_mk(s2 + 1);
    auto near = [&](long g, long q1, long q2, long mL, long mR) {
        const double d[4] = {_data->M_M_dst(g, q1, mL), _data->M_M_dst(g, q1, mR),
                             _data->M_M_dst(g, q2, mL), _data->M_M_dst(g, q2, mR)};
        for (double x : d)
            if (CommFunc::FloatEqual(x, 0.0) || x < g_test_wnd) return true;
        return false;
    };
    for (std::size_t p = 0; p < A.size(); ++p) {
        const long a = A[p], b = B[p];
        if (_data->LG(a) != g1 || _data->LG(b) != g2) {
            picks.push_back(static_cast<long>(p));
            continue;
        }
        const bool near1 = near(g1, _data->SN_to_mk(a), _data->SN_to_mk(a + 1), m1L, m1R);
        const bool near2 = near(g2, _data->SN_to_mk(b), _data->SN_to_mk(b + 1), m2L, m2R);
        if (!(near1 && near2)) picks.push_back(static_cast<long>(p));
    }
}

bool mk_slct_I::cofactor_mat(long t, long s1, long s2, Matrix& block)
{
    block.clear();
    if (t < 0 || t >= static_cast<long>(_slct_itvl_pair.size()) || _slct_itvl_pair[t][0].empty())
        return false;
    std::vector<long> picks;
    cofactor_pair(t, s1, s2, picks);
    for (long p : picks) {
        const Matrix& m = _slct_itvl_pair_mat[t][static_cast<std::size_t>(p)];
        block.insert(block.end(), m.begin(), m.end());
    }
    return true;
}

// ------------------------------------------------------------ result file

void mk_slct_I::output(long t, std::ostream& os, long) const
{
    mk_slct::output(t, os, 2);
    // Without a pair selection (a model that does not scan in two
    // dimensions) there is no pair grid to write.
    if (t < 0 || t >= static_cast<long>(_F_pair.size()) ||
        t >= static_cast<long>(_crt_F_pair.size()))
        return;
    os << "_plot_interval_interaction\n";
    os << "_critical_value " << _crt_F_pair[t] << "\n";
    for (const auto& row : _F_pair[t]) {
        for (double f : row) os << f << " ";
        os << ";\n";
    }
    os << "\n";
}

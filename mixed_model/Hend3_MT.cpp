/*
 * Fits one shared design to many responses at once and turns the fits into one F and P value per
 * response. PushBackY stores the responses in observation-major groups, so the products of a
 * column with a whole group come from one pass over the observations. fit_multi inverts X'X once
 * per design and then spends only a small quadratic form on each response. PrepareF_Test keeps the
 * sums of squares and the rank of the background, and test_multi compares the fit with an added
 * block against them, so the preparation has to follow the last change of responses or background.
 */
#include "mixed_model/Hend3_MT.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

#include "foundation/CommFunc.h"
#include "foundation/StatFunc.h"

namespace {

// Columns whose products with the responses are formed in one pass.
constexpr std::size_t BatchCols = 8;

}  // namespace

Hend3_MT::Hend3_MT() : _Y_num(0) {}

Hend3_MT::~Hend3_MT() = default;

// ------------------------------------------------------------ responses

void Hend3_MT::PushBackY(const std::vector<double>& y)
{
    if (y.empty()) throw "Y is a empty vector! Hend3_MT::init";
    // _n survives clear_responses, so responses pushed after a clearing must still have the length
    // of the earlier ones.
    if (_n > 0 && static_cast<long>(y.size()) != _n)
        throw "The size of Y and _n mismatch! Hend3_MT::init";
    if (y.size() < 2) throw "Y holds fewer than two observations! Hend3_MT::init";
    // The values are checked before anything is stored, so a refused response leaves the object as
    // it was.
    for (std::size_t j = 0; j < y.size(); ++j)
        if (!std::isfinite(y[j])) {
            std::ostringstream os;
            os << "Response " << _Y_num + 1
               << " holds a value that is not a finite number at observation " << j + 1
               << "! Hend3_MT::init";
            throw os.str();
        }
    _n = static_cast<long>(y.size());
    const std::size_t n = y.size();
    const std::size_t r = static_cast<std::size_t>(_Y_num);
    // Response 0 opens the first group and response 64 the second; response 70 lands in group 1,
    // slot 6, its value j at j * 64 + 6. Slots without a response yet keep the value 0.
    if (r % Group == 0) _Ys.emplace_back(n * Group, 0.0);
    double* dst = _Ys.back().data() + r % Group;
    double s = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        dst[j * Group] = y[j];
        s += y[j] * y[j];
    }
    _SSTs.push_back(s);
    ++_Y_num;
    // The products of the columns with the responses lack the new one.
    _cross_mt_id.clear();
    _xy_mt.clear();
}

// Adds the squares in the same order as PushBackY, so it rebuilds the totals that the pushes have
// already formed.
void Hend3_MT::Init()
{
    _SSTs.clear();
    for (long r = 0; r < _Y_num; ++r) {
        double s = 0.0;
        for (long j = 0; j < _n; ++j) {
            const double v = y_at(r, j);
            s += v * v;
        }
        _SSTs.push_back(s);
    }
}

double Hend3_MT::y_at(long r, long j) const
{
    const std::size_t g = static_cast<std::size_t>(r) / Group;
    const std::size_t c = static_cast<std::size_t>(r) % Group;
    return _Ys[g][static_cast<std::size_t>(j) * Group + c];
}

// _n and the design stay. With _SSM_rs emptied, responses pushed afterwards can not be tested
// against the sums of the old ones: test_multi throws until a new preparation.
void Hend3_MT::clear_responses()
{
    _Y_num = 0;
    _Ys.clear();
    _SSTs.clear();
    _SSM_rs.clear();
    _cross_mt_id.clear();
    _xy_mt.clear();
}

// ------------------------------------------------------------ products

namespace {

// out_b[r] := sum over j of cols[b][j] * y_r[j] for up to BatchCols columns
// in one pass over each group of responses; every sum in increasing j.
void xy_batch(const std::vector<std::vector<double>>& groups, std::size_t n,
              std::size_t group, const double* const* cols, std::size_t ncols, double* const* out)
{
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const double* blk = groups[g].data();
        for (std::size_t b = 0; b < ncols; ++b) std::fill(out[b] + g * group, out[b] + (g + 1) * group, 0.0);
        for (std::size_t j = 0; j < n; ++j) {
            const double* row = blk + j * group;
            for (std::size_t b = 0; b < ncols; ++b) {
                const double xj = cols[b][j];
                double* acc = out[b] + g * group;
                // The loop covers the whole group, unused slots included; these hold 0, so their
                // sums stay 0 and callers read only the first _Y_num entries.
                for (std::size_t c = 0; c < group; ++c) acc[c] += xj * row[c];
            }
        }
    }
}

}  // namespace

// Joins kept background products with fresh block products, inverts X'X of both together and
// evaluates every response with that one inverse. Background columns come first and block columns
// after them, both in G and in v; the two orders must agree.
void Hend3_MT::fit_multi(const Matrix* block, std::vector<double>& ssm, double& rank) const
{
    const std::size_t k = _X.size();
    const std::size_t q = block != nullptr ? block->size() : 0;
    const std::size_t m = k + q;
    if (m == 0) fail_empty_design();
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t width = _Ys.size() * Group;

    // Products of the background columns with all responses, kept from call
    // to call while the columns stay.
    std::size_t keep = 0;
    while (keep < _cross_mt_id.size() && keep < k && _cross_mt_id[keep] == _X_id[keep]) ++keep;
    // A pushed column gets a new serial number, so the matching leading numbers mark exactly the
    // products that still belong to the design; everything behind them is cut off and formed
    // again.
    _cross_mt_id.resize(keep);
    _xy_mt.resize(keep);
    for (std::size_t i0 = keep; i0 < k; i0 += BatchCols) {
        const std::size_t nb = std::min(BatchCols, k - i0);
        const double* cols[BatchCols];
        double* outs[BatchCols];
        for (std::size_t b = 0; b < nb; ++b) {
            // Products and serial number are appended as a pair, which keeps both lists parallel
            // for the comparison in the next call.
            _xy_mt.emplace_back(width, 0.0);
            _cross_mt_id.push_back(_X_id[i0 + b]);
        }
        for (std::size_t b = 0; b < nb; ++b) {
            cols[b] = _X[i0 + b];
            outs[b] = _xy_mt[i0 + b].data();
        }
        xy_batch(_Ys, n, Group, cols, nb, outs);
    }

    // Products of the block's columns with all responses.
    if (_xy_blk.size() < q) _xy_blk.resize(q);
    // The outer list only grows. After a larger block the surplus rows remain, but the loops below
    // stop at q and do not read them.
    for (std::size_t b = 0; b < q; ++b) _xy_blk[b].resize(width);
    for (std::size_t b0 = 0; b0 < q; b0 += BatchCols) {
        const std::size_t nb = std::min(BatchCols, q - b0);
        const double* cols[BatchCols];
        double* outs[BatchCols];
        for (std::size_t b = 0; b < nb; ++b) {
            cols[b] = (*block)[b0 + b].data();
            outs[b] = _xy_blk[b0 + b].data();
        }
        xy_batch(_Ys, n, Group, cols, nb, outs);
    }

    // The right-hand sides are already at hand, so fill_normal is asked for the matrix alone.
    // SVDInversion then replaces G by its generalised inverse and returns the rank.
    Matrix& G = work_matrix(m);
    fill_normal(block, G, nullptr);
    const double rk = MatFunc::SVDInversion(G, InvTol);

    // Per response the quadratic form (X'y)' G (X'y), summed as
    // MatFunc::At_B_A sums it.
    const std::size_t R = static_cast<std::size_t>(_Y_num);
    // Sized by the responses held, not by width, so the unused slots of the last group yield no
    // result: 70 responses give 70 sums although width is 128.
    ssm.resize(R);
    _v.resize(m);
    double* v = _v.data();
    for (std::size_t r = 0; r < R; ++r) {
        for (std::size_t i = 0; i < k; ++i) v[i] = _xy_mt[i][r];
        for (std::size_t b = 0; b < q; ++b) v[k + b] = _xy_blk[b][r];
        double total = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            double inner = 0.0;
            for (std::size_t l = 0; l < m; ++l) inner += v[l] * G[l][i];
            total += inner * v[i];
        }
        ssm[r] = total;
    }
    rank = rk;
}

void Hend3_MT::CalcuSSM(std::vector<double>& ssm, double& rank) const
{
    // The fit goes into locals and is handed over at the end, so a fit that throws leaves the
    // caller's ssm and rank untouched.
    if (_Y_num == 0) throw "No response has been given! Hend3_MT::CalcuSSM";
    std::vector<double> s;
    double rk = 0.0;
    fit_multi(nullptr, s, rk);
    ssm.clear();
    ssm.swap(s);
    rank = rk;
}

// ------------------------------------------------------------ tests

void Hend3_MT::PrepareF_Test()
{
    // The fit without a block is the reduced model of later tests. It throws on an empty
    // background; Hend3_Permu, which works without one, sets _SSM_rs and _rank_r itself.
    if (_Y_num == 0) throw "No response has been given! Hend3_MT::PrepareF_Test";
    double rank = 0.0;
    fit_multi(nullptr, _ssm_work, rank);
    _SSM_rs = _ssm_work;
    _rank_r = rank;
}

void Hend3_MT::PrepareF_Test(const std::vector<std::vector<long>>&)
{
    throw "Permutation tests need a permutation test object! Hend3_MT::PrepareF_Test";
}

void Hend3_MT::test_multi(const Matrix& block, std::vector<double>& F, std::vector<double>* P)
{
    if (_Y_num == 0) throw "No response has been given! Hend3_MT::F_Test";
    // Pushing a response raises _Y_num but adds nothing to _SSM_rs, so differing counts reveal a
    // preparation that is lacking or older than the last response.
    if (static_cast<long>(_SSM_rs.size()) != _Y_num)
        throw "The F test has not been prepared for these responses! Hend3_MT::F_Test";
    check_block(block, "An empty block can not be tested! Hend3_MT::F_Test", "Hend3_MT::F_Test");
    double rank_f = 0.0;
    fit_multi(&block, _ssm_work, rank_f);

    _df_e = static_cast<double>(_n) - rank_f;
    _df_x = static_cast<double>(CommFunc::Abs(rank_f - _rank_r));
    const std::size_t R = static_cast<std::size_t>(_Y_num);
    F.assign(R, 0.0);
    if (P != nullptr) P->assign(R, 0.0);
    // The ranks are shared by all responses, so one check settles them all: every F is 0 and every
    // P is 1.
    if (df_degenerate(_df_x, _df_e)) {
        if (P != nullptr) std::fill(P->begin(), P->end(), 1.0);
        return;
    }
    // With _n = 20, ranks 2 and 3, a total of 100 and model sums 32 and 66, ss is 34 on 1 degree
    // of freedom and sse 34 on 17, so F = 34 / 2 = 17.
    for (std::size_t r = 0; r < R; ++r) {
        const double sse = static_cast<double>(CommFunc::Abs(_SSTs[r] - _ssm_work[r]));
        const double ss = static_cast<double>(CommFunc::Abs(_ssm_work[r] - _SSM_rs[r]));
        const double ms_x = ss / _df_x;
        const double ms_e = sse / _df_e;
        // A response fitted without any remaining error gets F = 0 and P = 1 rather than a
        // division by zero.
        const double f = (ms_degenerate(ms_x) || ms_degenerate(ms_e)) ? 0.0 : ms_x / ms_e;
        F[r] = f;
        if (P != nullptr) (*P)[r] = f == 0.0 ? 1.0 : StatFunc::F_prob(_df_x, _df_e, f);
    }
}

void Hend3_MT::F_Test(const Matrix& block, std::vector<double>& F)
{
    test_multi(block, F, nullptr);
}

void Hend3_MT::F_Test(const Matrix& block, std::vector<double>& F, std::vector<double>& P)
{
    test_multi(block, F, &P);
}

void Hend3_MT::Output(std::ostream& os) const
{
    os << "_n = " << _n << '\n';
    os << "factor level number: " << '\n';
    for (long l : _lvl_num) os << l << ' ';
    os << '\n';
    os << "data lines: " << '\n';
    for (long j = 0; j < _n; ++j) {
        for (long r = 0; r < _Y_num; ++r) os << y_at(r, j) << ' ';
        for (const double* x : _X) os << x[j] << ' ';
        os << '\n';
    }
}

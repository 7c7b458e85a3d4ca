/*
 * Fits a design to one response by least squares through a generalised inverse of X'X, tests
 * blocks of columns by partial F tests and selects blocks forward, backward or stepwise. The
 * response comes first, then columns are pushed in blocks and popped from the end; sync_cross and
 * sync_packed bring the kept products up to date when a fit asks for them. PrepareF_Test stores
 * the background fit that F_Test compares with, so it has to follow a change of the background.
 * Selection fits its own reduced and full models from a cache of products without pushing
 * anything, and f_rule turns each pair of fits into F and P.
 */
#include "mixed_model/Hend3_ST.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>

#include "foundation/CommFunc.h"
#include "foundation/StatFunc.h"
#include "foundation/WorkerPool.h"

namespace {

// Index of the first value of v that is not finite, or v's length.
std::size_t first_not_finite(const double* v, std::size_t n)
{
    for (std::size_t j = 0; j < n; ++j)
        if (!std::isfinite(v[j])) return j;
    return n;
}

// The column-length and value checks shared by pushed and tested columns.
void check_column(const std::vector<double>& col, long n, const std::string& what,
                  const char* where)
{
    // The length is checked before the values, so a column that fails both ways is reported by its
    // length.
    if (static_cast<long>(col.size()) != n) {
        std::ostringstream os;
        os << what << " holds " << col.size() << " values, but the response holds " << n
           << "! " << where;
        throw os.str();
    }
    const std::size_t bad = first_not_finite(col.data(), col.size());
    if (bad < col.size()) {
        std::ostringstream os;
        os << what << " holds a value that is not a finite number at observation "
           << bad + 1 << "! " << where;
        throw os.str();
    }
}

}  // namespace

// ------------------------------------------------------------ selection cache

// The products that the fits of one selection call need, each computed once
// on first use: per candidate the products of its columns with every
// background column and with the response, and per pair of candidates the
// products of their columns.  Every product is the same sum over the
// observations in increasing order that a fit of the pushed design forms, so
// the fits give the same numbers as pushing the blocks would.
struct Hend3_ST::SlctCache {
    // Held by reference, so the candidates must outlive the cache. The background must not change
    // either while the cache is in use, since the rows of bg are laid out for k columns.
    const std::vector<Matrix>& cand;
    std::size_t k;  // background columns
    // Per candidate, per column t: [t * (k + 1) + i] the product with
    // background column i, [t * (k + 1) + k] with the response.
    std::vector<std::vector<double>> bg;
    // Per pair (a <= b): [s * q_b + t] = sum_j x_{a,s}[j] x_{b,t}[j].
    std::unordered_map<std::uint64_t, std::vector<double>> pairs;
    // Entry i belongs to entry i of the list being tested, the pool on entry and the selected
    // blocks on removal; each step overwrites it.
    std::vector<double> p;        // P values of one step

    // Each candidate starts with an empty bg entry, which means not yet computed. That is
    // unambiguous because check_candidates refuses blocks without columns, so a computed entry
    // holds at least one row.
    SlctCache(const std::vector<Matrix>& c, std::size_t bg_cols)
        : cand(c), k(bg_cols), bg(c.size())
    {
    }
};

// ------------------------------------------------------------ construction

Hend3_ST::Hend3_ST()
    : _n(0),
      _Y(nullptr),
      _SST(0.0),
      _rank_r(0.0),
      _SSM_r(0.0),
      _MS_x(0.0),
      _df_x(0.0),
      _MS_e(0.0),
      _df_e(0.0),
      _next_id(0),
      _design_gen(0),
      _packed_width(0),
      _packed_gen(0),
      _packed_valid(false)
{
}

Hend3_ST::~Hend3_ST() = default;

// ------------------------------------------------------------ response and design

void Hend3_ST::PushBackY(const std::vector<double>& y)
{
    if (y.empty()) throw "Y is a empty vector! Hend3_ST::init";
    if (y.size() < 2) throw "Y holds fewer than two observations! Hend3_ST::init";
    // A new response replaces the old one. Its length may differ only while no column is pushed,
    // since the columns were checked against the old _n.
    if (!_X.empty() && static_cast<long>(y.size()) != _n) {
        std::ostringstream os;
        os << "Y holds " << y.size() << " values, but the design columns hold " << _n
           << "! Hend3_ST::init";
        throw os.str();
    }
    const std::size_t bad = first_not_finite(y.data(), y.size());
    if (bad < y.size()) {
        std::ostringstream os;
        os << "Y holds a value that is not a finite number at observation " << bad + 1
           << "! Hend3_ST::init";
        throw os.str();
    }
    _Y_store = y;
    _Y = _Y_store.data();
    _n = static_cast<long>(y.size());
    // The kept products are matched by column serial number alone, which can not reveal a new
    // response, so they are dropped outright. The raised generation makes sync_packed rebuild its
    // rows, which contain the response.
    drop_cross();
    ++_design_gen;
    // The total is also formed here, so a response never meets a stale one.
    Hend3_ST::Init();
}

// The total is 0 while no single response is held, as in the multi-response classes, which keep
// their totals per response.
void Hend3_ST::Init()
{
    double s = 0.0;
    if (_Y != nullptr)
        for (long j = 0; j < _n; ++j) s += _Y[j] * _Y[j];
    _SST = s;
}

void Hend3_ST::PushBackX(const Matrix& block)
{
    // An empty block leaves no entry in _lvl_num, so it does not count when blocks are popped.
    if (block.empty()) return;
    if (_n == 0) throw "No response has been given before the design! Hend3_ST::PushBackX";
    // All columns are checked before the first is stored; a bad third column must not leave two
    // columns behind without their entry in _lvl_num.
    for (std::size_t c = 0; c < block.size(); ++c) {
        std::ostringstream what;
        what << "Column " << c + 1 << " of the pushed block";
        check_column(block[c], _n, what.str(), "Hend3_ST::PushBackX");
    }
    // _X points at the values of the owned copies, so _X, _X_own and _X_id must grow and shrink
    // together. The serial number is new even for values pushed before, which is how the product
    // caches tell a pushed-again column from a removed one.
    for (const auto& col : block) {
        _X_own.push_back(col);
        _X.push_back(_X_own.back().data());
        _X_id.push_back(++_next_id);
    }
    _lvl_num.push_back(static_cast<long>(block.size()));
    ++_design_gen;
}

void Hend3_ST::PushBackX(const std::vector<double>& column)
{
    if (column.empty()) return;
    if (_n == 0) throw "No response has been given before the design! Hend3_ST::PushBackX";
    check_column(column, _n, "The pushed column", "Hend3_ST::PushBackX");
    push_column(column);
}

// Stores a column as a block of its own without any check; the caller must have made sure that it
// holds _n finite values.
void Hend3_ST::push_column(const std::vector<double>& column)
{
    _X_own.push_back(column);
    _X.push_back(_X_own.back().data());
    _X_id.push_back(++_next_id);
    _lvl_num.push_back(1);
    ++_design_gen;
}

// k counts pushed blocks, not columns. Zero changes nothing, and more blocks than were pushed is
// refused before anything is removed.
void Hend3_ST::PopBackX(long k)
{
    if (k < 0 || k > static_cast<long>(_lvl_num.size()))
        throw "Illegal operation! Hend3_ST::PopBackX";
    pop_blocks(k);
}

// Removes the last k blocks with all their columns. With blocks of 1, 3 and 2 columns, k = 2
// removes five columns and leaves the first.
void Hend3_ST::pop_blocks(long k)
{
    if (k <= 0) return;
    for (long b = 0; b < k; ++b) {
        for (long c = _lvl_num.back(); c > 0; --c) {
            _X.pop_back();
            _X_own.pop_back();
            _X_id.pop_back();
        }
        _lvl_num.pop_back();
    }
    // The cross-products are left alone here, since sync_cross later cuts off the rows whose
    // columns are gone; only the packed rows depend on this count.
    ++_design_gen;
}

void Hend3_ST::clear_design()
{
    pop_blocks(static_cast<long>(_lvl_num.size()));
}

// ------------------------------------------------------------ checks

void Hend3_ST::check_block(const Matrix& block, const char* empty_text,
                           const char* where) const
{
    if (block.empty()) throw empty_text;
    for (std::size_t c = 0; c < block.size(); ++c) {
        // Good columns take this short way, so no message text is built for them on every test. A
        // bad one goes on to check_column, which finds the fault again and throws with the full
        // text.
        if (static_cast<long>(block[c].size()) == _n &&
            first_not_finite(block[c].data(), block[c].size()) == block[c].size())
            continue;
        std::ostringstream what;
        what << "Column " << c + 1 << " of the tested block";
        check_column(block[c], _n, what.str(), where);
    }
}

// Messages count blocks from 0, like the indexes that the selection takes and returns, but columns
// within a block from 1.
void Hend3_ST::check_candidates(const std::vector<Matrix>& candidates,
                                const char* where) const
{
    for (std::size_t b = 0; b < candidates.size(); ++b) {
        if (candidates[b].empty()) {
            std::ostringstream os;
            os << "Candidate block " << b << " holds no column! " << where;
            throw os.str();
        }
        for (std::size_t c = 0; c < candidates[b].size(); ++c) {
            std::ostringstream what;
            what << "Column " << c + 1 << " of candidate block " << b;
            check_column(candidates[b][c], _n, what.str(), where);
        }
    }
}

void Hend3_ST::check_indexes(const std::vector<long>& list, std::size_t count,
                             const char* where) const
{
    for (long i : list)
        if (i < 0 || i >= static_cast<long>(count)) {
            // The count is cast before 1 is subtracted, so an empty candidate list is reported as
            // 0 .. -1 and not as a wrapped unsigned number.
            std::ostringstream os;
            os << "The candidate index " << i << " lies outside 0 .. "
               << static_cast<long>(count) - 1 << "! " << where;
            throw os.str();
        }
}

// Hend3_MT stores its responses elsewhere and leaves _Y null, so this check is what stops
// single-response operations on multi-response objects.
void Hend3_ST::require_single(const char* where) const
{
    if (_Y == nullptr) {
        std::ostringstream os;
        os << "No single response has been given! " << where;
        throw os.str();
    }
}

// ------------------------------------------------------------ cross-products

void Hend3_ST::drop_cross() const
{
    // Serves a change of response, after which both the sums with y and possibly the number of
    // observations are different.
    _cross_id.clear();
    _xx.clear();
    _xy.clear();
    _packed_valid = false;
}

void Hend3_ST::sync_cross() const
{
    const std::size_t k = _X.size();
    std::size_t keep = 0;
    while (keep < _cross_id.size() && keep < k && _cross_id[keep] == _X_id[keep]) ++keep;
    // With kept numbers 1 2 3 4 and a design of 1 2 5, keep is 2: two rows are cut off and one is
    // formed for column 5. Testing many blocks on one background therefore forms the background
    // products once.
    _cross_id.resize(keep);
    _xx.resize(keep);
    _xy.resize(keep);
    const std::size_t n = static_cast<std::size_t>(_n);
    // Row i: column i with columns 0 .. i and the response, each a plain sum
    // in increasing observation order, the sums side by side.
    for (std::size_t i = keep; i < k; ++i) {
        const double* xi = _X[i];
        // A row reaches only to its own column, so it does not depend on later ones, and popping
        // columns from the end just shortens the list.
        std::vector<double> row(i + 1);
        MatFunc::dots(xi, _X.data(), row.size(), n, row.data());
        // Without a single response a 0 is stored, which keeps _xy as long as _xx.
        double sy = 0.0;
        if (_Y != nullptr) {
            const double* y = _Y;
            MatFunc::dots(xi, &y, 1, n, &sy);
        }
        _xx.push_back(std::move(row));
        _xy.push_back(sy);
        _cross_id.push_back(_X_id[i]);
    }
}

void Hend3_ST::sync_packed() const
{
    // The generation covers response and design alike, so an equal number means that the packed
    // rows still match both.
    if (_packed_valid && _packed_gen == _design_gen) return;
    const std::size_t k = _X.size();
    const std::size_t w = k + (_Y != nullptr ? 1 : 0);
    const std::size_t n = static_cast<std::size_t>(_n);
    _packed.resize(n * w);
    // Lays the columns out by observation with the response last, so a tested column meets all of
    // them in one pass. With 3 columns and a response w is 4, and observation 2 starts at index 8.
    for (std::size_t j = 0; j < n; ++j) {
        double* row = _packed.data() + j * w;
        for (std::size_t i = 0; i < k; ++i) row[i] = _X[i][j];
        if (_Y != nullptr) row[k] = _Y[j];
    }
    _packed_width = w;
    _packed_gen = _design_gen;
    _packed_valid = true;
}

// Keeps one scratch matrix per size, so repeated fits do not allocate. It still holds the numbers
// of its last use, so the caller must write every entry. A request for a larger size may move the
// matrices, so a reference is good only until the next call.
Matrix& Hend3_ST::work_matrix(std::size_t m) const
{
    if (_work.size() <= m) _work.resize(m + 1);
    Matrix& G = _work[m];
    if (G.size() != m) G.assign(m, std::vector<double>(m, 0.0));
    return G;
}

// Writes X'X of the background followed by the block into G, both triangles, and X'y into xy if it
// is wanted and a single response is held. G must already be m by m. With two background columns
// and one block column, the block fills row and column 2.
void Hend3_ST::fill_normal(const Matrix* block, Matrix& G, std::vector<double>* xy) const
{
    sync_cross();
    const std::size_t k = _X.size();
    const std::size_t q = block != nullptr ? block->size() : 0;
    const std::size_t m = k + q;
    const bool with_y = xy != nullptr && _Y != nullptr;
    if (with_y) xy->resize(m);
    for (std::size_t i = 0; i < k; ++i) {
        const std::vector<double>& row = _xx[i];
        for (std::size_t l = 0; l <= i; ++l) {
            G[i][l] = row[l];
            G[l][i] = row[l];
        }
        if (with_y) (*xy)[i] = _xy[i];
    }
    // A fit of the background alone ends here and does not need the packed rows.
    if (q == 0) return;

    const std::size_t n = static_cast<std::size_t>(_n);
    sync_packed();
    const std::size_t w = _packed_width;
    _acc.resize(w);
    for (std::size_t b = 0; b < q; ++b) {
        const double* qb = (*block)[b].data();
        const std::size_t col = k + b;
        // w is 0 when there is neither background nor single response, as in a prepared
        // permutation object; the block's products with itself are then the whole matrix.
        if (w > 0) {
            // Products with every background column (and the response): one
            // accumulator per column, each summed in increasing j.
            double* acc = _acc.data();
            std::fill(acc, acc + w, 0.0);
            for (std::size_t j = 0; j < n; ++j) {
                const double* row = _packed.data() + j * w;
                const double qj = qb[j];
                for (std::size_t i = 0; i < w; ++i) acc[i] += row[i] * qj;
            }
            for (std::size_t i = 0; i < k; ++i) {
                G[i][col] = acc[i];
                G[col][i] = acc[i];
            }
            // The response is the last packed column, so its product follows those of the k
            // background columns.
            if (with_y) (*xy)[col] = acc[k];
        }
        // Each pair within the block is summed once, for b2 up to b, and written to both
        // triangles.
        for (std::size_t b2 = 0; b2 <= b; ++b2) {
            const double* q2 = (*block)[b2].data();
            double s = 0.0;
            for (std::size_t j = 0; j < n; ++j) s += q2[j] * qb[j];
            G[k + b2][col] = s;
            G[col][k + b2] = s;
        }
    }
}

void Hend3_ST::fail_empty_design()
{
    // The generalised inverse refuses an empty matrix with its own text.
    Matrix empty;
    MatFunc::SVDInversion(empty, InvTol);
    // Callers go on as if the design had at least one column, so this function must not return
    // even if the inversion does.
    throw "Can not inverse this matrix! mat_function::inverse_svdcmp";
}

// ------------------------------------------------------------ fits

void Hend3_ST::fit_single(const Matrix* block, double& ssm, double& rank) const
{
    const std::size_t m = _X.size() + (block != nullptr ? block->size() : 0);
    if (m == 0) fail_empty_design();
    Matrix& G = work_matrix(m);
    fill_normal(block, G, &_xy_work);
    const double r = MatFunc::SVDInversion(G, InvTol);
    // (X'y)' G (X'y) is the model sum of squares. For a column of ones and y = 1, 2, 3, X'X is 3
    // and X'y is 6, so ssm is 6 * 6 / 3 = 12 out of a total of 14.
    ssm = MatFunc::At_B_A(_xy_work, G);
    rank = r;
}

void Hend3_ST::CalcuSSM(double& ssm, double& rank) const
{
    require_single("Hend3_ST::CalcuSSM");
    fit_single(nullptr, ssm, rank);
}

void Hend3_ST::PrepareF_Test()
{
    // The results pass through locals, so a missing response or an empty background throws before
    // the stored baseline changes.
    double ssm = 0.0, rank = 0.0;
    CalcuSSM(ssm, rank);
    _SSM_r = ssm;
    _rank_r = rank;
}

void Hend3_ST::PrepareF_Test(const std::vector<std::vector<long>>&)
{
    throw "Permutation tests need a permutation test object! Hend3_ST::PrepareF_Test";
}

// The base version refuses; Hend3_MT overrides this and the next overload with the real tests.
void Hend3_ST::F_Test(const Matrix&, std::vector<double>&)
{
    throw "Several responses can not be tested on a single-response object! Hend3_ST::F_Test";
}

void Hend3_ST::F_Test(const Matrix&, std::vector<double>&, std::vector<double>&)
{
    throw "Several responses can not be tested on a single-response object! Hend3_ST::F_Test";
}

// df_x is 0 when the block adds no rank, for example when its columns are already combinations of
// the background, and df_e is 0 when the full model has as many independent columns as
// observations. Neither case has a mean square to divide by.
bool Hend3_ST::df_degenerate(double df_x, double df_e)
{
    return CommFunc::FloatEqual(df_x, 0.0) || CommFunc::Abs(df_x) > 1e28 ||
           CommFunc::FloatEqual(df_e, 0.0) || CommFunc::Abs(df_e) > 1e28;
}

// Applied to both mean squares: a zero above means no effect, and a zero below would divide by
// zero. In both cases the callers report F = 0.
bool Hend3_ST::ms_degenerate(double ms)
{
    return CommFunc::FloatEqual(ms, 0.0) || CommFunc::Abs(ms) > 1e28;
}

// Turns a full and a reduced fit into F and, on request, P. With _n = 10, a total of 100, a
// reduced fit of 40 at rank 1 and a full fit of 60 at rank 3, the mean squares are 20 / 2 and 40 /
// 7, so F is 1.75. The members read by DF and MSX are overwritten each time, so after a selection
// step they describe the last candidate evaluated, not the one chosen.
double Hend3_ST::f_rule(double ssm_f, double rank_f, double ssm_r, double rank_r, double& F,
                        bool want_p)
{
    // Rounding can push a difference that should be zero slightly below it; the absolute value
    // keeps the sums of squares from being negative.
    const double sse = static_cast<double>(CommFunc::Abs(_SST - ssm_f));
    const double ss_x = static_cast<double>(CommFunc::Abs(ssm_f - ssm_r));
    _df_e = static_cast<double>(_n) - rank_f;
    _df_x = static_cast<double>(CommFunc::Abs(rank_f - rank_r));
    if (df_degenerate(_df_x, _df_e)) {
        // No mean squares belong to a test without degrees of freedom.
        _MS_x = 0.0;
        _MS_e = 0.0;
        F = 0.0;
        // The 0 returned when no P is wanted is a placeholder, not a probability; a test without
        // result has P = 1.
        return want_p ? 1.0 : 0.0;
    }
    _MS_x = ss_x / _df_x;
    _MS_e = sse / _df_e;
    if (ms_degenerate(_MS_x) || ms_degenerate(_MS_e))
        F = 0.0;
    else
        F = _MS_x / _MS_e;
    if (!want_p) return 0.0;
    if (F == 0.0) return 1.0;
    return StatFunc::F_prob(_df_x, _df_e, F);
}

double Hend3_ST::F_Test(const Matrix& block, double& F, bool want_p)
{
    require_single("Hend3_ST::F_Test");
    check_block(block, "An empty block can not be tested! Hend3_ST::F_Test",
                "Hend3_ST::F_Test");
    // The baseline is that of the last PrepareF_Test. Its members start at 0, so without a
    // preparation the background and block together would be compared with an empty model.
    double ssm_f = 0.0, rank_f = 0.0;
    fit_single(&block, ssm_f, rank_f);
    return f_rule(ssm_f, rank_f, _SSM_r, _rank_r, F, want_p);
}

// Fits the current design anew and splits the total: with a column of ones and y = 1, 2, 3 it
// gives ssm = 12 and sse = 2.
void Hend3_ST::SSX(double& ssm, double& sse)
{
    double s = 0.0, rank = 0.0;
    CalcuSSM(s, rank);
    ssm = s;
    sse = _SST - s;
}

// These are the values of the last f_rule call, and 0 before the first.
void Hend3_ST::DF(double& df_x, double& df_e) const
{
    df_x = _df_x;
    df_e = _df_e;
}

void Hend3_ST::MSX(double& ms_x, double& ms_e) const
{
    ms_x = _MS_x;
    ms_e = _MS_e;
}

// Works for any y of _n values, not only the stored response, and so also serves objects that hold
// several. The coefficients are b = G X'y and the residual is y - Xb: for y = 1, 2, 3 on a column
// of ones b is 2 and the residual is -1, 0, 1.
void Hend3_ST::EstResidue(const double* y, std::vector<double>& resid) const
{
    if (y == nullptr) throw "No response values given! Hend3_ST::EstResidue";
    const std::size_t k = _X.size();
    if (k == 0) fail_empty_design();
    const std::size_t n = static_cast<std::size_t>(_n);
    Matrix& G = work_matrix(k);
    // The kept _xy belongs to the stored response, so only the matrix is taken and the products
    // with this y are formed below.
    fill_normal(nullptr, G, nullptr);
    // xy[i] = sum of y[j] * x_i[j] in increasing j: the same products as
    // x_i[j] * y[j], summed side by side.
    std::vector<double> xy(k, 0.0);
    MatFunc::dots(y, _X.data(), k, n, xy.data());
    MatFunc::SVDInversion(G, InvTol);
    std::vector<double> b;
    MatFunc::mat_multiply_vec(G, xy, b);
    // Built aside, so that y may be the caller's resid itself.
    std::vector<double> r(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        double fit = 0.0;
        for (std::size_t i = 0; i < k; ++i) fit += _X[i][j] * b[i];
        r[j] = y[j] - fit;
    }
    resid.clear();
    resid.swap(r);
}

void Hend3_ST::EstResidue(const std::vector<double>& y, std::vector<double>& resid) const
{
    // The pointer overload can not see how many values it is given and reads _n of them, so the
    // length is checked here.
    if (static_cast<long>(y.size()) != _n) {
        std::ostringstream os;
        os << "The response holds " << y.size() << " values, but the design holds " << _n
           << "! Hend3_ST::EstResidue";
        throw os.str();
    }
    EstResidue(y.data(), resid);
}

void Hend3_ST::Output(std::ostream& os) const
{
    os << "_n = " << _n << '\n';
    os << "Factor level number: " << '\n';
    for (long l : _lvl_num) os << l << ' ';
    os << '\n';
    os << "Data lines: " << '\n';
    for (long j = 0; j < _n; ++j) {
        if (_Y != nullptr) os << _Y[j] << ' ';
        for (const double* x : _X) os << x[j] << ' ';
        os << '\n';
    }
}

// ------------------------------------------------------------ selection

void Hend3_ST::fill_slct(SlctCache& sc, const std::vector<long>& blocks) const
{
    // Forms only the products still lacking for this list, so a candidate tested again in a later
    // step costs lookups. It must have run for a list before fit_slct_from reads that list.
    const std::size_t n = static_cast<std::size_t>(_n);
    for (std::size_t u = 0; u < blocks.size(); ++u) {
        const std::size_t cu = static_cast<std::size_t>(blocks[u]);
        const Matrix& Bu = sc.cand[cu];
        const std::size_t qu = Bu.size();

        // Products with the background and the response.
        std::vector<double>& bg = sc.bg[cu];
        if (bg.empty()) {
            // Repeated calls are cheap, because selection does not change the design and the
            // packed rows stay valid after the first one.
            sync_packed();
            const std::size_t w = _packed_width;  // k + 1: the response last
            bg.assign(qu * w, 0.0);
            for (std::size_t t = 0; t < qu; ++t) {
                const double* qt = Bu[t].data();
                double* acc = bg.data() + t * w;
                for (std::size_t j = 0; j < n; ++j) {
                    const double* row = _packed.data() + j * w;
                    const double qj = qt[j];
                    for (std::size_t i = 0; i < w; ++i) acc[i] += row[i] * qj;
                }
            }
        }

        // Products with the blocks before it in the list, and with itself.
        for (std::size_t v = 0; v <= u; ++v) {
            const std::size_t cv = static_cast<std::size_t>(blocks[v]);
            // The smaller index goes first, so a pair met in either order shares one entry. With 5
            // candidates, blocks 3 and 1 give the key 1 * 5 + 3 = 8; as b is below 5, no other
            // pair has it.
            const std::size_t a = std::min(cu, cv), b = std::max(cu, cv);
            const std::uint64_t key =
                static_cast<std::uint64_t>(a) * sc.cand.size() + static_cast<std::uint64_t>(b);
            if (sc.pairs.find(key) != sc.pairs.end()) continue;
            const Matrix& A = sc.cand[a];
            const Matrix& B = sc.cand[b];
            std::vector<double> pr(A.size() * B.size(), 0.0);
            for (std::size_t s = 0; s < A.size(); ++s)
                for (std::size_t t = 0; t < B.size(); ++t) {
                    // A block's products with itself are symmetric. Rows are filled from the top,
                    // so the mirrored entry exists already: row 1, column 0 copies row 0, column
                    // 1.
                    if (a == b && t < s) {
                        pr[s * B.size() + t] = pr[t * B.size() + s];
                        continue;
                    }
                    const double* xs = A[s].data();
                    const double* xt = B[t].data();
                    double sum = 0.0;
                    for (std::size_t j = 0; j < n; ++j) sum += xs[j] * xt[j];
                    pr[s * B.size() + t] = sum;
                }
            sc.pairs.emplace(key, std::move(pr));
        }
    }
}

// Counts the columns of the background plus the listed blocks. With an empty background, the fit
// without any block has no columns, so a selection that needs that fit throws here.
std::size_t Hend3_ST::slct_size(const SlctCache& sc, const std::vector<long>& blocks) const
{
    std::size_t m = sc.k;
    for (long c : blocks) m += sc.cand[static_cast<std::size_t>(c)].size();
    if (m == 0) fail_empty_design();
    return m;
}

// Assembles X'X and X'y from stored products and solves them, touching no observation. It writes
// only to its arguments, which lets several fits run at once. G must be m by m, though its old
// content does not matter, and sync_cross and fill_slct must have run before.
void Hend3_ST::fit_slct_from(const SlctCache& sc, const std::vector<long>& blocks, Matrix& G,
                             std::vector<double>& xy, double& ssm, double& rank) const
{
    const std::size_t k = sc.k;
    const std::size_t m = slct_size(sc, blocks);
    xy.resize(m);
    for (std::size_t i = 0; i < k; ++i) {
        const std::vector<double>& row = _xx[i];
        for (std::size_t l = 0; l <= i; ++l) {
            G[i][l] = row[l];
            G[l][i] = row[l];
        }
        xy[i] = _xy[i];
    }

    // Blocks follow the background in list order. With one background column and blocks of 2 and 3
    // columns, they start at 1 and 3 and m is 6.
    std::size_t off_u = k;
    for (std::size_t u = 0; u < blocks.size(); ++u) {
        const std::size_t cu = static_cast<std::size_t>(blocks[u]);
        const std::size_t qu = sc.cand[cu].size();
        const std::vector<double>& bg = sc.bg[cu];
        for (std::size_t t = 0; t < qu; ++t) {
            const double* pr = bg.data() + t * (k + 1);
            for (std::size_t i = 0; i < k; ++i) {
                G[i][off_u + t] = pr[i];
                G[off_u + t][i] = pr[i];
            }
            xy[off_u + t] = pr[k];
        }
        std::size_t off_v = k;
        for (std::size_t v = 0; v <= u; ++v) {
            const std::size_t cv = static_cast<std::size_t>(blocks[v]);
            const std::size_t qv = sc.cand[cv].size();
            const std::size_t a = std::min(cu, cv), b = std::max(cu, cv);
            const std::uint64_t key =
                static_cast<std::uint64_t>(a) * sc.cand.size() + static_cast<std::uint64_t>(b);
            const std::vector<double>& pr = sc.pairs.at(key);
            const std::size_t qb = sc.cand[b].size();
            // A stored pair has the columns of the smaller index as rows, each qb long. If the
            // list names the larger index first, as in 3 1, block v is the one with the larger
            // index and the two positions change places.
            for (std::size_t s = 0; s < qv; ++s)
                for (std::size_t t = 0; t < qu; ++t) {
                    // entry (column s of block v, column t of block u)
                    const double val = cv <= cu ? pr[s * qb + t] : pr[t * qb + s];
                    G[off_v + s][off_u + t] = val;
                    G[off_u + t][off_v + s] = val;
                }
            off_v += qv;
        }
        off_u += qu;
    }

    const double r = MatFunc::SVDInversion(G, InvTol);
    ssm = MatFunc::At_B_A(xy, G);
    rank = r;
}

void Hend3_ST::fit_slct(SlctCache& sc, const std::vector<long>& blocks, double& ssm,
                        double& rank) const
{
    const std::size_t m = slct_size(sc, blocks);
    fill_slct(sc, blocks);
    fit_slct_from(sc, blocks, work_matrix(m), _xy_work, ssm, rank);
}

void Hend3_ST::fit_slct_all(SlctCache& sc, const std::vector<std::vector<long>>& lists,
                            std::vector<double>& ssm, std::vector<double>& rank) const
{
    // The products are kept in order on this thread; the fits only read
    // them, each in matrices of its own, so they go to the worker threads
    // and give the numbers of the fits one after another.
    for (const std::vector<long>& blocks : lists) {
        // Called for its check alone: a model without columns throws here, before any fit starts.
        slct_size(sc, blocks);
        fill_slct(sc, blocks);
    }
    // Both results get their full size beforehand, so each fit writes only its own element and
    // nothing is moved while fits run.
    ssm.assign(lists.size(), 0.0);
    rank.assign(lists.size(), 0.0);
    // Fits done in turn can share the scratch matrices and _xy_work. On worker threads they would
    // overwrite each other's numbers there, so that path allocates for each fit.
    if (lists.size() < 2 || WorkerPool::Threads() < 2) {
        for (std::size_t i = 0; i < lists.size(); ++i)
            fit_slct_from(sc, lists[i], work_matrix(slct_size(sc, lists[i])), _xy_work, ssm[i],
                          rank[i]);
        return;
    }
    const SlctCache& read = sc;
    WorkerPool::RunOrdered(lists.size(), [&](std::size_t i) {
        const std::size_t m = slct_size(read, lists[i]);
        Matrix G(m, std::vector<double>(m, 0.0));
        std::vector<double> xy(m, 0.0);
        fit_slct_from(read, lists[i], G, xy, ssm[i], rank[i]);
    });
}

// With fdr the limit is derived from all P values of the step, so it can differ from one step to
// the next; otherwise it is SL itself.
double Hend3_ST::threshold(const std::vector<double>& p, double SL, bool fdr)
{
    if (!fdr) return SL;
    return StatFunc::ControlFDR(p, SL, true);
}

// Makes one entry step: each pool block is added last to the selected ones and tested against the
// fit of the selected blocks alone. That reduced fit is common to all, so it is done once. Returns
// true if a block moved from pool to selected; on false both lists are unchanged.
bool Hend3_ST::slct_entry(SlctCache& sc, std::vector<long>& selected, std::vector<long>& pool,
                          double SL, bool fdr)
{
    if (pool.empty()) return false;
    double ssm_r = 0.0, rank_r = 0.0;
    fit_slct(sc, selected, ssm_r, rank_r);
    sc.p.assign(pool.size(), 0.0);
    std::vector<std::vector<long>> lists(pool.size(), selected);
    for (std::size_t i = 0; i < pool.size(); ++i) lists[i].push_back(pool[i]);
    std::vector<double> ssm_f, rank_f;
    fit_slct_all(sc, lists, ssm_f, rank_f);
    for (std::size_t i = 0; i < pool.size(); ++i) {
        double F = 0.0;
        sc.p[i] = f_rule(ssm_f[i], rank_f[i], ssm_r, rank_r, F, true);
    }
    const double t = threshold(sc.p, SL, fdr);
    std::size_t best = 0;
    // The strict comparison keeps the first of equal values: for 0.03, 0.01, 0.01 the block at
    // position 1 enters.
    for (std::size_t i = 1; i < sc.p.size(); ++i)
        if (sc.p[i] < sc.p[best]) best = i;
    // Entry needs a P value strictly below the limit, while slct_stay removes at the limit or
    // above, so a block exactly at the limit is kept out by both rules.
    if (!(sc.p[best] < t)) return false;
    selected.push_back(pool[best]);
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(best));
    return true;
}

// Makes one removal step: each selected block is tested as if it had entered last, given all the
// others, and the one with the largest P value leaves if it reaches the limit. Returns true if a
// block moved from selected to out.
bool Hend3_ST::slct_stay(SlctCache& sc, std::vector<long>& selected, std::vector<long>& out,
                         double SL, bool fdr)
{
    if (selected.empty()) return false;
    sc.p.assign(selected.size(), 0.0);
    // Per selected block the fit without it (list 2i) and with it last
    // (list 2i + 1).
    std::vector<std::vector<long>> lists;
    lists.reserve(2 * selected.size());
    // For selected blocks 4 7 9 the lists are 7 9, then 7 9 4, then 4 9, 4 9 7, 4 7 and 4 7 9, so
    // the P value of block i comes from lists 2i and 2i + 1.
    for (std::size_t i = 0; i < selected.size(); ++i) {
        std::vector<long> reduced;
        for (std::size_t l = 0; l < selected.size(); ++l)
            if (l != i) reduced.push_back(selected[l]);
        lists.push_back(reduced);
        reduced.push_back(selected[i]);
        lists.push_back(std::move(reduced));
    }
    std::vector<double> ssm, rank;
    fit_slct_all(sc, lists, ssm, rank);
    for (std::size_t i = 0; i < selected.size(); ++i) {
        double F = 0.0;
        sc.p[i] = f_rule(ssm[2 * i + 1], rank[2 * i + 1], ssm[2 * i], rank[2 * i], F, true);
    }
    const double t = threshold(sc.p, SL, fdr);
    std::size_t worst = 0;
    // Among equal values the first one leaves, which is the block that has been in the list
    // longest.
    for (std::size_t i = 1; i < sc.p.size(); ++i)
        if (sc.p[i] > sc.p[worst]) worst = i;
    if (!(sc.p[worst] >= t)) return false;
    out.push_back(selected[worst]);
    selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(worst));
    return true;
}

std::vector<long> Hend3_ST::forward(SlctCache& sc, double SL, bool fdr)
{
    std::vector<long> pool, selected;
    for (std::size_t c = 0; c < sc.cand.size(); ++c) pool.push_back(static_cast<long>(c));
    // Each successful step shortens the pool by one, so the loop ends after at most one step per
    // candidate. The result is in order of entry.
    while (!pool.empty() && slct_entry(sc, selected, pool, SL, fdr)) {
    }
    return selected;
}

std::vector<long> Hend3_ST::backward(SlctCache& sc, double SL, bool fdr)
{
    std::vector<long> selected, out;
    for (std::size_t c = 0; c < sc.cand.size(); ++c) selected.push_back(static_cast<long>(c));
    // Starts from all candidates and drops one per step. Erasing keeps the order, so the result is
    // in increasing index order; the removed blocks in out are not used further.
    while (!selected.empty() && slct_stay(sc, selected, out, SL, fdr)) {
    }
    return selected;
}

std::vector<long> Hend3_ST::stepwise(SlctCache& sc, double SL_entry, double SL_stay, bool fdr)
{
    std::vector<long> pool, selected;
    for (std::size_t c = 0; c < sc.cand.size(); ++c) pool.push_back(static_cast<long>(c));
    std::vector<std::vector<long>> history;
    while (!pool.empty()) {
        if (!slct_entry(sc, selected, pool, SL_entry, fdr)) break;
        // An entry that recreates an earlier selected list would start a
        // cycle: it stays, and the selection ends.
        if (std::find(history.begin(), history.end(), selected) != history.end()) break;
        // The list is recorded right after an entry and before any removal. The comparison
        // includes the order, so 2 5 and 5 2 are different lists; as there are finitely many
        // lists, the loop must end.
        history.push_back(selected);
        // Removed blocks go to the end of the pool, from where a later step can enter them again.
        while (slct_stay(sc, selected, pool, SL_stay, fdr)) {
        }
    }
    return selected;
}

// Method 0 is forward and uses only SL_entry, 1 is backward and uses only SL_stay, and 2 is
// stepwise with both. The result holds indexes into candidates.
std::vector<long> Hend3_ST::ModelSlct(const std::vector<Matrix>& candidates, double SL_entry,
                                      double SL_stay, long method, bool fdr)
{
    if (method < 0 || method > 2) throw "Illegal method Option! Hend3_ST::ModelSlct";
    require_single("Hend3_ST::ModelSlct");
    check_candidates(candidates, "Hend3_ST::ModelSlct");
    // The selection fits read _xx and _xy directly, so the background products must be current
    // before the first step.
    sync_cross();
    SlctCache sc(candidates, _X.size());
    if (method == 0) return forward(sc, SL_entry, fdr);
    if (method == 1) return backward(sc, SL_stay, fdr);
    return stepwise(sc, SL_entry, SL_stay, fdr);
}

std::vector<long> Hend3_ST::Forward(const std::vector<Matrix>& candidates, double SL, bool fdr)
{
    require_single("Hend3_ST::Forward");
    check_candidates(candidates, "Hend3_ST::Forward");
    sync_cross();
    // The cache lives for this one call, so products are shared between its steps but not with
    // later calls.
    SlctCache sc(candidates, _X.size());
    return forward(sc, SL, fdr);
}

// The first step fits all candidates together, so with more independent columns than the
// observations allow, the tests have no error degrees of freedom, every P value is 1 and blocks
// leave until some remain.
std::vector<long> Hend3_ST::Backward(const std::vector<Matrix>& candidates, double SL, bool fdr)
{
    require_single("Hend3_ST::Backward");
    check_candidates(candidates, "Hend3_ST::Backward");
    sync_cross();
    SlctCache sc(candidates, _X.size());
    return backward(sc, SL, fdr);
}

std::vector<long> Hend3_ST::Stepwise(const std::vector<Matrix>& candidates, double SL_entry,
                                     double SL_stay, bool fdr)
{
    require_single("Hend3_ST::Stepwise");
    check_candidates(candidates, "Hend3_ST::Stepwise");
    sync_cross();
    SlctCache sc(candidates, _X.size());
    return stepwise(sc, SL_entry, SL_stay, fdr);
}

// Runs a single entry step on lists that the caller keeps between calls. They hold indexes into
// candidates, so the same candidates in the same order must be passed each time; products are
// formed anew per call.
bool Hend3_ST::SlctEntry(const std::vector<Matrix>& candidates, std::vector<long>& selected,
                         std::vector<long>& pool, double SL, bool fdr)
{
    require_single("Hend3_ST::SlctEntry");
    check_candidates(candidates, "Hend3_ST::SlctEntry");
    check_indexes(selected, candidates.size(), "Hend3_ST::SlctEntry");
    check_indexes(pool, candidates.size(), "Hend3_ST::SlctEntry");
    sync_cross();
    SlctCache sc(candidates, _X.size());
    return slct_entry(sc, selected, pool, SL, fdr);
}

// Runs a single removal step on the caller's lists. out is only appended to, so its present
// content is not checked.
bool Hend3_ST::SlctStay(const std::vector<Matrix>& candidates, std::vector<long>& selected,
                        std::vector<long>& out, double SL, bool fdr)
{
    require_single("Hend3_ST::SlctStay");
    check_candidates(candidates, "Hend3_ST::SlctStay");
    check_indexes(selected, candidates.size(), "Hend3_ST::SlctStay");
    sync_cross();
    SlctCache sc(candidates, _X.size());
    return slct_stay(sc, selected, out, SL, fdr);
}

// Construction, loading of observations and designs, the sparse copy of the
// random design, the result accessors and the printers of mixed_model.
#include "mixed_model/mixed_model.h"

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "foundation/CommFunc.h"
#include "foundation/StatFunc.h"

namespace {

// Throws, naming the entry, when a value of v is not a finite number.
void check_finite(const std::vector<double>& v, const char* what, long col, const char* where)
{
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!std::isfinite(v[i])) {
            std::ostringstream msg;
            msg << "Entry " << i + 1 << " of " << what;
            if (col >= 0) msg << " column " << col + 1;
            msg << " is not a finite number! " << where;
            // This throws a std::string, whereas the fixed messages are thrown as const char*, so
            // callers need a handler for both types.
            throw msg.str();
        }
    }
}

// Keeps the values of a random design column that are not zero, with their
// row indexes, in increasing row order.
void sparse_column(const std::vector<double>& col, long n, std::vector<double>& vals,
                   std::vector<long>& rows)
{
    vals.clear();
    rows.clear();
    for (long l = 0; l < n; ++l) {
        // CommFunc::FloatNotEqual decides what counts as zero. Scanning l upwards gives strictly
        // increasing rows, the order LowRankVariance::Build insists on.
        if (CommFunc::FloatNotEqual(col[l], 0.0)) {
            vals.push_back(col[l]);
            rows.push_back(l);
        }
    }
}

}  // namespace

mixed_model::mixed_model()
    : _n(0), _X_c(0), _U_c(0), _r(0), _var_est_mtd(1), _fix_est_mtd(1), _rand_est_mtd(1),
      _Q_p(0), _Q_n(0), _seed(-5251949), _trapzd_s(0.0)
{
}

mixed_model::~mixed_model() = default;

// Only stores the three codes: they are not checked here and nothing is estimated again.
void mixed_model::set_method(long var, long fix, long rand)
{
    _var_est_mtd = var;
    _fix_est_mtd = fix;
    _rand_est_mtd = rand;
}

// ------------------------------------------------------------------ loading

void mixed_model::check_loaded(const char* text) const
{
    // _n is 0 only until the first import, since import_data refuses an empty response. The text
    // is thrown as a bare pointer, so callers pass string literals.
    if (_n == 0) throw text;
}

void mixed_model::import_data(const std::vector<double>& y)
{
    if (y.empty()) throw "\"Y\" is a empty vector! mixed_model::import";
    if (y.size() < 2) throw "\"Y\" holds fewer than two observations! mixed_model::import";
    check_finite(y, "\"Y\"", -1, "mixed_model::import");
    // A model that already holds a design keeps it; the response must then
    // fit its columns.
    const bool has_design = _X_c > 0 || _U_c > 0 || _r > 0;
    if (has_design && static_cast<long>(y.size()) != _n)
        throw "The size of \"Y\" and the design mismatch! mixed_model::import";
    _Y = y;
    _n = static_cast<long>(y.size());
    // _Uu_c lists the column count of each random block and ends with _n, the entry for the
    // residual. Blocks of 3 and 2 columns on 10 observations give 3, 2, 10. Without a design only
    // that last entry exists.
    if (has_design && static_cast<long>(_Uu_c.size()) == _r + 1) {
        _Uu_c[_r] = _n;
    } else {
        _Uu_c.assign(1, _n);
    }
}

void mixed_model::push_back_X(const Matrix& X)
{
    if (X.empty()) throw "\"X\" is empty! mixed_model::push_back_X";
    check_loaded("No observation has been imported! mixed_model::push_back_X");
    // Every column is checked, not only the first: a shorter column would be
    // read out of bounds by every estimator.
    for (const auto& col : X)
        if (static_cast<long>(col.size()) != _n)
            throw "The size of \"X\" and \"_n\" mismatch! mixed_model::push_back_X";
    // Sizes and values are checked for the whole block before anything is inserted, so a refused
    // block leaves the design as it was. The column named in the message is counted within this
    // block, not within _X.
    for (std::size_t c = 0; c < X.size(); ++c)
        check_finite(X[c], "fixed block", static_cast<long>(c), "mixed_model::push_back_X");
    _X.insert(_X.end(), X.begin(), X.end());
    _X_c = static_cast<long>(_X.size());
}

void mixed_model::push_back_X(const std::vector<double>& col)
{
    check_loaded("No observation has been imported! mixed_model::push_back_X");
    if (static_cast<long>(col.size()) != _n)
        throw "The size of \"X_col\" and \"_n\" mismatch! mixed_model::push_back_X";
    check_finite(col, "\"X_col\"", -1, "mixed_model::push_back_X");
    _X.push_back(col);
    _X_c = static_cast<long>(_X.size());
}

// One call adds one random component, however many columns it has, so _r grows by 1 and _U_c by
// the size of Ui. Call it once per component, as merged blocks would share one entry of _Uu_c.
void mixed_model::push_back_U(const Matrix& Ui)
{
    if (Ui.empty()) throw "Empty Ui! mixed_model::push_back_U";
    check_loaded("No observation has been imported! mixed_model::push_back_U");
    for (const auto& col : Ui)
        if (static_cast<long>(col.size()) != _n)
            throw "The row number of \"Ui\" and \"_n\" mismatch! mixed_model::push_back_U";
    for (std::size_t c = 0; c < Ui.size(); ++c)
        check_finite(Ui[c], "random block", static_cast<long>(c), "mixed_model::push_back_U");

    _U.insert(_U.end(), Ui.begin(), Ui.end());
    // Inserted before the last entry so that _n stays at the end: 3, 10 becomes 3, 2, 10 for a
    // block of 2 columns. The earlier check_loaded ensures that this last entry exists.
    _Uu_c.insert(_Uu_c.end() - 1, static_cast<long>(Ui.size()));
    _U_c = static_cast<long>(_U.size());
    _r = static_cast<long>(_Uu_c.size()) - 1;
    // _U_v, _U_p and _U_r run parallel to _U, one entry per column, so only the new columns need a
    // sparse copy.
    for (const auto& col : Ui) {
        _U_v.emplace_back();
        _U_p.emplace_back();
        sparse_column(col, _n, _U_v.back(), _U_p.back());
        _U_r.push_back(static_cast<long>(_U_v.back().size()));
    }
}

// Here size counts columns, while in pop_back_U it counts whole blocks. A size of 0 changes
// nothing.
void mixed_model::pop_back_X(long size)
{
    if (size < 0) throw "\"size\" is negative! mixed_model::pop_back_X";
    if (size > _X_c) throw "\"size\" exceed the size of \"_X\"! mixed_model::pop_back_X";
    _X.resize(_X.size() - static_cast<std::size_t>(size));
    _X_c = static_cast<long>(_X.size());
}

void mixed_model::pop_back_U(long size)
{
    if (size < 0) throw "\"size\" is negative! mixed_model::pop_back_U";
    if (size > _r) throw "\"size\" exceed the size of \"_U\"! mixed_model::pop_back_U";
    long total = 0;
    for (long i = 0; i < size; ++i) {
        // The last block sits just before the closing _n entry. The iterator is taken afresh in
        // each round because erase invalidates it. With 3, 2, 10 and size 1, the 2 is erased,
        // total is 2 and the first 3 columns stay.
        const auto it = _Uu_c.end() - 2;
        total += *it;
        _Uu_c.erase(it);
    }
    const std::size_t keep = _U.size() - static_cast<std::size_t>(total);
    // The dense columns and their three sparse companions must be cut to the same length. The
    // columns that stay keep their sparse copies, so nothing is recomputed.
    _U.resize(keep);
    _U_v.resize(keep);
    _U_p.resize(keep);
    _U_r.resize(keep);
    _U_c = static_cast<long>(_U.size());
    _r = static_cast<long>(_Uu_c.size()) - 1;
}

void mixed_model::RemoveOneObs(long index)
{
    if (index < 0 || index >= _n) {
        std::ostringstream msg;
        msg << "Observation " << index << " does not exist, the model holds " << _n
            << " observations! mixed_model::RemoveOneObs";
        throw msg.str();
    }
    // At least two observations must remain, the same minimum that import_data sets.
    if (_n <= 2) throw "Too few observations to remove one! mixed_model::RemoveOneObs";
    _Y.erase(_Y.begin() + index);
    for (auto& col : _X) col.erase(col.begin() + index);
    for (auto& col : _U) col.erase(col.begin() + index);
    _n = static_cast<long>(_Y.size());
    _Uu_c[_r] = _n;
    // Rows after the removed one move up by one, so the stored row indexes are out of date: after
    // removing row 2, old row 5 is row 4. This has to follow the update of _n, which sets how many
    // rows are scanned.
    sparse_mat();
}

void mixed_model::sparse_mat()
{
    // Resizing first makes the sparse vectors match _U whatever they held; sparse_column then
    // clears each one before refilling it.
    _U_v.resize(_U.size());
    _U_p.resize(_U.size());
    _U_r.resize(_U.size());
    for (std::size_t c = 0; c < _U.size(); ++c) {
        sparse_column(_U[c], _n, _U_v[c], _U_p[c]);
        _U_r[c] = static_cast<long>(_U_v[c].size());
    }
}

// ------------------------------------------------------------------ helpers

double mixed_model::floor_scale() const
{
    // The size of the first non-zero observation serves as the scale of the response, and 1 stands
    // in when all are zero. output_var_comp derives its print threshold from it.
    for (double y : _Y)
        if (CommFunc::FloatNotEqual(y, 0.0)) return std::fabs(y);
    return 1.0;
}

double mixed_model::two_sided_p(double df, double t)
{
    // Without degrees of freedom there is no test, so the result is 1. The negated comparison
    // sends a NaN the same way.
    if (!(df > 0)) return 1.0;
    return StatFunc::t_prob(df, t, true);
}

// se is both input and output: it is read when the estimate is non-zero and overwritten with 0
// when it is zero. The other case gives t without its sign, so est = -3 with se = 1.5 yields t =
// 2.
void mixed_model::zero_rule(double est, double& se, double& t, double& p, double df)
{
    // The estimate is tested before the standard error, so a zero estimate with a zero error gets
    // p = 1 and not the large fixed t below.
    if (CommFunc::FloatEqual(est, 0.0)) {
        se = 0.0;
        t = 0.0;
        p = 1.0;
        return;
    }
    // A zero standard error cannot be divided by, so a fixed t takes the place of the ratio.
    t = CommFunc::FloatEqual(se, 0.0) ? 103.56 : std::fabs(est / se);
    p = two_sided_p(df, t);
}

// ------------------------------------------------------------------ results

double mixed_model::Miu() const
{
    if (_b.empty()) throw "No b found! mixed_model::Miu";
    return _b[0];
}

double mixed_model::Ve() const
{
    // Variances follow the order of _Uu_c, with the residual last at index _r. Once a block is
    // added or removed after the fit, the length no longer matches and the old result is refused.
    if (static_cast<long>(_var_comp.size()) != _r + 1)
        throw "No variance found! mixed_model::Ve";
    return _var_comp[_r];
}

// Converts a fit made on (y - centre) / scale back to the unit of y. It works in place, so a
// second call would scale the results again. The t and p values are not touched.
bool mixed_model::rescale(double centre, double scale, long mean_columns)
{
    if (!std::isfinite(centre) || !std::isfinite(scale) || !(scale > 0.0))
        throw "The unit of a rescaled model must be finite and positive! mixed_model::rescale";
    if (mean_columns < 0 || mean_columns > static_cast<long>(_b.size()))
        throw "More mean columns than fixed effects! mixed_model::rescale";
    for (double& v : _b) v *= scale;
    // The shift follows the scaling: with scale 10 and centre 100, an effect of 0.5 becomes 5 and
    // then 105, whereas shifting first would give 1005. Standard errors and random effects are
    // only scaled, as a shift does not alter them.
    for (long k = 0; k < mean_columns; ++k) _b[static_cast<std::size_t>(k)] += centre;
    for (double& v : _b_se) v *= scale;
    for (auto* m : {&_e, &_e_se})
        for (auto& col : *m)
            for (double& v : col) v *= scale;
    // A variance of a trait in a unit near the largest double may itself
    // be beyond that range: it is not reported, so it may be infinite.
    const double scale2 = scale * scale;
    // Variances carry the squared unit: with scale 10, a variance of 2 becomes 200.
    for (auto* v : {&_var_comp, &_var_comp_se})
        for (double& x : *v) x *= scale2;
    // Overflow is reported through the return value and not thrown. By then the members already
    // hold the rescaled values, so on false they are not usable as results.
    bool finite = true;
    for (auto* v : {&_b, &_b_se})
        for (double x : *v) finite = finite && std::isfinite(x);
    for (auto* m : {&_e, &_e_se})
        for (const auto& col : *m)
            for (double x : col) finite = finite && std::isfinite(x);
    return finite;
}

void mixed_model::b(double& est, double& se, double& p, long pos) const
{
    if (pos > _X_c - 1) throw "\"pos\" exceed the size of \"_b\"! mixed_model::output_b";
    if (pos < 0) throw "\"pos\" is negative! mixed_model::b";
    // pos counts backwards from the last fixed column: with 4 columns, pos 0 reads entry 3 and pos
    // 3 reads entry 0. The most recently pushed column is therefore always pos 0.
    const std::size_t k = static_cast<std::size_t>(_X_c - 1 - pos);
    // Catches a model that has not been fitted, and a column pushed after the fit that has no
    // estimate yet.
    if (k >= _b.size()) throw "No b found! mixed_model::b";
    if (k >= _b_se.size() || k >= _b_p.size())
        throw "No b standard error found! mixed_model::b";
    est = _b[k];
    se = _b_se[k];
    p = _b_p[k];
}

void mixed_model::b(std::vector<double>& est) const
{
    if (_b.empty()) throw "No b found! mixed_model::b";
    est = _b;
}

void mixed_model::b(std::vector<double>& est, std::vector<double>& p) const
{
    if (_b.empty()) throw "No b found! mixed_model::b";
    // Estimates can be present without probabilities, so both are checked before either output is
    // assigned.
    if (_b_p.empty()) throw "No b probability found! mixed_model::b";
    est = _b;
    p = _b_p;
}

void mixed_model::e(std::vector<double>& est, std::vector<double>& se, std::vector<double>& p,
                    long pos) const
{
    if (pos > _r) throw "pos exceed the size of _e! mixed_model::output_e";
    if (pos < 1) throw "pos must be at least 1! mixed_model::e";
    // Random blocks are counted backwards from 1, since pos 0 means the residual in
    // output_var_comp. With 3 blocks, pos 1 reads block 2 and pos 3 reads block 0.
    const std::size_t k = static_cast<std::size_t>(_r - pos);
    if (k >= _e.size()) throw "No e found! mixed_model::e";
    if (k >= _e_se.size() || k >= _e_p.size())
        throw "No e standard error found! mixed_model::e";
    est = _e[k];
    se = _e_se[k];
    p = _e_p[k];
}

// Unlike pos in the overload above, r is the plain index from 0 in the order the blocks were
// pushed.
void mixed_model::e(long r, std::vector<double>& est) const
{
    // r equal to _r passes this test; whether it is accepted depends on the length of _e, checked
    // below.
    if (r > _r) throw "r is too large, no random effect in this position! mixed_model::e";
    if (r < 0) throw "r is negative, no random effect in this position! mixed_model::e";
    if (static_cast<std::size_t>(r) >= _e.size()) throw "No e found! mixed_model::e";
    est = _e[static_cast<std::size_t>(r)];
}

void mixed_model::e(Matrix& est) const
{
    if (_e.empty()) throw "No e found! mixed_model::e";
    est = _e;
}

void mixed_model::e(Matrix& est, Matrix& p) const
{
    if (_e.empty()) throw "No e found! mixed_model::e";
    if (_e_p.empty()) throw "No e probability found! mixed_model::e";
    est = _e;
    p = _e_p;
}

void mixed_model::var_cmp(std::vector<double>& v) const
{
    if (_var_comp.empty()) throw "No variance found! mixed_model::var_cmp";
    // The random blocks come first, in the order they were pushed, and the residual is last.
    v = _var_comp;
}

void mixed_model::var_cmp(std::vector<double>& v, std::vector<double>& p) const
{
    if (_var_comp.empty()) throw "No variance found! mixed_model::var_cmp";
    if (_var_comp_p.empty()) throw "No variance probability found! mixed_model::var_cmp";
    v = _var_comp;
    p = _var_comp_p;
}

// ----------------------------------------------------------------- printers

void mixed_model::output(std::ostream& os) const
{
    // Can be called at any stage, even before an import, because each matrix is printed only if it
    // has columns.
    os << "_n: " << _n << '\n';
    os << "_r: " << _r << '\n';
    os << "_Y: ";
    for (double y : _Y) os << y << ' ';
    os << '\n';
    os << "_X_c: " << _X_c << '\n';
    os << "_X" << '\n';
    if (!_X.empty()) MatFunc::output(_X, os, 2);
    os << "_r: " << _r << '\n';
    os << "_U: " << '\n';
    if (!_U.empty()) MatFunc::output(_U, os, 2);
    os << "_U_v: " << '\n';
    if (!_U_v.empty()) MatFunc::output(_U_v, os, 2);
    os << "_U_p: " << '\n';
    if (!_U_p.empty()) MatFunc::output(_U_p, os, 2);
    os << "_U_r: " << '\n';
    for (long c : _U_r) os << c << ' ';
    os << '\n';
    os << "_Uu_c: " << '\n';
    for (long c : _Uu_c) os << c << ' ';
    os << '\n';
    os << "_U_c: " << _U_c << '\n';
    os << "_var_est_mtd: " << _var_est_mtd << '\n';
    os << "_fix_est_mtd: " << _fix_est_mtd << '\n';
    os << "_rand_est_mtd: " << _rand_est_mtd << '\n';
}

void mixed_model::output_var_comp(std::ostream& os, long pos, long prec, long width,
                                  bool with_se) const
{
    if (pos > _r)
        throw "\"pos\" exceed the size of \"_var_comp\"! mixed_model::output_var_comp";
    if (pos < 0) throw "\"pos\" is negative! mixed_model::output_var_comp";
    // pos 0 is the residual and pos 1 the block pushed last, in line with the numbering of e and
    // output_e.
    const std::size_t k = static_cast<std::size_t>(_r - pos);
    if (k >= _var_comp.size()) throw "No variance found! mixed_model::output_var_comp";
    // A variance at or below 1e-5 of the response scale is printed as 0 with probability 1, and
    // then no stored probability is required. If the first non-zero observation is -20, the limit
    // is 2e-4 and a variance of 1e-4 prints as 0.
    if (_var_comp[k] > floor_scale() * 1e-5) {
        if (k >= _var_comp_p.size() || (with_se && k >= _var_comp_se.size()))
            throw "No variance probability found! mixed_model::output_var_comp";
        os << std::setw(static_cast<int>(width)) << _var_comp[k];
        if (with_se) os << std::setw(static_cast<int>(width)) << _var_comp_se[k];
        os << std::setprecision(6) << std::setw(static_cast<int>(width)) << _var_comp_p[k];
    } else {
        os << std::setw(static_cast<int>(width)) << 0.0;
        if (with_se) os << std::setw(static_cast<int>(width)) << 0.0;
        os << std::setprecision(6) << std::setw(static_cast<int>(width)) << 1.0;
    }
    // prec applies to what is written after this call; the estimate above used the precision the
    // stream came with. std::setw lasts for one field only, which is why it is repeated.
    os << std::setprecision(static_cast<int>(prec));
}

void mixed_model::output_b(std::ostream& os, long pos, long prec, long width, bool with_se,
                           bool with_t) const
{
    if (pos > _X_c - 1) throw "\"pos\" exceed the size of \"_b\"! mixed_model::output_b";
    if (pos < 0) throw "\"pos\" is negative! mixed_model::output_b";
    const std::size_t k = static_cast<std::size_t>(_X_c - 1 - pos);
    // Standard errors and t values are required only when their columns are requested. All checks
    // precede the first output, so a failure writes nothing.
    if (k >= _b.size() || k >= _b_p.size() || (with_se && k >= _b_se.size()) ||
        (with_t && k >= _b_t.size()))
        throw "No b probability found! mixed_model::output_b";
    const int w = static_cast<int>(width);
    os << std::setw(w) << _b[k];
    if (with_se) os << std::setw(w) << _b_se[k];
    if (with_t) os << std::setw(w) << _b_t[k];
    os << std::setprecision(6) << std::setw(w) << _b_p[k];
    os << std::setprecision(static_cast<int>(prec));
}

void mixed_model::output_e(std::ostream& os, long pos, long prec, long width,
                           bool with_se) const
{
    if (pos > _r) throw "pos exceed the size of _e! mixed_model::output_e";
    if (pos < 1) throw "pos must be at least 1! mixed_model::output_e";
    const std::size_t k = static_cast<std::size_t>(_r - pos);
    if (k >= _e.size() || k >= _e_p.size() || (with_se && k >= _e_se.size()))
        throw "No e probability found! mixed_model::output_e";
    const int w = static_cast<int>(width);
    // All effects of the block go on one line and no line end is written, which is left to the
    // caller.
    for (std::size_t a = 0; a < _e[k].size(); ++a) {
        os << std::setw(w) << _e[k][a];
        if (with_se) os << std::setw(w) << _e_se[k][a];
        os << std::setprecision(6) << std::setw(w) << _e_p[k][a];
        // Reset inside the loop so that the next estimate is not printed with the 6 digits of the
        // probability.
        os << std::setprecision(static_cast<int>(prec));
    }
}

// The result is ln |det V^-1|, the negative of ln |det V|, so mind the sign when using it in a
// likelihood. Size() is 0 until an inverse has been built.
double mixed_model::calcu_lnV()
{
    if (_Vi.Size() == 0) throw "No V inverse found! mixed_model::calcu_lnV";
    return _Vi.LnDet();
}

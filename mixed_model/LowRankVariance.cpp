/*
 * Stores a variance matrix as sparse columns plus a small factorised core, and answers products,
 * diagonal, traces and determinant from them. Build does the costly work once: it checks and packs
 * the columns, factors the core and caches _H and four scalars. The const methods only read that
 * state, so Build must run first. Apply, ApplyV and QuadV all start from the column sums of
 * design_t; only Apply and Diagonal need _H, while the traces and LnDet combine cached scalars
 * with the count of kept columns.
 */
#include "mixed_model/LowRankVariance.h"

#include <cmath>

// _start already holds its leading 0, so it has one entry more than _d even with no columns.
LowRankVariance::LowRankVariance()
    : _n(0), _s(1.0), _inv_s(1.0), _start(1, 0), _tr_Ci(0.0), _tr_Ci2(0.0), _tr_CiK(0.0),
      _ln_det_C(0.0)
{
}

void LowRankVariance::Build(long n, double s)
{
    Build(n, s, Matrix(), std::vector<std::vector<long>>(), std::vector<double>());
}

void LowRankVariance::Build(long n, double s, const Matrix& vals,
                            const std::vector<std::vector<long>>& rows,
                            const std::vector<double>& d)
{
    // All argument checks come before the first assignment to a member, so a refused argument
    // leaves the matrix held so far unchanged.
    if (n < 1) throw "A variance matrix needs at least one observation! LowRankVariance::Build";
    if (!std::isfinite(s) || !(s > 0))
        throw "The residual variance must be a finite positive number! LowRankVariance::Build";
    if (vals.size() != rows.size() || vals.size() != d.size())
        throw "The columns, their rows and their variances mismatch! LowRankVariance::Build";
    for (std::size_t j = 0; j < vals.size(); ++j) {
        if (!std::isfinite(d[j]) || d[j] < 0)
            throw "A column variance is negative or not finite! LowRankVariance::Build";
        if (vals[j].size() != rows[j].size())
            throw "The columns, their rows and their variances mismatch! LowRankVariance::Build";
        // Starting at -1 lets the one test also refuse negative rows. Rows must strictly increase:
        // 0, 2, 2 fails at the second 2. A repeated row would be overwritten in the dense vector
        // below, yet added twice by design_t.
        long last = -1;
        for (long r : rows[j]) {
            if (r <= last || r >= n)
                throw "A row of a column is outside the observations or out of order! "
                      "LowRankVariance::Build";
            last = r;
        }
    }

    _n = n;
    _s = s;
    _inv_s = 1.0 / s;
    _start.assign(1, 0);
    _val.clear();
    _row.clear();
    _d.clear();
    for (std::size_t j = 0; j < vals.size(); ++j) {
        if (d[j] == 0.0 || vals[j].empty()) continue;
        _val.insert(_val.end(), vals[j].begin(), vals[j].end());
        _row.insert(_row.end(), rows[j].begin(), rows[j].end());
        // Each offset is the end of one column and the start of the next: columns of 3 and 2
        // values give _start = 0, 3, 5.
        _start.push_back(_val.size());
        _d.push_back(d[j]);
    }
    const std::size_t c = _d.size();

    // K := D^1/2 U'U D^1/2, each product summed over the rows of the second
    // column against the first scattered into a dense work vector.
    std::vector<double> K(c * c, 0.0);
    std::vector<double> dense(static_cast<std::size_t>(n), 0.0);
    std::vector<double> sd(c);
    for (std::size_t a = 0; a < c; ++a) sd[a] = std::sqrt(_d[a]);
    for (std::size_t a = 0; a < c; ++a) {
        for (std::size_t z = _start[a]; z < _start[a + 1]; ++z) dense[_row[z]] = _val[z];
        for (std::size_t b = a; b < c; ++b) {
            double sum = 0.0;
            for (std::size_t z = _start[b]; z < _start[b + 1]; ++z) sum += dense[_row[z]] * _val[z];
            // The square root of a variance goes on either side so that K stays symmetric, as the
            // Cholesky step requires.
            const double k = sd[a] * sum * sd[b];
            K[a * c + b] = k;
            K[b * c + a] = k;
        }
        // Only the rows written for this column are reset, which saves clearing all n entries for
        // each column.
        for (std::size_t z = _start[a]; z < _start[a + 1]; ++z) dense[_row[z]] = 0.0;
    }

    // C = s I + K = L L' (lower L, row-major), then L^-1 and C^-1 = L^-T L^-1.
    std::vector<double> L(c * c, 0.0);
    _ln_det_C = 0.0;
    for (std::size_t j = 0; j < c; ++j) {
        double diag = s + K[j * c + j];
        for (std::size_t k = 0; k < j; ++k) diag -= L[j * c + k] * L[j * c + k];
        // In exact arithmetic a pivot is never below s, so a failure here comes from rounding or
        // from values that are not finite. The negated test catches NaN too.
        if (!(diag > 0))
            throw "The variance matrix is numerically singular: the residual variance is too "
                  "small next to the others! LowRankVariance::Build";
        const double ljj = std::sqrt(diag);
        L[j * c + j] = ljj;
        _ln_det_C += std::log(ljj);
        for (std::size_t i = j + 1; i < c; ++i) {
            double v = K[i * c + j];
            for (std::size_t k = 0; k < j; ++k) v -= L[i * c + k] * L[j * c + k];
            L[i * c + j] = v / ljj;
        }
    }
    // det C is the squared product of the diagonal of L, hence the factor 2. Summing logarithms
    // avoids overflow of that product.
    _ln_det_C *= 2.0;
    // Forward substitution, one column at a time. For L with rows (2, 0) and (1, 4), the diagonal
    // gives 0.5 and 0.25, and the entry below it is -(1 * 0.5) / 4 = -0.125.
    std::vector<double> Li(c * c, 0.0);
    for (std::size_t j = 0; j < c; ++j) {
        Li[j * c + j] = 1.0 / L[j * c + j];
        for (std::size_t i = j + 1; i < c; ++i) {
            double v = 0.0;
            for (std::size_t k = j; k < i; ++k) v += L[i * c + k] * Li[k * c + j];
            Li[i * c + j] = -v / L[i * c + i];
        }
    }
    // C^-1 entry by entry, with the traces that need it: tr C^-1, tr C^-2
    // and tr(C^-1 K); only H is kept.
    _H.assign(c * c, 0.0);
    _tr_Ci = 0.0;
    _tr_Ci2 = 0.0;
    _tr_CiK = 0.0;
    for (std::size_t a = 0; a < c; ++a)
        for (std::size_t b = a; b < c; ++b) {
            double v = 0.0;
            // Li is lower triangular and b >= a, so terms with k < b are zero and are skipped.
            for (std::size_t k = b; k < c; ++k) v += Li[k * c + a] * Li[k * c + b];
            const double h = sd[a] * v * sd[b];
            _H[a * c + b] = h;
            _H[b * c + a] = h;
            // Only the upper triangle is visited, so an off-diagonal product counts for its mirror
            // image too. With C^-1 rows (2, 1) and (1, 3), tr C^-2 = 4 + 2 * 1 + 9 = 15.
            const double twice = a == b ? 1.0 : 2.0;
            if (a == b) _tr_Ci += v;
            _tr_Ci2 += twice * v * v;
            _tr_CiK += twice * v * K[a * c + b];
        }
}

void LowRankVariance::design_t(const double* b, std::vector<double>& t) const
{
    const std::size_t c = _d.size();
    t.assign(c, 0.0);
    for (std::size_t a = 0; a < c; ++a) {
        double sum = 0.0;
        for (std::size_t z = _start[a]; z < _start[a + 1]; ++z) sum += _val[z] * b[_row[z]];
        t[a] = sum;
    }
}

// For n = 2, s = 1 and one column (1, 1) of variance 2, C = 5 and H = 0.4. Then b = (1, 0) gives t
// = 1, w = 0.4 and out = (0.6, -0.4).
void LowRankVariance::Apply(const double* b, double* out) const
{
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t c = _d.size();
    if (c == 0) {
        for (std::size_t i = 0; i < n; ++i) out[i] = b[i] * _inv_s;
        return;
    }
    std::vector<double> t;
    design_t(b, t);
    std::vector<double> w(c, 0.0);
    for (std::size_t a = 0; a < c; ++a) {
        const double* h = _H.data() + a * c;
        double sum = 0.0;
        for (std::size_t k = 0; k < c; ++k) sum += h[k] * t[k];
        w[a] = sum;
    }
    // w is complete before out is first written, which is what allows out to be b.
    if (out != b)
        for (std::size_t i = 0; i < n; ++i) out[i] = b[i];
    for (std::size_t a = 0; a < c; ++a) {
        const double wa = w[a];
        for (std::size_t z = _start[a]; z < _start[a + 1]; ++z) out[_row[z]] -= _val[z] * wa;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] *= _inv_s;
}

void LowRankVariance::ApplyV(const double* b, double* out) const
{
    const std::size_t n = static_cast<std::size_t>(_n);
    std::vector<double> t;
    // Must precede the next loop, which overwrites b when out is b.
    design_t(b, t);
    for (std::size_t i = 0; i < n; ++i) out[i] = _s * b[i];
    for (std::size_t a = 0; a < _d.size(); ++a) {
        const double f = _d[a] * t[a];
        for (std::size_t z = _start[a]; z < _start[a + 1]; ++z) out[_row[z]] += _val[z] * f;
    }
}

// Needs neither _H nor a vector for V b: every term is a variance times a square, so nothing
// cancels.
double LowRankVariance::QuadV(const double* b) const
{
    const std::size_t n = static_cast<std::size_t>(_n);
    double bb = 0.0;
    for (std::size_t i = 0; i < n; ++i) bb += b[i] * b[i];
    std::vector<double> t;
    design_t(b, t);
    double sum = _s * bb;
    for (std::size_t a = 0; a < _d.size(); ++a) sum += _d[a] * t[a] * t[a];
    return sum;
}

void LowRankVariance::Diagonal(std::vector<double>& diag) const
{
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t c = _d.size();
    // diag_l = (1 - sum_a u_a[l] (H U')_a[l]) / s; the row of H U' for
    // column a is gathered in a dense work vector and read where u_a has
    // values.
    std::vector<double> q(n, 0.0), z(c > 0 ? n : 0, 0.0);
    for (std::size_t a = 0; a < c; ++a) {
        for (std::size_t b = 0; b < c; ++b) {
            const double h = _H[a * c + b];
            for (std::size_t k = _start[b]; k < _start[b + 1]; ++k) z[_row[k]] += h * _val[k];
        }
        for (std::size_t k = _start[a]; k < _start[a + 1]; ++k) q[_row[k]] += _val[k] * z[_row[k]];
        // z must be all zero again before the next column is gathered, and clearing the rows of
        // every column covers all that was written.
        for (std::size_t b = 0; b < c; ++b)
            for (std::size_t k = _start[b]; k < _start[b + 1]; ++k) z[_row[k]] = 0.0;
    }
    diag.resize(n);
    // A row in which no kept column has a value still has q = 0 and gets exactly 1 / s.
    for (std::size_t l = 0; l < n; ++l) diag[l] = (1.0 - q[l]) * _inv_s;
}

double LowRankVariance::Trace() const
{
    // The count is cast to long before subtracting because there may be more columns than
    // observations; n - c is then negative and the formula still holds.
    return static_cast<double>(_n - static_cast<long>(_d.size())) * _inv_s + _tr_Ci;
}

double LowRankVariance::TraceSquare() const
{
    return static_cast<double>(_n - static_cast<long>(_d.size())) * _inv_s * _inv_s + _tr_Ci2;
}

double LowRankVariance::RandomTrace() const
{
    return _tr_CiK;
}

double LowRankVariance::LnDet() const
{
    return -(static_cast<double>(_n - static_cast<long>(_d.size())) * std::log(_s) + _ln_det_C);
}

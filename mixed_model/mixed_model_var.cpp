// Variance-component estimation of mixed_model: V^-1 by rank-one updates,
// the generalised inverse of X' V^-1 X, the projection Q, the MINQUE
// equations and the methods built on them (MINQUE(0), MINQUE(1), MINQUE with
// given priors, MIVQUE, REML as iterated MINQUE, EM), and the dense V.
//
// V^-1, Q and V are dense n x n matrices kept in the model; they are exactly
// symmetric by construction, which the loops below use to walk rows instead
// of columns without changing a single sum: every entry is still the sum of
// the same products in the same order.
#include <cmath>

#include "foundation/CommFunc.h"
#include "foundation/StatFunc.h"
#include "mixed_model/mixed_model.h"

namespace {

const double kInvTol = 1e-8;
const long kMaxIter = 200;

// Makes M an n x n matrix, reallocating only when its row count differs;
// returns true when it was reallocated (and so holds zeros).
bool square(Matrix& M, long n)
{
    if (static_cast<long>(M.size()) != n) {
        M.clear();
        M.resize(static_cast<std::size_t>(n));
        for (auto& row : M) row.resize(static_cast<std::size_t>(n));
        return true;
    }
    for (const auto& row : M)
        if (static_cast<long>(row.size()) != n) {
            for (auto& r : M) r.assign(static_cast<std::size_t>(n), 0.0);
            return true;
        }
    return false;
}

// Copies the lower triangle of the square matrix M onto its upper triangle,
// in tiles so that the column-wise writes stay in cache.
void mirror_lower(Matrix& M, std::vector<double*>& rows)
{
    const std::size_t n = M.size();
    rows.resize(n);
    for (std::size_t i = 0; i < n; ++i) rows[i] = M[i].data();
    const std::size_t B = 32;
    for (std::size_t ib = 0; ib < n; ib += B) {
        const std::size_t ie = ib + B < n ? ib + B : n;
        for (std::size_t jb = 0; jb <= ib; jb += B) {
            const std::size_t je = jb + B < n ? jb + B : n;
            for (std::size_t j = jb; j < je; ++j) {
                double* dst = rows[j];
                for (std::size_t i = (ib > j + 1 ? ib : j + 1); i < ie; ++i) dst[i] = rows[i][j];
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- V inverse

void mixed_model::init_Vi()
{
    fill_diag_Vi(1.0);
}

void mixed_model::init_Vi(const std::vector<double>& alpha)
{
    if (static_cast<long>(alpha.size()) != _r + 1)
        throw "The size of the prior values and the variance components mismatch! "
              "mixed_model::init_Vi";
    fill_diag_Vi(1.0 / alpha[_r]);
}

void mixed_model::fill_diag_Vi(double d)
{
    // A V^-1 that is new, or diagonal already, has zeros off the diagonal.
    const bool fresh = square(_Vi, _n);
    if (!fresh && !_Vi_diag) {
        for (long i = 0; i < _n; ++i) {
            double* row = _Vi[i].data();
            for (long j = 0; j < _n; ++j) row[j] = 0.0;
        }
    }
    for (long i = 0; i < _n; ++i) _Vi[i][i] = d;
    _Vi_diag = true;
}

void mixed_model::morrision_Vi(const std::vector<double>& alpha)
{
    if (static_cast<long>(alpha.size()) != _r + 1)
        throw "The size of the prior values and the variance components mismatch! "
              "mixed_model::morrision_Vi";
    // A zero or negative residual prior, or a negative one elsewhere, has no
    // inverse V; it would fill V^-1 with infinities.
    for (long k = 0; k <= _r; ++k)
        if (!std::isfinite(alpha[k]) || alpha[k] < 0 || (k == _r && !(alpha[k] > 0)))
            throw "Illegal prior value of the variance components! mixed_model::morrision_Vi";
    init_Vi(alpha);
    long col = 0;
    for (long k = 0; k < _r; ++k) {
        const double a = alpha[k];
        for (long c = 0; c < _Uu_c[k]; ++c, ++col) {
            // A prior value 0, or a column without values, leaves V^-1 as it is.
            if (a == 0.0 || _U_r[col] == 0) continue;
            rank_one_Vi(col, a, false);
        }
    }
}

void mixed_model::rank_one_Vi(long col, double a, bool unit)
{
    const std::size_t n = static_cast<std::size_t>(_n);
    _wk_w.resize(n);
    _wk_fw.resize(n);
    double* w = _wk_w.data();
    double* fw = _wk_fw.data();
    const std::vector<double>& val = _U_v[col];
    const std::vector<long>& row = _U_p[col];
    // w := V^-1 u, summed over the non-zero values of u in row order.
    for (std::size_t i = 0; i < n; ++i) w[i] = 0.0;
    for (std::size_t z = 0; z < val.size(); ++z) {
        const double* vr = _Vi[row[z]].data();
        const double v = val[z];
        for (std::size_t i = 0; i < n; ++i) w[i] += vr[i] * v;
    }
    double uw = 0.0;
    for (std::size_t z = 0; z < val.size(); ++z) uw += val[z] * w[row[z]];
    _Vi_diag = false;

    // Entries in a row or column where w is 0 lose a product of 0 and keep
    // their value, so only the rows and columns where w is not 0 are
    // visited.  Environment and interaction designs touch one environment
    // per column, which keeps V^-1 block-diagonal and w short.
    std::vector<long>& S = _wk_idx;
    S.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (w[i] != 0.0) S.push_back(static_cast<long>(i));
    const bool dense = S.size() * 4 > n;

    if (unit) {
        // V^-1 -= w w' / d; the product w_i w_j is the same both ways round.
        const double d = 1.0 + uw;
        if (dense) {
            for (std::size_t i = 0; i < n; ++i) {
                double* vi = _Vi[i].data();
                const double wi = w[i];
                for (std::size_t j = 0; j < n; ++j) vi[j] -= wi * w[j] / d;
            }
        } else {
            for (long i : S) {
                double* vi = _Vi[i].data();
                const double wi = w[i];
                for (long j : S) vi[j] -= wi * w[j] / d;
            }
        }
        return;
    }
    // V^-1[i][j] -= f w_i w_j on the upper triangle, and the mirrored value
    // on the lower one.
    const double f = a / (uw * a + 1.0);
    for (std::size_t i = 0; i < n; ++i) fw[i] = f * w[i];
    if (dense) {
        for (std::size_t i = 0; i < n; ++i) {
            double* vi = _Vi[i].data();
            const double wi = w[i];
            const double fwi = fw[i];
            for (std::size_t j = 0; j < i; ++j) vi[j] -= fw[j] * wi;
            for (std::size_t j = i; j < n; ++j) vi[j] -= fwi * w[j];
        }
    } else {
        const std::size_t m = S.size();
        for (std::size_t p = 0; p < m; ++p) {
            const long i = S[p];
            double* vi = _Vi[i].data();
            const double wi = w[i];
            const double fwi = fw[i];
            for (std::size_t q = 0; q < p; ++q) vi[S[q]] -= fw[S[q]] * wi;
            for (std::size_t q = p; q < m; ++q) vi[S[q]] -= fwi * w[S[q]];
        }
    }
}

// ------------------------------------------------------- X' V^-1 X and Q

void mixed_model::Xt_Vi_X_inverse()
{
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t p = static_cast<std::size_t>(_X_c);
    // V^-1 X, one column per fixed column: ViXt[j][i] = sum_l Vi[i][l] X_j[l],
    // accumulated over l in order by walking the rows of the symmetric V^-1.
    _wk_ViXt.assign(p * n, 0.0);
    double* vx = _wk_ViXt.data();
    if (_Vi_diag) {
        // Every product off the diagonal is 0 and leaves the sum as it is.
        for (std::size_t j = 0; j < p; ++j) {
            const double* xj = _X[j].data();
            double* acc = vx + j * n;
            for (std::size_t i = 0; i < n; ++i) acc[i] = 0.0 + _Vi[i][i] * xj[i];
        }
    } else {
        for (std::size_t l = 0; l < n; ++l) {
            const double* vl = _Vi[l].data();
            for (std::size_t j = 0; j < p; ++j) {
                const double xjl = _X[j][l];
                if (xjl == 0.0) continue;  // adds nothing to any sum
                double* acc = vx + j * n;
                for (std::size_t i = 0; i < n; ++i) acc[i] += vl[i] * xjl;
            }
        }
    }
    if (_ViX.size() != n) _ViX.assign(n, std::vector<double>(p));
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double>& row = _ViX[i];
        row.resize(p);
        for (std::size_t j = 0; j < p; ++j) row[j] = vx[j * n + i];
    }

    _XtViX_inv.assign(p, std::vector<double>(p, 0.0));
    for (std::size_t i = 0; i < p; ++i) {
        const double* xi = _X[i].data();
        for (std::size_t j = 0; j <= i; ++j) {
            const double* vj = vx + j * n;
            double s = 0.0;
            for (std::size_t l = 0; l < n; ++l) s += vj[l] * xi[l];
            _XtViX_inv[i][j] = s;
            _XtViX_inv[j][i] = s;
        }
    }
    if (!_XtViX_inv.empty()) MatFunc::SVDInversion(_XtViX_inv, kInvTol);
}

void mixed_model::calcu_Q()
{
    const std::size_t n = static_cast<std::size_t>(_n);
    if (_Vi.size() != n) throw "No V inverse found! mixed_model::calcu_Q";
    square(_Q, _n);
    if (_X_c > 1) {
        Xt_Vi_X_inverse();
        const std::size_t p = static_cast<std::size_t>(_X_c);
        const double* vx = _wk_ViXt.data();
        // T[i][a] = sum_b ViX[i][b] G[b][a], formed once per row.
        _wk_T.assign(n * p, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t a = 0; a < p; ++a) {
                double s = 0.0;
                for (std::size_t b = 0; b < p; ++b) s += vx[b * n + i] * _XtViX_inv[b][a];
                _wk_T[i * p + a] = s;
            }
        }
        // Q[i][j] = Vi[i][j] - sum_a T[i][a] ViX[j][a] for j <= i, mirrored.
        _wk_acc.resize(n);
        double* acc = _wk_acc.data();
        for (std::size_t i = 0; i < n; ++i) {
            const double* ti = _wk_T.data() + i * p;
            for (std::size_t j = 0; j <= i; ++j) acc[j] = 0.0;
            // The terms are added in order of a, four per pass over the row.
            std::size_t a = 0;
            for (; a + 4 <= p; a += 4) {
                const double t0 = ti[a], t1 = ti[a + 1], t2 = ti[a + 2], t3 = ti[a + 3];
                const double* v0 = vx + a * n;
                const double* v1 = v0 + n;
                const double* v2 = v1 + n;
                const double* v3 = v2 + n;
                for (std::size_t j = 0; j <= i; ++j)
                    acc[j] = (((acc[j] + t0 * v0[j]) + t1 * v1[j]) + t2 * v2[j]) + t3 * v3[j];
            }
            for (; a < p; ++a) {
                const double tia = ti[a];
                const double* va = vx + a * n;
                for (std::size_t j = 0; j <= i; ++j) acc[j] += tia * va[j];
            }
            const double* vi = _Vi[i].data();
            double* qi = _Q[i].data();
            for (std::size_t j = 0; j <= i; ++j) qi[j] = vi[j] - acc[j];
        }
        mirror_lower(_Q, _wk_rows);
    } else {
        // A single fixed column (or none) is taken as the population mean.
        _wk_acc.resize(n);
        double* t = _wk_acc.data();
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double* vi = _Vi[i].data();
            double ti = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                ti += vi[j];
                s += vi[j];
            }
            t[i] = ti;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double* vi = _Vi[i].data();
            double* qi = _Q[i].data();
            const double tii = t[i];
            for (std::size_t j = 0; j < n; ++j) qi[j] = vi[j] - tii * t[j] / s;
        }
    }
}

const Matrix& mixed_model::Q_U_ref(long k, long& col)
{
    if (k == _r) return _Q;
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t c = static_cast<std::size_t>(_Uu_c[k]);
    if (_wk_QU.size() < c) _wk_QU.resize(c);
    for (std::size_t a = 0; a < c; ++a) {
        std::vector<double>& qa = _wk_QU[a];
        qa.assign(n, 0.0);
        double* q = qa.data();
        const std::vector<double>& val = _U_v[col + a];
        const std::vector<long>& row = _U_p[col + a];
        for (std::size_t z = 0; z < val.size(); ++z) {
            const double* qr = _Q[row[z]].data();
            const double v = val[z];
            for (std::size_t l = 0; l < n; ++l) q[l] += qr[l] * v;
        }
    }
    // Vectors beyond c are left from a larger component; the callers read c.
    col += static_cast<long>(c);
    return _wk_QU;
}

void mixed_model::calcu_Q_U(Matrix& QU, long k, long& col)
{
    if (k < 0 || k > _r) throw "No random component in this position! mixed_model::calcu_Q_U";
    const Matrix& ref = Q_U_ref(k, col);
    const std::size_t c = static_cast<std::size_t>(_Uu_c[k]);
    QU.assign(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(c));
}

void mixed_model::calcu_q(const Matrix& QU, long k)
{
    if (k < 0 || k > _r) throw "No random component in this position! mixed_model::calcu_q";
    if (static_cast<long>(_Ut_Q_Y.size()) < _r + 1) _Ut_Q_Y.resize(_r + 1);
    if (static_cast<long>(_q.size()) < _r + 1) _q.resize(_r + 1, 0.0);
    const std::size_t c = static_cast<std::size_t>(_Uu_c[k]);
    const std::size_t n = static_cast<std::size_t>(_n);
    std::vector<double>& uqy = _Ut_Q_Y[k];
    uqy.assign(c, 0.0);
    const double* y = _Y.data();
    // Four rows at a time, each summed in its own order over l.
    std::size_t a = 0;
    for (; a + 4 <= c; a += 4) {
        const double* q0 = QU[a].data();
        const double* q1 = QU[a + 1].data();
        const double* q2 = QU[a + 2].data();
        const double* q3 = QU[a + 3].data();
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (std::size_t l = 0; l < n; ++l) {
            s0 += y[l] * q0[l];
            s1 += y[l] * q1[l];
            s2 += y[l] * q2[l];
            s3 += y[l] * q3[l];
        }
        uqy[a] = s0;
        uqy[a + 1] = s1;
        uqy[a + 2] = s2;
        uqy[a + 3] = s3;
    }
    for (; a < c; ++a) {
        const double* qa = QU[a].data();
        double s = 0.0;
        for (std::size_t l = 0; l < n; ++l) s += y[l] * qa[l];
        uqy[a] = s;
    }
    double q = 0.0;
    for (std::size_t b = 0; b < c; ++b) q += uqy[b] * uqy[b];
    _q[k] = q;
}

// ------------------------------------------------------------ MINQUE system

void mixed_model::HR_equation()
{
    calcu_Q();
    const std::size_t R = static_cast<std::size_t>(_r + 1);
    const std::size_t n = static_cast<std::size_t>(_n);
    _Ut_Q_Y.assign(R, std::vector<double>());
    _q.assign(R, 0.0);
    _S.assign(R, std::vector<double>(R, 0.0));

    long col = 0;
    for (long i = 0; i <= _r; ++i) {
        const long first = col;
        const Matrix& QU = Q_U_ref(i, col);
        calcu_q(QU, i);
        const std::size_t ci = static_cast<std::size_t>(_Uu_c[i]);
        long col2 = first;
        for (long j = i; j <= _r; ++j) {
            double& sij = _S[i][j];
            if (j < _r) {
                // tr(Q U_i U_i' Q U_j U_j'): the squared products u' Q u_a.
                for (long c = 0; c < _Uu_c[j]; ++c, ++col2) {
                    const std::vector<double>& val = _U_v[col2];
                    const std::vector<long>& row = _U_p[col2];
                    for (std::size_t a = 0; a < ci; ++a) {
                        const double* qa = QU[a].data();
                        double s = 0.0;
                        for (std::size_t z = 0; z < val.size(); ++z) s += val[z] * qa[row[z]];
                        sij += s * s;
                    }
                }
            } else {
                // tr(Q U_i U_i' Q), tr(Q Q) for the residual.
                for (std::size_t a = 0; a < ci; ++a) {
                    const double* qa = QU[a].data();
                    for (std::size_t l = 0; l < n; ++l) sij += qa[l] * qa[l];
                }
            }
            _S[j][i] = sij;
        }
    }
    MatFunc::SVDInversion(_S, kInvTol);
    _var_comp.assign(R, 0.0);
    for (std::size_t i = 0; i < R; ++i) {
        double s = 0.0;
        for (std::size_t j = 0; j < R; ++j) s += _S[i][j] * _q[j];
        _var_comp[i] = s;
    }
}

void mixed_model::floor_var_comp()
{
    const double scale = floor_scale();
    const double bound = scale * 1e-8;
    for (double& v : _var_comp) {
        if (v < bound) {
            long seed = -5251949;
            const double u = StatFunc::UniformDev(0.0, 1.0, seed);
            v = scale * 1e-5 * u;
        }
    }
}

// ------------------------------------------------------------------ methods

void mixed_model::var_est()
{
    switch (_var_est_mtd) {
    case 0: MINQUE_0(); break;
    case 1: MINQUE_1(); break;
    case 2: REML(); break;
    case 3: EM(); break;
    case 5: MIVQUE(); break;
    default: throw "Illegal method option of variance estimation!";
    }
}

void mixed_model::MINQUE_0()
{
    check_loaded("No observation has been imported! mixed_model::var_est");
    _alpha.assign(static_cast<std::size_t>(_r + 1), 0.0);
    _alpha[_r] = 1.0;
    init_Vi();
    HR_equation();
    floor_var_comp();
}

void mixed_model::MINQUE_1()
{
    check_loaded("No observation has been imported! mixed_model::var_est");
    _alpha.assign(static_cast<std::size_t>(_r + 1), 1.0);
    init_Vi();
    for (long col = 0; col < _U_c; ++col) {
        if (_U_r[col] == 0) continue;  // a column of zeros changes nothing
        rank_one_Vi(col, 1.0, true);
    }
    HR_equation();
    floor_var_comp();
}

void mixed_model::MINQUE_alpha(const std::vector<double>& alpha)
{
    check_loaded("No observation has been imported! mixed_model::var_est");
    const std::vector<double> prior(alpha);  // alpha may be one of the model's own fields
    morrision_Vi(prior);                     // checks the prior values first
    _alpha = prior;
    HR_equation();
    floor_var_comp();
}

void mixed_model::MIVQUE()
{
    MINQUE_1();
    const std::vector<double> est(_var_comp);
    MINQUE_alpha(est);
}

void mixed_model::REML()
{
    std::vector<double> p(static_cast<std::size_t>(_r + 1), 1.0);
    const double bound = floor_scale() * 1e-8;
    for (long iter = 0; iter < kMaxIter; ++iter) {
        MINQUE_alpha(p);
        bool settled = true;
        for (long i = 0; i <= _r; ++i) {
            const double v = _var_comp[i];
            if (v > bound && std::fabs((v - p[i]) / p[i]) > 0.01) settled = false;
        }
        if (settled) return;
        p = _var_comp;
    }
}

void mixed_model::EM()
{
    check_loaded("No observation has been imported! mixed_model::var_est");
    const std::size_t R = static_cast<std::size_t>(_r + 1);
    std::vector<double> p(R, 1.0);
    _Ut_Q_Y.assign(R, std::vector<double>());
    _q.assign(R, 0.0);
    _var_comp.assign(R, 0.0);
    Matrix T;
    for (long iter = 0; iter < kMaxIter; ++iter) {
        _alpha = p;
        morrision_Vi(p);
        calcu_Q();
        long col = 0;
        for (long i = 0; i <= _r; ++i) {
            const long ci = _Uu_c[i];
            const double pi = p[i];
            double trace_part = 0.0;
            if (i < _r) {
                Ut_M_U(_Vi, T, i, col);
                for (long a = 0; a < ci; ++a) trace_part += (1.0 - pi * T[a][a]) * pi;
            } else {
                for (long a = 0; a < ci; ++a) trace_part += (1.0 - pi * _Vi[a][a]) * pi;
            }
            const Matrix& QU = Q_U_ref(i, col);
            calcu_q(QU, i);
            _var_comp[i] = (pi * pi * _q[i] + trace_part) / static_cast<double>(ci);
        }
        bool settled = true;
        for (std::size_t i = 0; i < R; ++i) {
            const double diff = std::fabs(_var_comp[i] - p[i]);
            const bool ok = p[i] != 0.0 ? std::fabs((_var_comp[i] - p[i]) / p[i]) <= 0.01
                                        : diff == 0.0;
            if (!ok) settled = false;
        }
        if (settled) return;
        p = _var_comp;
    }
}

// ------------------------------------------------------------ U' M U and V

void mixed_model::Ut_M_U(const Matrix& M, Matrix& out, long k, long col) const
{
    if (k < 0 || k >= _r) throw "No random component in this position! mixed_model::Ut_M_U";
    if (static_cast<long>(M.size()) != _n) throw "The size of \"M\" and \"_n\" mismatch! mixed_model::Ut_M_U";
    if (col < 0 || col + _Uu_c[k] > _U_c)
        throw "No random column in this position! mixed_model::Ut_M_U";
    const std::size_t c = static_cast<std::size_t>(_Uu_c[k]);
    const std::size_t n = static_cast<std::size_t>(_n);
    Matrix t(c, std::vector<double>(n, 0.0));
    for (std::size_t a = 0; a < c; ++a) {
        const std::vector<double>& val = _U_v[col + a];
        const std::vector<long>& row = _U_p[col + a];
        for (std::size_t l = 0; l < n; ++l) {
            const double* ml = M[l].data();
            double s = 0.0;
            for (std::size_t z = 0; z < val.size(); ++z) s += ml[row[z]] * val[z];
            t[a][l] = s;
        }
    }
    out.assign(c, std::vector<double>(c, 0.0));
    for (std::size_t a = 0; a < c; ++a) {
        for (std::size_t b = a; b < c; ++b) {
            const std::vector<double>& val = _U_v[col + b];
            const std::vector<long>& row = _U_p[col + b];
            double s = 0.0;
            for (std::size_t z = 0; z < val.size(); ++z) s += t[a][row[z]] * val[z];
            out[a][b] = s;
            out[b][a] = s;
        }
    }
}

void mixed_model::calcu_V(Matrix& V, const std::vector<double>& var) const
{
    if (static_cast<long>(var.size()) != _r + 1)
        throw "The size of the variance components and the model mismatch! mixed_model::calcu_V";
    const std::size_t n = static_cast<std::size_t>(_n);
    if (V.size() != n) {
        V.assign(n, std::vector<double>(n, 0.0));
    } else {
        for (auto& row : V) row.assign(n, 0.0);
    }
    for (std::size_t i = 0; i < n; ++i) V[i][i] = var[_r];
    std::size_t col = 0;
    std::vector<double> ul;
    for (long k = 0; k < _r; ++k) {
        const std::size_t c = static_cast<std::size_t>(_Uu_c[k]);
        const double vk = var[k];
        ul.resize(c);
        for (std::size_t l = 0; l < n; ++l) {
            bool any = false;
            for (std::size_t a = 0; a < c; ++a) {
                ul[a] = _U[col + a][l];
                if (ul[a] != 0.0) any = true;
            }
            if (!any) continue;  // every product of this row is zero
            for (std::size_t m = 0; m <= l; ++m) {
                double s = 0.0;
                for (std::size_t a = 0; a < c; ++a) s += ul[a] * _U[col + a][m] * vk;
                V[l][m] += s;
            }
        }
        col += c;
    }
    for (std::size_t l = 0; l < n; ++l)
        for (std::size_t m = 0; m < l; ++m) V[m][l] = V[l][m];
}

void mixed_model::calcu_V()
{
    if (static_cast<long>(_var_comp.size()) != _r + 1)
        throw "No variance found! mixed_model::calcu_V";
    calcu_V(_V, _var_comp);
}

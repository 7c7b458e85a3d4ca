// Variance-component estimation of mixed_model: V^-1 by the Woodbury
// identity, the generalised inverse of X' V^-1 X, the projection Q, the
// MINQUE equations and the methods built on them (MINQUE(0), MINQUE(1),
// MINQUE with given priors, MIVQUE, REML as iterated MINQUE, EM), and V.
//
// No n x n matrix is formed: V^-1 and V are LowRankVariance objects built
// from the sparse copy of the random design, and Q = V^-1 - T G T' is held
// as its V^-1, T = V^-1 X (n x p) and G = (X' V^-1 X)^- (p x p).  Every
// product with Q, and the traces the MINQUE equations need, come from these.
#include <cmath>

#include "foundation/CommFunc.h"
#include "foundation/StatFunc.h"
#include "mixed_model/mixed_model.h"

namespace {

// The tolerance handed to both generalised inversions, that of X' V^-1 X and that of the MINQUE
// matrix, so a change here moves the results of both.
const double kInvTol = 1e-8;
// Limit on the passes of REML and EM. Reaching it raises no error: the method simply ends with the
// estimates of the last pass, settled or not.
const long kMaxIter = 200;

}  // namespace

// ---------------------------------------------------------------- V inverse

void mixed_model::init_Vi()
{
    _Vi.Build(_n, 1.0);
}

// Takes a full prior vector but uses only its last entry, the residual; the random components are
// counted in the size check and otherwise ignored.
void mixed_model::init_Vi(const std::vector<double>& alpha)
{
    if (static_cast<long>(alpha.size()) != _r + 1)
        throw "The size of the prior values and the variance components mismatch! "
              "mixed_model::init_Vi";
    _Vi.Build(_n, alpha[_r]);
}

// Spreads one variance per component over the random columns, which lie one component after
// another. With var = {0.5, 2, 1} and _Uu_c starting 2, 3, d becomes {0.5, 0.5, 2, 2, 2} and the
// residual passed on is 1. The size of var is not checked here, so callers must bring _r + 1
// values.
void mixed_model::build_V(LowRankVariance& out, const std::vector<double>& var) const
{
    std::vector<double> d(static_cast<std::size_t>(_U_c));
    std::size_t col = 0;
    for (long k = 0; k < _r; ++k)
        for (long c = 0; c < _Uu_c[k]; ++c, ++col) d[col] = var[k];
    out.Build(_n, var[_r], _U_v, _U_p, d);
}

// Checks the priors and then rebuilds _Vi from them. All checks come before build_V, so a rejected
// prior leaves the former _Vi in place. A Q computed earlier does not follow the new _Vi until
// calcu_Q runs again.
void mixed_model::morrision_Vi(const std::vector<double>& alpha)
{
    if (static_cast<long>(alpha.size()) != _r + 1)
        throw "The size of the prior values and the variance components mismatch! "
              "mixed_model::morrision_Vi";
    // A zero or negative residual prior, or a negative one elsewhere, has no
    // inverse V.
    for (long k = 0; k <= _r; ++k)
        if (!std::isfinite(alpha[k]) || alpha[k] < 0 || (k == _r && !(alpha[k] > 0)))
            throw "Illegal prior value of the variance components! mixed_model::morrision_Vi";
    // A prior value 0, or a column without values, adds nothing to V.
    build_V(_Vi, alpha);
}

// ------------------------------------------------------- X' V^-1 X and Q

void mixed_model::Xt_Vi_X_inverse()
{
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t p = static_cast<std::size_t>(_X_c);
    if (_Vi.Size() != _n) throw "No V inverse found! mixed_model::Xt_Vi_X_inverse";
    // V^-1 X, one column of n values per fixed column.
    _wk_ViXt.assign(p * n, 0.0);
    // Column j starts at j * n. With n = 3, the value of column 1 for observation 2 is vx[5],
    // which goes to _ViX[2][1].
    double* vx = _wk_ViXt.data();
    for (std::size_t j = 0; j < p; ++j) _Vi.Apply(_X[j].data(), vx + j * n);
    if (_ViX.size() != n) _ViX.assign(n, std::vector<double>(p));
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double>& row = _ViX[i];
        row.resize(p);
        for (std::size_t j = 0; j < p; ++j) row[j] = vx[j * n + i];
    }

    _XtViX_inv.assign(p, std::vector<double>(p, 0.0));
    for (std::size_t i = 0; i < p; ++i) {
        const double* xi = _X[i].data();
        // X' V^-1 X is symmetric, so only j <= i is summed and the value is written to both
        // places, which also makes the two halves exactly equal before the inversion.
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

// Fixes Q for the current _Vi and must run after every change of V and before anything that
// multiplies by Q. V^-1 is copied into _Q_Vi, so later changes to _Vi leave this Q as it was.
void mixed_model::calcu_Q()
{
    const std::size_t n = static_cast<std::size_t>(_n);
    if (_Vi.Size() != _n) throw "No V inverse found! mixed_model::calcu_Q";
    _Q_Vi = _Vi;
    // With one fixed column the values of _X are not read at all, and _ViX and _XtViX_inv keep
    // what they held before; only the branch for several columns refreshes them.
    if (_X_c > 1) {
        Xt_Vi_X_inverse();
        _Q_T = _wk_ViXt;
        // The generalised inverse of the symmetric X' V^-1 X is symmetric but
        // for the rounding of its iterations; its mean with its transpose
        // keeps Q symmetric.
        const std::size_t p = static_cast<std::size_t>(_X_c);
        _Q_G = _XtViX_inv;
        for (std::size_t a = 0; a < p; ++a)
            for (std::size_t c = 0; c < a; ++c) {
                const double g = 0.5 * (_XtViX_inv[a][c] + _XtViX_inv[c][a]);
                _Q_G[a][c] = g;
                _Q_G[c][a] = g;
            }
        _Q_p = _X_c;
    } else {
        // A single fixed column (or none) is taken as the population mean:
        // T = V^-1 1 and G = 1 / (1' V^-1 1).
        const std::vector<double> ones(n, 1.0);
        _Q_T.assign(n, 0.0);
        _Vi.Apply(ones.data(), _Q_T.data());
        double s = 0.0;
        for (double t : _Q_T) s += t;
        _Q_G.assign(1, std::vector<double>(1, 1.0 / s));
        _Q_p = 1;
    }
    // Set last, once T, G and V^-1 are in place. calcu_Q_U compares it with _n to tell whether a Q
    // for this number of observations exists.
    _Q_n = _n;
}

// Computes Q b as V^-1 b - T (G (T' b)), working from the right so that only vectors of length p
// and n arise. The arrays b and out must not overlap: out is filled first, and b is read again
// afterwards for T' b.
void mixed_model::Q_times(const double* b, double* out) const
{
    const std::size_t n = static_cast<std::size_t>(_Q_n);
    const std::size_t p = static_cast<std::size_t>(_Q_p);
    _Q_Vi.Apply(b, out);
    // out -= T G (T' b)
    std::vector<double> z(p, 0.0), w(p, 0.0);
    const double* T = _Q_T.data();
    for (std::size_t a = 0; a < p; ++a) {
        const double* ta = T + a * n;
        double s = 0.0;
        for (std::size_t l = 0; l < n; ++l) s += ta[l] * b[l];
        z[a] = s;
    }
    for (std::size_t a = 0; a < p; ++a) {
        double s = 0.0;
        for (std::size_t c = 0; c < p; ++c) s += _Q_G[a][c] * z[c];
        w[a] = s;
    }
    for (std::size_t a = 0; a < p; ++a) {
        const double* ta = T + a * n;
        const double wa = w[a];
        for (std::size_t l = 0; l < n; ++l) out[l] -= ta[l] * wa;
    }
}

// Gives each diagonal element of Q as (V^-1)_ll - t G t', where t is row l of T, without forming
// the rest of Q. As T is stored by column, that row is read in steps of n.
void mixed_model::Q_diag(std::vector<double>& diag) const
{
    const std::size_t n = static_cast<std::size_t>(_Q_n);
    const std::size_t p = static_cast<std::size_t>(_Q_p);
    _Q_Vi.Diagonal(diag);
    const double* T = _Q_T.data();
    for (std::size_t l = 0; l < n; ++l) {
        double s = 0.0;
        for (std::size_t a = 0; a < p; ++a) {
            double t = 0.0;
            for (std::size_t c = 0; c < p; ++c) t += _Q_G[a][c] * T[c * n + l];
            s += T[a * n + l] * t;
        }
        diag[l] -= s;
    }
}

// Gets the trace from p x p matrices only. Check with V = I, n = 4 and one fixed column of ones: T
// is all ones, G = 1/4, and both T' V^-1 T and T'T are 4, so the result is 4 - 2 * 1 + 1 = 3, the
// n - 1 expected of a projection that removes the mean.
double mixed_model::Q_trace_square() const
{
    // Q = V^-1 - T G T' with T = V^-1 X:
    //   tr(Q Q) = tr V^-2 - 2 tr(G T' V^-1 T) + tr(G T'T G T'T).
    const std::size_t n = static_cast<std::size_t>(_Q_n);
    const std::size_t p = static_cast<std::size_t>(_Q_p);
    const double* T = _Q_T.data();
    std::vector<double> ViT(n);
    // A holds T' V^-1 T and B holds T'T. Both are filled one column b at a time, since one product
    // with V^-1 serves every row a of that column.
    Matrix A(p, std::vector<double>(p, 0.0)), B(p, std::vector<double>(p, 0.0));
    for (std::size_t b = 0; b < p; ++b) {
        _Q_Vi.Apply(T + b * n, ViT.data());
        for (std::size_t a = 0; a < p; ++a) {
            const double* ta = T + a * n;
            double sa = 0.0, sb = 0.0;
            for (std::size_t l = 0; l < n; ++l) {
                sa += ta[l] * ViT[l];
                sb += ta[l] * T[b * n + l];
            }
            A[a][b] = sa;
            B[a][b] = sb;
        }
    }
    double tr_GA = 0.0;
    Matrix GB(p, std::vector<double>(p, 0.0));
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < p; ++b) {
            // The trace of a product needs only its diagonal, so G A is never formed. G B is kept
            // in full because the last term needs its square.
            tr_GA += _Q_G[a][b] * A[b][a];
            double s = 0.0;
            for (std::size_t c = 0; c < p; ++c) s += _Q_G[a][c] * B[c][b];
            GB[a][b] = s;
        }
    double tr_GBGB = 0.0;
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = 0; b < p; ++b) tr_GBGB += GB[a][b] * GB[b][a];
    return _Q_Vi.TraceSquare() - 2.0 * tr_GA + tr_GBGB;
}

// Fills the shared buffer _wk_QU with Q u_a for the columns of component k, one vector per row,
// and moves col on to the next component. col must point at the first column of component k on
// entry. The returned reference is overwritten by the next call, so a caller must finish with one
// component before asking for another.
const Matrix& mixed_model::Q_U_ref(long k, long& col)
{
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t c = static_cast<std::size_t>(_Uu_c[k]);
    if (_wk_QU.size() < c) _wk_QU.resize(c);
    for (std::size_t a = 0; a < c; ++a) {
        std::vector<double>& qa = _wk_QU[a];
        qa.resize(n);
        Q_times(_U[col + a].data(), qa.data());
    }
    // Vectors beyond c are left from a larger component; the callers read c.
    col += static_cast<long>(c);
    return _wk_QU;
}

// The copying form of Q_U_ref, for callers who keep the result. For a random component col moves
// on as there; for the residual, k == _r, it stays unchanged, and the result is a full n x n
// matrix that costs n products with Q.
void mixed_model::calcu_Q_U(Matrix& QU, long k, long& col)
{
    if (k < 0 || k > _r) throw "No random component in this position! mixed_model::calcu_Q_U";
    if (_Q_n != _n) throw "No Q found! mixed_model::calcu_Q_U";
    const std::size_t n = static_cast<std::size_t>(_n);
    if (k == _r) {
        // Q e_l for every observation l: the rows of the symmetric Q.
        QU.assign(n, std::vector<double>(n, 0.0));
        std::vector<double> e(n, 0.0);
        for (std::size_t l = 0; l < n; ++l) {
            // A single unit vector is reused: the 1 is set for this product and cleared straight
            // after, so e is all zeros again for the next l.
            e[l] = 1.0;
            Q_times(e.data(), QU[l].data());
            e[l] = 0.0;
        }
        return;
    }
    const Matrix& ref = Q_U_ref(k, col);
    const std::size_t c = static_cast<std::size_t>(_Uu_c[k]);
    // Only the first c rows are copied, because the buffer may still hold rows of a larger
    // component behind them.
    QU.assign(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(c));
}

// Stores U_k' Q y in _Ut_Q_Y[k] and its sum of squares, y' Q U_k U_k' Q y, in _q[k], the right
// side of the MINQUE equations. It relies on Q being symmetric: y' (Q u_a) then equals u_a' Q y.
// QU must have at least _Uu_c[k] rows of n values.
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
    // With c = 6 this loop takes rows 0 to 3 and leaves a at 4, and the loop after it takes rows 4
    // and 5. With c below 4 the second loop does all the work.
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

// The counterpart of calcu_q for the residual, whose design is the identity: U' Q y is Q y itself,
// so one product with Q gives _q[_r] = y' Q Q y and no n x n matrix is needed.
void mixed_model::residual_q()
{
    if (static_cast<long>(_Ut_Q_Y.size()) < _r + 1) _Ut_Q_Y.resize(_r + 1);
    if (static_cast<long>(_q.size()) < _r + 1) _q.resize(_r + 1, 0.0);
    std::vector<double>& qy = _Ut_Q_Y[_r];
    qy.assign(static_cast<std::size_t>(_n), 0.0);
    Q_times(_Y.data(), qy.data());
    double q = 0.0;
    for (double v : qy) q += v * v;
    _q[_r] = q;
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
    for (long i = 0; i < _r; ++i) {
        const long first = col;
        // QU refers to the shared buffer and stays valid through this pass, as nothing below calls
        // Q_U_ref again before the next i.
        const Matrix& QU = Q_U_ref(i, col);
        calcu_q(QU, i);
        const std::size_t ci = static_cast<std::size_t>(_Uu_c[i]);
        // Starts at the first column of component i, not after it, because j begins at i. With 2
        // and 3 columns, i = 0 visits columns 0 to 1 for j = 0 and 2 to 4 for j = 1; i = 1 starts
        // at column 2.
        long col2 = first;
        for (long j = i; j < _r; ++j) {
            // tr(Q U_i U_i' Q U_j U_j'): the squared products u' Q u_a.
            double& sij = _S[i][j];
            for (long c = 0; c < _Uu_c[j]; ++c, ++col2) {
                const std::vector<double>& val = _U_v[col2];
                const std::vector<long>& row = _U_p[col2];
                for (std::size_t a = 0; a < ci; ++a) {
                    const double* qa = QU[a].data();
                    double s = 0.0;
                    // Only the stored non-zero values of the column are visited, so a column costs
                    // as many products as it has entries instead of n.
                    for (std::size_t z = 0; z < val.size(); ++z) s += val[z] * qa[row[z]];
                    sij += s * s;
                }
            }
            _S[j][i] = sij;
        }
        // tr(Q U_i U_i' Q) with the residual.
        double& sir = _S[i][_r];
        for (std::size_t a = 0; a < ci; ++a) {
            const double* qa = QU[a].data();
            for (std::size_t l = 0; l < n; ++l) sir += qa[l] * qa[l];
        }
        _S[_r][i] = sir;
    }
    residual_q();
    _S[_r][_r] = Q_trace_square();
    // From here on _S holds the generalised inverse, no longer the matrix of traces. Components
    // that the data cannot tell apart make the traces singular, and the generalised inverse still
    // yields a solution.
    MatFunc::SVDInversion(_S, kInvTol);
    _var_comp.assign(R, 0.0);
    for (std::size_t i = 0; i < R; ++i) {
        double s = 0.0;
        for (std::size_t j = 0; j < R; ++j) s += _S[i][j] * _q[j];
        _var_comp[i] = s;
    }
}

// Replaces estimates below 1e-8 of the scale, negative ones included, by a small number, so that
// they can serve as priors: morrision_Vi rejects negative values, and REML divides by them. With a
// scale of 10, an estimate of -0.3 is below 1e-7 and becomes 1e-4 times u. The seed starts anew
// for each replacement, so the draw does not depend on how many were made before.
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
    build_V(_Vi, _alpha);  // V = I + U U'
    HR_equation();
    floor_var_comp();
}

// One MINQUE step at the given priors: build V^-1, solve the equations, floor the result. _alpha
// is set only after the priors pass their check, so a rejected call keeps the former one.
void mixed_model::MINQUE_alpha(const std::vector<double>& alpha)
{
    check_loaded("No observation has been imported! mixed_model::var_est");
    const std::vector<double> prior(alpha);  // alpha may be one of the model's own fields
    morrision_Vi(prior);                     // checks the prior values first
    _alpha = prior;
    HR_equation();
    floor_var_comp();
}

// Two steps: the floored MINQUE(1) estimates become the priors of a second MINQUE. The first set
// is lost from _var_comp, which the second step overwrites; it remains in _alpha.
void mixed_model::MIVQUE()
{
    MINQUE_1();
    const std::vector<double> est(_var_comp);
    MINQUE_alpha(est);
}

// Repeats MINQUE from priors of 1, feeding each estimate back as the next prior, until the
// components change by at most 1 per cent. On return _alpha holds the priors of the last pass and
// _var_comp the estimates they gave.
void mixed_model::REML()
{
    std::vector<double> p(static_cast<std::size_t>(_r + 1), 1.0);
    const double bound = floor_scale() * 1e-8;
    for (long iter = 0; iter < kMaxIter; ++iter) {
        MINQUE_alpha(p);
        bool settled = true;
        for (long i = 0; i <= _r; ++i) {
            const double v = _var_comp[i];
            // A component at or below the bound does not hold up the end, as its relative change
            // says little. For the others, a prior of 2 and an estimate of 2.01 give 0.005 and
            // count as settled; 2.1 gives 0.05 and asks for another pass.
            if (v > bound && std::fabs((v - p[i]) / p[i]) > 0.01) settled = false;
        }
        if (settled) return;
        p = _var_comp;
    }
}

// Each pass sets a component to (p^2 q + trace part) / number of its columns, with q and V^-1
// taken at the old values p. Unlike the MINQUE methods it neither solves equations nor floors the
// result, and _S is not touched. A random component that reaches 0 stays there, since both terms
// carry the factor p.
void mixed_model::EM()
{
    check_loaded("No observation has been imported! mixed_model::var_est");
    const std::size_t R = static_cast<std::size_t>(_r + 1);
    std::vector<double> p(R, 1.0);
    _Ut_Q_Y.assign(R, std::vector<double>());
    _q.assign(R, 0.0);
    _var_comp.assign(R, 0.0);
    std::vector<double> Viu(static_cast<std::size_t>(_n));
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
                // sum_a (1 - p_i u_a' V^-1 u_a) p_i over the columns of U_i.
                for (long a = 0; a < ci; ++a) {
                    const std::vector<double>& u = _U[col + a];
                    _Vi.Apply(u.data(), Viu.data());
                    const std::vector<double>& val = _U_v[col + a];
                    const std::vector<long>& row = _U_p[col + a];
                    double uViu = 0.0;
                    for (std::size_t z = 0; z < val.size(); ++z) uViu += Viu[row[z]] * val[z];
                    trace_part += (1.0 - pi * uViu) * pi;
                }
                // Must come after the trace loop: this call moves col past component i, and the
                // loop above still indexes its columns from the old value.
                const Matrix& QU = Q_U_ref(i, col);
                calcu_q(QU, i);
            } else {
                // sum over the observations of (1 - p_r (V^-1)_aa) p_r, that is
                // p_r tr(I - p_r V^-1) = p_r tr(U D U' V^-1).
                trace_part = pi * _Vi.RandomTrace();
                residual_q();
            }
            // With p = 2, q = 3, a trace part of 4 and 4 columns this gives (4 * 3 + 4) / 4 = 4.
            // The entry of _Uu_c at _r is the divisor for the residual.
            _var_comp[i] = (pi * pi * _q[i] + trace_part) / static_cast<double>(ci);
        }
        bool settled = true;
        for (std::size_t i = 0; i < R; ++i) {
            const double diff = std::fabs(_var_comp[i] - p[i]);
            // The separate case for 0 avoids a division by zero: such a component is settled only
            // if it did not move.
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

// Writes V out as a full n x n matrix, the sum of var[k] U_k U_k' plus the residual on the
// diagonal. For two observations sharing one level of a single component with variance 2 and a
// residual of 1, the diagonal is 3 and the element between them is 2.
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
            // Each component adds to the lower triangle only; the upper one is filled once after
            // the last component, so it is incomplete until then.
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

// Keeps V of the current estimates in _V in its low-rank form. The size check stops a call made
// before the components were estimated for this model.
void mixed_model::calcu_V()
{
    if (static_cast<long>(_var_comp.size()) != _r + 1)
        throw "No variance found! mixed_model::calcu_V";
    build_V(_V, _var_comp);
}

// Fixed and random effect estimation of mixed_model: GLS and OLS with
// standard errors, t and P values, BLUP, LUP and AUP predictions, the
// likelihood value, a contrast test of the observations and the outlier
// analysis by studentised residuals.
#include <cmath>

#include "foundation/CommFunc.h"
#include "foundation/StatFunc.h"
#include "mixed_model/mixed_model.h"

namespace {

const double kInvTol = 1e-8;

}  // namespace

// ------------------------------------------------------------ fixed effects

void mixed_model::fixed_eff_est(bool with_se)
{
    if (_fix_est_mtd == 0) {
        OLS(with_se);
    } else {
        _fix_est_mtd = 1;
        GLS(with_se);
    }
}

// The report of every fixed effect from its estimate and the diagonal of its
// covariance matrix; t keeps its sign, on n - (number of columns) degrees of
// freedom.
namespace {

void fixed_stats(const std::vector<double>& b, const std::vector<double>& diag, long n,
                 std::vector<double>& se, std::vector<double>& t, std::vector<double>& p,
                 double (*pval)(double, double))
{
    const std::size_t c = b.size();
    se.assign(c, 0.0);
    t.assign(c, 0.0);
    p.assign(c, 0.0);
    const double df = static_cast<double>(n) - static_cast<double>(c);
    for (std::size_t i = 0; i < c; ++i) {
        se[i] = diag[i] < 0 ? 0.0 : std::sqrt(diag[i]);
        if (CommFunc::FloatEqual(b[i], 0.0)) {
            se[i] = 0.0;
            t[i] = 0.0;
            p[i] = 1.0;
            continue;
        }
        t[i] = CommFunc::FloatEqual(se[i], 0.0) ? 103.56 : b[i] / se[i];
        p[i] = pval(df, t[i]);
    }
}

}  // namespace

void mixed_model::GLS(bool with_se)
{
    check_loaded("No observation has been imported! mixed_model::GLS");
    if (static_cast<long>(_var_comp.size()) != _r + 1)
        throw "No variance found! mixed_model::GLS";
    if (_var_est_mtd != 2 && _var_est_mtd != 3) {
        morrision_Vi(_var_comp);
    } else if (_Vi.Size() != _n) {
        throw "No V inverse found! mixed_model::GLS";
    }
    Xt_Vi_X_inverse();

    const std::size_t p = static_cast<std::size_t>(_X_c);
    const std::size_t n = static_cast<std::size_t>(_n);
    // b = G X' V^-1 y
    _b.assign(p, 0.0);
    for (std::size_t i = 0; i < p; ++i) {
        const double* gi = _XtViX_inv[i].data();
        double bi = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double* vxj = _ViX[j].data();
            double s = 0.0;
            for (std::size_t k = 0; k < p; ++k) s += gi[k] * vxj[k];
            bi += s * _Y[j];
        }
        _b[i] = bi;
    }
    if (with_se) {
        std::vector<double> diag(p);
        for (std::size_t i = 0; i < p; ++i) diag[i] = _XtViX_inv[i][i];
        fixed_stats(_b, diag, _n, _b_se, _b_t, _b_p, &mixed_model::two_sided_p);
    }
}

void mixed_model::OLS(bool with_se)
{
    check_loaded("No observation has been imported! mixed_model::OLS");
    const std::size_t p = static_cast<std::size_t>(_X_c);
    const std::size_t n = static_cast<std::size_t>(_n);
    if (with_se && static_cast<long>(_var_comp.size()) != _r + 1)
        throw "No variance found! mixed_model::OLS";
    if (p == 0) {
        _b.clear();
        if (with_se) {
            _b_se.clear();
            _b_t.clear();
            _b_p.clear();
        }
        return;
    }
    Matrix A;
    MatFunc::At_A(_X, A);
    MatFunc::SVDInversion(A, kInvTol);
    // M = (X'X)^- X', one vector of n entries per fixed column.
    Matrix M(p, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < p; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double s = 0.0;
            for (std::size_t k = 0; k < p; ++k) s += A[i][k] * _X[k][j];
            M[i][j] = s;
        }
    }
    _b.assign(p, 0.0);
    for (std::size_t i = 0; i < p; ++i) {
        double s = 0.0;
        for (std::size_t j = 0; j < n; ++j) s += M[i][j] * _Y[j];
        _b[i] = s;
    }
    if (with_se) {
        // The diagonal of the covariance M V M'.
        calcu_V();
        std::vector<double> diag(p);
        for (std::size_t i = 0; i < p; ++i) diag[i] = _V.QuadV(M[i].data());
        fixed_stats(_b, diag, _n, _b_se, _b_t, _b_p, &mixed_model::two_sided_p);
    }
}

// ----------------------------------------------------------- random effects

void mixed_model::random_eff_pre()
{
    switch (_rand_est_mtd) {
    case 0: BLUP(); break;
    case 1: LUP(); break;
    case 2: AUP(); break;
    default: throw "Illegal method option for random prediction!";
    }
}

void mixed_model::BLUP()
{
    check_loaded("No observation has been imported! mixed_model::BLUP");
    if (static_cast<long>(_var_comp.size()) != _r + 1)
        throw "No variance found! mixed_model::BLUP";
    if (_var_est_mtd != 2 && _var_est_mtd != 3) {
        morrision_Vi(_var_comp);
        calcu_Q();
    } else if (_Q_n != _n) {
        throw "No Q found! mixed_model::BLUP";
    }
    const std::size_t n = static_cast<std::size_t>(_n);
    _e.assign(static_cast<std::size_t>(_r + 1), std::vector<double>());
    long col = 0;
    for (long k = 0; k < _r; ++k) {
        const Matrix& QU = Q_U_ref(k, col);
        const std::size_t c = static_cast<std::size_t>(_Uu_c[k]);
        const double vk = _var_comp[k];
        std::vector<double>& ek = _e[k];
        ek.assign(c, 0.0);
        for (std::size_t a = 0; a < c; ++a) {
            const double* qa = QU[a].data();
            double s = 0.0;
            for (std::size_t l = 0; l < n; ++l) s += vk * qa[l] * _Y[l];
            ek[a] = s;
        }
    }
    // The residual predictions var_e Q y.
    std::vector<double>& er = _e[_r];
    er.assign(n, 0.0);
    Q_times(_Y.data(), er.data());
    for (double& v : er) v *= _var_comp[_r];
}

void mixed_model::LUP()
{
    const std::size_t R = static_cast<std::size_t>(_r + 1);
    bool ok = _alpha.size() == R && _Ut_Q_Y.size() >= R;
    for (std::size_t k = 0; ok && k < R; ++k)
        ok = static_cast<long>(_Ut_Q_Y[k].size()) == _Uu_c[k];
    if (!ok) throw "No variance estimation found! mixed_model::LUP";
    _e.assign(R, std::vector<double>());
    for (std::size_t k = 0; k < R; ++k) {
        const std::vector<double>& u = _Ut_Q_Y[k];
        _e[k].resize(u.size());
        for (std::size_t a = 0; a < u.size(); ++a) _e[k][a] = _alpha[k] * u[a];
    }
}

void mixed_model::AUP()
{
    const std::size_t R = static_cast<std::size_t>(_r + 1);
    if (_var_comp.size() != R) throw "No variance found! mixed_model::AUP";
    LUP();  // checks the vectors of the last estimation
    for (std::size_t k = 0; k < R; ++k) {
        const std::vector<double>& u = _Ut_Q_Y[k];
        double s = 0.0;
        for (double x : u) s += x * x;
        const double ratio = (static_cast<double>(_Uu_c[k]) - 1.0) * _var_comp[k] / s;
        // The predictions are rescaled so that their sum of squares is
        // (c_k - 1) var_k.  With nothing to scale (U_k' Q y = 0) they stay 0;
        // with a prior value 0 they are scaled from U_k' Q y itself.
        if (s == 0.0) {
            for (double& x : _e[k]) x = 0.0;
        } else if (_alpha[k] == 0.0) {
            const double f = std::sqrt(ratio);
            for (std::size_t a = 0; a < u.size(); ++a) _e[k][a] = f * u[a];
        } else {
            const double f = std::sqrt(ratio) / _alpha[k];
            for (double& x : _e[k]) x *= f;
        }
    }
}

// ------------------------------------------------- likelihood and contrasts

double mixed_model::calcu_L()
{
    var_est();
    fixed_eff_est(true);
    std::vector<double> d(_Y);
    if (_X_c > 0) {
        std::vector<double> xb;
        MatFunc::mat_multiply_vec(_X, _b, xb);
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = _Y[i] - xb[i];
    }
    std::vector<double> Vid(d.size());
    _Vi.Apply(d.data(), Vid.data());
    double quad = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) quad += d[i] * Vid[i];
    return -quad + calcu_lnV();
}

double mixed_model::contrast(const std::vector<double>& c, double& est, double& se, double& p)
{
    check_loaded("No observation has been imported! mixed_model::contrast");
    if (static_cast<long>(c.size()) != _n)
        throw "The size of the contrast and \"_n\" mismatch! mixed_model::contrast";
    if (_V.Size() != _n) throw "No V found! mixed_model::contrast";
    double s = 0.0;
    for (long i = 0; i < _n; ++i) s += _Y[i] * c[i];
    est = s;
    se = std::sqrt(std::fabs(_V.QuadV(c.data())));
    double t;
    if (CommFunc::FloatEqual(est, 0.0)) {
        t = 0.0;
    } else if (CommFunc::FloatEqual(se, 0.0)) {
        t = 103.56;
    } else {
        t = std::fabs(est / se);
    }
    p = two_sided_p(static_cast<double>(_n - _X_c), t);
    return p;
}

// -------------------------------------------------------- outlier analysis

void mixed_model::OutlierAnalysis(double level)
{
    if (!std::isfinite(level) || !(level > 0))
        throw "Illegal false discovery rate level! mixed_model::OutlierAnalysis";
    check_loaded("No observation has been imported! mixed_model::OutlierAnalysis");
    std::vector<const std::vector<double>*> cols;
    Matrix WtW;
    std::vector<double> P, qd;
    // Each pass refits the remaining observations from scratch and removes
    // the one with the most significant studentised residual; it ends when
    // none is significant, or when two observations are left.
    while (_n > 2) {
        const long m = CalcuWtW(cols, WtW);
        const double rank = m > 0 ? MatFunc::SVDInversion(WtW, kInvTol) : 0.0;
        set_method(5, 1, 0);
        var_est();
        random_eff_pre();
        const double ve = _var_comp[_r];
        const double df = static_cast<double>(_n) - rank;
        P.assign(static_cast<std::size_t>(_n), 1.0);
        Q_diag(qd);
        for (long i = 0; i < _n; ++i) {
            const double qii = qd[i];
            const double sd = qii > 0 ? std::sqrt(qii) * ve : 0.0;
            // A residual that is fixed by the design (Q_ii = 0) is no outlier.
            if (!(sd > 0)) continue;
            P[i] = two_sided_p(df, _e[_r][i] / sd);
        }
        const double threshold = StatFunc::ControlFDR(P, level, false);
        if (threshold < 0) break;
        long worst = 0;
        for (long i = 1; i < _n; ++i)
            if (P[i] < P[worst]) worst = i;
        if (P[worst] > threshold) break;
        RemoveOneObs(worst);
    }
}

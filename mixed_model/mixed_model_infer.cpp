// Inference of mixed_model: the single-site Gibbs sampler over all fixed and
// random effects, the delete-a-group jackknife, the cross-product W'W of the
// whole design, and a Gaussian kernel density with its integral.
#include <climits>
#include <cmath>
#include <sstream>
#include <string>

#include "foundation/CommFunc.h"
#include "foundation/StatFunc.h"
#include "mixed_model/GibbsDeviates.h"
#include "mixed_model/mixed_model.h"

// ------------------------------------------------------------------ W'W

long mixed_model::CalcuWtW(std::vector<const std::vector<double>*>& cols, Matrix& WtW) const
{
    cols.clear();
    for (const auto& c : _X) cols.push_back(&c);
    for (const auto& c : _U) cols.push_back(&c);
    const std::size_t m = cols.size();
    const std::size_t n = static_cast<std::size_t>(_n);
    WtW.assign(m, std::vector<double>(m, 0.0));
    for (std::size_t i = 0; i < m; ++i) {
        const double* wi = cols[i]->data();
        for (std::size_t j = i; j < m; ++j) {
            const double* wj = cols[j]->data();
            double s = 0.0;
            for (std::size_t l = 0; l < n; ++l) s += wi[l] * wj[l];
            WtW[i][j] += s;
            WtW[j][i] = WtW[i][j];
        }
    }
    return static_cast<long>(m);
}

void mixed_model::update_wii(std::vector<double>& w, const std::vector<double>& w0,
                             const std::vector<double>& var) const
{
    const std::size_t m = static_cast<std::size_t>(_X_c + _U_c);
    if (w.size() != m || w0.size() != m || static_cast<long>(var.size()) != _r + 1)
        throw "The sizes of the diagonal and the model mismatch! mixed_model::update_wii";
    std::size_t j = static_cast<std::size_t>(_X_c);
    for (long k = 0; k < _r; ++k) {
        const double ratio = var[_r] / var[k];
        for (long c = 0; c < _Uu_c[k]; ++c, ++j) w[j] = w0[j] + ratio;
    }
}

// ------------------------------------------------------------ Gibbs sampler

void mixed_model::MCMC(bool estimate_var, long n_s)
{
    // With no kept sample every mean would be 0 / 0.
    if (n_s < 1) throw "The Gibbs sample size must be at least 1! mixed_model::MCMC";
    if (estimate_var && n_s < 2)
        throw "The Gibbs sample size must be at least 2 to estimate variances! mixed_model::MCMC";
    if (n_s > LONG_MAX / 11) throw "The Gibbs sample size is too large! mixed_model::MCMC";
    check_loaded("No observation has been imported! mixed_model::MCMC");

    std::vector<const std::vector<double>*> cols;
    Matrix WtW;
    const long m = CalcuWtW(cols, WtW);
    const std::size_t M = static_cast<std::size_t>(m);
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t R = static_cast<std::size_t>(_r + 1);
    std::vector<double> Wy(M, 0.0);
    for (std::size_t j = 0; j < M; ++j) {
        const double* wj = cols[j]->data();
        double s = 0.0;
        for (std::size_t l = 0; l < n; ++l) s += wj[l] * _Y[l];
        Wy[j] = s;
    }

    // Starting point: MINQUE(1) variances, GLS fixed effects, LUP random ones.
    set_method(1, 1, 1);
    var_est();
    fixed_eff_est(false);
    random_eff_pre();

    std::vector<double> w0(M), w(M);
    for (std::size_t j = 0; j < M; ++j) w0[j] = WtW[j][j];
    w = w0;
    update_wii(w, w0, _var_comp);
    std::vector<double> s2(_var_comp);

    std::vector<double> theta;
    theta.reserve(M);
    theta.insert(theta.end(), _b.begin(), _b.end());
    for (long k = 0; k < _r; ++k) theta.insert(theta.end(), _e[k].begin(), _e[k].end());

    // A fixed column of zeros carries no information on its effect (its
    // conditional would be 0 / 0): it stays out of the chain at 0 and is
    // reported as an estimate of 0.  It still takes its normal deviate, so
    // the stream of the other effects is the one of the full sweep.
    std::vector<char> active(M, 1);
    for (std::size_t j = 0; j < static_cast<std::size_t>(_X_c); ++j) {
        if (!CommFunc::FloatNotEqual(w0[j], 0.0)) {
            active[j] = 0;
            theta[j] = 0.0;
        }
    }

    std::vector<double> G(M * M);
    for (std::size_t j = 0; j < M; ++j)
        for (std::size_t k = 0; k < M; ++k) G[j * M + k] = WtW[j][k];

    // Conditional variances and their square roots; constant while the
    // variances are not redrawn.
    std::vector<double> v(M, 0.0), sd(M, 0.0);
    auto set_variances = [&]() {
        for (std::size_t j = 0; j < M; ++j) {
            if (!active[j]) continue;
            v[j] = s2[_r] / w[j];
            sd[j] = std::sqrt(v[j]);
        }
    };
    set_variances();

    // Per effect the sums of the kept conditional means and variances, and
    // the sums of the kept means' deviations (and their squares) from the
    // first kept mean, which give the spread of the means without the
    // cancellation of raw squares.
    std::vector<double> sum_mu(M, 0.0), sum_v(M, 0.0);
    std::vector<double> mu_first(M, 0.0), sum_dmu(M, 0.0), sum_dmu2(M, 0.0);
    bool first_keep = true;
    std::vector<double> var_draws;
    std::vector<double> pred;
    if (estimate_var) {
        var_draws.reserve(R * static_cast<std::size_t>(n_s));
        pred.resize(n);
    }
    const double chi_res_df = static_cast<double>(_Uu_c[_r] + 2);

    // The chain's deviates never depend on its state: one normal deviate
    // per effect and sweep (also for an inactive effect), then, when the
    // variances are drawn, the residual's chi-square deviate and one per
    // random component.  They are drawn ahead, block by block.
    std::vector<double> chi_df;
    if (estimate_var) {
        chi_df.push_back(chi_res_df);
        for (long k = 0; k < _r; ++k) chi_df.push_back(static_cast<double>(_Uu_c[k] + 2));
    }
    const std::size_t C = chi_df.size();

    // mu_j = (W'y_j - sum over k != j of W'W[j][k] theta_k) / w_j with the
    // newest values of all other effects, the sum taken in increasing k.
    // The part over k < j (this sweep's values) is carried in head[j]: once
    // theta_j is drawn, its terms are added to the heads of every later
    // effect, so each head still sums its terms in increasing k from 0.0,
    // and only the part over k > j (the last sweep's values) is summed when
    // effect j is drawn.  The next effect's head is completed in a register.
    // The first effect's sum has no part over this sweep's values: it is
    // gathered during the sweep before, as those values are drawn.  G is
    // symmetric, so row j holds column j.
    std::vector<double> head(M, 0.0);
    double* th = theta.data();
    double first_sum = 0.0;
    bool first_ready = false;
    auto sweeps = [&](long first, long count, const double* normals, const double* chis,
                      GibbsDeviates::Ahead* ahead) {
        double* hd = head.data();
        for (long s = 0; s < count; ++s) {
            const long it = first + s;
            const bool keep = it >= n_s && it % 10 == 0;
            const double* z = normals + static_cast<std::size_t>(s) * M;
            for (std::size_t j = 0; j < M; ++j) hd[j] = 0.0;
            double next_head = 0.0;
            double next_first = 0.0;
            for (std::size_t j = 0; j < M; ++j) {
                const double* gj = G.data() + j * M;
                if (active[j]) {
                    double sum;
                    if (j == 0 && first_ready) {
                        sum = first_sum;
                    } else {
                        sum = next_head;
                        for (std::size_t k = j + 1; k < M; ++k) sum += gj[k] * th[k];
                    }
                    const double mu = (Wy[j] - sum) / w[j];
                    th[j] = mu + sd[j] * z[j];
                    if (keep) {
                        if (first_keep) mu_first[j] = mu;
                        const double d = mu - mu_first[j];
                        sum_mu[j] += mu;
                        sum_v[j] += v[j];
                        sum_dmu[j] += d;
                        sum_dmu2[j] += d * d;
                    }
                }
                const double tj = th[j];
                if (j > 0) next_first += gj[0] * tj;
                if (j + 1 < M) next_head = hd[j + 1] + gj[j + 1] * tj;
                for (std::size_t i = j + 2; i < M; ++i) hd[i] += gj[i] * tj;
                if (ahead != nullptr) ahead->Step();
            }
            first_sum = next_first;
            first_ready = true;
            if (keep) first_keep = false;
            if (estimate_var) {
                const double* chi = chis + static_cast<std::size_t>(s) * C;
                for (std::size_t l = 0; l < n; ++l) pred[l] = 0.0;
                for (std::size_t k = 0; k < M; ++k) {
                    const double* wk = cols[k]->data();
                    const double tk = th[k];
                    for (std::size_t l = 0; l < n; ++l) pred[l] += wk[l] * tk;
                }
                double ss = 0.0;
                for (std::size_t l = 0; l < n; ++l) {
                    const double d = _Y[l] - pred[l];
                    ss += d * d;
                }
                s2[_r] = ss / chi[0];
                std::size_t j = static_cast<std::size_t>(_X_c);
                for (long k = 0; k < _r; ++k) {
                    double sq = 0.0;
                    for (long c = 0; c < _Uu_c[k]; ++c, ++j) sq += th[j] * th[j];
                    s2[k] = sq / chi[1 + k];
                }
                update_wii(w, w0, s2);
                set_variances();
                if (keep) var_draws.insert(var_draws.end(), s2.begin(), s2.end());
            }
        }
    };
    GibbsDeviates::Run(_seed, M, chi_df, 11 * n_s, sweeps);

    const double N = static_cast<double>(n_s);
    _var_comp_se.resize(R, 0.0);
    _var_comp_p.resize(R, 0.0);
    if (estimate_var) {
        for (std::size_t k = 0; k < R; ++k) {
            double s = 0.0;
            for (long i = 0; i < n_s; ++i) s += var_draws[i * R + k];
            const double mean = s / N;
            double ss = 0.0;
            for (long i = 0; i < n_s; ++i) {
                const double d = var_draws[i * R + k] - mean;
                ss += d * d;
            }
            _var_comp[k] = mean;
            _var_comp_se[k] = std::sqrt(ss / N);
            double t;
            zero_rule(_var_comp[k], _var_comp_se[k], t, _var_comp_p[k], N - 1.0);
        }
    }

    // The posterior variance of an effect by the law of total variance: the
    // mean of its conditional variances plus the variance of its
    // conditional means.
    auto posterior_se = [&](std::size_t j) {
        const double mean_d = sum_dmu[j] / N;
        double var_mu = sum_dmu2[j] / N - mean_d * mean_d;
        if (var_mu < 0.0) var_mu = 0.0;
        return std::sqrt(sum_v[j] / N + var_mu);
    };
    const std::size_t p = static_cast<std::size_t>(_X_c);
    _b_se.assign(p, 0.0);
    _b_t.assign(p, 0.0);
    _b_p.assign(p, 0.0);
    for (std::size_t j = 0; j < p; ++j) {
        _b[j] = sum_mu[j] / N;
        _b_se[j] = posterior_se(j);
        zero_rule(_b[j], _b_se[j], _b_t[j], _b_p[j], N);
    }
    _e_se.assign(static_cast<std::size_t>(_r), std::vector<double>());
    _e_p.assign(static_cast<std::size_t>(_r), std::vector<double>());
    std::size_t j = p;
    for (long k = 0; k < _r; ++k) {
        const std::size_t c = static_cast<std::size_t>(_Uu_c[k]);
        _e_se[k].assign(c, 0.0);
        _e_p[k].assign(c, 0.0);
        for (std::size_t a = 0; a < c; ++a, ++j) {
            _e[k][a] = sum_mu[j] / N;
            _e_se[k][a] = posterior_se(j);
            double t;
            zero_rule(_e[k][a], _e_se[k][a], t, _e_p[k][a], N);
        }
    }
}

// ---------------------------------------------------------------- jackknife

namespace {

// Jackknife standard error and P value of one entry: full-data value theta,
// refit values draws[0 .. J-1] read with the given stride.
void jknf_stats(double theta, const std::vector<double>& draws, std::size_t offset,
                std::size_t stride, long J, double& se, double& t, double& p,
                double (*pval)(double, double))
{
    const double dJ = static_cast<double>(J);
    double s = 0.0;
    for (long i = 0; i < J; ++i) s += draws[offset + i * stride];
    const double mean = s / dJ;
    double ss = 0.0;
    for (long i = 0; i < J; ++i) {
        const double d = draws[offset + i * stride] - mean;
        ss += d * d;
    }
    se = std::sqrt((dJ - 1.0) * ss / dJ);
    if (CommFunc::FloatEqual(theta, 0.0)) {
        se = 0.0;
        t = 0.0;
        p = 1.0;
        return;
    }
    t = CommFunc::FloatEqual(se, 0.0) ? 103.56 : std::fabs(dJ * theta - (dJ - 1.0) * mean) / se;
    p = pval(dJ - 1.0, t);
}

// Copies src without the entries [from, to).
void copy_without(const std::vector<double>& src, std::size_t from, std::size_t to,
                  std::vector<double>& out)
{
    out.assign(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(from));
    out.insert(out.end(), src.begin() + static_cast<std::ptrdiff_t>(to), src.end());
}

}  // namespace

void mixed_model::jknf_test(bool var, bool fix, bool rand, long group)
{
    if (group < 1) {
        std::ostringstream msg;
        msg << "The jackknife group size must be at least 1, not " << group
            << "! mixed_model::jknf_test";
        throw msg.str();
    }
    check_loaded("No observation has been imported! mixed_model::jknf_test");
    const long n0 = _n;
    // Fewer than 5 blocks can never give the 5 refits the standard errors
    // need.
    if ((n0 + group - 1) / group <= 4) throw "Too few jackknife sampling times!";

    const std::vector<double> y0(_Y);
    const Matrix X0(_X);
    const Matrix U0(_U);

    // Puts the full data back, also when a refit fails.
    struct Restore {
        mixed_model& m;
        const std::vector<double>& y;
        const Matrix& X;
        const Matrix& U;
        long n;
        bool done = false;
        void operator()()
        {
            if (done) return;
            done = true;
            m._Y = y;
            m._X = X;
            m._U = U;
            m._n = n;
            m._Uu_c[m._r] = n;
            m.sparse_mat();
        }
        ~Restore() { (*this)(); }
    } restore{*this, y0, X0, U0, n0};

    // Full-data fit.
    var_est();
    const std::vector<double> full_var(_var_comp);
    std::vector<double> full_b;
    Matrix full_e;
    if (fix) {
        fixed_eff_est(false);
        full_b = _b;
    } else {
        fixed_eff_est(true);
    }
    if (rand) {
        random_eff_pre();
        full_e = _e;
    }

    const std::size_t R = static_cast<std::size_t>(_r + 1);
    const std::size_t P = static_cast<std::size_t>(_X_c);
    const std::size_t E = static_cast<std::size_t>(_U_c);
    std::vector<double> var_draws, b_draws, e_draws;
    long J = 0;
    for (long s = 0; s < n0; s += group) {
        const long end = s + group < n0 ? s + group : n0;
        const std::size_t from = static_cast<std::size_t>(s);
        const std::size_t to = static_cast<std::size_t>(end);
        copy_without(y0, from, to, _Y);
        for (std::size_t c = 0; c < P; ++c) copy_without(X0[c], from, to, _X[c]);
        for (std::size_t c = 0; c < E; ++c) copy_without(U0[c], from, to, _U[c]);
        _n = static_cast<long>(_Y.size());
        _Uu_c[_r] = _n;
        sparse_mat();

        bool any = false;
        for (std::size_t c = 0; c < P && !any; ++c)
            for (double x : _X[c])
                if (CommFunc::FloatNotEqual(x, 0.0)) {
                    any = true;
                    break;
                }
        for (std::size_t c = 0; c < E && !any; ++c)
            if (_U_r[c] > 0) any = true;
        if (any) {
            var_est();
            if (var) var_draws.insert(var_draws.end(), _var_comp.begin(), _var_comp.end());
            if (fix) {
                fixed_eff_est(false);
                b_draws.insert(b_draws.end(), _b.begin(), _b.end());
            }
            if (rand) {
                random_eff_pre();
                for (long k = 0; k < _r; ++k)
                    e_draws.insert(e_draws.end(), _e[k].begin(), _e[k].end());
            }
            ++J;
        }
    }
    restore();

    _var_comp = full_var;
    if (fix) _b = full_b;
    if (rand) _e = full_e;
    if (J <= 4) throw "Too few jackknife sampling times!";

    if (var) {
        _var_comp_se.assign(R, 0.0);
        _var_comp_p.assign(R, 0.0);
        for (std::size_t k = 0; k < R; ++k) {
            double t;
            jknf_stats(_var_comp[k], var_draws, k, R, J, _var_comp_se[k], t, _var_comp_p[k],
                       &mixed_model::two_sided_p);
        }
    }
    if (fix) {
        _b_se.assign(P, 0.0);
        _b_t.assign(P, 0.0);
        _b_p.assign(P, 0.0);
        for (std::size_t k = 0; k < P; ++k)
            jknf_stats(_b[k], b_draws, k, P, J, _b_se[k], _b_t[k], _b_p[k],
                       &mixed_model::two_sided_p);
    }
    if (rand) {
        _e_se.assign(static_cast<std::size_t>(_r), std::vector<double>());
        _e_p.assign(static_cast<std::size_t>(_r), std::vector<double>());
        std::size_t off = 0;
        for (long k = 0; k < _r; ++k) {
            const std::size_t c = static_cast<std::size_t>(_Uu_c[k]);
            _e_se[k].assign(c, 0.0);
            _e_p[k].assign(c, 0.0);
            for (std::size_t a = 0; a < c; ++a, ++off) {
                double t;
                jknf_stats(_e[k][a], e_draws, off, E, J, _e_se[k][a], t, _e_p[k][a],
                           &mixed_model::two_sided_p);
            }
        }
    }
}

// ------------------------------------------------------- kernel density

double mixed_model::kernel_func(double x, long count, const std::vector<double>& data,
                                double h) const
{
    if (count < 1 || count > static_cast<long>(data.size()))
        throw "Illegal number of data points! mixed_model::kernel_func";
    if (!(h > 0)) throw "The bandwidth must be positive! mixed_model::kernel_func";
    double s = 0.0;
    for (long i = 0; i < count; ++i) {
        const double d = x - data[i];
        s += std::exp(-0.5 * d * d / (h * h));
    }
    return s / (static_cast<double>(count) * h * 2.506628274631);
}

double mixed_model::trapzd(double a, double b, long level, long count,
                           const std::vector<double>& data, double h)
{
    if (level < 1 || level > 40) throw "Illegal refinement level! mixed_model::trapzd";
    if (level == 1) {
        _trapzd_s = 0.5 * (b - a) * (kernel_func(a, count, data, h) + kernel_func(b, count, data, h));
        return _trapzd_s;
    }
    const long k = 1L << (level - 2);
    const double dk = static_cast<double>(k);
    const double del = (b - a) / dk;
    double x = a + 0.5 * del;
    double sum = 0.0;
    for (long i = 0; i < k; ++i, x += del) sum += kernel_func(x, count, data, h);
    _trapzd_s = 0.5 * (_trapzd_s + (b - a) * sum / dk);
    return _trapzd_s;
}

double mixed_model::qsimp(double a, double b, long count, const std::vector<double>& data,
                          double h)
{
    double ost = 0.0;
    double os = 0.0;
    for (long j = 1; j <= 20; ++j) {
        const double st = trapzd(a, b, j, count, data, h);
        const double s = (4.0 * st - ost) / 3.0;
        if (j >= 7) {
            if (std::fabs(s - os) < 1e-8 * std::fabs(os) || (s == 0.0 && os == 0.0)) return s;
        }
        os = s;
        ost = st;
    }
    throw "Too many steps in routine qsimp!";
}

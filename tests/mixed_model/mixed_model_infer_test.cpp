// Jackknife and Gibbs-sampling inference of the mixed model, and the kernel
// density helpers.
#include "mixed_model/mixed_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/StatFunc.h"

namespace {

using Vec = std::vector<double>;

struct Probe : mixed_model {
    using mixed_model::_b;
    using mixed_model::_b_p;
    using mixed_model::_b_se;
    using mixed_model::_b_t;
    using mixed_model::_e;
    using mixed_model::_e_p;
    using mixed_model::_e_se;
    using mixed_model::_n;
    using mixed_model::_seed;
    using mixed_model::_U_r;
    using mixed_model::_Uu_c;
    using mixed_model::_var_comp;
    using mixed_model::_var_comp_p;
    using mixed_model::_var_comp_se;
    using mixed_model::_Y;
};

std::string thrown_text(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* text) {
        return text;
    } catch (const std::string& text) {
        return text;
    }
    return "";
}

// A deterministic sample: n values with some spread.
Vec sample(long n, double mean)
{
    Vec y;
    for (long i = 0; i < n; ++i) y.push_back(mean + std::sin(1.3 * i) + 0.5 * std::cos(0.7 * i * i));
    return y;
}

double mean_of(const Vec& v)
{
    double s = 0;
    for (double x : v) s += x;
    return s / static_cast<double>(v.size());
}

double sd_of(const Vec& v)
{
    const double m = mean_of(v);
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return std::sqrt(s / static_cast<double>(v.size() - 1));
}

// A one-way random model with a covariate: 5 environments of 8.
struct EnvModel {
    Vec y, x;
    Matrix U;
    EnvModel()
    {
        U.assign(5, Vec(40, 0.0));
        const double env[5] = {-1.0, 0.5, 1.2, -0.3, 0.1};
        for (int i = 0; i < 40; ++i) {
            x.push_back((i * 7 % 11) / 5.0);
            U[i % 5][i] = 1.0;
            y.push_back(10.0 + 0.8 * x.back() + env[i % 5] + 0.4 * std::sin(2.1 * i));
        }
    }
    void load(mixed_model& m) const
    {
        m.import_data(y);
        m.push_back_X(Vec(40, 1.0));
        m.push_back_U(U);
        m.push_back_X(x);
    }
};

// ----------------------------------------------------------------- jackknife

TEST(MixedModelJackknife, InterceptOnlyGroupOneGivesSOverRootN)
{
    const Vec y = sample(15, 4.0);
    Probe m;
    m.import_data(y);
    m.push_back_X(Vec(15, 1.0));
    m.jknf_test(false, true, false, 1);
    const double se = sd_of(y) / std::sqrt(15.0);
    EXPECT_NEAR(m._b[0], mean_of(y), 1e-12);
    EXPECT_NEAR(m._b_se[0], se, 1e-10);
    EXPECT_NEAR(m._b_t[0], mean_of(y) / se, 1e-6);
    EXPECT_NEAR(m._b_p[0], StatFunc::t_prob(14, mean_of(y) / se, true), 1e-12);
    EXPECT_EQ(m._n, 15);
}

TEST(MixedModelJackknife, BlocksOfConsecutiveObservations)
{
    // 22 observations in blocks of 4: five full blocks and a last one of 2.
    const Vec y = sample(22, 1.0);
    Vec draws;
    for (size_t s = 0; s < 22; s += 4) {
        Vec rest;
        for (size_t i = 0; i < 22; ++i)
            if (i < s || i >= s + 4) rest.push_back(y[i]);
        draws.push_back(mean_of(rest));
    }
    ASSERT_EQ(draws.size(), 6u);
    const double J = 6, m_d = mean_of(draws);
    double ss = 0;
    for (double d : draws) ss += (d - m_d) * (d - m_d);
    const double se = std::sqrt((J - 1) * ss / J);
    const double t = std::fabs(J * mean_of(y) - (J - 1) * m_d) / se;

    Probe m;
    m.import_data(y);
    m.push_back_X(Vec(22, 1.0));
    m.jknf_test(false, true, false, 4);
    EXPECT_NEAR(m._b_se[0], se, 1e-10);
    EXPECT_NEAR(m._b_t[0], t, 1e-6 * t);
    EXPECT_NEAR(m._b_p[0], StatFunc::t_prob(5, t, true), 1e-9);
}

TEST(MixedModelJackknife, TooFewRefits)
{
    const Vec y = sample(20, 2.0);
    Probe ok;
    ok.import_data(y);
    ok.push_back_X(Vec(20, 1.0));
    ok.jknf_test(true, true, false, 4);  // 5 refits

    Probe m;
    m.import_data(y);
    m.push_back_X(Vec(20, 1.0));
    EXPECT_EQ(thrown_text([&] { m.jknf_test(false, true, false, 5); }),
              "Too few jackknife sampling times!");
    EXPECT_EQ(m._n, 20);
    EXPECT_EQ(m._Y, y);
    EXPECT_EQ(thrown_text([&] { m.jknf_test(false, true, false, 0); }),
              "The jackknife group size must be at least 1, not 0! mixed_model::jknf_test");
    // The model is intact and fits afterwards.
    m.jknf_test(false, true, false, 1);
    EXPECT_NEAR(m._b[0], mean_of(y), 1e-12);
}

TEST(MixedModelJackknife, AllKindsKeepTheFullDataEstimates)
{
    const EnvModel d;
    Probe full;
    d.load(full);
    full.var_est();
    full.fixed_eff_est(false);
    full.random_eff_pre();

    Probe m;
    d.load(m);
    m.jknf_test(true, true, true, 5);
    EXPECT_EQ(m._var_comp, full._var_comp);
    EXPECT_EQ(m._b, full._b);
    EXPECT_EQ(m._e, full._e);
    EXPECT_EQ(m._n, 40);
    EXPECT_EQ(m._Uu_c, (std::vector<long>{5, 40}));
    EXPECT_EQ(m._U_r, (std::vector<long>{8, 8, 8, 8, 8}));
    ASSERT_EQ(m._var_comp_se.size(), 2u);
    ASSERT_EQ(m._b_se.size(), 2u);
    ASSERT_EQ(m._e_se.size(), 1u);
    ASSERT_EQ(m._e_se[0].size(), 5u);
    for (double p : m._b_p) EXPECT_TRUE(p >= 0 && p <= 1);
    for (double p : m._e_p[0]) EXPECT_TRUE(p >= 0 && p <= 1);
    for (double s : m._var_comp_se) EXPECT_GT(s, 0.0);
    Vec est, se, p;
    m.e(est, se, p, 1);
    EXPECT_EQ(est, full._e[0]);

    // Without fix the GLS standard errors of the full-data fit stay.
    Probe g;
    d.load(g);
    g.jknf_test(true, false, false, 5);
    Probe gls;
    d.load(gls);
    gls.var_est();
    gls.fixed_eff_est(true);
    EXPECT_EQ(g._b_se, gls._b_se);
    EXPECT_EQ(g._b_p, gls._b_p);
}

// ------------------------------------------------------------- Gibbs sampler

TEST(MixedModelGibbs, InterceptOnlyGivesTheMeanAndSOverRootN)
{
    // One effect: its conditional mean is the sample mean at every sweep,
    // its conditional variance var_e / n with var_e the sample variance.
    const Vec y = sample(25, 3.0);
    Probe m;
    m.import_data(y);
    m.push_back_X(Vec(25, 1.0));
    m.MCMC(false, 1000);
    const double se = sd_of(y) / 5.0;
    EXPECT_NEAR(m._b[0], mean_of(y), 1e-12);
    EXPECT_NEAR(m._b_se[0], se, 1e-12);
    EXPECT_NEAR(m._b_t[0], mean_of(y) / se, 1e-9);
    EXPECT_NEAR(m._b_p[0], StatFunc::t_prob(1000, mean_of(y) / se, true), 1e-12);
    // The variance components stay the MINQUE(1) estimates.
    ASSERT_EQ(m._var_comp.size(), 1u);
    EXPECT_NEAR(m._var_comp[0], sd_of(y) * sd_of(y), 1e-12);
    EXPECT_EQ(m._var_comp_se, Vec{0.0});
    EXPECT_EQ(m._var_comp_p, Vec{0.0});
}

// The inverse of a small symmetric positive definite matrix by Gauss-Jordan
// elimination.
std::vector<Vec> small_inverse(std::vector<Vec> a)
{
    const std::size_t m = a.size();
    std::vector<Vec> inv(m, Vec(m, 0.0));
    for (std::size_t i = 0; i < m; ++i) inv[i][i] = 1.0;
    for (std::size_t c = 0; c < m; ++c) {
        const double piv = a[c][c];
        for (std::size_t k = 0; k < m; ++k) {
            a[c][k] /= piv;
            inv[c][k] /= piv;
        }
        for (std::size_t r = 0; r < m; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (std::size_t k = 0; k < m; ++k) {
                a[r][k] -= f * a[c][k];
                inv[r][k] -= f * inv[c][k];
            }
        }
    }
    return inv;
}

TEST(MixedModelGibbs, StandardErrorsArePosteriorSDsOfCorrelatedEffects)
{
    // Fixed effects only, with two covariates correlated at 0.8: with the
    // residual variance held, the posterior of b is normal with covariance
    // var_e (X'X)^-1, so the posterior SD is the least-squares SE.  The
    // conditional SD of one effect with the others fixed, sqrt(var_e /
    // x'x), is only about 0.6 of it for the covariates.
    const long n = 2000;
    std::mt19937_64 rng(77);
    std::normal_distribution<double> N(0.0, 1.0);
    Vec x1(n), x2(n), y(n);
    for (long i = 0; i < n; ++i) {
        x1[i] = N(rng);
        x2[i] = 0.8 * x1[i] + 0.6 * N(rng);
        y[i] = 1.0 + 0.5 * x1[i] - 0.3 * x2[i] + 2.0 * N(rng);
    }
    Probe m;
    m.import_data(y);
    m.push_back_X(Vec(n, 1.0));
    m.push_back_X(x1);
    m.push_back_X(x2);
    m.MCMC(false, 2000);

    const std::vector<const Vec*> X = {nullptr, &x1, &x2};
    auto col = [&](std::size_t j, long i) { return j == 0 ? 1.0 : (*X[j])[i]; };
    std::vector<Vec> XtX(3, Vec(3, 0.0));
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t k = 0; k < 3; ++k)
            for (long i = 0; i < n; ++i) XtX[j][k] += col(j, i) * col(k, i);
    const std::vector<Vec> inv = small_inverse(XtX);
    const double var_e = m._var_comp.back();
    for (std::size_t j = 0; j < 3; ++j) {
        const double ls_se = std::sqrt(var_e * inv[j][j]);
        EXPECT_NEAR(m._b_se[j] / ls_se, 1.0, 0.05) << j;
        EXPECT_NEAR(m._b_t[j], std::fabs(m._b[j]) / m._b_se[j], 1e-9 * m._b_t[j]) << j;
    }
    for (std::size_t j = 1; j < 3; ++j)
        EXPECT_GT(m._b_se[j], 1.4 * std::sqrt(var_e / XtX[j][j])) << j;
}

TEST(MixedModelGibbs, OneNormalDeviatePerEffectPerSweep)
{
    // n_s burn-in sweeps and 10 n_s sampling sweeps, one deviate for every
    // effect (a column of zeros included) on the model's own stream.
    const Vec y = sample(12, 3.0);
    for (int effects = 1; effects <= 3; effects += 2) {
        Probe m;
        m.import_data(y);
        m.push_back_X(Vec(12, 1.0));
        if (effects == 3) {
            m.push_back_X(Vec(12, 0.0));
            Vec x(12);
            for (int i = 0; i < 12; ++i) x[i] = i % 2;
            m.push_back_X(x);
        }
        m.MCMC(false, 200);
        long ref = -5251949;
        for (int i = 0; i < 11 * 200 * effects; ++i) StatFunc::gasdev(ref);
        EXPECT_EQ(m._seed, ref) << effects;
    }
}

TEST(MixedModelGibbs, PosteriorMeansApproachTheMixedModelEquations)
{
    // With the variances held, the averaged conditional means converge on
    // the solution of the mixed-model equations: GLS b and BLUP e.
    const EnvModel d;
    Probe ref;
    d.load(ref);
    ref.var_est();
    ref.fixed_eff_est(true);
    const Vec var = ref._var_comp;
    ref.set_method(1, 1, 0);
    ref.random_eff_pre();

    Probe m;
    d.load(m);
    m.MCMC(false, 3000);
    EXPECT_EQ(m._var_comp, var);
    for (size_t j = 0; j < 2; ++j) {
        EXPECT_NEAR(m._b[j], ref._b[j], 0.1 * ref._b_se[j]) << j;
        EXPECT_TRUE(m._b_p[j] >= 0 && m._b_p[j] <= 1);
        EXPECT_GE(m._b_t[j], 0.0);  // Gibbs t values are absolute
    }
    // The mean and the environment effects share one direction (the
    // indicators add up to the mean column), along which the chain moves
    // slowly; the environment means b_0 + e_a are what the data determine.
    for (size_t a = 0; a < 5; ++a) {
        EXPECT_NEAR(m._b[0] + m._e[0][a], ref._b[0] + ref._e[0][a], 0.1 * m._e_se[0][a]) << a;
        EXPECT_GT(m._e_se[0][a], 0.0);
    }
    Vec est, se, p;
    m.e(est, se, p, 1);
    EXPECT_EQ(est.size(), 5u);
    double b_est, b_se, b_p;
    m.b(b_est, b_se, b_p, 0);
    EXPECT_EQ(b_est, m._b[1]);
}

TEST(MixedModelGibbs, RepeatsExactlyFromAFreshModel)
{
    const EnvModel d;
    Probe a, b;
    d.load(a);
    d.load(b);
    a.MCMC(false, 1000);
    // Draws elsewhere in between must not change a fresh model's stream.
    long other = -3;
    for (int i = 0; i < 7; ++i) StatFunc::gasdev(other);
    b.MCMC(false, 1000);
    EXPECT_EQ(a._b, b._b);
    EXPECT_EQ(a._b_se, b._b_se);
    EXPECT_EQ(a._e, b._e);
    EXPECT_EQ(a._e_p, b._e_p);
    EXPECT_NE(a._seed, -5251949);
    // The model never resets its stream: a second run draws on.
    const Vec first = a._b;
    a.MCMC(false, 1000);
    EXPECT_NE(a._b, first);
}

TEST(MixedModelGibbs, ZeroColumnIsReportedAsZeroNotNaN)
{
    const EnvModel d;
    Probe m;
    d.load(m);
    m.push_back_X(Vec(40, 0.0));
    m.MCMC(false, 1000);
    EXPECT_EQ(m._b[2], 0.0);
    EXPECT_EQ(m._b_se[2], 0.0);
    EXPECT_EQ(m._b_t[2], 0.0);
    EXPECT_EQ(m._b_p[2], 1.0);
    for (size_t j = 0; j < 2; ++j) {
        EXPECT_TRUE(std::isfinite(m._b[j]));
        EXPECT_TRUE(std::isfinite(m._b_p[j]));
    }
    for (double e : m._e[0]) EXPECT_TRUE(std::isfinite(e));
}

TEST(MixedModelGibbs, SampleSizeChecks)
{
    const EnvModel d;
    Probe m;
    d.load(m);
    EXPECT_EQ(thrown_text([&] { m.MCMC(false, 0); }),
              "The Gibbs sample size must be at least 1! mixed_model::MCMC");
    EXPECT_EQ(thrown_text([&] { m.MCMC(true, 1); }),
              "The Gibbs sample size must be at least 2 to estimate variances! mixed_model::MCMC");
    EXPECT_TRUE(m._b.empty());
}

TEST(MixedModelGibbs, VarianceSampling)
{
    const EnvModel d;
    Probe ref;
    d.load(ref);
    ref.var_est();
    Probe m;
    d.load(m);
    m.MCMC(true, 1000);
    ASSERT_EQ(m._var_comp.size(), 2u);
    ASSERT_EQ(m._var_comp_se.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_TRUE(std::isfinite(m._var_comp[k]));
        EXPECT_GT(m._var_comp_se[k], 0.0);
        EXPECT_TRUE(m._var_comp_p[k] >= 0 && m._var_comp_p[k] <= 1);
    }
    // The residual variance is well determined by 40 observations.
    EXPECT_NEAR(m._var_comp[1], ref._var_comp[1], 0.5 * ref._var_comp[1]);
}

TEST(MixedModelGibbs, ZeroConditionalVarianceGivesT103)
{
    // A column of very large values: its conditional variance var_e / x'x is
    // below the zero tolerance while its estimate is not.
    const long n = 20;
    Vec x, y;
    for (long i = 0; i < n; ++i) {
        x.push_back((1 + i % 3) * 1e16);
        y.push_back(5.0 + 20.0 * (1 + i % 3) + 0.3 * std::sin(1.1 * i));
    }
    Probe m;
    m.import_data(y);
    m.push_back_X(Vec(n, 1.0));
    m.push_back_X(x);
    m.MCMC(false, 1000);
    ASSERT_NE(m._b[1], 0.0);
    EXPECT_NEAR(m._b[1], 2e-15, 0.1e-15);
    EXPECT_EQ(m._b_t[1], 103.56);
    EXPECT_EQ(m._b_p[1], StatFunc::t_prob(1000, 103.56, true));
}

TEST(MixedModelGibbs, FirstObservationZeroStaysFinite)
{
    // Environment effects that the data do not support: the variance is
    // floored, and with y_0 = 0 the floor must still be positive.
    Vec y{0.0, 1.0, 2.0, 0.5, 1.5, 2.5, 0.2, 1.2, 2.2, 0.7, 1.7, 2.7};
    Matrix U(3, Vec(12, 0.0));
    for (int i = 0; i < 12; ++i) U[(i / 3) % 3][i] = 1.0;
    Probe m;
    m.import_data(y);
    m.push_back_X(Vec(12, 1.0));
    m.push_back_U(U);
    m.MCMC(false, 1000);
    EXPECT_GT(m._var_comp[0], 0.0);
    EXPECT_TRUE(std::isfinite(m._b[0]));
    EXPECT_TRUE(std::isfinite(m._b_se[0]));
    for (size_t a = 0; a < 3; ++a) {
        EXPECT_TRUE(std::isfinite(m._e[0][a]));
        EXPECT_TRUE(std::isfinite(m._e_p[0][a]));
    }
}

TEST(MixedModelGibbs, CrossProductAndDiagonal)
{
    const EnvModel d;
    Probe m;
    d.load(m);
    std::vector<const std::vector<double>*> cols;
    Matrix WtW{{99}};
    ASSERT_EQ(m.CalcuWtW(cols, WtW), 7);
    ASSERT_EQ(cols.size(), 7u);
    EXPECT_EQ(*cols[1], d.x);   // fixed columns first
    EXPECT_EQ(*cols[2], d.U[0]);
    double xx = 0, x1 = 0;
    for (double v : d.x) xx += v * v, x1 += v;
    EXPECT_DOUBLE_EQ(WtW[1][1], xx);
    EXPECT_DOUBLE_EQ(WtW[0][1], x1);
    EXPECT_DOUBLE_EQ(WtW[2][2], 8.0);
    EXPECT_DOUBLE_EQ(WtW[2][3], 0.0);

    Vec w0(7), w(7, -1);
    for (size_t j = 0; j < 7; ++j) w0[j] = WtW[j][j];
    w = w0;
    m.update_wii(w, w0, {0.5, 2.0});
    EXPECT_EQ(w[0], w0[0]);
    EXPECT_EQ(w[1], w0[1]);
    for (size_t j = 2; j < 7; ++j) EXPECT_EQ(w[j], 8.0 + 4.0);
}

// ----------------------------------------------------------- kernel density

TEST(MixedModelKernel, DensityIntegratesToTheNormalProbabilities)
{
    Probe m;
    const Vec data{0.0, 1.0, 7.0};
    const double h = 0.8;
    // The kernel density is the mean of normal densities around the data.
    const double at = m.kernel_func(0.5, 2, data, h);
    const double phi = std::exp(-0.5 * 0.25 / 0.64) / (0.8 * std::sqrt(2 * M_PI));
    EXPECT_NEAR(at, phi, 1e-12);
    // Its integral over [a, b] is the mean of the normal probabilities.
    auto Phi = [](double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); };
    const double a = -1.0, b = 2.0;
    const double expect = 0.5 * (Phi((b - 0) / h) - Phi((a - 0) / h) + Phi((b - 1) / h) - Phi((a - 1) / h));
    EXPECT_NEAR(m.qsimp(a, b, 2, data, h), expect, 1e-8);
    EXPECT_NEAR(m.qsimp(-20, 30, 3, data, h), 1.0, 1e-8);
    EXPECT_EQ(thrown_text([&] { m.kernel_func(0, 4, data, h); }),
              "Illegal number of data points! mixed_model::kernel_func");
}

}  // namespace

// Fixed and random effect estimation of the mixed model, checked against
// least squares solved here and the closed forms of the balanced one-way
// random model.
#include "mixed_model/mixed_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/StatFunc.h"

namespace {

using Vec = std::vector<double>;

// The using declarations make the inherited members public here, so the tests can read the
// estimates and method codes directly.
struct Probe : mixed_model {
    using mixed_model::_b;
    using mixed_model::_b_p;
    using mixed_model::_b_se;
    using mixed_model::_b_t;
    using mixed_model::_e;
    using mixed_model::_fix_est_mtd;
    using mixed_model::_n;
    using mixed_model::_rand_est_mtd;
    using mixed_model::_var_comp;
    using mixed_model::_var_est_mtd;
    using mixed_model::_Y;
};

// An empty result means that nothing was thrown, which cannot match a refusal message.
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

// Solves the square system A x = rhs by Gauss-Jordan elimination with
// partial pivoting (A held with the outer index as the row).
Vec solve(Matrix A, Vec rhs)
{
    // A and rhs are taken by value, so the elimination works on copies and a caller can solve with
    // the same matrix again.
    const size_t n = rhs.size();
    for (size_t c = 0; c < n; ++c) {
        size_t piv = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
        std::swap(A[c], A[piv]);
        std::swap(rhs[c], rhs[piv]);
        for (size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            // The pivot row is not scaled here; A ends up diagonal and the last loop divides each
            // right-hand side by its pivot.
            const double f = A[r][c] / A[c][c];
            for (size_t k = c; k < n; ++k) A[r][k] -= f * A[c][k];
            rhs[r] -= f * rhs[c];
        }
    }
    for (size_t c = 0; c < n; ++c) rhs[c] /= A[c][c];
    return rhs;
}

// The regression fixture: y on (1, x1, x2), n = 9.
struct Regression {
    // The outer index of X is the column: the constant, a trend from 0 to 8 and a 0/1 indicator.
    Matrix X{Vec(9, 1.0), {0, 1, 2, 3, 4, 5, 6, 7, 8}, {1, 0, 1, 1, 0, 0, 1, 0, 1}};
    Vec y{3.0, 1.2, 2.9, 2.1, -0.4, -1.6, 0.2, -3.1, -1.7};
    Vec beta, se;
    double sigma2 = 0;

    Regression()
    {
        Matrix XtX(3, Vec(3, 0.0));
        Vec Xty(3, 0.0);
        for (size_t i = 0; i < 3; ++i) {
            for (size_t l = 0; l < 9; ++l) Xty[i] += X[i][l] * y[l];
            for (size_t j = 0; j < 3; ++j)
                for (size_t l = 0; l < 9; ++l) XtX[i][j] += X[i][l] * X[j][l];
        }
        beta = solve(XtX, Xty);
        double sse = 0;
        for (size_t l = 0; l < 9; ++l) {
            double fit = 0;
            for (size_t i = 0; i < 3; ++i) fit += X[i][l] * beta[i];
            sse += (y[l] - fit) * (y[l] - fit);
        }
        // Nine observations less three coefficients leave 6 degrees of freedom, the same 6 used
        // for the P values.
        sigma2 = sse / 6.0;
        // Solving against unit vector i gives column i of the inverse of X'X; its element i times
        // sigma2 is the variance of coefficient i.
        for (size_t i = 0; i < 3; ++i) {
            Vec unit(3, 0.0);
            unit[i] = 1.0;
            se.push_back(std::sqrt(sigma2 * solve(XtX, unit)[i]));
        }
    }
};

TEST(MixedModelEffects, WithoutRandomComponentsGlsAndOlsAreLeastSquares)
{
    const Regression reg;
    ASSERT_LT(reg.beta[1], 0.0);  // a negative slope, to see the sign of t
    // Code 0 is OLS and 1 is GLS. Without random components V is a multiple of the identity, the
    // weights cancel, and both must give the same estimates and standard errors.
    for (long fix : {0L, 1L}) {
        Probe m;
        m.import_data(reg.y);
        m.push_back_X(reg.X);
        m.set_method(1, fix, 1);
        m.var_est();
        EXPECT_NEAR(m._var_comp[0], reg.sigma2, 1e-10);
        m.fixed_eff_est(true);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(m._b[i], reg.beta[i], 1e-9) << fix << " " << i;
            EXPECT_NEAR(m._b_se[i], reg.se[i], 1e-9) << fix << " " << i;
            const double t = reg.beta[i] / reg.se[i];
            // The tolerance is relative because t is a ratio whose size varies between the
            // coefficients.
            EXPECT_NEAR(m._b_t[i], t, 1e-7 * std::fabs(t)) << fix << " " << i;
            // The P value is taken at |t|, so the negative slope is treated like a positive one of
            // the same size.
            EXPECT_NEAR(m._b_p[i], StatFunc::t_prob(6, std::fabs(t), true), 1e-9);
        }
    }
}

// Balanced one-way random model: 4 groups of 5.
struct OneWay {
    // Observations are stored group by group: observation j of group i is element i * 5 + j, so
    // group 2, observation 3 is element 13. The tests index y and the residuals the same way.
    Vec y;
    Matrix U;
    Vec means;
    double grand = 0, msb = 0, msw = 0;
    const double a = 4, k = 5;

    OneWay()
    {
        const std::vector<Vec> g{{10.2, 11.5, 9.8, 10.9, 11.1},
                                 {12.3, 13.1, 12.8, 11.9, 13.4},
                                 {9.1, 8.7, 9.9, 10.2, 9.4},
                                 {11.0, 10.4, 11.8, 10.9, 11.6}};
        U.assign(4, Vec(20, 0.0));
        double ssw = 0;
        for (size_t i = 0; i < 4; ++i) {
            double mean = 0;
            for (size_t j = 0; j < 5; ++j) {
                y.push_back(g[i][j]);
                U[i][i * 5 + j] = 1.0;
                mean += g[i][j];
            }
            means.push_back(mean / 5);
            for (double v : g[i]) ssw += (v - means.back()) * (v - means.back());
            grand += mean;
        }
        grand /= 20;
        double ssb = 0;
        for (double m : means) ssb += 5 * (m - grand) * (m - grand);
        // Four groups leave 3 degrees of freedom between groups, and 20 observations less 4 means
        // leave 16 within them.
        msb = ssb / 3;
        msw = ssw / 16;
    }
    // The between mean square has expectation var_e + k var_a, which is solved for var_a. Here msb
    // is 8.952 and msw 0.380, so var_a is about 1.714.
    double var_a() const { return (msb - msw) / k; }
    void load(mixed_model& m) const
    {
        m.import_data(y);
        m.push_back_X(Vec(20, 1.0));
        m.push_back_U(U);
    }
};

TEST(MixedModelEffects, BalancedOneWayGlsAndPredictions)
{
    const OneWay w;
    const double va = w.var_a(), ve = w.msw;
    // The fraction of a group's deviation that the prediction keeps, which equals 1 - msw / msb
    // here, about 0.958. Group 1 lies 1.7 above the grand mean of 11, so its predicted effect is
    // about 1.63.
    const double shrink = w.k * va / (ve + w.k * va);

    Probe m;
    w.load(m);
    m.set_method(1, 1, 0);  // BLUP
    m.var_est();
    m.fixed_eff_est(true);
    EXPECT_NEAR(m._b[0], w.grand, 1e-9);
    // Var(mean) = var_a / a + var_e / n
    EXPECT_NEAR(m._b_se[0], std::sqrt(va / w.a + ve / 20), 1e-9);
    m.random_eff_pre();
    // One vector of predictions per component: the group effects come first and the residuals
    // last.
    ASSERT_EQ(m._e.size(), 2u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(m._e[0][i], shrink * (w.means[i] - w.grand), 1e-9) << i;
        // The prediction must split y exactly into mean, group effect and residual.
        for (size_t j = 0; j < 5; ++j)
            EXPECT_NEAR(m._e[1][i * 5 + j], w.y[i * 5 + j] - w.grand - m._e[0][i], 1e-9);
    }

    // LUP: U'Q y with unit prior values, k / (1 + k) (mean_i - mean).
    Probe l;
    // No method is set, so this runs on the default codes. With k = 5 the factor is 5 / 6 whatever
    // the estimated variances are.
    w.load(l);
    l.var_est();
    l.fixed_eff_est(false);
    l.random_eff_pre();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(l._e[0][i], w.k / (1 + w.k) * (w.means[i] - w.grand), 1e-9);
        for (size_t j = 0; j < 5; ++j)
            EXPECT_NEAR(l._e[1][i * 5 + j], w.y[i * 5 + j] - w.grand - l._e[0][i], 1e-9);
    }

    // AUP: the predictions of each component have the sum of squares
    // (c_k - 1) var_k.
    Probe u;
    // Here random_eff_pre follows var_est directly, without a call to fixed_eff_est.
    w.load(u);
    u.set_method(1, 1, 2);
    u.var_est();
    u.random_eff_pre();
    double s0 = 0, s1 = 0;
    for (double x : u._e[0]) s0 += x * x;
    for (double x : u._e[1]) s1 += x * x;
    EXPECT_NEAR(s0, 3 * va, 1e-9);
    EXPECT_NEAR(s1, 19 * ve, 1e-9);
    // A sum of squares cannot show a flipped sign, so the group with the highest mean is checked
    // for a positive effect.
    EXPECT_GT(u._e[0][1], 0.0);  // the sign of the group effect stays
}

TEST(MixedModelEffects, RemlAndEmEffectsUseTheirOwnInverse)
{
    // For REML and EM the effects are built on V^-1 and Q as the iteration
    // left them; the balanced one-way model still gives the grand mean.
    const OneWay w;
    for (long code : {2L, 3L}) {
        Probe m;
        w.load(m);
        m.set_method(code, 1, 0);
        m.var_est();
        m.fixed_eff_est(true);
        m.random_eff_pre();
        EXPECT_NEAR(m._b[0], w.grand, 1e-9) << code;
        // In a balanced design the deviations of the group means from the grand mean cancel, so
        // effects shrunk by one common factor sum to zero.
        double sum = 0;
        for (double x : m._e[0]) sum += x;
        EXPECT_NEAR(sum, 0.0, 1e-9) << code;
    }
}

TEST(MixedModelEffects, ZeroEstimateReportsZeroSeAndPOne)
{
    for (long fix : {0L, 1L}) {
        Probe m;
        m.import_data({1.0, 2.5, 2.0, 4.0, 3.5});
        m.push_back_X(Vec(5, 1.0));
        // A column of zeros makes X'X singular and its coefficient cannot be estimated. The
        // expected report is 0 for estimate, standard error and t, and 1 for P; a 0 / 0 would give
        // NaN and fail these comparisons. The mean of the data, 13 / 5 = 2.6, is unaffected.
        m.push_back_X(Vec(5, 0.0));
        m.set_method(1, fix, 1);
        m.var_est();
        m.fixed_eff_est(true);
        EXPECT_EQ(m._b[1], 0.0);
        EXPECT_EQ(m._b_se[1], 0.0);
        EXPECT_EQ(m._b_t[1], 0.0);
        EXPECT_EQ(m._b_p[1], 1.0);
        EXPECT_NEAR(m._b[0], 2.6, 1e-12);
    }
}

TEST(MixedModelEffects, MethodCodes)
{
    const OneWay w;
    Probe m;
    w.load(m);
    // Both codes are outside the usual range: the fixed one ends up as 1, while the random one is
    // refused when the prediction is asked for.
    m.set_method(1, 7, 3);
    m.var_est();
    m.fixed_eff_est(false);
    EXPECT_EQ(m._fix_est_mtd, 1);  // any code but 0 is GLS
    EXPECT_EQ(thrown_text([&] { m.random_eff_pre(); }),
              "Illegal method option for random prediction!");
    // The refusal leaves the stored code as it was set. Below, -1 tests the other side of the
    // range.
    EXPECT_EQ(m._rand_est_mtd, 3);
    m.set_method(1, 1, -1);
    EXPECT_EQ(thrown_text([&] { m.random_eff_pre(); }),
              "Illegal method option for random prediction!");
}

TEST(MixedModelEffects, LikelihoodOfTheResidualModel)
{
    // r = 0, V = v I with v = SSE / (n - p): L = -SSE / v - n ln v.
    const Regression reg;
    Probe m;
    m.import_data(reg.y);
    m.push_back_X(reg.X);
    // calcu_L is called right after loading, with no var_est before it. SSE / v is n - p = 6
    // whatever the data, which gives the constant term in the expected value.
    const double L = m.calcu_L();
    const double v = reg.sigma2;
    EXPECT_NEAR(L, -6.0 - 9.0 * std::log(v), 1e-8);
}

TEST(MixedModelEffects, ContrastOfTheObservations)
{
    const OneWay w;
    Probe m;
    w.load(m);
    // These are output arguments and start unset; they are first read after a call that has
    // returned normally.
    double est, se, p;
    EXPECT_EQ(thrown_text([&] { m.contrast(Vec(20, 0.0), est, se, p); }),
              "No V found! mixed_model::contrast");
    m.set_method(1, 0, 1);
    m.var_est();
    m.fixed_eff_est(true);  // OLS with standard errors builds V
    // A contrast of zeros has estimate 0 and variance 0, so the ratio is undefined and P is
    // reported as 1.
    EXPECT_EQ(m.contrast(Vec(20, 0.0), est, se, p), 1.0);
    EXPECT_EQ(est, 0.0);
    EXPECT_EQ(p, 1.0);
    Vec c(20, 0.0);
    c[0] = 1;
    c[1] = -1;
    // The weights 1 and -1 fall in the same group, so both the mean and the group effect cancel.
    // The estimate is 10.2 - 11.5 = -1.3, and only the residual variance, the last component,
    // enters its error.
    const double ret = m.contrast(c, est, se, p);
    EXPECT_NEAR(est, w.y[0] - w.y[1], 1e-12);
    // Two observations of one group: Var(y0 - y1) = 2 var_e.
    EXPECT_NEAR(se, std::sqrt(2 * m._var_comp[1]), 1e-12);
    // 20 observations less the single fixed column leave 19 degrees of freedom.
    EXPECT_NEAR(p, StatFunc::t_prob(19, std::fabs(est / se), true), 1e-12);
    EXPECT_EQ(ret, p);
    EXPECT_EQ(thrown_text([&] { m.contrast(Vec(3, 1.0), est, se, p); }),
              "The size of the contrast and \"_n\" mismatch! mixed_model::contrast");
}

TEST(MixedModelEffects, OutlierAnalysisRemovesTheGrossOutlierOnly)
{
    Vec y, x;
    for (int i = 0; i < 30; ++i) {
        x.push_back(i);
        y.push_back(2.0 + 0.5 * i + 0.3 * std::sin(1.7 * i));
    }
    // The sine term stays within 0.3, so the regular values remain below 17 while this one rises
    // to about 33.5. The limit of 20 used below therefore separates them.
    y[13] += 25.0;
    Probe m;
    m.import_data(y);
    m.push_back_X(Matrix{Vec(30, 1.0), x});
    m.OutlierAnalysis(0.05);
    EXPECT_EQ(m._n, 29);
    for (double v : m._Y) EXPECT_LT(v, 20.0);
    // After the analysis the method codes stand at 5, 1 and 0, although this test never called
    // set_method.
    EXPECT_EQ(m._var_est_mtd, 5);
    EXPECT_EQ(m._fix_est_mtd, 1);
    EXPECT_EQ(m._rand_est_mtd, 0);
}

}  // namespace

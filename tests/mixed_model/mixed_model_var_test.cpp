// Variance-component estimation of the mixed model, checked against the
// ANOVA estimators of a balanced one-way random model and the classical
// residual variance of least squares.
#include "mixed_model/mixed_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/MatFunc.h"
#include "foundation/StatFunc.h"

namespace {

using Vec = std::vector<double>;

struct Probe : mixed_model {
    using mixed_model::_alpha;
    using mixed_model::_n;
    using mixed_model::_Q;
    using mixed_model::_U;
    using mixed_model::_Uu_c;
    using mixed_model::_var_comp;
    using mixed_model::_Vi;
    using mixed_model::_ViX;
    using mixed_model::_X;
    using mixed_model::_XtViX_inv;
    using mixed_model::calcu_Q;
    using mixed_model::morrision_Vi;
    using mixed_model::Ut_M_U;
    using mixed_model::Xt_Vi_X_inverse;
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

Vec ones(size_t n) { return Vec(n, 1.0); }

// Balanced one-way layout: a groups of k observations, group-major.
struct OneWay {
    std::vector<Vec> groups;
    Vec y;
    Matrix U;
    double msb = 0, msw = 0;

    explicit OneWay(std::vector<Vec> g) : groups(std::move(g))
    {
        const size_t a = groups.size(), k = groups[0].size();
        U.assign(a, Vec(a * k, 0.0));
        double grand = 0;
        for (size_t i = 0; i < a; ++i)
            for (size_t j = 0; j < k; ++j) {
                y.push_back(groups[i][j]);
                U[i][i * k + j] = 1.0;
                grand += groups[i][j];
            }
        grand /= static_cast<double>(a * k);
        double ssb = 0, ssw = 0;
        for (size_t i = 0; i < a; ++i) {
            double mean = 0;
            for (double v : groups[i]) mean += v;
            mean /= static_cast<double>(k);
            ssb += static_cast<double>(k) * (mean - grand) * (mean - grand);
            for (double v : groups[i]) ssw += (v - mean) * (v - mean);
        }
        msb = ssb / static_cast<double>(a - 1);
        msw = ssw / static_cast<double>(a * (k - 1));
    }
    double k() const { return static_cast<double>(groups[0].size()); }
    double var_a() const { return (msb - msw) / k(); }

    void load(mixed_model& m) const
    {
        m.import_data(y);
        m.push_back_X(ones(y.size()));
        m.push_back_U(U);
    }
};

const OneWay& balanced()
{
    static const OneWay w({{10.2, 11.5, 9.8, 10.9, 11.1},
                           {12.3, 13.1, 12.8, 11.9, 13.4},
                           {9.1, 8.7, 9.9, 10.2, 9.4},
                           {11.0, 10.4, 11.8, 10.9, 11.6}});
    return w;
}

// The floor value of a component the data cannot support: |scale| * 1e-5 * u
// with u the first uniform deviate of the stream -5251949.
double floor_value(double scale)
{
    long seed = -5251949;
    return std::fabs(scale) * 1e-5 * StatFunc::UniformDev(0.0, 1.0, seed);
}

TEST(MixedModelVariance, BalancedOneWayEveryPriorGivesTheAnovaEstimators)
{
    const OneWay& w = balanced();
    ASSERT_GT(w.msb, w.msw);
    struct Case {
        const char* name;
        std::function<void(Probe&)> run;
    };
    const std::vector<Case> cases = {
        {"MINQUE(0)", [](Probe& m) { m.set_method(0, 1, 1); m.var_est(); }},
        {"MINQUE(1)", [](Probe& m) { m.set_method(1, 1, 1); m.var_est(); }},
        {"REML", [](Probe& m) { m.set_method(2, 1, 1); m.var_est(); }},
        {"MIVQUE", [](Probe& m) { m.set_method(5, 1, 1); m.var_est(); }},
        {"MINQUE(3, 0.4)", [](Probe& m) { m.MINQUE_alpha({3.0, 0.4}); }},
        {"MINQUE(0.01, 20)", [](Probe& m) { m.MINQUE_alpha({0.01, 20.0}); }},
    };
    for (const Case& c : cases) {
        Probe m;
        w.load(m);
        c.run(m);
        ASSERT_EQ(m._var_comp.size(), 2u) << c.name;
        EXPECT_NEAR(m._var_comp[1], w.msw, 1e-9 * w.msw) << c.name;
        EXPECT_NEAR(m._var_comp[0], w.var_a(), 1e-9 * w.var_a()) << c.name;
    }
}

TEST(MixedModelVariance, EmApproachesTheMaximumLikelihoodEstimates)
{
    // The EM step takes its traces from U' V^-1 U, so its fixed point is the
    // maximum-likelihood estimate: in the balanced one-way model
    // var_e = MSW and var_a = ((1 - 1/a) MSB - MSW) / k.  It stops at a
    // relative change of 1 % per step, short of the fixed point.
    const OneWay& w = balanced();
    const double a = static_cast<double>(w.groups.size());
    const double ml_a = ((1.0 - 1.0 / a) * w.msb - w.msw) / w.k();
    Probe m;
    w.load(m);
    m.set_method(3, 1, 1);
    m.var_est();
    EXPECT_NEAR(m._var_comp[0], ml_a, 0.05 * ml_a);
    EXPECT_NEAR(m._var_comp[1], w.msw, 0.05 * w.msw);
}

TEST(MixedModelVariance, NoRandomComponentGivesTheResidualMeanSquare)
{
    // y on (1, x): the residual variance is SSE / (n - 2).
    const Vec x{0, 1, 2, 3, 4, 5, 6, 7};
    const Vec y{1.1, 2.9, 5.2, 6.8, 9.1, 11.2, 12.7, 15.1};
    double mx = 0, my = 0;
    for (size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
    mx /= 8, my /= 8;
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    const double sse = syy - sxy * sxy / sxx;
    for (long code : {0L, 1L, 2L, 3L, 5L}) {
        Probe m;
        m.import_data(y);
        m.push_back_X(ones(8));
        m.push_back_X(x);
        m.set_method(code, 1, 1);
        m.var_est();
        ASSERT_EQ(m._var_comp.size(), 1u);
        // EM is maximum likelihood: SSE / n, reached in one step.
        EXPECT_NEAR(m._var_comp[0], code == 3 ? sse / 8.0 : sse / 6.0, 1e-10) << code;
    }
    // One fixed column of any values, or none, is the population mean: the
    // residual variance is the sample variance.
    for (int cols = 0; cols < 2; ++cols) {
        Probe m;
        m.import_data(y);
        if (cols == 1) m.push_back_X(x);
        m.var_est();
        EXPECT_NEAR(m._var_comp[0], syy / 7.0, 1e-10) << cols;
    }
}

TEST(MixedModelVariance, ComponentsBelowTheBoundTakeTheFloorValue)
{
    // Group means closer together than the scatter within groups: the
    // ANOVA estimate of the group variance is negative.
    const OneWay w({{10, 14, 12}, {11, 13, 12.5}, {12, 10, 14}});
    ASSERT_LT(w.msb, w.msw);
    Probe m;
    w.load(m);
    m.var_est();
    EXPECT_DOUBLE_EQ(m._var_comp[0], floor_value(w.y[0]));
    EXPECT_NEAR(m._var_comp[1], w.msw, 1e-9);

    // MIVQUE then takes the floored MINQUE(1) estimates as prior values.
    Probe v;
    w.load(v);
    v.set_method(5, 1, 1);
    v.var_est();
    EXPECT_EQ(v._alpha, m._var_comp);
}

TEST(MixedModelVariance, FloorScaleNeverZero)
{
    // A first observation of 0 would give a floor of 0 (and ratios of
    // variances that are infinite); the scale comes from the first non-zero
    // observation instead.
    const OneWay w({{0, 14, 12}, {11, 13, 12.5}, {12, 10, 14}});
    Probe m;
    w.load(m);
    m.var_est();
    EXPECT_DOUBLE_EQ(m._var_comp[0], floor_value(14));
    EXPECT_GT(m._var_comp[0], 0.0);

    // All observations 0: every component is floored on the scale 1.
    Probe z;
    z.import_data(Vec(6, 0.0));
    z.push_back_X(ones(6));
    z.push_back_U({{1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 1}});
    z.var_est();
    EXPECT_DOUBLE_EQ(z._var_comp[0], floor_value(1));
    EXPECT_DOUBLE_EQ(z._var_comp[1], floor_value(1));
}

TEST(MixedModelVariance, IllegalCodesAndPriorsAreRejected)
{
    const OneWay& w = balanced();
    Probe m;
    w.load(m);
    m.set_method(4, 1, 1);
    EXPECT_EQ(thrown_text([&] { m.var_est(); }), "Illegal method option of variance estimation!");
    EXPECT_TRUE(m._var_comp.empty());
    m.set_method(-1, 1, 1);
    EXPECT_EQ(thrown_text([&] { m.var_est(); }), "Illegal method option of variance estimation!");
    EXPECT_EQ(thrown_text([&] { m.MINQUE_alpha({1.0}); }),
              "The size of the prior values and the variance components mismatch! "
              "mixed_model::morrision_Vi");
    EXPECT_EQ(thrown_text([&] { m.MINQUE_alpha({1.0, 0.0}); }),
              "Illegal prior value of the variance components! mixed_model::morrision_Vi");
    EXPECT_EQ(thrown_text([&] { m.MINQUE_alpha({-1.0, 1.0}); }),
              "Illegal prior value of the variance components! mixed_model::morrision_Vi");
    EXPECT_TRUE(m._alpha.empty());
}

// A model with two irregular random components and three fixed columns.
void load_irregular(mixed_model& m)
{
    const Vec y{3.1, 4.2, 2.7, 5.9, 4.4, 3.8, 6.1, 2.2, 4.9, 5.5};
    m.import_data(y);
    m.push_back_X(Matrix{ones(10), {0, 1, 0, 1, 1, 0, 1, 0, 0, 1}, {0.5, -1, 2, 0, 1, 1.5, -0.5, 0, 1, 2}});
    m.push_back_U({{1, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 1, 0, 1, 1}});
    m.push_back_U({{0.3, 0, -0.7, 0, 1.2, 0, 0, 0.4, 0, -0.2}, {0, 1, 0, 0.5, 0, -1, 0.8, 0, 0, 0}});
}

TEST(MixedModelVariance, RankOneInverseAndProjection)
{
    Probe m;
    load_irregular(m);
    const Vec alpha{0.7, 1.3, 0.9};
    m.morrision_Vi(alpha);
    Matrix V;
    m.calcu_V(V, alpha);
    // V^-1 V = I
    for (size_t i = 0; i < 10; ++i)
        for (size_t j = 0; j < 10; ++j) {
            double s = 0;
            for (size_t l = 0; l < 10; ++l) s += m._Vi[i][l] * V[l][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13) << i << "," << j;
        }
    // V matches its definition var_e I + sum_k var_k U_k U_k' at one entry:
    // rows 1 and 5 share column 0 of component 0 and column 1 of component 1.
    EXPECT_NEAR(V[1][5], 0.7 * 1 * 1 + 1.3 * 1 * -1, 1e-15);
    EXPECT_NEAR(V[4][4], 0.9 + 0.7 + 1.3 * 1.44, 1e-15);

    m.calcu_Q();
    const Matrix X{ones(10), {0, 1, 0, 1, 1, 0, 1, 0, 0, 1}, {0.5, -1, 2, 0, 1, 1.5, -0.5, 0, 1, 2}};
    // Q X = 0 and Q V Q = Q
    for (const Vec& x : X)
        for (size_t i = 0; i < 10; ++i) {
            double s = 0;
            for (size_t l = 0; l < 10; ++l) s += m._Q[i][l] * x[l];
            // The generalised inverse stops its iterations at an absolute
            // tolerance of 1e-8, which bounds the accuracy of Q.
            EXPECT_NEAR(s, 0.0, 1e-9);
        }
    for (size_t i = 0; i < 10; ++i)
        for (size_t j = 0; j < 10; ++j) {
            double s = 0;
            for (size_t l = 0; l < 10; ++l)
                for (size_t t = 0; t < 10; ++t) s += m._Q[i][l] * V[l][t] * m._Q[t][j];
            EXPECT_NEAR(s, m._Q[i][j], 1e-9);
            EXPECT_EQ(m._Q[i][j], m._Q[j][i]);
        }

    // U_1' V^-1 U_1 against the dense product.
    Matrix out;
    m.Ut_M_U(m._Vi, out, 1, 3);
    const Matrix U1{{0.3, 0, -0.7, 0, 1.2, 0, 0, 0.4, 0, -0.2}, {0, 1, 0, 0.5, 0, -1, 0.8, 0, 0, 0}};
    for (size_t a = 0; a < 2; ++a)
        for (size_t b = 0; b < 2; ++b) {
            double s = 0;
            for (size_t l = 0; l < 10; ++l)
                for (size_t t = 0; t < 10; ++t) s += U1[a][l] * m._Vi[l][t] * U1[b][t];
            EXPECT_NEAR(out[a][b], s, 1e-12);
        }
}

TEST(MixedModelVariance, MinqueIsInvariantToTheFixedEffects)
{
    // Adding multiples of the fixed columns to y leaves every estimate as
    // it was (Q X = 0), for every method.
    for (long code : {0L, 1L, 2L, 3L, 5L}) {
        Probe a, b;
        load_irregular(a);
        a.set_method(code, 1, 1);
        a.var_est();
        const Vec y{3.1, 4.2, 2.7, 5.9, 4.4, 3.8, 6.1, 2.2, 4.9, 5.5};
        const Vec x2{0.5, -1, 2, 0, 1, 1.5, -0.5, 0, 1, 2};
        Vec y2(y);
        for (size_t i = 0; i < y.size(); ++i) y2[i] += 3.0 - 2.0 * x2[i];
        b.import_data(y2);
        b.push_back_X(Matrix{ones(10), {0, 1, 0, 1, 1, 0, 1, 0, 0, 1}, x2});
        b.push_back_U({{1, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 1, 0, 1, 1}});
        b.push_back_U({{0.3, 0, -0.7, 0, 1.2, 0, 0, 0.4, 0, -0.2}, {0, 1, 0, 0.5, 0, -1, 0.8, 0, 0, 0}});
        b.set_method(code, 1, 1);
        b.var_est();
        ASSERT_EQ(a._var_comp.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            // The floor scale follows y_0, which the shift changes.
            if (a._var_comp[k] < 1e-3) continue;
            EXPECT_NEAR(a._var_comp[k], b._var_comp[k], 1e-5 * a._var_comp[k]) << code << " " << k;
        }
    }
}

// The defining sums of V^-1, V^-1 X, (X' V^-1 X)^- and Q, written out
// entry by entry as a check on the loops the model runs: the results must
// repeat exactly, so they must agree to the last bit.
Matrix naive_Vi(const Probe& m, const Vec& alpha, bool unit)
{
    const size_t n = static_cast<size_t>(m._n);
    const size_t r = m._Uu_c.size() - 1;
    Matrix Vi(n, Vec(n, 0.0));
    for (size_t i = 0; i < n; ++i) Vi[i][i] = 1.0 / alpha[r];
    size_t col = 0;
    for (size_t k = 0; k < r; ++k) {
        for (long c = 0; c < m._Uu_c[k]; ++c, ++col) {
            const Vec& u = m._U[col];
            Vec w(n, 0.0);
            for (size_t i = 0; i < n; ++i)
                for (size_t l = 0; l < n; ++l)
                    if (u[l] != 0.0) w[i] += Vi[i][l] * u[l];
            double uw = 0.0;
            for (size_t l = 0; l < n; ++l)
                if (u[l] != 0.0) uw += u[l] * w[l];
            const double f = alpha[k] / (uw * alpha[k] + 1.0);
            const double d = 1.0 + uw;
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i; j < n; ++j) {
                    Vi[i][j] = unit ? Vi[i][j] - w[i] * w[j] / d : Vi[i][j] - f * w[i] * w[j];
                    Vi[j][i] = Vi[i][j];
                }
        }
    }
    return Vi;
}

void naive_Q(const Probe& m, const Matrix& Vi, Matrix& ViX, Matrix& G, Matrix& Q)
{
    const size_t n = Vi.size(), p = m._X.size();
    ViX.assign(n, Vec(p, 0.0));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < p; ++j)
            for (size_t l = 0; l < n; ++l) ViX[i][j] += Vi[i][l] * m._X[j][l];
    G.assign(p, Vec(p, 0.0));
    for (size_t i = 0; i < p; ++i)
        for (size_t j = 0; j <= i; ++j) {
            for (size_t l = 0; l < n; ++l) G[i][j] += ViX[l][j] * m._X[i][l];
            G[j][i] = G[i][j];
        }
    MatFunc::SVDInversion(G, 1e-8);
    Q.assign(n, Vec(n, 0.0));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j <= i; ++j) {
            double s = 0.0;
            for (size_t a = 0; a < p; ++a) {
                double t = 0.0;
                for (size_t b = 0; b < p; ++b) t += ViX[i][b] * G[b][a];
                s += t * ViX[j][a];
            }
            Q[i][j] = Vi[i][j] - s;
            Q[j][i] = Q[i][j];
        }
}

TEST(MixedModelVariance, FastKernelsAgreeWithTheDefiningSumsToTheLastBit)
{
    // Environments interleaved (observation i in environment i % 4), an
    // interaction block inside the environments, and one dense column.
    const long n = 24;
    Vec y, x;
    Matrix env(4, Vec(n, 0.0)), dense(1, Vec(n));
    for (long i = 0; i < n; ++i) {
        y.push_back(std::sin(0.9 * i) + 0.1 * i);
        x.push_back(static_cast<double>(i % 3) - 1.0);
        env[i % 4][i] = 1.0;
        dense[0][i] = std::cos(0.4 * i);
    }
    Matrix qe;
    MatFunc::inter_coeff(x, env, qe);
    for (int with_random = 0; with_random < 2; ++with_random) {
        Probe m;
        m.import_data(y);
        Vec x5(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) x5[i] = 0.25 * static_cast<double>(i % 5);
        m.push_back_X(Matrix{ones(n), x, Vec(n, 0.0), dense[0], x5});
        if (with_random) {
            m.push_back_U(env);
            m.push_back_U(qe);
            m.push_back_U(dense);
        }
        const Vec alpha = with_random ? Vec{0.7, 1.3, 0.4, 2.1} : Vec{0.6};
        for (int unit = 0; unit < 2; ++unit) {
            if (unit) {
                m.MINQUE_1();
            } else {
                m.morrision_Vi(alpha);
                m.calcu_Q();
            }
            const Matrix Vi = naive_Vi(m, unit ? Vec(alpha.size(), 1.0) : alpha, unit);
            EXPECT_EQ(m._Vi, Vi) << with_random << unit;
            Matrix ViX, G, Q;
            naive_Q(m, Vi, ViX, G, Q);
            EXPECT_EQ(m._ViX, ViX) << with_random << unit;
            EXPECT_EQ(m._XtViX_inv, G) << with_random << unit;
            EXPECT_EQ(m._Q, Q) << with_random << unit;
        }
        // One fixed column: Q projects on the mean whatever the column holds.
        Probe one;
        one.import_data(y);
        one.push_back_X(x);
        if (with_random) one.push_back_U(env);
        one.morrision_Vi(with_random ? Vec{0.7, 0.4} : Vec{0.4});
        one.calcu_Q();
        double s = 0.0;
        Vec t(static_cast<size_t>(n), 0.0);
        for (long i = 0; i < n; ++i)
            for (long j = 0; j < n; ++j) {
                t[i] += one._Vi[i][j];
                s += one._Vi[i][j];
            }
        for (long i = 0; i < n; ++i)
            for (long j = i; j < n; ++j) {
                EXPECT_EQ(one._Q[i][j], one._Vi[i][j] - t[i] * t[j] / s);
                EXPECT_EQ(one._Q[j][i], one._Q[i][j]);
            }
    }
}

}  // namespace

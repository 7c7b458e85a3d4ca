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
    using mixed_model::_U;
    using mixed_model::_Uu_c;
    using mixed_model::_var_comp;
    using mixed_model::_Vi;
    using mixed_model::_ViX;
    using mixed_model::_X;
    using mixed_model::_XtViX_inv;
    using mixed_model::calcu_Q;
    using mixed_model::calcu_Q_U;
    using mixed_model::morrision_Vi;
    using mixed_model::Q_diag;
    using mixed_model::Q_times;
    using mixed_model::Q_trace_square;
    using mixed_model::Ut_M_U;

    // V^-1 and Q of the model as n x n matrices, one column per unit vector.
    Matrix dense_Vi() const
    {
        return dense([&](const double* e, double* out) { _Vi.Apply(e, out); });
    }
    Matrix dense_Q() const
    {
        return dense([&](const double* e, double* out) { Q_times(e, out); });
    }
    Matrix dense(const std::function<void(const double*, double*)>& apply) const
    {
        const size_t n = static_cast<size_t>(_n);
        Matrix M(n, Vec(n, 0.0));
        Vec e(n, 0.0);
        for (size_t j = 0; j < n; ++j) {
            e[j] = 1.0;
            apply(e.data(), M[j].data());
            e[j] = 0.0;
        }
        return M;
    }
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

TEST(MixedModelVariance, InverseAndProjection)
{
    Probe m;
    load_irregular(m);
    const Vec alpha{0.7, 1.3, 0.9};
    m.morrision_Vi(alpha);
    Matrix V;
    m.calcu_V(V, alpha);
    const Matrix Vi = m.dense_Vi();
    // V^-1 V = I
    for (size_t i = 0; i < 10; ++i)
        for (size_t j = 0; j < 10; ++j) {
            double s = 0;
            for (size_t l = 0; l < 10; ++l) s += Vi[i][l] * V[l][j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-13) << i << "," << j;
        }
    // V matches its definition var_e I + sum_k var_k U_k U_k' at one entry:
    // rows 1 and 5 share column 0 of component 0 and column 1 of component 1.
    EXPECT_NEAR(V[1][5], 0.7 * 1 * 1 + 1.3 * 1 * -1, 1e-15);
    EXPECT_NEAR(V[4][4], 0.9 + 0.7 + 1.3 * 1.44, 1e-15);

    m.calcu_Q();
    const Matrix Q = m.dense_Q();
    const Matrix X{ones(10), {0, 1, 0, 1, 1, 0, 1, 0, 0, 1}, {0.5, -1, 2, 0, 1, 1.5, -0.5, 0, 1, 2}};
    // Q X = 0 and Q V Q = Q
    for (const Vec& x : X)
        for (size_t i = 0; i < 10; ++i) {
            double s = 0;
            for (size_t l = 0; l < 10; ++l) s += Q[i][l] * x[l];
            // The generalised inverse stops its iterations at an absolute
            // tolerance of 1e-8, which bounds the accuracy of Q.
            EXPECT_NEAR(s, 0.0, 1e-9);
        }
    for (size_t i = 0; i < 10; ++i)
        for (size_t j = 0; j < 10; ++j) {
            double s = 0;
            for (size_t l = 0; l < 10; ++l)
                for (size_t t = 0; t < 10; ++t) s += Q[i][l] * V[l][t] * Q[t][j];
            EXPECT_NEAR(s, Q[i][j], 1e-9);
            EXPECT_NEAR(Q[i][j], Q[j][i], 1e-14);
        }

    // U_1' V^-1 U_1 against the dense product.
    Matrix out;
    m.Ut_M_U(Vi, out, 1, 3);
    const Matrix U1{{0.3, 0, -0.7, 0, 1.2, 0, 0, 0.4, 0, -0.2}, {0, 1, 0, 0.5, 0, -1, 0.8, 0, 0, 0}};
    for (size_t a = 0; a < 2; ++a)
        for (size_t b = 0; b < 2; ++b) {
            double s = 0;
            for (size_t l = 0; l < 10; ++l)
                for (size_t t = 0; t < 10; ++t) s += U1[a][l] * Vi[l][t] * U1[b][t];
            EXPECT_NEAR(out[a][b], s, 1e-12);
        }

    // calcu_Q_U: for the residual Q itself (col stays), for a component the
    // products Q u of its columns (col advances past them).
    Matrix QU;
    long col = 0;
    m.calcu_Q_U(QU, 2, col);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(QU, Q);
    m.calcu_Q_U(QU, 0, col);
    EXPECT_EQ(col, 3);
    ASSERT_EQ(QU.size(), 3u);
    for (size_t l = 0; l < 10; ++l) {
        double s = 0;
        for (size_t t = 0; t < 10; ++t) s += Q[l][t] * m._U[2][t];
        EXPECT_NEAR(QU[2][l], s, 1e-14);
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

// The defining sums of V^-1 (one Sherman-Morrison update per random
// column), V^-1 X, (X' V^-1 X)^- and Q, written out entry by entry on
// n x n matrices.  The model holds V^-1 through the Woodbury identity and Q
// through V^-1, V^-1 X and (X' V^-1 X)^-, which sum in another order, so
// they agree to rounding (relative 1e-12 here), not to the last bit.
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

// Q of the dense V^-1 with the model's rule: more than one fixed column
// gives Q = V^-1 - V^-1 X G X' V^-1, G = (X' V^-1 X)^-; at most one is
// taken as the mean, Q_ij = V^-1_ij - t_i t_j / s with t the row sums and s
// the sum of all entries.
void naive_Q(const Matrix& X, const Matrix& Vi, Matrix& ViX, Matrix& G, Matrix& Q)
{
    const size_t n = Vi.size(), p = X.size();
    Q.assign(n, Vec(n, 0.0));
    if (p <= 1) {
        double s = 0.0;
        Vec t(n, 0.0);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) {
                t[i] += Vi[i][j];
                s += Vi[i][j];
            }
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) Q[i][j] = Vi[i][j] - t[i] * t[j] / s;
        return;
    }
    ViX.assign(n, Vec(p, 0.0));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < p; ++j)
            for (size_t l = 0; l < n; ++l) ViX[i][j] += Vi[i][l] * X[j][l];
    G.assign(p, Vec(p, 0.0));
    for (size_t i = 0; i < p; ++i)
        for (size_t j = 0; j <= i; ++j) {
            for (size_t l = 0; l < n; ++l) G[i][j] += ViX[l][j] * X[i][l];
            G[j][i] = G[i][j];
        }
    MatFunc::SVDInversion(G, 1e-8);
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

// |a - b| <= tol (1 + |b|) entry by entry.
void expect_close(const Matrix& a, const Matrix& b, double tol, const std::string& what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].size(), b[i].size()) << what;
        for (size_t j = 0; j < a[i].size(); ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tol * (1.0 + std::fabs(b[i][j])))
                << what << " [" << i << "][" << j << "]";
    }
}

void expect_close(const Vec& a, const Vec& b, double tol, const std::string& what)
{
    expect_close(Matrix{a}, Matrix{b}, tol, what);
}

double dense_trace(const Matrix& M)
{
    double s = 0.0;
    for (size_t i = 0; i < M.size(); ++i) s += M[i][i];
    return s;
}

// The inverse of a square matrix by Gauss-Jordan elimination with partial
// pivoting.
Matrix dense_inverse(Matrix A)
{
    const size_t n = A.size();
    Matrix I(n, Vec(n, 0.0));
    for (size_t i = 0; i < n; ++i) I[i][i] = 1.0;
    for (size_t c = 0; c < n; ++c) {
        size_t piv = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
        std::swap(A[c], A[piv]);
        std::swap(I[c], I[piv]);
        const double d = A[c][c];
        for (size_t k = 0; k < n; ++k) {
            A[c][k] /= d;
            I[c][k] /= d;
        }
        for (size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = A[r][c];
            for (size_t k = 0; k < n; ++k) {
                A[r][k] -= f * A[c][k];
                I[r][k] -= f * I[c][k];
            }
        }
    }
    return I;
}

// Environments interleaved (observation i in environment i % 4), an
// interaction block inside the environments and one dense column as random
// components; five fixed columns, one of them all zeros.
struct Layout {
    static constexpr long n = 24;
    Vec y;
    Matrix X;
    std::vector<Matrix> U;
    Layout()
    {
        Vec x, x5;
        Matrix env(4, Vec(n, 0.0)), dense(1, Vec(n));
        for (long i = 0; i < n; ++i) {
            y.push_back(std::sin(0.9 * i) + 0.1 * i + 0.3 * (i % 4));
            x.push_back(static_cast<double>(i % 3) - 1.0);
            x5.push_back(0.25 * static_cast<double>(i % 5));
            env[i % 4][i] = 1.0;
            dense[0][i] = std::cos(0.4 * i);
        }
        Matrix qe;
        MatFunc::inter_coeff(x, env, qe);
        X = {ones(n), x, Vec(n, 0.0), dense[0], x5};
        U = {env, qe, dense};
    }
    void load(mixed_model& m, bool with_random) const
    {
        m.import_data(y);
        m.push_back_X(X);
        if (with_random)
            for (const Matrix& u : U) m.push_back_U(u);
    }
};

TEST(MixedModelVariance, LowRankFormsAgreeWithTheDefiningSums)
{
    const Layout f;
    const long n = Layout::n;
    for (int with_random = 0; with_random < 2; ++with_random) {
        Probe m;
        f.load(m, with_random != 0);
        const Vec alpha = with_random ? Vec{0.7, 1.3, 0.4, 2.1} : Vec{0.6};
        for (int unit = 0; unit < 2; ++unit) {
            const std::string what = std::to_string(with_random) + std::to_string(unit);
            if (unit) {
                m.MINQUE_1();
            } else {
                m.morrision_Vi(alpha);
                m.calcu_Q();
            }
            const Matrix Vi = naive_Vi(m, unit ? Vec(alpha.size(), 1.0) : alpha, unit);
            expect_close(m.dense_Vi(), Vi, 1e-12, "V^-1 " + what);
            Matrix ViX, G, Q;
            naive_Q(m._X, Vi, ViX, G, Q);
            expect_close(m._ViX, ViX, 1e-12, "V^-1 X " + what);
            expect_close(m._XtViX_inv, G, 1e-11, "G " + what);
            const Matrix mQ = m.dense_Q();
            expect_close(mQ, Q, 1e-12, "Q " + what);

            // The traces and the diagonal come from small matrices.
            double trQQ = 0.0;
            for (const Vec& row : Q)
                for (double v : row) trQQ += v * v;
            EXPECT_NEAR(m.Q_trace_square(), trQQ, 1e-12 * trQQ) << what;
            Vec qd;
            m.Q_diag(qd);
            Vec diag(static_cast<size_t>(n));
            for (long i = 0; i < n; ++i) diag[i] = Q[i][i];
            expect_close(qd, diag, 1e-12, "diag Q " + what);
            EXPECT_NEAR(m._Vi.Trace(), dense_trace(Vi), 1e-12 * dense_trace(Vi)) << what;
            double trVi2 = 0.0;
            for (const Vec& row : Vi)
                for (double v : row) trVi2 += v * v;
            EXPECT_NEAR(m._Vi.TraceSquare(), trVi2, 1e-12 * trVi2) << what;
            // tr(I - s V^-1) with s the residual prior.
            const double s = unit ? 1.0 : alpha.back();
            EXPECT_NEAR(m._Vi.RandomTrace(), static_cast<double>(n) - s * dense_trace(Vi), 1e-11)
                << what;
            // ln |det V^-1| against the LU decomposition of the dense V^-1.
            Matrix lu = Vi;
            std::vector<long> piv;
            double sign = 0.0;
            MatFunc::ludcmp(lu, piv, sign);
            double lndet = 0.0;
            for (long i = 0; i < n; ++i) lndet += std::log(std::fabs(lu[i][i]));
            EXPECT_NEAR(m.calcu_lnV(), lndet, 1e-12 * (1.0 + std::fabs(lndet))) << what;
        }
        // One fixed column: Q projects on the mean whatever the column holds.
        Probe one;
        one.import_data(f.y);
        one.push_back_X(f.X[1]);
        if (with_random) one.push_back_U(f.U[0]);
        const Vec a1 = with_random ? Vec{0.7, 0.4} : Vec{0.4};
        one.morrision_Vi(a1);
        one.calcu_Q();
        Matrix ViX, G, Q;
        naive_Q(Matrix{f.X[1]}, naive_Vi(one, a1, false), ViX, G, Q);
        expect_close(one.dense_Q(), Q, 1e-12, "Q of the mean " + std::to_string(with_random));
    }
}

// The estimators as their definitions on dense n x n matrices: V formed in
// full and inverted by Gauss-Jordan elimination, Q, the MINQUE system
// tr(Q U_i U_i' Q U_j U_j') theta = (y' Q U_i U_i' Q y) solved with the
// generalised inverse, the floor rule, REML as MINQUE iterated to a relative
// change of 1 %, EM, GLS, OLS and the three predictors.
struct DenseFit {
    const Layout& f;
    size_t n, r;
    explicit DenseFit(const Layout& l) : f(l), n(static_cast<size_t>(Layout::n)), r(l.U.size()) {}

    Matrix V(const Vec& var) const
    {
        Matrix M(n, Vec(n, 0.0));
        for (size_t i = 0; i < n; ++i) M[i][i] = var[r];
        for (size_t k = 0; k < r; ++k)
            for (const Vec& u : f.U[k])
                for (size_t i = 0; i < n; ++i)
                    for (size_t j = 0; j < n; ++j) M[i][j] += var[k] * u[i] * u[j];
        return M;
    }
    Matrix Q(const Matrix& Vi) const
    {
        Matrix ViX, G, q;
        naive_Q(f.X, Vi, ViX, G, q);
        return q;
    }
    static Vec times(const Matrix& M, const Vec& v)
    {
        Vec out(M.size(), 0.0);
        for (size_t i = 0; i < M.size(); ++i)
            for (size_t j = 0; j < v.size(); ++j) out[i] += M[i][j] * v[j];
        return out;
    }
    static double dot(const Vec& a, const Vec& b)
    {
        double s = 0.0;
        for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
        return s;
    }
    // U_k' Q y for every component, Q y for the residual.
    std::vector<Vec> UtQy(const Matrix& Qm) const
    {
        const Vec Qy = times(Qm, f.y);
        std::vector<Vec> out;
        for (const Matrix& Uk : f.U) {
            Vec v;
            for (const Vec& u : Uk) v.push_back(dot(u, Qy));
            out.push_back(v);
        }
        out.push_back(Qy);
        return out;
    }
    // |y| of the first observation that is not 0.
    double scale() const
    {
        for (double v : f.y)
            if (v != 0.0) return std::fabs(v);
        return 1.0;
    }
    void floor(Vec& v) const
    {
        for (double& x : v)
            if (x < scale() * 1e-8) x = floor_value(scale());
    }
    Vec minque(const Vec& alpha) const
    {
        const Matrix Qm = Q(dense_inverse(V(alpha)));
        // Columns of every component, the residual's being the unit vectors.
        std::vector<Matrix> QU;
        for (const Matrix& Uk : f.U) {
            Matrix m;
            for (const Vec& u : Uk) m.push_back(times(Qm, u));
            QU.push_back(m);
        }
        QU.push_back(Qm);
        std::vector<Matrix> Ucols(f.U);
        Matrix I(n, Vec(n, 0.0));
        for (size_t i = 0; i < n; ++i) I[i][i] = 1.0;
        Ucols.push_back(I);
        Matrix S(r + 1, Vec(r + 1, 0.0));
        for (size_t i = 0; i <= r; ++i)
            for (size_t j = 0; j <= r; ++j)
                for (const Vec& qa : QU[i])
                    for (const Vec& u : Ucols[j]) S[i][j] += dot(u, qa) * dot(u, qa);
        const std::vector<Vec> uqy = UtQy(Qm);
        Vec q(r + 1, 0.0);
        for (size_t k = 0; k <= r; ++k) q[k] = dot(uqy[k], uqy[k]);
        MatFunc::SVDInversion(S, 1e-8);
        Vec theta = times(S, q);
        floor(theta);
        return theta;
    }
    Vec em(Vec& alpha) const
    {
        Vec p(r + 1, 1.0), v(r + 1, 0.0);
        for (int iter = 0; iter < 200; ++iter) {
            alpha = p;
            const Matrix Vi = dense_inverse(V(p));
            const std::vector<Vec> uqy = UtQy(Q(Vi));
            for (size_t k = 0; k <= r; ++k) {
                double trace = 0.0;
                if (k < r) {
                    for (const Vec& u : f.U[k]) trace += (1.0 - p[k] * dot(u, times(Vi, u))) * p[k];
                } else {
                    for (size_t a = 0; a < n; ++a) trace += (1.0 - p[k] * Vi[a][a]) * p[k];
                }
                const double c = static_cast<double>(uqy[k].size());
                v[k] = (p[k] * p[k] * dot(uqy[k], uqy[k]) + trace) / c;
            }
            bool settled = true;
            for (size_t k = 0; k <= r; ++k)
                if (std::fabs((v[k] - p[k]) / p[k]) > 0.01) settled = false;
            if (settled) break;
            p = v;
        }
        return v;
    }
    // The components of a method and the prior values its Q belongs to.
    Vec method(long code, Vec& alpha) const
    {
        Vec zero(r + 1, 0.0), one(r + 1, 1.0);
        zero[r] = 1.0;
        if (code == 0 || code == 1) {
            alpha = code == 0 ? zero : one;
            return minque(alpha);
        }
        if (code == 5) {
            alpha = minque(one);
            return minque(alpha);
        }
        if (code == 3) return em(alpha);
        Vec p = one, v;
        for (int iter = 0; iter < 200; ++iter) {
            v = minque(p);
            alpha = p;
            bool settled = true;
            for (size_t k = 0; k <= r; ++k)
                if (v[k] > scale() * 1e-8 && std::fabs((v[k] - p[k]) / p[k]) > 0.01)
                    settled = false;
            if (settled) break;
            p = v;
        }
        return v;
    }
};

TEST(MixedModelVariance, EveryMethodAgreesWithTheDenseDefinitions)
{
    const Layout f;
    const DenseFit d(f);
    const size_t r = f.U.size();
    for (long code : {0L, 1L, 2L, 3L, 5L}) {
        const std::string what = "method " + std::to_string(code);
        Vec alpha;
        const Vec var = d.method(code, alpha);
        for (long rand : {0L, 1L, 2L}) {
            Probe m;
            f.load(m, true);
            m.set_method(code, 1, rand);
            m.var_est();
            expect_close(m._var_comp, var, 1e-10, what);
            expect_close(m._alpha, alpha, 1e-10, what + " priors");

            // GLS on V^-1 of the estimates, or for REML and EM of the last
            // priors; standard errors sqrt(G_ii).
            const Matrix Vi = dense_inverse(d.V(code == 2 || code == 3 ? alpha : var));
            Matrix ViX, G, Qm;
            naive_Q(f.X, Vi, ViX, G, Qm);
            Vec b(f.X.size(), 0.0), se(f.X.size(), 0.0);
            const Vec Viy = DenseFit::times(Vi, f.y);
            for (size_t i = 0; i < f.X.size(); ++i) {
                for (size_t j = 0; j < f.X.size(); ++j) b[i] += G[i][j] * DenseFit::dot(f.X[j], Viy);
                se[i] = std::sqrt(G[i][i]);
            }
            m.fixed_eff_est(true);
            Vec mb, mse, mp;
            m.b(mb);
            for (long pos = static_cast<long>(f.X.size()) - 1; pos >= 0; --pos) {
                double e, s, p;
                m.b(e, s, p, pos);
                mse.push_back(s);
            }
            expect_close(mb, b, 1e-9, what + " GLS");
            // The all-zero column has estimate 0 and so standard error 0.
            se[2] = 0.0;
            expect_close(mse, se, 1e-9, what + " GLS se");

            // BLUP var_k U_k' Q y with Q of the same V^-1; LUP alpha_k U_k' Q y
            // with Q of the priors; AUP the LUP rescaled.
            m.random_eff_pre();
            Matrix e;
            m.e(e);
            const std::vector<Vec> uqy =
                d.UtQy(rand == 0 ? Qm : d.Q(dense_inverse(d.V(alpha))));
            Matrix want;
            for (size_t k = 0; k <= r; ++k) {
                Vec ek = uqy[k];
                double ss = 0.0;
                for (double x : ek) ss += x * x;
                // A component whose U'Q y is 0 (a random column that is also
                // fixed) has nothing to rescale.
                const double aup =
                    ss > 0 ? std::sqrt((static_cast<double>(ek.size()) - 1.0) * var[k] / ss) : 0.0;
                for (double& x : ek) x *= rand == 0 ? var[k] : (rand == 1 ? alpha[k] : aup);
                want.push_back(ek);
            }
            expect_close(e, want, 1e-9, what + " predictor " + std::to_string(rand));
        }
    }
}

TEST(MixedModelVariance, OlsStandardErrorsAndContrastUseTheLowRankV)
{
    const Layout f;
    const DenseFit d(f);
    Probe m;
    f.load(m, true);
    m.set_method(1, 0, 1);
    m.var_est();
    m.fixed_eff_est(true);
    // (X'X)^- X' V (X'X)^- X' of the estimated components.
    Matrix XtX;
    MatFunc::At_A(f.X, XtX);
    MatFunc::SVDInversion(XtX, 1e-8);
    const Matrix V = d.V(m._var_comp);
    const size_t p = f.X.size();
    Matrix M(p, Vec(Layout::n, 0.0));
    for (size_t i = 0; i < p; ++i)
        for (long l = 0; l < Layout::n; ++l)
            for (size_t k = 0; k < p; ++k) M[i][l] += XtX[i][k] * f.X[k][l];
    Vec se;
    for (size_t i = 0; i < p; ++i) se.push_back(std::sqrt(DenseFit::dot(M[i], DenseFit::times(V, M[i]))));
    se[2] = 0.0;  // the all-zero column
    Vec mse;
    for (long pos = static_cast<long>(p) - 1; pos >= 0; --pos) {
        double e, s, pv;
        m.b(e, s, pv, pos);
        mse.push_back(s);
    }
    expect_close(mse, se, 1e-10, "OLS se");

    Vec c(Layout::n, 0.0);
    c[0] = 1.0;
    c[4] = -0.5;
    c[7] = 2.0;
    double est, s, pv;
    m.contrast(c, est, s, pv);
    EXPECT_NEAR(s, std::sqrt(DenseFit::dot(c, DenseFit::times(V, c))), 1e-12);
}

}  // namespace

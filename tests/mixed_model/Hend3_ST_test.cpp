#include "mixed_model/Hend3_ST.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<double> ones(std::size_t n) { return std::vector<double>(n, 1.0); }

// Indicator columns of the labels 0 .. levels-1.
Matrix indicators(const std::vector<int>& lab, int levels)
{
    Matrix m(static_cast<std::size_t>(levels), std::vector<double>(lab.size(), 0.0));
    for (std::size_t j = 0; j < lab.size(); ++j) m[static_cast<std::size_t>(lab[j])][j] = 1.0;
    return m;
}

std::unique_ptr<Hend3_ST> with_mean(const std::vector<double>& y)
{
    auto h = std::make_unique<Hend3_ST>();
    h->PushBackY(y);
    h->Init();
    h->PushBackX(ones(y.size()));
    return h;
}

template <typename F>
std::string thrown_text(F f)
{
    try {
        f();
    } catch (const char* s) {
        return s;
    } catch (const std::string& s) {
        return s;
    }
    return "<nothing thrown>";
}

Matrix random_cols(std::mt19937& rng, std::size_t cols, std::size_t n)
{
    std::normal_distribution<double> d(0.0, 1.0);
    Matrix m(cols, std::vector<double>(n));
    for (auto& c : m)
        for (auto& v : c) v = d(rng);
    return m;
}

}  // namespace

// The partial F of the group indicators given the mean is the one-way
// ANOVA's MSB/MSW on (a - 1, n - a) degrees of freedom; for a = 3 the upper
// tail of F(2, m) is (1 + 2F/m)^(-m/2).
TEST(Hend3_ST_F_Test, OneWayAnovaIsMsbOverMsw)
{
    const std::vector<int> lab = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2};
    const std::vector<double> y = {4.1, 5.3, 3.8, 4.9, 6.2, 7.1, 6.6, 5.0, 4.4, 5.9, 5.2, 4.7};
    const std::size_t n = y.size();
    const int a = 3;

    // Classical sums of squares from the group means.
    std::vector<double> sum(a, 0.0), cnt(a, 0.0);
    double grand = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        sum[lab[j]] += y[j];
        cnt[lab[j]] += 1.0;
        grand += y[j];
    }
    grand /= static_cast<double>(n);
    double ssb = 0.0, ssw = 0.0;
    for (int g = 0; g < a; ++g) ssb += cnt[g] * std::pow(sum[g] / cnt[g] - grand, 2);
    for (std::size_t j = 0; j < n; ++j) ssw += std::pow(y[j] - sum[lab[j]] / cnt[lab[j]], 2);
    const double df_b = a - 1, df_w = static_cast<double>(n) - a;
    const double F_expect = (ssb / df_b) / (ssw / df_w);
    const double P_expect = std::pow(1.0 + 2.0 * F_expect / df_w, -df_w / 2.0);

    // All three indicators (one redundant with the mean) or only two of
    // them: the same test.
    Matrix all = indicators(lab, a);
    Matrix two = {all[1], all[2]};
    for (const Matrix* block : {&all, &two}) {
        auto h = with_mean(y);
        h->PrepareF_Test();
        double F = -1.0;
        const double P = h->F_Test(*block, F, true);
        EXPECT_NEAR(F, F_expect, 1e-10 * F_expect);
        EXPECT_NEAR(P, P_expect, 1e-7 * P_expect);
        double df_x = 0.0, df_e = 0.0;
        h->DF(df_x, df_e);
        EXPECT_EQ(df_x, df_b);
        EXPECT_EQ(df_e, df_w);
        double ms_x = 0.0, ms_e = 0.0;
        h->MSX(ms_x, ms_e);
        EXPECT_NEAR(ms_x, ssb / df_b, 1e-10);
        EXPECT_NEAR(ms_e, ssw / df_w, 1e-10);
        // Without the P flag the F is the same and the result is 0.
        double F2 = -1.0;
        EXPECT_EQ(h->F_Test(*block, F2, false), 0.0);
        EXPECT_EQ(F2, F);
    }
}

// A slope given the mean: F = t^2 of the regression, and with 2 error
// degrees of freedom P = 1 - t / sqrt(2 + t^2).
TEST(Hend3_ST_F_Test, SimpleRegressionMatchesHandComputedT)
{
    const std::vector<double> x = {1, 2, 3, 5}, y = {2, 3, 7, 8};
    const double xb = 11.0 / 4, yb = 20.0 / 4;
    double sxx = 0, sxy = 0, syy = 0;
    for (int j = 0; j < 4; ++j) {
        sxx += (x[j] - xb) * (x[j] - xb);
        sxy += (x[j] - xb) * (y[j] - yb);
        syy += (y[j] - yb) * (y[j] - yb);
    }
    const double ssr = sxy * sxy / sxx;
    const double F_expect = ssr / ((syy - ssr) / 2.0);
    const double t = std::sqrt(F_expect);
    const double P_expect = 1.0 - t / std::sqrt(2.0 + t * t);

    auto h = with_mean(y);
    h->PrepareF_Test();
    double F = 0.0;
    const double P = h->F_Test(Matrix{x}, F, true);
    EXPECT_NEAR(F, F_expect, 1e-10 * F_expect);
    EXPECT_NEAR(P, P_expect, 1e-7);
}

// Degenerate tests: no added rank, no error degrees of freedom, no error sum
// of squares; each gives F = 0 and P = 1.
TEST(Hend3_ST_F_Test, DegenerateTestsGiveZeroFAndUnitP)
{
    struct Case {
        const char* name;
        std::vector<double> y;
        Matrix block;
        double df_x, df_e;
    };
    const std::vector<Case> cases = {
        // a multiple of the mean column lies in the background's span
        {"in span", {1, 4, 2, 8, 5}, {{2, 2, 2, 2, 2}}, 0, 4},
        // mean plus two columns reach rank n = 3
        {"rank n", {1, 4, 2}, {{1, 0, 0}, {0, 1, 0}}, 2, 0},
        // y = 3 + 2c fitted exactly (orthogonal +-1 contrast, exact sums)
        {"perfect fit", {5, 5, 1, 1}, {{1, 1, -1, -1}}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = with_mean(c.y);
        h->PrepareF_Test();
        double F = -1.0;
        EXPECT_EQ(h->F_Test(c.block, F, true), 1.0);
        EXPECT_EQ(F, 0.0);
        EXPECT_EQ(h->F_Test(c.block, F, false), 0.0);
        double df_x = -1, df_e = -1;
        h->DF(df_x, df_e);
        EXPECT_EQ(df_x, c.df_x);
        EXPECT_EQ(df_e, c.df_e);
    }
}

// The F test with its kept background cross-products gives exactly the sums
// of squares of fitting the pushed design from scratch.
TEST(Hend3_ST_F_Test, EqualsExtraSumOfSquaresOfTwoFits)
{
    std::mt19937 rng(7);
    const std::size_t n = 60;
    Matrix bg = random_cols(rng, 6, n);
    bg[0] = ones(n);
    Matrix block = random_cols(rng, 2, n);
    std::vector<double> y = random_cols(rng, 1, n)[0];
    for (std::size_t j = 0; j < n; ++j) y[j] += 0.4 * block[0][j] + 0.7 * bg[2][j];

    Hend3_ST h;
    h.PushBackY(y);
    h.Init();
    h.PushBackX(Matrix{bg[0], bg[1]});
    h.PushBackX(Matrix{bg[2], bg[3], bg[4]});
    h.PushBackX(bg[5]);
    h.PrepareF_Test();
    double F = 0.0;
    const double P = h.F_Test(block, F, true);
    double ms_x = 0, ms_e = 0, df_x = 0, df_e = 0;
    h.MSX(ms_x, ms_e);
    h.DF(df_x, df_e);

    // The same design fitted by pushing and SSX.
    double ssm_r = 0, sse_r = 0, ssm_f = 0, sse_f = 0;
    h.SSX(ssm_r, sse_r);
    h.PushBackX(block);
    h.SSX(ssm_f, sse_f);
    h.PopBackX(1);
    EXPECT_EQ(df_x, 2.0);
    EXPECT_EQ(df_e, static_cast<double>(n) - 8.0);
    EXPECT_EQ(ms_x, std::fabs(ssm_f - ssm_r) / df_x);
    EXPECT_EQ(ms_e, std::fabs(sse_f) / df_e);
    EXPECT_EQ(F, ms_x / ms_e);
    EXPECT_GT(P, 0.0);
    EXPECT_LT(P, 1.0);
    EXPECT_EQ(h.ColNum(), 6);
    EXPECT_EQ(h.BlockNum(), 3);
}

// Cross-products are kept across pushes and pops; every result must equal
// that of a fresh object given the same design.
TEST(Hend3_ST_F_Test, KeptProductsFollowPushAndPop)
{
    std::mt19937 rng(11);
    const std::size_t n = 40;
    Matrix c = random_cols(rng, 5, n);
    const std::vector<double> y = random_cols(rng, 1, n)[0];
    const Matrix block = random_cols(rng, 1, n);

    auto fresh_F = [&](const std::vector<std::size_t>& cols) {
        Hend3_ST h;
        h.PushBackY(y);
        h.Init();
        h.PushBackX(ones(n));
        for (std::size_t i : cols) h.PushBackX(c[i]);
        h.PrepareF_Test();
        double F = 0;
        const double P = h.F_Test(block, F, true);
        return std::make_pair(F, P);
    };
    auto run = [&](Hend3_ST& h) {
        h.PrepareF_Test();
        double F = 0;
        const double P = h.F_Test(block, F, true);
        return std::make_pair(F, P);
    };

    Hend3_ST h;
    h.PushBackY(y);
    h.Init();
    h.PushBackX(ones(n));
    h.PushBackX(c[0]);
    h.PushBackX(c[1]);
    EXPECT_EQ(run(h), fresh_F({0, 1}));
    h.PopBackX(1);
    h.PushBackX(c[2]);
    EXPECT_EQ(run(h), fresh_F({0, 2}));
    h.PopBackX(2);
    h.PushBackX(Matrix{c[3], c[4]});
    EXPECT_EQ(run(h), fresh_F({3, 4}));
    // A new response keeps the design but not the products with y.
    std::vector<double> y2 = y;
    for (double& v : y2) v *= -2.0;
    h.PushBackY(y2);
    h.Init();
    Hend3_ST g;
    g.PushBackY(y2);
    g.Init();
    g.PushBackX(ones(n));
    g.PushBackX(Matrix{c[3], c[4]});
    EXPECT_EQ(run(h), run(g));
}

// The object keeps its own copies: a caller who changes, resizes or frees
// its vectors after the push does not change the results.
TEST(Hend3_ST_Data, CallerVectorsMayChangeAfterThePush)
{
    const std::vector<double> y0 = {3, 1, 4, 1, 5, 9, 2, 6};
    const std::vector<double> x0 = {1, 2, 3, 4, 5, 6, 7, 8};
    const Matrix block = {{0, 1, 0, 1, 0, 1, 0, 1}};

    auto y = std::make_unique<std::vector<double>>(y0);
    auto x = std::make_unique<std::vector<double>>(x0);
    Hend3_ST h;
    h.PushBackY(*y);
    h.Init();
    h.PushBackX(ones(8));
    h.PushBackX(*x);
    y->assign(1000, 7.0);
    x->resize(100000, 3.0);
    y.reset();
    x.reset();
    h.PrepareF_Test();
    double F = 0;
    const double P = h.F_Test(block, F, true);

    Hend3_ST g;
    g.PushBackY(y0);
    g.Init();
    g.PushBackX(ones(8));
    g.PushBackX(x0);
    g.PrepareF_Test();
    double F0 = 0;
    const double P0 = g.F_Test(block, F0, true);
    EXPECT_EQ(F, F0);
    EXPECT_EQ(P, P0);
}

TEST(Hend3_ST_Data, EmptyBlocksAndPopOfNothingChangeNothing)
{
    auto h = with_mean({1, 3, 2, 5});
    h->PushBackX(Matrix{});
    h->PushBackX(std::vector<double>{});
    h->PopBackX(0);
    EXPECT_EQ(h->BlockNum(), 1);
    EXPECT_EQ(h->ColNum(), 1);
    EXPECT_EQ(thrown_text([&] { h->PopBackX(2); }), "Illegal operation! Hend3_ST::PopBackX");
    EXPECT_EQ(thrown_text([&] { h->PopBackX(-1); }), "Illegal operation! Hend3_ST::PopBackX");
    h->PopBackX(1);
    EXPECT_EQ(h->BlockNum(), 0);
}

// SSX on the mean design alone: sse is the corrected total sum of squares.
TEST(Hend3_ST_SSX, MeanDesignLeavesTheCorrectedTotal)
{
    const std::vector<double> y = {2.5, -1.0, 4.0, 3.5, 0.5, 7.25};
    double mean = 0;
    for (double v : y) mean += v;
    mean /= y.size();
    double css = 0, uss = 0;
    for (double v : y) {
        css += (v - mean) * (v - mean);
        uss += v * v;
    }
    auto h = with_mean(y);
    double ssm = 0, sse = 0;
    h->SSX(ssm, sse);
    EXPECT_NEAR(sse, css, 1e-12);
    EXPECT_NEAR(ssm, uss - css, 1e-12);
}

TEST(Hend3_ST_EstResidue, ResidualIsOrthogonalToTheDesign)
{
    std::mt19937 rng(3);
    const std::size_t n = 25;
    Matrix X = random_cols(rng, 3, n);
    X[0] = ones(n);
    const std::vector<double> y = random_cols(rng, 1, n)[0];
    Hend3_ST h;
    h.PushBackY(y);
    h.Init();
    h.PushBackX(X);
    std::vector<double> r(3, 9.0);
    h.EstResidue(y, r);
    ASSERT_EQ(r.size(), n);
    // The decomposition's absolute tolerance of 1e-8 bounds the accuracy.
    for (const auto& col : X) {
        double dot = 0;
        for (std::size_t j = 0; j < n; ++j) dot += col[j] * r[j];
        EXPECT_NEAR(dot, 0.0, 1e-8);
    }
    // The residual's sum of squares is the fit's sse.
    double rss = 0;
    for (double v : r) rss += v * v;
    double ssm = 0, sse = 0;
    h.SSX(ssm, sse);
    EXPECT_NEAR(rss, sse, 1e-10);
    // The pointer form gives the same, also into the values' own vector.
    std::vector<double> same = y;
    h.EstResidue(same.data(), same);
    EXPECT_EQ(same, r);
    EXPECT_NE(thrown_text([&] { h.EstResidue(std::vector<double>(n - 1, 0.0), r); }),
              "<nothing thrown>");
}

// A test of an empty block is refused and leaves the background whole, so
// every later test is unaffected.
TEST(Hend3_ST_Errors, EmptyBlockIsRefusedAndBackgroundKept)
{
    const std::vector<double> y = {1, 4, 2, 8, 5, 7};
    const Matrix block = {{0, 1, 0, 1, 1, 0}};
    auto h = with_mean(y);
    h->PushBackX(std::vector<double>{1, 2, 3, 4, 5, 6});
    h->PrepareF_Test();
    double F_before = 0;
    const double P_before = h->F_Test(block, F_before, true);
    double F = 0;
    EXPECT_EQ(thrown_text([&] { h->F_Test(Matrix{}, F, true); }),
              "An empty block can not be tested! Hend3_ST::F_Test");
    EXPECT_EQ(h->BlockNum(), 2);
    double F_after = 0;
    EXPECT_EQ(h->F_Test(block, F_after, true), P_before);
    EXPECT_EQ(F_after, F_before);
}

TEST(Hend3_ST_Errors, BadInputIsRefusedWithItsReason)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Hend3_ST fresh;
    EXPECT_EQ(thrown_text([&] { fresh.PushBackY({}); }), "Y is a empty vector! Hend3_ST::init");
    EXPECT_EQ(thrown_text([&] { fresh.PushBackY({2.0}); }),
              "Y holds fewer than two observations! Hend3_ST::init");
    EXPECT_EQ(thrown_text([&] { fresh.PushBackY({1.0, nan, 2.0}); }),
              "Y holds a value that is not a finite number at observation 2! Hend3_ST::init");
    EXPECT_EQ(thrown_text([&] { fresh.PushBackX(std::vector<double>{1, 2}); }),
              "No response has been given before the design! Hend3_ST::PushBackX");
    double ssm = 0, sse = 0;
    EXPECT_EQ(thrown_text([&] { fresh.SSX(ssm, sse); }),
              "No single response has been given! Hend3_ST::CalcuSSM");

    auto h = with_mean({1, 2, 3, 4});
    EXPECT_EQ(thrown_text([&] { h->PushBackX(std::vector<double>{1, 2, 3}); }),
              "The pushed column holds 3 values, but the response holds 4! Hend3_ST::PushBackX");
    EXPECT_EQ(thrown_text([&] { h->PushBackX(Matrix{{1, 2, 3, 4}, {1, 2, 3, 4, 5}}); }),
              "Column 2 of the pushed block holds 5 values, but the response holds 4! "
              "Hend3_ST::PushBackX");
    EXPECT_EQ(thrown_text([&] { h->PushBackX(std::vector<double>{1, inf, 3, 4}); }),
              "The pushed column holds a value that is not a finite number at observation 2! "
              "Hend3_ST::PushBackX");
    EXPECT_EQ(h->ColNum(), 1);  // nothing of a refused block was pushed
    EXPECT_EQ(thrown_text([&] { h->PushBackY({1, 2, 3}); }),
              "Y holds 3 values, but the design columns hold 4! Hend3_ST::init");

    h->PrepareF_Test();
    double F = 0;
    EXPECT_EQ(thrown_text([&] { h->F_Test(Matrix{{1, 0, 1}}, F, true); }),
              "Column 1 of the tested block holds 3 values, but the response holds 4! "
              "Hend3_ST::F_Test");
    EXPECT_EQ(thrown_text([&] { h->F_Test(Matrix{{1, 0, nan, 1}}, F, true); }),
              "Column 1 of the tested block holds a value that is not a finite number at "
              "observation 3! Hend3_ST::F_Test");

    // Multi-response and permutation operations need objects that have them.
    std::vector<double> Fs, Ps;
    EXPECT_EQ(thrown_text([&] { h->F_Test(Matrix{{1, 0, 1, 0}}, Fs); }),
              "Several responses can not be tested on a single-response object! "
              "Hend3_ST::F_Test");
    EXPECT_EQ(thrown_text([&] { h->F_Test(Matrix{{1, 0, 1, 0}}, Fs, Ps); }),
              "Several responses can not be tested on a single-response object! "
              "Hend3_ST::F_Test");
    EXPECT_EQ(thrown_text([&] { h->PrepareF_Test(std::vector<std::vector<long>>{}); }),
              "Permutation tests need a permutation test object! Hend3_ST::PrepareF_Test");

    // A design without columns is never fitted.
    h->PopBackX(1);
    EXPECT_EQ(thrown_text([&] { h->PrepareF_Test(); }),
              "Can not inverse this matrix! mat_function::inverse_svdcmp");
}

TEST(Hend3_ST_Output, PrintsSizesBlocksAndDataLines)
{
    Hend3_ST h;
    h.PushBackY({1.5, 2});
    h.Init();
    h.PushBackX(ones(2));
    h.PushBackX(Matrix{{0, 1}, {3, 4}});
    std::ostringstream os;
    h.Output(os);
    EXPECT_EQ(os.str(),
              "_n = 2\n"
              "Factor level number: \n"
              "1 2 \n"
              "Data lines: \n"
              "1.5 1 0 3 \n"
              "2 1 1 4 \n");
}

// False-discovery-rate rules and the cubic spline behind the estimate of the
// share of true null hypotheses.
#include "foundation/StatFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

template <typename F>
std::string fixed_text(F f)
{
    try {
        f();
    } catch (const char* s) {
        return s;
    }
    return "";
}

template <typename F>
std::string composed_text(F f)
{
    try {
        f();
    } catch (const std::string& s) {
        return s;
    }
    return "";
}

// The lambda grid as repeated additions of 0.05 produce it.
std::vector<double> lambda_grid()
{
    std::vector<double> g;
    for (double l = 0.0; l < 0.9001; l += 0.05) g.push_back(l);
    return g;
}

// ------------------------------------------------------------ step-up rules

struct StepUpCase {
    std::vector<double> p;
    double q;
    bool keep;
    double expected;
};

TEST(StatFuncFDR, ControlFDRFirstCrossing)
{
    const StepUpCase cases[] = {
        // i = 1: t = 0.0125 and 0.001 <= 0.0125 < 0.2.
        {{0.3, 0.001, 0.5, 0.2}, 0.05, false, 0.0125},
        // Nothing crosses and s(2) > 0.05.
        {{0.3, 0.4}, 0.05, false, -1.0},
        {{0.3, 0.4}, 0.05, true, 0.05},
        // No crossing at i = 1 (0.025 is not below 0.002), s(2) <= 0.05.
        {{0.002, 0.001}, 0.05, false, 2 * 0.05 / 2},
        // One value gives q whatever it is.
        {{0.9}, 0.05, false, 0.05},
        // The first crossing, not the largest rank under the line: all four
        // lie below i q / n, yet the rule stops at i = 1.
        {{0.04, 0.001, 0.035, 0.03}, 0.1, false, 0.025},
    };
    for (const auto& c : cases) {
        const std::vector<double> before = c.p;
        EXPECT_DOUBLE_EQ(StatFunc::ControlFDR(c.p, c.q, c.keep), c.expected) << c.p.size();
        EXPECT_EQ(c.p, before);  // works on a copy
    }
    EXPECT_EQ(fixed_text([] { StatFunc::ControlFDR({}, 0.05, true); }),
              "Invalid size! StatFunc::ControlFDR");
}

TEST(StatFuncFDR, ControlFDRZouHasNoRejectionValue)
{
    EXPECT_EQ(StatFunc::ControlFDR_Zou({}, 0.05), 0.0);
    EXPECT_EQ(StatFunc::ControlFDR_Zou({0.3, 0.4}, 0.05), 0.05);
    EXPECT_EQ(StatFunc::ControlFDR_Zou({0.7}, 0.05), 0.05);
    EXPECT_DOUBLE_EQ(StatFunc::ControlFDR_Zou({0.3, 0.001, 0.5, 0.2}, 0.05), 0.0125);
    EXPECT_DOUBLE_EQ(StatFunc::ControlFDR_Zou({0.04, 0.001, 0.035, 0.03}, 0.1), 0.025);
}

// Zou's rule as stated, on the whole list: on the ascending copy s of the n
// values, i*q/n for the first i = 1 .. n-1 with s[i-1] <= i*q/n < s[i],
// otherwise q; 0 for an empty list.
double zou_whole_list(std::vector<double> s, double q)
{
    if (s.empty()) return 0.0;
    std::sort(s.begin(), s.end());
    const double n = static_cast<double>(s.size());
    for (std::size_t i = 1; i < s.size(); ++i) {
        const double t = static_cast<double>(i) * q / n;
        if (s[i - 1] <= t && t < s[i]) return t;
    }
    return q;
}

// A scan too large to keep its P values gives the rule only those not above
// the level, with their number in all.
TEST(StatFuncFDR, ControlFDRZouFromThePValuesNotAboveTheLevel)
{
    // Ten P values at q = 0.05, thresholds i * 0.005: rank 1 does not cross
    // (0.004 lies below 0.005), rank 2 does (0.004 <= 0.01 < 0.012).
    const std::vector<double> all = {0.2, 0.012, 0.9, 0.001, 0.5, 0.03, 0.6, 0.004, 0.8, 0.3};
    EXPECT_DOUBLE_EQ(StatFunc::ControlFDR_Zou(all, 0.05), 0.01);
    EXPECT_DOUBLE_EQ(StatFunc::ControlFDR_Zou({0.03, 0.001, 0.012, 0.004}, 10, 0.05), 0.01);
    // The crossing at the last value given: the next one lies above q.
    EXPECT_DOUBLE_EQ(StatFunc::ControlFDR_Zou({0.001}, 10, 0.05), 0.005);
    EXPECT_EQ(StatFunc::ControlFDR_Zou({}, 10, 0.05), 0.05);
    EXPECT_EQ(StatFunc::ControlFDR_Zou({}, 0, 0.05), 0.0);
    EXPECT_EQ(StatFunc::ControlFDR_Zou({0.05, 0.05}, 2, 0.05), 0.05);

    // Lists with values on the thresholds themselves and at q: the same
    // result, bit for bit, as the whole list.
    unsigned long state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ul + 1442695040888963407ul;
        return state >> 33;
    };
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t n = 1 + next() % 40;
        const double q = (trial % 3 == 0) ? 0.05 : 0.2;
        std::vector<double> p, low;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned long kind = next() % 4;
            double v;
            if (kind == 0)
                v = static_cast<double>(1 + next() % n) * q / static_cast<double>(n);
            else if (kind == 1)
                v = q;
            else
                v = static_cast<double>(next() % 1000) / 1000.0 * (kind == 2 ? 2 * q : 1.0);
            p.push_back(v);
            if (v <= q) low.push_back(v);
        }
        ASSERT_EQ(StatFunc::ControlFDR_Zou(low, n, q), StatFunc::ControlFDR_Zou(p, q)) << trial;
        ASSERT_EQ(StatFunc::ControlFDR_Zou(low, n, q), zou_whole_list(p, q)) << trial;
    }

    EXPECT_NE(composed_text([] { StatFunc::ControlFDR_Zou({0.01, 0.06}, 5, 0.05); })
                  .find("but one is 0.06"),
              std::string::npos);
    EXPECT_NE(composed_text([] { StatFunc::ControlFDR_Zou({0.01, 0.02}, 1, 0.05); })
                  .find("Of 1 P values 2"),
              std::string::npos);
}

TEST(StatFuncFDR, RulesRefuseNaNPValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> p = {0.01, nan, 0.3};
    std::vector<double> qv;
    double fdr = 0.0;
    EXPECT_NE(composed_text([&] { StatFunc::ControlFDR(p, 0.05, false); }).find("P value 2 of 3"),
              std::string::npos);
    EXPECT_NE(composed_text([&] { StatFunc::ControlFDR_Zou(p, 0.05); }).find("not a number"),
              std::string::npos);
    EXPECT_NE(composed_text([&] { StatFunc::ControlFDR_Storey(p, qv, 0.05, fdr); })
                  .find("ControlFDR_Storey"),
              std::string::npos);
}

// ------------------------------------------------------------ pi0 and Storey

TEST(StatFuncFDR, CalcuPi0IsTheEstimateAtTheLastLambda)
{
    const std::vector<double> grid = lambda_grid();
    ASSERT_EQ(grid.size(), 19u);
    EXPECT_GT(grid[3], 0.15);
    EXPECT_GT(grid[18], 0.9);

    // All ones: about 10 at the last lambda, capped at 1.
    EXPECT_EQ(StatFunc::CalcuPi0(std::vector<double>(8, 1.0), grid), 1.0);

    // 1000 evenly spread P values below 0.9091: ten lie at or above the
    // last lambda, so pi0 is about 0.1.
    std::vector<double> p;
    for (int i = 0; i < 1000; ++i) p.push_back((i + 0.5) / 1100.0);
    EXPECT_EQ(StatFunc::CalcuPi0(p, grid), 10.0 / (1000.0 * (1.0 - grid[18])));

    // Two of twenty at or above it: pi0 = 2 / (20 (1 - lambda)), about 1.
    std::vector<double> q(18, 0.01);
    q.push_back(0.95);
    q.push_back(0.97);
    q.push_back(0.5);
    EXPECT_DOUBLE_EQ(StatFunc::CalcuPi0(q, grid), 2.0 / (21.0 * (1.0 - grid[18])));
}

// q-values by their definition: the smallest pi0 n s(j)/j over j >= i.
std::vector<double> qvalues_by_definition(const std::vector<double>& s, double pi0)
{
    const double n = static_cast<double>(s.size());
    std::vector<double> q(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        double best = pi0 * s.back();
        for (std::size_t j = i; j + 1 < s.size(); ++j)
            best = std::min(best, pi0 * n * s[j] / static_cast<double>(j + 1));
        q[i] = best;
    }
    return q;
}

TEST(StatFuncFDR, StoreyThresholdAtTheCrossingOfTheLevel)
{
    // 40 P values: eight strong, the rest spread out, three at or above 0.9.
    std::vector<double> p = {0.0001, 0.0004, 0.0009, 0.0016, 0.0025, 0.0036, 0.0049, 0.0064};
    for (int i = 1; i <= 28; ++i) p.push_back(0.03 * i);  // 0.03 .. 0.84
    for (double x : {0.89, 0.93, 0.96, 0.99}) p.push_back(x);
    std::vector<double> shuffled = p;
    std::reverse(shuffled.begin(), shuffled.end());
    std::swap(shuffled[3], shuffled[30]);

    std::vector<double> qv;
    double fdr = -1.0;
    const double alpha = 0.05;
    const double thr = StatFunc::ControlFDR_Storey(shuffled, qv, alpha, fdr);

    EXPECT_EQ(shuffled, p);  // sorted in place
    const double pi0 = 3.0 / (40.0 * (1.0 - lambda_grid()[18]));
    ASSERT_LT(pi0, 1.0);
    const std::vector<double> expected_q = qvalues_by_definition(p, pi0);
    ASSERT_EQ(qv.size(), p.size());
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(qv[i], expected_q[i], 1e-15) << i;

    // The q-values cross 0.05 between ranks 8 and 9: 0.0064 and 0.03.
    ASSERT_LT(qv[7], alpha);
    ASSERT_GT(qv[8], alpha);
    EXPECT_DOUBLE_EQ(thr, (0.0064 + 0.03) / 2.0);
    EXPECT_DOUBLE_EQ(fdr, thr * pi0 * 40.0 / 8.0);
}

TEST(StatFuncFDR, StoreyWhenNothingPasses)
{
    std::vector<double> p = {0.8, 0.6, 0.95, 0.7};
    std::vector<double> qv;
    double fdr = -1.0;
    EXPECT_EQ(StatFunc::ControlFDR_Storey(p, qv, 0.05, fdr), 0.05);  // alpha < s(1)
    EXPECT_EQ(fdr, 0.0);
    EXPECT_EQ(p, (std::vector<double>{0.6, 0.7, 0.8, 0.95}));
    for (double q : qv) EXPECT_GE(q, 0.05);

    // A level above the smallest P value but below every q-value: s(1).
    p = {0.02, 0.9, 0.95, 0.99};
    fdr = -1.0;
    EXPECT_EQ(StatFunc::ControlFDR_Storey(p, qv, 0.05, fdr), 0.02);
    EXPECT_EQ(fdr, 0.0);  // nothing lies strictly below s(1)
}

TEST(StatFuncFDR, StoreyEmptyListLeavesOutputsAlone)
{
    std::vector<double> p;
    std::vector<double> qv = {7.0};
    double fdr = 0.123;
    EXPECT_EQ(StatFunc::ControlFDR_Storey(p, qv, 0.05, fdr), 0.05);
    EXPECT_EQ(fdr, 0.123);
    EXPECT_EQ(qv, std::vector<double>{7.0});
}

TEST(StatFuncFDR, StoreyFallsBackToBenjaminiHochbergWhereItsQValuesCrossNowhere)
{
    // No P value reaches the last lambda, so pi0 is estimated as 0 and so is
    // every q-value; the threshold comes from the q-values with pi0 = 1:
    // sorted 0.001, 0.004, 0.2, 0.5, 0.8 give 0.005, 0.01, 1/3, 0.625, 0.8,
    // which cross 0.05 between ranks 2 and 3.
    std::vector<double> p = {0.5, 0.001, 0.8, 0.004, 0.2};
    std::vector<double> qv;
    double fdr = -1.0;
    double thr = StatFunc::ControlFDR_Storey(p, qv, 0.05, fdr);
    EXPECT_EQ(p, (std::vector<double>{0.001, 0.004, 0.2, 0.5, 0.8}));
    ASSERT_EQ(qv.size(), 5u);
    const std::vector<double> bh = {0.005, 0.01, 1.0 / 3.0, 0.625, 0.8};
    for (std::size_t i = 0; i < bh.size(); ++i) EXPECT_NEAR(qv[i], bh[i], 1e-15) << i;
    EXPECT_DOUBLE_EQ(thr, (0.004 + 0.2) / 2.0);
    EXPECT_DOUBLE_EQ(fdr, thr * 5.0 / 2.0);

    // pi0 above 0 but small: one P value of 200 at 0.95 gives pi0 = 0.05
    // and the largest q-value 0.0475 < 0.05; with pi0 = 1 the q-values
    // cross between the 199 small P values and 0.95, which fails.
    p.clear();
    for (int i = 1; i <= 199; ++i) p.push_back(1e-5 * i);
    p.push_back(0.95);
    thr = StatFunc::ControlFDR_Storey(p, qv, 0.05, fdr);
    EXPECT_DOUBLE_EQ(thr, (199 * 1e-5 + 0.95) / 2.0);
    EXPECT_EQ(std::count_if(p.begin(), p.end(), [&](double v) { return v < thr; }), 199);
    EXPECT_DOUBLE_EQ(qv.back(), 0.95);

    // Where even the Benjamini-Hochberg q-values all lie below the level,
    // every test passes: the threshold lies between the largest P and 1.
    p = {0.003, 0.001, 0.004, 0.002};
    thr = StatFunc::ControlFDR_Storey(p, qv, 0.05, fdr);
    ASSERT_LT(qv.back(), 0.05);
    EXPECT_DOUBLE_EQ(thr, (0.004 + 1.0) / 2.0);
    EXPECT_EQ(std::count_if(p.begin(), p.end(), [&](double v) { return v < thr; }), 4);
}

// ------------------------------------------------------------ spline

TEST(StatFuncSpline, ClampedSplineReproducesACubic)
{
    // The clamped spline with the true end slopes is exact for a cubic.
    auto f = [](double x) { return x * x * x - 2.0 * x + 1.0; };
    auto df = [](double x) { return 3.0 * x * x - 2.0; };
    const std::vector<double> x = {-1.0, -0.2, 0.5, 1.0, 2.5, 3.0};
    std::vector<double> y;
    for (double v : x) y.push_back(f(v));
    std::vector<double> y2(x.size());
    StatFunc::spline(x, y, df(x.front()), df(x.back()), y2);
    for (double t : {-0.9, -0.2, 0.0, 0.7, 1.9, 2.99}) {
        double v;
        StatFunc::splint(x, y, y2, t, v);
        EXPECT_NEAR(v, f(t), 1e-12) << t;
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        double v;
        StatFunc::splint(x, y, y2, x[i], v);
        EXPECT_EQ(v, y[i]) << i;  // exact at a knot
        EXPECT_NEAR(y2[i], 6.0 * x[i], 1e-11) << i;
    }
}

TEST(StatFuncSpline, NaturalSplineOfALineIsTheLine)
{
    const std::vector<double> x = {0.0, 1.0, 3.0, 4.0};
    const std::vector<double> y = {1.0, 3.0, 7.0, 9.0};
    std::vector<double> y2(4);
    StatFunc::spline(x, y, 1e30, 1e30, y2);
    for (double d : y2) EXPECT_NEAR(d, 0.0, 1e-14);
    double v;
    StatFunc::splint(x, y, y2, 2.2, v);
    EXPECT_NEAR(v, 5.4, 1e-14);
}

TEST(StatFuncSpline, BadKnots)
{
    // Below the first knot the bracket is the first two knots, here equal.
    const std::vector<double> x = {1.0, 1.0, 2.0, 3.0};
    const std::vector<double> y = {0.0, 1.0, 1.0, 2.0};
    const std::vector<double> y2(4, 0.0);
    double v;
    EXPECT_EQ(fixed_text([&] { StatFunc::splint(x, y, y2, 0.5, v); }),
              "Bad xa input to routine splint");
    std::vector<double> one(1);
    EXPECT_NE(fixed_text([&] { StatFunc::spline(x, y, 0.0, 0.0, one); }), "");
    std::vector<double> too_many(6);
    EXPECT_NE(fixed_text([&] { StatFunc::spline(x, y, 0.0, 0.0, too_many); }), "");
}

}  // namespace

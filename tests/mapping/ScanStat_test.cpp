#include "mapping/ScanStat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "foundation/StatFunc.h"

namespace {

// Upper tail of F(2, nu) in closed form: (1 + 2F/nu)^(-nu/2).
double log_tail_F2(double nu, double F) { return -(nu / 2.0) * std::log1p(2.0 * F / nu); }

TEST(ScanStatPermu, MeanOfTheMaximaAroundTheQuantile)
{
    // 1000 maxima 1..1000 in shuffled order: alpha 0.05 gives c = 950 and the
    // mean of the values at sorted positions 949 and 950, i.e. 950 and 951.
    std::vector<double> m(1000);
    std::iota(m.begin(), m.end(), 1.0);
    std::mt19937 rng(7);
    std::shuffle(m.begin(), m.end(), rng);
    EXPECT_DOUBLE_EQ(ScanStat::PermuCrtF(m, 1000, 0.05), 950.5);
    EXPECT_TRUE(std::is_sorted(m.begin(), m.end()));

    // The truncation of N (1 - alpha): 100 x 0.99 = 99 -> positions 98, 99.
    std::vector<double> h(100);
    std::iota(h.begin(), h.end(), 0.0);
    EXPECT_DOUBLE_EQ(ScanStat::PermuCrtF(h, 100, 0.01), 98.5);
}

TEST(ScanStatPermu, TooFewPermutationsForTheLevelAreRefused)
{
    struct Case { long N; double alpha; bool ok; };
    const Case cases[] = {{1, 0.05, false}, {2, 0.6, false}, {10, 0.05, true},
                          {100, 1e-8, true}, {5000, 0.2, true}, {3, 0.0, false}};
    for (const Case& c : cases) {
        std::vector<double> m(static_cast<std::size_t>(c.N), 1.0);
        if (c.ok) {
            EXPECT_NO_THROW(ScanStat::PermuCrtF(m, c.N, c.alpha)) << c.N << " " << c.alpha;
        } else {
            try {
                ScanStat::PermuCrtF(m, c.N, c.alpha);
                ADD_FAILURE() << "no error for " << c.N << " " << c.alpha;
            } catch (const std::string& e) {
                EXPECT_NE(e.find("too few"), std::string::npos) << e;
            }
        }
    }
    std::vector<double> wrong(3, 1.0);
    EXPECT_THROW(ScanStat::PermuCrtF(wrong, 100, 0.05), std::string);
}

TEST(ScanStatLogP, MatchesTheClosedFormAlsoWhereThePValueUnderflows)
{
    for (double nu : {10.0, 200.0, 2000.0})
        for (double F : {0.5, 3.0, 40.0, 900.0, 5e4, 1e7}) {
            const double expect = log_tail_F2(nu, F);
            EXPECT_NEAR(ScanStat::LogFProb(2.0, nu, F), expect, 1e-7 * std::fabs(expect) + 1e-12)
                << nu << " " << F;
        }
    EXPECT_EQ(ScanStat::LogFProb(3.0, 50.0, 0.0), 0.0);
}

TEST(ScanStatLogP, TenfoldDropIsDecidedOnLogsWhenThePeakUnderflows)
{
    const double nu = 2000.0;
    // Peak so strong that its P value is 0 in double precision.
    const double Fp = 5e4;
    ASSERT_EQ(StatFunc::F_prob(2.0, nu, Fp), 0.0);
    // log P falls by log(10) when log1p(2F/nu) rises by 2 log(10) / nu.
    const double lp = log_tail_F2(nu, Fp);
    const double F10 = (std::expm1(-(lp + std::log(10.0)) * 2.0 / nu)) * nu / 2.0;
    EXPECT_TRUE(ScanStat::DropExceeds(2.0, nu, F10 * 0.999, Fp, 10.0));
    EXPECT_FALSE(ScanStat::DropExceeds(2.0, nu, F10 * 1.001, Fp, 10.0));
    // A peak whose P value is a normal number is decided on P itself.
    const double Fn = 20.0;
    const double p0 = StatFunc::F_prob(2.0, nu, Fn);
    ASSERT_GT(p0, 0.0);
    EXPECT_EQ(ScanStat::DropExceeds(2.0, nu, 15.0, Fn, 10.0),
              StatFunc::F_prob(2.0, nu, 15.0) > 10.0 * p0);
}

TEST(ScanStatFDR, CriticalFHasTheCriticalPAsItsTail)
{
    // 195 null tests with uniform P values and five strong signals.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    std::vector<double> P(200), F(200);
    for (std::size_t k = 0; k < P.size(); ++k) {
        if (k < 5) {
            F[k] = 30.0 + k;
            P[k] = StatFunc::F_prob(1.0, 98.0, F[k]);
        } else {
            P[k] = 0.01 + 0.99 * U(rng);
            F[k] = StatFunc::F_val(1.0, 98.0, P[k]);
        }
    }
    double crt_P = 0.0, crt_F = 0.0;
    ScanStat::FDRCrtVal(P, F, 0.05, 1.0, 98.0, crt_P, crt_F);
    std::vector<double> copy = P, qv;
    double fdr = 0.0;
    EXPECT_EQ(crt_P, StatFunc::ControlFDR_Storey(copy, qv, 0.05, fdr));
    EXPECT_LT(crt_P, 0.05);
    EXPECT_EQ(crt_F, StatFunc::F_val(1.0, 98.0, crt_P));
    EXPECT_NEAR(StatFunc::F_prob(1.0, 98.0, crt_F), crt_P, 1e-6 * crt_P);
    long passing = 0;
    for (double f : F) passing += f >= crt_F;
    EXPECT_EQ(passing, 5);
}

TEST(ScanStatFDR, TheTestThatSetsTheThresholdPassesIt)
{
    // One test near P = 0.001 among 199 null tests: no q-value reaches the
    // level, so the threshold is that test's own P value.  Its F is one
    // whose tail, inverted back, comes out above it; the test must still
    // pass by its F, and the tests passing by F are those passing by P.
    double lone = 0.0;
    for (double f = 11.0; f < 12.0 && lone == 0.0; f += 0.0137)
        if (StatFunc::F_val(1.0, 98.0, StatFunc::F_prob(1.0, 98.0, f)) > f) lone = f;
    ASSERT_GT(lone, 0.0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    std::vector<double> P(200), F(200);
    for (std::size_t k = 0; k < P.size(); ++k) {
        F[k] = k == 0 ? lone : StatFunc::F_val(1.0, 98.0, 0.01 + 0.99 * U(rng));
        P[k] = StatFunc::F_prob(1.0, 98.0, F[k]);
    }
    double crt_P = 0.0, crt_F = 0.0;
    ScanStat::FDRCrtVal(P, F, 0.05, 1.0, 98.0, crt_P, crt_F);
    ASSERT_EQ(crt_P, P[0]);
    EXPECT_EQ(crt_F, F[0]);
    for (std::size_t k = 0; k < P.size(); ++k) EXPECT_EQ(F[k] >= crt_F, P[k] <= crt_P) << k;
}

TEST(ScanStatFDR, WhenEveryTestPassesEveryFReachesTheCriticalValue)
{
    // Every test highly significant, two of them beyond double precision.
    const std::vector<double> F = {3e5, 2e5, 400.0, 500.0};
    std::vector<double> P;
    for (double f : F) P.push_back(StatFunc::F_prob(1.0, 3000.0, f));
    ASSERT_EQ(P[0], 0.0);
    double crt_P = -1.0, crt_F = 0.0;
    ScanStat::FDRCrtVal(P, F, 0.05, 1.0, 3000.0, crt_P, crt_F);
    for (std::size_t k = 0; k < F.size(); ++k) {
        EXPECT_LE(P[k], crt_P);
        EXPECT_GE(F[k], crt_F);
    }
}

TEST(ScanStatFDR, HugeCriticalValuesAreFoundWithoutTheLongSearch)
{
    // F(1, 2) at p = 1e-12 lies near 1e12: the stepwise search would need
    // 1e10 steps.
    const double F = ScanStat::CrtF(1.0, 2.0, 1e-12);
    EXPECT_NEAR(ScanStat::LogFProb(1.0, 2.0, F), std::log(1e-12), 1e-6);
    // An ordinary one is that of the program's search.
    EXPECT_EQ(ScanStat::CrtF(1.0, 100.0, 0.05), StatFunc::F_val(1.0, 100.0, 0.05));
    EXPECT_THROW(ScanStat::CrtF(0.0, 0.0, 0.05), std::string);
}

TEST(ScanStatTrait, UnmappableTraitsAreRefusedByName)
{
    struct Case { const char* what; std::vector<double> y; long envs; const char* text; };
    const Case cases[] = {
        {"no observation", {}, 1, "at least 4"},
        {"three observations", {1, 2, 3}, 1, "at least 4"},
        {"four, one environment", {1, 2, 3, 4}, 1, nullptr},
        {"five, three environments", {1, 2, 3, 4, 5}, 3, "at least 6"},
        {"six, three environments", {1, 2, 3, 4, 5, 6}, 3, nullptr},
        {"one value throughout", {2.5, 2.5, 2.5, 2.5, 2.5}, 1, "same value"},
    };
    for (const Case& c : cases) {
        const std::size_t n = c.y.size();
        const Matrix X(1, std::vector<double>(n, 1.0));
        const Matrix U = c.envs > 1 ? Matrix(c.envs, std::vector<double>(n, 0.0)) : Matrix();
        if (c.text == nullptr) {
            EXPECT_NO_THROW(ScanStat::CheckTrait("yield", c.y, X, U)) << c.what;
            continue;
        }
        try {
            ScanStat::CheckTrait("yield", c.y, X, U);
            ADD_FAILURE() << "no error: " << c.what;
        } catch (const std::string& e) {
            EXPECT_NE(e.find("\"yield\""), std::string::npos) << e;
            EXPECT_NE(e.find(c.text), std::string::npos) << e;
        }
    }
}

}  // namespace

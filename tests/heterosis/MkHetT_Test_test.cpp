// The marker t tests of heterosis: the contrast t and its P against an
// independent computation, the guards, the refusal of populations without
// three genotype classes, the neighbourhoods, the peak filters on hand-made
// tables, the scans against a plain full-table computation, and the golden
// result file of a small F2.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StatFunc.h"
#include "heterosis/HetFixture.h"
#include "heterosis/MkHetT_Test.h"
#include "mapping/SimPopu.h"
#include "population/data.h"
#include "population/data_creator.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// A population of genotype rows (one string of codes A, H, B, . per
// individual, one character per marker) and one trait "y", loaded through
// the population factory; groups: the marker count of each linkage group,
// the markers 10 cM apart.
struct HandPopu {
    std::unique_ptr<data> popu;

    HandPopu(const std::vector<long>& groups, const std::vector<std::string>& genotypes,
             const std::vector<double>& y, const std::string& type = "F2")
    {
        hetfix::Map map;
        for (long g : groups) {
            map.emplace_back(static_cast<std::size_t>(g), 10.0);
            map.back()[0] = 0.0;
        }
        popu = hetfix::load(map, type, genotypes, {"y"}, {y}, "hand");
    }
};

// Two-sided P of Student's t for an integer number of degrees of freedom by
// the finite series of the t distribution function (Abramowitz and Stegun
// 26.7.3 and 26.7.4), independent of the incomplete beta function.
double t_two_sided(double t, int df)
{
    const double theta = std::atan(std::fabs(t) / std::sqrt(static_cast<double>(df)));
    const double c2 = std::cos(theta) * std::cos(theta);
    long double A;
    if (df % 2 == 1) {
        long double sum = 0.0, term = std::cos(theta);
        if (df > 1) {
            sum = term;
            for (int k = 3; k <= df - 2; k += 2) {
                term *= c2 * (k - 1) / k;
                sum += term;
            }
        }
        A = 2.0L / M_PI * (theta + std::sin(theta) * sum);
    } else {
        long double sum = 1.0, term = 1.0;
        for (int k = 2; k <= df - 2; k += 2) {
            term *= c2 * (k - 1) / k;
            sum += term;
        }
        A = std::sin(theta) * sum;
    }
    return static_cast<double>(1.0L - A);
}

// The contrast of three lists of class members, computed plainly.
struct Expect {
    double t, df;
};
Expect contrast(const std::vector<std::vector<double>>& cls)
{
    long double mean[3], ss = 0.0L, n[3];
    for (int c = 0; c < 3; ++c) {
        long double s = 0.0L;
        for (double v : cls[c]) s += v;
        n[c] = cls[c].size();
        mean[c] = s / n[c];
        for (double v : cls[c]) ss += (v - mean[c]) * (v - mean[c]);
    }
    const long double df = n[0] + n[1] + n[2] - 3;
    const long double se = std::sqrt((1 / n[1] + 0.25L / n[0] + 0.25L / n[2]) * ss / df);
    return {static_cast<double>((mean[1] - 0.5L * mean[0] - 0.5L * mean[2]) / se),
            static_cast<double>(df)};
}

// The single-marker, pair or triple test of trait 0, by the number of markers.
void run_test(const MkHetT_Test& test, const std::vector<long>& mk, double& t, double& p)
{
    if (mk.size() == 1)
        EXPECT_EQ(test.CalcuT_Mk(0, mk[0], t, p), p);
    else if (mk.size() == 2)
        test.CalcuT_Mk_2(0, mk[0], mk[1], t, p);
    else
        test.CalcuT_Mk_3(0, mk[0], mk[1], mk[2], t, p);
}

class HetT : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

// Twelve individuals on one group of three markers.  Marker 1 splits them
// 3 / 5 / 4 (P1P1 / F1 / P2P2); markers 2 and 3 agree with marker 1 on the
// individuals of the joint classes listed below.
const std::vector<std::string> kTwelve = {
    "AAA", "AAA", "AAA",                 // P1P1 at all three
    "HHH", "HHH", "HHH", "HHB", "HBH",   // F1: three at all three, one more at 1-2, one at 1-3
    "BBB", "BBB", "BBB", "BAB",          // P2P2: three at all three, one more at 1-3
};
const std::vector<double> kTwelveY = {1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5};

TEST_F(HetT, ContrastAndPAgainstAnIndependentComputation)
{
    HandPopu h({3}, kTwelve, kTwelveY);
    MkHetT_Test test(h.popu.get());
    test.Init();
    struct Case {
        const char* what;
        std::vector<long> markers;
        std::vector<std::vector<double>> classes;   // the members' values
    };
    const Case cases[] = {
        {"marker 1", {0}, {{1, 2, 3}, {4, 5, 6, 7, 8}, {2, 3, 4, 5}}},
        {"markers 1 and 2", {0, 1}, {{1, 2, 3}, {4, 5, 6, 7}, {2, 3, 4}}},
        {"markers 1 and 3", {0, 2}, {{1, 2, 3}, {4, 5, 6, 8}, {2, 3, 4, 5}}},
        {"markers 1, 2 and 3", {0, 1, 2}, {{1, 2, 3}, {4, 5, 6}, {2, 3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Expect e = contrast(c.classes);
        double t = 0, p = 0;
        run_test(test, c.markers, t, p);
        EXPECT_NEAR(t, e.t, 1e-12 * std::fabs(e.t));
        const double expect_p = t_two_sided(e.t, static_cast<int>(e.df));
        EXPECT_NEAR(p, expect_p, 1e-8 * expect_p);
    }
    // Marker 1 by hand: means 2, 6, 3.5; SS 2 + 10 + 5 on 9 df; contrast
    // 6 - 1 - 1.75 = 3.25 over sqrt((1/5 + 1/12 + 1/16) * 17/9).
    double t, p;
    test.CalcuT_Mk(0, 0, t, p);
    EXPECT_NEAR(t, 3.25 / std::sqrt((0.2 + 1.0 / 12 + 1.0 / 16) * 17.0 / 9.0), 1e-13);
}

// A test whose statistic is undefined reports t 0 and P 1; a single marker
// with small but present classes is still tested.
TEST_F(HetT, GuardCases)
{
    struct Case {
        const char* what;
        std::vector<std::string> genotypes;
        std::vector<double> y;
        std::vector<long> markers;
        bool guarded;
    };
    const Case cases[] = {
        {"a single marker with a class of 2 is tested",
         {"AAA", "AAA", "HHH", "HHH", "HHH", "BBB", "BBB", "BBB"},
         {1, 2, 5, 6, 8, 2, 3, 5},
         {0},
         false},
        {"a joint class of 2 of a pair",
         {"AAA", "AAA", "AHA", "HHH", "HHH", "HHH", "BBB", "BBB", "BBB"},
         {1, 2, 3, 5, 6, 8, 2, 3, 5},
         {0, 1},
         true},
        {"a joint class of 2 of a triple",
         {"AAA", "AAA", "AAH", "HHH", "HHH", "HHH", "BBB", "BBB", "BBB"},
         {1, 2, 3, 5, 6, 8, 2, 3, 5},
         {0, 1, 2},
         true},
        {"a pooled variance of 0 at a single marker",
         {"AAA", "AAA", "HHH", "HHH", "BBB", "BBB"},
         {2, 2, 7, 7, 4, 4},
         {0},
         true},
        {"a pooled variance of 0 at a pair",
         {"AAA", "AAA", "AAA", "HHH", "HHH", "HHH", "BBB", "BBB", "BBB"},
         {2, 2, 2, 7, 7, 7, 4, 4, 4},
         {0, 1},
         true},
        {"a pooled variance of 0 at a triple",
         {"AAA", "AAA", "AAA", "HHH", "HHH", "HHH", "BBB", "BBB", "BBB"},
         {2, 2, 2, 7, 7, 7, 4, 4, 4},
         {0, 1, 2},
         true},
        {"a pooled variance of 0 in values that decimals do not hold exactly",
         {"AAA", "AAA", "AAA", "HHH", "HHH", "HHH", "HHH", "BBB", "BBB", "BBB"},
         {1000.1, 1000.1, 1000.1, 1001.7, 1001.7, 1001.7, 1001.7, 999.3, 999.3, 999.3},
         {0},
         true},
        {"an empty class at a single marker",
         {"AAA", "AAB", "HHH", "HHH", "HHB", "HBB"},
         {1, 2, 5, 6, 8, 3},
         {0},
         true},
        {"one individual per class leaves no degree of freedom",
         {"AAA", "HHH", "BBB"},
         {1, 5, 2},
         {0},
         true},
        {"a map of two markers has no triple",
         {"AA", "AA", "HH", "HH", "HH", "BB", "BB", "BB"},
         {1, 2, 5, 6, 8, 2, 3, 5},
         {0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandPopu h({static_cast<long>(c.genotypes[0].size())}, c.genotypes, c.y);
        MkHetT_Test test(h.popu.get());
        test.Init();
        double t = -9, p = -9;
        run_test(test, c.markers, t, p);
        if (c.guarded) {
            EXPECT_EQ(t, 0.0);
            EXPECT_EQ(p, 1.0);
        } else {
            EXPECT_TRUE(std::isfinite(t) && t != 0.0) << t;
            EXPECT_TRUE(p > 0.0 && p < 1.0) << p;
        }
        // The whole analysis writes numbers only.
        test.OneLocusHet();
        test.TwoLocusHet();
        test.ThreeLocusHet();
        std::ostringstream out;
        test.Output(out);
        EXPECT_EQ(out.str().find("nan"), std::string::npos);
        EXPECT_EQ(out.str().find("inf"), std::string::npos);
        EXPECT_EQ(out.str().find("-0\t"), std::string::npos);
    }
}

// Classes almost without spread within them give a P below the range of
// doubles (t_prob returns 0): its -log10 comes from the logarithm of the
// tail, checked against the leading term of the tail, 2 c df^((df-1)/2)
// |t|^-df (c the density's constant; exact far below the tolerance here), in
// the tables, the written triple and the result file, which shows no inf.
TEST_F(HetT, PBelowTheRangeOfDoubles)
{
    // 15 individuals per class at five identical markers: every single
    // marker, pair and triple has the same classes, on 42 df.
    std::vector<std::string> genotypes;
    std::vector<double> y;
    std::vector<std::vector<double>> classes(3);
    const double level[3] = {10.0, 30.0, 12.0};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 15; ++i) {
            genotypes.push_back(std::string(5, "AHB"[c]));
            y.push_back(level[c] + 1e-8 * (i - 7));
            classes[c].push_back(y.back());
        }
    HandPopu h({5}, genotypes, y);
    MkHetT_Test test(h.popu.get());
    test.Implement();
    const Expect e = contrast(classes);
    ASSERT_EQ(e.df, 42.0);
    const double df = e.df;
    const double expect = -((std::log(2.0) + std::lgamma((df + 1) / 2) - std::lgamma(df / 2) -
                             0.5 * std::log(df * M_PI)) / std::log(10.0) +
                            (df - 1) / 2 * std::log10(df) - df * std::log10(std::fabs(e.t)));
    ASSERT_GT(expect, 340.0);
    EXPECT_EQ(test.p_1()[0][0], 0.0);
    EXPECT_NEAR(test.log_p_1()[0][0], expect, 1e-5);
    EXPECT_NEAR(test.log_p_2()[0][0][2], expect, 1e-5);
    double t, p, log_p = 0;
    test.CalcuT_Mk_3(0, 0, 2, 4, t, p, &log_p);
    EXPECT_NEAR(log_p, expect, 1e-5);
    EXPECT_EQ(test.triple()[0], (std::vector<std::vector<long>>{{0}, {2}, {4}}));
    std::ostringstream out;
    test.Output(out);
    EXPECT_EQ(out.str().find("inf"), std::string::npos);
    std::ostringstream row;
    row << "1\tm1\t3\tm3\t5\tm5\t" << t << "\t0\t" << log_p << "\n";
    EXPECT_NE(out.str().find(row.str()), std::string::npos) << out.str();
}

TEST_F(HetT, PopulationsWithoutThreeGenotypeClassesAndHugeValuesAreRefused)
{
    // Codes the kinds can read: no heterozygote for DH and RI lines, no
    // second homozygote for B1, no first for B2, the history B1B1 neither.
    const struct {
        const char* type;
        const char* row;
    } cases[] = {{"DH", "AB"}, {"RI", "AB"}, {"B1", "AH"}, {"B2", "BH"}, {"B1B1", "AH"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        HandPopu h({2}, {c.row, c.row, c.row}, {1, 2, 3}, c.type);
        MkHetT_Test test(h.popu.get());
        try {
            test.Init();
            ADD_FAILURE() << "accepted";
        } catch (const std::string& e) {
            EXPECT_NE(e.find(std::string("\"") + c.type + "\""), std::string::npos) << e;
        }
    }
    // Values whose squares would overflow the sums.
    HandPopu huge({2}, {"AB", "HH", "BA"}, {1, 2e200, 3}, "F2");
    MkHetT_Test too_large(huge.popu.get());
    try {
        too_large.Init();
        ADD_FAILURE() << "accepted";
    } catch (const std::string& e) {
        EXPECT_EQ(e, "The heterosis t test takes trait values of at most 1e+150 in size, but the "
                     "value of observation 2 of the trait \"y\" is 2e+200!");
    }
    HandPopu f2({2}, {"AB", "HH", "BA"}, {1, 2, 3}, "F2");
    MkHetT_Test test(f2.popu.get());
    EXPECT_NO_THROW(test.Init());
    MkHetT_Test empty;
    EXPECT_ANY_THROW(empty.Init());
}

// Up to three markers on each side, never beyond the ends of the group.
TEST_F(HetT, NeighbourhoodsStayInTheirGroup)
{
    HandPopu h({2, 8, 3}, {std::string(13, 'H'), std::string(13, 'A'), std::string(13, 'B')},
               {1, 2, 3});
    MkHetT_Test test(h.popu.get());
    test.Init();
    const MkHetT_Test::Neighbourhoods expect = {
        {0, 1}, {0, 1},                                                       // group of 2
        {2, 5}, {2, 6}, {2, 7}, {2, 8}, {3, 9}, {4, 9}, {5, 9}, {6, 9},       // group of 8
        {10, 12}, {10, 12}, {10, 12}};                                        // group of 3
    EXPECT_EQ(test.W(), expect);
}

// W of a map of groups given by their marker counts.
MkHetT_Test::Neighbourhoods groups_W(const std::vector<long>& groups)
{
    MkHetT_Test::Neighbourhoods W;
    long first = 0;
    for (long g : groups) {
        for (long m = first; m < first + g; ++m)
            W.push_back({std::max(first, m - 3), std::min(first + g - 1, m + 3)});
        first += g;
    }
    return W;
}

TEST_F(HetT, SingleMarkerFilterOnAHandMadeTable)
{
    // Groups of 6 and 4 markers; the cut is 2.
    const MkHetT_Test::Neighbourhoods W = groups_W({6, 4});
    const std::vector<double> log_p = {
        5.0, 5.0, 1.0, 0.0, 3.0, 6.0,   // 0 and 1 equal: both peaks; 4 lies next to 5
        9.0, 2.5, 2.5, 2.0};            // 6 begins its group: 5 stays a peak
    EXPECT_EQ(MkHetT_Test::MkPeaks(log_p, W, 2.0), (std::vector<long>{0, 1, 5, 6}));
    // A value equal to the cut passes.
    EXPECT_EQ(MkHetT_Test::MkPeaks(log_p, W, 9.0), (std::vector<long>{6}));
    // A greater value four markers away does not suppress.
    const std::vector<double> far = {3.0, 0.0, 0.0, 0.0, 4.0, 0.0, 1, 1, 1, 1};
    EXPECT_EQ(MkHetT_Test::MkPeaks(far, W, 2.0), (std::vector<long>{0, 4}));
}

TEST_F(HetT, PairFilterOnAHandMadeTable)
{
    // Groups of 14 and 3 markers (14 .. 16); cut 2.
    const MkHetT_Test::Neighbourhoods W = groups_W({14, 3});
    const long m = 17;
    MkHetT_Test::Table log_p(m, std::vector<double>(m, 0.0));
    auto at = [&](long j, long k) -> double& { return log_p[j][k]; };
    at(0, 5) = 4.0;     // a peak
    at(1, 6) = 4.0;     // its equal neighbour: also a peak
    at(0, 1) = 9.0;     // consecutive markers: never retained, but it
    at(2, 4) = 3.0;     // suppresses this neighbour (0 in W(2), 1 in W(4))
    at(4, 11) = 2.0;    // at the cut
    at(10, 13) = 8.0;   // 13 ends the first group, so it is no
    at(10, 14) = 6.0;   // neighbour of this pair: W(14) = 14 .. 16
    at(11, 15) = 5.0;   // suppressed by (10, 14)
    at(14, 16) = 3.0;   // a pair within the second group
    std::vector<std::vector<long>> pairs(2);
    MkHetT_Test::PairPeaks(log_p, W, 2.0, pairs);
    EXPECT_EQ(pairs[0], (std::vector<long>{0, 1, 4, 10, 10, 14}));
    EXPECT_EQ(pairs[1], (std::vector<long>{5, 6, 11, 13, 14, 16}));
}

TEST_F(HetT, TripleFilterOnAHandMadeTable)
{
    // Groups of 14 and 9 markers (14 .. 22); cut 2.
    const MkHetT_Test::Neighbourhoods W = groups_W({14, 9});
    const long m = 23;
    std::vector<double> cube(m * m * m, 0.0);
    auto at = [&](long i, long j, long k) -> double& { return cube[(i * m + j) * m + k]; };
    at(0, 2, 4) = 5.0;     // a peak
    at(1, 3, 5) = 5.0;     // its equal neighbour: also a peak
    at(0, 6, 12) = 2.0;    // at the cut
    at(8, 10, 13) = 7.0;   // 13 ends the first group, so it is no
    at(8, 10, 14) = 3.0;   // neighbour of this triple: W(14) = 14 .. 17
    at(15, 16, 20) = 8.0;  // consecutive markers: never retained, but it
    at(17, 19, 21) = 4.0;  // suppresses this neighbour
    at(0, 2, 20) = 1.9;    // below the cut
    long calls = 0;
    auto fill = [&](long i, std::vector<double>& row) {
        EXPECT_EQ(i, calls++);
        for (long j = i + 1; j < m; ++j)
            for (long k = j + 1; k < m; ++k) row[j * m + k] = at(i, j, k);
    };
    std::vector<std::vector<long>> triples(3);
    std::vector<double> log_p;
    MkHetT_Test::TriplePeaks(m, W, 2.0, fill, triples, log_p);
    EXPECT_EQ(calls, m - 2);
    EXPECT_EQ(triples[0], (std::vector<long>{0, 0, 1, 8, 8}));
    EXPECT_EQ(triples[1], (std::vector<long>{2, 6, 3, 10, 10}));
    EXPECT_EQ(triples[2], (std::vector<long>{4, 12, 5, 13, 14}));
    EXPECT_EQ(log_p, (std::vector<double>{5.0, 2.0, 5.0, 7.0, 3.0}));
}

// The selections of every scan are those of the full tables filtered as
// written: every triple computed by CalcuT_Mk_3, its P kept in full, the
// false-discovery rule on the whole list, the filter over full tables.
TEST_F(HetT, ScansEqualTheFullTables)
{
    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = {std::vector<double>(13, 5.0), std::vector<double>(11, 6.0),
              std::vector<double>(1, 15.0)};
    s.n = 150;
    s.seed = 97;
    s.missing = 0.05;
    s.qtl = {{0, 10.0, 0.2, 1.5}, {0, 55.0, 0.0, -1.5}, {1, 30.0, 0.5, 1.5}};
    simpopu::Files f;
    std::unique_ptr<data> popu(simpopu::load(s, f));

    // The third level is the P of a triple of the second selection: it lies
    // at the cut, which it passes.
    std::vector<double> levels = {0.05, 0.2};
    for (std::size_t run = 0; run < levels.size(); ++run) {
        const double level = levels[run];
        SCOPED_TRACE(level);
        g_SL_mk = level;
        MkHetT_Test test(popu.get());
        test.Init();
        test.OneLocusHet();
        test.TwoLocusHet();
        test.ThreeLocusHet();
        const long m = test.mk_num();
        ASSERT_EQ(m, 28);
        const MkHetT_Test::Neighbourhoods& W = test.W();
        const double level_cut = -std::log10(level);

        // Single markers and pairs: the tables against the tests.
        std::vector<double> p1;
        for (long j = 0; j < m; ++j) {
            double t, p;
            test.CalcuT_Mk(0, j, t, p);
            EXPECT_EQ(test.t_1()[0][j], t);
            EXPECT_EQ(test.p_1()[0][j], p);
            p1.push_back(p);
        }
        EXPECT_EQ(test.crit_p_1()[0], StatFunc::ControlFDR_Zou(p1, level));
        std::vector<double> p2;
        for (long j = 0; j < m; ++j)
            for (long k = j + 1; k < m; ++k) {
                double t, p;
                test.CalcuT_Mk_2(0, j, k, t, p);
                EXPECT_EQ(test.p_2()[0][j][k], p);
                EXPECT_EQ(test.t_2()[0][j][k], t);
                p2.push_back(p);
            }
        EXPECT_EQ(test.crit_p_2()[0], StatFunc::ControlFDR_Zou(p2, level));

        // Triples: the full table and the plain filter.
        std::vector<double> cube(m * m * m, 0.0), p3;
        auto at = [&](long i, long j, long k) -> double& { return cube[(i * m + j) * m + k]; };
        for (long i = 0; i < m; ++i)
            for (long j = i + 1; j < m; ++j)
                for (long k = j + 1; k < m; ++k) {
                    double t, p;
                    test.CalcuT_Mk_3(0, i, j, k, t, p);
                    at(i, j, k) = 0.0 - std::log10(p);
                    p3.push_back(p);
                }
        const double crit = StatFunc::ControlFDR_Zou(p3, level);
        EXPECT_EQ(test.crit_p_3()[0], crit);
        for (bool fdr : {false, true}) {
            const double cut = fdr ? -std::log10(crit) : level_cut;
            std::vector<std::vector<long>> expect(3);
            for (long i = 0; i < m; ++i)
                for (long j = i + 1; j < m; ++j)
                    for (long k = j + 1; k < m; ++k) {
                        const double v = at(i, j, k);
                        if (v < cut) continue;
                        bool peak = true;
                        for (long a = W[i][0]; a <= W[i][1]; ++a)
                            for (long b = W[j][0]; b <= W[j][1]; ++b)
                                for (long c = W[k][0]; c <= W[k][1]; ++c)
                                    if (a < b && b < c && !(a == i && b == j && c == k) &&
                                        at(a, b, c) > v)
                                        peak = false;
                        if (peak && j - i >= 2 && k - j >= 2) {
                            expect[0].push_back(i);
                            expect[1].push_back(j);
                            expect[2].push_back(k);
                        }
                    }
            EXPECT_EQ(fdr ? test.triple_FDR()[0] : test.triple()[0], expect) << "FDR " << fdr;
            EXPECT_FALSE(expect[0].empty()) << "FDR " << fdr;
        }
        // The false-discovery rule crosses, so its selection is the smaller.
        EXPECT_LT(test.triple_FDR()[0][0].size(), test.triple()[0][0].size());
        if (run == 1) {
            const auto& sel = test.triple()[0];
            double weakest = 0.0;
            for (std::size_t r = 0; r < sel[0].size(); ++r) {
                double t, p;
                test.CalcuT_Mk_3(0, sel[0][r], sel[1][r], sel[2][r], t, p);
                weakest = std::max(weakest, p);
            }
            levels.push_back(weakest);
        }
    }
}

TEST_F(HetT, GoldenResultFileOfASmallF2)
{
    const std::string dir = TESSELLAN_TEST_DATA;
    std::unique_ptr<data> popu(
        data_creator::malloc_data(0, dir + "/golden_f2.map", dir + "/golden_f2.txt"));
    MkHetT_Test test(popu.get());
    test.Implement();
    std::ostringstream out;
    test.Output(out);
    const std::string golden = slurp(dir + "/golden_f2_het_t.txt");
    if (golden != out.str()) {
        std::ofstream(::testing::TempDir() + "golden_f2_het_t.actual.txt") << out.str();
        ADD_FAILURE() << "the result differs from tests/data/golden_f2_het_t.txt; it was written "
                         "to "
                      << ::testing::TempDir() << "golden_f2_het_t.actual.txt";
    }
}

TEST_F(HetT, ResultFileAppearsOnlyWhenWritten)
{
    HandPopu h({3}, kTwelve, kTwelveY);
    MkHetT_Test test(h.popu.get());
    test.Implement();
    const std::string name = ::testing::TempDir() + "het_t.txt";
    test.Output(name);
    std::ostringstream expect;
    test.Output(expect);
    EXPECT_EQ(slurp(name), expect.str());

    // An object that has not run to its end has nothing to report.
    MkHetT_Test part(h.popu.get());
    part.Init();
    part.OneLocusHet();
    std::ostringstream os;
    EXPECT_THROW(part.Output(os), const char*);
    const std::string none = ::testing::TempDir() + "het_t_none.txt";
    EXPECT_THROW(part.Output(none), const char*);
    EXPECT_FALSE(std::ifstream(none).good());

    const std::string bad = ::testing::TempDir() + "no_such_dir/het_t.txt";
    try {
        test.Output(bad);
        ADD_FAILURE() << "no error";
    } catch (const std::string& e) {
        EXPECT_EQ(e, "Can not open the file \"" + bad + "\" for output!\n");
    }
}

}  // namespace

// The marker F test of heterosis on hand-made maps and tables: windows, peak
// filters, support intervals, q-value look-up, the permutation critical P,
// the refusals and the layout of the result file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StatFunc.h"
#include "heterosis/HetFixture.h"
#include "heterosis/HetTest.h"
#include "heterosis/MkHetF_Test.h"
#include "heterosis/PermuMinP.h"
#include "mapping/SimPopu.h"

namespace {

double mlog(double p) { return 0.0 - std::log10(p); }

// Three groups: markers at 0, 5, 10, 20, 22 cM; at 0 and 30 cM; at 0, 10 and
// 20 cM (serial numbers 1-5, 6-7, 8-10).
const hetfix::Map kMap = {{0, 5, 5, 10, 2}, {0, 30}, {0, 10, 10}};

class HandMade : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_flt_wnd = 10.0;
        g_test_wnd = 5.0;
        g_drop_off = 10;
        g_SL_mk = 0.05;
        const auto g = hetfix::simulate_F2(kMap, 30, 7);
        std::vector<double> y;
        for (std::size_t i = 0; i < g.size(); ++i) y.push_back(static_cast<double>(i % 7));
        popu = hetfix::load(kMap, "F2", hetfix::codes_of(g), {"y"}, {y});
        test.reset(new MkHetF_Test(popu.get()));
        test->Init(0);
    }
    // Gives the test one trait and the number of markers of the map, with
    // every table the steps below need.
    SettingsSnapshot settings;
    std::unique_ptr<data> popu;
    std::unique_ptr<MkHetF_Test> test;
};

TEST_F(HandMade, WindowsEndAtTheNearestMarkerBeyondTheWidthOrAtTheGroupEnd)
{
    // Width 10 (filter): a marker at exactly 10 cM lies inside, the nearest
    // one beyond is the bound; no window leaves its group.
    const std::vector<std::vector<long>> flt = {{0, 3}, {0, 3}, {0, 4}, {1, 4}, {2, 4},
                                                {5, 6}, {5, 6}, {7, 9}, {7, 9}, {7, 9}};
    // Width 5 (test window).
    const std::vector<std::vector<long>> tst = {{0, 2}, {0, 3}, {0, 3}, {2, 4}, {2, 4},
                                                {5, 6}, {5, 6}, {7, 8}, {7, 9}, {8, 9}};
    EXPECT_EQ(test->_flt_wnd, flt);
    EXPECT_EQ(test->_test_wnd, tst);
}

TEST_F(HandMade, PeakFilterKeepsEqualNeighboursAndComparesTheBoundMarkers)
{
    std::vector<std::vector<double>> table = {
        {3.0, 3.0, 1.0, 2.5, 9.0, mlog(0.01), 0.1, 5.0, 4.0, 6.0}};
    std::vector<std::vector<long>> sel;
    test->FltMk(sel, table, {0.01});
    // 0 and 1 are equal peaks (marker 4 at 22 cM is beyond their windows);
    // 3 is suppressed by marker 1, the bound of its window 15 cM away; 5
    // lies exactly on the cut; 9 is the largest of its group.
    EXPECT_EQ(sel, (std::vector<std::vector<long>>{{0, 1, 4, 5, 9}}));

    // No peak: an empty list, and the stepwise selection leaves it so.
    test->FltMk(sel, {std::vector<double>(10, 0.5)}, {0.01});
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_TRUE(sel[0].empty());
    test->SlctMdl_Mk(sel);
    EXPECT_TRUE(sel[0].empty());
}

TEST_F(HandMade, PairFilterDropsNeighboursOfOneGroupOnly)
{
    MkHetF_Test::PairTable v(10, std::vector<double>(10, 0.0));
    v[0][1] = 10.0;   // neighbours on group 1: never a pair, but still a larger value
    v[0][3] = 3.0;    // on the cut, suppressed by (0, 1)
    v[2][7] = 5.0;
    v[3][7] = 4.0;    // suppressed by (2, 7)
    v[4][5] = 8.0;    // last marker of group 1 and first of group 2: unlinked
    v[7][8] = 7.0;    // neighbours on group 3
    v[6][8] = 6.0;    // equal pairs in each other's windows: both kept
    v[6][9] = 6.0;
    test->_log_p_pair = {v};
    std::vector<MkHetF_Test::PairList> pairs;
    test->FltMk_2(pairs, {0.001});
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0][0], (std::vector<long>{2, 4, 6, 6}));
    EXPECT_EQ(pairs[0][1], (std::vector<long>{7, 5, 8, 9}));
}

TEST_F(HandMade, SupportIntervalsAndQValuesOfReportedMarkers)
{
    test->_p_2 = {{1e-5, 5e-5, 2e-4, 1e-6, 2e-6, 0.3, 0.4, 0.01, 1e-3, 0.005}};
    test->_mk_2 = {{0, 3, 8}};
    // The sorted list holds 1e-5 twice (the first position counts) and
    // lacks 1e-3 (q-value 0).
    test->_sort_p_2 = {{1e-6, 2e-6, 1e-5, 1e-5, 5e-5, 2e-4, 0.005, 0.01, 0.3, 0.4}};
    test->_q_2 = {{0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.1}};
    test->CalcuCI();
    // Marker 1 starts its group (left bound itself) and stops at 2e-4 >
    // 10 x 1e-5; marker 4 stops at marker 3 on the left and reaches the
    // group end; marker 9 reaches both ends (0.01 is not above 10 x 1e-3).
    EXPECT_EQ(test->_mk_CI[0][0], (std::vector<long>{0, 2, 7}));
    EXPECT_EQ(test->_mk_CI[0][1], (std::vector<long>{2, 4, 9}));
    EXPECT_EQ(test->_mk_q[0], (std::vector<double>{0.03, 0.01, 0.0}));

    // With permutations there are no q-values.
    test->_permu_num = 20;
    test->CalcuCI();
    EXPECT_EQ(test->_mk_q[0], (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(test->_mk_CI[0][1], (std::vector<long>{2, 4, 9}));
}

TEST_F(HandMade, PairSupportIntervalsStopAtThePartnerMarker)
{
    MkHetF_Test::PairTable p(10, std::vector<double>(10, 0.0));
    for (long j = 0; j < 10; ++j)
        for (long k = j + 1; k < 10; ++k) p[j][k] = 1e-3;
    p[3][8] = 0.5;   // stops the first marker of (2, 8) on its way right
    test->_p_pair = {p};
    test->_pair = {{{0, 2}, {3, 8}}};
    test->_pair_p_list = {{1e-3, 1e-3, 0.5}};
    test->_pair_q_list = {{0.2, 0.3, 0.9}};
    test->CalcuEpiCI();
    // Pair (1, 4) of group 1: each walk ends at the other marker of the
    // pair instead of running on past it to the group end.
    // Pair (3, 9) across groups: group ends, and marker 4 with 0.5 > 10 x 1e-3.
    EXPECT_EQ(test->_pair_CI[0][0], (std::vector<long>{0, 0}));
    EXPECT_EQ(test->_pair_CI[0][1], (std::vector<long>{3, 3}));
    EXPECT_EQ(test->_pair_CI[0][2], (std::vector<long>{0, 7}));
    EXPECT_EQ(test->_pair_CI[0][3], (std::vector<long>{4, 9}));
    EXPECT_EQ(test->_pair_q[0], (std::vector<double>{0.2, 0.2}));
}

TEST(PermuCritP, MeanOfTheKthAndNextSmallestMinimum)
{
    // 1000 minima 1/1000 .. 1000/1000 in reverse: the 50th and 51st
    // smallest are 0.050 and 0.051.
    std::vector<double> m;
    for (int i = 1000; i >= 1; --i) m.push_back(i / 1000.0);
    EXPECT_DOUBLE_EQ(PermuMinP::CritP(m, 0.05), (0.050 + 0.051) / 2);

    struct Case { std::vector<double> min_p; double alpha; double crit; };
    const Case cases[] = {
        {{0.4, 0.2, 0.3, 0.1, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0,
          1.0, 1.0, 1.0},
         0.05, 0.15},                                   // 20 at 0.05: k = 1
        {{0.3, 0.01, 0.02, 0.2, 0.1}, 0.2, 0.015},      // 5 at 0.2: k = 1
        {{0.3, 0.01, 0.02, 0.2, 0.1, 0.5, 0.6, 0.7, 0.8, 0.9}, 0.2, 0.06},   // k = 2
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(PermuMinP::CritP(c.min_p, c.alpha), c.crit);

    // Too few permutations for the level: refused, naming count and level.
    try {
        PermuMinP::CritP(std::vector<double>(19, 0.5), 0.05);
        FAIL() << "19 permutations at 0.05 were accepted";
    } catch (const std::string& e) {
        EXPECT_NE(e.find("19 permutation(s) are too few for the marker level 0.05"),
                  std::string::npos) << e;
    }
}

TEST(PermuMinP, SmallestPOfEveryPermutationFromTheLargestF)
{
    // Two tests with the degrees of freedom (2, 50), one with (1, 50), and
    // a degenerate one: per permutation the smallest of the P values.
    PermuMinP m(3);
    const double a[] = {1.0, 5.0, 0.0}, b[] = {3.0, 2.0, 0.0}, c[] = {6.0, 0.5, 0.0},
                 z[] = {100.0, 100.0, 100.0};
    m.Add(a, 2, 50);
    m.Add(b, 2, 50);
    m.Add(c, 1, 50);
    m.Add(z, 0, 50);
    std::vector<double> min_p(3, 1.0);
    m.LowerMinP(min_p);
    using StatFunc::F_prob;
    EXPECT_EQ(min_p[0], std::min(F_prob(2, 50, 3.0), F_prob(1, 50, 6.0)));
    EXPECT_EQ(min_p[1], std::min(F_prob(2, 50, 5.0), F_prob(1, 50, 0.5)));
    EXPECT_EQ(min_p[2], 1.0);
}

TEST(Refusals, PopulationsWithoutAllThreeGenotypeClasses)
{
    SettingsSnapshot settings;
    const struct { simpopu::Kind kind; const char* word; long code; } cases[] = {
        {simpopu::Kind::DH, "DH", 0}, {simpopu::Kind::BC1, "BC1", 2}};
    for (const auto& c : cases) {
        simpopu::Cross s;
        s.kind = c.kind;
        s.itvl = simpopu::even_map(1, 4, 30.0);
        s.n = 20;
        simpopu::Files f;
        std::unique_ptr<data> popu(simpopu::load(s, f));
        MkHetF_Test test(popu.get());
        try {
            test.Implement(0);
            FAIL() << c.word << " was accepted";
        } catch (const std::string& e) {
            EXPECT_NE(e.find("(population code " + std::to_string(c.code) + ")"),
                      std::string::npos) << e;
            EXPECT_NE(e.find("The marker F test of heterosis needs"), std::string::npos) << e;
        }
    }
    MkHetF_Test empty;
    EXPECT_THROW(empty.Implement(0), const char*);
}

TEST_F(HandMade, TooFewPermutationsAreRefusedBeforeAnyWork)
{
    g_SL_mk = 0.05;
    MkHetF_Test t(popu.get());
    try {
        t.Implement(19);
        FAIL();
    } catch (const std::string& e) {
        EXPECT_EQ(e, "19 permutation(s) are too few for the marker level 0.05 of \"_SL_marker\": "
                     "the critical P value needs at least 20 permutations!");
    }
    EXPECT_TRUE(t._F_1.empty());
    g_SL_mk = 0.03;   // 1/0.03 = 33.3: 34 permutations are needed
    try {
        t.Implement(33);
        FAIL();
    } catch (const std::string& e) {
        EXPECT_NE(e.find("at least 34 permutations"), std::string::npos) << e;
    }
}

// The result file of a test whose only trait has neither markers nor pairs:
// every heading, both head lines and both total lists.
TEST_F(HandMade, ResultOfATraitWithoutMarkersOrPairs)
{
    MkHetF_Test& t = *test;
    t._mk_num = 3;   // the total lists of the first three markers
    t._F_2 = {{1.5, 0.25, 2}};
    t._p_2 = {{0.2, 0.75, 1e-7}};
    t._log_p_2 = {{mlog(0.2), mlog(0.75), 7}};
    t._crit_p_FDR = {0.001};
    t._mk_2 = {{}};
    MkHetF_Test::PairTable F(3, std::vector<double>(3, 0.0)), P = F, L = F;
    F[0][1] = 0.5; P[0][1] = 0.6; L[0][1] = mlog(0.6);
    F[0][2] = 10;  P[0][2] = 1.5e-5; L[0][2] = mlog(1.5e-5);
    F[1][2] = 123456789; P[1][2] = 1; L[1][2] = 0;
    t._F_pair = {F};
    t._p_pair = {P};
    t._log_p_pair = {L};
    t._crit_p_FDR_pair = {2.5e-4};
    t._pair = {MkHetF_Test::PairList(2)};
    std::ostringstream os;
    t.Output(os);
    EXPECT_EQ(os.str(),
              "_Trait 1 y\n"
              "\n_One_Marker\n"
              "_Select_Markers_FDR\n"
              "_Critical_P (FDR=0.05): 0.001\n"
              "SN\tMarker\tSI\tF-Val\tP-Val\t-log(P)\tQ-Val\tA\tProb(A)\tD\tProb(D)\t\n"
              "\n_Two_Markers\n"
              "_Select_Marker_Pairs_FDR\n"
              "_Critical_P (FDR=0.05): 0.00025\n"
              "SN_1\tMarker_1\tSI_1\tSN_2\tMarker_2\tSI_2\tF-Val\tP-Val\t-log(P)\tQ-Val\tAA\t"
              "Prob(AA)\tDD\tProb(DD)\t\n"
              "\n_Trait 1 y\n"
              "\n_Total_List_One_Marker\n"
              "SN\tMarker\tF-Val\tP-Val\t-log(P)\n"
              "1\tm1\t1.5\t0.2\t0.69897\n"
              "2\tm2\t0.25\t0.75\t0.124939\n"
              "3\tm3\t2\t1e-07\t7\n"
              "\n_Total_List_Two_Markers\n"
              "SN_1\tMarker_1\tSN_2\tMarker_2\tF-Val\tP-Val\t-log(P)\n"
              "1\tm1\t2\tm2\t0.5\t0.6\t0.221849\n"
              "1\tm1\t3\tm3\t10\t1.5e-05\t4.82391\n"
              "2\tm2\t3\tm3\t1.23457e+08\t1\t0\n");

    // With permutations: the other headings and no q-value column.
    t._permu_num = 100;
    t._crit_p_permu = {0.002};
    t._crit_p_permu_pair = {0.0003};
    os.str("");
    t.Output(os);
    const std::string s = os.str();
    EXPECT_NE(s.find("_Select_Markers_Permu\n_Critical_P by Permutation (SL=0.05): 0.002\n"
                     "SN\tMarker\tSI\tF-Val\tP-Val\t-log(P)\tA\tProb(A)\tD\tProb(D)\t\n"),
              std::string::npos) << s;
    EXPECT_NE(s.find("_Select_Marker_Pairs_Permu\n_Critical_P by permuation (SL=0.05): 0.0003\n"
                     "SN_1\tMarker_1\tSI_1\tSN_2\tMarker_2\tSI_2\tF-Val\tP-Val\t-log(P)\tAA\t"),
              std::string::npos) << s;
    EXPECT_EQ(s.find("Q-Val"), std::string::npos);
}

TEST_F(HandMade, AnUnwritableResultNameGivesTheTextAndNoFile)
{
    try {
        test->Output(std::string("no/such/dir/result.txt"));
        FAIL();
    } catch (const std::string& e) {
        EXPECT_EQ(e, "Can not open the file \"no/such/dir/result.txt\" for output!\n");
    }
    // A directory is no result file either.
    EXPECT_THROW(test->Output(std::string(".")), std::string);
}

}  // namespace

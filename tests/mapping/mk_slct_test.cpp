/*
 * Builds small simulated crosses, initialises interval selectors on them and checks the steps of
 * marker interval selection, first singly and then as a whole run. The steps share state inside
 * the selector: init lists the candidates in _itvl, plot_itvl fills _F, flt_itvl turns _F and
 * _crt_F into _slct_itvl with its parallel _slct_itvl_mat, and cofactor_mat builds on that pair.
 * Several tests write these members by hand, so one step runs on chosen numbers. An interval
 * carries the serial number of its left marker, counted from 1 across chromosomes, while matrix
 * columns count from 0.
 */
#include "mapping/mk_slct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StatFunc.h"
#include "mapping/mk_slct_D.h"
#include "mapping/mk_slct_DE.h"
#include "mapping/mk_slct_E.h"
#include "mixed_model/Hend3_ST.h"
#include "population/data.h"

namespace {

// Keeps the settings a test changes and puts them back afterwards.
class Settings : public ::testing::Test {
protected:
    // g_test_wnd and g_SL_mk are globals; without this member a value set in one test would carry
    // over into the next.
    SettingsSnapshot settings;
};

using SelectorSetUp = Settings;
using SelectorFilter = Settings;
using SelectorCofactor = Settings;
using SelectorTests = Settings;

// One inner vector per chromosome, holding interval lengths in cM, so k lengths give k + 1
// markers. Callers change further fields of the result before they load it.
simpopu::Cross small_cross(std::vector<std::vector<double>> map, long n = 30)
{
    simpopu::Cross s;
    s.itvl = std::move(map);
    s.n = n;
    return s;
}

// Chromosome 1 has markers 1 to 3 and chromosome 2 has markers 4 and 5. Markers 3 and 5 have no
// right neighbour on their chromosome, which leaves 1, 2 and 4 as left markers.
TEST_F(SelectorSetUp, CandidatesAreTheMarkersThatEndNoChromosome)
{
    simpopu::Files f;
    std::unique_ptr<mk_slct> sel(new mk_slct(simpopu::load(small_cross({{10, 10}, {15}}), f)));
    sel->init(0);
    EXPECT_EQ(sel->_itvl, (std::vector<long>{1, 2, 4}));
    EXPECT_EQ(sel->_itvl_num, 3);
    EXPECT_EQ(sel->_mk_num, 5);
    std::vector<long> list;
    sel->candi_itvl(list);
    EXPECT_EQ(list, sel->_itvl);
    ASSERT_EQ(sel->_Y.size(), 1u);
    EXPECT_EQ(sel->_obs_num[0], 30);
    EXPECT_TRUE(sel->_U[0].empty());
    ASSERT_EQ(sel->_X_mk_A[0].size(), 5u);
    // The additive selector takes no dominance codes; a dominance one does.
    EXPECT_TRUE(sel->_X_mk_D[0].empty());
    std::unique_ptr<mk_slct_D> dom(new mk_slct_D(simpopu::load(small_cross({{10, 10}, {15}}), f)));
    dom->init(0);
    EXPECT_EQ(dom->_X_mk_D[0].size(), 5u);
}

TEST_F(SelectorSetUp, IntervalDesignsOfTheVariants)
{
    simpopu::Cross s = small_cross({{10, 10, 10}}, 20);
    s.kind = simpopu::Kind::F2;
    s.envs = 2;
    simpopu::Files f;
    data* p = simpopu::load(s, f);
    std::unique_ptr<mk_slct_DE> sel(new mk_slct_DE(p));
    sel->init(0);
    ASSERT_EQ(sel->_env_num, 2);
    ASSERT_EQ(sel->_U[0].size(), 2u);
    const Matrix& A = sel->_X_mk_A[0];
    const Matrix& D = sel->_X_mk_D[0];
    const Matrix& U = sel->_U[0];
    const long n = sel->_obs_num[0];

    Matrix M;
    // The qualified name bypasses virtual dispatch, so one DE object can show the design of each
    // base variant. Interval 2 lies between markers 2 and 3, which are columns 1 and 2.
    sel->mk_slct::ItvlCoeffMat(0, 2, M);
    EXPECT_EQ(M, (Matrix{A[1], A[2]}));
    sel->mk_slct_D::ItvlCoeffMat(0, 2, M);
    EXPECT_EQ(M, (Matrix{A[1], A[2], D[1], D[2]}));

    // Environments inner: marker column m times environment e at m*E + e.
    auto crossed = [&](const Matrix& cols) {
        // With two environments, columns {a, b} become a*U[0], a*U[1], b*U[0], b*U[1]. The
        // comparison is exact, so this column order is part of what is checked.
        Matrix out;
        for (const auto& c : cols)
            for (const auto& u : U) {
                std::vector<double> v(static_cast<std::size_t>(n));
                for (long j = 0; j < n; ++j) v[j] = c[j] * u[j];
                out.push_back(v);
            }
        return out;
    };
    sel->mk_slct_E::ItvlCoeffMat(0, 2, M);
    EXPECT_EQ(M, crossed({A[1], A[2]}));
    sel->ItvlCoeffMat(0, 2, M);
    EXPECT_EQ(M, crossed({A[1], A[2], D[1], D[2]}));
    // Marker 4 is the last of the four, so an interval starting there has no right flank. The
    // error is thrown as a std::string, not as a std::exception.
    EXPECT_THROW(sel->ItvlCoeffMat(0, 4, M), std::string);
}

// Map: chromosome 1 with intervals 1..5, chromosome 2 with the single
// interval 7, chromosome 3 with intervals 9..11.
struct FilterCase {
    const char* what;
    std::vector<double> F;    // per candidate 1 2 3 4 5 7 9 10 11
    // Inclusive lower limit: an F equal to it still passes.
    double crt;
    std::vector<long> expect;
};

// A candidate survives if no F within two intervals on its own chromosome is larger. In {6, 1, 9,
// ...} interval 1 is hidden by interval 3, two steps away. In the chromosome-end case 5, 7 and 9
// are also two serials apart, yet all stay because they lie on different chromosomes.
TEST_F(SelectorFilter, LocalMaximaAboveTheThreshold)
{
    const FilterCase cases[] = {
        {"equal neighbours are both kept", {1, 8, 8, 1, 1, 1, 1, 1, 1}, 5, {2, 3}},
        {"a larger value two intervals away hides a peak", {6, 1, 9, 1, 1, 1, 1, 1, 1}, 5, {3}},
        {"three intervals away it does not", {6, 1, 1, 9, 1, 1, 1, 1, 1}, 5, {1, 4}},
        {"the only interval of a chromosome", {1, 1, 1, 1, 1, 6, 1, 1, 1}, 5, {7}},
        {"windows stop at the chromosome end", {1, 1, 1, 1, 6, 9, 7, 1, 1}, 5, {5, 7, 9}},
        {"equal to the threshold passes", {1, 1, 5, 1, 1, 1, 1, 1, 1}, 5, {3}},
        {"below the threshold nothing", {1, 1, 4.9, 1, 1, 1, 1, 1, 1}, 5, {}},
    };
    simpopu::Files f;
    std::unique_ptr<mk_slct> sel(
        new mk_slct(simpopu::load(small_cross({{5, 5, 5, 5, 5}, {8}, {5, 5, 5}}), f)));
    sel->init(0);
    ASSERT_EQ(sel->_itvl, (std::vector<long>{1, 2, 3, 4, 5, 7, 9, 10, 11}));
    for (const FilterCase& c : cases) {
        // Hand-written F values and threshold replace the scan, so flt_itvl is tested apart from
        // the statistics.
        sel->_F.assign(1, c.F);
        sel->_crt_F.assign(1, c.crt);
        sel->flt_itvl();
        EXPECT_EQ(sel->_slct_itvl[0], c.expect) << c.what;
        // The size must be asserted before the loop below indexes the matrices by the expected
        // count.
        ASSERT_EQ(sel->_slct_itvl_mat[0].size(), c.expect.size()) << c.what;
        for (std::size_t i = 0; i < c.expect.size(); ++i) {
            Matrix M;
            sel->ItvlCoeffMat(0, c.expect[i], M);
            EXPECT_EQ(sel->_slct_itvl_mat[0][i], M) << c.what;
        }
    }
}

struct CofactorCase {
    const char* what;
    // Least distance in cM between the tested interval and a cofactor on the same chromosome; a
    // distance equal to it is enough.
    double wnd;
    long tested;
    std::vector<long> selected;
    std::vector<long> cofactors;
};

// Distance runs between the nearest markers. Tested interval 1 (0-10) and selected 3 (20-30) are
// 10 apart, so 3 stays; tested 5 (39.9-49.9) is 9.9 from 3, so 3 goes. Sharing a marker is a
// separate rule: with window 0, interval 4 is at distance 0 from 5 and would otherwise pass.
TEST_F(SelectorCofactor, WindowAroundTheTestedInterval)
{
    // Chromosome 1: markers at 0, 10, 20, 30, 39.9, 49.9 (intervals 1..5);
    // chromosome 2: intervals 7, 8.
    const CofactorCase cases[] = {
        {"10 cM from both markers is a cofactor", 10, 1, {3}, {3}},
        {"9.9 cM from a marker is not", 10, 5, {3}, {}},
        {"an interval sharing a marker never is", 10, 1, {2}, {}},
        {"window 0 leaves out only shared markers", 0, 5, {3, 4}, {3}},
        {"window 0, shared marker", 0, 1, {2}, {}},
        {"other chromosomes always are", 50, 2, {1, 7, 8}, {7, 8}},
        {"the tested interval itself is not", 0, 3, {3, 8}, {8}},
    };
    simpopu::Files f;
    std::unique_ptr<mk_slct> sel(
        new mk_slct(simpopu::load(small_cross({{10, 10, 10, 9.9, 10}, {12, 12}}), f)));
    sel->init(0);
    for (const CofactorCase& c : cases) {
        g_test_wnd = c.wnd;
        sel->_slct_itvl.assign(1, c.selected);
        // This list must stay parallel to _slct_itvl, one design matrix per selected interval in
        // the same order.
        sel->_slct_itvl_mat.assign(1, {});
        Matrix expect;
        for (long s : c.selected) {
            Matrix M;
            sel->ItvlCoeffMat(0, s, M);
            sel->_slct_itvl_mat[0].push_back(M);
            if (std::find(c.cofactors.begin(), c.cofactors.end(), s) != c.cofactors.end())
                expect.insert(expect.end(), M.begin(), M.end());
        }
        // K starts with a stray column to show that cofactor_mat replaces the old contents instead
        // of appending to them.
        Matrix K = {{1.0}};
        // The result is true even when the window removes every selected interval and K ends up
        // empty; the false result checked after the loop belongs to an empty selection.
        EXPECT_TRUE(sel->cofactor_mat(0, c.tested, K)) << c.what;
        EXPECT_EQ(K, expect) << c.what;
    }
    sel->_slct_itvl.assign(1, {});
    sel->_slct_itvl_mat.assign(1, {});
    Matrix K = {{1.0}};
    EXPECT_FALSE(sel->cofactor_mat(0, 1, K));
    EXPECT_TRUE(K.empty());
}

// The interval F tests against the fitting-constants objects made by the
// selector's own init_Hend3, the route the tests are defined by.
TEST_F(SelectorTests, IntervalFTestsAreThoseOfTheFittingConstantsObjects)
{
    simpopu::Cross s = small_cross(simpopu::even_map(2, 6, 60), 80);
    // The map has 12 cM intervals, so the QTL at 27 cM on the first chromosome falls in interval 3
    // (24-36 cM).
    s.qtl = {{0, 27, 0.8, 0}};
    simpopu::Files f;
    std::unique_ptr<mk_slct> sel(new mk_slct(simpopu::load(s, f)));

    sel->init(0);
    sel->plot_itvl();
    {
        std::unique_ptr<Hend3_ST> ref(sel->init_Hend3(0, 0));
        // Preparation comes before the interval tests on the reference object. Exact equality is
        // asked for below because both sides are meant to do the same arithmetic, not merely reach
        // close values.
        ref->PrepareF_Test();
        for (long k = 0; k < sel->_itvl_num; ++k) {
            Matrix M;
            sel->ItvlCoeffMat(0, sel->_itvl[k], M);
            double F = 0.0;
            const double P = ref->F_Test(M, F, true);
            EXPECT_EQ(sel->_F[0][k], F) << k;
            EXPECT_EQ(sel->_P[0][k], P) << k;
        }
        double df1, df2;
        ref->DF(df1, df2);
        EXPECT_EQ(sel->_df1[0], df1);
        EXPECT_EQ(sel->_df2[0], df2);
    }

    const long N = 100;
    sel->init(N);
    sel->plot_itvl();
    std::unique_ptr<Hend3_ST> ref(sel->init_Hend3(0, N));
    std::vector<std::vector<long>> lists;
    // The comparison depends on this call giving the same permutations that the selector used in
    // plot_itvl.
    sel->_data->GenertPermuSeq(0, lists, N);
    ref->PrepareF_Test(lists);
    std::vector<double> max_F(N, 0.0);
    for (long k = 0; k < sel->_itvl_num; ++k) {
        Matrix M;
        sel->ItvlCoeffMat(0, sel->_itvl[k], M);
        std::vector<double> Fs;
        // Fs holds N + 1 values: Fs[0] is the F of the data as observed and Fs[j + 1] that of
        // permutation j.
        ref->F_Test(M, Fs);
        EXPECT_EQ(sel->_F[0][k], Fs[0]) << k;
        for (long j = 0; j < N; ++j)
            if (Fs[j + 1] > max_F[j]) max_F[j] = Fs[j + 1];
    }
    // Each entry is the largest F over all intervals within one permutation, compared here in
    // permutation order.
    EXPECT_EQ(sel->_max_F[0], max_F);
}

TEST_F(SelectorTests, SelectionFindsTheQTLIntervalAndKeepsTheInvariants)
{
    // Zero takes the threshold from the F distribution, 100 from the permutation maxima, and both
    // routes must find the same two QTL.
    for (long N : {0L, 100L}) {
        simpopu::Cross s = small_cross(simpopu::even_map(3, 6, 75), 150);
        s.qtl = {{0, 37, 1.2, 0}, {2, 50, -1.0, 0}};
        s.seed = 99;
        simpopu::Files f;
        std::unique_ptr<mk_slct> sel(new mk_slct(simpopu::load(s, f)));
        sel->ScltMkItvl(N);
        // QTL at 37 cM lies in interval 3 (30-45 cM) of chromosome 1, the one
        // at 50 cM in interval 4 (45-60 cM) of chromosome 3, serial 12 + 4;
        // the interval itself or a neighbour sharing a marker is selected.
        const std::vector<long>& slct = sel->_slct_itvl[0];
        auto near = [&](long itvl) {
            for (long s_ : slct)
                if (std::labs(s_ - itvl) <= 1) return true;
            return false;
        };
        EXPECT_TRUE(near(3)) << N;
        EXPECT_TRUE(near(16)) << N;
        EXPECT_LE(slct.size(), 4u) << "stepwise selection keeps the intervals with effects";
        EXPECT_TRUE(std::is_sorted(slct.begin(), slct.end()));
        ASSERT_EQ(sel->_slct_itvl_mat[0].size(), slct.size());
        for (std::size_t i = 0; i < slct.size(); ++i) {
            Matrix M;
            sel->ItvlCoeffMat(0, slct[i], M);
            EXPECT_EQ(sel->_slct_itvl_mat[0][i], M);
        }
        EXPECT_EQ(sel->_F[0].size(), sel->_itvl.size());
        if (N == 0) {
            EXPECT_EQ(sel->_P[0].size(), sel->_itvl.size());
            // The critical F must map back to the stored P. A tolerance is allowed here, whereas
            // the permutation branch expects exact equality because its P is computed from the F.
            EXPECT_NEAR(StatFunc::F_prob(sel->_df1[0], sel->_df2[0], sel->_crt_F[0]),
                        sel->_crt_P[0], 1e-7);
        } else {
            // The mean of the 95th and 96th of 100 sorted maxima.
            EXPECT_DOUBLE_EQ(sel->_crt_F[0], (sel->_max_F[0][94] + sel->_max_F[0][95]) * 0.5);
            // Permuted tests fit the two marker columns alone: (2, n - 2).
            EXPECT_EQ(sel->_df1[0], 2.0);
            EXPECT_EQ(sel->_df2[0], 148.0);
            EXPECT_EQ(sel->_crt_P[0], StatFunc::F_prob(2.0, 148.0, sel->_crt_F[0]));
        }
    }
}

TEST_F(SelectorTests, OneSelectedIntervalIsKeptWithoutStepwiseTest)
{
    simpopu::Files f;
    std::unique_ptr<mk_slct> sel(
        new mk_slct(simpopu::load(small_cross(simpopu::even_map(1, 5, 40), 40), f)));
    sel->init(0);
    // Four candidates on one chromosome; 7.0 is the only value reaching the threshold of 5, so the
    // filter leaves interval 3 alone.
    sel->_F.assign(1, std::vector<double>{0.1, 0.2, 7.0, 0.3});
    sel->_crt_F.assign(1, 5.0);
    sel->flt_itvl();
    // Stepwise selection would drop an interval without any effect.
    g_SL_mk = 1e-8;
    // The cross has no QTL set here and the entry level is tiny, so interval 3 can remain only if
    // a single selected interval skips the stepwise test.
    sel->itvl_mdl_slct();
    EXPECT_EQ(sel->_slct_itvl[0], (std::vector<long>{3}));
    EXPECT_EQ(sel->_slct_itvl_mat[0].size(), 1u);
}

TEST_F(SelectorTests, PlotBlockLayout)
{
    simpopu::Files f;
    std::unique_ptr<mk_slct> sel(new mk_slct(simpopu::load(small_cross({{10, 10}, {15}}), f)));
    sel->init(0);
    sel->_F.assign(1, std::vector<double>{1.234, 0.5, 12.0});
    sel->_crt_F.assign(1, 3.14159);
    std::ostringstream os;
    // The last argument sets the digits after the point: 3.14159 prints as 3.14 and 0.5 is padded
    // to 0.50. Interval serials stay whole numbers, and a blank line closes the block.
    sel->output(0, os, 2);
    EXPECT_EQ(os.str(),
              "_plot_interval\n_critical_value 3.14\n_interval 1 2 4 ;\n1.23 0.50 12.00 ;\n\n");
}

}  // namespace

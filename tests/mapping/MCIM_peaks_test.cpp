/*
 * Checks how the mapping model turns scanned F values into putative QTL: it filters the peaks,
 * puts support intervals round them, drops the weaker of two that overlap and tests the rest
 * stepwise. The tests run no scan; they write the model's lists by hand, call one step and read
 * back the lists it changed. Those lists are parallel, so position k stands for the same QTL in
 * all of them and a removal has to reach them together. Interval numbers run on across chromosomes
 * and skip one in between, because the last marker of a chromosome takes a number too.
 */
#include "mapping/MCIM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StatFunc.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

namespace {

// Tests on this fixture overwrite global settings such as g_flt_wnd and g_SL_QTL. The snapshot
// puts them back when the fixture is destroyed, so the values of one test do not reach the next.
class Peaks : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

// A model whose scan lists are set by hand (one trait).
void set_profile(MCIM& m, const std::vector<double>& F, const std::vector<long>& itvl, double crt)
{
    // The outer lists hold one entry per trait, so the trait count and their length of 1 have to
    // agree.
    m._trait_num = 1;
    m._F_1D.assign(1, F);
    m._itvl_1D.assign(1, itvl);
    // The distances 0, 1, 2, ... pushed one by one (a list made by its size
    // and then filled draws a false -Wfree-nonheap-object warning from the
    // release build).
    m._dst_1D.assign(1, std::vector<double>());
    for (std::size_t k = 0; k < F.size(); ++k) m._dst_1D[0].push_back(static_cast<double>(k));
    m._crt_F_1D.assign(1, crt);
}

// The window in scan points is flt_wnd divided by wk_spd, cut to a whole number: 10 / 1 gives 10
// points, 2 / 10 gives 0. The entries of expect are indices into F.
struct PeakCase {
    const char* what;
    double flt_wnd, wk_spd;
    std::vector<double> F;
    std::vector<long> itvl;
    bool threshold;
    double crt;
    std::vector<long> expect;
};

TEST_F(Peaks, PeakFilterWindowsTiesAndEdges)
{
    const std::vector<long> one_chr(12, 1);
    // In the first two rows the 9 at index 2 lies 8 points from the 10 at index 10. That is inside
    // a window of 10 and outside one of 2, hence {10} and then {2, 10}. A neighbour hides a point
    // only by being strictly larger, so the two sixes both stay. Where the interval number jumps
    // from 1 to 3 the window is cut, and the 8 survives near the 9.
    const PeakCase cases[] = {
        {"window of 10 points hides the smaller peak", 10, 1,
         {1, 2, 9, 3, 2, 2, 2, 2, 2, 2, 10, 3}, one_chr, true, 5, {10}},
        {"a window of 2 points does not", 2, 1,
         {1, 2, 9, 3, 2, 2, 2, 2, 2, 2, 10, 3}, one_chr, true, 5, {2, 10}},
        {"window 0: every point above the threshold", 2, 10,
         {1, 7, 6, 5, 0.5, 0, 0, 0, 0, 0, 8, 0}, one_chr, true, 5, {1, 2, 3, 10}},
        {"window 0 without threshold: every point", 2, 10,
         {1, 7, 6}, {1, 1, 1}, false, 0, {0, 1, 2}},
        {"two adjacent equal values are two peaks", 10, 1,
         {1, 2, 6, 6, 2, 1}, {1, 1, 1, 1, 1, 1}, true, 5, {2, 3}},
        {"below 1 with a neighbour is no peak, even without threshold", 10, 1,
         {0.5, 0.2, 0.1}, {1, 1, 1}, false, 0, {}},
        {"a point alone in its window is a peak whatever its F", 10, 1,
         {0.2, 3.0, 0.5}, {1, 3, 5}, false, 0, {0, 1, 2}},
        {"interval numbers two apart end the window", 10, 1,
         {1, 8, 2, 9, 1}, {1, 1, 3, 3, 3}, true, 5, {1, 3}},
        {"the next chromosome does not hide a peak", 10, 1,
         {6, 1, 1, 7}, {2, 2, 4, 4}, true, 5, {0, 3}},
        {"equal to the critical value passes", 10, 1, {1, 5, 1}, {1, 1, 1}, true, 5, {1}},
    };
    for (const PeakCase& c : cases) {
        // A default-built model is enough, since the filter works from the scan lists and the
        // global settings without any population.
        MCIM m;
        g_flt_wnd = c.flt_wnd;
        g_wk_spd = c.wk_spd;
        set_profile(m, c.F, c.itvl, c.crt);
        std::vector<std::vector<long>> idx, itvl;
        std::vector<std::vector<double>> dst;
        m.flt_scan_rst_1D(idx, itvl, dst, c.threshold);
        ASSERT_EQ(idx.size(), 1u);
        EXPECT_EQ(idx[0], c.expect) << c.what;
        ASSERT_EQ(itvl[0].size(), c.expect.size());
        for (std::size_t i = 0; i < c.expect.size(); ++i) {
            EXPECT_EQ(itvl[0][i], c.itvl[c.expect[i]]) << c.what;
            // The distances were set to 0, 1, 2, ..., so the distance of a peak equals its index.
            EXPECT_EQ(dst[0][i], static_cast<double>(c.expect[i])) << c.what;
        }
    }
}

// Support intervals on a real map: one chromosome with markers at 0, 10, 20,
// 30 and 40 cM, scan points every 2 cM (5 per interval).
class SupportInterval : public Peaks {
protected:
    // Neither init nor a scan runs here. The population supplies the marker positions, and the
    // lists the interval search reads are written by hand. Interval and distance together make 20
    // points, with point k at 2k cM.
    void SetUp() override
    {
        Peaks::SetUp();
        simpopu::Cross s;
        s.itvl = {{10, 10, 10, 10}};
        s.n = 10;
        data* p = simpopu::load(s, files);
        m.reset(new MCIM(p, new mk_slct(p)));
        m->_trait_num = 1;
        m->_itvl_1D.assign(1, {});
        m->_dst_1D.assign(1, {});
        for (long itvl = 1; itvl <= 4; ++itvl)
            for (double d = 0; d < 10; d += 2) {
                m->_itvl_1D[0].push_back(itvl);
                m->_dst_1D[0].push_back(d);
            }
        // F(2, nu) has the tail (1 + 2F/nu)^(-nu/2) in closed form.
        m->_df1_1D.assign(1, 2.0);
        m->_df2_1D.assign(1, nu);
    }
    // Working with the logarithm keeps tails comparable that are too small for a double, and log1p
    // keeps the precision when 2F/nu is small.
    double log_tail(double F) const { return -(nu / 2.0) * std::log1p(2.0 * F / nu); }
    // The bounds by the tenfold rule, from the closed form.
    std::pair<double, double> expected(const std::vector<double>& F, long p) const
    {
        // A tenfold larger P value is an addition of ln 10, about 2.303, on the log scale.
        const double lim = std::log(10.0) + log_tail(F[p]);
        long lo = p, hi = p;
        // The step is taken before the comparison, so the bound is the first point beyond the
        // limit, not the last one within it. If no point passes the limit, the walk ends at index
        // 0, or at the last index on the right.
        while (lo > 0) {
            --lo;
            if (log_tail(F[lo]) > lim) break;
        }
        while (hi < static_cast<long>(F.size()) - 1) {
            ++hi;
            if (log_tail(F[hi]) > lim) break;
        }
        return {2.0 * lo, 2.0 * hi};
    }
    // Members are destroyed in reverse order of declaration, so the model goes before the files
    // its population was loaded from.
    simpopu::Files files;
    std::unique_ptr<MCIM> m;
    const double nu = 500.0;
};

TEST_F(SupportInterval, BoundsByTheTenfoldDropOfThePValue)
{
    // The peak of 30 at index 9 has a log tail of about -28.3, which puts the limit at -26.0. Its
    // neighbours 24 and 23 have -22.9 and -22.0 and are already past it, so the bounds are points
    // 8 and 10, at 16 and 20 cM.
    std::vector<double> F(20, 1.0);
    const double peak[] = {2, 4, 9, 20, 24, 30, 23, 12, 5, 3, 2};
    for (int i = 0; i < 11; ++i) F[4 + i] = peak[i];
    m->_F_1D.assign(1, F);
    m->_QTL_idx.assign(1, {9});
    m->calcu_QTL_CI();
    const auto e = expected(F, 9);
    ASSERT_EQ(m->_QTL_CI[0].size(), 2u);
    EXPECT_DOUBLE_EQ(m->_QTL_CI[0][0][0], e.first);
    EXPECT_DOUBLE_EQ(m->_QTL_CI[0][1][0], e.second);
    EXPECT_LT(e.first, 18.0);
    EXPECT_GT(e.second, 18.0);
}

TEST_F(SupportInterval, AnUnderflowedPeakGetsItsTrueInterval)
{
    // P values of these F are 0 in double precision; the bounds must still
    // follow the tenfold rule, not the point where P stops underflowing.
    std::vector<double> F(20);
    // From the 6000 at index 10, F falls to 5960 one point away, where the log tail rises by about
    // 1.6, and to 5840 two points away, where it rises by about 6.5. The limit of 2.303 is
    // therefore passed at points 8 and 12, at 16 and 24 cM.
    for (long k = 0; k < 20; ++k) F[k] = 6000.0 - 40.0 * std::fabs(k - 10.0) * std::fabs(k - 10.0);
    ASSERT_EQ(StatFunc::F_prob(2.0, nu, F[10]), 0.0);
    ASSERT_EQ(StatFunc::F_prob(2.0, nu, F[8]), 0.0);
    m->_F_1D.assign(1, F);
    m->_QTL_idx.assign(1, {10});
    m->calcu_QTL_CI();
    const auto e = expected(F, 10);
    EXPECT_DOUBLE_EQ(m->_QTL_CI[0][0][0], e.first);
    EXPECT_DOUBLE_EQ(m->_QTL_CI[0][1][0], e.second);
    EXPECT_GT(e.first, 0.0);
    EXPECT_LT(e.second, 38.0);
}

TEST_F(SupportInterval, WithoutADropTheBoundsAreTheOuterTestPoints)
{
    // Between F 10.5 and F 10 the log tail changes by about 0.5, far less than the 2.303 needed,
    // so neither walk meets a stop.
    std::vector<double> F(20, 10.0);
    F[7] = 10.5;
    m->_F_1D.assign(1, F);
    m->_QTL_idx.assign(1, {7});
    m->calcu_QTL_CI();
    EXPECT_DOUBLE_EQ(m->_QTL_CI[0][0][0], 0.0);
    EXPECT_DOUBLE_EQ(m->_QTL_CI[0][1][0], 38.0);   // last point, not the end at 40
}

// Position k in these lists describes one QTL. The bounds are in cM from the start of its own
// chromosome, so equal numbers on two chromosomes do not mean an overlap.
struct OverlapCase {
    const char* what;
    std::vector<long> itvl;
    std::vector<double> F, left, right;
    std::vector<long> kept;   // positions of the QTL that stay
};

TEST_F(Peaks, OverlappingQTLKeepTheStronger)
{
    simpopu::Cross s;
    // The first chromosome has intervals 1 to 4 and its last marker takes number 5, so interval 6
    // is the first one of the second chromosome.
    s.itvl = {{10, 10, 10, 10}, {10, 10}};
    s.n = 10;
    simpopu::Files f;
    data* p = simpopu::load(s, f);
    MCIM m(p, new mk_slct(p));
    // In the chain, [0, 10] loses to [5, 20] by 4 against 6, and then [5, 20] loses to [15, 30] by
    // 6 against 9. With the strong first QTL, [0, 20] removes [5, 20] and must then be compared
    // with [15, 30], which has moved up into the freed place.
    const OverlapCase cases[] = {
        {"overlap: the weaker goes", {1, 2}, {5, 8}, {0, 8}, {12, 20}, {1}},
        {"touching bounds overlap", {1, 3}, {9, 8}, {0, 12}, {12, 25}, {0}},
        {"equal F: the earlier goes", {1, 2}, {8, 8}, {0, 8}, {12, 20}, {1}},
        {"disjoint intervals both stay", {1, 3}, {5, 8}, {0, 13}, {12, 25}, {0, 1}},
        {"different chromosomes never overlap", {2, 6}, {5, 8}, {0, 0}, {20, 20}, {0, 1}},
        {"a chain: each removal restarts at the same place", {1, 2, 3}, {4, 6, 9},
         {0, 5, 15}, {10, 20, 30}, {2}},
        {"a strong first QTL removes two", {1, 2, 3}, {9, 6, 4}, {0, 5, 15}, {20, 20, 30}, {0}},
    };
    // One model serves all the cases, so the lists are set anew in each round and nothing of the
    // previous removal is left.
    for (const OverlapCase& c : cases) {
        const long nq = static_cast<long>(c.itvl.size());
        m._trait_num = 1;
        m._QTL_itvl.assign(1, c.itvl);
        m._QTL_idx.assign(1, {});
        m._QTL_dst.assign(1, std::vector<double>(nq, 1.0));
        m._F_1D.assign(1, c.F);
        // Index k points at F[k], which gives QTL k its strength in the comparison.
        for (long k = 0; k < nq; ++k) m._QTL_idx[0].push_back(k);
        m._QTL_CI.assign(1, Matrix{c.left, c.right});
        m._QTL_mat.assign(1, std::vector<Matrix>(nq));
        // The 1 x 1 block holding k works as a tag: after the removals it shows whether the block
        // stayed with its own QTL.
        for (long k = 0; k < nq; ++k) m._QTL_mat[0][k] = Matrix{{static_cast<double>(k)}};
        m.AdjQTLPos();
        EXPECT_EQ(m._QTL_idx[0], c.kept) << c.what;
        ASSERT_EQ(m._QTL_itvl[0].size(), c.kept.size()) << c.what;
        ASSERT_EQ(m._QTL_mat[0].size(), c.kept.size()) << c.what;
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(m._QTL_itvl[0][i], c.itvl[c.kept[i]]) << c.what;
            EXPECT_EQ(m._QTL_CI[0][0][i], c.left[c.kept[i]]) << c.what;
            EXPECT_EQ(m._QTL_CI[0][1][i], c.right[c.kept[i]]) << c.what;
            EXPECT_EQ(m._QTL_mat[0][i][0][0], static_cast<double>(c.kept[i])) << c.what;
        }
        EXPECT_EQ(m._QTL_dst[0].size(), c.kept.size());
    }
    // A trait with a single peak has no design blocks; removal still works.
    m._QTL_mat.assign(1, {});
    m._QTL_idx.assign(1, {0, 1});
    m._QTL_itvl.assign(1, {1, 2});
    m._QTL_dst.assign(1, {0, 0});
    m._QTL_CI.assign(1, Matrix{{0, 1}, {1, 2}});
    m.RemoveQTL(0, 0);
    EXPECT_EQ(m._QTL_idx[0], (std::vector<long>{1}));
    EXPECT_EQ(m._QTL_CI[0][1], (std::vector<double>{2}));
    // One QTL is left, so position 5 is out of range. The error is a plain C string, and the test
    // depends on that type.
    EXPECT_THROW(m.RemoveQTL(0, 5), const char*);
}

TEST_F(Peaks, StepwiseSelectionDropsAPeakWithoutEffect)
{
    simpopu::Cross s;
    s.itvl = {{20, 20}, {20, 20}};
    s.n = 200;
    s.qtl = {{0, 10, 1.0, 0}};
    simpopu::Files f;
    data* p = simpopu::load(s, f);
    MCIM m(p, new mk_slct(p));
    // init has to come first, because the stepwise test works on the trait values and designs it
    // sets up.
    m.init(0);
    // Two peaks: one at the QTL, one on the other chromosome without effect.
    m._QTL_idx.assign(1, {10, 50});
    // Interval 3 does not exist, since that number belongs to the last marker of the first
    // chromosome. With points 1 cM apart 40 of them precede interval 4, so its distance 10 has
    // index 50.
    m._QTL_itvl.assign(1, {1, 4});
    m._QTL_dst.assign(1, {10.0, 10.0});
    m.slct_QTL();
    EXPECT_EQ(m._QTL_itvl[0], (std::vector<long>{1}));
    EXPECT_EQ(m._QTL_idx[0], (std::vector<long>{10}));
    ASSERT_EQ(m._QTL_mat[0].size(), 1u);
    Matrix Q;
    // The stored block must equal a block built directly for the surviving position, interval 1 at
    // 10 cM.
    m.constr_QTL_mat(0, 1, 10.0, Q);
    EXPECT_EQ(m._QTL_mat[0][0], Q);

    // A single peak stays without a test and gets no design block, even when
    // the level would drop it.
    g_SL_QTL = 1e-8;
    m._QTL_idx.assign(1, {50});
    m._QTL_itvl.assign(1, {4});
    m._QTL_dst.assign(1, {10.0});
    m.slct_QTL();
    EXPECT_EQ(m._QTL_itvl[0], (std::vector<long>{4}));
    EXPECT_TRUE(m._QTL_mat[0].empty());
}

}  // namespace

/*
 * Checks how MCIM_I finds, merges, prunes and moves pairs of interacting loci, on small simulated
 * DH populations. The tests write the QTL and pair lists of trait 0 by hand, so no genome scan has
 * to run first. The steps then work on shared model state: MIM reads the _QTL_ lists and fills the
 * _mim_ lists, MergeEpi brings those into the _epi_ lists, and slct_epi and AdjEpiPos change the
 * _epi_ lists in place. The setters must therefore run before the step they feed, and again before
 * a list is reused.
 */
#include "mapping/MCIM_I.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EpiFixture.h"
#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

namespace {

// GoogleTest builds a new fixture object for each test, so the snapshot lives exactly as long as
// one test that changes globals such as g_2D_scan.
class EpiPairs : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

// Two chromosomes of 11 markers 5 cM apart: intervals 1-10 (0-50 cM) and
// 12-21.
data* two_chromosomes(simpopu::Files& f, const std::vector<epifix::AA>& pairs = {},
                      std::vector<simpopu::QTL> qtl = {}, long n = 40)
{
    // Serial numbers run on across chromosomes, and 11 is skipped because it is the last marker of
    // the first one. Interval 14 thus starts (14 - 12) * 5 = 10 cM into chromosome 2.
    simpopu::Cross s;
    s.kind = simpopu::Kind::DH;
    s.itvl = {std::vector<double>(10, 5.0), std::vector<double>(10, 5.0)};
    s.n = n;
    s.qtl = std::move(qtl);
    s.seed = 99;
    return epifix::load(s, pairs, f);
}

std::unique_ptr<MCIM_I> model(data* p)
{
    std::unique_ptr<MCIM_I> m(new MCIM_I(p, new mk_slct(p)));
    m->init(0);
    return m;
}

// A position is the interval's serial number s plus d cM from its left marker, while L and R bound
// the support in cM from the chromosome start. {10, 2.0, 45.0, 52.0} lies at 45 + 2 = 47 cM.
struct Locus {
    long s;
    double d, L, R;
};

// Replaces all QTL of the model by those of a single trait. The bounds are stored as two parallel
// columns, left and right, and an empty list still leaves trait 0 with its empty entries.
void set_QTL(MCIM_I& m, const std::vector<Locus>& qtl)
{
    m._QTL_itvl.assign(1, {});
    m._QTL_dst.assign(1, {});
    m._QTL_CI.assign(1, Matrix(2));
    m._QTL_mat.assign(1, {});
    for (const Locus& q : qtl) {
        m._QTL_itvl[0].push_back(q.s);
        m._QTL_dst[0].push_back(q.d);
        m._QTL_CI[0][0].push_back(q.L);
        m._QTL_CI[0][1].push_back(q.R);
    }
}

// Index p means the same pair in every list. The four support columns are left and right of the
// first locus, then left and right of the second.
void set_pairs(MCIM_I& m, const std::vector<std::pair<Locus, Locus>>& pairs)
{
    m._epi_itvl.assign(1, {{}, {}});
    m._epi_dst.assign(1, {{}, {}});
    m._epi_CI.assign(1, {{}, {}, {}, {}});
    for (const auto& p : pairs) {
        m._epi_itvl[0][0].push_back(p.first.s);
        m._epi_itvl[0][1].push_back(p.second.s);
        m._epi_dst[0][0].push_back(p.first.d);
        m._epi_dst[0][1].push_back(p.second.d);
        m._epi_CI[0][0].push_back(p.first.L);
        m._epi_CI[0][1].push_back(p.first.R);
        m._epi_CI[0][2].push_back(p.second.L);
        m._epi_CI[0][3].push_back(p.second.R);
    }
}

// One row per pair: interval, distance, left and right bound of the first locus, then the same of
// the second. Small serial numbers are exact as doubles, so rows can be compared with ==.
std::vector<std::vector<double>> pair_rows(const MCIM_I& m)
{
    std::vector<std::vector<double>> out;
    for (std::size_t p = 0; p < m._epi_itvl[0][0].size(); ++p)
        out.push_back({static_cast<double>(m._epi_itvl[0][0][p]), m._epi_dst[0][0][p],
                       m._epi_CI[0][0][p], m._epi_CI[0][1][p],
                       static_cast<double>(m._epi_itvl[0][1][p]), m._epi_dst[0][1][p],
                       m._epi_CI[0][2][p], m._epi_CI[0][3][p]});
    return out;
}

// ------------------------------------------------------------ pairs among QTL

TEST_F(EpiPairs, PairsAmongTheQTLKeepTheirOrderAndTheQTLPositions)
{
    // Three QTL at the left markers of intervals 2, 8 and 14 (markers 2, 8
    // and 14); the first and the third interact.
    simpopu::Files f;
    // The planted pair counts chromosomes and markers from 0, so {0, 1, 1, 2, 2.0} means serial
    // numbers 2 and 14. The QTL are given in cM: 35 cM is marker 35 / 5 + 1 = 8.
    auto m = model(two_chromosomes(f, {{0, 1, 1, 2, 2.0}},
                                   {{0, 5.0, 1.0, 0.0}, {0, 35.0, 1.0, 0.0}, {1, 10.0, 1.0, 0.0}},
                                   80));
    set_QTL(*m, {{2, 0.0, 3.0, 8.0}, {8, 0.0, 33.0, 38.0}, {14, 0.0, 8.0, 12.0}});
    g_SL_QTL = 0.05;
    m->MIM();
    ASSERT_EQ(m->_mim_itvl.size(), 1u);
    EXPECT_EQ(m->_mim_itvl[0][0], (std::vector<long>{2}));
    EXPECT_EQ(m->_mim_itvl[0][1], (std::vector<long>{14}));
    EXPECT_EQ(m->_mim_dst[0][0], (std::vector<double>{0.0}));
    EXPECT_EQ(m->_mim_CI[0], (std::vector<std::vector<double>>{{3.0}, {8.0}, {8.0}, {12.0}}));

    // Without the two-dimensional scan the pairs are exactly those of MIM.
    g_2D_scan = false;
    // set_pairs has not run yet, so the one row can only come from the _mim_ lists.
    m->MergeEpi();
    EXPECT_EQ(pair_rows(*m), (std::vector<std::vector<double>>{{2, 0, 3, 8, 14, 0, 8, 12}}));

    // With it they come first, then the peaks in their order.
    g_2D_scan = true;
    set_pairs(*m, {{{4, 1.0, 10, 20}, {16, 2.0, 20, 30}}, {{5, 0.0, 20, 28}, {18, 1.0, 35, 40}}});
    // The _mim_ lists still hold the result of the MIM call above, while set_pairs has replaced
    // the earlier merge: 1 + 2 = 3 rows.
    m->MergeEpi();
    EXPECT_EQ(pair_rows(*m), (std::vector<std::vector<double>>{{2, 0, 3, 8, 14, 0, 8, 12},
                                                               {4, 1, 10, 20, 16, 2, 20, 30},
                                                               {5, 0, 20, 28, 18, 1, 35, 40}}));

    // A trait with one QTL offers no pair.
    set_QTL(*m, {{2, 0.0, 3.0, 8.0}});
    // A second run must also clear the pair (2, 14) left by the first.
    m->MIM();
    EXPECT_TRUE(m->_mim_itvl[0][0].empty());
}

TEST_F(EpiPairs, StepwiseSelectionDropsPairsWithoutEffect)
{
    simpopu::Files f;
    auto m = model(two_chromosomes(f, {{0, 1, 1, 2, 2.0}}, {}, 80));
    set_QTL(*m, {});
    // The planted pair (markers 2 and 14) and a pair of markers 6 and 18
    // without effect.
    set_pairs(*m, {{{6, 0.0, 20, 30}, {18, 0.0, 25, 35}}, {{2, 0.0, 3, 8}, {14, 0.0, 8, 12}}});
    // The pair without effect stands first, so keeping the planted one cannot be a matter of list
    // order.
    m->slct_epi();
    EXPECT_EQ(pair_rows(*m), (std::vector<std::vector<double>>{{2, 0, 3, 8, 14, 0, 8, 12}}));
    // A single pair stays without a test.
    set_pairs(*m, {{{6, 0.0, 20, 30}, {18, 0.0, 25, 35}}});
    // This same pair was dropped above, when it had a competitor.
    m->slct_epi();
    EXPECT_EQ(pair_rows(*m).size(), 1u);
}

// ------------------------------------------------------------ moves

TEST_F(EpiPairs, LociMoveOntoTheFirstOverlappingQTLOfTheirChromosome)
{
    simpopu::Files f;
    auto m = model(two_chromosomes(f));
    // QTL on chromosome 1 with support [45, 52] (interval 10 at 2 cM) and
    // [44, 60] (interval 9), and one on chromosome 2 with [45, 52].
    set_QTL(*m, {{10, 2.0, 45.0, 52.0}, {9, 4.0, 44.0, 60.0}, {21, 2.0, 45.0, 52.0}});
    struct Case {
        const char* what;
        Locus in;
        Locus out;
        bool moved;
    };
    // Bounds are compared as closed intervals and list order decides, not width or distance. A
    // right bound of 46 reaches both QTL of chromosome 1 and takes the first; 44.5 misses 45 but
    // reaches 44; 43.9 misses both. In the last case 44.9 would reach [44, 60], but that QTL is on
    // chromosome 1 and the locus on chromosome 2.
    const Case cases[] = {
        {"touching bounds overlap", {7, 1.0, 30.0, 45.0}, {10, 2.0, 45.0, 52.0}, true},
        {"the earlier QTL wins", {8, 1.0, 40.0, 46.0}, {10, 2.0, 45.0, 52.0}, true},
        {"only the later QTL overlaps", {8, 1.0, 30.0, 44.5}, {9, 4.0, 44.0, 60.0}, true},
        {"no overlap", {7, 1.0, 30.0, 43.9}, {7, 1.0, 30.0, 43.9}, false},
        {"a QTL of the other chromosome never", {17, 1.0, 30.0, 44.9}, {17, 1.0, 30.0, 44.9}, false},
    };
    for (const Case& c : cases) {
        // The call overwrites its arguments when the locus moves, so it works on a copy of the
        // constant case.
        Locus l = c.in;
        EXPECT_EQ(m->AdjEpiPosByMQTL(0, l.s, l.d, l.L, l.R), c.moved) << c.what;
        EXPECT_EQ(l.s, c.out.s) << c.what;
        EXPECT_EQ(l.d, c.out.d) << c.what;
        EXPECT_EQ(l.L, c.out.L) << c.what;
        EXPECT_EQ(l.R, c.out.R) << c.what;
    }
}

TEST_F(EpiPairs, LociMoveOntoStrictlyNarrowerLociOfOtherPairs)
{
    simpopu::Files f;
    auto m = model(two_chromosomes(f));
    set_QTL(*m, {});
    set_pairs(*m, {{{5, 1.0, 20.0, 40.0}, {15, 1.0, 10.0, 20.0}},
                   {{6, 2.0, 25.0, 35.0}, {18, 2.0, 30.0, 40.0}},
                   {{7, 3.0, 25.0, 45.0}, {13, 0.0, 0.0, 5.0}},
                   {{6, 4.0, 27.0, 33.0}, {20, 0.0, 40.0, 50.0}}});
    // [20, 40] moves to [25, 35] and on to the narrower [27, 33].
    Locus l = {5, 1.0, 20.0, 40.0};
    // The last argument is the index of the pair the locus belongs to. The widths fall from 20 to
    // 10 to 6, so the search goes on from the new position after a move. [30, 40] of interval 18
    // also overlaps and is narrower, but lies on the other chromosome.
    m->AdjEpiPosByEpi(0, l.s, l.d, l.L, l.R, 0);
    EXPECT_EQ(l.s, 6);
    EXPECT_EQ(l.d, 4.0);
    EXPECT_EQ(l.L, 27.0);
    EXPECT_EQ(l.R, 33.0);
    // A locus of equal width never replaces it: [25, 45] (width 20) stays
    // for a locus of [20, 40], and the locus itself never does.
    set_pairs(*m, {{{5, 1.0, 20.0, 40.0}, {15, 1.0, 10.0, 20.0}},
                   {{7, 3.0, 25.0, 45.0}, {13, 0.0, 0.0, 5.0}}});
    l = {5, 1.0, 20.0, 40.0};
    m->AdjEpiPosByEpi(0, l.s, l.d, l.L, l.R, 0);
    EXPECT_EQ(l.s, 5);
    EXPECT_EQ(l.L, 20.0);
    // The locus's own pair is never a target, even when its other locus is
    // narrower and overlaps.
    set_pairs(*m, {{{5, 1.0, 20.0, 40.0}, {6, 2.0, 25.0, 35.0}},
                   {{18, 2.0, 30.0, 40.0}, {19, 2.0, 35.0, 50.0}}});
    l = {5, 1.0, 20.0, 40.0};
    // Both loci of the second pair are narrower and overlap in cM, yet they are on chromosome 2,
    // which leaves no target at all.
    m->AdjEpiPosByEpi(0, l.s, l.d, l.L, l.R, 0);
    EXPECT_EQ(l.s, 5);
    EXPECT_EQ(l.d, 1.0);
}

TEST_F(EpiPairs, AdjustingRemovesCollapsedAndDuplicatePairs)
{
    simpopu::Files f;
    auto m = model(two_chromosomes(f));
    struct Case {
        const char* what;
        std::vector<Locus> qtl;
        std::vector<std::pair<Locus, Locus>> pairs;
        std::vector<std::vector<double>> expect;
    };
    // In the first case the loci of pair 1 move onto the narrower [31, 33] and [16, 18] of pair 3,
    // which makes the two pairs mirror images. In the third, [22, 28] and [35, 45] both overlap
    // [20, 40] and collapse onto one locus. In the last, only the second locus moves, since the
    // QTL in interval 16 is on chromosome 2.
    const Case cases[] = {
        {"mirrored pairs are duplicates; the earlier goes",
         {},
         {{{7, 3.0, 30, 35}, {15, 1.0, 15, 20}},
          {{4, 0.0, 10, 20}, {18, 0.0, 30, 40}},
          {{15, 1.0, 16, 18}, {7, 3.0, 31, 33}}},
         {{4, 0, 10, 20, 18, 0, 30, 40}, {15, 1, 16, 18, 7, 3, 31, 33}}},
        {"other distances are no duplicates",
         {},
         {{{7, 3.0, 30, 35}, {15, 1.0, 15, 20}}, {{7, 4.0, 30, 35}, {15, 1.0, 15, 20}}},
         {{7, 3, 30, 35, 15, 1, 15, 20}, {7, 4, 30, 35, 15, 1, 15, 20}}},
        {"both loci on one QTL: the pair goes, the others stay",
         {{6, 2.0, 20.0, 40.0}},
         {{{5, 1.0, 22, 28}, {8, 0.0, 35, 45}}, {{2, 0.0, 5, 10}, {16, 3.0, 20, 25}}},
         {{2, 0, 5, 10, 16, 3, 20, 25}}},
        {"a single pair moves onto QTL only",
         {{16, 0.0, 24.0, 26.0}},
         {{{5, 1.0, 22, 28}, {17, 2.0, 25, 35}}},
         {{5, 1, 22, 28, 16, 0, 24, 26}}},
    };
    for (const Case& c : cases) {
        // The model is reused and AdjEpiPos edits the pair lists, so both setters run afresh for
        // each case.
        set_QTL(*m, c.qtl);
        set_pairs(*m, c.pairs);
        m->AdjEpiPos();
        EXPECT_EQ(pair_rows(*m), c.expect) << c.what;
    }
}

}  // namespace

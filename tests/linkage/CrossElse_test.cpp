/*
 * Checks the probabilities that a builder derives from a crossing history against values worked
 * out by hand. Each test writes a one-marker file naming the history, makes a probe from it, then
 * calls ProRem for the two-locus classes at one recombination fraction, or Pro for the one-locus
 * ratios, and reads the tables. The tests share the file h.txt and overwrite it, so a builder has
 * to be constructed before the next file is written.
 */
#include "linkage/CrossElse.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "BuilderProbe.h"
#include "linkage/NocrossBC1.h"

namespace {

Probe<CrossElse> with_history(const std::string& popu)
{
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the probe opens the file.
    std::ofstream("h.txt") << "_Population " << popu
                           << "\n_Genotypes 1\n_TotalMarker 1\n_MarkerCode P1=A P2=B F1=H F1P1=C F1P2=D\n"
                              "*MarkerBegin*\ni s m\nx 0 A\n*MarkerEnd*\n";
    return Probe<CrossElse>("h.txt");
}

double sum(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v) s += x;
    return s;
}

TEST(CrossElse, StepMatrixRowsSumToOne)
{
    Probe<CrossElse> b = with_history("F2");
    for (double r : {0.0, 0.01, 0.2, 0.5}) {
        b.SetExpSelfcross(r);
        b.SetExpBC1(r);
        b.SetExpBC2(r);
        for (const Linkage::Matrix* m : {&b.exp_self(), &b.exp_BC1(), &b.exp_BC2()}) {
            ASSERT_EQ(m->size(), 10u);
            for (const std::vector<double>& row : *m) EXPECT_NEAR(sum(row), 1.0, 1e-15) << r;
        }
    }
}

TEST(CrossElse, F2AndBackcrossHistories)
{
    Probe<CrossElse> f2 = with_history("F2");
    ASSERT_EQ(f2._cross_hist, (std::vector<std::vector<long>>{{1, 1}}));
    f2.ProRem(0.0);
    // With r = 0 both loci carry the same genotype, so only the diagonal of the 3 by 3 table is
    // filled, 1/4, 1/2 and 1/4.
    EXPECT_EQ(f2._pair_pro[0], (std::vector<double>{0.25, 0, 0, 0, 0.5, 0, 0, 0, 0.25}));
    f2.Pro();
    EXPECT_EQ(f2._seg_cod, (std::vector<double>{0.25, 0.5, 0.25}));
    EXPECT_EQ(f2._seg_F1P1, (std::vector<double>{0.75, 0.25}));
    EXPECT_EQ(f2._seg_F1P2, (std::vector<double>{0.75, 0.25}));

    // One backcross to P1 gives the backcross model; to P2 its mirror.
    Probe<CrossElse> b1 = with_history("B1");
    std::ofstream("h.txt") << "_Population BC1\n_Genotypes 2\n_TotalMarker 1\n_MarkerCode P1=A P2=B F1=H\n"
                              "*MarkerBegin*\ni s m\nx 1 A\ny 2 A\n*MarkerEnd*\n";
    Probe<NocrossBC1> bc("h.txt");
    Probe<CrossElse> b2 = with_history("B2");
    for (double r : {0.0, 0.1, 0.37, 0.5}) {
        b1.ProRem(r);
        bc.ProRem(r);
        b2.ProRem(r);
        for (std::size_t c = 0; c < 9; ++c) EXPECT_DOUBLE_EQ(b1._pair_pro[0][c], bc._pair_pro[0][c]) << r;
        // A gamete of the F1 is one given parental type with chance a and one given recombinant
        // type with chance x; r = 0.1 gives 0.45 and 0.05, and the two of each sum to 1.
        const double a = (1 - r) / 2, x = r / 2;
        EXPECT_EQ(b2._pair_pro[0], (std::vector<double>{0, 0, 0, 0, a, x, 0, x, a})) << r;
    }
    b1.Pro();
    EXPECT_EQ(b1._seg_cod, (std::vector<double>{0.5, 0.5, 0}));
}

TEST(CrossElse, SelfingHistories)
{
    // Five selfings: the nine classes sum to 1 at every r, and a marker is
    // heterozygous in 1/32 of the lines.
    Probe<CrossElse> f6 = with_history("FFFFF");
    ASSERT_EQ(f6._cross_hist, (std::vector<std::vector<long>>{{1, 5}}));
    for (double r : {0.0, 0.05, 0.3, 0.5}) {
        f6.ProRem(r);
        for (const std::vector<double>& t : f6._pair_pro) EXPECT_NEAR(sum(t), 1.0, 1e-14) << r;
    }
    f6.Pro();
    // Each selfing halves the heterozygotes: five leave 1/32, and the other 31/32 splits evenly
    // between the homozygotes.
    EXPECT_NEAR(f6._seg_cod[0], 31.0 / 64, 1e-15);
    EXPECT_NEAR(f6._seg_cod[1], 1.0 / 32, 1e-15);
    EXPECT_NEAR(f6._seg_cod[2], 31.0 / 64, 1e-15);

    // Forty selfings reach the recombinant inbred lines: the recombinant
    // classes hold R = 2r / (1 + 2r).
    Probe<CrossElse> ri = with_history(std::string(40, 'F'));
    for (double r : {0.01, 0.1, 0.25, 0.45}) {
        ri.ProRem(r);
        const std::vector<double>& g = ri._pair_pro[0];
        // Cells 2 and 6 are the corners where the loci are homozygous for different parents; r =
        // 0.1 gives 0.2 / 1.2, about 0.1667.
        EXPECT_NEAR(g[2] + g[6], 2 * r / (1 + 2 * r), 1e-6) << r;
    }
}

}  // namespace

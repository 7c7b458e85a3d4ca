// Scoring of the power study: the matching rules, the statistics against
// hand-computed values, and the summary block byte for byte.
#include "simulation/PowerStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using EffectTable::Detection;
using EffectTable::Table;
using PowerStats::Truth;

// A true QTL without environment effects. EmptyTruth supplies the vectors, so the locus and the
// effects can be set by index.
Truth qtl(long chs, double site, double a = 0.0, double d = 0.0)
{
    Truth t = PowerStats::EmptyTruth(Table::QTL, 0);
    t.loci[0] = {chs, site};
    t.eff[EffectTable::kA] = {a};
    t.eff[EffectTable::kD] = {d};
    return t;
}

Detection found(long chs, double site, double lo, double hi, double a = 0.0, double d = 0.0)
{
    Detection x;
    x.loci = {{chs, site, lo, hi}};
    // In the order of the kinds A, D, AE, DE; the environment kinds stay empty.
    x.eff = {{a}, {d}, {}, {}};
    return x;
}

Truth pair(long chs_i, double site_i, long chs_j, double site_j)
{
    Truth t = PowerStats::EmptyTruth(Table::Pair, 0);
    t.loci = {{chs_i, site_i}, {chs_j, site_j}};
    return t;
}

// A detected pair whose support intervals reach half to each side of the sites. The default of 2
// cM is narrower than the 10 cM matching distance, so in the pair cases below the distance
// decides.
Detection found_pair(long chs_i, double site_i, long chs_j, double site_j, double half = 2.0)
{
    Detection x;
    x.loci = {{chs_i, site_i, site_i - half, site_i + half},
              {chs_j, site_j, site_j - half, site_j + half}};
    // All eight pair kinds need an entry, because the tests index eff by kind constants; only AA
    // gets a value here.
    x.eff.assign(EffectTable::Kinds(Table::Pair).size(), std::vector<double>());
    x.eff[EffectTable::kAA] = {0.0};
    return x;
}

// Credits of the detections of one replicate: the truth index, or -1 for a
// false discovery and -2 for an extra detection of a credited truth.
std::vector<long> credits(const std::vector<Truth>& truth, const std::vector<Detection>& dets)
{
    std::vector<long> out;
    for (const PowerStats::Credit& c : PowerStats::Match(truth, dets))
        out.push_back(c.truth >= 0 ? c.truth : c.extra ? -2 : -1);
    return out;
}

// A detection can match a truth on the same chromosome if its support interval covers the true
// site or its position lies within 10 cM, the limit included. Among candidates the nearer wins, a
// truth is credited once per replicate, and pairs match in either order.
TEST(PowerStats, MatchingRules)
{
    // Chromosome 1: QTL at 30 and 50 cM; chromosome 2: QTL at 20 cM.
    const std::vector<Truth> truth = {qtl(1, 30.0), qtl(1, 50.0), qtl(2, 20.0)};
    struct Case {
        const char* what;
        std::vector<Detection> dets;
        std::vector<long> expected;
    };
    // Worked distances: the detection at 41 lies 11 cM from the QTL at 30 and 9 cM from the one at
    // 50, and its interval covers both, so index 1 wins. The detection at 33 has an interval of
    // 31-35 that misses 30, but is only 3 cM away. For the QTL at 30, detections at 32 and 29 are
    // 2 and 1 cM off, so the second is credited although listed later.
    const std::vector<Case> table = {
        {"inside the support interval, 15 cM away", {found(2, 35.0, 18.0, 40.0)}, {2}},
        {"exactly 10 cM, outside the interval", {found(2, 30.0, 25.0, 35.0)}, {2}},
        {"10.1 cM and outside the interval", {found(2, 30.1, 25.0, 35.0)}, {-1}},
        {"on the wrong chromosome", {found(3, 20.0, 15.0, 25.0)}, {-1}},
        {"eligible for two: the nearer one", {found(1, 41.0, 28.0, 52.0)}, {1}},
        {"nearer one credited first, the other keeps its own",
         {found(1, 41.0, 28.0, 52.0), found(1, 33.0, 31.0, 35.0)}, {1, 0}},
        {"two near one QTL: the nearer credited, the other extra",
         {found(1, 32.0, 29.0, 35.0), found(1, 29.0, 26.0, 33.0)}, {-2, 0}},
        {"equally near: the first listed", {found(1, 31.0, 29.0, 35.0), found(1, 29.0, 26.0, 33.0)},
         {0, -2}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(credits(truth, c.dets), c.expected);
    }

    const std::vector<Truth> pairs = {pair(1, 30.0, 2, 20.0)};
    // Both loci must match: 31 against 20 is 11 cM, with an interval of 29-33, so one good locus
    // does not save the pair. In the last case the second detection is 0.5 cM off at each locus
    // against 1 cM for the first, and takes the credit.
    const std::vector<Case> pair_table = {
        {"pair in the table's order", {found_pair(1, 31.0, 2, 21.0)}, {0}},
        {"pair in the other order", {found_pair(2, 21.0, 1, 31.0)}, {0}},
        {"pair with a locus on the wrong chromosome", {found_pair(1, 31.0, 1, 21.0)}, {-1}},
        {"pair with one locus too far", {found_pair(1, 31.0, 2, 31.0)}, {-1}},
        {"pair found twice", {found_pair(2, 21.0, 1, 31.0), found_pair(1, 30.5, 2, 20.5)},
         {-2, 0}},
    };
    for (const Case& c : pair_table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(credits(pairs, c.dets), c.expected);
    }
}

// Two true QTL; four replicates: two detections near the first (the
// nearer is credited), one near it, none, and one false discovery.
struct Study {
    std::vector<Truth> truth = {qtl(1, 30.0, 1.0, 0.5), qtl(2, 20.0, -0.5, 0.0)};
    // The uncredited detection at 32 carries a D of 9.0 on purpose: if it entered the statistics,
    // the mean of D would be far from the expected 0.55.
    std::vector<std::vector<Detection>> dets = {
        {found(1, 32.0, 27.0, 36.0, 1.4, 9.0), found(1, 29.0, 25.0, 35.0, 0.8, 0.4)},
        {found(1, 33.0, 28.0, 40.0, 1.1, 0.7)},
        {},
        {found(3, 10.0, 5.0, 15.0, 2.0, 2.0)},
    };
    std::vector<bool> seen = {true, true, false, false};
};

TEST(PowerStats, StatisticsOfTheCreditedDetections)
{
    const Study s;
    const PowerStats::Summary sum =
        PowerStats::Summarise(Table::QTL, s.truth, s.dets, 4, 0, s.seen);
    // All detections count here, whether credited, false or extra: 2 + 1 + 0 + 1 = 4.
    EXPECT_EQ(sum.detected, 4);
    EXPECT_EQ(sum.false_n, 1);
    EXPECT_EQ(sum.extra_n, 1);
    ASSERT_EQ(sum.rows.size(), 2u);
    const PowerStats::Row& r = sum.rows[0];
    EXPECT_EQ(r.count, 2);
    // Two replicates credited out of four; the replicate without detections stays in the
    // denominator.
    EXPECT_DOUBLE_EQ(r.power, 0.5);
    // Mean of the credited sites 29 and 33.
    EXPECT_DOUBLE_EQ(r.site_mean[0], 31.0);
    // Root-mean-square error about the truth: sqrt((1 + 9) / 2).
    EXPECT_DOUBLE_EQ(r.site_sd[0], std::sqrt(5.0));
    // Mean width of the credited support intervals: 35 - 25 = 10 and 40 - 28 = 12.
    EXPECT_DOUBLE_EQ(r.SI_mean, 11.0);
    EXPECT_NEAR(r.eff_mean[EffectTable::kA][0], 0.95, 1e-12);
    // The credited estimates 0.8 and 1.1 miss the true 1.0 by 0.2 and 0.1. The divisor is the
    // count, not the count less one.
    EXPECT_NEAR(r.eff_sd[EffectTable::kA][0], std::sqrt((0.04 + 0.01) / 2), 1e-12);
    EXPECT_NEAR(r.eff_mean[EffectTable::kD][0], 0.55, 1e-12);
    // The QTL never found has its row, all 0.
    EXPECT_EQ(sum.rows[1].count, 0);
    EXPECT_EQ(sum.rows[1].power, 0.0);
    EXPECT_EQ(sum.rows[1].site_mean[0], 0.0);
    EXPECT_EQ(sum.rows[1].eff_sd[EffectTable::kA][0], 0.0);
}

TEST(PowerStats, PowerNeverExceedsOneAndEveryTruthHasARow)
{
    const std::vector<Truth> truth = {qtl(1, 30.0, 1.0)};
    // Three replicates with the same two detections of one QTL. Dividing all six by three would
    // give a power of 2; the nearer one is credited in each replicate and the other counted as
    // extra.
    std::vector<std::vector<Detection>> dets(3, {found(1, 30.0, 25.0, 35.0, 1.0),
                                                 found(1, 31.0, 25.0, 35.0, 1.0)});
    PowerStats::Summary s = PowerStats::Summarise(Table::QTL, truth, dets, 3, 0, {true});
    EXPECT_DOUBLE_EQ(s.rows[0].power, 1.0);
    EXPECT_EQ(s.extra_n, 3);
    EXPECT_EQ(s.false_n, 0);

    // No replicate produced a table: rows all the same, power 0.
    s = PowerStats::Summarise(Table::QTL, truth, {}, 5, 0, {});
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].power, 0.0);
    EXPECT_EQ(s.detected, 0);
}

// The pair is detected with chromosome 2 first, so its AD is the additive effect of the truth's
// second locus with the dominance of the first, which the truth calls DA. Summarise must swap
// sites and effects before comparing.
TEST(PowerStats, APairFoundTheOtherWayRoundComparesADWithDA)
{
    Truth t = pair(1, 30.0, 2, 20.0);
    t.eff[EffectTable::kAA] = {1.0};
    t.eff[EffectTable::kAD] = {0.3};
    t.eff[EffectTable::kDA] = {-0.2};
    t.eff[EffectTable::kDD] = {0.0};
    Detection d = found_pair(2, 21.0, 1, 32.0);
    d.eff[EffectTable::kAA] = {1.0};
    d.eff[EffectTable::kAD] = {-0.2};  // a of the pathogen-side locus x d of the other
    d.eff[EffectTable::kDA] = {0.3};
    d.eff[EffectTable::kDD] = {0.1};
    const std::vector<bool> seen = {true, true, true, true};
    const PowerStats::Summary s =
        PowerStats::Summarise(Table::Pair, {t}, {{d}}, 1, 0, seen);
    const PowerStats::Row& r = s.rows[0];
    EXPECT_EQ(r.count, 1);
    // Sites are reported in the order of the truth, not of the detection.
    EXPECT_DOUBLE_EQ(r.site_mean[0], 32.0);
    EXPECT_DOUBLE_EQ(r.site_mean[1], 21.0);
    EXPECT_DOUBLE_EQ(r.eff_mean[EffectTable::kAD][0], 0.3);
    // Without the swap the error would be |-0.2 - 0.3| = 0.5 instead of 0.
    EXPECT_DOUBLE_EQ(r.eff_sd[EffectTable::kAD][0], 0.0);
    EXPECT_DOUBLE_EQ(r.eff_mean[EffectTable::kDA][0], -0.2);
    // With a single credit the root-mean-square error is the plain miss, 0.1 against a true 0.
    EXPECT_DOUBLE_EQ(r.eff_sd[EffectTable::kDD][0], 0.1);
}

// Compares whole blocks, so labels, widths and trailing spaces are all fixed. Plain columns are 10
// wide and Est.(SD) columns 20.
TEST(PowerStats, SummaryBlockTextsAndWidths)
{
    const Study s;
    std::ostringstream os;
    PowerStats::Write(os, Table::QTL, s.truth,
                      PowerStats::Summarise(Table::QTL, s.truth, s.dets, 4, 0, s.seen));
    // The SD of the site prints as 2.24 from sqrt(5), and both effects give sqrt(0.025), printed
    // as 0.16. Power is a percentage here, while Row holds a fraction. The false discovery rate
    // divides by the 4 detections and the average by the 4 replicates, so the two agree only by
    // these numbers.
    EXPECT_EQ(os.str(),
              "\n"
              "Total detected QTL number: 4\n"
              "False discovery QTL number: 1\n"
              "Averaged False discovery QTL number per simulation replication: 0.250000\n"
              "False discovery rate of QTL: 0.250000\n"
              "Repeated detection QTL number: 1\n"
              "QTL       In.Chs.   Pos.      Est.(SD)            SI        A         "
              "Est.(SD)            D         Est.(SD)            Power     \n"
              "1         1         30.000000 31.00(2.24)         11.000000 1.000000  "
              "0.95(0.16)          0.500000  0.55(0.16)          50.0      \n"
              "2         2         20.000000 0.00(0.00)          0.000000  -0.500000 "
              "0.00(0.00)          0.000000  0.00(0.00)          0.0       \n");

    // Environment columns, pairs: labels with the environment number.
    Truth t = PowerStats::EmptyTruth(Table::Pair, 2);
    t.loci = {{1, 30.0}, {2, 123.45}};
    t.eff[EffectTable::kAA] = {1.0};
    t.eff[EffectTable::kAAE] = {0.25, -0.25};
    // Only kinds marked as seen get columns, so the block below has AA and AAE but none of the
    // other six kinds.
    std::vector<bool> seen(8, false);
    seen[EffectTable::kAA] = seen[EffectTable::kAAE] = true;
    std::ostringstream pairs;
    // No replicates and no detections: the averages and rates must print as 0 although their
    // divisors are 0.
    PowerStats::Write(pairs, Table::Pair, {t},
                      PowerStats::Summarise(Table::Pair, {t}, {}, 0, 2, seen));
    // The pair block differs from the QTL block in more than the name: it has no SI column, and
    // its line on false discoveries per replication does not start with "Averaged".
    EXPECT_EQ(pairs.str(),
              "\n"
              "Total detected epistasis number: 0\n"
              "False discovery epistasis number: 0\n"
              "False discovery epistasis number per simulation replication: 0.000000\n"
              "False discovery rate of epistasis: 0.000000\n"
              "Repeated detection epistasis number: 0\n"
              "Epi       In.Chs.i  Pos.i     Est.(SD)            In.Chs.j  Pos.j     "
              "Est.(SD)            AA        Est.(SD)            AAE1      Est.(SD)            "
              "AAE2      Est.(SD)            Power     \n"
              "1         1         30.000000 0.00(0.00)          2         123.450000 "
              "0.00(0.00)          1.000000  0.00(0.00)          0.250000  0.00(0.00)          "
              "-0.250000 0.00(0.00)          0.0       \n");
}

}  // namespace

/*
 * Checks the linkage builders on tiny two-marker populations whose answers can be worked out by
 * hand, by a separate EM, or from simulated crosses. The usual path is to write a marker file,
 * load it into a probe, detect the marker kinds, run the pairwise estimation and read the
 * recombination fraction of markers 0 and 1. Further tests cover the settings checks, the
 * segregation filter, the distance functions and the choice of builder. The tests share the g_LG_
 * globals and rewrite the same pair.txt in the working directory, so they must not run at the same
 * time in one directory.
 */
#include "linkage/Linkage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BuilderProbe.h"
#include "foundation/SettingsSnapshot.h"
#include "SimulatedCross.h"
#include "linkage/CrossDH.h"
#include "linkage/CrossElse.h"
#include "linkage/CrossRI.h"
#include "linkage/LinkageCreator.h"
#include "linkage/NocrossBC1.h"
#include "linkage/NocrossF2.h"

namespace {

// The candidate fractions are the odd multiples of 1/2048, from 1/2048 to 1023/2048, so neighbours
// lie 1/1024 apart. A true maximum between 0 and 0.5 is thus at most this half-spacing away from a
// candidate, which makes it the tolerance for grid estimates.
constexpr double kGridStep = 1.0 / 2048;

// A two-marker file of individuals whose genotype pairs are given as code
// pairs, each repeated count times.
struct PairCount {
    char a, b;
    int count;
};

void write_pairs(const std::string& path, const std::string& popu, const std::vector<PairCount>& pairs)
{
    // The header states the number of individuals before the rows, so the counts are summed first.
    int n = 0;
    for (const PairCount& p : pairs) n += p.count;
    std::ofstream out(path);
    out << "_Population " << popu << "\n_Genotypes " << n
        << "\n_TotalMarker 2\n_MarkerCode P1=A P2=B F1=H F1P1=C F1P2=D\n*MarkerBegin*\ni s m1 m2\n";
    // Numbering runs on across the pair classes, which keeps the individual names unique.
    int k = 0;
    for (const PairCount& p : pairs)
        for (int c = 0; c < p.count; ++c) out << "x" << ++k << " 0 " << p.a << " " << p.b << "\n";
    out << "*MarkerEnd*\n";
}

// Goes straight from kind detection to estimation and leaves out Selectmarker, so markers with
// distorted ratios keep their place and index [0][1] is always the pair that was written. The next
// call overwrites pair.txt.
template <class B>
Probe<B> estimated(const std::string& popu, const std::vector<PairCount>& pairs)
{
    write_pairs("pair.txt", popu, pairs);
    Probe<B> p("pair.txt");
    p.DetectMarType();
    p.MLAlgrithm(p._mk_genotype);
    return p;
}

TEST(Linkage, SettingsChecks)
{
    write_pairs("pair.txt", "DH", {{'A', 'A', 3}, {'B', 'B', 3}});
    // Rows with one bad value show which check applies: the 0.03 grouping level is refused under
    // criterion 0 but ignored under criterion 1, where the distance counts instead. The third row
    // needs a tolerance when levels are compared. The last row breaks several rules and expects
    // the filter message, which pins the order of the checks.
    const struct {
        double filter;
        long map_func, crit;
        double group_sl, distance;
        const char* message;   // nullptr: accepted
    } cases[] = {
        {0.05, 1, 0, 0.05, 50, nullptr},
        {0.02, 1, 0, 0.05, 50, "Invalid significant level for filter markers!"},
        {0.005 + 5e-7, 1, 0, 0.05, 50, nullptr},
        {0.05, 2, 0, 0.05, 50, "Invalid map function for linkage grouping!"},
        {0.05, 0, 2, 0.05, 50, "Invalid grouping criteria!"},
        {0.05, 0, 0, 0.03, 50, "Invalid significant level for grouping!"},
        {0.05, 0, 1, 0.03, 130, "Invalid critical distance for grouping!"},
        {0.05, 0, 1, 0.03, 120, nullptr},
        {0.02, 2, 2, 0.03, 130, "Invalid significant level for filter markers!"},
    };
    for (const auto& c : cases) {
        // Must be taken before the assignments below, so that it holds the settings as they were
        // before this row.
        SettingsSnapshot keep;
        g_LG_SL_FltMk = c.filter;
        g_LG_MapFunc = c.map_func;
        g_LG_GroupCrit = c.crit;
        g_LG_SL_Group = c.group_sl;
        g_LG_GroupDistance = c.distance;
        mk_data mk("pair.txt");
        CrossDH b;
        // Reaching the line after Initialize means the settings were accepted, which is right only
        // for rows with a null message. Refusals arrive as C strings; an exception of another type
        // would leave this handler and fail the test.
        try {
            b.Initialize(&mk, "o.map", "o.dat");
            EXPECT_EQ(c.message, nullptr) << c.filter;
        } catch (const char* m) {
            ASSERT_NE(c.message, nullptr) << m;
            EXPECT_STREQ(m, c.message);
        }
    }
}

TEST(Linkage, SegregationFilter)
{
    SettingsSnapshot keep;
    // DH ratios 1:1 at one degree of freedom: 60 P1, 40 P2 give X2 = 4.
    for (const auto& c : {std::pair<double, bool>{0.05, true}, {0.025, false}}) {
        // X2 = 4 lies between the critical values 3.841 (level 0.05) and 5.024 (level 0.025), so
        // the same marker is removed in the first pass and kept in the second.
        g_LG_SL_FltMk = c.first;
        write_pairs("pair.txt", "DH", {{'A', '.', 60}, {'B', '.', 40}});
        Probe<CrossDH> p("pair.txt");
        p.DetectMarType();
        p.Selectmarker();
        // m1 is tested; m2 has no genotype and stays.
        ASSERT_EQ(p._mk_name.back(), "m2");
        EXPECT_EQ(p._mk_name.size(), c.second ? 1u : 2u) << c.first;
        EXPECT_EQ(p._mk_num, c.second ? 1 : 2);
        // The linkage matrix has to shrink together with the genotype rows, or later indices would
        // point at the wrong marker.
        EXPECT_EQ(p._linked.size(), p._mk_genotype.size());
    }
    // The backcross builder has no dominant class: its dominant markers go.
    write_pairs("pair.txt", "BC1", {{'A', 'C', 10}, {'H', 'B', 10}});
    Probe<NocrossBC1> bc("pair.txt");
    bc.DetectMarType();
    EXPECT_EQ(bc._mk_kind, (std::vector<long>{1, 2}));
    // m1 splits 10 : 10, an exact 1 : 1, so the ratio test gives no reason to drop it and only the
    // kind of m2 matters.
    bc.Selectmarker();
    EXPECT_EQ(bc._mk_name, (std::vector<std::string>{"m1"}));
}

// BC and DH: the maximum-likelihood estimate is the recombinant share k/n;
// the LOD against r = 0.5 decides linkage at 3.841.
TEST(Linkage, FixedLineAndBackcrossEstimatesAreTheRecombinantShare)
{
    const int n = 100;
    for (int k = 0; k <= 50; k += 3) {
        const double share = static_cast<double>(k) / n;
        // Odd totals are split so that the four classes still add up to n: k = 3 gives 49 + 48
        // parental and 2 + 1 recombinant lines.
        Probe<CrossDH> dh = estimated<CrossDH>("DH", {{'A', 'A', (n - k) / 2 + (n - k) % 2}, {'B', 'B', (n - k) / 2},
                                                      {'A', 'B', k / 2 + k % 2}, {'B', 'A', k / 2}});
        const double r = dh._rec_frac[0][1];
        EXPECT_LE(std::fabs(r - share), kGridStep + 1e-12) << k;
        // This is log10 of L(r) / L(0.5) with L(r) = r^k (1 - r)^(n - k). It stays finite at k = 0
        // because the smallest candidate is 1/2048, not 0. The decision flips between k = 27
        // (about 4.77, linked) and k = 30 (about 3.57, not linked).
        const double lod = k * std::log10(r / 0.5) + (n - k) * std::log10(2 * (1 - r));
        EXPECT_EQ(dh._linked[0][1], lod > 3.841 ? 1 : 0) << k << " lod " << lod;

        Probe<NocrossBC1> bc = estimated<NocrossBC1>("BC1", {{'A', 'A', (n - k) / 2}, {'H', 'H', n - k - (n - k) / 2},
                                                             {'A', 'H', k / 2}, {'H', 'A', k - k / 2}});
        EXPECT_LE(std::fabs(bc._rec_frac[0][1] - share), kGridStep + 1e-12) << k;
    }
}

TEST(Linkage, RecombinantInbredEstimateIsTheLineShareConverted)
{
    const int n = 120;
    // Repeated selfing turns a meiotic fraction r into a line fraction R = 2r / (1 + 2r), and the
    // expected value inverts this: k = 36 gives R = 0.3 and r = 0.3 / 1.4 = 0.214. All k stay
    // below 60, where R and r would both reach 0.5.
    for (int k : {0, 6, 18, 36, 55}) {
        Probe<CrossRI> ri = estimated<CrossRI>("RI", {{'A', 'A', n - k}, {'A', 'B', k}});
        const double R = static_cast<double>(k) / n;
        EXPECT_LE(std::fabs(ri._rec_frac[0][1] - R / (2 - 2 * R)), kGridStep + 1e-12) << k;
    }
}

// An F2 estimate from gamete pairs, written apart from the builder: every
// individual is two F1 gametes (AB, ab with (1 - r)/2 each, Ab, aB with r/2);
// EM counts the expected recombinant gametes behind each observed class.
double f2_em(const std::vector<PairCount>& pairs, int kind1, int kind2, double r_start = 0.25)
{
    auto shown = [](int g, int kind) {   // code of a genotype 0, 1, 2 at a marker of a kind
        return SimulatedCross::code(g, kind);
    };
    // The start must lie strictly between 0 and 1. At r = 0 recombinant gametes have no
    // probability, so the estimate could not move away, and a class such as A/H would divide by
    // zero.
    double r = r_start;
    for (int step = 0; step < 20000; ++step) {
        double rec = 0.0, gametes = 0.0;
        for (const PairCount& p : pairs) {
            double prob = 0.0, rec_prob = 0.0;
            for (int g1 = 0; g1 < 4; ++g1)
                for (int g2 = 0; g2 < 4; ++g2) {
                    // gamete g: bit 1 allele at marker 1, bit 0 at marker 2; 0 = AB, 3 = ab.
                    const int a1 = g1 >> 1, b1 = g1 & 1, a2 = g2 >> 1, b2 = g2 & 1;
                    const int rec1 = a1 != b1, rec2 = a2 != b2;
                    // The gametes are drawn independently, so their probabilities multiply; r and
                    // 1 - r are each shared by two gamete types.
                    const double pr = (rec1 ? r / 2 : (1 - r) / 2) * (rec2 ? r / 2 : (1 - r) / 2);
                    // Several gamete pairs can show the same codes. A double heterozygote comes
                    // from AB with ab (no recombinant) or Ab with aB (two); at r = 0.25 these sum
                    // to prob = 0.3125 and rec_prob = 0.0625, an expected 0.2 recombinant gametes.
                    if (shown(a1 + a2, kind1) != p.a || shown(b1 + b2, kind2) != p.b) continue;
                    prob += pr;
                    rec_prob += pr * (rec1 + rec2);
                }
            rec += p.count * rec_prob / prob;
            gametes += 2.0 * p.count;
        }
        // The new r is the expected number of recombinant gametes over the two gametes each
        // individual received.
        const double next = rec / gametes;
        if (std::fabs(next - r) < 1e-10) return next;
        r = next;
    }
    return r;
}

TEST(Linkage, F2EstimatesAgreeWithAnIndependentEm)
{
    // Mixed kinds appear with the larger number first as well as second, so pairs that arrive in
    // either order are covered.
    const struct {
        int kind1, kind2;
        double r;
    } cases[] = {{1, 1, 0.08}, {1, 1, 0.3}, {2, 2, 0.1}, {3, 3, 0.2}, {1, 2, 0.15}, {3, 1, 0.15},
                 {2, 3, 0.05}, {3, 2, 0.12}};
    for (const auto& c : cases) {
        // Inverts Haldane's function, so that haldane_r gives back c.r: r = 0.08 is placed at -50
        // ln(0.84) = 8.72 cM.
        SimulatedCross::Chromosome chr{{0.0, -50.0 * std::log(1 - 2 * c.r)}};
        const SimulatedCross::Genotypes g = SimulatedCross::breed(SimulatedCross::Design::F2, {chr}, 400, 7);
        std::vector<PairCount> pairs;
        for (const std::vector<int>& ind : g)
            pairs.push_back({SimulatedCross::code(ind[0], c.kind1), SimulatedCross::code(ind[1], c.kind2), 1});
        Probe<CrossElse> b = estimated<CrossElse>("F2", pairs);
        // The reference is the EM on the same 400 individuals, not c.r, so sampling error does not
        // enter the comparison and a tight tolerance holds.
        const double em = f2_em(pairs, c.kind1, c.kind2);
        EXPECT_LE(std::fabs(b._rec_frac[0][1] - em), kGridStep + 1e-9)
            << c.kind1 << c.kind2 << " r " << c.r << " em " << em;
    }
}

TEST(Linkage, TableKnockoutMatchesTheIntervalSearchOnF)
{
    // Random class counts of every pair type: the estimates of the
    // precomputed table equal those of maxf, which evaluates f each time.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> count(0, 30);
    write_pairs("pair.txt", "B1F", {{'A', 'A', 2}, {'H', 'H', 2}});
    Probe<CrossElse> b("pair.txt");
    ASSERT_EQ(b._cross_hist, (std::vector<std::vector<long>>{{2, 1}, {1, 1}}));
    // Halving 0.5 until the cells are no wider than 0.001 gives 512 cells of 1/1024; the
    // candidates are their midpoints.
    const std::vector<double> cand = Linkage::Candidates(0.0, 0.5, 0.001);
    ASSERT_EQ(cand.size(), 512u);
    EXPECT_EQ(cand.front(), 1.0 / 2048);
    EXPECT_EQ(cand.back(), 1023.0 / 2048);
    for (int trial = 0; trial < 60; ++trial) {
        // Sixty trials run through the seven pair types at least eight times each. The number of
        // classes depends on the type, so counts is sized anew per trial.
        const long type = trial % 7;
        std::vector<double> counts(static_cast<std::size_t>(Linkage::kClassNum[static_cast<std::size_t>(type)]));
        for (double& c : counts) c = count(rng);
        std::vector<double> value(cand.size());
        for (std::size_t m = 0; m < cand.size(); ++m) value[m] = b.f(cand[m], type, counts);
        // Exact equality is justified because both sides choose among the same candidates with the
        // same tie rule.
        EXPECT_EQ(b.maxf(0.0, 0.5, type, counts), cand[Linkage::Knockout(value, 1e-6)]);
    }
    // A flat likelihood goes to the right-most candidate.
    EXPECT_EQ(b.maxf(0.0, 0.5, 0, std::vector<double>(9, 0.0)), 1023.0 / 2048);
    // Near-ties go right at every node.
    EXPECT_EQ(Linkage::Knockout({1.0, 1.0 - 5e-7, 0.5, 0.9}, 1e-6), 1u);
}

TEST(Linkage, DistancesAreMonotoneAndCappedAt120)
{
    SettingsSnapshot keep;
    write_pairs("pair.txt", "DH", {{'A', 'A', 3}, {'B', 'B', 3}});
    for (long func : {0L, 1L}) {
        g_LG_MapFunc = func;
        Probe<CrossDH> b("pair.txt");
        // At r = 0.25 Haldane gives -50 ln 0.5 = 34.657 and Kosambi 25 ln 3 = 27.465. At 0.4999999
        // both formulas are far above 120, and at 0.5 the logarithm is infinite, so the cap
        // decides.
        const Linkage::Matrix d = b.TransGenDistance({{0.0, 0.25, 0.4999999, 0.5}});
        EXPECT_EQ(d[0][0], 0.0);
        EXPECT_NEAR(d[0][1], func == 0 ? 34.657 : 27.465, 5e-4);
        EXPECT_EQ(d[0][2], 120.0);
        EXPECT_EQ(d[0][3], 120.0);
        Linkage::Matrix grid(1);
        for (double r : Linkage::Candidates(0.0, 0.5, 0.001)) grid[0].push_back(r);
        const Linkage::Matrix dg = b.TransGenDistance(grid);
        for (std::size_t m = 1; m < dg[0].size(); ++m) {
            // Not strictly greater, because neighbours at the cap are equal; Haldane reaches 120
            // already near r = 0.455.
            EXPECT_GE(dg[0][m], dg[0][m - 1]) << m;
            EXPECT_LE(dg[0][m], 120.0) << m;
        }
    }
}

TEST(Linkage, LinesOfImmortalisedF2AndRixAreConvertedFromTheLineFraction)
{
    // The F2 classes of crosses of RI lines follow R = 2r/(1 + 2r): the
    // estimate is converted back, as for RI lines.
    const std::vector<PairCount> pairs = {{'A', 'A', 45}, {'H', 'H', 90}, {'B', 'B', 45}, {'A', 'H', 10},
                                          {'H', 'A', 10}, {'B', 'H', 10}, {'H', 'B', 10}};
    Probe<CrossElse> f2 = estimated<CrossElse>("F2", pairs);
    // The plain F2 estimate on the same counts is the baseline, so only the conversion can make
    // the results below differ.
    const double R = f2._rec_frac[0][1];
    for (const char* popu : {"IF2RI", "rix"}) {
        Probe<CrossElse> b = estimated<CrossElse>(popu, pairs);
        EXPECT_DOUBLE_EQ(b._rec_frac[0][1], R / (2 - 2 * R)) << popu;
    }
    // Doubled haploid lines pass through a single meiosis, so their fraction needs no conversion.
    EXPECT_DOUBLE_EQ(estimated<CrossElse>("IF2DH", pairs)._rec_frac[0][1], R);
}

TEST(Linkage, FactoryChoosesTheBuilderAndRefusesKindsWithoutModel)
{
    const struct {
        const char* popu;
        char sex1, sex2;
        const char* builder;   // nullptr: refused
    } cases[] = {
        {"DH", '0', '0', "CrossDH"}, {"RIL", '0', '0', "CrossRI"}, {"F2", '0', '0', "CrossElse"},
        {"B2", '0', '0', "CrossElse"}, {"FFB1", '0', '0', "CrossElse"}, {"BC1", '1', '2', "NocrossBC1"},
        {"F2", '1', '2', "NocrossF2"}, {"IF2DH", '2', '1', "NocrossF2"},
        {"DH", '1', '2', nullptr}, {"B2", '2', '1', nullptr}, {"B1F", '1', '1', nullptr},
    };
    for (const auto& c : cases) {
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before the factory opens it.
        std::ofstream(std::string("f.txt")) << "_Population " << c.popu
                                           << "\n_Genotypes 2\n_TotalMarker 1\n_MarkerCode P1=A P2=B F1=H\n"
                                              "*MarkerBegin*\ni s m\nx1 "
                                           << c.sex1 << " A\nx2 " << c.sex2 << " H\n*MarkerEnd*\n";
        // Filled by the factory. It is declared outside the try block, so it outlives the builder
        // created inside.
        std::unique_ptr<mk_data> mk;
        try {
            std::unique_ptr<Linkage> b = LinkageCreator::MallocLinkage("f.txt", mk);
            ASSERT_NE(c.builder, nullptr) << c.popu;
            const std::string name = c.builder;
            const Linkage* p = b.get();
            const bool match = (name == "CrossDH" && dynamic_cast<const CrossDH*>(p)) ||
                               (name == "CrossRI" && dynamic_cast<const CrossRI*>(p)) ||
                               (name == "CrossElse" && dynamic_cast<const CrossElse*>(p)) ||
                               (name == "NocrossBC1" && dynamic_cast<const NocrossBC1*>(p)) ||
                               (name == "NocrossF2" && dynamic_cast<const NocrossF2*>(p));
            EXPECT_TRUE(match) << c.popu << " " << name;
            ASSERT_TRUE(mk);
            EXPECT_EQ(mk->popu_name(), c.popu);
        } catch (const std::string& m) {
            // The factory refuses with a std::string, unlike Initialize above, and the text has to
            // name the file.
            EXPECT_EQ(c.builder, nullptr) << m;
            EXPECT_NE(m.find("f.txt"), std::string::npos) << m;
        }
    }
}

TEST(Linkage, EmEstimateOfDoubledHaploidsIsTheRecombinantShare)
{
    write_pairs("pair.txt", "DH", {{'A', 'A', 40}, {'B', 'B', 40}, {'A', 'B', 12}, {'B', 'A', 8}});
    Probe<CrossDH> b("pair.txt");
    // The nine counts are a 3 x 3 table, marker 1 by row and marker 2 by column in the order A, H,
    // B. Recombinants are 12 + 8 of 100. The fraction 0.2 is no grid candidate, so the 1e-9
    // tolerance demands a continuous estimate.
    EXPECT_NEAR(b.EmAlgrithm({40, 0, 12, 0, 0, 0, 8, 0, 40}, 0), 0.2, 1e-9);
    write_pairs("pair.txt", "F2", {{'A', 'A', 4}});
    Probe<CrossElse> f2("pair.txt");
    EXPECT_THROW(f2.EmAlgrithm(std::vector<double>(9, 1.0), 0), const char*);
}

}  // namespace

// Map construction with crossing-over in one sex: the class models, the sex
// test, the two index spaces and whole runs on simulated populations.
#include "linkage/Nocrosslinkage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BuilderProbe.h"
#include "SimulatedCross.h"
#include "foundation/SettingsSnapshot.h"
#include "linkage/LinkageCreator.h"
#include "linkage/NocrossF2.h"
#include "population/data.h"

namespace {

// Inherits the probe's constructors and republishes further members as public, so tests can run
// single steps and read the per-sex tables.
struct F2Probe : Probe<NocrossF2> {
    using Probe<NocrossF2>::Probe;
    using Linkage::CountClasses;
    using Linkage::RecodeRow;
    using Nocrosslinkage::_sex_mk_genotype;
    using Nocrosslinkage::_sex_pair_pro1;
    using Nocrosslinkage::_sex_pair_pro2;
    using Nocrosslinkage::_sex_rec_frac;
};

// Reads in binary so that line ends stay as written. A file that cannot be opened gives an empty
// string, which makes the searches for expected text fail.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

double sum(const std::vector<double>& v)
{
    double s = 0.0;
    for (double x : v) s += x;
    return s;
}

// A file of individuals given as (sex, codes of every marker).
void write_file(const std::string& path, const std::vector<std::string>& names,
                const std::vector<std::pair<char, std::string>>& individuals)
{
    // The marker total comes from names, so each code string must hold exactly one character per
    // name; a dot stands for a missing genotype. Individuals are numbered from x0.
    std::ofstream out(path);
    out << "_Population F2\n_Genotypes " << individuals.size() << "\n_TotalMarker " << names.size()
        << "\n_MarkerCode P1=A P2=B F1=H F1P1=C F1P2=D\n*MarkerBegin*\ni s";
    for (const std::string& n : names) out << " " << n;
    out << "\n";
    for (std::size_t i = 0; i < individuals.size(); ++i) {
        out << "x" << i << " " << individuals[i].first;
        for (char c : individuals[i].second) out << " " << c;
        out << "\n";
    }
    out << "*MarkerEnd*\n";
}

TEST(NocrossF2, ClassTablesSumToOne)
{
    write_file("t.txt", {"m"}, {{'1', "A"}, {'2', "H"}});
    F2Probe b("t.txt");
    b.setsize();
    // Includes both ends of the range, where whole classes become impossible (0) or the markers
    // are independent (0.5).
    for (double r : {0.0, 0.1, 0.33, 0.5}) {
        b.ProRem(r);
        b.SexProRem(r);
        for (std::size_t t = 0; t < 7; ++t) {
            EXPECT_NEAR(sum(b._pair_pro[t]), 1.0, 1e-15) << t;
            // Pair type 3 is expected to have an all-zero row for sex 1, and type 4 for sex 2; the
            // other rows must be full distributions.
            EXPECT_NEAR(sum(b._sex_pair_pro1[t]), t == 3 ? 0.0 : 1.0, 1e-15) << t;
            EXPECT_NEAR(sum(b._sex_pair_pro2[t]), t == 4 ? 0.0 : 1.0, 1e-15) << t;
        }
    }
    b.ProRem(0.0);
    EXPECT_EQ(b._pair_pro[0], (std::vector<double>{0.25, 0, 0, 0, 0.5, 0, 0, 0, 0.25}));
    // A copy, because the next ProRem call refills the table. Type 5 must come out the same at r =
    // 0 and r = 0.5, so this pair type says nothing about r.
    const std::vector<double> t5 = b._pair_pro[5];
    b.ProRem(0.5);
    // Only one parent recombines. A/A to A/H therefore has probability r/4 = 0.125, while A/B
    // would need a recombinant gamete from both parents and stays 0 even at r = 0.5.
    EXPECT_EQ(b._pair_pro[0], (std::vector<double>{0.125, 0.125, 0, 0.125, 0.25, 0.125, 0, 0.125, 0.125}));
    EXPECT_EQ(b._pair_pro[5], t5);
}

TEST(Nocrosslinkage, SexTest)
{
    write_file("t.txt", {"m"}, {{'1', "A"}, {'2', "H"}});
    F2Probe b("t.txt");
    EXPECT_TRUE(b.test(30, 30, 0.05));
    // 25 : 50 gives 25 * 25 / 75 = 8.33, above even the 0.005 critical value of 7.879.
    for (double sl : {0.05, 0.025, 0.01, 0.005}) EXPECT_FALSE(b.test(25, 50, sl)) << sl;
    // 20 : 32 gives 2.77: 1 : 1 at every level; 18 : 34 gives 4.92, refused
    // at 0.05 only.
    EXPECT_TRUE(b.test(20, 32, 0.05));
    EXPECT_FALSE(b.test(18, 34, 0.05));
    // 4.92 is below 5.024, the critical value at 0.025.
    EXPECT_TRUE(b.test(18, 34, 0.025));
    // With no individuals there is no ratio to test, and the call must throw. ADD_FAILURE is
    // reached only if it returns normally.
    try {
        b.test(0, 0, 0.05);
        ADD_FAILURE();
    } catch (const char* m) {
        EXPECT_STREQ(m, "wrong data(sex) Nocrosslinkage::test!");
    }
}

TEST(Nocrosslinkage, FindsSexMarkersByTheSexTheyAreJudgedOn)
{
    // Sexes 1, 2 alternating over 80 individuals.
    // m0 codominant sex-linked: sex 1 A/H, sex 2 H/B.
    // m1 codominant autosomal 1:2:1 in both sexes.
    // m2 kind 2 (C/B) judged on sex 2 only: 1:1 there, all C in sex 1.
    // m3 kind 3 (D/A) judged on sex 1 only: 1:1 there.
    // m4 kind 2 untyped in sex 2: not judged, ordinary.
    std::vector<std::pair<char, std::string>> ind;
    for (int i = 0; i < 80; ++i) {
        const bool one = i % 2 == 0;
        // Counts within a sex, 0 to 39, so the patterns below repeat evenly in both sexes and do
        // not follow the alternation of i.
        const int k = i / 2;
        std::string c;
        c += one ? (k % 2 ? 'A' : 'H') : (k % 2 ? 'H' : 'B');
        // Four consecutive k give one A, two H and one B: 10 : 20 : 10 in each sex.
        c += "AHHB"[k % 4];
        // Sex 1 always receives the P1 homolog of a sex chromosome and can show only C, so only
        // sex 2 can tell 1 : 1 from the autosomal 3 : 1.
        c += one ? 'C' : (k % 2 ? 'C' : 'B');
        // The mirror case: sex 1 splits 1 : 1, while sex 2 gets the autosomal 1 : 3. Judging on
        // sex 2 would file this marker as ordinary.
        c += one ? (k % 2 ? 'D' : 'A') : "AHHB"[k % 4] == 'A' ? 'A' : 'D';
        c += one ? (k % 4 == 0 ? 'B' : 'C') : '.';
        ind.push_back({one ? '1' : '2', c});
    }
    write_file("t.txt", {"m0", "m1", "m2", "m3", "m4"}, ind);
    F2Probe b("t.txt");
    b.DetectMarType();
    EXPECT_EQ(b._mk_kind, (std::vector<long>{1, 1, 2, 3, 2}));
    // The kinds must be known and the tables sized before the sex markers are looked for.
    b.setsize();
    b.FindSexMarker();
    // The two index lists split the file positions 0 to 4 between them, and the genotype rows are
    // divided in the same way, while _mk_num keeps the total.
    EXPECT_EQ(b.sex_mk_idx(), (std::vector<long>{0, 2, 3}));
    EXPECT_EQ(b.mk_idx(), (std::vector<long>{1, 4}));
    EXPECT_EQ(b._sex_mk_genotype.size(), 3u);
    EXPECT_EQ(b._mk_genotype.size(), 2u);
    EXPECT_EQ(b._mk_num, 5);
}

TEST(Nocrosslinkage, TwoSexLikelihoodWeightsEachSexByItsCount)
{
    write_file("t.txt", {"m"}, {{'1', "A"}, {'2', "H"}});
    F2Probe b("t.txt");
    b.setsize();
    // Laid out as 3 x 3 tables like the class probabilities. Sex 1 has 10 individuals, 3 of them
    // recombinant; sex 2 has 30, of which 8 are.
    const std::vector<double> c1 = {4, 1, 0, 2, 3, 0, 0, 0, 0}, c2 = {0, 0, 0, 0, 12, 3, 0, 5, 10};
    const double r = 0.2;
    // Given the sex, a parental class has probability (1 - r) / 2 = 0.4 and a recombinant class r
    // / 2 = 0.1.
    const double l1 = 4 * std::log(0.4) + 1 * std::log(0.1) + 2 * std::log(0.1) + 3 * std::log(0.4);
    const double l2 = 12 * std::log(0.4) + 3 * std::log(0.1) + 5 * std::log(0.1) + 10 * std::log(0.4);
    EXPECT_NEAR(b.nof(r, 0, c1, c2), (10 * l1 + 30 * l2) / 40, 1e-12);
    // No individual typed at both markers: unlinked.
    const std::vector<double> none(9, 0.0);
    // The weighted mean above would divide by a total of zero here; the expected answer is the
    // last candidate, the nearest to 0.5.
    EXPECT_EQ(b.nomaxf(0, 0.5, 0, none, none), 1023.0 / 2048);
    // Weighted so, the maximum is (10 * 3 + 30 * 8) / (10 * 10 + 30 * 30).
    EXPECT_NEAR(b.nomaxf(0, 0.5, 0, c1, c2), 0.27, 1.0 / 2048 + 1e-12);
}

TEST(Nocrosslinkage, SexPairEstimatesMatchTheIntervalSearch)
{
    // Sex-linked markers of every kind from a simulated population: the
    // per-run tables give the estimates of nomaxf evaluating nof each time.
    SimulatedCross::Chromosome sex_chr{{0, 6, 15, 27, 40}};
    const SimulatedCross::Genotypes g = SimulatedCross::breed(SimulatedCross::Design::OneSexF2, {sex_chr}, 160, 4, 0);
    SimulatedCross::write_marker_file("s.txt", "F2", g, {"s1", "s2", "s3", "s4", "s5"}, {1, 2, 1, 3, 1}, "12");
    F2Probe b("s.txt");
    b.DetectMarType();
    b.setsize();
    b.FindSexMarker();
    // Stops the test unless all five markers are sex-linked. Only then does row d of the sex
    // genotypes belong to file marker d, as the use of _mk_kind[d] below assumes.
    ASSERT_EQ(b._sex_mk_genotype.size(), 5u);
    b.SexMLAlg(b._sex_mk_genotype);
    std::vector<std::uint8_t> sex;
    // Follows the "12" pattern of the file: 0 for the first sex, 1 for the second.
    for (std::size_t i = 0; i < g.size(); ++i) sex.push_back(i % 2 ? 1 : 0);
    for (std::size_t d = 0; d < 5; ++d)
        for (std::size_t e = d + 1; e < 5; ++e) {
            const long kd = b._mk_kind[d], ke = b._mk_kind[e];
            bool swapped = false;
            // A pair type is defined for one order of the two kinds; swapped records that the
            // markers came the other way round, and CountClasses needs it to put the counts in the
            // table's order.
            const long type = Linkage::PairType(kd, ke, swapped);
            std::vector<double> c1, c2;
            const auto rd = b.RecodeRow(b._sex_mk_genotype[d], kd), re = b.RecodeRow(b._sex_mk_genotype[e], ke);
            F2Probe::CountClasses(rd, re, type, swapped, c1, &sex, 0);
            F2Probe::CountClasses(rd, re, type, swapped, c2, &sex, 1);
            EXPECT_EQ(b._sex_rec_frac[d][e], b.nomaxf(0, 0.5, type, c1, c2)) << d << e;
        }
    // Markers 0 and 2 are 15 cM apart, which is r = 0.130. With one recombining parent there are
    // 160 informative gametes, a standard error of about 0.027, so 0.08 allows three of them.
    EXPECT_NEAR(b._sex_rec_frac[0][2], SimulatedCross::haldane_r(15), 0.08);
}

TEST(Nocrosslinkage, SimulatedPopulationGivesItsSexGroupLastAndReadsBack)
{
    const std::vector<SimulatedCross::Chromosome> chr = {
        {{0, 10, 20, 30, 40, 50}}, {{0, 9, 18, 27, 36}}, {{0, 8, 16, 24, 32}}};
    const SimulatedCross::Genotypes g = SimulatedCross::breed(SimulatedCross::Design::OneSexF2, chr, 200, 13, 2);
    const std::vector<std::string> names = {"a1", "a2", "a3", "a4", "a5", "a6", "b1", "b2",
                                            "b3", "b4", "b5", "s1", "s2", "s3", "s4", "s5"};
    // File order shuffled; the sex chromosome's markers in the middle.
    const std::vector<std::size_t> order = {3, 12, 0, 7, 15, 5, 1, 11, 9, 14, 2, 6, 13, 4, 10, 8};
    SimulatedCross::Genotypes shuffled(g.size());
    std::vector<std::string> file_names;
    // Names and genotype columns move together: file position p holds marker order[p] of the
    // simulated chromosomes.
    for (std::size_t k : order) {
        file_names.push_back(names[k]);
        for (std::size_t i = 0; i < g.size(); ++i) shuffled[i].push_back(g[i][k]);
    }
    SimulatedCross::write_marker_file("one.txt", "F2", shuffled, file_names, {}, "12");
    // Declared before the builder, so it is destroyed after it.
    std::unique_ptr<mk_data> mk;
    std::unique_ptr<Linkage> b = LinkageCreator::MallocLinkage("one.txt", mk);
    ASSERT_NE(dynamic_cast<NocrossF2*>(b.get()), nullptr);
    b->Initialize(mk.get(), "one.map", "one.dat");
    b->Run();
    b->Putoutfile();

    data map;
    map.read_map_file_TSL("one.map");
    // The three groups are the two autosomes and the sex chromosome; index 2 is the last, with the
    // five s markers.
    ASSERT_EQ(map.LG_num(), 3);
    EXPECT_EQ(map.mk_num_per_LG(2), 5);
    const std::string dat = slurp("one.dat");
    const std::size_t h = dat.find("ind#\tSex\t");
    ASSERT_NE(h, std::string::npos);
    std::vector<std::string> header;
    std::istringstream in(dat.substr(h, dat.find(";", h) - h));
    for (std::string w; in >> w;) header.push_back(w);
    // Two leading columns and 16 markers: columns 2 to 12 hold the 11 autosomal ones, 13 to 17 the
    // sex group.
    ASSERT_EQ(header.size(), 18u);
    // The sex group last, in order either way round; the autosomes whole.
    std::string sex_block;
    for (std::size_t k = 13; k < 18; ++k) sex_block += header[k];
    EXPECT_TRUE(sex_block == "s1s2s3s4s5" || sex_block == "s5s4s3s2s1") << sex_block;
    // The two autosomes each in one piece.
    int runs = 1;
    for (std::size_t k = 2; k < 13; ++k) {
        EXPECT_NE(header[k][0], 's') << header[k];
        // Counts changes of the first letter. Two runs mean that no a marker stands among the b
        // markers; k > 2 avoids comparing with the Sex column.
        if (k > 2 && header[k][0] != header[k - 1][0]) ++runs;
    }
    EXPECT_EQ(runs, 2);
    // Names are written in upper case, although the input file has ind1.
    EXPECT_NE(dat.find("\nIND1\t1\t"), std::string::npos);
    EXPECT_NE(dat.find("\nIND2\t2\t"), std::string::npos);
    EXPECT_NE(dat.find("_TotalMarker\t16\n"), std::string::npos);
}

TEST(Nocrosslinkage, FilteredRowsBetweenSexMarkersKeepTheNamesApart)
{
    SettingsSnapshot keep;
    // The autosomal group here has only two markers and is expected in the output, so this is
    // lowered before the builder runs.
    g_LG_CrtMkNum = 2;
    // File order: s1, bad1, o1, s2, bad2, o2, s3 (sexes alternate over 48).
    // s*: sex-linked; o*: autosomal, linked; bad*: 1 : 0 : 3, removed.
    std::vector<std::pair<char, std::string>> ind;
    for (int i = 0; i < 48; ++i) {
        const bool one = i % 2 == 0;
        const int k = i / 2;
        const char s = one ? (k % 2 ? 'A' : 'H') : (k % 2 ? 'H' : 'B');
        const char o = "AHHB"[k % 4];
        // 12 A and 36 B without an H, against 12 : 24 : 12 expected, give X2 = 0 + 24 + 48 = 72,
        // far beyond the critical values.
        const char bad = k % 4 == 0 ? 'A' : 'B';
        // The empty std::string in front makes this a concatenation; adding the chars alone would
        // be integer arithmetic.
        ind.push_back({one ? '1' : '2', std::string() + s + bad + o + s + bad + o + s});
    }
    write_file("b.txt", {"s1", "bad1", "o1", "s2", "bad2", "o2", "s3"}, ind);
    F2Probe b("b.txt", "b.map", "b.dat");
    b.Run();
    b.Putoutfile();
    EXPECT_EQ(b._mk_name, (std::vector<std::string>{"s1", "o1", "s2", "o2", "s3"}));
    // These indices count in the filtered name list above. In the file o1 and o2 stand at 2 and 5,
    // so an index taken before the filter would pick the wrong name.
    EXPECT_EQ(b.mk_idx(), (std::vector<long>{1, 3}));
    EXPECT_EQ(b.sex_mk_idx(), (std::vector<long>{0, 2, 4}));
    const std::string dat = slurp("b.dat");
    // Autosomal markers come before the sex group, although they alternate in the file.
    EXPECT_NE(dat.find("ind#\tSex\to1\to2\ts1\ts2\ts3;"), std::string::npos) << dat.substr(0, 160);
    // Individual 1 (sex 1, k = 0): s = H, o = A.
    EXPECT_NE(dat.find("\nX0\t1\tA\tA\tH\tH\tH;"), std::string::npos) << dat.substr(0, 200);
    EXPECT_NE(slurp("b.map").find("_Markernumbers\t2\t3\n"), std::string::npos);
}

TEST(Nocrosslinkage, NoOrLoneSexMarkerWritesNoSexGroup)
{
    SettingsSnapshot keep;
    g_LG_CrtMkNum = 2;
    const std::vector<SimulatedCross::Chromosome> chr = {{{0, 10, 20}}, {{0}}};
    // With -1 the lone marker is an unlinked autosomal one, with 1 it is the only sex-linked one.
    // Neither case may add a second group, so the files must agree and only the message differs.
    for (int sex_chr : {-1, 1}) {
        const SimulatedCross::Genotypes g =
            SimulatedCross::breed(SimulatedCross::Design::OneSexF2, chr, 120, 2, sex_chr);
        SimulatedCross::write_marker_file("n.txt", "F2", g, {"a1", "a2", "a3", "lone"}, {}, "12");
        F2Probe b("n.txt", "n.map", "n.dat");
        // Only the messages of Run are captured. The capture has to be ended before the next pass
        // of the loop starts another.
        testing::internal::CaptureStdout();
        b.Run();
        const std::string out = testing::internal::GetCapturedStdout();
        b.Putoutfile();
        data map;
        map.read_map_file_TSL("n.map");
        EXPECT_EQ(map.LG_num(), 1) << sex_chr;
        EXPECT_EQ(map.mk_num_per_LG(0), 3) << sex_chr;
        EXPECT_NE(slurp("n.dat").find("_TotalMarker\t3\n"), std::string::npos) << sex_chr;
        if (sex_chr == 1)
            EXPECT_NE(out.find("\"lone\" is the only sex-linked marker"), std::string::npos) << out;
        else
            EXPECT_NE(out.find("No sex-linked marker"), std::string::npos) << out;
    }
}

TEST(Nocrosslinkage, SmallPopulationsAreWarnedAboutTheSexTest)
{
    const std::vector<SimulatedCross::Chromosome> chr = {{{0, 10, 20}}};
    // An autosomal marker has about n/4 A against n/2 H, and testing this as 1 : 1 gives (n/4)^2 /
    // (3n/4) = n/12. For n = 40 that is 10 : 20 and 3.33, so such a marker could pass as
    // sex-linked.
    for (int n : {40, 60}) {
        const SimulatedCross::Genotypes g = SimulatedCross::breed(SimulatedCross::Design::OneSexF2, chr, n, 3);
        SimulatedCross::write_marker_file("w.txt", "F2", g, {"a1", "a2", "a3"}, {}, "12");
        F2Probe b("w.txt");
        b.DetectMarType();
        b.setsize();
        // Started just before FindSexMarker, so the text searched below comes from that step
        // alone.
        testing::internal::CaptureStdout();
        b.FindSexMarker();
        const std::string out = testing::internal::GetCapturedStdout();
        // n / 12 = 3.33 cannot, 5 can pass 3.841.
        EXPECT_EQ(out.find("Warning: in a population of " + std::to_string(n)) != std::string::npos, n == 40)
            << out;
    }
}

}  // namespace

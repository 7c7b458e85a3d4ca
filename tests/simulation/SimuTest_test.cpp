// The power study around its replicate loop: detections read from the
// tables of several replicates, the summary file's whole text, the summary
// name checked before the work, and one replicate mapped by the real model
// on the example population, which locks the contract between the model's
// effect tables and their reader.
#include "simulation/SimuTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SimuFixture.h"
#include "foundation/AtomicOutFile.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "population/data.h"
#include "population/data_creator.h"

namespace fs = std::filesystem;

namespace {

using EffectTable::Table;
using PowerStats::Truth;

// Builds a truth with a single locus and one additive value; every other effect stays as
// EmptyTruth leaves it. A table of kind QTL needs just loci[0], while the pair further down fills
// two loci.
Truth true_QTL(long chs, double site, double a)
{
    Truth t = PowerStats::EmptyTruth(Table::QTL, 0);
    t.loci[0] = {chs, site};
    t.eff[EffectTable::kA] = {a};
    return t;
}

using simu_test::slurp;

class PowerStudy : public ::testing::Test {
protected:
    // The test framework makes a new fixture for each test, so this member is built before the
    // body changes any global setting and destroyed after the body ends.
    SettingsSnapshot settings;
};

TEST_F(PowerStudy, TablesOfEveryReplicateMakeTheSummary)
{
    SimuTest study(2);
    study.true_QTL() = {true_QTL(1, 30.0, 1.0)};
    Truth p = PowerStats::EmptyTruth(Table::Pair, 0);
    // Both loci of the pair have to be matched: the first against the i columns of the table, the
    // second against the j columns.
    p.loci = {{1, 30.0}, {2, 20.0}};
    p.eff[EffectTable::kAA] = {0.5};
    study.true_epi() = {p};

    // The header row goes in as the first line of each table, ahead of its detections.
    const std::string qtl = "QTL       interval    position    range          A           SE   "
                            "       P-Value     ";
    const std::string epi = "QTL_i     interval_i  position_i  range_i        QTL_j     "
                            "interval_j  position_j  range_j        AA          SE          "
                            "P-Value     ";
    // The second row, with P-Value 0.200000, does not enter the totals: this replicate adds one
    // detection and the next adds two, which gives the 3 in the summary. The rows also differ in
    // padding, so columns must be split at blanks and not at fixed widths.
    study.GetQTLResInfo(0, {qtl, "1-2       m2-m3       31.0        26.0-36.0      1.2000      "
                                 "0.1000      0.000001    ",
                            "2-1 m5-m6 5.0 0.0-9.0 0.3000 0.1000 0.200000"});
    study.GetEpiResInfo(0, {epi, "1-2 m2-m3 31.0 26.0-36.0 2-1 m5-m6 19.0 15.0-25.0 0.7 0.1 0.001"});
    // The first number of the interval is the chromosome: 1-2 at 29.0 matches the truth on
    // chromosome 1, while 3-1 has no truth on chromosome 3 and is the one false discovery.
    study.GetQTLResInfo(1, {qtl, "1-2 m2-m3 29.0 25.0-33.0 0.8 0.1 0.01",
                            "3-1 m9-m10 10.0 5.0-15.0 0.5 0.1 0.01"});
    // An empty table is a valid replicate without detections. It still counts in the divisor, so
    // the pair found once in two replicates has power 50.0.
    study.GetEpiResInfo(1, std::vector<std::string>());
    // Both statistics are computed after the last replicate is read and before output prints them.
    study.CalcuQTLSummStat();
    study.CalcuEpiSummStat();
    std::ostringstream os;
    study.output(os);
    // The value in brackets is the root mean square deviation from the true value, not from the
    // mean estimate. For the pair, one estimate of 31 against a true 30 gives 1.00, and 0.7
    // against 0.5 gives 0.20. For the QTL, 31 and 29 average 30.00 and both lie 1 from the truth.
    // SI averages the range widths 10 and 8 to 9, and the false discovery rate is 1 of 3.
    EXPECT_EQ(os.str(),
              "Summry statistic of Monte Carlo simulation of QTL mapping with 2 times \n"
              "\n"
              "\n"
              "Total detected QTL number: 3\n"
              "False discovery QTL number: 1\n"
              "Averaged False discovery QTL number per simulation replication: 0.500000\n"
              "False discovery rate of QTL: 0.333333\n"
              "Repeated detection QTL number: 0\n"
              "QTL       In.Chs.   Pos.      Est.(SD)            SI        A         "
              "Est.(SD)            Power     \n"
              "1         1         30.000000 30.00(1.00)         9.000000  1.000000  "
              "1.00(0.20)          100.0     \n"
              "\n"
              "Total detected epistasis number: 1\n"
              "False discovery epistasis number: 0\n"
              "False discovery epistasis number per simulation replication: 0.000000\n"
              "False discovery rate of epistasis: 0.000000\n"
              "Repeated detection epistasis number: 0\n"
              "Epi       In.Chs.i  Pos.i     Est.(SD)            In.Chs.j  Pos.j     "
              "Est.(SD)            AA        Est.(SD)            Power     \n"
              "1         1         30.000000 31.00(1.00)         2         20.000000 "
              "19.00(1.00)         0.500000  0.70(0.20)          50.0      \n");

    // A replicate outside the study is refused.
    EXPECT_THROW(study.GetQTLResInfo(2, {qtl}), std::string);
}

// With no replicates and no detections every mean, rate and power would divide by zero; each must
// print as 0 instead.
TEST_F(PowerStudy, NoReplicateGivesASummaryOfZeros)
{
    SimuTest study(0);
    study.true_QTL() = {true_QTL(2, 12.5, -0.4)};
    study.CalcuQTLSummStat();
    study.CalcuEpiSummStat();
    std::ostringstream os;
    study.output(os);
    const std::string text = os.str();
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_NE(text.find("with 0 times \n"), std::string::npos);
    EXPECT_NE(text.find("False discovery rate of QTL: 0.000000\n"), std::string::npos);
    // A true QTL keeps its row even when nothing was detected, showing its true position and
    // effect beside zero estimates.
    EXPECT_NE(text.find("1         2         12.500000 0.00(0.00)          0.000000  -0.400000 "
                        "0.00(0.00)          0.0       \n"),
              std::string::npos)
        << text;
    // No pairs printed by the model and none true: no epistasis block.
    EXPECT_EQ(text.find("epistasis"), std::string::npos);
    // Zero is the smallest count accepted; a negative one is refused by the constructor itself.
    EXPECT_THROW(SimuTest(-1), std::string);
}

TEST_F(PowerStudy, SummaryNameIsCheckedBeforeTheWork)
{
    std::ofstream("params.txt") << "_map_file \"a.map\"\n";
    try {
        SimuTest::OpenSummary("params.txt", {"params.txt"});
        ADD_FAILURE() << "a parameter file was taken as the summary";
    } catch (const std::string& msg) {
        EXPECT_NE(msg.find("would replace the input file \"params.txt\""), std::string::npos);
    }
    // The refusal must come before the file is opened for writing, or the parameters would already
    // be lost.
    EXPECT_EQ(slurp("params.txt"), "_map_file \"a.map\"\n");
    // A path that can not be created fails here, not after the replicates have run.
    EXPECT_THROW(SimuTest::OpenSummary("no/such/dir/summary.txt", {"params.txt"}), std::string);

    // Written whole when the study is scored, and only then.
    std::unique_ptr<AtomicOutFile> out = SimuTest::OpenSummary("summary.txt", {"params.txt"});
    EXPECT_FALSE(fs::exists("summary.txt"));
    SimuTest study(1);
    study.WriteSummary(*out);
    EXPECT_EQ(slurp("summary.txt").rfind("Summry statistic of Monte Carlo", 0), 0u);
}

// One replicate mapped by the model the factory chooses with the built-in
// settings (epistasis, two-dimensional scan), on the example population:
// trait 1 carries QTL on chromosome 1 at 37 cM and chromosome 3 at 22 cM.
TEST_F(PowerStudy, OneReplicateMappedByTheRealModel)
{
    g_PermuTimes = 100;
    g_GibbsSmplSize = 1000;
    const std::string dir = TESSELLAN_EXAMPLES;
    std::unique_ptr<data> popu(
        data_creator::malloc_data(0, dir + "/dh.map", dir + "/dh.txt"));
    SimuTest study(1);
    study.true_QTL() = {true_QTL(1, 37.0, 1.0), true_QTL(3, 22.0, -0.8),
                        true_QTL(2, 31.0, 2.0)};
    // Ownership of the population moves into the call, so popu must not be used afterwards.
    study.MapReplicate(0, std::move(popu));
    study.CalcuQTLSummStat();
    const PowerStats::Summary& s = study.QTL_stat();
    // Two detections and no false one mean that both matched a truth. The unmatched third truth
    // lowers only its own count and is no false discovery.
    EXPECT_EQ(s.detected, 2);
    EXPECT_EQ(s.false_n, 0);
    EXPECT_EQ(s.rows[0].count, 1);
    EXPECT_EQ(s.rows[1].count, 1);
    EXPECT_EQ(s.rows[2].count, 0);  // the other trait's QTL
    // With a count of 1 the mean is this replicate's own estimate, so the tolerance covers the
    // error of a single mapping. The sign is checked too: the second effect must lie between -1.1
    // and -0.5.
    EXPECT_NEAR(s.rows[0].eff_mean[EffectTable::kA][0], 1.0, 0.3);
    EXPECT_NEAR(s.rows[1].eff_mean[EffectTable::kA][0], -0.8, 0.3);
}

}  // namespace

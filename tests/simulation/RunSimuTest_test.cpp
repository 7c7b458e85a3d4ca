// The power study end to end: simulated replicates mapped by the real
// models and scored (a small doubled-haploid design with a QTL, a null QTL
// and an epistatic pair), the joint study of two parameter files, the
// summary name checked before any replicate, the replicate count, and the
// tool of the program's entry.
#include "simulation/RunSimuTest.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobVarb.h"
#include "SimuFixture.h"
#include "foundation/SettingsSnapshot.h"
#include "simulation/SimuTest.h"

namespace fs = std::filesystem;

namespace {

using simu_test::lines_of;
using simu_test::slurp;

// A doubled-haploid design of 100 lines on one chromosome of 11 markers:
// a strong QTL Q1, a QTL Q2 without effect (no true QTL) and a pair of Q1
// with a third QTL Q3 of its own effect.
std::string design(const std::string& stem, long seed)
{
    std::ostringstream os;
    os << "_map_file \"" << stem << ".map\"\n"
       << "_data_file \"" << stem << ".txt\"\n"
       << "_QTL_effect_file \"" << stem << "_eff.txt\"\n"
       << "_seed " << seed << "\n"
       << "_environment_number 1\n_replication_number 1\n"
          "_V(En)/Vp 0\n_V(Rp)/Vp 0\n_V(Er)/Vp 0.4\n_trait_mean 10\n"
          "_cross_information D\n_progeny_number 100\n"
          "_existed_linkage_map no\n_chromosome_number 1\n_marker_number 11\n"
          "_interval_distance 10\n_distance_variance 4\n"
          "_QTL_number 3\n"
          "_QTL Q1\n_in_chromosome 1\n_marker_interval 2\n_distance 5\n_A_effect 1.0\n_QTL_end\n"
          "_QTL Q2\n_in_chromosome 1\n_marker_interval 5\n_distance 2\n_QTL_end\n"
          "_QTL Q3\n_in_chromosome 1\n_marker_interval 8\n_distance 3\n_A_effect 0.6\n_QTL_end\n"
          "_epistasis_number 1\n"
          "_epistasis P1\n_QTL_i Q1\n_QTL_j Q3\n_AA_effect 0.5\n_epistasis_end\n";
    return os.str();
}

class PowerStudyRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_PermuTimes = 100;
        g_GibbsSmplSize = 1000;
        std::ofstream("dh.par") << design("dh", 4711);
    }
    SettingsSnapshot settings;
};

TEST_F(PowerStudyRun, ReplicatesAreMappedAndScoredAgainstTheFirstReplicatesTruth)
{
    std::ostringstream log;
    std::streambuf* old = std::cout.rdbuf(log.rdbuf());
    try {
        RunSimuTest({"", "dh.par", "power.txt", "3"});
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);

    // The console lines of every replicate, in order.
    const std::string out = log.str();
    std::size_t at = 0;
    for (int k = 1; k <= 3; ++k)
        for (const char* what : {"th data generation complete!", "th computation complete!",
                                 "th result reading complete!"}) {
            const std::string line = "The " + std::to_string(k) + what;
            at = out.find(line, at);
            ASSERT_NE(at, std::string::npos) << line;
        }

    const std::vector<std::string> s = lines_of(slurp("power.txt"));
    ASSERT_GT(s.size(), 16u);
    EXPECT_EQ(s[0], "Summry statistic of Monte Carlo simulation of QTL mapping with 3 times ");
    EXPECT_EQ(s[3].rfind("Total detected QTL number: ", 0), 0u);
    // The doubled-haploid model with epistasis prints A and AA alone; Q1 and
    // Q3 are the true QTL, Q2 has no effect and no row.
    EXPECT_EQ(s[8], "QTL       In.Chs.   Pos.      Est.(SD)            SI        A         "
                    "Est.(SD)            Power     ");
    EXPECT_EQ(s[9].substr(0, 20), "1         1         ");
    EXPECT_EQ(s[10].substr(0, 20), "2         1         ");
    EXPECT_EQ(s[11], "");
    EXPECT_EQ(s[12].rfind("Total detected epistasis number: ", 0), 0u);
    EXPECT_EQ(s[17], "Epi       In.Chs.i  Pos.i     Est.(SD)            In.Chs.j  Pos.j     "
                     "Est.(SD)            AA        Est.(SD)            Power     ");
    EXPECT_EQ(s[18].substr(0, 10), "1         ");
    EXPECT_EQ(s.size(), 19u);
    // The strong QTL is found in every replicate, and never more than once.
    EXPECT_EQ(s[9].substr(s[9].size() - 10), "100.0     ") << s[9];

    // The same study again repeats the summary byte for byte.
    const std::string first = slurp("power.txt");
    std::cout.rdbuf(log.rdbuf());
    RunSimuTest({"", "dh.par", "power2.txt", "3"});
    std::cout.rdbuf(old);
    EXPECT_EQ(slurp("power2.txt"), first);
}

// Two environments: the model's environment columns (AE1, AE2) are read
// by their labels and scored against the interaction effects drawn for the
// first replicate.
TEST_F(PowerStudyRun, EnvironmentColumnsOfTheRealModelAreRead)
{
    std::string text = design("env", 4711);
    const auto swap = [&text](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    swap("_environment_number 1\n", "_environment_number 2\n");
    swap("_V(En)/Vp 0\n", "_V(En)/Vp 0.1\n");
    swap("_A_effect 1.0\n", "_A_effect 1.0\n_AE_variance 0.5\n");
    std::ofstream("env.par") << text;
    SimuTest study(1);
    std::ostringstream log;
    std::streambuf* old = std::cout.rdbuf(log.rdbuf());
    study.Run("env.par", "env_power.txt");
    std::cout.rdbuf(old);

    EXPECT_EQ(study.env_cols(), 2);
    const PowerStats::Summary& s = study.QTL_stat();
    ASSERT_TRUE(s.used[EffectTable::kAE]);
    ASSERT_FALSE(s.rows.empty());
    const PowerStats::Row& q1 = s.rows[0];
    EXPECT_EQ(q1.count, 1);
    // The two drawn effects have mean 0 and sample variance 0.5: +-0.5.
    const std::vector<double>& truth = study.true_QTL()[0].eff[EffectTable::kAE];
    ASSERT_EQ(truth.size(), 2u);
    EXPECT_NEAR(truth[0] + truth[1], 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(truth[0]), 0.5, 1e-9);
    ASSERT_EQ(q1.eff_mean[EffectTable::kAE].size(), 2u);
    for (std::size_t e = 0; e < 2; ++e)
        EXPECT_NEAR(q1.eff_mean[EffectTable::kAE][e], truth[e], 0.35) << e;
    EXPECT_NE(slurp("env_power.txt").find("AE1       Est.(SD)            AE2       Est.(SD)"),
              std::string::npos);
}

TEST_F(PowerStudyRun, TwoParameterFilesAreMappedJointly)
{
    std::ofstream("dh2.par") << design("dh2", 99);
    std::ostringstream log;
    std::streambuf* old = std::cout.rdbuf(log.rdbuf());
    RunSimuTest({"", "dh.par", "dh2.par", "joint.txt", "2"});
    std::cout.rdbuf(old);
    const std::string out = log.str();
    EXPECT_NE(out.find("The 1th data generating start!"), std::string::npos);
    EXPECT_NE(out.find("The 2th object cleaning complele!"), std::string::npos);
    EXPECT_EQ(slurp("joint.txt").rfind("Summry statistic", 0), 0u);

    // One parameter file named twice would map one population twice.
    std::ofstream("same.par") << design("dh", 99);
    std::cout.rdbuf(log.rdbuf());
    EXPECT_THROW(RunSimuTest({"", "dh.par", "same.par", "x.txt", "1"}), std::string);
    std::cout.rdbuf(old);
    EXPECT_FALSE(fs::exists("x.txt"));
    // Nor may one file's simulation write over another parameter file.
    std::string over = design("dh3", 99);
    over.replace(over.find("\"dh3.txt\""), 9, "\"dh.par\"");
    std::ofstream("over.par") << over;
    std::cout.rdbuf(log.rdbuf());
    EXPECT_THROW(RunSimuTest({"", "dh.par", "over.par", "y.txt", "1"}), std::string);
    std::cout.rdbuf(old);
    EXPECT_EQ(slurp("dh.par"), design("dh", 4711));
    SimuTest study(1);
    EXPECT_THROW(study.RunMultiPopu({"dh.par"}, "y.txt"), const char*);
}

TEST_F(PowerStudyRun, TheSummaryNameAndTheCountAreCheckedBeforeAnyReplicate)
{
    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    // A design on an adopted map: the map is a file the simulation reads.
    std::string adopt = design("dh", 4711);
    const std::string simulated_map = "_existed_linkage_map no\n_chromosome_number 1\n"
                                      "_marker_number 11\n_interval_distance 10\n"
                                      "_distance_variance 4\n";
    adopt.replace(adopt.find(simulated_map), simulated_map.size(),
                  "_existed_linkage_map \"genome.map\"\n");
    std::ofstream("adopt.par") << adopt;
    const std::string genome = "_Chromosomes 1\n_MarkerNumbers 11\n_DistanceUnit cM\n"
                               "_MapFunction H\n*MapBegin*\nMarker# chr1\n1 0\n2 10\n3 10\n"
                               "4 10\n5 10\n6 10\n7 10\n8 10\n9 10\n10 10\n11 10\n*MapEnd*\n";
    std::ofstream("genome.map") << genome;
    const std::vector<Bad> bad = {
        {{"", "dh.par", "dh.par", "2"}, "would replace the input file \"dh.par\""},
        {{"", "adopt.par", "genome.map", "2"}, "would replace the input file \"genome.map\""},
        // The simulation's own files are no summary either.
        {{"", "dh.par", "dh_eff.txt", "1"}, "would replace the input file \"dh_eff.txt\""},
        {{"", "dh.par", "no/dir/power.txt", "2"}, "Can not open file"},
        {{"", "dh.par", "power.txt", "2.5"}, "is not a whole number"},
        {{"", "dh.par", "power.txt", "-1"}, "is not a whole number"},
        {{"", "dh.par", "power.txt", "many"}, "is not a whole number"},
        {{"", "dh.par", "power.txt"}, "More command-line parameters required!"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        try {
            RunSimuTest(b.args);
            ADD_FAILURE() << "accepted";
        } catch (const std::string& msg) {
            EXPECT_NE(msg.find(b.message), std::string::npos) << msg;
        } catch (const char* msg) {
            EXPECT_NE(std::string(msg).find(b.message), std::string::npos) << msg;
        }
        // Refused before the first replicate simulated anything.
        EXPECT_FALSE(fs::exists("dh.map"));
        EXPECT_FALSE(fs::exists("power.txt"));
    }
    EXPECT_EQ(slurp("dh.par"), design("dh", 4711));
    EXPECT_EQ(slurp("genome.map"), genome);

    // No replicate: a summary of zeros.
    RunSimuTest({"", "dh.par", "zero.txt", "0"});
    const std::string zero = slurp("zero.txt");
    EXPECT_NE(zero.find("Total detected QTL number: 0\n"), std::string::npos);
    EXPECT_EQ(zero.find("nan"), std::string::npos);
}

// The tool of the program's entry, with a settings file of its own.
TEST(PowerTool, RunsFromTheEntryAndFailsWithAStatus)
{
    fs::copy_file(TESSELLAN_BINARY, "tessellan");
    std::ofstream("tessellan.conf") << "_Permutation_times 100\n_Gibbs_sample_size 1000\n";
    std::ofstream("dh.par") << design("dh", 4711);
    const auto run = [](const std::string& args) {
        const int status = std::system(("./tessellan " + args + " >out.txt 2>err.txt").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("power dh.par power.txt 1"), 0) << slurp("err.txt");
    EXPECT_EQ(slurp("power.txt").rfind("Summry statistic of Monte Carlo simulation of QTL mapping "
                                       "with 1 times ", 0),
              0u);
    EXPECT_NE(run("power dh.par power.txt x"), 0);
    EXPECT_NE(slurp("err.txt").find("is not a whole number"), std::string::npos);
    EXPECT_EQ(run("power dh.par"), 2);  // usage
    EXPECT_NE(slurp("err.txt").find("power PARAMETER_FILE... RESULT_FILE REPLICATES"),
              std::string::npos);
}

}  // namespace

// The three host-pathogen power studies end to end on a small design, the
// truth of the joint study (pathogen chromosomes after the host's, every
// interaction an additive-by-additive pair with every other effect 0), the
// driver's choice of study and the tools of the program's entry.
#include "simulation/SimuTest_HPI.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "HPIFixture.h"
#include "SimuFixture.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "simulation/RunSimuTest.h"
#include "simulation/SimuTest_HPI_H.h"
#include "simulation/SimuTest_HPI_P.h"
#include "simulation/simu_HPI.h"

namespace fs = std::filesystem;

namespace {

using hpi_test::HPIParam;
using simu_test::lines_of;
using simu_test::slurp;

class HPIStudy : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_PermuTimes = 100;
        g_GibbsSmplSize = 1000;
        HPIParam p;
        // 40 hosts and 30 pathogens; a second host QTL without effect and a
        // second interaction without effect: no truth.
        p.host_cross = "_cross_information D\n_progeny_number 40\n";
        p.pathogen_cross = "_cross_information D\n_progeny_number 30\n";
        p.host_qtl = "_QTL_number 2\n_QTL H1\n_in_chromosome 2\n_marker_interval 2\n_distance 4\n"
                     "_A_effect 1.0\n_QTL_end\n_QTL H2\n_in_chromosome 1\n_marker_interval 3\n"
                     "_distance 1\n_QTL_end\n";
        p.hpc = "_HPC_number 200\n";
        p.hpqi = "_HPQI_number 2\n_HPQI I1\n_QTL_H H1\n_QTL_P P1\n_HPQI_effect 0.6\n_HPQI_end\n"
                 "_HPQI I2\n_QTL_H H2\n_QTL_P P1\n_HPQI_end\n";
        p.write("hpi.par");
    }
    // Runs the study quietly.
    template <class Study>
    void run(Study& study, const std::string& result)
    {
        std::ostringstream log;
        std::streambuf* old = std::cout.rdbuf(log.rdbuf());
        try {
            study.Run("hpi.par", result);
        } catch (...) {
            std::cout.rdbuf(old);
            throw;
        }
        std::cout.rdbuf(old);
        out = log.str();
    }
    SettingsSnapshot settings;
    std::string out;
};

TEST_F(HPIStudy, JointStudyScoresBothGenomesAndTheInteractions)
{
    SimuTest_HPI study(2);
    run(study, "joint.txt");
    // The truth: H1 on chromosome 2, P1 on the pathogen's chromosome 2 =
    // joint chromosome 4, and the interaction I1 as the pair (H1, P1).
    ASSERT_EQ(study.true_QTL().size(), 2u);
    EXPECT_EQ(study.true_QTL()[0].loci[0].chs, 2);
    EXPECT_EQ(study.true_QTL()[1].loci[0].chs, 4);
    ASSERT_EQ(study.true_epi().size(), 1u);
    const PowerStats::Truth& pair = study.true_epi()[0];
    EXPECT_EQ(pair.loci[0].chs, 2);
    EXPECT_EQ(pair.loci[1].chs, 4);
    EXPECT_DOUBLE_EQ(pair.eff[EffectTable::kAA][0], 0.6);
    for (std::size_t k = 0; k < pair.eff.size(); ++k)
        if (k != EffectTable::kAA) {
            for (double v : pair.eff[k]) EXPECT_EQ(v, 0.0);
        }
    EXPECT_NE(out.find("The 2th result reading complete!"), std::string::npos);
    const std::vector<std::string> s = lines_of(slurp("joint.txt"));
    ASSERT_GT(s.size(), 10u);
    EXPECT_EQ(s[0], "Summry statistic of Monte Carlo simulation of QTL mapping with 2 times ");
    EXPECT_EQ(s[9].substr(0, 20), "1         2         ");
    EXPECT_EQ(s[10].substr(0, 20), "2         4         ");
}

TEST_F(HPIStudy, HostAndPathogenStudiesScoreTheirOwnGenome)
{
    SimuTest_HPI_H host(2);
    run(host, "host_power.txt");
    ASSERT_EQ(host.true_QTL().size(), 1u);
    EXPECT_EQ(host.true_QTL()[0].loci[0].chs, 2);
    EXPECT_TRUE(host.true_epi().empty());

    SimuTest_HPI_P pathogen(2);
    run(pathogen, "pathogen_power.txt");
    ASSERT_EQ(pathogen.true_QTL().size(), 1u);
    // The pathogen's own numbering: its chromosome 2.
    EXPECT_EQ(pathogen.true_QTL()[0].loci[0].chs, 2);
    EXPECT_EQ(pathogen.env_cols(), 0);
    const std::vector<std::string> s = lines_of(slurp("pathogen_power.txt"));
    ASSERT_GT(s.size(), 9u);
    EXPECT_EQ(s[9].substr(0, 20), "1         2         ");
}

// An F2 host beside doubled-haploid pathogens would be mapped with
// dominance effects for both genomes, which the pathogen's lines can not
// carry: the joint study is refused at its first replicate, before any
// mapping, naming both types, and writes no summary.  Each species alone is
// still studied.
TEST_F(HPIStudy, JointStudyOfAnF2HostWithDoubledHaploidPathogensIsRefused)
{
    HPIParam p;
    p.host_cross = "_cross_information F\n_progeny_number 12\n";
    p.write("f2_host.par");
    SimuTest_HPI joint(2);
    std::ostringstream log;
    std::streambuf* old = std::cout.rdbuf(log.rdbuf());
    try {
        joint.Run("f2_host.par", "f2_joint.txt");
        ADD_FAILURE() << "no refusal";
    } catch (const std::string& msg) {
        EXPECT_NE(msg.find("Host-pathogen mapping can not join a host population of type F2 and a "
                           "pathogen population of type DH"),
                  std::string::npos)
            << msg;
    }
    std::cout.rdbuf(old);
    EXPECT_EQ(log.str().find("computation complete"), std::string::npos) << log.str();
    EXPECT_FALSE(fs::exists("f2_joint.txt"));

    SimuTest_HPI_H host(1);
    std::cout.rdbuf(log.rdbuf());
    host.Run("f2_host.par", "f2_host_power.txt");
    std::cout.rdbuf(old);
    EXPECT_TRUE(fs::exists("f2_host_power.txt"));
}

TEST_F(HPIStudy, DriverChoosesTheStudyAndChecksItsArguments)
{
    std::ostringstream log;
    std::streambuf* old = std::cout.rdbuf(log.rdbuf());
    RunSimuTest_HPI("hpi.par", "by_driver.txt", 2, 1);
    std::cout.rdbuf(old);
    EXPECT_TRUE(fs::exists("by_driver.txt"));
    try {
        RunSimuTest_HPI("hpi.par", "x.txt", 3, 1);
        ADD_FAILURE() << "type 3 accepted";
    } catch (const char* msg) {
        EXPECT_STREQ(msg, "Invalid option! RunSimuTest_HPI");
    }
    // The summary never replaces a file the experiment reads (the parameter
    // file, an adopted map) or writes, and is refused before any replicate.
    std::ofstream("adopted.map") << "_Chromosomes 2\n_MarkerNumbers 6 6\n*MapBegin*\n"
                                    "Marker# A B\n1 0 0\n2 10 10\n3 10 10\n4 10 10\n5 10 10\n"
                                    "6 10 10\n*MapEnd*\n";
    HPIParam adopt;
    adopt.host_map = "_existed_linkage_map \"adopted.map\"\n";
    adopt.write("adopt.par");
    fs::remove("host.txt");
    for (const char* summary : {"adopt.par", "adopted.map", "pathogen.txt"}) {
        SCOPED_TRACE(summary);
        try {
            RunSimuTest_HPI("adopt.par", summary, 0, 1);
            ADD_FAILURE() << "accepted";
        } catch (const std::string& msg) {
            EXPECT_NE(msg.find(std::string("would replace the input file \"") + summary),
                      std::string::npos)
                << msg;
        }
        EXPECT_FALSE(fs::exists("host.txt"));
    }
    EXPECT_THROW(RunSimuTest_HPI("hpi.par", "hpi.par", 0, 1), std::string);
    EXPECT_NE(slurp("adopted.map").find("*MapBegin*"), std::string::npos);
    EXPECT_FALSE(fs::exists("x.txt"));
}

TEST(HPITools, RunFromTheEntry)
{
    fs::copy_file(TESSELLAN_BINARY, "tessellan");
    std::ofstream("tessellan.conf") << "_Permutation_times 100\n_Gibbs_sample_size 1000\n";
    HPIParam().write("hpi.par");
    const auto run = [](const std::string& args, const std::string& input = "") {
        std::ofstream("in.txt") << input;
        const int status =
            std::system(("./tessellan " + args + " <in.txt >out.txt 2>err.txt").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("simulate-hpi", "hpi.par\n1\n"), 0) << slurp("err.txt");
    EXPECT_TRUE(fs::exists("pathogen.txt"));
    EXPECT_EQ(run("power-hpi hpi.par summary.txt 1 1"), 0) << slurp("err.txt");
    EXPECT_EQ(slurp("summary.txt").rfind("Summry statistic", 0), 0u);
    EXPECT_NE(run("power-hpi hpi.par summary.txt host 1"), 0);
    EXPECT_NE(slurp("err.txt").find("The study type \"host\" is not one of"), std::string::npos)
        << slurp("err.txt");
    EXPECT_EQ(run("power-hpi hpi.par summary.txt 1"), 2);
}

}  // namespace

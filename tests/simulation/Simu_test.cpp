// The simulation console, on streams and as the built program: the example
// parameter file simulates, gives the same files again, and its files map
// with the mapping console.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "simulation/Simu.h"
#include "simulation/SimuFixture.h"

namespace fs = std::filesystem;

namespace {

using simu_test::slurp;

// Each test gets its own directory with a copy of the program, the example file and a
// configuration, so that files of one test cannot reach another.
class SimuProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tessellan-simu-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::copy_file(TESSELLAN_BINARY, dir + "/tessellan");
        fs::copy_file(std::string(TESSELLAN_EXAMPLES) + "/sim_f2.par", dir + "/sim_f2.par");
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // the program starts.
        std::ofstream(dir + "/tessellan.conf") << "_map_epistasis 0\n_Permutation_times 200\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs "./tessellan ARGS" in the test directory on the answers.
    int run(const std::string& args, const std::string& answers, std::string* err = nullptr) const
    {
        std::ofstream(dir + "/answers") << answers;
        // The directory is changed inside the shell that std::system starts, so the working
        // directory of the test process stays as it is. Both output streams go to files there,
        // which the next run overwrites.
        const std::string cmd = "cd '" + dir + "' && ./tessellan " + args +
                                " < answers > stdout 2> stderr";
        const int rc = std::system(cmd.c_str());
        if (err) *err = slurp(dir + "/stderr");
        // The exit status is valid only after a normal end of the shell; -1 stands for the other
        // cases and matches no expected code.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    std::string dir;
};

}  // namespace

TEST(SimuConsole, AsksForTheFileAndReports)
{
    // This test has no fixture and works in the current directory, where it also looks for the
    // three result files.
    simu_test::Param().write("param.txt");
    std::istringstream in("param.txt\n");
    std::ostringstream out;
    Simu(in, out);
    const std::string stars(76, '*');
    EXPECT_EQ(out.str(), stars + "\n" + std::string(21, ' ') + "Tessellan-CL-Simu-2.0Beta\n" + stars +
                             "\nPlease input the name of parameter setting file: \n"
                             "Simulation complete!\n"
                             "You can find the result files in the directory that you have "
                             "specified!\n");
    EXPECT_TRUE(fs::exists("sim.map"));
    EXPECT_TRUE(fs::exists("sim.txt"));
    EXPECT_TRUE(fs::exists("sim.eff"));

    std::istringstream empty("");
    std::ostringstream ignored;
    EXPECT_EQ(simu_test::failure_of([&] { Simu(empty, ignored); }).text,
              "End of input: no parameter setting file given!");
}

TEST_F(SimuProgram, SimulatesTheExampleAndMapsIt)
{
    std::string err;
    ASSERT_EQ(run("simulate", "sim_f2.par\n", &err), 0) << err;
    EXPECT_EQ(err, "");
    // The contents are kept in memory because the second run writes to the same names.
    const std::string map = slurp(dir + "/sim_f2.map"), txt = slurp(dir + "/sim_f2.txt"),
                      eff = slurp(dir + "/sim_f2_effects.txt");
    // Without this, two runs that wrote nothing would compare as equal.
    ASSERT_FALSE(txt.empty());
    // Another run of the same file gives the same files, byte for byte.
    ASSERT_EQ(run("simulate", "sim_f2.par\n"), 0);
    EXPECT_EQ(slurp(dir + "/sim_f2.map"), map);
    EXPECT_EQ(slurp(dir + "/sim_f2.txt"), txt);
    EXPECT_EQ(slurp(dir + "/sim_f2_effects.txt"), eff);

    // Without an argument the program maps. It gets the two files just simulated, so this also
    // checks that the mapping side can read what the simulation side writes.
    ASSERT_EQ(run("", "0\nsim_f2.map\nsim_f2.txt\n\n", &err), 0) << err;
    const std::string result = slurp(dir + "/sim_f2.tsl");
    // The two large QTL (chromosome 1, interval 3; chromosome 2, interval 7).
    EXPECT_NE(result.find("\n1-3 "), std::string::npos) << result;
    EXPECT_NE(result.find("\n2-7 "), std::string::npos) << result;
}

TEST_F(SimuProgram, FailuresEndWithAMessageAndNoFiles)
{
    std::string err;
    // A failure while simulating gives exit code 1, a wrong command line gives 2.
    EXPECT_EQ(run("simulate", "nosuch.par\n", &err), 1);
    EXPECT_EQ(err, "Can not open the parameter setting file \"nosuch.par\"!\n");
    EXPECT_EQ(run("simulate extra", "", &err), 2);
    EXPECT_NE(err.find("simulate"), std::string::npos);
    // Only the seed is at fault here, and the output names are valid. A missing b.map therefore
    // shows that the refusal comes before writing.
    std::ofstream(dir + "/bad.par") << "_map_file \"b.map\"\n_data_file \"b.txt\"\n"
                                       "_QTL_effect_file \"b.eff\"\n_seed 0\n";
    EXPECT_EQ(run("simulate", "bad.par\n", &err), 1);
    EXPECT_EQ(err, "Invalid value of \"_seed\"!\n");
    EXPECT_FALSE(fs::exists(dir + "/b.map"));
}

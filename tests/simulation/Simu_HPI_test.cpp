// The simulation console with the choice of experiment: the retry lines of
// a wrong choice, a word and the end of the input, and both experiments.
#include "simulation/Simu_HPI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "HPIFixture.h"
#include "SimuFixture.h"
#include "foundation/SettingsSnapshot.h"

namespace fs = std::filesystem;

namespace {

// Counts refusals only: the first prompt has the two Choose lines without "Illegal choice", so it
// does not match this text.
const char* const kRetry =
    "Illegal choice, please try again:\nChoose 0 for conventional QTL mappping\n"
    "Choose 1 for host-pathogen QTL interaction\n";

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class SimuHPIConsole : public ::testing::Test {
protected:
    // Being a member, it lives from before the test body until after it.
    SettingsSnapshot settings;
};

TEST_F(SimuHPIConsole, WrongChoicesAreAskedAgain)
{
    hpi_test::HPIParam().write("hpi.par");
    // The answers are taken in order: the file name, then 2 and -1, which are refused, then 1,
    // which is accepted. That makes two retries.
    std::istringstream in("hpi.par\n2\n-1\n1\n");
    std::ostringstream out;
    Simu_HPI(in, out);
    const std::string text = out.str();
    // rfind with start position 0 can match only at the beginning, so the result 0 means that the
    // output starts with this text.
    EXPECT_EQ(text.rfind(std::string(76, '*') + "\n" + std::string(21, ' ') +
                             "Tessellan-CL-Simu-2.0Beta\n" + std::string(76, '*') +
                             "\nPlease input the name of parameter setting file: \n"
                             "Choose 0 for conventional QTL mappping\n"
                             "Choose 1 for host-pathogen QTL interaction\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(count(text, kRetry), 2u);
    EXPECT_NE(text.find("Simulation complete!\n"), std::string::npos);
    EXPECT_TRUE(fs::exists("host.txt"));
    EXPECT_TRUE(fs::exists("pathogen.txt"));
}

TEST_F(SimuHPIConsole, AWordIsAskedAgainAndTheEndOfInputEndsCleanly)
{
    hpi_test::HPIParam().write("hpi.par");
    // The word "one" is refused once, then the stream has no more answers. The retry loop must
    // fail here instead of asking forever.
    std::istringstream in("hpi.par\none\n");
    std::ostringstream out;
    const simu_test::Failure f = simu_test::failure_of([&] { Simu_HPI(in, out); });
    EXPECT_EQ(count(out.str(), kRetry), 1u);
    EXPECT_EQ(f.kind, 'c');
    EXPECT_NE(f.text.find("End of input"), std::string::npos);
    // The failure comes before an experiment is run, so no result file may be left behind.
    EXPECT_FALSE(fs::exists("host.txt"));
}

TEST_F(SimuHPIConsole, ChoiceZeroRunsASingleExperiment)
{
    simu_test::Param().write("single.par");
    std::istringstream in("single.par\n0\n");
    std::ostringstream out;
    Simu_HPI(in, out);
    EXPECT_TRUE(fs::exists("sim.txt"));
    // A valid first answer must not bring up the retry text.
    EXPECT_EQ(count(out.str(), kRetry), 0u);
}

}  // namespace

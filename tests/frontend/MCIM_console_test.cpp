#include "frontend/MCIM_console.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(MCIM_console, DataFileNameAnalysis)
{
    const struct {
        const char* data_file;
        const char* job_file;
        const char* directory;
        const char* default_result;
    } cases[] = {
        {"data/pop", "data/pop.txt", "data/", "pop.tsl"},
        {"data/pop.v2.txt", "data/pop.v2.txt", "data/", "pop.v2.tsl"},
        // Two data files that differ after their first '.' get results of
        // their own; a leading '.' is no extension.
        {"fake.f2_a.txt", "fake.f2_a.txt", "", "fake.f2_a.tsl"},
        {"fake.f2_b.txt", "fake.f2_b.txt", "", "fake.f2_b.tsl"},
        {"d/.pop", "d/.pop", "d/", ".pop.tsl"},
        {"d/.pop.txt", "d/.pop.txt", "d/", ".pop.tsl"},
        {"pop.", "pop.", "", "pop.tsl"},
        {"pop.txt", "pop.txt", "", "pop.tsl"},
        {"v1.0/pop", "v1.0/pop.txt", "v1.0/", "pop.tsl"},
        {"C:\\d\\pop", "C:\\d\\pop.txt", "C:\\d\\", "pop.tsl"},
        {"a\\b/c.dat", "a\\b/c.dat", "a\\b/", "c.tsl"},
    };
    for (const auto& c : cases) {
        const DataFileNames n = analyse_data_file_name(c.data_file);
        EXPECT_EQ(n.data_file, c.job_file) << c.data_file;
        EXPECT_EQ(n.directory, c.directory) << c.data_file;
        EXPECT_EQ(n.default_result, c.default_result) << c.data_file;
    }
}

TEST(MCIM_console, ResultFileName)
{
    const DataFileNames names = analyse_data_file_name("data/pop");
    const struct {
        const char* answer;
        const char* result;
    } cases[] = {
        {"", "data/pop.tsl"},
        {"run1", "data/run1.tsl"},
        {"run1.out", "data/run1.out"},
        {".hidden", "data/.hidden.tsl"},        // its only '.' is its first character
        {"out.v1/run1", "data/out.v1/run1"},    // a '.' anywhere after the first counts
        {"/abs/run.tsl", "data//abs/run.tsl"},  // the data directory always goes in front
    };
    for (const auto& c : cases) EXPECT_EQ(result_file_name(c.answer, names), c.result) << c.answer;
    EXPECT_EQ(result_file_name("r", analyse_data_file_name("pop.txt")), "r.tsl");
}

TEST(MCIM_console, FormatAnswers)
{
    const struct {
        const char* answer;
        long code;   // -1: refused
    } cases[] = {
        {"0", 0}, {"1", 1}, {"2", 2}, {" 2\r", 2}, {"00", 0},
        {"x", -1}, {"3", -1}, {"-1", -1}, {"1.5", -1}, {"", -1}, {"0x", -1}, {"+1", -1},
        {"99999999999999999999", -1},
    };
    for (const auto& c : cases) {
        if (c.code >= 0) {
            EXPECT_EQ(parse_format(c.answer), c.code) << c.answer;
            continue;
        }
        try {
            parse_format(c.answer);
            ADD_FAILURE() << c.answer;
        } catch (const std::string& msg) {
            EXPECT_NE(msg.find("Invalid format"), std::string::npos) << msg;
        }
    }
}

// Runs the dialogue on the given input; returns the error text ("" when it
// ran through) and leaves the console's output in transcript.
std::string dialogue(const std::string& input, std::string& transcript)
{
    std::istringstream in(input);
    std::ostringstream out;
    std::string error;
    try {
        MCIM_console(in, out);
    } catch (const std::string& msg) {
        error = msg;
    } catch (const char* msg) {
        error = msg;
    }
    transcript = out.str();
    return error;
}

const char* const kBanner =
    "**************************************************************************\n"
    "                     Tessellan-CL-2.0Beta\n"
    "You can do some settings in \"tessellan.conf\" in the current directory.\n"
    "**************************************************************************\n"
    "Please choose the format of source files:\n"
    "Choose 0 for Tessellan data format;\n"
    "Choose 1 for QTL Cartographer OUT format;\n"
    "Choose 2 for MapMarker/QTL format;\n"
    ">";

TEST(MCIM_console, EndOfInputAtEveryPromptIsAnError)
{
    const struct {
        const char* input;
        const char* error;
        const char* last_prompt;
    } cases[] = {
        {"", "End of input: no answer given for the format of source files!", ">"},
        {"  \n\n", "End of input: no answer given for the format of source files!", ">"},
        {"0\n", "End of input: no map file given!", "\nPlease input the map file: "},
        {"0\nm.map\n", "End of input: no data file given!", "Please input the data file: "},
        {"0\nm.map\nd.txt\n", "End of input: no answer given for the result file name!",
         "Please input the name of that result file (d.tsl):"},
        {"0 m.map d.txt", "End of input: no answer given for the result file name!",
         "Please input the name of that result file (d.tsl):"},
    };
    for (const auto& c : cases) {
        std::string transcript;
        EXPECT_EQ(dialogue(c.input, transcript), c.error) << c.input;
        EXPECT_EQ(transcript.rfind(kBanner, 0), 0u) << transcript;
        const std::string last = c.last_prompt;
        ASSERT_GE(transcript.size(), last.size());
        EXPECT_EQ(transcript.substr(transcript.size() - last.size()), last) << c.input;
    }
}

TEST(MCIM_console, BadFormatAnswerStopsBeforeTheNextPrompt)
{
    std::string transcript;
    const std::string error = dialogue("x\nm.map\nd.txt\n\n", transcript);
    EXPECT_EQ(error,
              "Invalid format \"x\" of source files: choose 0 for Tessellan data format, 1 for QTL "
              "Cartographer OUT format or 2 for MapMaker/QTL format!");
    EXPECT_EQ(transcript, kBanner);
}

class MCIM_consoleFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tessellan-console-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

TEST_F(MCIM_consoleFiles, UnwritableResultFailsBeforeReadingAnyInput)
{
    // Neither the map nor the data file exists: the job must stop at the
    // result name, before it reads them.  The long name also shows that
    // answers are not cut at any fixed length.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "sub/";
    const std::string input = "0\n" + dir + "/m.map\n" + dir + "/d.txt\n" + deep + "run\n";
    std::string transcript;
    const std::string error = dialogue(input, transcript);
    EXPECT_EQ(error, "Can not open file \"" + dir + "/" + deep + "run.tsl\"!");
    EXPECT_EQ(transcript.find("Whole computation complete!"), std::string::npos);
}

TEST_F(MCIM_consoleFiles, OutputsNeverReplaceTheInputFiles)
{
    std::ofstream(dir + "/pop.tsl") << "not a result\n";
    const struct {
        std::string input;
        std::string error;
    } cases[] = {
        // The default result of the data file pop.tsl is pop.tsl itself.
        {"0\n" + dir + "/m.map\n" + dir + "/pop.tsl\n\n",
         "The result file \"" + dir + "/pop.tsl\" would replace the input file \"" + dir +
             "/pop.tsl\"; choose another result name!"},
        // The copy of the result r.tsl would be the data file r.pre.
        {"0\n" + dir + "/m.map\n" + dir + "/r.pre\n\n",
         "The plot-free copy \"" + dir + "/r.pre\" would replace the input file \"" + dir +
             "/r.pre\"; choose another result name!"},
        // The copy of the result m.tsl would be the map file m.pre.
        {"0\n" + dir + "/m.pre\n" + dir + "/d.txt\nm\n",
         "The plot-free copy \"" + dir + "/m.pre\" would replace the input file \"" + dir +
             "/m.pre\"; choose another result name!"},
    };
    for (const auto& c : cases) {
        std::string transcript;
        EXPECT_EQ(dialogue(c.input, transcript), c.error) << c.input;
    }
    std::ifstream in(dir + "/pop.tsl");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "not a result");
}

TEST_F(MCIM_consoleFiles, CarriageReturnsAreNotPartOfTheNames)
{
    // A data file that does not exist: the factory names it in its message,
    // which shows the name the job used.
    const std::string input = "0\r\n" + dir + "/m.map\r\n" + dir + "/d.txt\r\nrun\r\n";
    std::string transcript;
    const std::string error = dialogue(input, transcript);
    EXPECT_NE(error.find("\"" + dir + "/d.txt\""), std::string::npos) << error;
    EXPECT_EQ(error.find('\r'), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/run.tsl"));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(run_MCIM, ShortArgumentListsAreRefused)
{
    const std::vector<std::string> full = {"", "0", "m.map", "d.txt", "r.tsl"};
    for (std::size_t n = 0; n < 5; ++n) {
        const std::vector<std::string> args(full.begin(), full.begin() + n);
        try {
            run_MCIM(args);
            ADD_FAILURE() << n;
        } catch (const std::string& msg) {
            EXPECT_NE(msg.find("A mapping job needs"), std::string::npos) << msg;
        }
    }
    char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("0"), const_cast<char*>("m"),
                    const_cast<char*>("r")};
    EXPECT_THROW(run_MCIM(4, argv), std::string);
    EXPECT_THROW(run_MCIM(5, nullptr), std::string);
}

TEST(run_MCIM, FormatCodeIsChecked)
{
    for (const char* code : {"3", "own", ""}) {
        try {
            run_MCIM({"", code, "m.map", "d.txt", "/nonexistent-dir/r.tsl"});
            ADD_FAILURE() << code;
        } catch (const std::string& msg) {
            EXPECT_NE(msg.find("Invalid format"), std::string::npos) << msg;
        }
    }
}

}  // namespace

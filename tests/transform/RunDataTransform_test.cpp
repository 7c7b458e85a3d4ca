// The converter's console: its prompts and their order for each kind of
// conversion, its closing lines, and its failures, which leave it as
// exceptions.
#include "transform/RunDataTransform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "transform/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

const std::string kStars(78, '*');
const char* const kKind =
    "Choose 0 for data from GeneNetwork database;\n"
    "Choose 1 for data from Jackson Lab;\n"
    "Choose 2 for eQTG data;\n";
const char* const kRix = "Choose 0 for RIX cross;\nChoose 1 for the others;\n";
const char* const kGeno = "Please input the orginal data file: ";
const char* const kCross = "Please input the file of RIX cross information: ";
const char* const kTrait = "Please input the trait data file: ";
const char* const kMap = "Please input the name of file to save the map file in Tessellan format: ";
const char* const kData =
    "Please input the name of file to save the data file in Tessellan format: ";

// Holds the input files shared by the tests and the captured console text. Each test feeds run() a
// block of answers, then checks both the returned error text and the member out.
class RunDataTransformTest : public ScratchDir {
protected:
    void SetUp() override
    {
        // The base class must go first: it makes the fresh directory the current one, so the
        // relative names below, and those in the answers, resolve inside it.
        ScratchDir::SetUp();
        std::ofstream("ri.geno") << "@mat:B\n@pat:D\n@het:H\n"
                                    "Chr Locus cM Mb S1 S2 S3\n"
                                    "1 a 0 1 B D #N/A\n"
                                    "1 b 4 2 D B D\n"
                                    "2 c 0 3 B B D\n"
                                    "2 d 9 4 D B B\n";
        std::ofstream("ri.traits") << "ID S1 S2 S3\nyield 1 2 NA\n";
        std::ofstream("ri.crosses") << "1x2\n1x3\n";
    }
    // Runs the console on the answers; the error text, or "" after success.
    std::string run(const std::string& answers)
    {
        std::istringstream in(answers);
        std::ostringstream os;
        std::string error;
        // The converter throws built messages as std::string and fixed ones as string literals, so
        // both types are caught; an exception of another type escapes and fails the test.
        try {
            RunDataTransform(in, os);
        } catch (const std::string& e) {
            error = e;
        } catch (const char* e) {
            error = e;
        }
        // Copied after the handlers, so the prompts printed before a failure can be checked too.
        // Each call replaces the text of the previous one.
        out = os.str();
        return error;
    }

    std::string out;
};

std::string banner()
{
    return kStars + "\n" + std::string(21, ' ') + "Tessellan-DataTransform-0.1B\n" + kStars + "\n";
}

TEST_F(RunDataTransformTest, ConvertsAndNamesTheKeysToComplete)
{
    ASSERT_EQ(run("0\n1\nri.geno\nri.traits\nri.map\nri.txt\n"), "");
    EXPECT_EQ(out, banner() + kKind + kRix + kGeno + kTrait + kMap + kData +
                       "\nComputing ......\n"
                       "\nComputation complete!\n"
                       "Before the files can be mapped, complete in the data file \"ri.txt\" the keys "
                       "\"_Population\" (the population type: DH, RI, B1, B2, F2, IF2DH, IF2RI, RIX "
                       "or a crossing history), \"_Environments\" (yes or no) and \"_Replications\" "
                       "(yes or no).\n"
                       "1 genotype cell(s) of \"ri.geno\" held no code that the file defines (the "
                       "first \"#N/A\", line 5); they are written as \".\", the missing genotype.\n");
    EXPECT_TRUE(fs::exists("ri.map"));
    EXPECT_TRUE(fs::exists("ri.txt"));
}

TEST_F(RunDataTransformTest, NamesTheObservationsLeftOut)
{
    // Of the nine names, S1, s2 and S3 are not reported, so s2 matches strain S2 despite its case.
    // Six remain; the message quotes five and counts X1 as "1 more".
    std::ofstream("p.traits") << "ID P1 S1 s2 F1 P2 S3 B6 D2 X1\nyield 1 2 3 4 5 6 7 8 9\n";
    ASSERT_EQ(run("0\n1\nri.geno\np.traits\nri.map\nri.txt\n"), "");
    const std::string last =
        "6 observation(s) of \"p.traits\" name no genotype of \"ri.geno\" and are left out of the "
        "data file: \"P1\", \"F1\", \"P2\", \"B6\", \"D2\" and 1 more.\n";
    // Without this check a shorter output would wrap the unsigned subtraction below, and substr
    // would throw instead of reporting a mismatch.
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
}

TEST_F(RunDataTransformTest, PromptsOfEachKind)
{
    struct Case {
        const char* answers;
        std::string prompts;
    };
    // Crosses are asked for the cross file and then, although they do not
    // read it, for the trait file; kinds 1 and 2 are not asked about
    // crosses.  Kind 3 is refused only after every name was asked.
    const Case cases[] = {
        {"0\n0\nri.geno\nri.crosses\nnone\nx.map\nx.txt\n",
         banner() + kKind + kRix + kGeno + kCross + kTrait + kMap + kData},
        {"1\nnone\nnone\nx.map\nx.txt\n", banner() + kKind + kGeno + kTrait + kMap + kData},
        {"3\nnone\nnone\nx.map\nx.txt\n", banner() + kKind + kGeno + kTrait + kMap + kData},
    };
    for (const Case& c : cases) {
        const std::string error = run(c.answers);
        EXPECT_EQ(out.substr(0, c.prompts.size()), c.prompts) << c.answers;
        // 17 is the length of the expected text: a line break, "Computing", a blank and six dots.
        // It must follow the last prompt directly, so an extra prompt fails here.
        EXPECT_EQ(out.substr(c.prompts.size(), 17), "\nComputing ......") << c.answers;
        if (c.answers[0] == '0') {
            EXPECT_EQ(error, "");
            // With no trait converted, the closing lines also list the observation and trait keys
            // as left to complete.
            EXPECT_NE(out.find("\"_Replications\" (yes or no) and \"_Observations\", "
                               "\"_TraitNumber\" and the trait block (no trait was converted)."),
                      std::string::npos)
                << out;
        } else {
            // Kind 1 gets as far as opening its genotype file "none", whereas kind 3 has no reader
            // to reach.
            EXPECT_EQ(error, c.answers[0] == '3' ? "Invalid Data!"
                                                 : "Can not open the file none for read!");
            EXPECT_EQ(out.find("Computation complete!"), std::string::npos);
        }
    }
}

TEST_F(RunDataTransformTest, AnswersThatEndOrAreNoNumber)
{
    EXPECT_EQ(run("0\n"), "End of input: no choice of RIX cross given!");
    EXPECT_EQ(run("0\n1\nri.geno\nri.traits\nri.map\n"), "End of input: no name of the data file given!");
    EXPECT_EQ(run("zero\n"), "Invalid answer \"zero\" for the kind of data: a number is expected!");
    // The second run was given the name ri.map but ended before the last answer, so no output may
    // be created until all names are known.
    EXPECT_FALSE(fs::exists("ri.map"));
}

}  // namespace

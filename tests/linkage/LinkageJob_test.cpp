// End-to-end: the built program builds a map from the example marker data
// file with its "linkage" tool, and the mapping job maps a trait on the map
// and marker data it wrote.
#include "linkage/LinkageJob.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SimulatedCross.h"
#include "foundation/StrFunc.h"
#include "population/data.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Gives each test its own temporary directory with a copy of the program, its settings and the
// example data. Tests start the program there as a child process through run and then look at its
// exit code, its captured output and the files it left.
class LinkageTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tessellan-linkage-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // copy_file carries over the permissions as well, so the copy can be executed.
        fs::copy_file(TESSELLAN_BINARY, dir + "/tessellan");
        fs::copy_file(std::string(TESSELLAN_EXAMPLES) + "/f2_markers.txt", dir + "/f2_markers.txt");
        std::ofstream(dir + "/tessellan.conf") << "_map_epistasis 0\n_Permutation_times 200\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the program in the test directory with the arguments and answers.
    int run(const std::string& args, const std::string& answers = "")
    {
        // Written even when there are no answers, so the redirection finds a file and a program
        // that asks for input meets its end instead of waiting at a terminal.
        std::ofstream(dir + "/answers") << answers;
        // The arguments go in unquoted, and the shell splits them into words; a file name with a
        // space would need its own quotes.
        const std::string cmd = "cd '" + dir + "' && ./tessellan " + args + " < answers > stdout 2> stderr";
        const int rc = std::system(cmd.c_str());
        out = slurp(dir + "/stdout");
        err = slurp(dir + "/stderr");
        // system returns a wait status from which the exit code has to be extracted. A run that
        // did not exit normally gives -1, which fails a check for 0 and passes one for failure.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    // The output and error text of the latest run only; each call of run replaces both.
    std::string dir, out, err;
};

// A normal deviate from a fixed stream, so the trait is the same every run.
double noise(unsigned long& state)
{
    // Advances the state modulo 2 to the 64 and scales its top 53 bits. The added half keeps the
    // result above 0, so the logarithm below stays finite.
    auto uniform = [&state] {
        state = state * 6364136223846793005UL + 1442695040888963407UL;
        return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    const double u1 = uniform(), u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

TEST_F(LinkageTool, BuildsAMapThatMapsATrait)
{
    ASSERT_EQ(run("linkage f2_markers.txt built.map built.dat"), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_NE(out.find("The map of 20 markers is written"), std::string::npos) << out;

    data map;
    map.read_map_file_TSL(dir + "/built.map");
    ASSERT_EQ(map.LG_num(), 3);

    // The mapping data file: the written marker data with the keys of a
    // population, and a trait with a QTL at marker c1m4.
    const std::string dat = slurp(dir + "/built.dat");
    std::vector<std::string> lines;
    {
        std::istringstream in(dat);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    // rfind with position 0 matches only at the start of the line, so this stops at the header row
    // of the marker table.
    std::size_t header = 0;
    while (header < lines.size() && lines[header].rfind("ind#", 0) != 0) ++header;
    ASSERT_LT(header, lines.size());
    std::vector<std::string> names;
    StrFunc::split_string(lines[header], names);
    // The header starts with ind# and each row with the line's name, so one column index serves
    // both.
    const std::size_t col = static_cast<std::size_t>(std::find(names.begin(), names.end(), "c1m4") - names.begin());
    ASSERT_LT(col, names.size());
    std::ostringstream traits;
    traits << "\n*TraitBegin*\nGeno# yield;\n";
    unsigned long state = 42;
    for (std::size_t k = header + 1; k < lines.size() && lines[k].rfind("*", 0) != 0; ++k) {
        std::vector<std::string> f;
        StrFunc::split_string(lines[k], f);
        const char g = f[col][0];
        // The genotype means are 10 + 1.2 - 0.3 = 10.9 for A, 10 + 0.3 = 10.3 for H and 10 - 1.2 -
        // 0.3 = 8.5 for B, with noise of standard deviation 1 added.
        const double a = g == 'A' ? 1.0 : g == 'B' ? -1.0 : 0.0, d = g == 'H' ? 0.5 : -0.5;
        traits << f[0] << " " << 10.0 + 1.2 * a + 0.6 * d + noise(state) << ";\n";
    }
    traits << "*TraitEnd*\n";
    std::ofstream(dir + "/mapping.txt")
        << "_Population F2\n_Observations 120\n_TraitNumber 1\n_Environments no\n_Replications no\n"
        << dat << "\n" << traits.str();

    // Without arguments the program takes its input from the answers, one per line, the last one
    // empty. The file names are relative, as it runs inside the test directory.
    ASSERT_EQ(run("", "0\nbuilt.map\nmapping.txt\n\n"), 0) << err;
    const std::string result = slurp(dir + "/mapping.tsl");
    const std::size_t table = result.find("_QTL_effect");
    ASSERT_NE(table, std::string::npos) << result;
    // Cuts out the effect table up to the next blank line, so a marker name elsewhere in the
    // result can't satisfy the check. Without a blank line the cut runs to the end of the text.
    const std::string qtl_lines = result.substr(table, result.find("\n\n", table) - table);
    // The estimated position may fall in the interval on either side of the true marker, so its
    // direct neighbours are accepted too.
    EXPECT_TRUE(qtl_lines.find("c1m4") != std::string::npos || qtl_lines.find("c1m3") != std::string::npos ||
                qtl_lines.find("c1m5") != std::string::npos)
        << qtl_lines;
}

TEST_F(LinkageTool, BuildsTheMapOfAnF2WithoutCrossingOverInOneSex)
{
    const std::vector<SimulatedCross::Chromosome> chr = {{{0, 10, 20, 30}}, {{0, 12, 24}}};
    const SimulatedCross::Genotypes g = SimulatedCross::breed(SimulatedCross::Design::OneSexF2, chr, 160, 5, 1);
    SimulatedCross::write_marker_file(dir + "/silk.txt", "F2", g, {"a1", "a2", "a3", "a4", "z1", "z2", "z3"}, {},
                                      "12");
    ASSERT_EQ(run("linkage silk.txt silk.map silk.dat"), 0) << err;
    data map;
    map.read_map_file_TSL(dir + "/silk.map");
    ASSERT_EQ(map.LG_num(), 2);
    EXPECT_EQ(map.mk_num_per_LG(0), 4);
    EXPECT_EQ(map.mk_num_per_LG(1), 3);
    // The semicolon closes the header row, so z3 has to be the last marker of the last group; a
    // reversed group would end in z1.
    EXPECT_NE(slurp(dir + "/silk.dat").find("\tz3;"), std::string::npos);
}

TEST_F(LinkageTool, RefusesOutputsOverTheInputOrEachOtherBeforeTheWork)
{
    // The second case spells the input as ./f2_markers.txt, so comparing the names as text would
    // not find that both are one file.
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"linkage f2_markers.txt f2_markers.txt out.dat", "would replace the input file"},
        {"linkage f2_markers.txt out.map ./f2_markers.txt", "would replace the input file"},
        {"linkage f2_markers.txt same.txt same.txt", "are one file"},
        {"linkage f2_markers.txt nodir/out.map out.dat", "Unable to open the file nodir/out.map!\n"},
        // Both unwritable: the data file is named, as the writer opens it first.
        {"linkage f2_markers.txt nodir/out.map nodir/out.dat", "Unable to open the file nodir/out.dat!\n"},
        {"linkage missing.txt out.map out.dat", "Can not open the data file \"missing.txt\" !"},
        {"linkage f2_markers.txt out.map", "Wrong number of arguments"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(run(c.args), 0) << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
        // The directory is not emptied between cases, so these checks also show that no earlier
        // case left an output behind.
        EXPECT_FALSE(fs::exists(dir + "/out.map")) << c.args;
        EXPECT_FALSE(fs::exists(dir + "/out.dat")) << c.args;
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << c.args;
    }
    // Compared after the loop with the untouched example, since two of the cases aim an output at
    // the input file.
    EXPECT_EQ(slurp(dir + "/f2_markers.txt"), slurp(std::string(TESSELLAN_EXAMPLES) + "/f2_markers.txt"));
}

}  // namespace

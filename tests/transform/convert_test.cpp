// End-to-end: the built program converts a genotype-database export of
// recombinant inbred strains with a trait matrix ("tessellan convert"),
// the keys it names are filled in, and the mapping console maps the
// converted files and finds the QTL planted in the trait.  The program runs
// from a fresh directory with a settings file of its own.
//
// The strains carry only the two parent codes and the unknown code, so the
// mapping does not depend on how recombinant inbred lines read heterozygous
// cells.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/StrFunc.h"
#include "transform/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string first_token(const std::string& line)
{
    std::vector<std::string> tokens;
    return StrFunc::split_string(line, tokens) > 0 ? tokens[0] : std::string();
}

// A small linear congruential generator, so the fixture is the same on every
// machine.
class Lcg {
public:
    double uniform()
    {
        _s = _s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(_s >> 11) / 9007199254740992.0;
    }
    double normal()
    {
        const double u = uniform() + 1e-12, v = uniform();
        return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    std::uint64_t _s = 20240611;
};

// 80 inbred strains on chromosomes 1, 2 and X (12, 12 and 8 markers 5 cM
// apart), codes B and D with a few unknown cells U; a run of two identical
// markers on chromosome 1; the trait "yield" carries a QTL of effect 1.5 at
// marker 2-6, "weight" is noise with missing values written "x".
void write_fixture(const std::string& dir)
{
    const int strains = 80;
    const char* const chromosomes[] = {"1", "2", "X"};
    const int markers[] = {12, 12, 8};
    Lcg rng;
    std::string names;
    for (int s = 0; s < strains; ++s)
        names += "\t" + (s == 7 ? std::string("B6/D2x8") : "BXD" + std::to_string(s + 1));

    std::ostringstream geno;
    const std::string tabs(200, '\t');
    geno << "# Synthetic recombinant inbred strains" << tabs << "\n"
         << "#@mat:D" << tabs << "\n"
         << "@name:BXD" << tabs << "\n@type:riset" << tabs << "\n"
         << "@mat:B" << tabs << "\n@pat:D" << tabs << "\n@het:H" << tabs << "\n@unk:U" << tabs
         << "\n\nChr\tLocus\tcM\tMb" << names << "\n";
    std::vector<int> qtl(strains);
    std::vector<char> state(strains);
    for (int c = 0; c < 3; ++c) {
        for (int s = 0; s < strains; ++s) state[s] = rng.uniform() < 0.5 ? 'B' : 'D';
        for (int m = 0; m < markers[c]; ++m) {
            const bool copy = c == 0 && m == 4;   // marker 1-5 repeats marker 1-4
            if (m > 0 && !copy)
                for (int s = 0; s < strains; ++s)
                    if (rng.uniform() < 0.15) state[s] = state[s] == 'B' ? 'D' : 'B';
            geno << chromosomes[c] << "\trs" << c + 1 << "_" << m + 1 << "\t" << 5 * m << ".0\t"
                 << 3 + 2.5 * m;
            for (int s = 0; s < strains; ++s) {
                const bool unknown = !(c == 0 && (m == 3 || m == 4)) && rng.uniform() < 0.01;
                geno << "\t" << (unknown ? 'U' : state[s]);
                if (c == 1 && m == 5) qtl[s] = state[s] == 'B' ? 1 : -1;
            }
            geno << "\n";
        }
    }
    std::ofstream(dir + "/bxd.geno", std::ios::binary) << geno.str();

    std::ostringstream traits;
    traits << "ID" << names << "\nyield";
    for (int s = 0; s < strains; ++s) traits << "\t" << 10 + 1.5 * qtl[s] + 0.5 * rng.normal();
    traits << "\nweight";
    for (int s = 0; s < strains; ++s) {
        if (s % 9 == 4)
            traits << "\tx";
        else
            traits << "\t" << 20 + rng.normal();
    }
    traits << "\n";
    std::ofstream(dir + "/bxd.traits", std::ios::binary) << traits.str();
}

class ConvertProgram : public ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        fs::copy_file(TESSELLAN_BINARY, dir + "/tessellan");
        std::ofstream(dir + "/tessellan.conf") << "_map_epistasis 0\n_Permutation_times 100\n"
                                                  "_Gibbs_sample_size 1000\n";
        write_fixture(dir);
    }
    Outcome run(const std::string& answers, const std::string& program) const
    {
        std::ofstream(dir + "/answers", std::ios::binary) << answers;
        const std::string cmd = "cd '" + dir + "' && " + program + " < answers > stdout 2> stderr";
        const int rc = std::system(cmd.c_str());
        Outcome r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = slurp(dir + "/stdout");
        r.err = slurp(dir + "/stderr");
        for (const char* f : {"/stdout", "/stderr", "/answers"}) fs::remove(dir + f);
        return r;
    }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ConvertProgram, ConvertedFilesMapOnceTheirKeysAreFilledIn)
{
    const Outcome c = run("0\n1\nbxd.geno\nbxd.traits\nbxd.map\nbxd.txt\n", "./tessellan convert");
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.err, "");
    const std::string done =
        "\nComputation complete!\nBefore the files can be mapped, complete in the data file "
        "\"bxd.txt\" the keys \"_Population\"";
    EXPECT_NE(c.out.find(done), std::string::npos) << c.out;

    // The run of two identical markers is one marker, so chromosome 1 has 11.
    const std::string map = slurp(dir + "/bxd.map");
    EXPECT_NE(map.find("_MarkerNumbers\t11\t12\t8\t\n"), std::string::npos) << map;
    std::string data = slurp(dir + "/bxd.txt");
    EXPECT_NE(data.find("\nrs1_4|rs1_5\t"), std::string::npos);

    // Mapping the files as written is refused; with the keys filled in as
    // the console asks, they map.
    const Outcome refused = run("0\nbxd.map\nbxd.txt\n\n", "./tessellan");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err, "");
    for (const char* key : {"_Population", "_Environments", "_Replications"}) {
        const std::string empty = std::string(key) + "\t\n";
        const std::size_t at = data.find(empty);
        ASSERT_NE(at, std::string::npos) << key;
        data.replace(at, empty.size(),
                     std::string(key) + (key[1] == 'P' ? "\tRI\n" : "\tno\n"));
    }
    std::ofstream(dir + "/bxd.txt", std::ios::binary) << data;

    const Outcome m = run("0\nbxd.map\nbxd.txt\n\n", "./tessellan");
    ASSERT_EQ(m.status, 0) << m.err;
    const std::vector<std::string> result = lines_of(slurp(dir + "/bxd.tsl"));
    auto trait = std::find(result.begin(), result.end(), "_trait 1 yield");
    ASSERT_NE(trait, result.end());
    auto table = std::find_if(trait, result.end(),
                              [](const std::string& l) { return first_token(l) == "_QTL_effect"; });
    ASSERT_GT(result.end() - table, 2);
    std::vector<std::string> found;
    for (auto it = table + 2; it != result.end() && !first_token(*it).empty(); ++it)
        found.push_back(StrFunc::first_string(first_token(*it), '-'));
    EXPECT_NE(std::find(found.begin(), found.end(), "2"), found.end()) << "QTL on chromosomes "
                                                                       << ::testing::PrintToString(found);
}

TEST_F(ConvertProgram, ErrorsEndTheProgramWithAMessageAndNoFile)
{
    // The cell of the third strain in one row of chromosome X left empty.
    std::string geno = slurp(dir + "/bxd.geno");
    std::size_t at = geno.find("\nX\trs3_2\t");
    ASSERT_NE(at, std::string::npos);
    for (int tabs = 0; tabs < 6; ++tabs) at = geno.find('\t', at + 1);
    geno.erase(at + 1, 1);
    std::ofstream(dir + "/bxd.geno", std::ios::binary) << geno;

    const Outcome r = run("0\n1\nbxd.geno\nbxd.traits\nbxd.map\nbxd.txt\n", "./tessellan convert");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the row of marker \"rs3_2\" holds 83 values, but the header announces 84 "
                         "(4 leading columns and 80 strains): a cell is empty or extra!\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("Computation complete!"), std::string::npos);
    EXPECT_EQ(files(), (std::vector<std::string>{"bxd.geno", "bxd.traits", "tessellan",
                                                 "tessellan.conf"}));

    const Outcome usage = run("", "./tessellan nosuch");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("\n  convert\n"), std::string::npos) << usage.err;
}

}  // namespace

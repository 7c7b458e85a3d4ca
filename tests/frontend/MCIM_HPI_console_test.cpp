// The host-pathogen mapping console and driver: a host and a pathogen
// population mapped together from the console's five answers, and the jobs
// it refuses (a pair whose traits or records do not match, a result that
// can not be written or would replace an input, a population kind without a
// model, a host beside a pathogen of which only one can carry dominance
// effects): each with its message, a non-zero status and no result file.

#include "frontend/MCIM_HPI_console.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/SimPopu.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& name)
{
    std::ifstream in(name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& name, const std::string& text)
{
    std::ofstream(name) << text;
}

// The text from the line that starts with key to the end.
std::string from(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find(key);
    return at == std::string::npos ? std::string() : text.substr(at);
}

class HostPathogen : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_PermuTimes = 0;
        g_GibbsSmplSize = 0;
        g_MapEpi = false;
        g_SupGenPre = true;

        // A doubled-haploid host with a QTL and a doubled-haploid pathogen
        // on a map of its own; the pathogen file carries the host's records.
        simpopu::Cross h;
        h.kind = simpopu::Kind::DH;
        h.itvl = simpopu::even_map(2, 5, 60);
        h.n = 60;
        h.seed = 21;
        h.qtl = {{0, 30.0, 1.2, 0.0}};
        h.scaled_copies = {2.0};
        simpopu::write(h, host);
        simpopu::Cross p = h;
        p.itvl = simpopu::even_map(1, 4, 45);
        p.qtl.clear();
        p.seed = 22;
        simpopu::write(p, pathogen);
        trait_block = from(read_file(host.data), "*TraitBegin*");
        const std::string own = read_file(pathogen.data);
        pathogen_head = own.substr(0, own.find("*TraitBegin*"));
        write_file(pathogen.data, pathogen_head + trait_block);
    }
    // The five answers, one per line.
    std::string answers(const std::string& result) const
    {
        return host.map + "\n" + pathogen.map + "\n" + host.data + "\n" + pathogen.data + "\n" +
               result + "\n";
    }
    // Runs the console through the guarded entry; out and err receive the
    // console text and the error text.
    int run(const std::string& input, std::string& out, std::string& err) const
    {
        std::istringstream in(input);
        std::ostringstream o, e;
        const int status = MCIM_HPI_entry(in, o, e);
        out = o.str();
        err = e.str();
        return status;
    }
    // No file of the result's name nor a temporary beside it.
    static void expect_no_result(const std::string& result)
    {
        EXPECT_FALSE(fs::exists(result)) << result;
        const fs::path dir = fs::path(result).parent_path().empty() ? fs::path(".")
                                                                    : fs::path(result).parent_path();
        if (!fs::exists(dir)) return;
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(fs::path(result).filename().string()),
                      std::string::npos)
                << entry.path();
    }

    SettingsSnapshot settings;
    simpopu::Files host, pathogen;
    std::string trait_block, pathogen_head;
};

TEST_F(HostPathogen, MapsHostAndPathogenTogether)
{
    const std::string result = host.dir + "/joint";   // used as typed: no extension added
    std::string out, err;
    testing::internal::CaptureStdout();
    const int status = run(answers(result), out, err);
    const std::string progress = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");

    const std::string stars(74, '*');
    EXPECT_EQ(out.rfind(stars + "\n" + std::string(21, ' ') + "Tessellan_HPI 1.5.5Beta\nNOTE:\n", 0),
              0u)
        << out;
    EXPECT_NE(out.find("A more powerful version is under programming!\n\nYou can do some settings"),
              std::string::npos);
    EXPECT_NE(out.find("Please input the map file of host: Please input the map file of pathogen: "
                       "Please input the data file of host: Please input the data file of "
                       "pathogen: Please input a filename to save result: \nWhole computation "
                       "complete!\a\a\a\a\n"),
              std::string::npos)
        << out;

    const std::string text = read_file(result);
    EXPECT_EQ(text.rfind("// Result file of Tessellan\n", 0), 0u);
    EXPECT_NE(text.find("_trait 1 y1\n"), std::string::npos);
    EXPECT_NE(text.find("_trait 2 y2\n"), std::string::npos);
    EXPECT_NE(text.find("_QTL_effect\n"), std::string::npos);
    // The host's QTL (30 cM, the third marker) on the first linkage group;
    // the pathogen's markers are numbered after the host's 10, so its
    // intervals are 11 to 13.
    EXPECT_TRUE(text.find("\n1-2 ") != std::string::npos || text.find("\n1-3 ") != std::string::npos)
        << text;
    EXPECT_NE(text.find("_interval 1 2 3 4 6 7 8 9 11 12 13 ;"), std::string::npos);
    // The time goes to the console only; no plot-free copy is made.
    EXPECT_EQ(text.find("Time used"), std::string::npos);
    EXPECT_NE(progress.find("\nTime used: 0:0:"), std::string::npos) << progress;
    EXPECT_FALSE(fs::exists(host.dir + "/joint.pre"));
}

// A pair whose traits or records do not match: the joint population's
// message, a non-zero status and no result file.
TEST_F(HostPathogen, MismatchedPairIsRefused)
{
    const std::string head = trait_block.substr(0, trait_block.find(";\n") + 2);
    const std::string records = trait_block.substr(head.size());
    const std::string first_record = records.substr(0, records.find(";\n") + 2);
    // The third record's first value written in another way.
    std::string third = records;
    {
        std::size_t at = 0;
        for (int i = 0; i < 2; ++i) at = third.find(";\n", at) + 2;
        const std::size_t value = third.find(' ', at) + 1;
        const std::size_t end = third.find(' ', value);
        third.replace(value, end - value, third.substr(value, end - value) + "0");
    }
    const struct {
        const char* what;
        std::string block;
        const char* message;
    } cases[] = {
        {"trait names", "*TraitBegin*\nind y1 z2;\n" + records,
         "The 2th trait name mismatched in the host and pathogen data file!"},
        {"trait number", "*TraitBegin*\nind y1;\n" + [&] {
             // Every record without its second value.
             std::istringstream lines(records);
             std::string line, out;
             while (std::getline(lines, line)) {
                 if (line.rfind("*TraitEnd*", 0) == 0) {
                     out += line + "\n";
                     break;
                 }
                 out += line.substr(0, line.rfind(' ')) + ";\n";
             }
             return out;
         }(),
         "Trait number mismatched in host and pathogen data file!"},
        {"records", head + records.substr(first_record.size()),
         "Observation number mismatched in host and pathogen data file!"},
        {"values", head + third,
         "The observation value of trait 1 in line 3 mismatched in the host and pathogen data "
         "file!"},
    };
    for (const auto& c : cases) {
        std::string file = pathogen_head + c.block;
        if (std::string(c.what) == "trait number") {
            const std::string key = "_TraitNumber 2";
            file.replace(file.find(key), key.size(), "_TraitNumber 1");
        }
        if (std::string(c.what) == "records") {
            // One record fewer, and the count in the header to match it.
            const std::string key = "_Observations 60";
            file.replace(file.find(key), key.size(), "_Observations 59");
        }
        write_file(pathogen.data, file);
        const std::string result = host.dir + "/bad.tsl";
        std::string out, err;
        testing::internal::CaptureStdout();
        const int status = run(answers(result), out, err);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_EQ(err, std::string(c.message) + "\n") << c.what;
        EXPECT_EQ(out.find("Whole computation complete!"), std::string::npos) << c.what;
        expect_no_result(result);
    }
}

TEST_F(HostPathogen, ResultIsCheckedBeforeTheAnalysis)
{
    std::string out, err;
    // A directory that does not exist: refused before any input is read
    // (the data files named here do not exist either).
    const std::string missing = host.dir + "/no/such/dir/out.tsl";
    const std::string input = host.map + "\n" + pathogen.map + "\nnone1.txt\nnone2.txt\n" + missing + "\n";
    EXPECT_EQ(run(input, out, err), 1);
    EXPECT_EQ(err, "Can not open file \"" + missing + "\"!\n");

    // A result that would replace an input file.
    const std::string before = read_file(pathogen.data);
    EXPECT_EQ(run(answers(pathogen.data), out, err), 1);
    EXPECT_NE(err.find("would replace the pathogen data file"), std::string::npos) << err;
    EXPECT_EQ(read_file(pathogen.data), before);

    // End of input before the fifth answer.
    EXPECT_EQ(run(host.map + "\n" + pathogen.map + "\n", out, err), 1);
    EXPECT_EQ(err, "End of input: no host data file given!\n");
}

// The joint population reports the larger code: a backcross of recombinant
// inbred lines as pathogen leaves the pair without a model, and an F2
// pathogen beside the doubled-haploid host would get the dominance model,
// whose dominance effects the host's lines can not carry (every one of its
// dominance coefficients is the same), so the pair is refused before the
// analysis, naming both types.
TEST_F(HostPathogen, PopulationWithoutModelIsRefused)
{
    const struct {
        simpopu::Kind kind;
        const char* written;   // the population word the writer gives it
        const char* type;      // the word the pathogen file carries
        const char* message;
    } cases[] = {
        {simpopu::Kind::BC1, "_Population BC1", "_Population RIBC1",
         "No mapping model for RIBC1 populations"},
        {simpopu::Kind::F2, "_Population F2", "_Population F2",
         "Host-pathogen mapping can not join a host population of type DH and a pathogen "
         "population of type F2: the joint population would be mapped with dominance effects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        simpopu::Cross p;
        p.kind = c.kind;
        p.itvl = simpopu::even_map(1, 4, 45);
        p.n = 60;
        p.seed = 23;
        p.scaled_copies = {2.0};
        simpopu::Files other;
        simpopu::write(p, other);
        std::string text = read_file(other.data);
        ASSERT_NE(text.find(c.written), std::string::npos) << text.substr(0, 200);
        text.replace(text.find(c.written), std::string(c.written).size(), c.type);
        text = text.substr(0, text.find("*TraitBegin*")) + trait_block;
        write_file(other.data, text);

        const std::string result = host.dir + "/other.tsl";
        std::istringstream in(host.map + "\n" + other.map + "\n" + host.data + "\n" + other.data +
                              "\n" + result + "\n");
        std::ostringstream o, e;
        testing::internal::CaptureStdout();
        const int status = MCIM_HPI_entry(in, o, e);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 1);
        EXPECT_NE(e.str().find(c.message), std::string::npos) << e.str();
        EXPECT_EQ(o.str().find("Whole computation complete!"), std::string::npos);
        expect_no_result(result);
    }
}

TEST_F(HostPathogen, DriverRefusesAShortList)
{
    char a0[] = "", a1[] = "h.map", a2[] = "p.map";
    char* argv[] = {a0, a1, a2, nullptr};
    try {
        run_MCIM_HPI(argv);
        FAIL() << "no refusal";
    } catch (const std::string& e) {
        EXPECT_NE(e.find("host data file (argument 3)"), std::string::npos) << e;
    }
    EXPECT_THROW(run_MCIM_HPI(std::vector<std::string>{"", "a", "b"}), std::string);
}

}  // namespace

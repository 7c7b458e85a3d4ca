// The user's guide (docs/*.md) against the program: every example the guide
// quotes is produced afresh from the shipped example files and compared with
// the quote, so the guide cannot drift from the program.
//
// A quote is a fenced block whose info string is "text RUN:OUTPUT": RUN is a
// run of the table below (the built program answering its console or running
// a tool on copies of the files of examples/, with the settings file the run
// names) and OUTPUT one of the files it leaves, or "stdout" or "stderr";
// the run "examples" stands for the shipped files themselves.  The quoted
// lines must stand in the output in the same order and without gaps; a
// quoted line "..." skips any number of lines, and a quoted line ending in
// "..." stands for any line that begins with the text before it.  Trailing
// blanks, carriage returns and bell characters do not count, and the
// elapsed-time lines ("Time used: ...") are left out of every output.
// Fenced blocks with any other info string are not checked.
//
// Beside the quotes: the settings page names every key of the settings
// file, the tools page has a section for every tool of "tessellan TOOL",
// every relative link of the guide leads to a file, and the small F2 that
// the input-formats page shows in three formats loads as one population.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "population/data.h"
#include "population/data_creator.h"

namespace fs = std::filesystem;

namespace {

const std::string kExamples = TESSELLAN_EXAMPLES;
// The guide lies beside the examples in the source tree.
const std::string kDocs = (fs::path(TESSELLAN_EXAMPLES).parent_path() / "docs").string();

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

std::string rstrip(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

bool begins(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool ends(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The lines of an output as the quotes see them.
std::vector<std::string> output_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line.erase(std::remove(line.begin(), line.end(), '\a'), line.end());
        line = rstrip(line);
        if (begins(line, "Time used:")) continue;
        lines.push_back(line);
    }
    return lines;
}

// ------------------------------------------------------------ the runs

// One run of the program: the tool and its arguments, the answers piped to
// its console, and the settings file beside it (none: the program writes
// the built-in defaults).
struct Run {
    const char* name;
    std::vector<std::string> args;
    const char* answers;
    const char* settings;
};

const std::vector<Run>& runs()
{
    static const std::vector<Run> table = {
        {"dh", {}, "0\ndh.map\ndh.txt\n\n", nullptr},
        {"dh-plots", {}, "0\ndh.map\ndh.txt\n\n", "_output_for_R 1\n_show_all_peaks 1\n"},
        {"if2", {}, "0\nif2.map\nif2.txt\n\n", "_Permutation_times 100\n"},
        {"hpi", {"hpi"}, "hpi_host.map\nhpi_pathogen.map\nhpi_host.txt\nhpi_pathogen.txt\nhpi.tsl\n",
         "_Permutation_times 100\n"},
        {"convert", {"convert"},
         "0\n1\nstrains.geno\nstrains_traits.txt\nstrains.map\nstrains.txt\n", nullptr},
        {"heterosis-f", {"heterosis-f", "0", "if2.map", "if2.txt", "if2_het.txt", "100"}, "",
         nullptr},
        {"heterosis-t", {"heterosis-t", "0", "if2.map", "if2.txt", "if2_het_t.txt"}, "", nullptr},
        {"linkage", {"linkage", "f2_markers.txt", "f2_link.map", "f2_link.dat"}, "", nullptr},
        {"simulate", {"simulate"}, "sim_f2.par\n", nullptr},
        {"power", {"power", "sim_f2.par", "sim_f2_power.txt", "3"}, "",
         "_Permutation_times 100\n_Gibbs_sample_size 1000\n"},
        {"simulate-hpi", {"simulate-hpi"}, "sim_hpi.par\n1\n", nullptr},
        {"power-hpi", {"power-hpi", "sim_hpi.par", "sim_hpi_power.txt", "0", "3"}, "",
         "_Permutation_times 100\n_Gibbs_sample_size 1000\n"},
        {"usage", {"nosuch"}, "", nullptr},
    };
    return table;
}

// The scratch directory of the test process (isolate.sh gives each its own).
const std::string& scratch()
{
    static const std::string dir = fs::current_path().string();
    return dir;
}

// Runs a run once per process, in a directory of its own holding copies of
// the example files and a link to the program (so the program takes its
// settings file from there); returns the directory.
const std::string& run_dir(const Run& run)
{
    static std::map<std::string, std::string> done;
    const auto it = done.find(run.name);
    if (it != done.end()) return it->second;
    const std::string dir = scratch() + "/run-" + run.name;
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(kExamples))
        if (e.is_regular_file()) fs::copy_file(e.path(), dir + "/" + e.path().filename().string());
    fs::create_symlink(TESSELLAN_BINARY, dir + "/tessellan");
    if (run.settings) std::ofstream(dir + "/tessellan.conf") << run.settings;
    std::ofstream(dir + "/answers", std::ios::binary) << run.answers;
    std::string cmd = "cd '" + dir + "' && ./tessellan";
    for (const std::string& a : run.args) cmd += " '" + a + "'";
    cmd += " < answers > stdout 2> stderr";
    const int rc = std::system(cmd.c_str());
    const int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    const int expected = std::string(run.name) == "usage" ? 2 : 0;
    EXPECT_EQ(status, expected) << "run \"" << run.name << "\": " << slurp(dir + "/stderr");
    return done.emplace(run.name, dir).first->second;
}

// The lines of output OUTPUT of run RUN (tag "RUN:OUTPUT"); false with a
// reason when there is no such run or output.
bool tagged_output(const std::string& tag, std::vector<std::string>& lines, std::string& why)
{
    const std::string::size_type colon = tag.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == tag.size()) {
        why = "the tag \"" + tag + "\" is not of the form RUN:OUTPUT";
        return false;
    }
    const std::string name = tag.substr(0, colon), output = tag.substr(colon + 1);
    if (output.find('/') != std::string::npos || output.find("..") != std::string::npos) {
        why = "the output \"" + output + "\" names a path";
        return false;
    }
    std::string path;
    if (name == "examples") {
        path = kExamples + "/" + output;
    } else {
        const auto& table = runs();
        const auto it = std::find_if(table.begin(), table.end(),
                                     [&](const Run& r) { return name == r.name; });
        if (it == table.end()) {
            why = "there is no run \"" + name + "\" (see the table in UserGuide_test.cpp)";
            return false;
        }
        path = run_dir(*it) + "/" + output;
    }
    if (!fs::is_regular_file(path)) {
        why = "the run \"" + name + "\" leaves no file \"" + output + "\"";
        return false;
    }
    lines = output_lines(slurp(path));
    return true;
}

// ------------------------------------------------------------ the quotes

struct Quote {
    std::string page;
    long line;   // of the opening fence, from 1
    std::string tag;
    std::vector<std::string> lines;
};

// The fenced blocks of a page tagged "text RUN:OUTPUT".
std::vector<Quote> quotes_of(const std::string& page)
{
    std::vector<Quote> found;
    std::istringstream in(slurp(kDocs + "/" + page));
    std::string line;
    long no = 0;
    bool open = false, tagged = false;
    Quote q;
    while (std::getline(in, line)) {
        ++no;
        line = rstrip(line);
        if (!begins(line, "```")) {
            if (open && tagged) q.lines.push_back(line);
            continue;
        }
        if (open) {
            if (line != "```") continue;   // a longer fence inside: text
            if (tagged) found.push_back(q);
            open = false;
            continue;
        }
        open = true;
        std::istringstream info(line.substr(3));
        std::string lang, tag;
        info >> lang >> tag;
        tagged = lang == "text" && !tag.empty();
        q = Quote{page, no, tag, {}};
    }
    EXPECT_FALSE(open) << page << ": a fenced block is not closed";
    return found;
}

bool line_matches(const std::string& quoted, const std::string& actual)
{
    if (quoted != "..." && ends(quoted, "...")) {
        const std::string prefix = rstrip(quoted.substr(0, quoted.size() - 3));
        return begins(actual, prefix);
    }
    return quoted == actual;
}

// Checks one quote; on a mismatch the message shows the quoted lines and
// the fresh output where the longest part of them matched.
void check_quote(const Quote& q)
{
    SCOPED_TRACE(q.page + ":" + std::to_string(q.line) + " (" + q.tag + ")");
    std::vector<std::string> out;
    std::string why;
    ASSERT_TRUE(tagged_output(q.tag, out, why)) << why;
    ASSERT_FALSE(q.lines.empty()) << "the quote is empty";

    // Chunks between the "..." lines.
    std::vector<std::vector<std::string>> chunks(1);
    for (const std::string& l : q.lines) {
        if (l == "...")
            chunks.emplace_back();
        else
            chunks.back().push_back(l);
    }
    std::size_t from = 0;
    for (const auto& chunk : chunks) {
        if (chunk.empty()) continue;
        std::size_t best = 0, best_at = from;
        bool found = false;
        for (std::size_t at = from; at + chunk.size() <= out.size() && !found; ++at) {
            std::size_t k = 0;
            while (k < chunk.size() && line_matches(chunk[k], out[at + k])) ++k;
            if (k == chunk.size()) {
                found = true;
                from = at + k;
            } else if (k > best) {
                best = k;
                best_at = at;
            }
        }
        if (found) continue;
        std::ostringstream msg;
        msg << "the quoted lines\n";
        for (const std::string& l : chunk) msg << "  | " << l << "\n";
        if (best > 0) {
            msg << "match the output only as far as line " << best + 1 << "; the output there is\n";
            for (std::size_t k = best_at; k < std::min(out.size(), best_at + chunk.size()); ++k)
                msg << "  | " << out[k] << "\n";
        } else {
            msg << "are not in the output (after the lines matched before)\n";
        }
        ADD_FAILURE() << msg.str();
        return;
    }
}

std::vector<std::string> pages()
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kDocs))
        if (e.path().extension() == ".md") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class GuidePage : public ::testing::TestWithParam<std::string> {};

TEST_P(GuidePage, QuotesAreFreshOutputOfTheShippedExamples)
{
    for (const Quote& q : quotes_of(GetParam())) check_quote(q);
}

INSTANTIATE_TEST_SUITE_P(Docs, GuidePage, ::testing::ValuesIn(pages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 3);
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// ------------------------------------------------------------ the rest

TEST(UserGuide, EveryQuoteHasATagOfARunAndEveryPageIsChecked)
{
    const std::vector<std::string> names = pages();
    ASSERT_FALSE(names.empty()) << "no page in " << kDocs;
    long quotes = 0;
    for (const std::string& page : names) quotes += static_cast<long>(quotes_of(page).size());
    EXPECT_GT(quotes, 0);
}

TEST(UserGuide, SettingsPageNamesEveryKeyOfTheSettingsFile)
{
    std::vector<std::string> conf;
    std::string why;
    ASSERT_TRUE(tagged_output("dh:tessellan.conf", conf, why)) << why;
    const std::string page = slurp(kDocs + "/settings.md");
    long keys = 0;
    for (const std::string& line : conf) {
        if (!begins(line, "_")) continue;
        const std::string key = line.substr(0, line.find(' '));
        ++keys;
        EXPECT_NE(page.find("`" + key + "`"), std::string::npos)
            << "docs/settings.md does not describe the setting " << key;
    }
    EXPECT_GT(keys, 20);
}

TEST(UserGuide, ToolsPageHasASectionForEveryTool)
{
    std::vector<std::string> usage;
    std::string why;
    ASSERT_TRUE(tagged_output("usage:stderr", usage, why)) << why;
    std::vector<std::string> headings;
    std::istringstream in(slurp(kDocs + "/tools.md"));
    std::string line;
    while (std::getline(in, line))
        if (begins(line, "## ")) headings.push_back(line);
    long tools = 0;
    for (const std::string& l : usage) {
        // Tool lines: two blanks, the name, then its arguments.
        if (!begins(l, "  ") || begins(l, "   ")) continue;
        const std::string name = l.substr(2, l.find(' ', 2) - 2);
        ++tools;
        const std::string want = "tessellan " + name;
        const bool has = std::any_of(headings.begin(), headings.end(), [&](const std::string& h) {
            const std::string::size_type at = h.find(want);
            if (at == std::string::npos) return false;
            const std::string::size_type next = at + want.size();
            return next == h.size() || (!isalnum(static_cast<unsigned char>(h[next])) && h[next] != '-');
        });
        EXPECT_TRUE(has) << "docs/tools.md has no section \"## `" << want << "`\"";
    }
    EXPECT_GT(tools, 1);
}

TEST(UserGuide, RelativeLinksLeadToFiles)
{
    for (const std::string& page : pages()) {
        const std::string text = slurp(kDocs + "/" + page);
        std::string::size_type at = 0;
        while ((at = text.find("](", at)) != std::string::npos) {
            at += 2;
            const std::string::size_type end = text.find(')', at);
            if (end == std::string::npos) break;
            std::string target = text.substr(at, end - at);
            target = target.substr(0, target.find('#'));
            if (target.empty() || target.find("://") != std::string::npos) continue;
            EXPECT_TRUE(fs::exists(fs::path(kDocs) / target))
                << page << " links to \"" << target << "\", which does not exist";
        }
    }
    // The project's front page leads to the guide.
    const std::string readme = slurp((fs::path(kDocs).parent_path() / "README.md").string());
    EXPECT_NE(readme.find("](docs/README.md)"), std::string::npos);
}

// The small F2 of the input-formats page, in the program's own format, in
// QTL Cartographer format and in MapMaker/QTL format: one population with the
// same map, marker types and trait values in all three.
TEST(UserGuide, SmallF2ReadsAlikeInTheThreeFormats)
{
    struct Loaded {
        std::vector<std::string> chromosomes;
        std::vector<std::vector<std::string>> markers;
        std::vector<std::vector<double>> distances;
        std::vector<std::vector<std::vector<int>>> types;   // [lg][g][i]: 0 P1 .. 4 F1P2, -1 missing
        std::vector<std::string> traits;
        std::vector<std::vector<std::string>> values;
        std::string map_function;
        long type;
    };
    auto load = [](long format, const std::string& map, const std::string& dat) {
        std::unique_ptr<data> d(
            data_creator::malloc_data(format, kExamples + "/" + map, kExamples + "/" + dat));
        Loaded l;
        // Names are compared in capitals: the own reader takes the first word
        // of a record so (the marker names of its one-record-per-marker
        // layout), the QTL Cartographer reader its chromosome names.
        auto capitals = [](std::string s) {
            for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            return s;
        };
        for (const std::string& name : d->get_LG_name()) l.chromosomes.push_back(capitals(name));
        for (const auto& lg : d->get_mk_name()) {
            l.markers.emplace_back();
            for (const std::string& name : lg) l.markers.back().push_back(capitals(name));
        }
        l.distances = d->get_dst();
        const std::vector<char>& codon = d->get_mk_codon();
        for (const auto& lg : d->get_mk_gen()) {
            l.types.emplace_back();
            for (const auto& g : lg) {
                l.types.back().emplace_back();
                for (char c : g) {
                    const auto it = std::find(codon.begin(), codon.end(), c);
                    l.types.back().back().push_back(c == '.' || it == codon.end()
                                                        ? -1
                                                        : static_cast<int>(it - codon.begin()));
                }
            }
        }
        l.traits = d->get_trait_names();
        for (const auto& t : d->get_trait_data()) {
            l.values.emplace_back();
            for (const std::string& v : t) l.values.back().push_back(v == "." ? "." : std::to_string(std::stod(v)));
        }
        l.map_function = d->get_map_func();
        l.type = d->popu_type();
        return l;
    };
    const Loaded own = load(0, "f2small.map", "f2small.txt");
    for (const auto& [format, map, dat] :
         {std::make_tuple(1L, "f2small_cart.map", "f2small_cart.dat"),
          std::make_tuple(2L, "f2small_mapmaker.map", "f2small_mapmaker.raw")}) {
        SCOPED_TRACE(map);
        const Loaded other = load(format, map, dat);
        EXPECT_EQ(other.chromosomes, own.chromosomes);
        EXPECT_EQ(other.markers, own.markers);
        ASSERT_EQ(other.distances.size(), own.distances.size());
        for (std::size_t lg = 0; lg < own.distances.size(); ++lg)
            for (long i = 0; i < static_cast<long>(own.markers[lg].size()); ++i)
                // MapMaker/QTL files hold recombination fractions of ten
                // decimals.
                EXPECT_NEAR(other.distances[lg][i], own.distances[lg][i], 1e-6) << lg << " " << i;
        EXPECT_EQ(other.types, own.types);
        EXPECT_EQ(other.traits, own.traits);
        EXPECT_EQ(other.values, own.values);
        EXPECT_EQ(other.map_function, own.map_function);
        EXPECT_EQ(other.type, own.type);
    }
    // Every marker type and the missing code occur, so each row of the
    // page's code table is checked.
    std::vector<int> seen;
    for (const auto& lg : own.types)
        for (const auto& g : lg) seen.insert(seen.end(), g.begin(), g.end());
    for (int t = -1; t <= 4; ++t) EXPECT_NE(std::find(seen.begin(), seen.end(), t), seen.end()) << t;
}

}  // namespace

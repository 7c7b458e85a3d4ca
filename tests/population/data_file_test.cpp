// The own data file reader: both marker-block layouts, the trait block,
// averaging of replications, the missing-observation index, the marker code
// table and every message.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "population/data.h"

namespace {

// Its 3 + 2 = 5 markers are the total that "_TotalMarker 5" in the fixtures below has to match;
// the "_TotalMarker 6" row in kBadData is rejected for disagreeing with it.
const std::string kMap = std::string(TESSELLAN_TEST_DATA) + "/own_example.map";   // groups of 3 and 2

// Binary mode stores the bytes exactly as given, which the CR LF test depends on. The stream
// closes when the function returns, so the text is on disk before the reader opens it. Writing the
// same name again replaces the earlier file.
std::string write_file(const std::string& name, const std::string& text)
{
    // The prefix is part of what is tested: MalformedValuesAndNamesAreRejected looks for
    // "data_file_test_bad.dat" in the messages.
    const std::string path = testing::TempDir() + "data_file_test_" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

// Reads in binary so that line ends arrive untranslated. A file that can't be opened gives an
// empty string instead of an error.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Runs the call and returns the text it throws, whether a C string or a std::string. An empty
// result means that nothing was thrown. Other exception types are not caught here and go on to
// GoogleTest, which makes the test fail.
std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const char* s) {
        return s;
    } catch (const std::string& s) {
        return s;
    }
    return "";
}

// Changes only the first occurrence, so a pattern must be long enough to hit the intended place.
// If the pattern is not there, the check records a failure and the text comes back unedited, which
// keeps a stale fixture from passing unnoticed.
std::string replace(std::string s, const std::string& from, const std::string& to)
{
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << "fixture text not found: " << from;
    if (at != std::string::npos)
        s.replace(at, from.size(), to);
    return s;
}

// A population object of code 5 (F2 code table) loaded from a data text.
void load(data& d, const std::string& text, const std::string& name = "pop.dat")
{
    // Objects loaded in one test under the default name share one file on disk, so a load has to
    // be complete before the next text overwrites it.
    d.init(kMap, write_file(name, text));
}

// Starts from a fresh object, so a failed load leaves no state for the next case. An empty result
// means that the text was accepted.
std::string load_error(const std::string& text, long popu_type = 5)
{
    data d(0, popu_type, {0});
    return error_of([&] { load(d, text, "bad.dat"); });
}

// Smallest valid genotype-major file. The header counts agree with the blocks (2 genotype lines, 5
// markers, 2 trait lines, 1 trait), so that an error case has to disturb only one thing. When you
// edit this text, check the patterns that the replace() calls search for.
const std::string kBase =
    "_Population F2\n_Genotypes 2\n_Observations 2\n_TotalMarker 5\n_TraitNumber 1\n"
    "_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n"
    "*MarkerBegin*\nind m1 m2 m3 m4 m5;\ng1 A A H . B;\ng2 H H B B B;\n*MarkerEnd*\n"
    "*TraitBegin*\nind yield;\ng1 10;\ng2 11;\n*TraitEnd*\n";

// The same genotypes transposed: the g1 row "A A H . B" becomes the first column of the lines m1
// to m5. It is built from kBase, which has to stay defined above it because constants in one file
// are initialised in order of definition.
const std::string kMarkerMajor = replace(
    kBase, "ind m1 m2 m3 m4 m5;\ng1 A A H . B;\ng2 H H B B B;\n",
    "#mk g1 g2;\nm1 A H;\nm2 A H;\nm3 H B;\nm4 . B;\nm5 B B;\n");

// Uses EXPECT and not ASSERT, so one run reports all the getters that differ. Names are compared
// with their case; as the two layouts upper-case different names, a pair of files in both layouts
// matches only if its names are already upper-case.
void expect_same_object(const data& a, const data& b)
{
    EXPECT_EQ(a.get_popu_name(), b.get_popu_name());
    EXPECT_EQ(a.get_gen_num(), b.get_gen_num());
    EXPECT_EQ(a.get_obs_num(), b.get_obs_num());
    EXPECT_EQ(a.get_mk_codon(), b.get_mk_codon());
    EXPECT_EQ(a.get_mk_name(), b.get_mk_name());
    EXPECT_EQ(a.get_gen_name(), b.get_gen_name());
    EXPECT_EQ(a.get_mk_gen(), b.get_mk_gen());
    EXPECT_EQ(a.get_trait_names(), b.get_trait_names());
    EXPECT_EQ(a.get_obs_env(), b.get_obs_env());
    EXPECT_EQ(a.get_obs_rep(), b.get_obs_rep());
    EXPECT_EQ(a.get_obs_gen(), b.get_obs_gen());
    EXPECT_EQ(a.get_env_level(), b.get_env_level());
    EXPECT_EQ(a.get_rep_level(), b.get_rep_level());
    EXPECT_EQ(a.get_trait_data(), b.get_trait_data());
    EXPECT_EQ(a.get_gen_idx(), b.get_gen_idx());
    EXPECT_EQ(a.get_miss_obs(), b.get_miss_obs());
    EXPECT_EQ(a.env_num(), b.env_num());
    EXPECT_EQ(a.get_rep_num(), b.get_rep_num());
}

TEST(DataFile, ReadsTheExampleAndAveragesReplications)
{
    data d(0, 5, {0});
    d.init(kMap, std::string(TESSELLAN_TEST_DATA) + "/own_example.dat");
    EXPECT_EQ(d.get_popu_name(), "F2");
    EXPECT_EQ(d.get_mk_codon(), (std::vector<char>{'A', 'B', 'H'}));
    // Genotype-major: genotype names upper-cased, marker names as written.
    EXPECT_EQ(d.get_gen_name(), (std::vector<std::string>{"G1", "G2", "G3"}));
    EXPECT_EQ(d.get_mk_name(), (std::vector<std::vector<std::string>>{{"m1", "m2", "m3"}, {"m4", "m5"}}));
    // The indices are group, genotype and marker: [1][2] below is the second group (m4, m5) of the
    // third genotype, G3.
    EXPECT_EQ(d.get_mk_gen()[0][0], (std::vector<char>{'A', 'A', 'H'}));
    EXPECT_EQ(d.get_mk_gen()[1][0], (std::vector<char>{'.', 'B'}));
    EXPECT_EQ(d.get_mk_gen()[1][2], (std::vector<char>{'H', 'A'}));
    // One record per genotype after averaging, in sorted key order; the
    // trait genotype "g1" is found among the upper-cased names.
    EXPECT_EQ(d.get_obs_num(), 3);
    EXPECT_EQ(d.get_obs_gen(), (std::vector<std::string>{"g1", "g2", "g3"}));
    // The replication count still tells what the file contained, while the replication flag and
    // the column of levels are gone once the records have been averaged.
    EXPECT_EQ(d.get_rep_num(), 2);
    EXPECT_FALSE(d.get_has_rep());
    EXPECT_TRUE(d.get_obs_rep().empty());
    // A file without environments counts as having one, not zero.
    EXPECT_EQ(d.env_num(), 1);
    std::vector<double> y;
    d.obs(0, y);
    // Means keep full precision: (10.2 + 11.0) / 2 as a double, not 10.6 to
    // six digits.
    EXPECT_EQ(y, (std::vector<double>{(10.2 + 11.0) / 2, 9.5, (12.0 + 13.0) / 2}));
    EXPECT_EQ(d.get_gen_idx()[0], (std::vector<long>{0, 1, 2}));
    EXPECT_TRUE(d.get_miss_obs()[0].empty());
}

TEST(DataFile, AveragedMeansReadBackExactly)
{
    // The edits turn two trait lines into three replications of two genotypes. The last value of
    // g2 is missing, so its mean has to be taken over two values: (1000000 + 1234567.5) / 2 =
    // 1117283.75. Written with six digits it would read back as 1117280 and fail the exact
    // comparison below.
    const std::string text = replace(
        replace(replace(kBase, "_Replications no", "_Replications yes"), "ind yield;",
                "rep ind yield;"),
        "g1 10;\ng2 11;\n",
        "1 g1 0.1;\n2 g1 0.2;\n3 g1 0.4;\n1 g2 1e6;\n2 g2 1234567.5;\n3 g2 .;\n");
    data d(0, 5, {0});
    // The header counts trait lines before averaging: 2 genotypes times 3 replications make 6,
    // although only two records remain after loading.
    load(d, replace(text, "_Observations 2", "_Observations 6"));
    std::vector<double> y;
    d.obs(0, y);
    // Stops the test here if the size is wrong, since the next lines index y directly.
    ASSERT_EQ(y.size(), 2u);
    // The sum is written in the order of the file lines, because adding doubles in another order
    // can change the last bit and this comparison is exact.
    EXPECT_EQ(y[0], (0.1 + 0.2 + 0.4) / 3);
    EXPECT_EQ(y[1], (1e6 + 1234567.5) / 2);
}

TEST(DataFile, EnvironmentsAndReplicationsTogether)
{
    // The lines are deliberately out of order and have no g2 record in E2. Six lines therefore
    // average to three records, one for each genotype and environment pair that occurs. "YES" and
    // "Yes" also show that the case of the answer does not matter.
    const std::string text =
        "_Population F2\n_Genotypes 2\n_Observations 6\n_TotalMarker 5\n_TraitNumber 2\n"
        "_MarkerCode P1=A P2=B F1=H\n_Environments YES\n_Replications Yes\n"
        "*MarkerBegin*\nind m1 m2 m3 m4 m5;\ng1 A A H . B;\ng2 H H B B B;\n*MarkerEnd*\n"
        "*TraitBegin*\nenv rep ind a b;\n"
        "E2 1 g1 1 2;\nE1 1 g2 3 4;\nE1 1 g1 10 .;\nE1 2 g1 11 .;\nE2 2 g1 5 .;\nE1 2 g2 . .;\n"
        "*TraitEnd*\n";
    data d(0, 5, {0});
    load(d, text);
    EXPECT_EQ(d.get_obs_num(), 3);
    // Records are sorted by genotype first and then by environment: g1 in E1, g1 in E2, g2 in E1.
    EXPECT_EQ(d.get_obs_gen(), (std::vector<std::string>{"g1", "g1", "g2"}));
    EXPECT_EQ(d.get_obs_env(), (std::vector<std::string>{"E1", "E2", "E1"}));
    // The outer index is the trait, and values are kept as text. For trait a, g1 in E1 gives (10 +
    // 11) / 2 = 10.5, g1 in E2 gives (1 + 5) / 2 = 3, and g2 in E1 keeps its single value 3. Trait
    // b has no value at all for g1 in E1, so that mean stays ".".
    EXPECT_EQ(d.get_trait_data(),
              (std::vector<std::vector<std::string>>{{"10.5", "3", "3"}, {".", "2", "4"}}));
    // Positions refer to the averaged records, not to file lines: record 0 is g1 in E1, the one
    // without a value for trait b.
    EXPECT_EQ(d.get_miss_obs()[1], (std::vector<long>{0}));
    EXPECT_EQ(d.env_num(), 2);
    // Levels keep the order of first appearance in the file, where E2 comes first, and not the
    // sorted order of the averaged records.
    EXPECT_EQ(d.get_env_level(), (std::vector<std::string>{"E2", "E1"}));
    EXPECT_EQ(d.get_rep_num(), 2);
    EXPECT_EQ(d.env_data(1), (std::vector<std::string>{"E2", "E1"}));
}

TEST(DataFile, BothLayoutsLoadIdentically)
{
    data a(0, 5, {0}), b(0, 5, {0});
    a.init(kMap, std::string(TESSELLAN_TEST_DATA) + "/own_layout_genotype.dat");
    b.init(kMap, std::string(TESSELLAN_TEST_DATA) + "/own_layout_marker.dat");
    expect_same_object(a, b);
    EXPECT_EQ(a.get_gen_num(), 4);
    // The slots of the table are P1, P2, F1, F1P1 and F1P2 in this order, as the cases of
    // MarkerCodeTableSizeByPopulation show.
    EXPECT_EQ(a.get_mk_codon(), (std::vector<char>{'A', 'B', 'H', 'D', 'C'}));
    EXPECT_EQ(a.get_mk_gen()[0][2], (std::vector<char>{'A', 'D', 'H'}));
    // One list per trait with zero-based record positions: the first trait lacks record 3, the
    // second lacks records 1 and 6.
    EXPECT_EQ(a.get_miss_obs(), (std::vector<std::vector<long>>{{3}, {1, 6}}));
}

TEST(DataFile, CrLfCopyLoadsLikeTheLfFile)
{
    // Together these cover both marker layouts and a trait block with replications, so a stray
    // carriage return would show up in names, marker codes or trait values.
    for (const char* name : {"/own_layout_genotype.dat", "/own_layout_marker.dat", "/own_example.dat"}) {
        const std::string lf = std::string(TESSELLAN_TEST_DATA) + name;
        std::string crlf;
        // Puts a carriage return before each line feed. The source files must have plain LF ends,
        // or the copy would hold two carriage returns per line.
        for (char c : read_file(lf)) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        data a(0, 5, {0}), b(0, 5, {0});
        a.init(kMap, lf);
        b.init(kMap, write_file("crlf.dat", crlf));
        expect_same_object(a, b);
    }
}

// The name that opens a data line is upper-cased, and the names in the heading line stay as
// written. That means genotype names in the genotype-major layout and marker names in the
// marker-major one, while the genotype table comes out the same.
TEST(DataFile, NameCaseFollowsTheLayout)
{
    data geno(0, 5, {0}), mark(0, 5, {0});
    load(geno, kBase);
    load(mark, kMarkerMajor);
    EXPECT_EQ(geno.get_gen_name(), (std::vector<std::string>{"G1", "G2"}));
    EXPECT_EQ(geno.mk_name(1), "m1");
    EXPECT_EQ(mark.get_gen_name(), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(mark.mk_name(1), "M1");
    EXPECT_EQ(geno.get_mk_gen(), mark.get_mk_gen());
}

TEST(DataFile, HeaderFlagsAndCodeFields)
{
    data d(0, 5, {0});
    // The three optional flags are inserted after the population line, with answers in mixed case.
    // The marker value "Hx" shows that only the first character of a field counts, as it is stored
    // as 'H'.
    load(d, replace(replace(kBase, "_Population F2\n",
                            "_Population F2\n_HeterosisQTL yes\n_PaternalEffects No\n_MaternalEffects YES\n"),
                    "g2 H H B B B;", "g2 Hx H B B B;"));
    EXPECT_TRUE(d.MapHetQTL());
    EXPECT_FALSE(d.get_paternal());
    EXPECT_TRUE(d.get_maternal());
    EXPECT_EQ(d.get_mk_gen()[0][1][0], 'H');

    data e(0, 5, {0});
    load(e, kBase);
    // Without "_HeterosisQTL" in the header the flag is off.
    EXPECT_FALSE(e.MapHetQTL());
}

TEST(DataFile, TraitBlockFoundEvenWhenGluedOrAfterAnUnterminatedMarkerEnd)
{
    data d(0, 5, {0});
    // A semicolon directly after "*TraitBegin*" is accepted, whereas kBadData expects
    // "*MarkerBegin*;" to be refused.
    load(d, replace(kBase, "*MarkerEnd*\n*TraitBegin*\nind yield;", "*MarkerEnd*\n*TraitBegin*;\nind yield;"));
    EXPECT_EQ(d.get_obs_num(), 2);
    data e(0, 5, {0});
    // Here the end of the marker block, the start of the trait block and the trait names share one
    // line, so the reader can't rely on a line break between them.
    load(e, replace(kBase, "*MarkerEnd*\n*TraitBegin*\nind yield;", "*MarkerEnd* *TraitBegin* ind yield;"));
    EXPECT_EQ(e.get_trait_names(), (std::vector<std::string>{"yield"}));
}

// Expected result of make_mk_codon for one population code. A '\0' in the table marks a slot for
// which no item gave a code.
struct MarkerCodeCase {
    long popu_type;
    std::vector<std::string> items;
    std::vector<char> table;
};

TEST(DataFile, MarkerCodeTableSizeByPopulation)
{
    // The table length depends on both the population code and the items. Code 0 has two slots for
    // two items, but five once F1P1 and F1P2 are given, with the unnamed F1 left as '\0'. The
    // unknown name "XX" fills no slot, yet counts as an item. For "P1=x=A" the code is the
    // character after the last '='.
    const MarkerCodeCase cases[] = {
        {0, {"P1=A", "P2=B"}, {'A', 'B'}},
        {1, {"P1=A", "P2=B", "F1=H"}, {'A', 'B', 'H'}},
        {0, {"P1=A", "P2=B", "F1P1=D", "F1P2=C"}, {'A', 'B', '\0', 'D', 'C'}},
        {2, {"P1=A", "F1=H"}, {'A', '\0', 'H'}},
        {4, {"P1=A", "P2=B", "XX=Z"}, {'A', 'B', '\0'}},
        {8, {"P1=A", "P2=B", "F1=H", "F1P2=C"}, {'A', 'B', 'H', '\0', 'C'}},
        {5, {"P1=A", "P2=B", "F1=H"}, {'A', 'B', 'H'}},
        {9, {"P1=A", "P2=B", "F1=H", "F1P1=D", "F1P2=C"}, {'A', 'B', 'H', 'D', 'C'}},
        {6, {"P1=x=A", "P2=B", "F1=H"}, {'A', 'B', 'H'}},
    };
    for (const MarkerCodeCase& c : cases) {
        data d(0, c.popu_type, {});
        d.make_mk_codon(c.items);
        EXPECT_EQ(d.get_mk_codon(), c.table) << "population code " << c.popu_type;
    }
    // Code 5 needs three items and gets two; code 0 needs two and gets one. Both are therefore
    // short by one and give the same message.
    data f2(0, 5, {0});
    EXPECT_EQ(error_of([&] { f2.make_mk_codon({"P1=A", "P2=B"}); }),
              "1 marker code type is absent. Please check it!\n");
    data dh(0, 0, {-1});
    EXPECT_EQ(error_of([&] { dh.make_mk_codon({"P1=A"}); }),
              "1 marker code type is absent. Please check it!\n");
}

TEST(DataFile, MarkerCodeBeyondTheTableIsRejected)
{
    // Two items satisfy the count for code 0, so the number alone does not reject them. F1 is the
    // third slot, though, and the table has only P1 and P2.
    data dh(0, 0, {-1});
    EXPECT_EQ(error_of([&] { dh.make_mk_codon({"P1=A", "F1=H"}); }),
              "The marker code item \"F1=H\" after \"_MarkerCode\" names a marker type beyond the 2 "
              "types of this population (P1, P2)!");
    // Code 2 has three slots, so F1 fits and F1P1, the fourth, is the item that has to be named.
    // The check after it covers an item with nothing behind the '='.
    data bc(0, 2, {1});
    EXPECT_NE(error_of([&] { bc.make_mk_codon({"P1=A", "F1=H", "F1P1=D"}); }).find("\"F1P1=D\""),
              std::string::npos);
    EXPECT_NE(error_of([&] { bc.make_mk_codon({"P1=A", "F1="}); }).find("gives no code character"),
              std::string::npos);
}

// One edit of a valid text and the complete message it must cause. marker_major selects the base
// text and can be omitted for genotype-major rows.
struct BadData {
    std::string from, to, message;
    bool marker_major = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadData. It prints the edit, where the default would dump the bytes of the struct.
void PrintTo(const BadData& c, std::ostream* os)
{
    *os << "\"" << c.from << "\" -> \"" << c.to << "\"";
}

class DataFileErrors : public testing::TestWithParam<BadData> {};

TEST_P(DataFileErrors, Rejected)
{
    const BadData& c = GetParam();
    const std::string& base = c.marker_major ? kMarkerMajor : kBase;
    // The whole message is compared, so any change of wording in the reader has to be repeated in
    // the table.
    EXPECT_EQ(load_error(replace(base, c.from, c.to)), c.message);
}

// A row should break one rule only, because the first problem found decides the message: with both
// "_Population" and "_Genotypes" removed, "_Population" is reported. Numbers in the messages are
// shortfalls. With "_Environments yes", "ind yield;" has two of the three names needed, hence 1
// absent. An unknown genotype is refused even when its value is missing, as the "g9 .;" row
// checks.
const BadData kBadData[] = {
    {"_Population F2\n", "", "Can not find the key word \"_Population\" in data file!"},
    {"_Population F2\n_Genotypes 2\n", "", "Can not find the key word \"_Population\" in data file!"},
    {"_Population F2", "_Population", "No population name found after \"_Population\" in data file!"},
    {"_Genotypes 2\n", "", "Can not find the key word \"_Genotypes\" in data file!"},
    {"_Genotypes 2", "_Genotypes", "No number found after \"_Genotypes\" in data file!"},
    {"_Genotypes 2", "_Genotypes 0", "Invalid genotype number in data file!"},
    {"_Observations 2\n", "", "Can not find the key word \"_Observations\" in data file!"},
    {"_Observations 2", "_Observations", "No number found after \"_Observations\" in data file!"},
    {"_Observations 2", "_Observations -3", "Invalid observation number in data file!"},
    {"_TotalMarker 5\n", "", "Can not find the key word \"_TotalMarker\" in data file!"},
    {"_TotalMarker 5", "_TotalMarker", "No number found after \"_TotalMarker\" in data file!"},
    {"_TotalMarker 5", "_TotalMarker none", "Invalid total marker number in data file!"},
    {"_TotalMarker 5", "_TotalMarker 6", "The total marker number are not the same in the map and data files!"},
    {"_TraitNumber 1\n", "", "Can not find the key word \"_TraitNumber\" in data file!"},
    {"_TraitNumber 1", "_TraitNumber", "No number found after \"_TraitNumber\" in data file!"},
    {"_TraitNumber 1", "_TraitNumber 0", "Invalid trait number in data file!"},
    {"_MarkerCode P1=A P2=B F1=H\n", "", "Can not find the key word \"_MarkerCode\" in data file!"},
    {"_MarkerCode P1=A P2=B F1=H", "_MarkerCode P1=A", "Too few marker codes specified in data file!"},
    {"_MarkerCode P1=A P2=B F1=H", "_MarkerCode", "Too few marker codes specified in data file!"},
    {"_MarkerCode P1=A P2=B F1=H", "_MarkerCode P1=A P2=B F1=H F1P1=D F1P2=C X=Y",
     "Too many marker codes specified in data file!"},
    {"_MarkerCode P1=A P2=B F1=H", "_MarkerCode P1=A P2=B",
     "1 marker code type is absent. Please check it!\n"},
    {"_Environments no\n", "", "Can not find the key word \"_Environments\" in data file!"},
    {"_Environments no", "_Environments", "No information found after \"_Environments\" in data file!"},
    {"_Replications no\n", "", "Can not find the key word \"_Replications\" in data file!"},
    {"_Replications no", "_Replications", "No information found after \"_Replications\" in data file!"},
    {"_Population F2\n", "_Population F2\n_PaternalEffects\n",
     "No information found after \"_PaternalEffects\" in data file!"},
    {"_Population F2\n", "_Population F2\n_MaternalEffects\n",
     "No information found after \"_MaternalEffects\" in data file!"},
    {"_Population F2\n", "_Population F2\n_HeterosisQTL\n",
     "No information found after \"_HeterosisQTL\" in data file!"},
    {"*MarkerBegin*\n", "*MarkerBegin*;\n", "Can not find the key word \"*MarkerBegin*\" in data file!"},
    // genotype-major marker block
    {"ind m1 m2 m3 m4 m5;", "ind m1 m2 m3 m4;", "1 marker name(s) absent in data file!"},
    {"ind m1 m2 m3 m4 m5;", "ind m1 m2 m3 m4 m5 m6;", "Too many marker names specified in data file!"},
    {"g2 H H B B B;", "g2 H H B B;", "1 marker data of the 2th ind. absent in data file!"},
    {"g2 H H B B B;", "g2 H H B B B B;", "Too many marker data of ind. G2 specified in data file!"},
    {"g2 H H B B B;", "g2 H H B B B;\ng3 A A A A A;",
     "Too many marker genotype data lines specified in data file!"},
    {"g2 H H B B B;\n", "", "1 line(s) of marker data absent in data file!"},
    {"g2 H H B B B;\n*MarkerEnd*\n*TraitBegin*\nind yield;\ng1 10;\ng2 11;\n*TraitEnd*\n", "g2 H H B B B;\n",
     "Can not find the key word \"*MarkerEnd*\" in data file!"},
    {"g2 H H B B B;", "g2 H H X B B;", "Invalid genotype type of marker \"m3\" from ind. G2 in data file!"},
    {"g1 A A H . B;", "g1 A A H - B;", "Invalid genotype type of marker \"m4\" from ind. G1 in data file!"},
    // marker-major marker block
    {"#mk g1 g2;", "#mk g1;", "1 indiviudal name(s) absent in data file!", true},
    {"#mk g1 g2;", "#mk g1 g2 g3;", "Too many individual names specified in data file!", true},
    {"m3 H B;", "m3 H;", "1 marker data point(s) of marker \"M3\" absent in data file!", true},
    {"m3 H B;", "m3 H B B;", "Too many marker data points of marker \"M3\" absent in data file!", true},
    {"m5 B B;", "m5 B B;\nm6 A A;", "Too many marker data lines specified in data file!", true},
    {"m5 B B;\n", "", "1 line(s) marker data absent in data file!", true},
    {"m3 H B;", "m3 H Z;", "Invalid genotype type of marker \"M3\" from ind. g2 in data file!", true},
    // trait block
    {"*TraitBegin*\n", "", "Can not find the key word \"*TraitBegin*\" in data file!"},
    {"ind yield;", "yield;", "1 trait name(s) absent in the data file!"},
    {"ind yield;", "ind yield x;", "Too many trait names specified in data file!"},
    {"g2 11;", "g2;", "1 trait data absent in line 2 in data file!"},
    {"g2 11;", "g2 11 12;", "Too many trait data specified in line 2 in data file!"},
    {"g2 11;", "g2 11;\ng1 5;", "Too many trait data lines specified in data file!"},
    {"g2 11;\n", "", "1 trait data line(s) absent in data file!"},
    {"*TraitEnd*\n", "", "Can not find the key word \"*TraitEnd*\" in data file!"},
    {"g2 11;", "g9 11;", "No predefined ind. G9 in data file!"},
    {"g2 11;", "g9 .;", "No predefined ind. G9 in data file!"},
    {"_Environments no", "_Environments yes", "1 trait name(s) absent in the data file!"},
};

// Cases are numbered by their position in the array, so a row inserted in the middle renumbers the
// ones after it in test names and filters.
INSTANTIATE_TEST_SUITE_P(Messages, DataFileErrors, testing::ValuesIn(kBadData));

TEST(DataFile, DeclaredEnvironmentsAndReplicationsMustBePresent)
{
    // The heading needs the extra column along with the changed flag, or the load would already
    // stop at an absent trait name. Both records are in E1, so a single level remains and "yes" is
    // refused; the replication text below does the same with replication 1.
    const std::string env = replace(replace(replace(kBase, "_Environments no", "_Environments yes"),
                                            "ind yield;", "env ind yield;"),
                                    "g1 10;\ng2 11;", "E1 g1 10;\nE1 g2 11;");
    EXPECT_EQ(load_error(env),
              "Your data is actually collected from one environment, please set \"_Environments\" to \"no\"!");
    const std::string rep = replace(replace(replace(kBase, "_Replications no", "_Replications yes"),
                                            "ind yield;", "rep ind yield;"),
                                    "g1 10;\ng2 11;", "1 g1 10;\n1 g2 11;");
    EXPECT_EQ(load_error(rep), "Your data actually have no replication, please set \"_Replications\" to \"no\"!");
}

TEST(DataFile, OpenFailureNamesTheFile)
{
    data d(0, 5, {0});
    // The map is a valid one, so the failure can only come from opening the data file.
    EXPECT_EQ(error_of([&] { d.init(kMap, "/nonexistent/p.dat"); }),
              "Can not open the data file \"/nonexistent/p.dat\" !");
}

// Faults the reader refuses instead of loading a silently wrong population;
// each message names the file and the record.
TEST(DataFile, MalformedValuesAndNamesAreRejected)
{
    // Only a part of the message is compared, because the full text contains the temporary path,
    // which differs between machines. "11kg" must not be read as 11, and "nan" is refused although
    // the standard number parsers accept it. "g1" and "G1" count as the same genotype in both
    // layouts.
    struct Case {
        std::string text, expected_part;
    } cases[] = {
        {replace(kBase, "g2 11;", "g2 eleven;"),
         "Invalid value \"eleven\" of trait \"yield\" in trait data line 2 of data file"},
        {replace(kBase, "g2 11;", "g2 11kg;"), "Invalid value \"11kg\""},
        {replace(kBase, "g2 11;", "g2 nan;"), "Invalid value \"nan\""},
        {replace(kBase, "g2 H H B B B;", "G1 H H B B B;"),
         "The genotype name \"G1\" is given twice in the marker block of data file"},
        {replace(kMarkerMajor, "#mk g1 g2;", "#mk g1 G1;"), "The genotype name \"G1\" is given twice"},
        {replace(kBase, "g1 10;\ng2 11;", "g1 .;\ng2 .;"),
         "The trait \"yield\" has no observation in data file"},
    };
    for (const Case& c : cases) {
        const std::string msg = load_error(c.text);
        EXPECT_NE(msg.find(c.expected_part), std::string::npos) << msg;
        EXPECT_NE(msg.find("data_file_test_bad.dat"), std::string::npos) << msg;
    }

    // The name "g@2" stands in the marker block as well as in the trait block, so the refusal is
    // about the name itself and not about an unknown genotype.
    const std::string at = "_Population F2\n_Genotypes 2\n_Observations 2\n_TotalMarker 5\n_TraitNumber 1\n"
                           "_MarkerCode P1=A P2=B F1=H\n_Environments yes\n_Replications yes\n"
                           "*MarkerBegin*\nind m1 m2 m3 m4 m5;\ng1 A A H . B;\ng@2 H H B B B;\n*MarkerEnd*\n"
                           "*TraitBegin*\nenv rep ind yield;\nE1 1 g1 10;\nE2 1 g@2 11;\n*TraitEnd*\n";
    const std::string msg = load_error(at);
    EXPECT_NE(msg.find("The genotype name \"g@2\" in trait data line 2 of data file"), std::string::npos) << msg;
}

TEST(DataFile, HugeCountsAreReportedWithoutAllocating)
{
    // The shortfall is computed from the declared count: 4000000000000000 declared minus the 2
    // lines present.
    EXPECT_EQ(load_error(replace(kBase, "_Genotypes 2", "_Genotypes 4000000000000000")),
              "3999999999999998 line(s) of marker data absent in data file!");
    // This number exceeds a 64-bit integer and is taken as 4000000000000000000. With one trait
    // name present, 3999999999999999999 are reported absent.
    EXPECT_EQ(load_error(replace(kBase, "_TraitNumber 1", "_TraitNumber 99999999999999999999")),
              "3999999999999999999 trait name(s) absent in the data file!");
    EXPECT_EQ(load_error(replace(kMarkerMajor, "_Genotypes 2", "_Genotypes 4000000000000000")),
              "3999999999999998 indiviudal name(s) absent in data file!");
}

}  // namespace

// The own map file reader: the layout, its keywords and every message.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "population/data.h"

namespace {

// Binary mode keeps the line ends as given, and the file is closed on return, so the reader finds
// the complete text. The name prefix appears in messages that the tests below search for.
std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "data_map_test_" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// The text of whatever the call throws ("" when it does not throw).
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

// Returns the message for a faulty map, or an empty string if it was read without error. A
// default-constructed object is enough here, as the map is read without a data file.
std::string map_error(const std::string& text)
{
    const std::string path = write_file("bad.map", text);
    data d;
    return error_of([&] { d.read_map_file_TSL(path); });
}

// Declares chromosomes of 3 and 2 markers, so a complete block needs three distance lines, the
// third with a value for the first chromosome only.
const std::string kHead = "_Chromosomes 2\n_MarkerNumbers 3 2\n";

class MapFileTest : public testing::Test {
protected:
    // Created before a test body runs and destroyed after it. Reading a map can change the global
    // g_map_function, so tests that do this belong in this fixture or in a class derived from it.
    SettingsSnapshot settings_;
};

TEST_F(MapFileTest, ReadsTheExampleMap)
{
    // Starts from a value other than the expected 2, so the check below proves that the file set
    // it.
    g_map_function = 0;
    data d;
    d.read_map_file_TSL(std::string(TESSELLAN_TEST_DATA) + "/own_example.map");
    EXPECT_EQ(d.LG_num(), 2);
    EXPECT_EQ(d.get_LG_name(), (std::vector<std::string>{"chr1", "chr2"}));
    EXPECT_EQ(d.get_mk_num(), (std::vector<long>{3, 2}));
    // Rows have the length of the longest chromosome; chr2 has only two markers, and its third
    // place is filled with -10.
    EXPECT_EQ(d.get_dst(), (std::vector<std::vector<double>>{{0, 12.5, 8}, {0, 20.1, -10}}));
    EXPECT_EQ(d.get_map_func(), "K");
    EXPECT_EQ(d.get_dst_unit(), "CM");
    EXPECT_EQ(d.get_unit(), 1.0);
    EXPECT_EQ(g_map_function, 2);
    // The map holder answers map queries.
    EXPECT_EQ(d.mk_num_per_LG(1), 2);
    EXPECT_DOUBLE_EQ(d.M_dst(0, 1), 12.5);
    // Distance from the first marker to the third, added up over the intervals: 12.5 + 8 = 20.5.
    EXPECT_DOUBLE_EQ(d.M0_M_dst(0, 2), 20.5);
}

TEST_F(MapFileTest, CrLfCopyReadsLikeTheLfFile)
{
    const std::string lf_path = std::string(TESSELLAN_TEST_DATA) + "/own_example.map";
    std::string crlf;
    for (char c : read_file(lf_path)) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    data a, b;
    a.read_map_file_TSL(lf_path);
    b.read_map_file_TSL(write_file("crlf.map", crlf));
    EXPECT_EQ(a.get_LG_name(), b.get_LG_name());
    EXPECT_EQ(a.get_mk_num(), b.get_mk_num());
    EXPECT_EQ(a.get_dst(), b.get_dst());
    EXPECT_EQ(a.get_map_func(), b.get_map_func());
    EXPECT_EQ(a.get_dst_unit(), b.get_dst_unit());
}

TEST_F(MapFileTest, KeywordsIgnoreCaseAndCommentWordsAreSkipped)
{
    g_map_function = 2;
    data d;
    // The keyword is also accepted as "_distance", blank lines between distance lines are skipped,
    // and text after the closing keyword is ignored. The last line comes after the block and must
    // have no effect; as K also stands for 2, the check for "H" is the one that would notice it.
    d.read_map_file_TSL(write_file("case.map",
        "a comment line with words\n_chromosomes 1\n_MARKERnumbers 2\n_distance m\n"
        "*mapbegin*\nMarker# c1\n\n1 0\n\n2 0.25\n*mapend* trailing\n"
        "_MapFunction K\n"));
    // Distances are stored in centimorgans whatever the unit of the file: 0.25 M times 100 is 25.
    EXPECT_EQ(d.get_dst(), (std::vector<std::vector<double>>{{0, 25}}));
    EXPECT_EQ(d.get_dst_unit(), "M");
    EXPECT_EQ(d.get_unit(), 100.0);
    // No map function before the block: the setting keeps its value.
    EXPECT_EQ(d.get_map_func(), "H");
    EXPECT_EQ(g_map_function, 2);
}

TEST_F(MapFileTest, DistancesInMorgansAndZeroDistances)
{
    data d;
    // The columns are chromosomes, so 0.05 on the first line is the start of b and becomes 5. The
    // third line has one value because b ends after two markers.
    d.read_map_file_TSL(write_file("m.map",
        "_Chromosomes 2\n_MarkerNumbers 3 2\n_DistanceUnit M\n_MapFunction hw\n*MapBegin*\n"
        "Marker# a b\n1 0 0.05\n2 1.5 0\n3 0\n*MapEnd*\n"));
    // 1.5 M is 150 cM; a zero beyond the first line becomes 0.0001 cM; the
    // first line's zero stays.
    EXPECT_EQ(d.get_dst(), (std::vector<std::vector<double>>{{0, 150, 0.0001}, {5, 0.0001, -10}}));
    EXPECT_EQ(g_map_function, 1);
    EXPECT_EQ(d.get_map_func(), "HW");
}

TEST_F(MapFileTest, ARepeatedMarkerNumberLineReplacesTheEarlierOne)
{
    data d;
    // If the two lines were joined, there would be two numbers for one chromosome, which is an
    // error. If the first line won, the block would be three lines short of its 5 markers.
    d.read_map_file_TSL(write_file("rep.map",
        "_Chromosomes 1\n_MarkerNumbers 5\n_MarkerNumbers 2\n*MapBegin*\nM# c\n1 0\n2 10\n*MapEnd*\n"));
    EXPECT_EQ(d.get_mk_num(), (std::vector<long>{2}));
}

struct BadMap {
    const char* text;
    const char* message;
};

// Takes the parameter through WithParamInterface because MapFileTest already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class MapFileErrors : public MapFileTest, public testing::WithParamInterface<BadMap> {};

TEST_P(MapFileErrors, Rejected)
{
    EXPECT_EQ(map_error(GetParam().text), GetParam().message);
}

const std::string kBlock = "*MapBegin*\nM# a b\n1 0 0\n2 10 10\n3 10\n*MapEnd*\n";

const BadMap kBadMaps[] = {
    {"_MarkerNumbers 2\n", "Can not find the keyword \"_Chromosomes\" in map file!"},
    {"_Chromosomes", "Can not find the keyword \"_Chromosomes\" in map file!"},
    {"_Chromosomes\n_MarkerNumbers 2\n", "No number found after \"_Chromosomes\" in map file"},
    {"_Chromosomes 0\n", "Invalid chromosome number after \"_Chromosomes\" in map file!"},
    {"_Chromosomes x\n", "Invalid chromosome number after \"_Chromosomes\" in map file!"},
    {"_Chromosomes 2\n_DistanceUnit\n", "No distance unit found after \"_DistanceUnit\" in map file"},
    {"_Chromosomes 2\n_DistanceUnit mm\n", "Incorrect distance unit in the map file!"},
    {"_Chromosomes 2\n_MapFunction\n", "No map function found after \"_MapFunction\" in map file"},
    {"_Chromosomes 2\n_MapFunction X\n", "Invalid map function after \"_MapFunction\" in map file!"},
    {"_Chromosomes 3\n_MarkerNumbers 3\n", "2 marker number(s) absent after \"_MarkerNumbers\" in map file!"},
    {"_Chromosomes 1\n_MarkerNumbers 3 2\n",
     "Too many marker number specified after \"_MarkerNumbers\" in map file!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 1\n",
     "The 2th marker number after \"_MarkerNumbers\" is invalid in map file!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n", "Can not find the key word \"*MAPBEGIN*\" in map file!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n*MapBegin*",
     "Can not find the key word \"*MAPBEGIN*\" in map file!"},
    {"_Chromosomes 2\n*MapBegin*\n_MarkerNumbers 3 2\n",
     "Can not find the key word \"_MarkerNumbers\" in map file!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n*MapBegin*\nM# a\n", "1 chromosome name(s) absent in map file!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n*MapBegin*\nM# a b c\n",
     "Too many chromosome names specified in map file!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n*MapBegin*\nM# a b\n1 0 0\n2 10\n",
     "1 distance(s) absent in line 3 in map file!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n*MapBegin*\nM# a b\n1 0 0\n\n2 10 10\n3 10 10\n",
     "Too many distances specified in line 4 in map file!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n*MapBegin*\nM# a b\n1 0 0\n2 10 -1\n",
     "Invalid distance of the 2th marker in the 2th chromosome!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n*MapBegin*\nM# a b\n1 0 0\n2 200.5 1\n",
     "Invalid distance of the 2th marker in the 1th chromosome!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n_DistanceUnit M\n*MapBegin*\nM# a b\n1 0 0\n2 2.5 1\n",
     "Invalid distance of the 2th marker in the 1th chromosome!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n*MapBegin*\nM# a b\n1 0 0\n2 1e999 1\n",
     "Invalid distance of the 2th marker in the 1th chromosome!"},
    {"_Chromosomes 2\n_MarkerNumbers 3 2\n*MapBegin*\nM# a b\n1 0 0\n2 10 10\n3 10\n",
     "Can not find the key word \"*MapEnd*\"!"},
};

INSTANTIATE_TEST_SUITE_P(Messages, MapFileErrors, testing::ValuesIn(kBadMaps));

TEST_F(MapFileTest, OpenFailureNamesTheFile)
{
    data d;
    EXPECT_EQ(error_of([&] { d.read_map_file_TSL("/nonexistent/x.map"); }),
              "Can not open the map file \"/nonexistent/x.map\" !");
}

// Faults of the format that the reader refuses instead of inventing distances
// or reading beyond its table; each message names the file.
TEST_F(MapFileTest, IncompleteOrOverlongBlocksAreRejected)
{
    struct Case {
        std::string text, expected_part;
    } cases[] = {
        {kHead + "*MapBegin*\nM# a b\n1 0 0\n2 10 10\n*MapEnd*\n",
         "ends after 2 distance line(s), but the longest chromosome has 3 markers!"},
        {kHead + "*MapBegin*\n*MapEnd*\n", "has no line of chromosome names!"},
        {kHead + "*MapBegin*\nM# a b\n1 0 0\n2 10 10\n3 10\n4\n*MapEnd*\n",
         "line 5 of the map block lies beyond the largest marker number 3!"},
        {kHead + "*MapBegin*\nM# a b\n1 0 0\n2 ten 10\n3 10\n*MapEnd*\n",
         "Invalid distance \"ten\" of the 2th marker in the 1th chromosome in line 3"},
        // A huge marker count costs nothing before it is reported.
        {"_Chromosomes 2\n_MarkerNumbers 3 4000000000000\n*MapBegin*\nM# a b\n1 0 0\n2 10 10\n3 10 1\n*MapEnd*\n",
         "but the longest chromosome has 4000000000000 markers!"},
    };
    for (const Case& c : cases) {
        const std::string msg = map_error(c.text);
        EXPECT_NE(msg.find(c.expected_part), std::string::npos) << msg;
        EXPECT_NE(msg.find("data_map_test_bad.map"), std::string::npos) << msg;
    }
}

TEST_F(MapFileTest, CompleteBlockOfTheErrorFixtureIsAccepted)
{
    data d;
    // Control for the cases above: the same header with a complete block loads, so their errors
    // come from the changes made to the block.
    d.read_map_file_TSL(write_file("ok.map", kHead + kBlock));
    EXPECT_EQ(d.get_dst(), (std::vector<std::vector<double>>{{0, 10, 10}, {0, 10, -10}}));
}

}  // namespace

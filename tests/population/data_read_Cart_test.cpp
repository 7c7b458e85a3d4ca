// The QTL Cartographer map and data readers: the fixture shapes (Windows line
// ends), the header variants real files use, the distance table, the cross
// words, and every fault of truncated or inconsistent files.
#include <gtest/gtest.h>

#include "foundation/GlobVarb.h"
#include "population/data.h"
#include "population/data_creator.h"
#include "foreign_test_util.h"

using ftest::error_of;
using ftest::fixture;
using ftest::read_file;
using ftest::replace;
using ftest::write_file;

namespace {

const std::string kMap = read_file(fixture("cart_f2.map"));
const std::string kDat = read_file(fixture("cart_f2.dat"));

// A map of two chromosomes (3 and 2 markers); rows and tail can be replaced.
std::string cart_map(const std::string& head, const std::string& rows,
                     const std::string& numbers = "-Number   |       3       2\n",
                     const std::string& names = "-b MarkerNames\n 1 1 m1\n 1 2 m2\n 1 3 m3\n 2 1 m4\n 2 2 m5\n"
                                                "-e MarkerNames\n")
{
    return head + "Marker    |       1       2\n----\n" + rows + "----\n" + numbers + "\n" + names;
}

const std::string kHead = "-c 2\n-i 5\n";
const std::string kRows = "-l 0 | 0.0000 0.0000\n-l 1 | 12.5 20.1\n-l 2 | 8.0 0.0000\n-l 3 | 0.0000\n";

std::string map_error(const std::string& text)
{
    data d(1, 5, {0});
    return error_of([&] { d.read_map_file_Cart(write_file("bad.map", text)); });
}

// Loads the fixture map and then the data text.
std::string data_error(const std::string& text, long popu_type = 5)
{
    data d(1, popu_type, {0});
    return error_of([&] { d.init(fixture("cart_f2.map"), write_file("bad.dat", text)); });
}

}  // namespace

TEST(CartMap, FixtureShape)
{
    g_map_function = 0;
    data d(1, 5, {0});
    d.read_map_file_Cart(fixture("cart_f2.map"));
    EXPECT_EQ(g_map_function, 2);
    EXPECT_EQ(d.get_map_func(), "K");
    EXPECT_EQ(d.get_dst_unit(), "C");
    EXPECT_EQ(d.LG_num(), 2);
    EXPECT_EQ(d.get_mk_num(), (std::vector<long>{3, 2}));
    // One entry more than the largest count; behind a chromosome's last
    // marker -10.  The zero of row 2 of chromosome 2 lies behind its last
    // marker and is dropped.
    EXPECT_EQ(d.get_dst()[0], (std::vector<double>{0, 12.5, 8.0, -10}));
    EXPECT_EQ(d.get_dst()[1], (std::vector<double>{0, 20.1, -10, -10}));
    EXPECT_EQ(d.get_mk_name()[1], (std::vector<std::string>{"m4", "m5"}));
    // Read from the block headed with a single blank, upper-cased.
    EXPECT_EQ(d.get_LG_name(), (std::vector<std::string>{"CHR1", "CHR2"}));
    g_map_function = 0;
}

TEST(CartMap, UnitsMapFunctionsAndDistances)
{
    struct Case {
        std::string head;
        long func_before, func_after;
        std::string map_func, unit_word;
        double d01;   // distance of marker 2 of chromosome 1 in cM
    } cases[] = {
        {kHead, 1, 1, "H", "cM", 12.5},                       // no -f: the global stays
        {"-f 2\n" + kHead, 0, 2, "K", "cM", 12.5},
        {"-f 1\n" + kHead, 2, 0, "H", "cM", 12.5},
        {"-F 3 Morgan\n" + kHead, 2, 0, "H", "cM", 12.5},
        {"-f 8\n-u m\n" + kHead, 2, 0, "H", "M", 1250},       // Morgans: times 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        g_map_function = c.func_before;
        data d(1, 5, {0});
        d.read_map_file_Cart(write_file("u.map", cart_map(c.head, kRows)));
        EXPECT_EQ(g_map_function, c.func_after);
        EXPECT_EQ(d.get_map_func(), c.map_func);
        EXPECT_EQ(d.get_dst_unit(), c.unit_word);
        EXPECT_DOUBLE_EQ(d.get_dst()[0][1], c.d01);
        // No chromosome-name block: default names.
        EXPECT_EQ(d.get_LG_name(), (std::vector<std::string>{"Ch1", "Ch2"}));
    }
    g_map_function = 0;
    for (const char* bad : {"-f 0\n", "-f 9\n"})
        EXPECT_EQ(map_error(cart_map(bad + kHead, kRows)), "Invalid map function after \"-f\" in map file!");
    EXPECT_EQ(map_error(cart_map("-f\n" + kHead, kRows)), "No map function found after \"-f\" in map file");
    EXPECT_EQ(map_error(cart_map("-u k\n" + kHead, kRows)), "Incorrect distance unit in the map file!");
    g_map_function = 0;
}

TEST(CartMap, DistanceTable)
{
    // A zero after the first row becomes 0.01 cM; the first row keeps 0.
    data z(1, 5, {0});
    z.read_map_file_Cart(write_file(
        "z.map", cart_map(kHead, "-l 0 | 0.0000 0.0000\n-l 1 | 0 20.1\n-l 2 | 8.0 0.0000\n-l 3 | 0.0000\n")));
    EXPECT_DOUBLE_EQ(z.get_dst()[0][0], 0);
    EXPECT_DOUBLE_EQ(z.get_dst()[0][1], 0.01);

    // Surplus fields "0.0000" are placeholders of chromosomes that ended,
    // wherever they stand; the distances are the other fields.
    const std::string head3 = "-c 3\n-i 8\n";
    const std::string names3 = "-b MarkerNames\n 1 1 a\n 1 2 b\n 2 1 c\n 2 2 d\n 2 3 e\n 2 4 f\n 3 1 g\n 3 2 h\n"
                               "-e MarkerNames\n";
    data s(1, 5, {0});
    s.read_map_file_Cart(write_file(
        "s.map", cart_map(head3,
                          "-l 0 | 0.0000 0.0000 0.0000\n-l 1 | 5.0 6.0 7.0\n-l 2 | 0.0000 9.0 0.0000\n"
                          "-l 3 | 0.0000 11.0 0.0000\n-l 4 | 0.0000 0.0000 0.0000\n",
                          "-Number | 2 4 2\n", names3)));
    EXPECT_DOUBLE_EQ(s.get_dst()[1][3], 11.0) << "chromosome 2 takes its own value, not the placeholder";
    EXPECT_DOUBLE_EQ(s.get_dst()[1][2], 9.0);

    struct Bad {
        std::string rows, message;
    } bad[] = {
        {"-l 0 | 0.0000 0.0000\n-l 1 | 12.5\n-l 2 | 8.0 0.0000\n", "1 distance(s) absent in line 3 in map file!"},
        {"-l 0 | 0.0000 0.0000\n-l 1 | 12.5 20.1 3.0\n-l 2 | 8.0 0.0000\n",
         "Too many distances specified in line 3 in map file!"},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(map_error(cart_map(kHead, b.rows)), b.message);

    // A chromosome given fewer rows than markers is not padded with 10 cM.
    const std::string short_table = map_error(cart_map(kHead, "-l 0 | 0.0000 0.0000\n-l 1 | 12.5 20.1\n"));
    EXPECT_NE(short_table.find("bad.map"), std::string::npos) << short_table;
    EXPECT_NE(short_table.find("chromosome 1 has 3 markers"), std::string::npos) << short_table;
    // More rows than the largest marker count plus one.
    const std::string long_table = map_error(cart_map(kHead, kRows + "-l 4 |\n"));
    EXPECT_NE(long_table.find("line"), std::string::npos) << long_table;
    EXPECT_NE(long_table.find("beyond"), std::string::npos) << long_table;
    const std::string text = map_error(cart_map(kHead, replace(kRows, "12.5", "x12")));
    EXPECT_NE(text.find("\"x12\""), std::string::npos) << text;
    EXPECT_NE(map_error(cart_map(kHead, replace(kRows, "12.5", "-12.5"))).find("negative"), std::string::npos);
}

TEST(CartMap, HeaderAndNameFaults)
{
    struct Case {
        std::string text, message;
    } cases[] = {
        {"-c 2\n-i 5\n", "Can not find the key word \"Marker\" in map file!"},
        {cart_map("-i 5\n", kRows), "Can not find the keyword \"-c\" in map file!"},
        {cart_map("-c 2\n", kRows), "Can not find the keyword \"-i\" in map file!"},
        {cart_map("-c 0\n-i 5\n", kRows), "Invalid chromosome number after \"-c\" in map file!"},
        {cart_map("-c\n-i 5\n", kRows), "No number found after \"-c\" in map file"},
        {cart_map("-c 2\n-i 0\n", kRows), "Invalid total marker number after \"-i\" in map file!"},
        {cart_map(kHead, kRows, ""), "Can not find the keyword \"-Number\" in map file!"},
        {cart_map(kHead, kRows, "-Number | 5\n"), "1 marker number(s) absent after \"-Number\" in map file!"},
        {cart_map(kHead, kRows, "-Number | 3 1 1\n"),
         "Too many marker number specified after \"-Numbers\" in map file!"},
        {cart_map(kHead, kRows, "-Number | 4 1\n"),
         "The 2th marker number after \"-Numbers\" is invalid in map file!"},
        {cart_map(kHead, kRows, "-Number | 3 2\n", ""),
         "Cannot find the marker names start keyword \"-b MarkerNames\" in map file!"},
        {cart_map(kHead, kRows, "-Number | 3 2\n", "-b MarkerNames\n 1 1 m1\n 1 2 m2\n 2 1 m4\n 2 2 m5\n"
                                                   "-e MarkerNames\n"),
         "Less marker names in chromosome 1than the number defined before!"},
        {cart_map(kHead, kRows, "-Number | 3 2\n", "-b MarkerNames\n 1 1 m1\n 1 2 m2\n 1 3 m3\n 2 1 m4\n 2 2 m5\n"),
         "Cannot find the marker names end keyword \"-e MarkerNames\" in map file!"},
        {cart_map(kHead, kRows) + "-b  ChromosomeNames\n 1 a\n-e ChromosomeNames\n",
         "1 chromosome name(s) absent in data file!"},
        {cart_map(kHead, kRows) + "-b  ChromosomeNames\n 1 a\n 2 b\n 3 c\n-e ChromosomeNames\n",
         "Too many chromosome names specified in data file!"},
        {cart_map(kHead, kRows) + "-b  ChromosomeNames\n 1 a\n 2 b\n",
         "Can not find the keyword \"-e ChromosomeNames\" in map file!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map_error(c.text), c.message) << c.text;

    // Counts that do not add up to "-i", name lines naming a chromosome
    // outside the map or without a name: clear messages with the line.
    const std::string sum = map_error(cart_map("-c 2\n-i 6\n", kRows));
    EXPECT_NE(sum.find("add up to 5"), std::string::npos) << sum;
    // Counts the file cannot hold are refused before anything is sized by
    // them, and counts that would overflow their sum never pass.
    const struct {
        std::string text, part;
    } counts[] = {
        {cart_map("-c 2\n-i 100000000\n", kRows, "-Number | 3 99999997\n"),
         "\"-i\" gives a total number of markers of 100000000, more than the file can hold!"},
        {cart_map("-c 2\n-i 5\n", kRows, "-Number | 3 100000000\n"),
         "line 10: the marker numbers after \"-Number\" add up to more than the 5 markers that \"-i\" gives "
         "(chromosome 2 alone has 100000000)!"},
        {cart_map("-c 2\n-i 5\n", kRows, "-Number | 9223372036854775807 9223372036854775807\n"),
         "(chromosome 1 alone has 4000000000000000000)!"},
        {cart_map("-c 3000000\n-i 5\n", kRows), "\"-c\" gives a number of chromosomes of 3000000"},
    };
    for (const auto& c : counts) {
        const std::string msg = map_error(c.text);
        EXPECT_NE(msg.find("bad.map"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.part), std::string::npos) << msg;
    }
    for (const char* line : {" 3 1 m3\n", " 0 1 m3\n", " 1 3\n", " x 3 m3\n"}) {
        const std::string names = "-b MarkerNames\n 1 1 m1\n 1 2 m2\n" + std::string(line) +
                                  " 2 1 m4\n 2 2 m5\n-e MarkerNames\n";
        const std::string msg = map_error(cart_map(kHead, kRows, "-Number | 3 2\n", names));
        EXPECT_NE(msg.find("bad.map\", line 15"), std::string::npos) << line << msg;
    }
    EXPECT_EQ(map_error(""), "Can not find the key word \"Marker\" in map file!");
    EXPECT_EQ(error_of([] { data d(1, 5, {0}); d.read_map_file_Cart("/nonexistent/x.map"); }),
              "Can not open the map file \"/nonexistent/x.map\" !");
}

TEST(CartData, FixtureShape)
{
    g_map_function = 0;
    data d(1, 5, {0});
    d.init(fixture("cart_f2.map"), fixture("cart_f2.dat"));
    EXPECT_EQ(d.get_popu_name(), "F2");
    EXPECT_EQ(d.get_gen_num(), 4);
    EXPECT_EQ(d.get_obs_num(), 4);
    EXPECT_EQ(d.get_trait_names(), (std::vector<std::string>{"yield"}));
    // The other trait ("sex") is read past, not taken as a value.
    EXPECT_EQ(d.get_trait_data()[0], (std::vector<std::string>{"10.5", ".", "12", "9.25"}));
    EXPECT_EQ(d.get_obs_gen(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(d.get_mk_codon(), (std::vector<char>{'1', '2', '3', '4', '5'}));
    // "12" is P1 or F1, "10" P2 or F1, "-1" missing.
    EXPECT_EQ(d.get_mk_gen()[0][1], (std::vector<char>{'3', '4', '2'}));
    EXPECT_EQ(d.get_mk_gen()[1][2], (std::vector<char>{'5', '1'}));
    EXPECT_EQ(d.get_mk_gen()[1][3], (std::vector<char>{'3', '.'}));
    EXPECT_FALSE(d.get_has_env());
    EXPECT_EQ(d.env_num(), 1);
    g_map_function = 0;
}

TEST(CartData, HeaderVariantsAndRecordLayout)
{
    // "-Names of traits" without "the" heads the trait names (and is not the
    // sample-size line); records may be spread over any lines and out of
    // order; the second word is ignored.
    const std::string text =
        "-n 3\n-p 6\n-cross SF2\n-traits 2\n-Names of traits...\n1 a\n2 b\n#From here\n-s\n"
        "2 x 2 2 1 -1 0 5 .\n"
        "1 y 1 12 0\n0 0 . 7\n"
        "3 z 0 0 1 1 -1\n8 9\n-e\n-q\n";
    data d(1, 5, {0});
    d.init(fixture("cart_f2.map"), write_file("v.dat", text));
    EXPECT_EQ(d.get_gen_num(), 3);
    EXPECT_EQ(d.get_trait_names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.get_gen_name(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(d.get_obs_gen(), (std::vector<std::string>{"2", "1", "3"}));
    EXPECT_EQ(d.get_mk_gen()[0][1], (std::vector<char>{'1', '1', '3'}));   // individual 2
    // Values in record order, missing records by record position.
    std::vector<double> y;
    d.obs(0, y);
    EXPECT_EQ(y, (std::vector<double>{5, 8}));
    d.obs(1, y);
    EXPECT_EQ(y, (std::vector<double>{7, 9}));
    EXPECT_EQ(d.get_miss_obs()[0], (std::vector<long>{1}));
    EXPECT_EQ(d.get_miss_obs()[1], (std::vector<long>{0}));
    EXPECT_EQ(d.get_gen_idx()[0], (std::vector<long>{1, 2}));
    EXPECT_EQ(d.get_gen_idx()[1], (std::vector<long>{0, 2}));
}

TEST(CartData, CrossWords)
{
    struct Case {
        const char* word;
        const char* name;
    } cases[] = {{"ri0", "DH"}, {"RI1", "RI"}, {"sf2", "F2"}, {"B1", "B1"}, {"b2", "B2"},
                 {"B13", "B1B1B1"}, {"B22", "B2B2"}, {"SF3", "FF"}, {"SF41", "FFF"}};
    // "SFk" is the F_k generation of QTL Cartographer: k - 1 selfings of the
    // F1, so SF3 is two selfings.
    for (const Case& c : cases) {
        data d(1, 4, {0});
        d.init(fixture("cart_f2.map"), write_file("x.dat", replace(kDat, "SF2", c.word)));
        EXPECT_EQ(d.get_popu_name(), c.name) << c.word;
    }
    for (const char* bad : {"B1x", "B31", "SFx", "B123"})
        EXPECT_EQ(data_error(replace(kDat, "SF2", bad)), "Invalid population type in data file!") << bad;
    EXPECT_EQ(data_error(replace(kDat, "SF2", "RF2")), "Invalid population type in data file for \"Tessellan!\"");
    // The factory's prescan refuses a count that is not a digit as well.
    EXPECT_EQ(error_of([] { data_creator::read_popu_type_Cart(write_file("x.dat", "-cross B1x\n")); }),
              "Invalid population type in data file!");
    EXPECT_EQ(error_of([] { data_creator::read_popu_type_Cart(write_file("x.dat", "-cross SFx\n")); }),
              "Invalid population type in data file!");
}

TEST(CartData, Faults)
{
    struct Case {
        std::string text, message;
    } fixed[] = {
        {replace(kDat, "-n          4", "-n 0"), "Invalid genotype number in data file!"},
        {replace(kDat, "-n          4   is the sample size", "-n"), "No number found after \"-n\" in data file!"},
        {replace(kDat, "-p          6", "-p 7"), "The total marker number are not the same in the map and data files!"},
        {replace(kDat, "-p          6", "-p 1"), "Invalid total marker number in data file!"},
        {replace(kDat, "-traits     1", "-traits 0"), "Invalid trait number in data file!"},
        {replace(kDat, "-traits     1", "-traits 2"), "1 trait name(s) absent in the data file!"},
        {replace(kDat, "1 yield", "1 yield\n2 more"), "Too many trait names specified in data file!"},
        {replace(kDat, "1 yield", "1 yield kg"), "There is something wrong after \"-Names of the traits\" in data file!"},
        {replace(replace(kDat, "-s\r\n", ""), "-cross    SF2   is the type of cross\r\n", ""),
         "Can not find the key word \"-s\" in data file!"},
        {replace(kDat, "-cross    SF2   is the type of cross\r\n", ""), "Can not find the key word \"-cross\" in data file!"},
        {replace(kDat, "-p          6   is one more than the number of markers\r\n", ""),
         "Can not find the key word \"-p\" in data file!"},
        {replace(kDat, "-e\r\n-q\r\n", ""), "Can not find the key word \"-e\" in data file!"},
        {replace(kDat, "-q\r\n", ""), "Can not find the key word \"-e\" in data file!"},
        {replace(kDat, "         10   2", "         11   2"),
         "Invalid marker type at marker \"m4\" of ind. 3 in data file!"},
    };
    for (const Case& c : fixed)
        EXPECT_EQ(data_error(c.text), c.message) << c.text;

    // Faults reported with the file and the line.
    struct Composed {
        std::string text, part;
    } composed[] = {
        {replace(kDat, "   3  1", "   5  1"), "line 24: the individual number \"5\""},
        {replace(kDat, "   3  1", "   0  1"), "line 24: the individual number \"0\""},
        {replace(kDat, "   3  1", "   1  1"), "line 24: individual 1 has a second record"},
        {replace(kDat, "12 1\r\n", "12 1\r\n-e\r\n-q\r\n"), "only 3 record(s)"},
        {replace(kDat, "9.25 0", "9.25"), "cut short by \"-e\""},
        {replace(kDat, "9.25 0\r\n\r\n-e\r\n-q\r\n", "9.25"), "cut short by the end of the file"},
        {replace(kDat, "9.25", "n/a"), "the value \"n/a\" of trait \"yield\""},
        {replace(kDat, "-otraits    1", "-otraits"), "\"-otraits\" must be followed by the number"},
        // A sample size the file cannot hold is refused before anything is sized by it.
        {replace(kDat, "-n          4", "-n 99999999999999999999"),
         "\"-n\" gives a sample size of 4000000000000000000, more than the file can hold!"},
        {replace(kDat, "-n          4", "-n 2000"), "a sample size of 2000, more than the file can hold!"},
    };
    for (const Composed& c : composed) {
        const std::string msg = data_error(c.text);
        EXPECT_NE(msg.find("bad.dat"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.part), std::string::npos) << msg;
    }
    // A trait without any observation.
    std::string empty = replace(replace(replace(kDat, "10.5 1", ". 1"), "12 1", ". 1"), "9.25 0", ". 0");
    EXPECT_EQ(data_error(empty), "The trait \"yield\" has no observation in data file \"" +
                                     testing::TempDir() + "tessellan_ftest_bad.dat\"!");
    EXPECT_EQ(error_of([] { data d(1, 5, {0}); d.read_data_file_Cart("/nonexistent/x.dat"); }),
              "Can not open the data file \"/nonexistent/x.dat\" !");
    // A directory is no data file, though it may open as a stream.
    const std::string dir = testing::TempDir();
    EXPECT_EQ(error_of([&] { data d(1, 5, {0}); d.read_data_file_Cart(dir); }),
              "Can not open the data file \"" + dir + "\" !");
}

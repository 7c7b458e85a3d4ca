// The MapMaker/QTL map and data readers: the fixture shapes, the symbols
// line, the dominant codes, wrapped map lists, backcross data, and every
// fault of truncated or inconsistent files.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/GlobVarb.h"
#include "population/data.h"
#include "population/data_BC.h"
#include "population/data_creator.h"
#include "foreign_test_util.h"

using ftest::error_of;
using ftest::fixture;
using ftest::read_file;
using ftest::replace;
using ftest::write_file;

namespace {

const std::string kMap = read_file(fixture("mapmaker_f2.map"));
const std::string kRaw = read_file(fixture("mapmaker_f2.raw"));

std::string map_error(const std::string& text)
{
    data d(2, 5, {0});
    return error_of([&] { d.read_map_file_Maker(write_file("bad.map", text)); });
}

std::string data_error(const std::string& text)
{
    data d(2, 5, {0});
    return error_of([&] { d.init(fixture("mapmaker_f2.map"), write_file("bad.raw", text)); });
}

// Codes of genotype g on both chromosomes, in map order.
std::string codes(const data& d, long g)
{
    std::string s;
    for (const auto& group : d.get_mk_gen())
        s.append(group[g].begin(), group[g].end());
    return s;
}

}  // namespace

TEST(MakerMap, FixtureShape)
{
    g_map_function = 0;
    data d(2, 5, {0});
    d.read_map_file_Maker(fixture("mapmaker_f2.map"));
    EXPECT_EQ(g_map_function, 2);
    EXPECT_EQ(d.get_map_func(), "K");
    EXPECT_EQ(d.get_dst_unit(), "CM");
    EXPECT_EQ(d.get_LG_name(), (std::vector<std::string>{"chr1", "chr2"}));
    EXPECT_EQ(d.get_mk_name()[0], (std::vector<std::string>{"m1", "m2", "m3"}));
    // The fractions of 12.5, 8 and 20.1 cM under Kosambi read back as those
    // distances.
    ASSERT_EQ(d.get_dst()[0].size(), 3u);
    EXPECT_EQ(d.get_dst()[0][0], 0);
    EXPECT_NEAR(d.get_dst()[0][1], 12.5, 1e-12);
    EXPECT_NEAR(d.get_dst()[0][2], 8.0, 1e-12);
    EXPECT_NEAR(d.get_dst()[1][1], 20.1, 1e-12);
    EXPECT_EQ(d.get_dst()[1][2], -10);
    EXPECT_EQ(d.ttl_mk_num(), 5);
    g_map_function = 0;
}

TEST(MakerMap, UnitsFunctionsAndDistances)
{
    // Map function 0: the fractions are Haldane's; a fraction of 0 becomes
    // 0.01 cM; the unit word only names the unit the map is shown in, so
    // the fractions are the same distances under either unit; section words
    // in any case.
    const std::string frac = "0.12245933120185457 0.07932425214874946";
    for (const char* units : {"*UNITS: 1", "*Units: 0.01"}) {
        const std::string text =
            replace(replace(replace(kMap, "*Units: 0.01", units), "*MapFunc: 1", "*mapfunc: 0"), frac, "0.2141 0");
        g_map_function = 2;
        data d(2, 5, {0});
        d.read_map_file_Maker(write_file("u.map", text));
        EXPECT_EQ(g_map_function, 0);
        EXPECT_EQ(d.get_map_func(), "H");
        EXPECT_EQ(d.get_dst_unit(), std::string(units) == "*UNITS: 1" ? "M" : "CM");
        EXPECT_NEAR(d.get_dst()[0][1], -50 * std::log(1 - 2 * 0.2141), 1e-12);
        EXPECT_NEAR(d.get_dst()[0][1], 27.95, 0.005);
        EXPECT_EQ(d.get_dst()[0][2], 0.01);
        EXPECT_NEAR(d.get_dst()[1][1], -50 * std::log(1 - 2 * 0.190829469070147), 1e-12);
    }

    struct Case {
        std::string text, message;
    } cases[] = {
        {replace(kMap, "*Units: 0.01", "*Units: 2"), "Invalid distance unit specified in map file!"},
        {replace(kMap, "*Units: 0.01", "*Units:0.01"), "Cannot find the key word \"*Units\" in data file!"},
        {replace(kMap, "*Units: 0.01", "*Units:"), "There is no number after \"*Units:\"!"},
        {replace(kMap, "*OrderInfo:", "*Order:"), "Cannot find the key word \"*OrderInfo:\" in map file!"},
        {replace(kMap, "*\r\n*Units", "*Units"), "Cannot find the key word \"*OrderInfo:\" in map file!"},
        {replace(kMap, "*Chromosomes: 2", "*Chromosomes 2"), "Cannot find the key word \"*Chromosomes\" in map file!"},
        {replace(kMap, "*Chromosomes: 2", "*Chromosomes:"), "No number exists after *Chromosomes!"},
        {replace(kMap, "*Chromosomes: 2", "*Chromosomes: 0"), "Invalid chromosome number!"},
        {replace(kMap, "*chr2 2", "chr2 2"), "There should be a '*' before the NO.2 chromosome!"},
        {replace(kMap, "*chr2 2", "*chr2 0"), "Invalid marker number in chromosome 2!"},
        {replace(kMap, "3 4\r\n", "3 7\r\n"), "Invalid marker index in marker 2 of chromosome 2!"},
        {replace(kMap, "3 4\r\n", "3 2\r\n"), "Repeated marker specified in chromosome 2!"},
        {replace(kMap, "0 1 2\r\n", "0 1 1\r\n"), "Repeated marker specified in chromosome 1!"},
        {replace(kMap, "*MapFunc: 1", ""), "Cannot find the key word \"*MapFunc\" in data file!"},
        {replace(kMap, "*MapFunc: 1", "*MapFunc:"), "There is no number after \"*MapFunc:\"!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map_error(c.text), c.message) << c.text;
    g_map_function = 0;
}

TEST(MakerMap, WrappedListsAndFaults)
{
    // Long index and distance lists wrap over several lines.
    const std::string wrapped =
        "*OrderInfo:\n*a 0\n*b 0\n*c 0\n*d 0\n*e 0\n*f 0\n*\n*Units: 0.01\n*Chromosomes: 2\n"
        "*one 4\n0 1\n2 3\n0.1 0.2\n0.3\n0 0\n0 0\n*two 2\n4 5\n0.055\nx\n*MapFunc: 0\n";
    data d(2, 5, {0});
    d.read_map_file_Maker(write_file("w.map", wrapped));
    auto haldane = [](double r) { return -50 * std::log(1 - 2 * r); };
    EXPECT_EQ(d.get_mk_name()[0], (std::vector<std::string>{"a", "b", "c", "d"}));
    ASSERT_EQ(d.get_dst()[0].size(), 4u);
    EXPECT_NEAR(d.get_dst()[0][1], haldane(0.1), 1e-12);
    EXPECT_NEAR(d.get_dst()[0][2], haldane(0.2), 1e-12);
    EXPECT_NEAR(d.get_dst()[0][3], haldane(0.3), 1e-12);
    EXPECT_EQ(d.get_mk_name()[1], (std::vector<std::string>{"e", "f"}));
    EXPECT_NEAR(d.get_dst()[1][1], haldane(0.055), 1e-12);
    EXPECT_EQ(d.get_dst()[1][2], -10);

    struct Case {
        std::string text, part;
    } cases[] = {
        // A chromosome of one marker.
        {replace(replace(kMap, "*chr2 2", "*chr2 1"), "3 4\r\n", "3\r\n"), "line 14: chromosome 2 (\"chr2\") has a single marker"},
        // Short lists reach the next block.
        {replace(kMap, "0 1 2\r\n0.12245933120185457 0.07932425214874946\r\n0 0 0\r\n", "0 1\r\n"), "line 11: the marker index line of chromosome 1"},
        {replace(kMap, "0.190829469070147\r\n0 0\r\n", ""), "line 15: the distance line of chromosome 2"},
        {replace(kMap, "*Chromosomes: 2", "*Chromosomes: 3"), "line 18: \"*Chromosomes:\" announces 3 chromosomes"},
        // A chromosome line without its marker number.
        {replace(kMap, "*chr2 2", "*chr2"), "line 14: the line of chromosome 2"},
        // The file ends inside a block.
        {kMap.substr(0, kMap.find("0.1908")), "ends in the block of chromosome 2"},
        {replace(kMap, " 0.0793", " -0.0793"), "is negative"},
        {replace(kMap, "0.07932425214874946", "eight"), "\"eight\""},
        // A fraction of one half or more is no distance.
        {replace(kMap, "0.190829469070147", "0.5"),
         "line 16: the recombination fraction 0.5 between markers 1 and 2 of chromosome 2 (\"chr2\") is not below 0.5"},
        // Surplus entries and decimal commas are refused with their line.
        {replace(kMap, "3 4\r\n", "3 4 0\r\n"),
         "line 15: the marker index line of chromosome 2 (\"chr2\") gives 3 entries, more than the 2 of its 2 markers"},
        {replace(kMap, "0.190829469070147", "0.190829469070147 0.1"),
         "line 16: the distance line of chromosome 2 (\"chr2\") gives 2 entries, more than the 1 of its 2 markers"},
        {replace(kMap, "0.190829469070147", "0,1908"),
         "line 16: the distance line of chromosome 2 (\"chr2\") writes the number \"0,1908\" with a decimal comma"},
        {replace(kMap, "0.12245933120185457 0.07932425214874946", "0,1225 0,0793"),
         "line 12: the distance line of chromosome 1 (\"chr1\") writes the number \"0,1225\" with a decimal comma"},
        {replace(kMap, "*Chromosomes: 2", "*Chromosomes: 99999999999999999999"),
         "\"*Chromosomes:\" gives a number of chromosomes of 4000000000000000000, more than the file can hold!"},
    };
    for (const Case& c : cases) {
        const std::string msg = map_error(c.text);
        EXPECT_NE(msg.find("bad.map"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.part), std::string::npos) << msg;
    }
}

TEST(MakerData, FixtureShape)
{
    data d(2, 5, {0});
    d.init(fixture("mapmaker_f2.map"), fixture("mapmaker_f2.raw"));
    EXPECT_EQ(d.get_popu_name(), "F2");
    EXPECT_EQ(d.get_gen_name(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(d.get_obs_gen(), (std::vector<std::string>{"1", "2", "3", "4"}));
    // A P1, B P2, H F1, D "not homozygous B" (P1 or F1), C "not homozygous
    // A" (P2 or F1), - missing.
    EXPECT_EQ(codes(d, 0), "113.2");
    EXPECT_EQ(codes(d, 1), "34222");
    EXPECT_EQ(codes(d, 2), "13351");
    EXPECT_EQ(codes(d, 3), "2233.");
    EXPECT_EQ(d.get_trait_data()[0], (std::vector<std::string>{"10.5", ".", "12", "9.25"}));
    EXPECT_EQ(d.get_miss_obs()[0], (std::vector<long>{1}));
}

TEST(MakerData, SymbolsAndLayouts)
{
    // Fewer than six definitions: the others keep their standard letters;
    // a defined symbol wins over an undefined code's letter.
    const std::string sym = replace(replace(kRaw, "4 5 1", "4 5 1 symbols a=A h=H b=B H=D"),
                                    "*m1 AHAB\r\n*m2 ADHB\r\n*m3 HBHH\r\n*m4 -BCH\r\n*m5 BBA-",
                                    "*m1 ahab\r\n*m2 aHhb\r\n*m3 h b h h\r\n*m4 -bCh\r\n*m5 bba-");
    data d(2, 5, {0});
    d.init(fixture("mapmaker_f2.map"), write_file("s.raw", sym));
    EXPECT_EQ(codes(d, 0), "113.2");
    EXPECT_EQ(codes(d, 1), "34222");
    // Genotypes of a marker may run over several words and lines.
    const std::string split = replace(kRaw, "*m4 -BCH", "*m4 -B\r\nC H");
    data s(2, 5, {0});
    s.init(fixture("mapmaker_f2.map"), write_file("p.raw", split));
    EXPECT_EQ(codes(s, 2), "13351");

    // A byte-order mark before "data type" (files saved by Windows editors).
    data bom(2, 5, {0});
    bom.init(fixture("mapmaker_f2.map"), write_file("bom.raw", "\xEF\xBB\xBF" + kRaw));
    EXPECT_EQ(bom.get_mk_gen(), d.get_mk_gen());

    // "f2 backcross" holds a backcross to the first parent, through the
    // factory too.
    const std::string bc = replace(replace(kRaw, "f2 intercross", "f2 backcross"), "*m1 AHAB", "*m1 AHAH");
    EXPECT_EQ(data_creator::read_popu_type_Maker(write_file("bc.raw", bc)), "B1");
    std::unique_ptr<data> b(data_creator::malloc_data(2, fixture("mapmaker_f2.map"), write_file("bc.raw", bc)));
    EXPECT_NE(dynamic_cast<data_BC*>(b.get()), nullptr);
    EXPECT_EQ(b->popu_type(), 2);
    EXPECT_EQ(b->get_popu_name(), "B1");
}

TEST(MakerData, Faults)
{
    struct Fixed {
        std::string text, message;
    } fixed[] = {
        {replace(kRaw, "data type", "data kind"), "Can not find the key word \"data type\" in data file!"},
        {replace(kRaw, "data type f2 intercross", "data type"), "No population name found after \"data type\" in data file!"},
        {replace(kRaw, "4 5 1", "4 5"), "Not enough parameters specified in line two!"},
        {replace(kRaw, "4 5 1", "0 5 1"), "Invalid sample number(genotype number) in data file!"},
        {replace(kRaw, "4 5 1", "4 0 1"), "Invalid total marker number in data file!"},
        {replace(kRaw, "4 5 1", "4 6 1"), "The total marker number are not the same in the map and data files!"},
        {replace(kRaw, "4 5 1", "4 5 0"), "Invalid trait number in data file!"},
        {replace(kRaw, "4 5 1", "4 5 1 symbols"), "Not enough self-defined marker type specified in data file!"},
        {replace(kRaw, "4 5 1", "4 5 1 symbols 1=A 2=B 3=H 4=C 5=D 0=- 9=A"),
         "Too many self-defined marker type specified in data file!"},
        {replace(kRaw, "4 5 1", "4 5 1 symbols 1=Q"), "Invalid self-defined marker type!"},
        {replace(kRaw, "*m2 ADHB", "*mx ADHB"), "The NO. 2 marker name cannot be found in map file!"},
        {replace(kRaw, "*m2 ADHB", "*m2 AdHB"), "Invalid marker type exist at marker 2"},
        // A marker left out: the first trait is taken for the missing marker.
        {replace(kRaw, "*m5 BBA-\r\n", ""), "The NO. 5 marker name cannot be found in map file!"},
    };
    for (const Fixed& c : fixed)
        EXPECT_EQ(data_error(c.text), c.message) << c.text;
    // Symbols 0 for missing: "0" reads as missing, "-" is invalid.
    data z(2, 5, {0});
    z.init(fixture("mapmaker_f2.map"),
           write_file("z.raw", replace(replace(replace(kRaw, "4 5 1", "4 5 1 symbols 0=-"), "*m4 -BCH", "*m4 0BCH"),
                                       "*m5 BBA-", "*m5 BBA0")));
    EXPECT_EQ(z.get_mk_gen()[1][0][0], '.');
    EXPECT_EQ(data_error(replace(kRaw, "4 5 1", "4 5 1 symbols 0=-")), "Invalid marker type exist at marker 4");

    struct Composed {
        std::string text, part;
    } composed[] = {
        {replace(kRaw, "*m2 ADHB", "*m2 ADHBA"), "line 4: marker \"m2\" has more genotypes than the 4"},
        {replace(kRaw, "*m2 ADHB", "*m2 ADH"), "marker \"m2\" has 3 genotype(s)"},
        {replace(kRaw, "*m5 BBA-", "*m5 BBA-A"), "line 7: marker \"m5\" has more genotypes"},
        {replace(kRaw, "*m5 BBA-", "*m5 BBA- HA"), "line 7: \"HA\" follows the genotypes of the last marker"},
        {kRaw.substr(0, kRaw.find("*m5")), "the file ends after the genotypes of 4 of the 5 markers"},
        {replace(kRaw, "*m3 HBHH", "*m1 HBHH"), "line 5: marker \"m1\" is given twice"},
        {replace(kRaw, "10.5 - 12 9.25", "10.5 - 12"), "trait \"yield\" has 3 value(s)"},
        {replace(kRaw, "10.5 - 12 9.25", "10.5 - 12 9.25 8"), "line 8: trait \"yield\" has more values"},
        {replace(kRaw, "*yield", "*yield 1 2 3 4\r\n*extra"), "line 9: a trait \"extra\" beyond the 1 trait(s)"},
        {replace(kRaw, "*yield 10.5 - 12 9.25", ""), "line two gives 1 trait(s), but the file holds 0"},
        {replace(kRaw, "10.5 - 12", "10.5 . 12"), "the value \".\" of trait \"yield\" of individual 2"},
        {replace(kRaw, "4 5 1", "4 5 1 symbols a"), "the symbol definition \"a\""},
        {replace(kRaw, "10.5 - 12 9.25", "- - - -"), "has no observation"},
        // Counts the file cannot hold are refused before anything is sized by them.
        {replace(kRaw, "4 5 1", "99999999999999999999 5 1"),
         "line two gives a number of individuals of 4000000000000000000, more than the file can hold!"},
        {replace(kRaw, "4 5 1", "4 5 3000"), "a number of traits of 3000, more than the file can hold!"},
    };
    for (const Composed& c : composed) {
        const std::string msg = data_error(c.text);
        EXPECT_NE(msg.find("bad.raw"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.part), std::string::npos) << msg;
    }

    // Order markers that no chromosome uses count in the total, so the data
    // file cannot match the map.
    const std::string map = replace(read_file(fixture("mapmaker_f2.map")), "*m5 0\r\n", "*m5 0\r\n*m6 0\r\n");
    data d(2, 5, {0});
    EXPECT_EQ(error_of([&] { d.init(write_file("m6.map", map), fixture("mapmaker_f2.raw")); }),
              "The total marker number are not the same in the map and data files!");
}

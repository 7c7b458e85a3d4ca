// The writers of own and QTL Cartographer map and data files: the layouts
// (checked by hand once), the cross words, the trait columns of environments
// and replications, the refusals, and writer -> reader round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "foundation/GlobVarb.h"
#include "population/data.h"
#include "population/data_Silkworm_F2.h"
#include "population/data_creator.h"
#include "foreign_test_util.h"

using ftest::error_of;
using ftest::file_exists;
using ftest::fixture;
using ftest::read_file;
using ftest::replace;
using ftest::write_file;

namespace {

// Both texts are read during static initialisation, before main. The tests derive their variants
// from them with replace and leave these constants as they are.
const std::string kOwnMap = read_file(fixture("cart_f2_own.map"));
const std::string kOwnDat = read_file(fixture("cart_f2_own.dat"));

// The caller owns the created object through the unique_ptr. Format 0 stands for the own files and
// 1 for QTL Cartographer files, the same numbers that Save takes.
std::unique_ptr<data> load(long format, const std::string& map, const std::string& dat)
{
    return std::unique_ptr<data>(data_creator::malloc_data(format, map, dat));
}

// The tag names both input files, so a test that has two populations alive gives them different
// tags or has finished reading the first.
std::unique_ptr<data> load_own(const std::string& map_text, const std::string& dat_text, const std::string& tag)
{
    return load(0, write_file(tag + ".map", map_text), write_file(tag + ".dat", dat_text));
}

// A fresh output path (removed first).
std::string out_path(const std::string& name)
{
    const std::string path = testing::TempDir() + "tessellan_save_" + name;
    // A leftover from an earlier run would spoil the file_exists checks that follow a refusal. The
    // result is ignored because the file is usually not there.
    std::remove(path.c_str());
    return path;
}

// The text without its second line (the date line of the QTL Cartographer
// files).
std::string without_date(const std::string& text)
{
    // a ends the first line and b the second, so "x\ndate\nrest" becomes "x\nrest". The text must
    // have at least two line breaks.
    const std::size_t a = text.find('\n');
    const std::size_t b = text.find('\n', a + 1);
    return text.substr(0, a + 1) + text.substr(b + 1);
}

// Marker genotypes of every genotype in map order, as marker types (index
// into the code table; 5 missing).
std::vector<std::vector<long>> types(const data& d)
{
    std::vector<std::vector<long>> out;
    const auto& codon = d.get_mk_codon();
    for (long g = 0; g < d.get_gen_num(); ++g) {
        std::vector<long> row;
        for (const auto& group : d.get_mk_gen())
            for (char c : group[g]) {
                // Type 5 stays when no code matches. A '\0' character is kept out of the match, so
                // it counts as missing even if the table has a '\0' entry. If a character stood
                // twice in the table, the later index would win.
                long type = 5;
                for (std::size_t k = 0; k < codon.size(); ++k)
                    if (codon[k] == c && c != '\0')
                        type = static_cast<long>(k);
                row.push_back(type);
            }
        out.push_back(row);
    }
    return out;
}

}  // namespace

// Pins the written text byte for byte, then reads it back. The second chromosome has one marker
// fewer than the first, which exercises the empty cell in the last row.
TEST(SaveOwn, MapLayoutAndRoundTrip)
{
    // The number of significant digits in the written distances: with 4, 123.456 becomes 123.5,
    // while 0.00001 comes out as 1e-05.
    g_precision = 4;
    const std::string map = "_Chromosomes 2\n_MarkerNumbers 3 2\n_MapFunction HW\n*MapBegin*\nMarker# a b\n"
                            "1 0 0\n2 123.456 0.00001\n3 8\n*MapEnd*\n";
    std::unique_ptr<data> d(new data());
    d->read_map_file_TSL(write_file("p.map", map));
    const std::string path = out_path("p.map");
    d->save_map_file_TSL(path);
    // The input names no distance unit, yet cM is written. In row 3 the shorter chromosome gets a
    // single blank between its tabs, which keeps the columns aligned.
    EXPECT_EQ(read_file(path),
              "#\tFile format for Tessellan 2.0\n\n_MapFunction\tHW\n_DistanceUnit\tcM\n_Chromosomes\t2\n"
              "_MarkerNumbers\t3\t2\t\n\n*MapBegin*\nMarker#\ta\tb\t\n1\t0\t0\t\n2\t123.5\t1e-05\t\n3\t8\t \t\n"
              "*MapEnd*\n");
    data back;
    back.read_map_file_TSL(path);
    EXPECT_EQ(back.get_LG_name(), d->get_LG_name());
    EXPECT_EQ(back.get_mk_num(), d->get_mk_num());
    EXPECT_EQ(back.get_map_func(), "HW");
    // The comparison is with literals and not with d, because the written distance was rounded: d
    // was read from 123.456 and back holds 123.5.
    EXPECT_EQ(back.get_dst()[0], (std::vector<double>{0, 123.5, 8}));
    // The distance lists are as long as the longest chromosome. The place of the third marker,
    // which this chromosome lacks, is filled with -10.
    EXPECT_EQ(back.get_dst()[1], (std::vector<double>{0, 1e-05, -10}));

    // A map in Morgans is written in Morgans.
    data m;
    // The unit line takes the place of the map function line. The two changed distances are 1.25 M
    // and 0.08 M, well inside the range the reader accepts.
    m.read_map_file_TSL(write_file("m.map", replace(replace(replace(map, "_MapFunction HW", "_Distance M"), "123.456", "1.25"), "\n3 8\n", "\n3 0.08\n")));
    m.save_map_file_TSL(path);
    const std::string text = read_file(path);
    EXPECT_NE(text.find("_DistanceUnit\tM\n"), std::string::npos);
    EXPECT_NE(text.find("\n2\t1.25\t1e-05\t\n3\t0.08\t \t\n"), std::string::npos) << text;
    // Distances are held in cM whatever the file's unit, so 1.25 M is 125 here and the writer has
    // to convert it back to get the 1.25 checked above.
    EXPECT_DOUBLE_EQ(m.get_dst()[0][1], 125);
    // The map function is a global setting, so it is put back to 0 before another test runs.
    g_map_function = 0;
}

// Every case goes own file, object, own file, object, and the two objects are compared getter by
// getter. The text is not compared, so the writer is free in its layout as long as the reader gets
// the same population from it.
TEST(SaveOwn, DataRoundTrips)
{
    const std::string map = write_file("f2.map", kOwnMap);
    struct Case {
        const char* what;
        std::string dat;
    } cases[] = {
        {"F2", kOwnDat},
        {"DH, genotypes written as held", [] {
             ftest::own_data_layout s;
             s.popu = "DH";
             s.codon = "P1=A P2=B";
             // Mixes missing and known genotypes without random numbers. For g = 1, m = 1 the sum
             // 3 + 1 is divisible by 4 and gives '.'; for g = 1, m = 2 the remainder is 1 and
             // "AB"[3 % 2] gives B.
             s.code = [](long g, long m) { return (g * 3 + m) % 4 == 0 ? '.' : "AB"[(g + m) % 2]; };
             return ftest::own_data(s);
         }()},
        {"flags", replace(kOwnDat, "_Population F2", "_Population F2\n_HeterosisQTL yes\n_PaternalEffects yes")},
        {"silkworm", replace(kOwnDat, "_Population F2", "_Organism silkworm\n_Population F2")},
        {"environments and replications, averaged",
         replace(replace(replace(kOwnDat, "_Environments no\n_Replications no", "_Environments yes\n_Replications yes"),
                         "_Observations 4", "_Observations 6"),
                 "ind yield;\n1 10.5;\n2 .;\n3 12;\n4 9.25;",
                 "env rep ind yield;\nE1 1 1 10;\nE1 2 1 11;\nE2 1 1 3;\nE2 1 2 4;\nE1 1 3 .;\nE2 2 4 5;")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file names serve all cases. That works because d is loaded completely before
        // the next case overwrites its input.
        std::unique_ptr<data> d = load(0, map, write_file("rt.dat", c.dat));
        const std::string m = out_path("rt.map"), t = out_path("rt.dat");
        d->Save(0, m, t);
        std::unique_ptr<data> back = load(0, m, t);
        EXPECT_EQ(back->popu_type(), d->popu_type());
        EXPECT_EQ(back->get_popu_name(), d->get_popu_name());
        EXPECT_EQ(back->get_cross_step(), d->get_cross_step());
        EXPECT_EQ(back->get_gen_name(), d->get_gen_name());
        EXPECT_EQ(back->get_mk_gen(), d->get_mk_gen());
        EXPECT_EQ(back->get_mk_codon(), d->get_mk_codon());
        // In the replicated case d already holds means, such as (10 + 11) / 2 = 10.5 for genotype
        // 1 in E1. So means are compared with means, and the written file must not lead to a
        // second, different averaging.
        EXPECT_EQ(back->get_trait_data(), d->get_trait_data());
        EXPECT_EQ(back->get_obs_gen(), d->get_obs_gen());
        EXPECT_EQ(back->get_obs_env(), d->get_obs_env());
        EXPECT_EQ(back->env_num(), d->env_num());
        EXPECT_EQ(back->MapHetQTL(), d->MapHetQTL());
        EXPECT_EQ(back->get_paternal(), d->get_paternal());
        // The creator picks the class from the file, so equal results show that the organism
        // survived the writing: both objects are silkworm populations or neither is.
        EXPECT_EQ(dynamic_cast<data_Silkworm_F2*>(back.get()) != nullptr,
                  dynamic_cast<data_Silkworm_F2*>(d.get()) != nullptr);
        EXPECT_EQ(back->get_dst(), d->get_dst());
    }
}

// The marker rows belong to the lines P, Q and R, while the trait records belong to the crosses
// PxQ, QxR and PxR. The writer has to give back the rows of the lines, from which the reader forms
// the genotypes of the crosses again.
TEST(SaveOwn, CrossesBetweenInbredLinesWriteTheirParents)
{
    const std::string dat =
        "_Population RIX\n_Genotypes 3\n_Observations 3\n_TotalMarker 5\n_TraitNumber 1\n"
        "_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n*MarkerBegin*\nind m1 m2 m3 m4 m5;\n"
        "P A A B B A;\nQ B A A B B;\nR A B B . B;\n*MarkerEnd*\n*TraitBegin*\nind y;\nPxQ 1;\nQxR 2;\nPxR 3;\n"
        "*TraitEnd*\n";
    std::unique_ptr<data> d = load_own(kOwnMap, dat, "rix");
    ASSERT_EQ(d->get_parent_num(), 3);
    const std::string m = out_path("rix.map"), t = out_path("rix.dat");
    d->Save(0, m, t);
    const std::string text = read_file(t);
    EXPECT_NE(text.find("_Genotypes\t3\n"), std::string::npos);
    // The input names three codes, but five are written: the codes for F1P1 and F1P2 appear with
    // the values 4 and 5.
    EXPECT_NE(text.find("_MarkerCode\tP1=A\tP2=B\tF1=H\tF1P1=4\tF1P2=5\t\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nQ\tB\tA\tA\tB\tB\t;\n"), std::string::npos) << text;
    std::unique_ptr<data> back = load(0, m, t);
    EXPECT_EQ(back->get_parent_name(), d->get_parent_name());
    EXPECT_EQ(back->get_parent_mk_gen(), d->get_parent_mk_gen());
    EXPECT_EQ(back->get_mk_gen(), d->get_mk_gen());
    EXPECT_EQ(back->get_gen_name(), d->get_gen_name());
}

TEST(SaveOwn, Refusals)
{
    // An interval above 200 cM, which the own map reader rejects.
    std::unique_ptr<data> d = load(1, write_file("c.map", replace(read_file(fixture("cart_f2.map")), " 12.5000", "250.0000")),
                                   fixture("cart_f2.dat"));
    const std::string path = out_path("far.map");
    const std::string msg = error_of([&] { d->save_map_file_TSL(path); });
    EXPECT_NE(msg.find("250 cM"), std::string::npos) << msg;
    // A refusal must leave no file behind, not even an empty one. out_path removed any older file,
    // so its absence here is the writer's doing.
    EXPECT_FALSE(file_exists(path));
    // A default object has neither map nor population data, and the two writers must say which of
    // them is missing.
    data empty;
    EXPECT_NE(error_of([&] { empty.save_map_file_TSL(path); }).find("no map"), std::string::npos);
    EXPECT_NE(error_of([&] { empty.save_data_file_TSL(path); }).find("no population data"), std::string::npos);
    EXPECT_FALSE(file_exists(path));
    std::unique_ptr<data> f2 = load_own(kOwnMap, kOwnDat, "own");
    // The population itself can be written, so the missing directory is what makes these two calls
    // fail.
    EXPECT_EQ(error_of([&] { f2->save_map_file_TSL("/nonexistent/dir/x.map"); }),
              "Can not open the file to save map information!");
    EXPECT_EQ(error_of([&] { f2->save_data_file_TSL("/nonexistent/dir/x.dat"); }), "Can not open a file to save data!");
    // Format 2 writes nothing.
    const std::string m = out_path("none.map"), t = out_path("none.dat");
    f2->Save(2, m, t);
    EXPECT_FALSE(file_exists(m));
    EXPECT_FALSE(file_exists(t));
}

// Checks the date line by its shape and the rest against the fixture, since the date differs from
// run to run. The written map is then read together with the fixture's data file to compare the
// distances.
TEST(SaveCart, MapLayoutAndRoundTrip)
{
    std::unique_ptr<data> d = load_own(kOwnMap, kOwnDat, "own");
    const std::string path = out_path("c.map");
    d->save_map_file_Cart(path);
    const std::string text = read_file(path);
    // The date line: "Www Mmm dd hh:mm:ss yyyy".
    const std::string head = "#      File format for QTL Cartographer V1.12c\n#      ";
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    // Takes the rest of the second line after the fixed prefix. The search starts at head.size()
    // so that the end of the first line is not found.
    const std::string date = text.substr(head.size(), text.find('\n', head.size()) - head.size());
    ASSERT_EQ(date.size(), 24u) << date;
    EXPECT_NE(std::string("SunMonTueWedThuFriSat").find(date.substr(0, 3)), std::string::npos) << date;
    EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(date.substr(4, 3)), std::string::npos) << date;
    // The offsets follow from the pattern: "Www" fills 0 to 2, "Mmm" 4 to 6, the day 8 and 9, the
    // time 11 to 18 and the year 20 to 23, which makes 24 characters.
    for (std::size_t i : {3u, 7u, 10u, 19u})
        EXPECT_EQ(date[i], ' ') << date;
    EXPECT_EQ(date[13], ':');
    EXPECT_EQ(date[16], ':');
    // The fixture is this writer's layout (with Windows line ends, other
    // statistics and a chromosome-name block headed with one blank).
    std::string expected = without_date(read_file(fixture("cart_f2.map")));
    expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
    expected = replace(expected, "-b ChromosomeNames\n", "-b  ChromosomeNames \n");
    EXPECT_EQ(without_date(text), expected);

    std::unique_ptr<data> back = load(1, path, fixture("cart_f2.dat"));
    EXPECT_EQ(back->get_mk_name(), d->get_mk_name());
    EXPECT_EQ(back->get_mk_num(), d->get_mk_num());
    EXPECT_EQ(back->get_map_func(), "K");
    for (long c = 0; c < 2; ++c)
        for (long i = 0; i < d->mk_num_per_LG(c); ++i)
            EXPECT_DOUBLE_EQ(back->M_dst(c, i), d->M_dst(c, i));
    // The names are compared with literals, not with those of d, so this pins what the reader
    // makes of the written name block.
    EXPECT_EQ(back->get_LG_name(), (std::vector<std::string>{"CHR1", "CHR2"}));
    g_map_function = 0;
}

TEST(SaveCart, MapEdgeCases)
{
    // Haldane-Waddington cannot be expressed: refused, no file.
    const std::string path = out_path("hw.map");
    std::unique_ptr<data> hw = load_own(replace(kOwnMap, "_MapFunction K", "_MapFunction HW"), kOwnDat, "hw");
    EXPECT_NE(error_of([&] { hw->save_map_file_Cart(path); }).find("Haldane-Waddington"), std::string::npos);
    EXPECT_FALSE(file_exists(path));

    // A distance of 100 cM or more keeps a blank before it and reads back.
    std::unique_ptr<data> far = load_own(replace(kOwnMap, "2 12.5 20.1", "2 12.5 150"), kOwnDat, "far");
    far->save_map_file_Cart(path);
    const std::string text = read_file(path);
    EXPECT_NE(text.find("-l      1 |  12.5000 150.0000\n"), std::string::npos) << text;
    std::unique_ptr<data> back = load(1, path, fixture("cart_f2.dat"));
    EXPECT_DOUBLE_EQ(back->M_dst(1, 1), 150);

    // One chromosome of two markers: the standard deviations have no
    // divisor and are written 0.
    const std::string one_map = "_Chromosomes 1\n_MarkerNumbers 2\n*MapBegin*\nM# c\n1 0\n2 7.5\n*MapEnd*\n";
    const std::string one_dat =
        "_Population B1\n_Genotypes 2\n_Observations 2\n_TotalMarker 2\n_TraitNumber 1\n_MarkerCode P1=A F1=H\n"
        "_Environments no\n_Replications no\n*MarkerBegin*\nind a b;\n1 A H;\n2 H H;\n*MarkerEnd*\n"
        "*TraitBegin*\nind y;\n1 1;\n2 2;\n*TraitEnd*\n";
    std::unique_ptr<data> one = load_own(one_map, one_dat, "one");
    one->save_map_file_Cart(path);
    const std::string t1 = read_file(path);
    // With one chromosome and one interval the means are the values themselves, 2 markers and 7.5
    // cM. The spread over a single value would divide by 1 - 1 = 0.
    EXPECT_NE(t1.find("-m          2  Mean, and...\n"), std::string::npos) << t1;
    EXPECT_NE(t1.find("-vm    0.0000  ...standard"), std::string::npos) << t1;
    EXPECT_NE(t1.find("-d     7.5000  Mean, and...\n"), std::string::npos) << t1;
    EXPECT_NE(t1.find("-vd    0.0000...standard"), std::string::npos) << t1;
    // The last marker has no interval after it, and its row is written with 0.0000.
    EXPECT_NE(t1.find("-l      2 |   0.0000\n"), std::string::npos) << t1;
    g_map_function = 0;
}

TEST(SaveCart, DataLayoutAndRoundTrip)
{
    std::unique_ptr<data> d = load_own(kOwnMap, kOwnDat, "own");
    const std::string m = out_path("d.map"), t = out_path("d.dat");
    d->Save(1, m, t);
    // The fixture is this layout, with one other trait added.
    std::string expected = without_date(read_file(fixture("cart_f2.dat")));
    expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
    // The fixture carries a second trait that the own file lacks. Its header lines go here and its
    // values in the loop below, which leaves the text the writer should give.
    expected = replace(expected, "-otraits    1   is the number of other traits\n-Names of the other traits...\n1 sex\n", "");
    // Each data row ends with the trait value and the other trait's 0 or 1. The rows of 9.25 and
    // "." end in 0, those of 10.5 and 12 in 1, so "12 1" becomes "12".
    for (const char* v : {"10.5", ".", "12", "9.25"})
        expected = replace(expected, std::string(v) + " " + (v[0] == '9' || v[0] == '.' ? "0" : "1") + "\n",
                           std::string(v) + "\n");
    EXPECT_EQ(without_date(read_file(t)), expected);

    std::unique_ptr<data> back = load(1, m, t);
    // Compared as types because the two objects have code tables of their own, so equal genotypes
    // may be held as different characters.
    EXPECT_EQ(types(*back), types(*d));
    EXPECT_EQ(back->get_trait_data(), d->get_trait_data());
    EXPECT_EQ(back->popu_type(), 5);
    g_map_function = 0;
}

TEST(SaveCart, EnvironmentAndReplicationColumns)
{
    // Environments become traits of their own; a genotype without a record
    // in an environment gets ".".
    const std::string env = replace(replace(replace(kOwnDat, "_Environments no", "_Environments yes"),
                                            "_Observations 4", "_Observations 5"),
                                    "ind yield;\n1 10.5;\n2 .;\n3 12;\n4 9.25;",
                                    "env ind y;\n1 1 1.5;\n1 2 2.5;\n1 3 3.5;\n1 4 0;\n2 1 4.5;");
    std::unique_ptr<data> d = load_own(kOwnMap, env, "env");
    const std::string m = out_path("e.map"), t = out_path("e.dat");
    d->Save(1, m, t);
    std::unique_ptr<data> back = load(1, m, t);
    // A new trait name joins the old name, "_Env_" and the environment's name, so one trait in two
    // environments gives two columns.
    EXPECT_EQ(back->get_trait_names(), (std::vector<std::string>{"y_Env_1", "y_Env_2"}));
    EXPECT_EQ(back->get_trait_data()[0], (std::vector<std::string>{"1.5", "2.5", "3.5", "0"}));
    EXPECT_EQ(back->get_trait_data()[1], (std::vector<std::string>{"4.5", ".", ".", "."}));

    // Replicated data of two environments, averaged by the reader into
    // records ordered by genotype, not by environment: every value still
    // lands in its environment's column.
    const std::string rep = replace(
        replace(replace(kOwnDat, "_Environments no\n_Replications no", "_Environments yes\n_Replications yes"),
                "_Observations 4", "_Observations 9"),
        "ind yield;\n1 10.5;\n2 .;\n3 12;\n4 9.25;",
        "env rep ind y;\nE1 1 1 1;\nE1 2 1 3;\nE2 1 1 5;\nE2 2 1 7;\nE1 1 2 2;\nE1 2 2 4;\nE1 1 3 6;\nE2 1 3 8;\n"
        "E2 2 3 10;");
    std::unique_ptr<data> r = load_own(kOwnMap, rep, "rep");
    r->Save(1, m, t);
    std::unique_ptr<data> rb = load(1, m, t);
    EXPECT_EQ(rb->get_trait_names(), (std::vector<std::string>{"y_Env_E1", "y_Env_E2"}));
    EXPECT_EQ(rb->get_trait_data()[0], (std::vector<std::string>{"2", "3", "6", "."}));
    EXPECT_EQ(rb->get_trait_data()[1], (std::vector<std::string>{"6", ".", "9", "."}));
    g_map_function = 0;
}

// Pairs population names with the cross word in the file. Repeated selfing is counted, FF giving
// SF3 and FFF giving SF4. Repeated backcrossing puts the count after the parent, B2B2B2 giving
// B23, but a single backcross stays B1 or B2. Lower case is accepted too.
TEST(SaveCart, CrossWords)
{
    struct Case {
        const char* popu;
        const char* cross;
    } cases[] = {{"DH", "ri0"},   {"RIL", "ri1"},  {"F2", "SF2"},   {"f2", "SF2"},  {"IF2DH", "SF2"},
                 {"FF", "SF3"},   {"FFF", "SF4"},  {"B1", "B1"},    {"BC1", "B1"},  {"B2", "B2"},
                 {"B1B1", "B12"}, {"B2B2B2", "B23"}};
    const std::string m = out_path("x.map"), t = out_path("x.dat");
    for (const Case& c : cases) {
        std::unique_ptr<data> d = load_own(kOwnMap, replace(kOwnDat, "_Population F2", std::string("_Population ") + c.popu), "x");
        d->save_data_file_Cart(t);
        // The search text runs from the line break to the words after the cross, so a longer word
        // such as B12 cannot pass for B1.
        EXPECT_NE(read_file(t).find(std::string("\n-cross    ") + c.cross + "   is the type of cross\n"), std::string::npos)
            << c.popu;
    }
    // Names the reader would turn into another population, or not read.
    for (const char* popu : {"F", "FFFFFFFFF", "B1B1B1B1B1B1B1B1B1B1", "IF2RI", "B1B2", "RIBC1"}) {
        // The accepted names above left a file under this path, and it would make the file_exists
        // check fail.
        std::remove(t.c_str());
        std::unique_ptr<data> d = load_own(kOwnMap, replace(kOwnDat, "_Population F2", std::string("_Population ") + popu), "x");
        const std::string msg = error_of([&] { d->save_data_file_Cart(t); });
        EXPECT_FALSE(msg.empty()) << popu;
        EXPECT_FALSE(file_exists(t)) << popu;
        // These three names have no cross word at all and share one fixed message. For the others
        // it is enough that some message comes.
        if (std::string(popu) == "IF2RI" || std::string(popu) == "B1B2" || std::string(popu) == "RIBC1") {
            EXPECT_EQ(msg, "Invalid population type for saving format of Cart!") << popu;
        }
    }
    // A population the writers accept is loaded again, so the errors below come from the path.
    std::unique_ptr<data> d = load_own(kOwnMap, kOwnDat, "x");
    EXPECT_EQ(error_of([&] { d->save_map_file_Cart("/nonexistent/dir/x.map"); }),
              "Can not open the file to save map information!");
    EXPECT_EQ(error_of([&] { d->save_data_file_Cart("/nonexistent/dir/x.dat"); }), "Can not open a file to save data!");
}

// The population factory: prescans of the three formats, the type table and
// the release of objects whose loading fails.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "population/data.h"
#include "population/data_BC.h"
#include "population/data_BxFy.h"
#include "population/data_DH.h"
#include "population/data_F2.h"
#include "population/data_IF2.h"
#include "population/data_RI.h"
#include "population/data_RIBC.h"
#include "population/data_RIX.h"
#include "population/data_Silkworm_F2.h"
#include "population/data_Silkworm_FB4.h"
#include "population/data_creator.h"

namespace {

// The marker count of the map must equal _TotalMarker in the data texts below, otherwise the load
// is refused.
const std::string kMap = std::string(TESSELLAN_TEST_DATA) + "/own_example.map";   // 5 markers

// Writing the same name again replaces the earlier file, so a path is good for the latest text.
// Binary mode keeps the line ends as given.
std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "data_creator_test_" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The stream is closed as the function is left, so the text is complete on disk before the
    // caller opens the path.
    return path;
}

// Errors are thrown both as string literals and as std::string, hence two handlers. An empty
// result means that nothing was thrown, and an exception of another type passes through and fails
// the test.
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

// The head comes first and may hold several lines, so a case can add an organism or a keyword that
// is repeated in the fixed body.
std::string own_data(const std::string& head)
{
    return head +
           "\n_Genotypes 2\n_Observations 2\n_TotalMarker 5\n_TraitNumber 1\n"
           "_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n"
           "*MarkerBegin*\nind m1 m2 m3 m4 m5;\ng1 A A H . B;\ng2 H H B B B;\n*MarkerEnd*\n"
           "*TraitBegin*\nind yield;\ng1 10;\ng2 11;\n*TraitEnd*\n";
}

// The 0 selects the own format. The caller owns the object, and a failed load leaves as an
// exception before a pointer exists.
std::unique_ptr<data> make(const std::string& head, const std::string& name = "pop.dat")
{
    return std::unique_ptr<data>(data_creator::malloc_data(0, kMap, write_file(name, own_data(head))));
}

// Silkworm gives 0 and everything else 2. Keyword and value are matched without regard to case,
// and the keyword need not open the line. A keyword without a value, or joined to it by an equals
// sign, counts as absent.
TEST(DataCreator, OrganismPrescan)
{
    struct Case {
        const char* text;
        long organism;
    } cases[] = {
        {"_Population F2\n", 2},
        {"_Organism Silkworm\n_Population F2\n", 0},
        {"x _ORGANISM silkWORM\n", 0},
        {"_Organism cattle\n", 2},
        {"_Organism", 2},
        {"_Organism=silkworm\n", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data_creator::ReadOrganismType(write_file("org.dat", c.text)), c.organism) << c.text;
}

TEST(DataCreator, OwnFormatPrescan)
{
    // The word is returned just as it stands in the file, here in lower case and in the next check
    // with its comma. Making sense of it is left to the type table.
    EXPECT_EQ(data_creator::read_popu_type_TSL(write_file("t1.dat", "# x\n_population f2\n")), "f2");
    EXPECT_EQ(data_creator::read_popu_type(0, write_file("t2.dat", "_Population\tRIL,\n")), "RIL,");
    const std::string missing = "Can not find the key word \"_Population\" in data file!";
    EXPECT_EQ(error_of([] { data_creator::read_popu_type_TSL(write_file("t3.dat", "_Population=F2\n")); }),
              missing);
    // A keyword at the very end of the file has no value and gives the same error as a missing
    // keyword.
    EXPECT_EQ(error_of([] { data_creator::read_popu_type_TSL(write_file("t4.dat", "a b _Population")); }),
              missing);
    // Format number 3 is unknown, so this error concerns the number and not the empty file.
    EXPECT_EQ(error_of([] { data_creator::read_popu_type(3, write_file("t5.dat", "")); }),
              "Invalid format of data file!");
    EXPECT_EQ(error_of([] { data_creator::read_popu_type_TSL("/nonexistent/q.dat"); }),
              "Can not open the data file \"/nonexistent/q.dat\" !");
    EXPECT_EQ(error_of([] { data_creator::ReadOrganismType("/nonexistent/q.dat"); }),
              "Can not open the data file \"/nonexistent/q.dat\" !");
}

// In a backcross word the first digit names the parent and the second the number of crosses, so
// B13 becomes B1B1B1. SF4 becomes FFF, one selfing fewer than its number, because the F1 is
// generation one.
TEST(DataCreator, QtlCartographerCrossWords)
{
    struct Case {
        const char* word;
        const char* type;
    } cases[] = {
        {"Ri0", "DH"}, {"RI1", "RI"}, {"sf2", "F2"}, {"B1", "B1"}, {"b2", "B2"}, {"B3", "B3"},
        {"B13", "B1B1B1"}, {"B22", "B2B2"}, {"B11", "B1"}, {"B10", ""}, {"SF4", "FFF"}, {"SF12", ""},
        {"SF0", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data_creator::read_popu_type(1, write_file("c.dat", std::string("-cross ") + c.word + "\n")), c.type)
            << c.word;
    // A bare F2 is refused although sf2 is accepted: this format has its own words, and the names
    // of the own format do not carry over.
    for (const char* bad : {"B31", "F2", "RI2", "X"})
        EXPECT_EQ(error_of([&] { data_creator::read_popu_type_Cart(write_file("c.dat", std::string("-cross ") + bad)); }),
                  "Invalid population type in data file!")
            << bad;
    EXPECT_EQ(error_of([] { data_creator::read_popu_type_Cart(write_file("c.dat", "-cross\n")); }),
              "Can not find the key word \"-cross\" in data file!");
    EXPECT_EQ(error_of([] { data_creator::read_popu_type_Cart(write_file("c.dat", "-c B1\n")); }),
              "Can not find the key word \"-cross\" in data file!");
}

TEST(DataCreator, MapMakerDataType)
{
    // The type is the word after "data type", returned without a change of case. Both words are
    // required, as the next check shows.
    EXPECT_EQ(data_creator::read_popu_type(2, write_file("m.dat", "data type f2 intercross\n12 3\n")), "f2");
    EXPECT_EQ(error_of([] { data_creator::read_popu_type_Maker(write_file("m.dat", "data f2\n")); }),
              "Can not find the key word \"data type\" in data file!");
}

TEST(DataCreator, TypeTableCreatesTheKinds)
{
    // Each row fixes the numeric code, the crossing steps and the class for one spelling. In a
    // general history the letters become steps in order: B1fd gives 1 for the backcross, 0 for the
    // selfing and -1 for the doubling.
    struct Case {
        const char* head;
        long code;
        std::vector<long> steps;
        // A dynamic_cast also succeeds for a derived class, so some rows add a negated cast to
        // rule out a more special kind.
        std::function<bool(data*)> is_kind;
    } cases[] = {
        {"_Population DH", 0, {-1}, [](data* d) { return dynamic_cast<data_DH*>(d) && !dynamic_cast<data_RI*>(d); }},
        {"_Population RI", 1, std::vector<long>(10, 0), [](data* d) { return dynamic_cast<data_RI*>(d) != nullptr; }},
        {"_Population ril", 1, std::vector<long>(10, 0), [](data* d) { return dynamic_cast<data_RI*>(d) != nullptr; }},
        {"_Population B1", 2, {1}, [](data* d) { return dynamic_cast<data_BC*>(d) && !dynamic_cast<data_RIBC*>(d); }},
        {"_Population bc", 2, {1}, [](data* d) { return dynamic_cast<data_BC*>(d) != nullptr; }},
        {"_Population BC1", 2, {1}, [](data* d) { return dynamic_cast<data_BC*>(d) != nullptr; }},
        {"_Population BC2", 3, {2}, [](data* d) { return dynamic_cast<data_BC*>(d) != nullptr; }},
        {"_Population B2", 3, {2}, [](data* d) { return dynamic_cast<data_BC*>(d) != nullptr; }},
        {"_Population F2", 5, {0},
         [](data* d) { return dynamic_cast<data_F2*>(d) && !dynamic_cast<data_Silkworm_F2*>(d) && !dynamic_cast<data_IF2*>(d); }},
        {"_Population IF2DH", 5, {0}, [](data* d) { return dynamic_cast<data_F2*>(d) != nullptr; }},
        {"_Population pf2dh", 5, {0}, [](data* d) { return dynamic_cast<data_F2*>(d) != nullptr; }},
        {"_Population IF2RI", 6, {-2}, [](data* d) { return dynamic_cast<data_IF2*>(d) && !dynamic_cast<data_RIX*>(d); }},
        {"_Population PF2RI", 6, {-2}, [](data* d) { return dynamic_cast<data_IF2*>(d) != nullptr; }},
        {"_Population RIBC1", 7, {-3}, [](data* d) { return dynamic_cast<data_RIBC*>(d) != nullptr; }},
        {"_Population RIB1", 7, {-3}, [](data* d) { return dynamic_cast<data_RIBC*>(d) != nullptr; }},
        {"_Population RIBC2", 8, {-4}, [](data* d) { return dynamic_cast<data_RIBC*>(d) != nullptr; }},
        {"_Population rib2", 8, {-4}, [](data* d) { return dynamic_cast<data_RIBC*>(d) != nullptr; }},
        {"_Population FFB1", 4, {0, 0, 1}, [](data* d) { return dynamic_cast<data_BxFy*>(d) != nullptr; }},
        {"_Population B1fd", 4, {1, 0, -1}, [](data* d) { return dynamic_cast<data_BxFy*>(d) != nullptr; }},
        {"_Organism Silkworm\n_Population F2", 5, {0},
         [](data* d) { return dynamic_cast<data_Silkworm_F2*>(d) != nullptr; }},
        {"_Organism SILKWORM\n_Population FB4", 5, {0},
         [](data* d) { return dynamic_cast<data_Silkworm_FB4*>(d) != nullptr; }},
    };
    for (const auto& c : cases) {
        // Every row is loaded in full from the same two records, not just constructed, so the
        // priors and observations checked below come from a finished load.
        std::unique_ptr<data> d = make(c.head);
        EXPECT_EQ(d->popu_type(), c.code) << c.head;
        EXPECT_EQ(d->get_cross_step(), c.steps) << c.head;
        EXPECT_TRUE(c.is_kind(d.get())) << c.head;
        // One prior for each of the three genotypes P1P1, F1 and P2P2, also for kinds in which one
        // of them cannot occur.
        EXPECT_EQ(d->get_qk().size(), 3u) << c.head;
        EXPECT_EQ(d->get_obs_num(), 2) << c.head;
    }
}

// The trait labels mix cases, l1xL2 and L2xl1, while the strains are L1 and L2, so the load
// succeeds only if parents are looked up without regard to case.
TEST(DataCreator, CrossesBetweenInbredLines)
{
    const std::string text =
        "_Population RIX\n_Genotypes 2\n_Observations 2\n_TotalMarker 5\n_TraitNumber 1\n"
        "_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n"
        "*MarkerBegin*\nind m1 m2 m3 m4 m5;\nL1 A A B . B;\nL2 B A B B A;\n*MarkerEnd*\n"
        "*TraitBegin*\nind yield;\nl1xL2 10;\nL2xl1 11;\n*TraitEnd*\n";
    std::unique_ptr<data> d(data_creator::malloc_data(0, kMap, write_file("rix.dat", text)));
    EXPECT_EQ(d->popu_type(), 9);
    EXPECT_EQ(d->get_cross_step(), (std::vector<long>{-5}));
    EXPECT_NE(dynamic_cast<data_RIX*>(d.get()), nullptr);
    // Genotypes are now the crosses, one for each trait record, and the strains of the marker
    // block are counted as parents.
    EXPECT_EQ(d->get_gen_num(), 2);
    EXPECT_EQ(d->get_parent_num(), 2);
}

// Each failure comes out of the factory with its own text; objects whose
// loading failed are released (the leak checker of the test run sees it).
TEST(DataCreator, FailuresLeaveNothingBehind)
{
    // The cases stop at different stages. FB3 and FB4 are read as steps and refused when the
    // history is evaluated, whereas F3, FFB and FB5 are refused as type words. The last case
    // relies on the first _TotalMarker counting, since the body repeats the keyword with the
    // matching 5.
    struct Case {
        std::string head, message;
    } cases[] = {
        {"_Organism silkworm\n_Population f2", "Method for such data is not available!"},
        {"_Organism silkworm\n_Population BC1", "Method for such data is not available!"},
        {"_Population FB4", "Invalid cross information! data_BxFy::AddCoeff"},
        {"_Population FB3", "Invalid cross information! data_BxFy::AddCoeff"},
        {"_Population F3", "Invalid population type in data file!"},
        {"_Population FFB", "Invalid population type in data file!"},
        {"_Population FB5", "Invalid population type in data file!"},
        {"_Population F2\n_TotalMarker 9", "The total marker number are not the same in the map and data files!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { make(c.head); }), c.message) << c.head;
    // A value in the data file that is not a number.
    std::string text = own_data("_Population F2");
    // The search text includes the value 11 because g2 also begins a marker record. The 6 is the
    // length of the text replaced.
    text.replace(text.find("g2 11;"), 6, "g2 x;");
    const std::string path = write_file("bad.dat", text);
    const std::string bad = error_of([&] { data_creator::malloc_data(0, kMap, path); });
    EXPECT_NE(bad.find("Invalid value \"x\""), std::string::npos) << bad;
    // The data file is good here, so the error can come only from the map.
    EXPECT_EQ(error_of([] { data_creator::malloc_data(0, "/nonexistent/m.map", write_file("p.dat", own_data("_Population DH"))); }),
              "Can not open the map file \"/nonexistent/m.map\" !");
}

// The kinds made by the factory and the probability walk together: the
// flanking-marker posteriors of the textbooks.
TEST(DataCreator, LoadedBackcrossAndF2GiveTheTextbookPosteriors)
{
    // The two arguments are the marker rows of the two individuals. The checks below use the
    // interval between the first two markers, so the first two codes of a row decide the result.
    auto text = [](const char* popu, const char* g1, const char* g2) {
        return std::string("_Population ") + popu +
               "\n_Genotypes 2\n_Observations 2\n_TotalMarker 5\n_TraitNumber 1\n"
               "_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n"
               "*MarkerBegin*\nind m1 m2 m3 m4 m5;\ng1 " + g1 + ";\ng2 " + g2 +
               ";\n*MarkerEnd*\n*TraitBegin*\nind yield;\ng1 10;\ng2 11;\n*TraitEnd*\n";
    };
    const double rL = 0.04, rR = 0.07;
    // Without interference the flanking markers recombine when exactly one side does: 0.04 + 0.07
    // - 2 * 0.04 * 0.07 = 0.1044, and s is the remaining 0.8956.
    const double r = rL + rR - 2 * rL * rR, sL = 1 - rL, sR = 1 - rR, s = 1 - r;
    std::vector<double> p;

    std::unique_ptr<data> bc(data_creator::malloc_data(0, kMap, write_file("bc.dat", text("BC1", "A A H H A", "H A A . A"))));
    bc->calcu_pk(p, 0, 0, 0, 1, rL, rR, '.');
    // Both flanks are A, so P1P1 needs no crossover on either side: 0.96 * 0.93 / 0.8956, about
    // 0.997.
    EXPECT_NEAR(p[0], sL * sR / s, 1e-14);
    bc->calcu_pk(p, 1, 0, 0, 1, rL, rR, '.');
    // The second individual has H on the left and A on the right. P1P1 then needs a crossover on
    // the left only: 0.04 * 0.93 / 0.1044, about 0.356.
    EXPECT_NEAR(p[0], rL * sR / r, 1e-14);
    // Compared exactly, because a backcross to P1 has no P2P2 at all and rounding must not create
    // a trace of it.
    EXPECT_EQ(p[2], 0.0);

    std::unique_ptr<data> f2(data_creator::malloc_data(0, kMap, write_file("f2.dat", text("F2", "A B H H A", "A A A . A"))));
    f2->calcu_pk(p, 0, 0, 0, 1, rL, rR, '.');
    // With A on the left and B on the right, both gametes are recombinant. P1P1 needs both
    // crossovers on the right, about 0.644 squared = 0.414. F1 takes one on each side, in two
    // ways, about 0.459, and P2P2 gets the remaining 0.127.
    EXPECT_NEAR(p[0], sL * sL * rR * rR / (r * r), 1e-14);
    EXPECT_NEAR(p[1], 2 * rL * rR * sL * sR / (r * r), 1e-14);
    EXPECT_NEAR(p[2], rL * rL * sR * sR / (r * r), 1e-14);
    f2->calcu_pk(p, 1, 0, 0, 1, rL, rR, '.');
    // With A on both sides each gamete contributes the backcross probability of 0.997, hence its
    // square.
    EXPECT_NEAR(p[0], sL * sL * sR * sR / (s * s), 1e-14);
}

// With the Haldane-Waddington map function the fractions handed to the walk
// already are those of the inbred lines: the kind must not transform them a
// second time.  With Haldane it does, once.
TEST(DataCreator, InbredLineFractionsAreTransformedOnce)
{
    // Each map loaded below changes the global map function, so the settings are held in a
    // snapshot for the length of the test.
    const SettingsSnapshot settings;
    const std::string dat = write_file("ri.dat", std::string(
        "_Population RI\n_Genotypes 2\n_Observations 2\n_TotalMarker 3\n_TraitNumber 1\n"
        "_MarkerCode P1=A P2=B\n_Environments no\n_Replications no\n"
        "*MarkerBegin*\nind m1 m2 m3;\ng1 A A B;\ng2 A B B;\n*MarkerEnd*\n"
        "*TraitBegin*\nind yield;\ng1 10;\ng2 11;\n*TraitEnd*\n"));
    const double rL = 0.05, rR = 0.08;
    // The same data file is loaded with both maps, so a difference in the result comes from the
    // map function alone.
    for (const char* func : {"HW", "H"}) {
        const std::string map = write_file("ri.map", std::string("_Chromosomes 1\n_MarkerNumbers 3\n_MapFunction ") +
                                                         func + "\n*MapBegin*\nM# c\n1 0\n2 10\n3 10\n*MapEnd*\n");
        std::unique_ptr<data> ri(data_creator::malloc_data(0, map, dat));
        const bool hw = std::string(func) == "HW";
        EXPECT_EQ(g_map_function, hw ? 1 : 0);
        // For selfed lines R = 2r / (1 + 2r): 0.05 becomes 0.1 / 1.1 = 0.0909 and 0.08 becomes
        // 0.16 / 1.16 = 0.1379. Under HW the given fractions are used unchanged.
        const double RL = hw ? rL : 2 * rL / (1 + 2 * rL), RR = hw ? rR : 2 * rR / (1 + 2 * rR);
        std::vector<double> p;
        ri->calcu_pk(p, 0, 0, 0, 1, rL, rR, '.');
        // Inbred lines have just the two homozygotes, so the denominator has two terms. Between A
        // and A this gives about 0.984 for H and 0.995 for HW, far enough apart to expose a
        // missing or repeated transformation.
        EXPECT_NEAR(p[0], (1 - RL) * (1 - RR) / ((1 - RL) * (1 - RR) + RL * RR), 1e-14) << func;
        ri->calcu_pk(p, 1, 0, 0, 1, rL, rR, '.');
        // Between A and B one side must have recombined, and P1P1 puts the change on the right.
        // For H this gives 40 / 65, about 0.615.
        EXPECT_NEAR(p[0], (1 - RL) * RR / ((1 - RL) * RR + RL * (1 - RR)), 1e-14) << func;
    }
}

// The prescan turns these words into an empty type without complaint, so the refusal has to come
// from the factory. It comes before the map is opened, as x.map is just a placeholder name.
TEST(DataCreator, CrossingHistoryWithoutStepsIsRefused)
{
    for (const char* word : {"B10", "SF0"}) {
        const std::string path = write_file("cart.dat", std::string("-cross ") + word + "\n");
        const std::string msg = error_of([&] { data_creator::malloc_data(1, "x.map", path); });
        EXPECT_NE(msg.find("gives a crossing history without any generation"), std::string::npos) << msg;
        // The message must also name the data file, so that a user can tell which input holds the
        // word.
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
    }
}

}  // namespace

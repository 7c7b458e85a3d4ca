// The simulation parameter file: every rejection with its text and
// exception kind, the order effects of the design keys, both map sources,
// and the checks added to the crossing scheme and the QTL list.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "simulation/SimuFixture.h"

using simu_test::Failure;
using simu_test::Param;
using simu_test::read_failure;

namespace {

// One row of the refusal table: a fault, the change that produces it, and what the reader must
// throw. Within the table, kind 'c' goes with messages of fixed text and 's' with messages that
// carry a name or number from the input, so a row whose text embeds a value needs 's'.
struct Reject {
    const char* what;
    // Applied to a freshly built Param, whose blocks form an acceptable parameter file. An edit
    // should therefore introduce a single fault and leave the other blocks valid, or an earlier
    // check may answer with a different message.
    std::function<void(Param&)> edit;
    const char* message;
    char kind;
};

// Replaces the first occurrence of `from`. If the default text of a block changes and `from` is no
// longer in it, the expectation fails and names the lost text; without that, the edit would do
// nothing and the row would look like a reader that accepts a bad file. EXPECT is used because
// gtest's ASSERT macros can't return from a function that yields a value.
std::string replace(std::string s, const std::string& from, const std::string& to)
{
    const auto pos = s.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos) s.replace(pos, from.size(), to);
    return s;
}

// A design with two environments. Environment-dependent values count only from two environments
// on, so rows about the environment share or the AE and AAE variances need this block in place of
// the default, which has one. Its shares add up to 0.1 + 0 + 0.5 = 0.6, below the limit of 1.
const char* const kTwoEnv =
    "_seed 7\n_environment_number 2\n_replication_number 1\n_V(En)/Vp 0.1\n_V(Rp)/Vp 0\n"
    "_V(Er)/Vp 0.5\n_trait_mean 10\n";

// Puts a count of 1 and the name P1 in front of `body`. The closing `_epistasis_end` is left to
// the caller, so that a row can omit it and test the unclosed entry.
std::string pair(const std::string& body)
{
    return "_epistasis_number 1\n_epistasis P1\n" + body;
}

}  // namespace

TEST(CrossSimuRead, RefusesEveryFaultWithItsTextAndKind)
{
    const std::vector<Reject> rows = {
        // output files
        {"no map file", [](Param& p) { p.files = replace(p.files, "_map_file \"sim.map\"\n", ""); },
         "Can not find the key word \"_map_file\"!", 'c'},
        {"unquoted map", [](Param& p) { p.files = replace(p.files, "\"sim.map\"", "sim.map"); },
         "No filename after the key word \"_map_file\"!", 'c'},
        {"unquoted data", [](Param& p) { p.files = replace(p.files, "\"sim.txt\"", "sim.txt"); },
         "No filename found after the key word \"_data_file\"!", 'c'},
        {"no effect file", [](Param& p) { p.files = replace(p.files, "_QTL_effect_file", "_x"); },
         "Can not find the key word \"_QTL_effect_file\"!", 'c'},
        // design
        {"seed without value", [](Param& p) { p.design = replace(p.design, "_seed 7", "_seed"); },
         "No value found after the key word \"_seed\"!", 'c'},
        {"seed 0", [](Param& p) { p.design = replace(p.design, "_seed 7", "_seed 0"); },
         "Invalid value of \"_seed\"!", 'c'},
        {"no seed", [](Param& p) { p.design = replace(p.design, "_seed 7\n", ""); },
         "Can not find the key word \"_seed\"!", 'c'},
        {"environments 0",
         [](Param& p) { p.design = replace(p.design, "_environment_number 1", "_environment_number 0"); },
         "Invalid value of \"_environment_number\"!", 'c'},
        {"replications without value",
         [](Param& p) { p.design = replace(p.design, "_replication_number 1", "_replication_number"); },
         "No number found after the key word \"_replication_number\"!", 'c'},
        {"residual share 1.5", [](Param& p) { p.design = replace(p.design, "_V(Er)/Vp 0.5", "_V(Er)/Vp 1.5"); },
         "Invalid value of \"_V(Er)/Vp\"!", 'c'},
        {"environment share missing",
         [](Param& p) { p.design = replace(kTwoEnv, "_V(En)/Vp 0.1\n", ""); },
         "Can not find the key word \"_envrionment_variance\"!", 'c'},
        {"shares sum to 1",
         [](Param& p) {
             // The shares are 0.5 + 0.3 + 0.2 = 1.0, exactly on the limit, so the row fixes the
             // bound as exclusive. Two environments are needed because with one the environment
             // share is taken as 0 and the sum would drop to 0.5.
             p.design = "_seed 7\n_environment_number 2\n_replication_number 2\n_V(En)/Vp 0.5\n"
                        "_V(Rp)/Vp 0.3\n_V(Er)/Vp 0.2\n_trait_mean 10\n";
         },
         "Eror! _V(En)/Vp+_V(Rp)/Vp+_V(Er)/Vp must be less than 1.0!", 'c'},
        {"outlier values mismatch",
         [](Param& p) { p.design = "_outlier_position 1 2\n_outlier_value 3\n" + p.design; },
         "The number of \"_outlier_position\" and \"_outlier_value\" mismatch!", 'c'},
        {"no trait mean", [](Param& p) { p.design = replace(p.design, "_trait_mean 10\n", ""); },
         "Can not find the key word \"_trait_mean\"!", 'c'},
        {"outlier position without value",
         [](Param& p) { p.design = "_outlier_position 3\n" + p.design; },
         "The number of \"_outlier_position\" and \"_outlier_value\" mismatch!", 'c'},
        {"outlier position after the values",
         [](Param& p) {
             // At the value line there is one position and one value, so a comparison made just
             // there would pass. The second position line follows it, so the counts have to be
             // compared again after later lines are read.
             p.design = "_outlier_position 1\n_outlier_value 3\n_outlier_position 2\n" + p.design;
         },
         "The number of \"_outlier_position\" and \"_outlier_value\" mismatch!", 'c'},
        // crossing scheme
        {"no cross tokens", [](Param& p) { p.cross = "_cross_information\n_progeny_number 50\n"; },
         "No information found after the keyword \"_cross_information\"!", 'c'},
        {"generation counts differ", [](Param& p) { p.cross = "_cross_information F F\n_progeny_number 50\n"; },
         "\"_cross_information\" and \"_progeny_number\" could not have different generation number!", 'c'},
        {"progeny 0", [](Param& p) { p.cross = "_cross_information F\n_progeny_number 0\n"; },
         "The 1th number after the keyword \"_progeny_number\" is invalid!", 's'},
        {"population too large",
         [](Param& p) { p.cross = "_cross_information F F F\n_progeny_number 100 1001 2\n"; },
         "Too large population size in the 2th generation!", 's'},
        {"huge progeny number",
         [](Param& p) {
             // The second number is about 1e23, beyond the range of a 64-bit integer. It must end
             // in the same message as an ordinary oversized population, naming generation 2, and
             // must not wrap round to a small or negative count.
             p.cross = "_cross_information F F\n_progeny_number 2 99999999999999999999999\n";
         },
         "Too large population size in the 2th generation!", 's'},
        {"no progeny number", [](Param& p) { p.cross = "_cross_information F\n"; },
         "Can not find the key word \"_progeny_number\"!", 'c'},
        {"I after one selfing", [](Param& p) { p.cross = "_cross_information F I\n_progeny_number 5 2\n"; },
         "The generation code \"I\" after the keyword \"_cross_information\" can only end the scheme "
         "\"D I\" or a scheme of at least nine \"F\" codes!", 'c'},
        {"I not last", [](Param& p) { p.cross = "_cross_information D I F\n_progeny_number 5 2 1\n"; },
         "The generation code \"I\" after the keyword \"_cross_information\" can only end the scheme "
         "\"D I\" or a scheme of at least nine \"F\" codes!", 'c'},
        {"B3 after F", [](Param& p) { p.cross = "_cross_information F B3\n_progeny_number 5 2\n"; },
         "The generation code \"B3\" of generation 2 after the keyword \"_cross_information\" "
         "backcrosses to a parent other than P1: it can only begin the scheme or follow \"B1\" or "
         "\"B3\"!", 's'},
        {"B4 after B1", [](Param& p) { p.cross = "_cross_information B1 B4\n_progeny_number 5 2\n"; },
         "The generation code \"B4\" of generation 2 after the keyword \"_cross_information\" "
         "backcrosses to a parent other than P2: it can only begin the scheme or follow \"B2\" or "
         "\"B4\"!", 's'},
        {"silkworm backcross",
         [](Param& p) {
             // The organism line goes in front of the file block and leaves the file names intact.
             // It is what makes the scheme invalid: the same single backcross is accepted when no
             // silkworm is named.
             p.files = "_organism silkworm\n" + p.files;
             p.cross = "_cross_information B1\n_progeny_number 5\n";
         },
         "A silkworm population can only be simulated with the crossing scheme \"F\" (an F2) or "
         "\"F B4\" (FB4)!", 'c'},
        // map
        {"no map key", [](Param& p) { p.map = replace(p.map, "_existed_linkage_map no\n", ""); },
         "Can not find the key word \"_existed_linkage_group\"!", 'c'},
        {"map key without value",
         [](Param& p) { p.map = replace(p.map, "_existed_linkage_map no", "_existed_linkage_map"); },
         "Can not find string after the key word \"_existed_linkage_group\"!", 'c'},
        {"map key without file name",
         [](Param& p) { p.map = replace(p.map, "_existed_linkage_map no", "_existed_linkage_map yes"); },
         "Invalid filename after the key word \"_existed_linkage_group\"!", 'c'},
        {"adopted map missing", [](Param& p) { p.map = "_existed_linkage_map \"nosuch.map\"\n"; },
         "Can not open the map file \"nosuch.map\" !", 's'},
        {"chromosomes 0",
         [](Param& p) { p.map = replace(p.map, "_chromosome_number 2", "_chromosome_number 0"); },
         "Invalid value of \"_chromosome_number\"!", 'c'},
        {"marker numbers absent",
         [](Param& p) { p.map = replace(p.map, "_marker_number 4 5", "_marker_number 4"); },
         "1 number(s) absent after \"_marker_number\"!", 's'},
        {"too many marker numbers",
         [](Param& p) { p.map = replace(p.map, "_marker_number 4 5", "_marker_number 4 5 6"); },
         "Too many marker numbers specified after \"_marker_number\"!", 'c'},
        {"one marker",
         [](Param& p) { p.map = replace(p.map, "_marker_number 4 5", "_marker_number 4 1"); },
         "The marker number \"1\" of chromosome 2 after \"_marker_number\" is invalid: a chromosome "
         "needs at least two markers!", 's'},
        {"distances absent",
         [](Param& p) { p.map = replace(p.map, "_interval_distance 10 10", "_interval_distance 10"); },
         "1 value(s) absent after \"_interval_distance\"!", 's'},
        {"too many variances",
         [](Param& p) { p.map = replace(p.map, "_distance_variance 0 0", "_distance_variance 0 0 0"); },
         "Too many interval distances specified after \"_distance_variance\"!", 'c'},
        {"negative distance",
         [](Param& p) { p.map = replace(p.map, "_interval_distance 10 10", "_interval_distance 10 -5"); },
         "The interval distance \"-5\" of chromosome 2 is negative!", 's'},
        {"negative variance",
         [](Param& p) { p.map = replace(p.map, "_distance_variance 0 0", "_distance_variance -1 0"); },
         "The distance variance \"-1\" of chromosome 1 is negative!", 's'},
        {"interval above 200 cM",
         [](Param& p) { p.map = replace(p.map, "_interval_distance 10 10", "_interval_distance 10 250"); },
         "The simulated interval 1 of chromosome 2 is 250 cM long, more than the 200 cM a map file "
         "can hold: give chromosome 2 a smaller interval distance or distance variance!", 's'},
        {"chromosome number after the marker numbers",
         [](Param& p) {
             // The second `_chromosome_number` would raise the count to 3 after marker numbers
             // were stored for 2 chromosomes. Distances and variances are given for three, so
             // their counts match the new number and the order of the keys is left as the fault.
             p.map = "_existed_linkage_map no\n_chromosome_number 2\n_marker_number 4 5\n"
                     "_chromosome_number 3\n_interval_distance 10 10 10\n_distance_variance 0 0 0\n";
         },
         "The key word \"_chromosome_number\" must come before the key words \"_marker_number\" "
         "and \"_interval_distance\"!", 'c'},
        {"huge marker numbers",
         [](Param& p) {
             // The total is checked chromosome by chromosome. Here the first number alone passes
             // 1000000, so chromosome 1 is named. In the next row 999999 still fits and the 2
             // after it makes 1000001, so chromosome 2 is named.
             p.map = replace(p.map, "_marker_number 4 5",
                             "_marker_number 4000000000000000000 4000000000000000000");
         },
         "Too many markers after \"_marker_number\": chromosome 1 brings the total above 1000000!", 's'},
        {"marker total above the limit",
         [](Param& p) { p.map = replace(p.map, "_marker_number 4 5", "_marker_number 999999 2"); },
         "Too many markers after \"_marker_number\": chromosome 2 brings the total above 1000000!", 's'},
        {"variance before distance",
         [](Param& p) {
             // The same values as in the default map, with the last two lines swapped. The
             // variance applies to intervals whose number and mean length come from the other two
             // keys, so it can't be taken before them.
             p.map = "_existed_linkage_map no\n_chromosome_number 2\n_marker_number 4 5\n"
                     "_distance_variance 0 0\n_interval_distance 10 10\n";
         },
         "The key word \"_distance_variance\" must follow the key words \"_marker_number\" and "
         "\"_interval_distance\"!", 'c'},
        // QTL
        {"no QTL number", [](Param& p) { p.qtl = replace(p.qtl, "_QTL_number 1", "_QTL_count 1"); },
         "Can not find the key word \"_QTL_number\" in parameter file!", 'c'},
        {"QTL number 0", [](Param& p) { p.qtl = "_QTL_number 0\n"; }, "Invalid value of \"_QTL_num\"!", 'c'},
        {"QTL named twice",
         [](Param& p) { p.qtl = "_QTL_number 2\n" + simu_test::qtl_entry("Q1", 1, 1, 1, 1, 0) +
                                simu_test::qtl_entry("q1", 1, 2, 1, 1, 0); },
         "Invalid serial number of the QTL 2!", 's'},
        {"QTL without name", [](Param& p) { p.qtl = "_QTL_number 1\n_QTL\n_QTL_end\n"; },
         "No name found after the key word \"_QTL\" of the 1th QTL entry!", 's'},
        {"chromosome 3",
         [](Param& p) { p.qtl = replace(p.qtl, "_in_chromosome 1", "_in_chromosome 3"); },
         "Invalid number of \"_in_chromosome\" for QTL Q1!", 's'},
        {"interval 4 of 4 markers",
         [](Param& p) { p.qtl = replace(p.qtl, "_marker_interval 2", "_marker_interval 4"); },
         "Invalid number of \"_mark_interval\" for QTL Q1!", 's'},
        {"distance the interval's length",
         [](Param& p) { p.qtl = replace(p.qtl, "_distance 3", "_distance 10"); },
         "The distance between QTL Q1 and its left marker exceed the distance of the marker interval!", 's'},
        {"interval before chromosome",
         [](Param& p) {
             // An interval number can be judged only against the markers of its chromosome:
             // chromosome 1 has 4 markers and so 3 intervals, which is why interval 4 is refused
             // in a row above. Given before the chromosome, even the valid interval 2 has nothing
             // to be checked against.
             p.qtl = "_QTL_number 1\n_QTL Q1\n_marker_interval 2\n_in_chromosome 1\n_QTL_end\n";
         },
         "The key word \"_in_chromosome\" must come before \"_marker_interval\" in QTL Q1!", 's'},
        {"no chromosome",
         [](Param& p) { p.qtl = replace(p.qtl, "_in_chromosome 1\n_marker_interval 2\n_distance 3\n", ""); },
         "Can not find the key word \"_in_chromosome\" of QTL Q1!", 's'},
        {"A effect without value", [](Param& p) { p.qtl = replace(p.qtl, "_A_effect 1", "_A_effect"); },
         "No value found after the key word \"_A_effect\" of QTL Q1!", 's'},
        {"negative AE variance",
         [](Param& p) {
             // With the default single environment the negative variance would be stored as 0
             // without an error, so the row needs two environments to reach the check.
             p.design = kTwoEnv;
             // Inserting the key in front of `_QTL_end` keeps it inside the entry, which stays
             // properly closed.
             p.qtl = replace(p.qtl, "_QTL_end", "_AE_variance -1\n_QTL_end");
         },
         "Invalid AE variance of QTL Q1!", 's'},
        {"no QTL end", [](Param& p) { p.qtl = replace(p.qtl, "_QTL_end\n", ""); p.epi = ""; },
         "Can not find the key word \"_QTL_end\" of QTL Q1!", 's'},
        {"next QTL before the end",
         [](Param& p) {
             // Q2 is complete and the count of 2 is right, so the missing end of Q1 is the sole
             // fault. The `_QTL_end` of Q2 must not be taken as closing Q1, and the message has to
             // name Q1.
             p.qtl = "_QTL_number 2\n_QTL Q1\n_in_chromosome 1\n_marker_interval 1\n" +
                     simu_test::qtl_entry("Q2", 1, 2, 1, 1, 0);
         },
         "Can not find the key word \"_QTL_end\" of QTL Q1!", 's'},
        {"QTL absent", [](Param& p) { p.qtl = replace(p.qtl, "_QTL_number 1", "_QTL_number 3"); },
         "2 QTL information absent!", 's'},
        // epistasis
        {"no epistasis number", [](Param& p) { p.epi = ""; },
         "Can not find the key word \"_epistasis_number\" in parameter file!", 'c'},
        {"epistasis number -1", [](Param& p) { p.epi = "_epistasis_number -1\n"; },
         "Invalid value of \"_epistasis_num\"!", 'c'},
        {"epistasis number without value", [](Param& p) { p.epi = "_epistasis_number\n"; },
         "No value found after the key word \"_epistasis_number\" in parameter file!", 'c'},
        {"unknown QTL_i", [](Param& p) { p.epi = pair("_QTL_i Q9\n_QTL_j Q1\n_epistasis_end\n"); },
         "Invalid serial number QTL_i for epistasis P1!", 's'},
        {"QTL_j without value", [](Param& p) { p.epi = pair("_QTL_i Q1\n_QTL_j\n_epistasis_end\n"); },
         "No QTL serial number found after the key word \"_QTL_j\" of epitasis P1!", 's'},
        {"no QTL_j", [](Param& p) { p.epi = pair("_QTL_i Q1\n_epistasis_end\n"); },
         "Can not find the key word \"_QTL_j\" of epistasis P1!", 's'},
        {"DD effect without value",
         [](Param& p) { p.epi = pair("_QTL_i Q1\n_QTL_j Q1\n_DD_effect\n_epistasis_end\n"); },
         "No value found after the key word \"_DD_effect\" of epitasis P1!", 's'},
        {"negative AAE variance",
         [](Param& p) {
             // Two environments again, since an AAE variance is not checked with one.
             p.design = kTwoEnv;
             // Pairing Q1 with itself is accepted by the reader, which lets the rows use the
             // single default QTL for both members of a pair.
             p.epi = pair("_QTL_i Q1\n_QTL_j Q1\n_AAE_variance -2\n_epistasis_end\n");
         },
         "Invalid AAE variance of epistasis P1!", 's'},
        {"no epistasis end", [](Param& p) { p.epi = pair("_QTL_i Q1\n_QTL_j Q1\n"); },
         "Can not find the key word \"_epistasis_end\" of epistasis P1!", 's'},
        {"next pair before the end",
         [](Param& p) {
             // The end line of P2 must not close P1, the same rule as for QTL entries.
             p.epi = "_epistasis_number 2\n_epistasis P1\n_QTL_i Q1\n_QTL_j Q1\n"
                     "_epistasis P2\n_QTL_i Q1\n_QTL_j Q1\n_epistasis_end\n";
         },
         "Can not find the key word \"_epistasis_end\" of epistasis P1!", 's'},
        {"epistasis absent", [](Param& p) { p.epi = "_epistasis_number 2\n"; },
         "2 epistasis information absent!", 's'},
        {"pair named twice",
         [](Param& p) {
             // P1 and p1 count as the same name because names are compared without regard to case.
             // The message gives the position of the second entry, 2, and not its name.
             p.epi = "_epistasis_number 2\n_epistasis P1\n_QTL_i Q1\n_QTL_j Q1\n_epistasis_end\n"
                     "_epistasis p1\n_QTL_i Q1\n_QTL_j Q1\n_epistasis_end\n";
         },
         "Invalid name of epi 2!", 's'},
        {"number too large", [](Param& p) { p.qtl = replace(p.qtl, "_A_effect 1", "_A_effect 1e999"); },
         "The number \"1E999\" in the parameter file is too large!", 's'},
    };
    // A new Param per row keeps one edit from leaking into the next. EXPECT lets the loop go on
    // after a mismatch, and `row.what` tells which row failed. In the last row 1e999 lies beyond
    // the largest double, about 1.8e308, and the message shows it as 1E999 because the reader
    // reports the text in upper case.
    for (const Reject& row : rows) {
        Param p;
        row.edit(p);
        // For a file that is accepted, the kind is '-', which matches neither 'c' nor 's', so a
        // fault that slips through fails its row.
        const Failure f = read_failure(p.text());
        EXPECT_EQ(f.text, row.message) << row.what;
        EXPECT_EQ(f.kind, row.kind) << row.what;
    }
    // Reads by name without writing a file first, since the absence of the file is what is tested.
    // `nosuch.txt` must therefore not exist in the working directory.
    const Failure missing = simu_test::failure_of([] {
        cross_simu s;
        s.read_para_file("nosuch.txt", true);
    });
    EXPECT_EQ(missing.text, "Can not open the parameter setting file \"nosuch.txt\"!");
    EXPECT_EQ(missing.kind, 's');
    // A directory (or a pipe) is not opened.
    std::filesystem::create_directory("adir");
    cross_simu d;
    // On Linux a file stream may open a directory and fail only at the first read, which would
    // surface as a missing key word. The expected text shows that the path is refused before any
    // parsing. A directory left by an earlier run does no harm, as create_directory then just
    // returns false.
    EXPECT_EQ(simu_test::failure_of([&] { d.read_para_file("adir", true); }).text,
              "Can not open the parameter setting file \"adir\"!");
}

// The second argument of read_para_file decides whether the `_seed` line sets the global g_seed.
// Both reads use the same file, so a difference in g_seed comes from that argument alone.
TEST(CrossSimuRead, SeedIsReadOnlyWhenAsked)
{
    Param p;
    p.write("param.txt");
    g_seed = -1;
    cross_simu a;
    a.read_para_file("param.txt", true);
    // The seed is stored with its sign reversed: 7 in the file becomes -7.
    EXPECT_EQ(g_seed, -7);
    // A value that differs from -7, so that a seed read by mistake would show.
    g_seed = -99;
    cross_simu b;
    b.read_para_file("param.txt", false);
    EXPECT_EQ(g_seed, -99);
    // Without the seed read, its value is skipped as an unknown word and
    // the design block still ends on its seventh key.
    EXPECT_DOUBLE_EQ(b._mean, 10);
}

// The design keys take effect as they are met, so the same lines in another order can give another
// design. The file is accepted in these cases, and the test checks what was stored.
TEST(CrossSimuRead, DesignKeysActByTheirOrder)
{
    struct Row {
        const char* design;
        long env_n;
        double env_share;
    };
    // In the first row `_environment_is_sex` comes first, sets the count to 2 and the later 5 is
    // ignored; in the second the 5 is already stored and stays. In the last row the share 0.3 is
    // valid for three environments, but the count then falls to 1 and the share has to go back to
    // 0.
    const Row rows[] = {
        {"_environment_is_sex yes\n_seed 7\n_environment_number 5\n_replication_number 1\n"
         "_V(En)/Vp 0.1\n_V(Rp)/Vp 0\n_V(Er)/Vp 0.5\n_trait_mean 10\n", 2, 0.1},
        {"_seed 7\n_environment_number 5\n_environment_is_sex yes\n_replication_number 1\n"
         "_V(En)/Vp 0.1\n_V(Rp)/Vp 0\n_V(Er)/Vp 0.5\n_trait_mean 10\n", 5, 0.1},
        // A share read before the number of environments is taken as 0.
        {"_seed 7\n_V(En)/Vp 0.3\n_environment_number 3\n_replication_number 1\n"
         "_V(Rp)/Vp 0\n_V(Er)/Vp 0.5\n_trait_mean 10\n", 3, 0.0},
        {"_seed 7\n_environment_number 1\n_replication_number 1\n_V(En)/Vp 0.3\n"
         "_V(Rp)/Vp 0\n_V(Er)/Vp 0.5\n_trait_mean 10\n", 1, 0.0},
        // A number read again after its share: one environment has no share.
        {"_seed 7\n_environment_number 3\n_replication_number 1\n_V(En)/Vp 0.3\n"
         "_environment_number 1\n_V(Rp)/Vp 0\n_V(Er)/Vp 0.5\n_trait_mean 10\n", 1, 0.0},
    };
    for (const Row& row : rows) {
        Param p;
        p.design = row.design;
        p.write("param.txt");
        // A new object per row, so that no count or share survives from the previous design.
        cross_simu s;
        s.read_para_file("param.txt", true);
        EXPECT_EQ(s._env_n, row.env_n) << row.design;
        EXPECT_DOUBLE_EQ(s._VEn_ratio, row.env_share) << row.design;
    }
}

TEST(CrossSimuRead, CrossingSchemeCodesAndTheirWrittenForms)
{
    // `cross` is the rest of the `_cross_information` line together with its `_progeny_number`
    // line, `codes` the stored generation codes and `word` the population type derived from them.
    struct Row {
        const char* cross;
        std::vector<long> codes;
        const char* word;
    };
    const Row rows[] = {
        {"F F X B1\n_progeny_number 2 2 2", {0, 0, 1}, "FFB1"},
        {"f b1 F\n_progeny_number 20", {0}, "F2"},
        {"B3\n_progeny_number 20", {1}, "B1"},
        {"B1 B3 B3\n_progeny_number 2 2 2", {1, 1, 1}, "B1B1B1"},
        {"B4 B2\n_progeny_number 2 2", {2, 2}, "B2B2"},
        {"D\n_progeny_number 20", {-1}, "DH"},
        {"D F\n_progeny_number 20 1", {-1, 0}, "DF"},
        {"D I\n_progeny_number 20 1", {-1, 5}, "IF2DH"},
        {"F F F F F F F F F\n_progeny_number 20 1 1 1 1 1 1 1 1", std::vector<long>(9, 0), "RI"},
        {"F F F F F F F F\n_progeny_number 20 1 1 1 1 1 1 1", std::vector<long>(8, 0), "FFFFFFFF"},
        {"F F F F F F F F F I\n_progeny_number 20 1 1 1 1 1 1 1 1 1",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, "IF2RI"},
        {"F F F F F F F F F Ix\n_progeny_number 20 1 1 1 1 1 1 1 1 5",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 5}, "RIX"},
    };
    for (const Row& row : rows) {
        Param p;
        p.cross = std::string("_cross_information ") + row.cross + "\n";
        p.write("param.txt");
        cross_simu s;
        s.read_para_file("param.txt", true);
        EXPECT_EQ(s._cross_code, row.codes) << row.cross;
        EXPECT_EQ(s.popu_type_word(), row.word) << row.cross;
    }
    // The silkworm scheme that is allowed besides a plain F2. The organism name is accepted with a
    // capital S as well as in lower case. B4 stays visible in the word FB4, whereas for other
    // organisms it is written as B2.
    Param silk;
    silk.files = "_organism Silkworm\n" + silk.files;
    silk.cross = "_cross_information F B4\n_progeny_number 20 2\n";
    silk.write("param.txt");
    cross_simu s;
    s.read_para_file("param.txt", true);
    EXPECT_EQ(s._organism, 0);
    EXPECT_TRUE(s._no_rec_2nd);
    EXPECT_EQ(s.popu_type_word(), "FB4");
}

TEST(CrossSimuRead, SimulatedMapIsFixedRoundedAndHaldane)
{
    Param p;
    // Chromosome 1 keeps two intervals of 10 cM because the default QTL sits 3 cM into its
    // interval 2. The line that starts with # must be skipped: variance 0 for chromosome 1 gives
    // exactly equal lengths. Chromosome 2 has variance 50, so its lengths really are drawn, and
    // chromosome 3 has mean 0 to reach the replacement of too short intervals.
    p.map = "_existed_linkage_map no\n_chromosome_number 3\n_marker_number 3 5 2\n"
            "_interval_distance 10.7 30 0\n# _distance_variance 9 9 9\n_distance_variance 0 50 0\n";
    p.write("param.txt");
    g_map_function = 2;   // left by an earlier map read
    g_seed = -1;
    cross_simu a;
    a.read_para_file("param.txt", true);
    // A different global seed, which the `false` below leaves in place. If the interval lengths
    // were drawn from g_seed, the two maps would differ on chromosome 2.
    g_seed = -12345;
    cross_simu b;
    b.read_para_file("param.txt", false);
    // The map has its own seed.
    EXPECT_EQ(a._itvl_dst, b._itvl_dst);
    // ASSERT, because the lines below index the chromosomes and would run past the end of a
    // shorter vector.
    ASSERT_EQ(a._itvl_dst.size(), 3u);
    EXPECT_EQ(a._itvl_dst[0], (std::vector<double>{10.0, 10.0}));   // 10.7 read as 10
    // 3 + 5 + 2 markers. The names are numbered through the whole map and don't start again on
    // each chromosome.
    EXPECT_EQ(a._mk_ttl, 10);
    EXPECT_EQ(a._mk_name.front(), "MK1");
    EXPECT_EQ(a._mk_name.back(), "MK10");
    for (const auto& chs : a._itvl_dst)
        for (double d : chs) {
            // Lengths are stored in steps of 0.1 cM and never as 0, so two neighbouring markers
            // don't coincide.
            EXPECT_GE(d, 0.1);
            EXPECT_DOUBLE_EQ(d, std::round(d * 10) / 10);
        }
    // Mean 0: every drawn length below 0.1 cM is replaced by one in (1, 10).
    EXPECT_GE(a._itvl_dst[2][0], 1.0);
    // The upper end is included because rounding to one decimal can turn a draw such as 9.97 into
    // 10.0.
    EXPECT_LE(a._itvl_dst[2][0], 10.0);
    // The recombination fractions are filled here, from the map and QTL read before, so init_cross
    // has to follow read_para_file. Interval 1 of chromosome 1 holds no QTL and its fraction
    // covers the full 10 cM. The Haldane result shows that the 2 set in g_map_function above has
    // no effect on a simulated map.
    a.init_cross();
    EXPECT_DOUBLE_EQ(a._rec_frac[0][0], GenetFunc::haldance(10.0));
    EXPECT_EQ(a._map_func_word, "H");
    // g_map_function is global and outlives the test, so it is put back for the tests that follow.
    g_map_function = 0;
}

TEST(CrossSimuRead, AdoptedMapKeepsItsFunctionAndLengths)
{
    // `breed` is the function that must turn lengths into fractions for a map file marked with
    // `word`. The two are listed separately because HW keeps its own word but is computed with the
    // same function as H.
    struct Row {
        const char* word;
        double (*breed)(double);
    };
    const Row rows[] = {{"K", GenetFunc::kosambi}, {"HW", GenetFunc::haldance}, {"H", GenetFunc::haldance}};
    for (const Row& row : rows) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is read below. The numbers are distances from the previous marker,
        // not positions: 7.25 after 12.34 is an interval of 7.25 cM.
        std::ofstream("adopted.map")
            << "_Chromosomes 1\n_MapFunction " << row.word
            << "\n_MarkerNumbers 3\n*MapBegin*\nMarker# Chr1\nM1 0\nM2 12.34\nM3 7.25\n*MapEnd*\n";
        Param p;
        p.map = "_existed_linkage_map \"adopted.map\"\n";
        p.write("param.txt");
        cross_simu s;
        s.read_para_file("param.txt", true);
        // The names M1 to M3 in the file are not kept; markers are numbered anew, here with the
        // prefix Mk, while a simulated map uses MK.
        EXPECT_EQ(s._mk_name, (std::vector<std::string>{"Mk1", "Mk2", "Mk3"}));
        // Adopted lengths are rounded to 0.1 cM too: 12.34 becomes 12.3, and 7.25, an exact half,
        // goes up to 7.3.
        EXPECT_EQ(s._itvl_dst[0], (std::vector<double>{12.3, 7.3}));
        EXPECT_EQ(s._map_func_word, row.word);
        s.init_cross();
        // The QTL at 3 cM of interval 2 splits it.
        EXPECT_DOUBLE_EQ(s._rec_frac[0][1], row.breed(3.0)) << row.word;
        // The right part is 7.3 - 3.0 = 4.3 cM, taken from the rounded length and not from the
        // 7.25 in the file.
        EXPECT_DOUBLE_EQ(s._rec_frac[0][2], row.breed(7.3 - 3.0)) << row.word;
    }
    g_map_function = 0;
}

TEST(CrossSimuRead, QTLEntriesAreSortedIntoMapOrder)
{
    Param p;
    // The entries are written in reverse map order. Q4 lies on chromosome 2 and Q3 and Q2 share
    // interval 3 of chromosome 1, so sorting has to look at chromosome, interval and distance.
    p.qtl = "_QTL_number 4\n" + simu_test::qtl_entry("Q4", 2, 1, 5, 1, 0) +
            simu_test::qtl_entry("Q3", 1, 3, 2, 1, 0) + simu_test::qtl_entry("Q2", 1, 3, 1, 1, 0) +
            // Without a distance: on its left marker, 20 cM from the start.
            "_QTL Q1\n_in_chromosome 1\n_marker_interval 3\n_A_effect 2\n_QTL_end\n";
    // The keys and names are partly in lower case and must still be matched, with the names stored
    // in upper case. A pair refers to its QTLs by name, so sorting them doesn't change which ones
    // it means.
    p.epi = "_epistasis_number 1\n_epistasis pq\n_qtl_i q3\n_qtl_j Q4\n_AA_effect 1\n_epistasis_end\n";
    p.write("param.txt");
    cross_simu s;
    s.read_para_file("param.txt", true);
    EXPECT_EQ(s._QTL_name, (std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"}));
    // Sites count from the start of the QTL's own chromosome: Q2 is two intervals of 10 cM plus 1,
    // so 21. Q4 has the smallest site, 5, but comes last because its chromosome does.
    EXPECT_EQ(s._QTL_site, (std::vector<double>{20, 21, 22, 5}));
    // Q1 is the one entry with effect 2 and was read last, so the 2 in front shows that effects
    // move along with their names.
    EXPECT_EQ(s._QTL_a, (std::vector<double>{2, 1, 1, 1}));
    EXPECT_EQ(s._epi_name, (std::vector<std::string>{"PQ"}));
    EXPECT_EQ(s._epi_QTL_i, (std::vector<std::string>{"Q3"}));
    s.init_cross();
    // Chromosome 1: MK1 MK2 MK3 Q1 Q2 Q3 MK4; chromosome 2: MK1 Q4 MK2 ...
    EXPECT_EQ(s._QTL_locus, (std::vector<long>{3, 4, 5, 1}));
    // Entry k is the fraction between locus k and k + 1. Entry 2 joins MK3 and Q1, which lie at
    // the same place, so it is 0; entry 3 spans the 1 cM from Q1 to Q2; entry 5 spans the 10 - 2 =
    // 8 cM from Q3 to MK4.
    EXPECT_DOUBLE_EQ(s._rec_frac[0][2], 0.0);
    EXPECT_DOUBLE_EQ(s._rec_frac[0][3], GenetFunc::haldance(1.0));
    EXPECT_DOUBLE_EQ(s._rec_frac[0][5], GenetFunc::haldance(8.0));

    // A distance just inside the interval is accepted.
    Param edge;
    // The counterpart of the refused distance of 10 in an interval of 10 cM: the limit is
    // exclusive, and no tolerance may swallow a gap of 1e-8.
    edge.qtl = replace(edge.qtl, "_distance 3", "_distance 9.99999999");
    EXPECT_EQ(read_failure(edge.text()).kind, '-');
}

TEST(CrossSimuRead, InteractionVariancesCountOnlyWithSeveralEnvironments)
{
    Param p;
    // The default design has one environment. The negative AE variance is therefore accepted here,
    // though it is refused with two, and the positive DE variance is dropped as well.
    p.qtl = replace(p.qtl, "_QTL_end", "_AE_variance -3\n_DE_variance 2\n_QTL_end");
    p.epi = pair("_QTL_i Q1\n_QTL_j Q1\n_AAE_variance -1\n_DDE_variance 4\n_epistasis_end\n");
    p.write("param.txt");
    cross_simu one;
    one.read_para_file("param.txt", true);
    // The vectors still hold one entry per QTL or pair, set to 0, so they stay in step with the
    // other per-entry lists.
    EXPECT_EQ(one._QTL_ae_var, (std::vector<double>{0}));
    EXPECT_EQ(one._QTL_de_var, (std::vector<double>{0}));
    EXPECT_EQ(one._epi_aae_var, (std::vector<double>{0}));
    EXPECT_EQ(one._epi_dde_var, (std::vector<double>{0}));
}

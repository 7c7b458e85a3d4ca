// The reader of the models' effect tables: header labels of every model of
// the family, the detection rule, and the refusal of lines of another shape.
// The lines are those the models write (the first two from result files of
// the example job and the F2 golden job).
#include "simulation/EffectTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using EffectTable::Detection;
using EffectTable::Table;

// One model's table: the header, one effect line, the environments the
// study reads, and what the line must give.
struct Case {
    const char* model;
    Table table;
    // Number of environments passed to the reader as env_cols. With 0, AE columns that the header
    // prints are left out of the result, as the "one read" case expects.
    long env_cols;
    std::string header, line;
    // One locus for a QTL table, two for a pair table in the order of the line's columns. Each
    // holds the chromosome, the position and the two ends of the support interval.
    std::vector<EffectTable::Locus> loci;
    // The outer index is the effect kind: A, D, AE, DE for a QTL table, and AA, AD, DA, DD, AAE,
    // ADE, DAE, DDE for pairs. An environment kind holds one estimate per environment, in column
    // order.
    std::vector<std::vector<double>> eff;  // per kind of EffectTable::Kinds; empty: absent
    bool detected;
};

// The table is a function-local static, built on the first call and kept until the program ends,
// so the returned reference stays valid.
const std::vector<Case>& cases()
{
    // Some lines are padded as a model prints them and others have single spaces, so a reader that
    // relied on column widths would fail here. In "12-4 m40-m41 103.7 99.0-110.2" the chromosome
    // is 12, the part before the hyphen. In the environments case A (0.4) and AE1 (0.7) miss the
    // 0.05 level, and AE2 at 0.03 alone makes the line a detection.
    static const std::vector<Case> table = {
        {"additive", Table::QTL, 0,
         "QTL       interval     position    range          A           SE          P-Value     ",
         "1-3       c1m3-c1m4    35.4        30.4-46.0      0.8557      0.1068      0.000000    ",
         {{1, 35.4, 30.4, 46.0}}, {{0.8557}, {}, {}, {}}, true},
        {"dominance", Table::QTL, 0,
         "QTL       interval    position    range          A           SE          P-Value     D  "
         "         SE          P-Value     ",
         "2-2       b2-b3       19.0        11.0-25.0      1.2468      0.2122      0.000000    "
         "0.9789      0.3352      0.003494    ",
         {{2, 19.0, 11.0, 25.0}}, {{1.2468}, {0.9789}, {}, {}}, true},
        // Only the D test passes: still a detection.
        {"dominance, D alone", Table::QTL, 0,
         "QTL interval position range A SE P-Value D SE P-Value",
         "12-4 m40-m41 103.7 99.0-110.2 -0.0101 0.2 0.81 -0.6 0.2 0.01",
         {{12, 103.7, 99.0, 110.2}}, {{-0.0101}, {-0.6}, {}, {}}, true},
        {"environments", Table::QTL, 2,
         "QTL       interval     position    range          A           SE          P-Value     "
         "AE1         SE          P-Value     AE2         SE          P-Value     ",
         "3-1       c3m1-c3m2    4.0         0.0-12.5       0.1000      0.1000      0.400000    "
         "-0.3000     0.1000      0.700000    0.4000      0.1000      0.030000    ",
         {{3, 4.0, 0.0, 12.5}}, {{0.1}, {}, {-0.3, 0.4}, {}}, true},
        // One environment read: the AE columns a model prints do not count.
        {"environments, one read", Table::QTL, 0,
         "QTL interval position range A SE P-Value AE1 SE P-Value AE2 SE P-Value",
         "3-1 c3m1-c3m2 4.0 0.0-12.5 0.1 0.1 0.4 -0.3 0.1 0.7 0.4 0.1 0.03",
         {{3, 4.0, 0.0, 12.5}}, {{0.1}, {}, {}, {}}, false},
        {"dominance and environments", Table::QTL, 2,
         "QTL interval position range A SE P-Value D SE P-Value AE1 SE P-Value AE2 SE P-Value "
         "DE1 SE P-Value DE2 SE P-Value",
         "1-1 m1-m2 0.0 0.0-5.0 0.1 0.1 0.5 0.2 0.1 0.5 0.3 0.1 0.5 0.4 0.1 0.5 0.5 0.1 0.5 "
         "0.6 0.1 0.049",
         {{1, 0.0, 0.0, 5.0}}, {{0.1}, {0.2}, {0.3, 0.4}, {0.5, 0.6}}, true},
        // The heterosis-QTL model prints D alone (in a column 12 wide).
        {"heterosis QTL", Table::QTL, 0,
         "QTL       interval    position    range          D           SE          P-Value     ",
         "1-2       m2-m3       22.5        20.0-30.0      0.7710      0.1500      0.000100    ",
         {{1, 22.5, 20.0, 30.0}}, {{}, {0.771}, {}, {}}, true},
        {"additive epistasis", Table::Pair, 0,
         "QTL_i     interval_i   position_i  range_i        QTL_j     interval_j   position_j  "
         "range_j        AA          SE          P-Value     ",
         "1-3       c1m3-c1m4    35.4        30.4-46.0      3-3       c3m3-c3m4    28.9        "
         "20.2-35.9      0.5012      0.1002      0.000004    ",
         {{1, 35.4, 30.4, 46.0}, {3, 28.9, 20.2, 35.9}}, {{0.5012}, {}, {}, {}, {}, {}, {}, {}},
         true},
        {"additive epistasis, not significant", Table::Pair, 0,
         "QTL_i interval_i position_i range_i QTL_j interval_j position_j range_j AA SE P-Value",
         "1-3 a-b 35.4 30.4-46.0 3-3 c-d 28.9 20.2-35.9 0.05 0.1 0.05",
         {{1, 35.4, 30.4, 46.0}, {3, 28.9, 20.2, 35.9}}, {{0.05}, {}, {}, {}, {}, {}, {}, {}},
         false},
        {"additive epistasis and environments", Table::Pair, 2,
         "QTL_i interval_i position_i range_i QTL_j interval_j position_j range_j AA SE P-Value "
         "AAE1 SE P-Value AAE2 SE P-Value",
         "2-1 a-b 1.0 0.0-3.0 2-4 c-d 40.0 38.0-44.0 0.1 0.1 0.3 0.2 0.1 0.01 -0.2 0.1 0.3",
         {{2, 1.0, 0.0, 3.0}, {2, 40.0, 38.0, 44.0}}, {{0.1}, {}, {}, {}, {0.2, -0.2}, {}, {}, {}},
         true},
        {"full epistasis", Table::Pair, 0,
         "QTL_i interval_i position_i range_i QTL_j interval_j position_j range_j AA SE P-Value "
         "AD SE P-Value DA SE P-Value DD SE P-Value",
         "1-1 a-b 1.0 0.0-3.0 2-1 c-d 2.0 1.0-4.0 0.1 0.1 0.6 0.2 0.1 0.6 0.3 0.1 0.6 0.4 0.1 0.02",
         {{1, 1.0, 0.0, 3.0}, {2, 2.0, 1.0, 4.0}}, {{0.1}, {0.2}, {0.3}, {0.4}, {}, {}, {}, {}},
         true},
        {"full epistasis and environments", Table::Pair, 2,
         "QTL_i interval_i position_i range_i QTL_j interval_j position_j range_j AA SE P-Value "
         "AD SE P-Value DA SE P-Value DD SE P-Value AAE1 SE P-Value AAE2 SE P-Value ADE1 SE "
         "P-Value ADE2 SE P-Value DAE1 SE P-Value DAE2 SE P-Value DDE1 SE P-Value DDE2 SE P-Value",
         "1-1 a-b 1.0 0.0-3.0 2-1 c-d 2.0 1.0-4.0 0.1 0.1 0.6 0.2 0.1 0.6 0.3 0.1 0.6 0.4 0.1 0.6 "
         "1.1 0.1 0.6 1.2 0.1 0.6 2.1 0.1 0.6 2.2 0.1 0.6 3.1 0.1 0.6 3.2 0.1 0.6 4.1 0.1 0.6 "
         "4.2 0.1 0.001",
         {{1, 1.0, 0.0, 3.0}, {2, 2.0, 1.0, 4.0}},
         {{0.1}, {0.2}, {0.3}, {0.4}, {1.1, 1.2}, {2.1, 2.2}, {3.1, 3.2}, {4.1, 4.2}},
         true},
    };
    return table;
}

// Each case goes through two routes. ReadTable shows which kinds the header offers and how many
// lines count as detections. ReadHeader followed by ReadLine shows the parsed values, which
// ReadTable would not return for a line that is not significant.
TEST(EffectTable, EveryModelsTableIsReadByItsHeaderLabels)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.model);
        std::vector<bool> seen;
        // The header has to be element 0, since ReadTable takes its columns from there and reads
        // effect lines after it.
        const std::vector<std::string> lines = {c.header, c.line};
        const std::vector<Detection> found =
            EffectTable::ReadTable(c.table, lines, c.env_cols, 0.05, seen, "test table");
        // Four kinds for a QTL table and eight for a pair table. Each case must list that many
        // entries in eff, empty ones included, because the loops below index c.eff without a
        // check.
        const std::size_t kinds = EffectTable::Kinds(c.table).size();
        // A fatal assertion, because the loop below would read past the end of a shorter vector.
        ASSERT_EQ(seen.size(), kinds);
        // A kind is seen only if its columns were asked for: with env_cols 0 the AE entry stays
        // false even where the header has AE1 and AE2.
        for (std::size_t k = 0; k < kinds; ++k)
            EXPECT_EQ(seen[k], !c.eff[k].empty()) << "kind " << k;

        Detection d;
        const EffectTable::Columns cols =
            EffectTable::ReadHeader(c.table, c.header, c.env_cols, "test header");
        // ReadLine returns whether the line is a detection, but has to fill d either way: the
        // checks below also run for the cases that expect false.
        EXPECT_EQ(EffectTable::ReadLine(c.table, cols, c.line, 0.05, d, "test line"), c.detected);
        // ReadTable keeps only lines that pass, so a well-formed line without a significant test
        // gives an empty result, not an error.
        EXPECT_EQ(found.size(), c.detected ? 1u : 0u);
        ASSERT_EQ(d.loci.size(), c.loci.size());
        for (std::size_t i = 0; i < c.loci.size(); ++i) {
            EXPECT_EQ(d.loci[i].chs, c.loci[i].chs);
            EXPECT_DOUBLE_EQ(d.loci[i].site, c.loci[i].site);
            EXPECT_DOUBLE_EQ(d.loci[i].lo, c.loci[i].lo);
            EXPECT_DOUBLE_EQ(d.loci[i].hi, c.loci[i].hi);
        }
        // Every kind needs an entry even when absent from the header, so that the kind constants
        // can index eff directly.
        ASSERT_EQ(d.eff.size(), kinds);
        for (std::size_t k = 0; k < kinds; ++k) {
            ASSERT_EQ(d.eff[k].size(), c.eff[k].size()) << "kind " << k;
            for (std::size_t e = 0; e < c.eff[k].size(); ++e)
                EXPECT_DOUBLE_EQ(d.eff[k][e], c.eff[k][e]);
        }
    }
}

// Both sides of the boundary are tried at level 0.05: a P value of 0.05 is refused and 0.0499 is
// accepted.
TEST(EffectTable, DetectionNeedsAPValueStrictlyBelowTheLevel)
{
    const std::string header = "QTL interval position range A SE P-Value";
    // The columns depend on the header alone, so one ReadHeader result serves both lines.
    const EffectTable::Columns cols = EffectTable::ReadHeader(Table::QTL, header, 0, "h");
    Detection d;
    // The text "0.05" parses to the same double as the literal 0.05, so this is an exact tie. It
    // would pass if the test were "less than or equal".
    EXPECT_FALSE(EffectTable::ReadLine(Table::QTL, cols, "1-1 a-b 1.0 0.0-2.0 1 1 0.05", 0.05, d,
                                       "l"));
    EXPECT_TRUE(EffectTable::ReadLine(Table::QTL, cols, "1-1 a-b 1.0 0.0-2.0 1 1 0.0499", 0.05,
                                      d, "l"));
    // A table without lines, or with its header alone, detects nothing.
    std::vector<bool> seen;
    EXPECT_TRUE(EffectTable::ReadTable(Table::QTL, {}, 0, 0.05, seen, "t").empty());
    EXPECT_TRUE(EffectTable::ReadTable(Table::QTL, {header}, 0, 0.05, seen, "t").empty());
    // After the call with the header alone, A counts as seen: the flags come from the header, not
    // from effect lines. A study with no detection can thus still know which effects were fitted.
    EXPECT_TRUE(seen[EffectTable::kA]);
}

// Each entry must make ReadTable throw a std::string that begins with the caller's place and
// contains the given message. An exception of another type would escape the handler and end the
// test at that entry.
TEST(EffectTable, LinesOfAnotherShapeAreRefusedWithTheirPlace)
{
    const std::string qtl = "QTL interval position range A SE P-Value";
    // Names only the first environment, so asking for two must fail on the missing AE2.
    const std::string env = "QTL interval position range A SE P-Value AE1 SE P-Value";
    struct Bad {
        // An empty line means that the header is passed alone, which shows that the header itself
        // is refused before any effect line is needed.
        std::string header, line;
        long env_cols;
        // A part of the expected text, not the whole, so the place and the other words around it
        // may vary.
        const char* message;
    };
    // The first entries change the field count, the next ones damage one field at a time, and the
    // last ones break the header. Numbers must be used up whole: "0.01x" and "1.0cM" are refused
    // although they start with digits. "11" fails for want of a hyphen and "0-1" because
    // chromosome numbers start at 1.
    const std::vector<Bad> bad = {
        {qtl, "1-1 a-b 1.0 0.0-2.0 1 1", 0, "the line has 6 fields where its header has 7"},
        {qtl, "1-1 a-b 1.0 0.0-2.0 1 1 0.01 0.5", 0, "the line has 8 fields where its header"},
        // A marker name holding a separator shifts every column.
        {qtl, "1-1 a,x-b 1.0 0.0-2.0 1 1 0.01", 0, "the line has 8 fields"},
        {qtl, "1-1 a-b 1.0 0.0-2.0 one 1 0.01", 0, "the estimate \"one\" is not a number"},
        {qtl, "1-1 a-b 1.0 0.0-2.0 1 1 0.01x", 0, "the P value \"0.01x\" is not a number"},
        {qtl, "1-1 a-b 1.0cM 0.0-2.0 1 1 0.01", 0, "the position \"1.0cM\" is not a number"},
        {qtl, "1-1 a-b 1.0 0.0 1 1 0.01", 0, "the support interval \"0.0\" is not two positions"},
        {qtl, "1-1 a-b 1.0 0.0-x 1 1 0.01", 0, "support interval bound \"x\" is not a number"},
        {qtl, "x-1 a-b 1.0 0.0-2.0 1 1 0.01", 0, "does not begin with a chromosome number"},
        {qtl, "0-1 a-b 1.0 0.0-2.0 1 1 0.01", 0, "does not begin with a chromosome number"},
        {qtl, "11 a-b 1.0 0.0-2.0 1 1 0.01", 0, "does not begin with a chromosome number"},
        {"QTL interval position range A P-Value SE", "", 0, "\"A\" is not followed by \"SE\""},
        {"QTL interval position range A SE", "", 0, "\"A\" is not followed by \"SE\""},
        {"QTL interval position range", "", 0, "the header names no effect"},
        {"QTL interval range position A SE P-Value", "", 0, "does not have \"position\""},
        {"QTL_i interval_i position_i range_i AA SE P-Value", "", 0, "does not have \"QTL_j\""},
        {env, "", 2, "the header has \"AE1\" but not \"AE2\""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.header + " / " + b.line);
        // rfind with position 0 is a prefix test. "QTL interval" has a space where "QTL_i" has an
        // underscore, so only pair headers select Table::Pair.
        const Table table = b.header.rfind("QTL_i", 0) == 0 ? Table::Pair : Table::QTL;
        try {
            std::vector<bool> seen;
            std::vector<std::string> lines = {b.header};
            if (!b.line.empty()) lines.push_back(b.line);
            EffectTable::ReadTable(table, lines, b.env_cols, 0.05, seen, "replicate 4, QTL table");
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining
            // entries still run.
            ADD_FAILURE() << "accepted";
        } catch (const std::string& msg) {
            EXPECT_NE(msg.find(b.message), std::string::npos) << msg;
            // The result is 0 only when the message starts with the place given to ReadTable, so a
            // user can tell which replicate and table was refused.
            EXPECT_EQ(msg.rfind("replicate 4, QTL table", 0), 0u) << msg;
        }
    }
}

}  // namespace

// The converter: its readers on fixtures shaped like real exports (padded
// comment and code lines, named chromosomes, stray cells, runs of identical
// markers), the map and data files it writes, checked line by line against
// texts worked out by hand, and its refusals of bad input and of unsafe
// output names.  Every test runs in a scratch directory of its own.
#include "transform/DataTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "transform/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<double>>;
using Texts = std::vector<std::string>;

// Spreadsheet exports pad their comment and code lines with hundreds of
// tabs.
std::string pad(const std::string& line)
{
    // The 300 tabs stand at the end of the line, so a reader that kept trailing blanks would yield
    // a code such as "B" followed by tabs and fail the exact comparisons of the tests.
    return line + std::string(300, '\t');
}

// Directory iteration has no specified order, so the names are sorted to let a test compare the
// whole list. The path is relative: the result is the scratch directory only while that is the
// working directory.
Texts entries()
{
    Texts names;
    for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A genotype-database export of four strains (names holding "x", "/" and
// "F1"): padded comments, a commented code line, metadata, codes B, D, H, U,
// a "#N/A" cell, a run of three identical markers, a marker equal to that
// run but not next to it, and chromosome X followed by chromosome Y whose
// first row repeats X's last.
std::string database_file()
{
    return pad("# File name: BXD genotypes") + "\n" +   // line 1
           pad("# Exported from a spreadsheet") + "\n" +
           pad("#@mat:X") + "\n" +
           pad("@name:BXD") + "\n" +
           pad("@type:riset") + "\n" +                   // line 5
           pad("@mat:B") + "\n" +
           pad("@pat:D") + "\n" +
           pad("@het:H") + "\n" +
           pad("@unk:U") + "\n" +
           "\n" +                                        // line 10
           "Chr\tLocus\tcM\tMb\tBXD1\tB6xD2\tD2/J\tB6D2F1\n"
           "1\trs1\t0.0\t3.0\tB\tD\tB\tH\n"
           "1\trs2\t0.5\t3.2\tB\tD\tB\tH\n"
           "1\trs3\t1.0\t3.4\tB\tD\tB\tH\n"
           "1\trs4\t10.0\t9.1\tD\tD\tU\tH\n"             // line 15
           "1\trs5\t25.0\t20\tB\tD\tB\tH\n"
           "X\tX1\t5.0\t1\tB\tB\tD\t#N/A\n"
           "X\tX2\t8.0\t2\tB\tD\tD\tH\n"
           "Y\tY1\t0.0\t1\tB\tD\tD\tH\n"
           "Y\tY2\t2.5\t3\tD\tD\tD\tH\n";                // line 20
}

// The three fixtures add nothing to ScratchDir; they only sort the tests into suites for readers,
// written files and faults, so that each group can be run by name.
class DataTransformReaders : public ScratchDir {};
class DataTransformFiles : public ScratchDir {};
class DataTransformFaults : public ScratchDir {};

// Traits run down and observations across, the reverse of the trait block that is written. The
// cells cover plain numbers, a trailing zero and an exponent whose text must survive ("1.50",
// "3e1"), three kinds of non-number ("NA", "x", ".") and a blank line between rows.
const char* const kTraits =
    "ID\tBXD1\tB6xD2\tD2/J\tB6D2F1\n"
    "yield\t1.50\t2\tNA\t-0.25\n"
    "\n"
    "height\tx\t3e1\t7\t.\n";

// Nine marker rows become seven. rs1 to rs3 fold into one marker that keeps the first position, 0.
// rs5 has the same genotypes but rs4 lies between, so it stays. X2 and Y1 are equal neighbours in
// the file and stay apart because their chromosomes differ.
TEST_F(DataTransformReaders, DatabaseFileAsExported)
{
    write_text("bxd.geno", database_file());
    DataTransform t;
    t.ReadGNKFile("bxd.geno");
    EXPECT_EQ(t.codes, (Texts{"B", "D", "H"}));
    EXPECT_EQ(t.unknownCode, "U");
    EXPECT_EQ(t.strains, (Texts{"BXD1", "B6xD2", "D2/J", "B6D2F1"}));
    EXPECT_EQ(t.markers, (Texts{"rs1|rs2|rs3", "rs4", "rs5", "X1", "X2", "Y1", "Y2"}));
    EXPECT_EQ(t.chrNames, (Texts{"1", "1", "1", "X", "X", "Y", "Y"}));
    // X and Y both get the number 0, so this number cannot tell them apart; the border between
    // them has to come from chrNames.
    EXPECT_EQ(t.chr, (std::vector<long>{1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(t.pos, (std::vector<double>{0, 10, 25, 5, 8, 0, 2.5}));
    EXPECT_EQ(t.geno[1], (Texts{"D", "D", "U", "H"}));
    // Each chromosome starts with 0, whatever the position of its first marker: X begins at 5 cM
    // and gives 0 and 8 - 5 = 3. Chromosome 1 gives 0, 10 - 0 and 25 - 10.
    EXPECT_EQ(t.intervals, (Rows{{0, 10, 15}, {0, 3}, {0, 2.5}}));
    // The "U" of rs4 is not counted, because the file declares it as the unknown code; only a cell
    // that matches no declared code is odd.
    EXPECT_EQ(t.oddCells, 1);
    EXPECT_EQ(t.firstOddCell, "#N/A");
    EXPECT_EQ(t.firstOddLine, 17);
}

// The number of leading columns is read from the header and not fixed. With four assumed for the
// first case, BXD1 would be lost as a strain and its genotypes taken for megabase positions. The
// cases are also separated by blanks instead of tabs.
TEST_F(DataTransformReaders, FirstStrainColumnFollowsTheHeader)
{
    // Older exports have no Mb column; the strains then follow cM.
    struct Case {
        const char* header;
        const char* rows;
    };
    // The two rows of each case have opposite genotypes, B D and D B, so that merging cannot
    // reduce them to one marker and hide a column error.
    const Case cases[] = {
        {"Chr Locus cM BXD1 BXD2", "1 m0 0 B D\n1 m1 10 D B\n"},
        {"Chr Locus cM Mb BXD1 BXD2", "1 m0 0 3.1 B D\n1 m1 10 7.5 D B\n"},
        {"Chr Locus Pos Mbp BXD1 BXD2", "1 m0 0 3.1 B D\n1 m1 10 7.5 D B\n"},
    };
    for (const Case& c : cases) {
        write_text("old.geno", std::string("@mat:B\n@pat:D\n") + c.header + "\n" + c.rows);
        DataTransform t;
        t.ReadGNKFile("old.geno");
        EXPECT_EQ(t.strains, (Texts{"BXD1", "BXD2"})) << c.header;
        EXPECT_EQ(t.pos, (std::vector<double>{0, 10})) << c.header;
        EXPECT_EQ(t.geno, (std::vector<Texts>{{"B", "D"}, {"D", "B"}})) << c.header;
    }
}

// ConstrDstMat is called on fields filled by hand, without a file. Every number in chr is 0, so
// the expected split into rows can only come from a change of name in chrNames.
TEST_F(DataTransformReaders, DistancesPerChromosome)
{
    struct Case {
        Texts chromosomes;
        std::vector<double> positions;
        Rows intervals;
    };
    // The cases include a chromosome with one marker, which gives the single entry 0, and
    // neighbours in falling order: 10 then 4 gives -6. This step computes the difference and does
    // not judge it; a whole conversion refuses such an order, as the table of bad input shows.
    const Case cases[] = {
        {{"1", "1", "1", "2", "2"}, {0, 10, 25, 5, 8}, {{0, 10, 15}, {0, 3}}},
        {{"1", "1", "2"}, {0, 4, 7}, {{0, 4}, {0}}},
        {{"7"}, {3}, {{0}}},
        {{"X", "Y", "MT", "MT"}, {1, 2, 3, 4}, {{0}, {0}, {0, 1}}},
        {{"1", "1"}, {10, 4}, {{0, -6}}},
    };
    for (const Case& c : cases) {
        DataTransform t;
        t.chrNames = c.chromosomes;
        // The names serve only to give markers the same length as the other lists.
        t.markers = c.chromosomes;
        t.chr.assign(c.chromosomes.size(), 0);
        t.pos = c.positions;
        t.ConstrDstMat();
        EXPECT_EQ(t.intervals, c.intervals) << c.chromosomes.size() << " markers";
    }
}

// A run is compared between neighbours and ends at a different row or a new chromosome. N1, N2 and
// N3 become one marker at N1's position, so the distance to N4 is 8 - 0 = 8, not the 2 cM from N3.
TEST_F(DataTransformReaders, MergesOnlyNeighboursOfOneChromosome)
{
    write_text("m.geno",
          "@mat:B\n@pat:D\nChr Locus cM Mb S1 S2\n"
          "1 M1 0 0 B D\n1 M2 5 0 D D\n1 M3 9 0 B D\n"   // M1 = M3, M2 between
          "2 N1 0 0 B D\n2 N2 4 0 B D\n2 N3 6 0 B D\n2 N4 8 0 D B\n"
          "3 P1 0 0 D B\n3 P2 1 0 B B\n");               // P1 = N4 across chromosomes
    DataTransform t;
    t.ReadGNKFile("m.geno");
    EXPECT_EQ(t.markers, (Texts{"M1", "M2", "M3", "N1|N2|N3", "N4", "P1", "P2"}));
    EXPECT_EQ(t.intervals, (Rows{{0, 5, 4}, {0, 8}, {0, 1}}));
}

TEST_F(DataTransformFiles, DatabaseConversionWritesBothFilesAsLaidOut)
{
    write_text("bxd.geno", database_file());
    write_text("bxd.traits", kTraits);
    DataTransform t;
    // The first argument is the kind of genotype file: 0 for this export, 1 for the layout with
    // one row per individual, 2 for an export with a gene column. The names follow as genotypes,
    // traits, map, data.
    t.TransformNormal(0, "bxd.geno", "bxd.traits", "bxd.map", "bxd.txt");

    // Each column is a chromosome, numbered in file order, so X and Y appear as Ch2 and Ch3. The
    // counts are those after merging. The third row holds a blank in the columns of X and Y, which
    // have two markers, so that the columns stay aligned.
    EXPECT_EQ(slurp("bxd.map"),
              "_MapFunction\tH\n"
              "_DistanceUnit\tcM\n"
              "_Chromosomes\t3\n"
              "_MarkerNumbers\t3\t2\t2\t\n"
              "\n"
              "*MapBegin*\n"
              "#Marker\tCh1\tCh2\tCh3\t\n"
              "1\t0\t0\t0\t\n"
              "2\t10\t3\t2.5\t\n"
              "3\t15\t \t \t\n"
              "*MapEnd*\n");
    // U (unknown) and #N/A (no code) become "."; trait words become ".",
    // numbers keep their text.
    EXPECT_EQ(slurp("bxd.txt"),
              "_Population\t\n"
              "_Genotypes\t4\n"
              "_Observations\t4\n"
              "_Environments\t\n"
              "_Replications\t\n"
              "_TraitNumber\t2\n"
              "_TotalMarker\t7\n"
              "_MarkerCode\tP1=B\tP2=D\tF1=H\n"
              "\n"
              "*MarkerBegin*\n"
              "#Mk\tBXD1\tB6xD2\tD2/J\tB6D2F1\t;\n"
              "rs1|rs2|rs3\tB\tD\tB\tH\t;\n"
              "rs4\tD\tD\t.\tH\t;\n"
              "rs5\tB\tD\tB\tH\t;\n"
              "X1\tB\tB\tD\t.\t;\n"
              "X2\tB\tD\tD\tH\t;\n"
              "Y1\tB\tD\tD\tH\t;\n"
              "Y2\tD\tD\tD\tH\t;\n"
              "*MarkerEnd*\n"
              "\n"
              "*TraitBegin*\n"
              "Geno# yield height ;\n"
              "BXD1 1.50 . ;\n"
              "B6xD2 2 3e1 ;\n"
              "D2/J . 7 ;\n"
              "B6D2F1 -0.25 . ;\n"
              "*TraitEnd*\n");
    // The full listing shows that the conversion adds its two results and leaves no temporary file
    // beside them.
    EXPECT_EQ(entries(), (Texts{"bxd.geno", "bxd.map", "bxd.traits", "bxd.txt"}));
    // Three keys stand without a value in the text above, _Population, _Environments and
    // _Replications: the input does not tell them, so the user has to fill them in.
    EXPECT_EQ(t.KeysToComplete().size(), 3u);
}

// Trait matrices of the database list the parents and the F1 beside the
// strains; the data reader matches observations to genotypes without regard
// to case and refuses one without a genotype, so such observations are left
// out, and a matrix of none but them is refused.
TEST_F(DataTransformFiles, ObservationsWithoutAGenotypeAreLeftOut)
{
    // Of the four observations, bxd1 matches the strain BXD1 despite its case and B6D2F1 matches
    // exactly, while the two parents have no genotype column. The kept observation is written as
    // the trait file spells it, and _Observations counts the two that remain.
    write_text("bxd.geno", database_file());
    write_text("p.traits", "ID\tC57BL/6J\tbxd1\tDBA/2J\tB6D2F1\nyield\t9\t1.5\t8\t2\n");
    DataTransform t;
    t.TransformNormal(0, "bxd.geno", "p.traits", "bxd.map", "bxd.txt");
    EXPECT_EQ(t.droppedObs, (Texts{"C57BL/6J", "DBA/2J"}));
    const std::string data = slurp("bxd.txt");
    EXPECT_NE(data.find("_Observations\t2\n"), std::string::npos) << data;
    EXPECT_NE(data.find("Geno# yield ;\nbxd1 1.5 ;\nB6D2F1 2 ;\n*TraitEnd*\n"), std::string::npos) << data;

    // Other output names are used here, because bxd.map already exists from the first conversion
    // and could not show that the refused one wrote nothing.
    write_text("none.traits", "ID\tC57BL/6J\tDBA/2J\nyield\t9\t8\n");
    DataTransform u;
    EXPECT_EQ(error_of([&] { u.TransformNormal(0, "bxd.geno", "none.traits", "n.map", "n.txt"); }),
              "trait file \"none.traits\": none of its 2 observations (the first \"C57BL/6J\") names a "
              "genotype of \"bxd.geno\", so no trait value could be mapped!");
    EXPECT_FALSE(fs::exists("n.map"));
}

// The fifth leading column, Gene, moves the first strain one column to the right. m1 and m2 are
// identical and merge, and the merged marker keeps the gene of its first member: GeneA is written
// and GeneB is not.
TEST_F(DataTransformFiles, EqtgConversionEndsWithTheMarkerToGeneBlock)
{
    write_text("e.txt",
          "@mat:B\n@pat:D\n@het:H\n"
          "Chr Locus cM Mb Gene S1 S2 S3\n"
          "1 m1 0 1 GeneA B D B\n"
          "1 m2 5 2 GeneB B D B\n"
          "1 m3 9 3 GeneC D D B\n");
    write_text("e.traits", "ID S1 S2 S3\nexpr 1 2 3\n");
    DataTransform t;
    t.TransformNormal(2, "e.txt", "e.traits", "e.map", "e.dat");
    EXPECT_TRUE(t.isEqtg);
    const std::string data = slurp("e.dat");
    EXPECT_NE(data.find("#Mk\tS1\tS2\tS3\t;\nm1|m2\tB\tD\tB\t;\nm3\tD\tD\tB\t;\n"),
              std::string::npos)
        << data;
    const std::string tail =
        "*TraitEnd*\n\n*MarkerToGeneBegin*\nMarker\tGene\nm1|m2\tGeneA\nm3\tGeneC\n"
        "*MarkerToGeneEnd*\n";
    // The size is checked first, since the unsigned subtraction below would wrap around for a text
    // shorter than the tail. Comparing the end, not searching, also shows that nothing follows the
    // block.
    ASSERT_GE(data.size(), tail.size());
    EXPECT_EQ(data.substr(data.size() - tail.size()), tail);
}

// The lines differ in shape: the marker names and the individuals carry a label in front, six
// tokens for five markers, while the chromosomes and positions have exactly five. Positions 0, 5,
// 12 on chromosome 1 give 0, 5, 7, and the two markers of X give 0, 7.5.
TEST_F(DataTransformFiles, JacksonLabConversionWritesOneRowPerIndividual)
{
    write_text("jax.txt",
          "Jackson Lab genotypes\n"                 // four tokens or fewer: skipped
          "Marker\tm1\tm2\tm3\tm4\tm5\n"
          "1\t1\t1\tX\tX\n"
          "0\t5\t12\t0\t7.5\n"
          "ind1\tA\tB\tA\tA\tB\n"
          "\n"
          "ind2\tB\tB\tA\tH\tA\n");
    write_text("jax.traits", "ID ind1 ind2\nwt 20.5 19\n");
    DataTransform t;
    t.TransformNormal(1, "jax.txt", "jax.traits", "jax.map", "jax.dat");
    // This layout declares no parent codes, so the list stays empty and the data file gets a
    // _MarkerCode line with empty places.
    EXPECT_TRUE(t.codes.empty());
    EXPECT_EQ(t.intervals, (Rows{{0, 5, 7}, {0, 7.5}}));
    const std::string data = slurp("jax.dat");
    EXPECT_NE(data.find("_TotalMarker\t5\n"
                        "_MarkerCode\tP1=\tP2=\tF1=\tF1P1=\tF1P2=\t\n"
                        "\n"
                        "*MarkerBegin*\n"
                        "#Ind\tm1\tm2\tm3\tm4\tm5\t;\n"
                        "ind1\tA\tB\tA\tA\tB\t;\n"
                        "ind2\tB\tB\tA\tH\tA\t;\n"
                        "*MarkerEnd*\n"),
              std::string::npos)
        << data;
    // The empty marker codes are among the keys to complete.
    const Texts keys = t.KeysToComplete();
    // The key has to begin at index 1 of its entry, behind one leading character, so a mere
    // mention further on in another entry does not count.
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                            [](const std::string& k) { return k.find("_MarkerCode") == 1; }));
}

// A cross file takes the place of the trait file: each line joins two strain numbers, counted from
// 1, and each distinct cross becomes a strain of the output.
TEST_F(DataTransformFiles, CrossesOfInbredStrainsTakeTheirParentsGenotypes)
{
    write_text("ri.geno",
          "@mat:B\n@pat:D\n@het:H\n@unk:U\n"
          "Chr Locus cM Mb S1 S2 S3\n"
          "1 a 0 1 B D H\n"
          "1 b 4 2 D B U\n"
          "1 c 8 3 B B B\n"
          "1 d 9 4 U U D\n");
    // Sorted by name, the repeat dropped, the CR and the short line ignored.
    write_text("ri.crosses", "2x1\n1x2\n1x2\n3x1\r\n7\n\n");
    DataTransform t;
    t.TransformRIX(0, "ri.geno", "ri.crosses", "ri.map", "ri.dat");
    EXPECT_EQ(t.strains, (Texts{"1x2", "2x1", "3x1"}));
    // The numbers of the file become indices from 0, so "3x1" is the pair 2, 0. The order of the
    // parents is kept: 1x2 and 2x1 remain two crosses, although their genotypes agree here.
    EXPECT_EQ(t.crosses, (std::vector<std::pair<long, long>>{{0, 1}, {1, 0}, {2, 0}}));
    // B x D and D x B give H, B x B gives B, H x B and U x D give ".", U x U
    // keeps U, which the data file writes as ".".
    EXPECT_EQ(t.geno, (std::vector<Texts>{{"H", "H", "."}, {"H", "H", "."}, {"B", "B", "B"},
                                          {"U", "U", "."}}));
    const std::string data = slurp("ri.dat");
    // Crosses bring no phenotypes, so observations and traits are counted as 0 while the three
    // crosses count as genotypes.
    EXPECT_NE(data.find("_Genotypes\t3\n_Observations\t0\n"), std::string::npos);
    EXPECT_NE(data.find("_TraitNumber\t0\n"), std::string::npos);
    EXPECT_NE(data.find("#Mk\t1x2\t2x1\t3x1\t;\na\tH\tH\t.\t;\nb\tH\tH\t.\t;\nc\tB\tB\tB\t;\n"
                        "d\t.\t.\t.\t;\n"),
              std::string::npos)
        << data;
    const std::string tail = "*TraitBegin*\nGeno# ;\n*TraitEnd*\n";
    ASSERT_GE(data.size(), tail.size());
    EXPECT_EQ(data.substr(data.size() - tail.size()), tail);
    // The empty trait block is still to be filled by the user, and the notice about it comes last
    // in the list.
    const Texts keys = t.KeysToComplete();
    EXPECT_NE(keys.back().find("trait block"), std::string::npos);
}

// Each case runs a full conversion on files that differ from a usable pair in the named respect,
// and expects a message that names the place and the cause.
TEST_F(DataTransformFaults, BadInputIsRefusedWithFileLineAndReason)
{
    const std::string codes = "@mat:B\n@pat:D\n@het:H\n";
    const std::string header = "Chr\tLocus\tcM\tMb\tS1\tS2\tS3\n";
    struct Case {
        const char* what;
        std::string geno;
        // The flag crosses decides how this text is used: true sends it to TransformRIX as
        // crosses, false to TransformNormal as traits.
        std::string second;   // trait or cross file
        bool crosses;
        // A part of the expected message is enough; it is searched for, not compared whole.
        std::string message;
    };
    const std::string traits = "ID S1 S2 S3\nt 1 2 3\n";
    // Empty cells are found by counting, since a double tab leaves no value: "1 m2 5 2 B D" has 6
    // values against 4 + 3 = 7. In the single-marker case y1 and y2 are identical, so Y had two
    // markers in the file and one after merging. With three strains, the crosses 0x3 and 2x4 each
    // name a number outside 1 to 3. The cases with a faulty code line have no marker rows, yet the
    // code line is what gets reported.
    const Case cases[] = {
        {"empty cell shifts a row", codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tB\t\tD\n",
         traits, false,
         "genotype file \"in.geno\", line 6: the row of marker \"m2\" holds 6 values, but the "
         "header announces 7 (4 leading columns and 3 strains): a cell is empty or extra!"},
        {"empty Mb cell", codes + header + "1\tm1\t0\t\tB\tD\tB\n", traits, false,
         "line 5: the row of marker \"m1\" holds 6 values"},
        {"no first-parent code, only a commented one",
         "#@mat:B\n@pat:D\n" + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tD\tD\tB\n", traits,
         false, "genotype file \"in.geno\" defines no first-parent code (no \"@mat:\" line"},
        {"no second-parent code", "@mat:B\n" + header + "1\tm1\t0\t1\tB\tD\tB\n", traits, false,
         "defines no second-parent code"},
        {"short code line", "@mat\n@pat:D\n" + header, traits, false,
         "genotype file \"in.geno\", line 1: the code line \"@mat\" gives no first-parent code"},
        {"code line without its code", "@mat:B\n@pat:\t\t\t\n" + header, traits, false,
         "line 2: the code line \"@pat:\" gives no second-parent code"},
        {"two first-parent codes", "@mat:B\n@mat:b\n" + header, traits, false,
         "line 2: a second first-parent code \"b\" after the code \"B\" of line 1!"},
        {"no header", codes + "1\tm1\t0\t1\tB\tD\tB\n", traits, false,
         "genotype file \"in.geno\": no header line beginning with \"Chr\""},
        {"position no number", codes + header + "1\tm1\tNA\t1\tB\tD\tB\n", traits, false,
         "line 5: the position \"NA\" of marker \"m1\" is no number of cM!"},
        {"positions decrease",
         codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t12\t2\tD\tD\tB\n1\tm3\t7\t3\tB\tB\tB\n",
         traits, false,
         "genotype file \"in.geno\": marker \"m3\" of chromosome \"1\" lies at 7 cM, before the "
         "marker ahead of it (\"m2\" at 12 cM): the markers of a chromosome must be in map order!"},
        {"neighbours farther apart than a map holds",
         codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t250.5\t2\tD\tD\tB\n", traits, false,
         "marker \"m2\" of chromosome \"1\" lies 250.5 cM beyond the marker ahead of it (\"m1\"): "
         "a map holds at most 200 cM between neighbouring markers!"},
        {"one marker left after merging",
         codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tD\tD\tB\n"
                          "Y\ty1\t0\t1\tB\tD\tD\nY\ty2\t3\t2\tB\tD\tD\n",
         traits, false,
         "chromosome \"Y\" holds the single marker \"y1|y2\" (after the merging of identical "
         "neighbours), but a map needs at least two markers on every chromosome!"},
        {"trait row with an empty cell", codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tD\tD\tB\n",
         "ID\tS1\tS2\tS3\nt\t1\t\t3\n", false,
         "trait file \"in.second\", line 2: trait \"t\" has 2 values, but the header names 3 "
         "observations: a cell is empty or extra!"},
        {"trait file without traits",
         codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tD\tD\tB\n", "ID S1 S2 S3\n", false,
         "trait file \"in.second\": no trait line after the header!"},
        {"cross without x", codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tD\tD\tB\n",
         "1x2\n123\n", true,
         "cross file \"in.second\", line 2: the cross \"123\" is not two strain numbers joined by "
         "one \"x\" (as in \"1x2\")!"},
        {"cross of strain 0", codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tD\tD\tB\n",
         "0x3\n", true, "Invalid strain ID for the cross \"0x3\"!"},
        {"cross beyond the last strain",
         codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tD\tD\tB\n", "1x2\n2x4\n", true,
         "Invalid strain ID for the cross \"2x4\"!"},
        {"cross of strain names", codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tD\tD\tB\n",
         "BXD1xBXD2\n", true, "Invalid strain ID for the cross \"BXD1xBXD2\"!"},
        {"cross with a blank", codes + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tD\tD\tB\n",
         "1 x 2\n", true, "line 1: the cross \"1 x 2\" holds a blank"},
        {"crosses without a heterozygote code",
         "@mat:B\n@pat:D\n" + header + "1\tm1\t0\t1\tB\tD\tB\n1\tm2\t5\t2\tD\tD\tB\n", "1x2\n",
         true, "defines no heterozygote code (no \"@het:\" line)"},
    };
    for (const Case& c : cases) {
        write_text("in.geno", c.geno);
        write_text("in.second", c.second);
        // A new converter for each case keeps codes and markers from an earlier failed reading out
        // of the next one.
        DataTransform t;
        const std::string msg = error_of([&] {
            if (c.crosses)
                t.TransformRIX(0, "in.geno", "in.second", "out.map", "out.dat");
            else
                t.TransformNormal(0, "in.geno", "in.second", "out.map", "out.dat");
        });
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << "\n  got: " << msg;
        // Nothing is written, not even a temporary file.
        EXPECT_EQ(entries(), (Texts{"in.geno", "in.second"})) << c.what;
    }
}

// The reader is called directly, so these refusals need neither a trait file nor output names.
TEST_F(DataTransformFaults, JacksonLabRowsMustMatchTheMarkers)
{
    const std::string names = "Marker m1 m2 m3 m4 m5\n";
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        // A line of four values is skipped, so the positions are taken for
        // the chromosomes and no line of positions follows.
        {names + "1 1 1 2\n0 5 12 0 7\n",
         "the lines of marker names, chromosomes and positions (each of more than four values) are "
         "not all there!"},
        {names + "1 1 1 2 2 2\n", "line 2: the line holds 6 chromosomes, but the line of marker "
                                  "names announces 5: a cell is empty or extra!"},
        {names + "1 1 1 2 2\n0 5 12 0 7\nind1 A B A A B\nind2 A B A A B B\n",
         "line 5: individual \"ind2\" has 6 genotypes, but the line of marker names announces 5"},
        {names + "1 1 1 2 2\n0 5 12 0 7\n", "no individual after the line of positions!"},
    };
    for (const Case& c : cases) {
        write_text("jax.txt", c.text);
        DataTransform t;
        const std::string msg = error_of([&] { t.ReadJaxFile("jax.txt"); });
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.text << "\n  got: " << msg;
    }
}

// None of the named input files exists. Getting the message about the kind, and not one about
// opening a file, is what proves that the kind is checked first.
TEST_F(DataTransformFaults, KindsOutsideTheAcceptedOnesBeforeAnyFileIsRead)
{
    DataTransform t;
    EXPECT_EQ(error_of([&] { t.TransformNormal(3, "none.geno", "none.t", "o.map", "o.dat"); }),
              "Invalid Data!");
    EXPECT_EQ(error_of([&] { t.TransformNormal(-1, "none.geno", "none.t", "o.map", "o.dat"); }),
              "Invalid Data!");
    EXPECT_EQ(error_of([&] { t.TransformRIX(2, "none.geno", "none.c", "o.map", "o.dat"); }),
              "Invalid Data!");
    // Kind 1 is a known layout but cannot be crossed: without parent codes there is no telling
    // which two genotypes make a heterozygote. It therefore gets its own reason instead of the
    // general message.
    EXPECT_NE(error_of([&] { t.TransformRIX(1, "none.geno", "none.c", "o.map", "o.dat"); })
                  .find("a Jackson Lab file has no parent codes"),
              std::string::npos);
    // With an accepted kind the same missing file is reached and reported, which confirms that the
    // refusals above came earlier.
    EXPECT_EQ(error_of([&] { t.TransformNormal(0, "none.geno", "none.t", "o.map", "o.dat"); }),
              "Can not open the file none.geno for read!");
    // The last call had usable output names and still failed on its input, so the check of those
    // names must leave no empty o.map or o.dat behind.
    EXPECT_TRUE(entries().empty());
}

TEST_F(DataTransformFaults, OutputNamesAreCheckedBeforeReadingAndCommittedTogether)
{
    write_text("bxd.geno", database_file());
    write_text("bxd.traits", kTraits);
    // The text is kept to compare afterwards: a refusal that came after the output had been opened
    // would already have emptied this input.
    const std::string geno = slurp("bxd.geno");
    {
        DataTransform t;
        EXPECT_EQ(error_of([&] { t.TransformNormal(0, "bxd.geno", "bxd.traits", "bxd.geno", "o.dat"); }),
                  "The map file \"bxd.geno\" would replace the input file \"bxd.geno\"; choose "
                  "another result name!");
        EXPECT_EQ(slurp("bxd.geno"), geno);
    }
    {
        DataTransform t;
        // The same file is spelled differently here, with "./" in front, so comparing the two
        // names as text would miss the clash.
        EXPECT_NE(error_of([&] { t.TransformNormal(0, "bxd.geno", "bxd.traits", "o.map", "./bxd.traits"); })
                      .find("The data file \"./bxd.traits\" would replace the input file"),
                  std::string::npos);
    }
    {
        DataTransform t;
        EXPECT_EQ(error_of([&] { t.TransformNormal(0, "bxd.geno", "bxd.traits", "o.txt", "o.txt"); }),
                  "The map file and the data file would both be \"o.txt\"; choose two names!");
    }
    {
        // The data file cannot be created: refused before the genotype file
        // is read (it does not even exist), and no map file is left.
        DataTransform t;
        EXPECT_EQ(error_of([&] { t.TransformNormal(0, "absent.geno", "bxd.traits", "o.map", "nodir/o.dat"); }),
                  "Can not open the file nodir/o.dat for write!");
    }
    // Four refused conversions have passed, and the directory still holds just the two inputs.
    EXPECT_EQ(entries(), (Texts{"bxd.geno", "bxd.traits"}));

    // A conversion that fails after reading leaves the files of an earlier
    // one as they were.
    write_text("o.map", "old map\n");
    write_text("o.dat", "old data\n");
    // The header names four observations and the row gives three values. The genotype file is
    // good, so this failure comes later than the checks of the names and after the genotypes have
    // been read.
    write_text("bad.traits", "ID BXD1 BXD2 D2/J B6D2F1\nyield 1 2 3\n");
    DataTransform t;
    EXPECT_NE(error_of([&] { t.TransformNormal(0, "bxd.geno", "bad.traits", "o.map", "o.dat"); })
                  .find("line 2: trait \"yield\" has 3 values"),
              std::string::npos);
    // Both old texts must survive, not just one: a result may take its final name only once the
    // whole conversion has succeeded, or a map and a data file of different runs could end up side
    // by side.
    EXPECT_EQ(slurp("o.map"), "old map\n");
    EXPECT_EQ(slurp("o.dat"), "old data\n");
    EXPECT_EQ(entries(), (Texts{"bad.traits", "bxd.geno", "bxd.traits", "o.dat", "o.map"}));
}

}  // namespace

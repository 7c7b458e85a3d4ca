// The written files: every population type reads back through the own
// readers and the population factory to the population bred; the layouts of
// the map, data and effect files; the output names and the all-or-nothing
// writing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "foundation/GlobVarb.h"
#include "population/data.h"
#include "population/data_creator.h"
#include "simulation/SimuFixture.h"

using simu_test::Param;

namespace {

using simu_test::slurp;

bool has_line(const std::string& text, const std::string& line)
{
    // The added line breaks let the first and last line match too, and prevent a match on part of
    // a line. The wanted text may itself span several lines.
    return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}

// The marker code of locus i of chromosome c of genome g as the data file
// writes it.
char code_of(const cross_simu::Genome& g, long c, std::size_t i, bool one_homologue)
{
    // A line of an intercross is described by its first homologue alone, so it can never be coded
    // H.
    const auto a = g[c][0][i], b = one_homologue ? a : g[c][1][i];
    return a != b ? 'H' : a == 0 ? 'A' : 'B';
}

// The bred genotypes (or, for RIX, the lines) as marker codes per chromosome.
std::vector<std::vector<std::vector<char>>> bred_codes(const cross_simu& s, bool rix)
{
    // A RIX file carries the genotypes of the parent lines, not those of the hybrids, so the
    // previous generation is the one to compare.
    const auto& rows = rix ? s._prev_popu : s._popu;
    // Indexed by chromosome, then individual, then marker, the same nesting as the readers return.
    std::vector<std::vector<std::vector<char>>> out(static_cast<std::size_t>(s._chs_n));
    for (long c = 0; c < s._chs_n; ++c)
        for (const auto& g : rows) {
            std::vector<char> codes;
            // QTL positions are loci of the genome but no markers, and the data file does not show
            // them.
            for (std::size_t i = 0; i < g[c][0].size(); ++i)
                if (!s._is_QTL_locus[c][i]) codes.push_back(code_of(g, c, i, rix));
            out[c].push_back(codes);
        }
    return out;
}

}  // namespace

TEST(CrossSimuOutput, EveryTypeReadsBackToThePopulationBred)
{
    struct Row {
        const char* organism;
        const char* cross;
        const char* word;
        long code;
    };
    // The word is what the data file names the population, the code what the reader makes of it.
    // Different crosses can share a code: B1B1 and DF both read as 4. The number of partners
    // decides between IF2RI with 1 and RIX with 5.
    const Row rows[] = {
        {"", "D\n_progeny_number 40", "DH", 0},
        {"", "B1\n_progeny_number 40", "B1", 2},
        {"", "B2\n_progeny_number 40", "B2", 3},
        {"", "F\n_progeny_number 40", "F2", 5},
        {"", "B1 B1\n_progeny_number 20 2", "B1B1", 4},
        {"", "D F\n_progeny_number 20 2", "DF", 4},
        {"", "D I\n_progeny_number 20 2", "IF2DH", 5},
        {"", "F F F F F F F F F\n_progeny_number 40 1 1 1 1 1 1 1 1", "RI", 1},
        {"", "F F F F F F F F F I\n_progeny_number 12 1 1 1 1 1 1 1 1 1", "IF2RI", 6},
        {"", "F F F F F F F F F I\n_progeny_number 12 1 1 1 1 1 1 1 1 5", "RIX", 9},
        {"_organism silkworm\n", "F\n_progeny_number 40", "F2", 5},
        {"_organism silkworm\n", "F B4\n_progeny_number 20 2", "FB4", 5},
    };
    for (const Row& row : rows) {
        Param p;
        p.files = row.organism + p.files;
        p.cross = std::string("_cross_information ") + row.cross + "\n";
        cross_simu s;
        simu_test::run(s, p);
        const std::string what = std::string(row.organism) + row.cross;
        EXPECT_EQ(s.popu_type_word(), row.word) << what;
        std::unique_ptr<data> back;
        // The readers throw strings as well as literals. Catching both turns a refusal into a
        // failure of this row, and the other rows still run.
        try {
            // The pointer takes over the created object, which is freed at the end of the row.
            back.reset(data_creator::malloc_data(0, "sim.map", "sim.txt"));
        } catch (const std::string& e) {
            ADD_FAILURE() << what << ": " << e;
            continue;
        } catch (const char* e) {
            ADD_FAILURE() << what << ": " << e;
            continue;
        }
        const bool rix = std::string(row.word) == "RIX";
        EXPECT_EQ(back->popu_type(), row.code) << what;
        EXPECT_EQ(back->get_popu_name(), row.word) << what;
        EXPECT_EQ(back->get_obs_num(), s._n_obs) << what;
        // For RIX each hybrid counts as a genotype of its own, so the number equals that of the
        // observations.
        EXPECT_EQ(back->get_gen_num(), rix ? s._n_obs : s._popu_size) << what;
        if (rix) {
            EXPECT_EQ(back->get_parent_num(), static_cast<long>(s._prev_popu.size())) << what;
            EXPECT_EQ(back->get_parent_mk_gen(), bred_codes(s, true)) << what;
        } else {
            // Doubled haploids and RI lines cannot carry a heterozygote: the
            // few that 9 selfings leave are read as missing, and counted.
            auto expected = bred_codes(s, false);
            long heterozygous = 0;
            // Codes 0 and 1 are the types of fully homozygous lines. The expected H calls are
            // changed here and counted, to be compared with the count the reader keeps.
            if (row.code == 0 || row.code == 1)
                for (auto& group : expected)
                    for (auto& codes : group)
                        for (char& c : codes)
                            if (c == 'H') {
                                c = '.';
                                ++heterozygous;
                            }
            EXPECT_EQ(back->get_mk_gen(), expected) << what;
            long counted = 0;
            for (const auto& group : back->get_calls_read_as_missing())
                for (long n : group) counted += n;
            EXPECT_EQ(counted, heterozygous) << what;
        }
        // Must hold before the loop below uses the chromosome numbers as indexes.
        ASSERT_EQ(back->LG_num(), s._chs_n) << what;
        for (long c = 0; c < s._chs_n; ++c)
            for (long j = 1; j < s._mk_n[c]; ++j)
                EXPECT_DOUBLE_EQ(back->M_dst(c, j), s._itvl_dst[c][j - 1]) << what;
        std::vector<double> y;
        back->obs(0, y);
        ASSERT_EQ(y.size(), s._pheno.size()) << what;
        // The file has four decimals, so rounding can move a value by up to 0.00005.
        for (std::size_t o = 0; o < y.size(); ++o) EXPECT_NEAR(y[o], s._pheno[o], 5e-5) << what;
    }
}

TEST(CrossSimuOutput, MapFileLayout)
{
    // The chromosomes have different lengths, so rows 4 and 5 of the input hold one distance only.
    // It belongs to the second chromosome.
    std::ofstream("adopted.map") << "_Chromosomes 2\n_MapFunction K\n_MarkerNumbers 3 5\n*MapBegin*\n"
                                    "Marker# A B\n1 0 0\n2 12.345 5\n3 3 5\n4 5\n5 5\n*MapEnd*\n";
    Param p;
    p.map = "_existed_linkage_map \"adopted.map\"\n";
    p.qtl = "_QTL_number 1\n" + simu_test::qtl_entry("Q1", 2, 1, 3, 1, 0);
    cross_simu s;
    simu_test::run(s, p);
    // The exact text fixes the rounding to one decimal, 12.345 to 12.3, and the empty column that
    // keeps the distances of the longer chromosome under their heading.
    EXPECT_EQ(slurp("sim.map"),
              "// Result file of Tessellan\n"
              "// Monte Carlo simulation for QTL mapping experiment\n"
              "// Contents: linkage map\n\n"
              "_MapFunction\tK\n_DistanceUnit\tcM\n_Chromosomes\t2\n_MarkerNumbers\t3\t5\t\n\n"
              "*MapBegin*\n"
              "Marker#   Ch1       Ch2       \n"
              "1         0.0       0.0       \n"
              "2         12.3      5.0       \n"
              "3         3.0       5.0       \n"
              "4                   5.0       \n"
              "5                   5.0       \n"
              "*MapEnd*");
    // The map function is global and the adopted map asks for K. It is set back to 0 so that later
    // tests compute their fractions as before.
    g_map_function = 0;
}

TEST(CrossSimuOutput, DataFileHeadAndRecords)
{
    Param p;
    p.files = "_organism drosophila\n" + p.files;
    p.design = "_seed 7\n_environment_number 2\n_replication_number 1\n_V(En)/Vp 0.1\n"
               "_V(Rp)/Vp 0\n_V(Er)/Vp 0.5\n_trait_mean 10\n";
    p.cross = "_cross_information F\n_progeny_number 100\n";
    cross_simu s;
    simu_test::run(s, p);
    const std::string text = slurp("sim.txt");
    // Drosophila gets no organism line in the data file; the silkworm run below does.
    EXPECT_EQ(text.find("_Organism"), std::string::npos);
    // 100 genotypes in 2 environments give the 200 observations of the head. The 9 markers are
    // numbered through across the chromosomes.
    EXPECT_EQ(text.rfind("// Result file of Tessellan\n// Monte Carlo simulation for QTL mapping "
                         "experiment\n// Contents: data\n\n_Population\tF2\n_Genotypes\t100\n"
                         "_Observations\t200\n_Environments\tyes\n_Replications\tno\n"
                         "_TraitNumber\t1\n_TotalMarker\t9\n"
                         "_MarkerCode\tP1=A P2=B F1=H F1P1=C F1P2=D\n\n*MarkerBegin*\n"
                         "Indi#\tMK1\tMK2\tMK3\tMK4\tMK5\tMK6\tMK7\tMK8\tMK9\t;\n",
                         0),
              0u);
    EXPECT_TRUE(has_line(text, "*TraitBegin*\nEnv#\tGeno#\tSimTrait\t;"));
    // Set to the fixed format with four decimals of the file, so that the records can be compared
    // as text.
    std::ostringstream first, last;
    first.setf(std::ios::fixed);
    first.precision(4);
    last.setf(std::ios::fixed);
    last.precision(4);
    first << "1\t1\t" << s._pheno[0] << "\t;";
    // The last record is observation 200, index 199: environment 2 follows the 100 records of
    // environment 1.
    last << "2\t100\t" << s._pheno[199] << "\t;\n*TraitEnd*";
    EXPECT_TRUE(has_line(text, first.str()));
    // Compared with the very end of the text, so there is no line break after *TraitEnd*.
    EXPECT_EQ(text.substr(text.size() - last.str().size()), last.str());

    Param rix;
    rix.files = "_organism silkworm\n" + rix.files;
    rix.cross = "_cross_information F\n_progeny_number 10\n";
    cross_simu t;
    simu_test::run(t, rix);
    EXPECT_TRUE(has_line(slurp("sim.txt"), "_Organism\tsilkworm"));

    Param lines;
    // Six lines with 5 partners each give every pair once, 5 + 4 + 3 + 2 + 1 = 15 observations,
    // while _Genotypes counts the 6 lines.
    lines.cross = "_cross_information F F F F F F F F F I\n_progeny_number 6 1 1 1 1 1 1 1 1 5\n";
    cross_simu u;
    simu_test::run(u, lines);
    const std::string rix_text = slurp("sim.txt");
    EXPECT_TRUE(has_line(rix_text, "_PaternalEffects yes\n_MaternalEffects yes\n_Genotypes\t6"));
    EXPECT_TRUE(has_line(rix_text, "_Observations\t15"));
    EXPECT_NE(rix_text.find("\n1x2\t"), std::string::npos);
}

TEST(CrossSimuOutput, EffectFileLayout)
{
    Param p;
    // Chromosome 1 has 10 markers, so interval 2 of chromosome 2 lies between markers 12 and 13.
    // The QTL is 3 cM into it, after one interval of 10 cM, which gives the site 13.00.
    p.map = "_existed_linkage_map no\n_chromosome_number 2\n_marker_number 10 4\n"
            "_interval_distance 10 10\n_distance_variance 0 0\n";
    p.qtl = "_QTL_number 1\n" + simu_test::qtl_entry("Q1", 2, 2, 3, 1, 0.5);
    // A pair of Q1 with itself is enough here, since only the layout of the pair's line is looked
    // at.
    p.epi = "_epistasis_number 1\n_epistasis P\n_QTL_i Q1\n_QTL_j Q1\n_AA_effect 0.25\n_epistasis_end\n";
    cross_simu s;
    simu_test::run(s, p);
    const std::string one = slurp("sim.eff");
    EXPECT_EQ(one.rfind("// Result file of Tessellan\n// Monte Carlo simulation for QTL mapping "
                        "experiment\n// Contents: setted effect parameters\n\n\n\n_QTL_info_start\n"
                        "QTL       Interval            Site(cM)  A         R.C.      D         "
                        "R.C.      \n2-2       MK12-MK13           13.00     1.0000    ",
                        0),
              0u)
        << one;
    EXPECT_TRUE(has_line(one, "_QTL_info_end\n\n_epistasis_info_start"));
    std::ostringstream pair;
    pair.setf(std::ios::fixed);
    pair.precision(4);
    // The contribution is taken from the object, as it depends on the variance. The names and the
    // effect are fixed text.
    pair << "Q1        Q1        0.2500    " << s._epi_aa_rc[0];
    EXPECT_NE(one.find("\n" + pair.str()), std::string::npos);

    // The same model with two environments and two replications adds the effect lines at the head
    // and one column per environment for each interaction.
    Param e2 = p;
    e2.design = "_seed 7\n_environment_number 2\n_replication_number 2\n_V(En)/Vp 0.1\n"
                "_V(Rp)/Vp 0.1\n_V(Er)/Vp 0.5\n_trait_mean 10\n";
    cross_simu t;
    simu_test::run(t, e2);
    const std::string two = slurp("sim.eff");
    EXPECT_NE(two.find("\n\n\n_envrionment_effect\t"), std::string::npos);
    EXPECT_NE(two.find("_replication_effect\t"), std::string::npos);
    EXPECT_NE(two.find("AE1       AE2       R.C.      DE1       DE2       R.C."), std::string::npos);
    EXPECT_NE(two.find("AAE1      AAE2      R.C.      ADE1"), std::string::npos);
}

TEST(CrossSimuOutput, NamesAreCheckedAndFilesWrittenTogether)
{
    Param p;
    // The map would be written over the parameter file from which the run is being read.
    p.files = "_map_file \"param.txt\"\n_data_file \"sim.txt\"\n_QTL_effect_file \"sim.eff\"\n";
    cross_simu a;
    const simu_test::Failure f = simu_test::failure_of([&] { simu_test::run(a, p); });
    EXPECT_NE(f.text.find("would replace the input file \"param.txt\""), std::string::npos) << f.text;

    // Here the names clash among the outputs, where the later file would replace the earlier one.
    p.files = "_map_file \"sim.txt\"\n_data_file \"sim.txt\"\n_QTL_effect_file \"sim.eff\"\n";
    cross_simu b;
    EXPECT_EQ(simu_test::failure_of([&] { simu_test::run(b, p); }).text,
              "The map file and the data file of the parameter file are one file \"sim.txt\"; give "
              "each output file a name of its own!");

    // A file that cannot be written stops with its own text, and no file is
    // written at all.
    struct Row {
        const char* files;
        const char* message;
    };
    // One name at a time points into a directory that does not exist. In the last row the map and
    // data files could be written, and must still not be left behind.
    const Row rows[] = {
        {"_map_file \"no/such/dir.map\"\n_data_file \"new.txt\"\n_QTL_effect_file \"new.eff\"\n",
         "Output map file error! cross_simu::output"},
        {"_map_file \"new.map\"\n_data_file \"no/such/dir.txt\"\n_QTL_effect_file \"new.eff\"\n",
         "Output data file error! cross_simu::output"},
        {"_map_file \"new.map\"\n_data_file \"new.txt\"\n_QTL_effect_file \"no/such/dir.eff\"\n",
         "Output the QTL parameters error! cross_simu::output"},
    };
    for (const Row& row : rows) {
        p.files = row.files;
        // A new object for each row, so that nothing carries over from the failed run before.
        cross_simu c;
        const simu_test::Failure g = simu_test::failure_of([&] { simu_test::run(c, p); });
        EXPECT_EQ(g.text, row.message);
        EXPECT_EQ(g.kind, 'c') << row.message;
        // All three names are looked for, although each row uses only two of them.
        for (const char* name : {"new.map", "new.txt", "new.eff"})
            EXPECT_FALSE(std::filesystem::exists(name)) << row.message;
    }
}

#include "mapping/MCIM_I.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EpiFixture.h"
#include "LeastSquares.h"
#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/mk_slct.h"
#include "mapping/ResultText.h"
#include "mapping/mk_slct_I.h"
#include "mixed_model/Hend3_ST.h"
#include "population/data.h"

namespace {

class Epistasis : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_GibbsSmplSize = 0;   // the jackknife: estimates are least squares
    }
    SettingsSnapshot settings;
};

// Runs the pipeline with the standard output captured.
std::string run(MCIM& m, long permutations)
{
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    try {
        m.implement(permutations);
    } catch (...) {
        std::cout.rdbuf(old);
        throw;
    }
    std::cout.rdbuf(old);
    return out.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Positions in the order the messages appear; npos for a missing one.
std::vector<std::size_t> positions(const std::string& out, const std::vector<std::string>& msgs)
{
    std::vector<std::size_t> at;
    for (const auto& m : msgs) at.push_back(out.find(m + "\n\n"));
    return at;
}

// Two chromosomes of 6 markers 10 cM apart (intervals 1-5 and 7-11).
simpopu::Cross two_chromosomes(long n)
{
    simpopu::Cross s;
    s.kind = simpopu::Kind::DH;
    s.itvl = {std::vector<double>(5, 10.0), std::vector<double>(5, 10.0)};
    s.n = n;
    return s;
}

// ------------------------------------------------------------ the two roads

TEST_F(Epistasis, TwoDimensionalScanFindsAPlantedPairWithoutMainEffects)
{
    // 40 lines; the pair between the markers at 20 cM of both chromosomes
    // (serial numbers 3 and 9) has no main effect.
    simpopu::Cross s = two_chromosomes(40);
    s.sd = 0.5;
    s.seed = 2024;
    simpopu::Files f;
    data* p = epifix::load(s, {{0, 2, 1, 2, 1.5}}, f);
    g_2D_scan = true;
    g_SupGenPre = true;
    g_ShowAllPeaks = true;
    std::unique_ptr<MCIM_I> m(new MCIM_I(p, new mk_slct_I(p)));
    const std::string out = run(*m, 100);

    const std::vector<std::size_t> at =
        positions(out, {"Marker interval selection ......", "1D genome scan complete!",
                        "Marker interval interaction analysis ......",
                        "Marker interval interaction analysis complete!",
                        "Partial 2D genome scan for epistasis ......",
                        "Partial 2D genome scan complete!",
                        "Now perform genetic effect estimation ......"});
    for (std::size_t k = 0; k < at.size(); ++k) {
        ASSERT_NE(at[k], std::string::npos) << k;
        if (k > 0) {
            EXPECT_LT(at[k - 1], at[k]) << k;
        }
    }
    EXPECT_EQ(out.find("Searching for epistasis"), std::string::npos);

    // The pair is found with both loci within 10 cM of the planted markers.
    ASSERT_EQ(m->_epi_num.size(), 1u);
    ASSERT_GE(m->_epi_num[0], 1);
    bool found = false;
    for (long e = 0; e < m->_epi_num[0]; ++e) {
        const long s1 = m->_epi_itvl[0][0][e], s2 = m->_epi_itvl[0][1][e];
        const double x1 = m->_data->M0_M_dst(s1) + m->_epi_dst[0][0][e];
        const double x2 = m->_data->M0_M_dst(s2) + m->_epi_dst[0][1][e];
        if (m->_data->LG(s1) == 0 && m->_data->LG(s2) == 1 && std::fabs(x1 - 20) <= 10 &&
            std::fabs(x2 - 20) <= 10)
            found = true;
        // Support intervals hold their loci.
        EXPECT_LE(m->_epi_CI[0][0][e], x1 + 1e-9);
        EXPECT_GE(m->_epi_CI[0][1][e], x1 - 1e-9);
        EXPECT_LE(m->_epi_CI[0][2][e], x2 + 1e-9);
        EXPECT_GE(m->_epi_CI[0][3][e], x2 - 1e-9);
    }
    EXPECT_TRUE(found);
    ASSERT_FALSE(m->_epi_eff_lines[0].empty());
    EXPECT_EQ(ls::tokens(m->_epi_eff_lines[0][0]),
              (std::vector<std::string>{"QTL_i", "interval_i", "position_i", "range_i", "QTL_j",
                                        "interval_j", "position_j", "range_j", "AA", "SE",
                                        "P-Value"}));
    for (std::size_t l = 1; l < m->_epi_eff_lines[0].size(); ++l)
        EXPECT_EQ(ls::tokens(m->_epi_eff_lines[0][l]).size(), 11u);

    // The result file: every plot block, and the epistasis blocks.
    std::ostringstream file;
    m->output(file, 4, 15, true, true);
    const std::vector<std::string> L = lines_of(file.str());
    auto find = [&](const std::string& first) {
        return std::find_if(L.begin(), L.end(), [&](const std::string& l) {
            return l.compare(0, first.size(), first) == 0;
        });
    };
    for (const char* block : {"_plot_interval", "_plot_interval_interaction", "_plot_QTL",
                              "_plot_epistasis", "_variance_components", "_epistasis_effect",
                              "_epistasis_heritability", "_genotype_value"})
        EXPECT_NE(find(block), L.end()) << block;
    // The epistasis plot: the critical value, the axes and one line per row
    // point, then the empty line that ends the block.
    auto plot = find("_plot_epistasis");
    ASSERT_NE(plot, L.end());
    const std::size_t rows = m->_itvl_2D[0][0].size(), cols = m->_itvl_2D[0][1].size();
    ASSERT_GT(rows, 0u);
    EXPECT_EQ(ls::tokens(plot[2]).size(), cols + 1);   // "_interval_x" and the columns
    EXPECT_EQ(ls::tokens(plot[3]).size(), rows + 1);
    EXPECT_EQ(ls::tokens(plot[4]).size(), cols + 1);
    EXPECT_EQ(ls::tokens(plot[5]).size(), rows + 1);
    for (std::size_t r = 0; r < rows; ++r) {
        EXPECT_EQ(ls::tokens(plot[6 + static_cast<long>(r)]).size(), cols) << r;
        EXPECT_FALSE(plot[6 + static_cast<long>(r)].empty());
    }
    EXPECT_EQ(plot[6 + static_cast<long>(rows)], "");
    // The variance block has the epistasis columns.
    auto var = find("_variance_components");
    EXPECT_EQ(ls::tokens(var[3]), (std::vector<std::string>{"V(A)/V(P)", "V(I)/V(P)", "V(A+AA)/V(P)"}));

    // The list of all two-dimensional peaks: its header and one line per
    // peak (two loci of three fields and the F value).
    auto all = find("_all_peaks_2D");
    ASSERT_NE(all, L.end());
    EXPECT_EQ(ls::tokens(all[2]), (std::vector<std::string>{"QTL_i", "interval_i", "position_i",
                                                            "QTL_j", "interval_j", "position_j"}));
    ASSERT_FALSE(m->_all_epi_idx[0][0].empty());
    for (std::size_t k = 0; k < m->_all_epi_idx[0][0].size(); ++k)
        EXPECT_EQ(ls::tokens(all[3 + static_cast<long>(k)]).size(), 7u) << k;
    EXPECT_EQ(all[3 + static_cast<long>(m->_all_epi_idx[0][0].size())], "");

    // Without the plot flags no plot block is written.
    std::ostringstream bare;
    m->output(bare, 4, 15, false, false);
    EXPECT_EQ(bare.str().find("_plot_"), std::string::npos);
}

TEST_F(Epistasis, WithoutTheScanOnlyPairsAmongTheQTLAreSearched)
{
    // Two additive QTL at the markers at 20 cM that also interact.
    simpopu::Cross s = two_chromosomes(80);
    s.sd = 0.5;
    s.qtl = {{0, 20.0, 0.8, 0.0}, {1, 20.0, 0.8, 0.0}};
    simpopu::Files f;
    data* p = epifix::load(s, {{0, 2, 1, 2, 1.0}}, f);
    g_2D_scan = false;
    g_SupGenPre = false;
    std::unique_ptr<MCIM_I> m(new MCIM_I(p, new mk_slct(p)));
    const std::string out = run(*m, 0);
    const std::vector<std::size_t> at =
        positions(out, {"1D genome scan complete!",
                        "Searching for epistasis among single-locus effect QTLs ......",
                        "Searching for epistasis complete!",
                        "Now perform genetic effect estimation ......"});
    for (std::size_t k = 0; k < at.size(); ++k) {
        ASSERT_NE(at[k], std::string::npos) << k;
        if (k > 0) {
            EXPECT_LT(at[k - 1], at[k]) << k;
        }
    }
    EXPECT_EQ(out.find("Partial 2D"), std::string::npos);
    EXPECT_EQ(out.find("interaction analysis"), std::string::npos);
    ASSERT_EQ(m->_QTL_itvl[0].size(), 2u);
    EXPECT_EQ(m->_epi_itvl[0], m->_mim_itvl[0]);
    EXPECT_EQ(m->_epi_dst[0], m->_mim_dst[0]);
    EXPECT_EQ(m->_epi_CI[0], m->_mim_CI[0]);
    ASSERT_EQ(m->_epi_itvl[0][0].size(), 1u);
    EXPECT_TRUE(m->_itvl_2D.empty());

    std::ostringstream file;
    m->output(file, 4, 15, true, true);
    EXPECT_EQ(file.str().find("_plot_epistasis"), std::string::npos);
    EXPECT_EQ(file.str().find("_plot_interval_interaction"), std::string::npos);
    EXPECT_NE(file.str().find("_epistasis_effect"), std::string::npos);
}

// ------------------------------------------------------------ estimation

// An 80-line DH population with two traits (the second a multiple of the
// first), a QTL and a pair set by hand on the first trait, nothing on the
// second.
class FullModel : public Epistasis {
protected:
    void SetUp() override
    {
        Epistasis::SetUp();
        simpopu::Cross s = two_chromosomes(80);
        s.qtl = {{0, 20.0, 0.8, 0.0}};
        s.scaled_copies = {3.0};
        s.missing = 0.05;
        data* p = epifix::load(s, {{0, 3, 1, 1, 0.9}}, f);
        m.reset(new MCIM_I(p, new mk_slct(p)));
        m->init(0);
        m->_QTL_itvl = {{3}, {}};
        m->_QTL_dst = {{0.0}, {}};
        m->_QTL_CI = {{{15.0}, {25.0}}, {{}, {}}};
        m->_QTL_mat = {{}, {}};
        m->_epi_itvl = {{{4}, {8}}, {{}, {}}};
        m->_epi_dst = {{{3.0}, {1.0}}, {{}, {}}};
        m->_epi_CI = {{{28.0}, {38.0}, {5.0}, {15.0}}, {{}, {}, {}, {}}};
    }
    simpopu::Files f;
    std::unique_ptr<MCIM_I> m;
};

TEST_F(FullModel, EstimatesAreLeastSquaresAndTheSharesAddUp)
{
    m->full_mdl(4);
    std::vector<double> y;   // as the data file gives them
    m->_data->obs(0, y);
    const std::size_t n = y.size();
    std::vector<double> a, x1, x2;
    m->xA(a, 0, 3, 0.0);
    m->xA(x1, 0, 4, 3.0);
    m->xA(x2, 0, 8, 1.0);
    std::vector<double> aa(n);
    for (std::size_t j = 0; j < n; ++j) aa[j] = x1[j] * x2[j];
    const ls::Fit full = ls::fit({ls::ones(n), a, aa}, y);
    ASSERT_EQ(m->_QTL_num[0], 1);
    ASSERT_EQ(m->_epi_num[0], 1);
    EXPECT_NEAR(m->_miu[0], full.b[0], 1e-8);
    EXPECT_NEAR(m->_a[0][0], full.b[1], 1e-8);
    EXPECT_NEAR(m->_aa[0][0], full.b[2], 1e-8);

    // Shares over the phenotypic sum of squares about the mean.
    const double R0 = ls::fit({ls::ones(n)}, y).sse;
    const double sse_A = ls::fit({ls::ones(n), a}, y).sse;
    EXPECT_NEAR(m->_VG_VP[0], (R0 - full.sse) / R0, 1e-9);
    EXPECT_NEAR(m->_VA_VP[0], (R0 - sse_A) / R0, 1e-9);
    EXPECT_NEAR(m->_VI_VP[0], (sse_A - full.sse) / R0, 1e-9);
    EXPECT_NEAR(m->_VA_VP[0] + m->_VI_VP[0], m->_VA_AA_VP[0], 1e-12);
    EXPECT_NEAR(m->_VA_AA_VP[0], m->_VG_VP[0], 1e-12);
    EXPECT_NEAR(m->_Ve_VP[0], full.sse / R0, 1e-9);
    // h^2(a) alone over the mean, h^2(aa) on top of the additive column.
    EXPECT_NEAR(m->_a_h2[0][0], (R0 - sse_A) / R0, 1e-9);
    EXPECT_NEAR(m->_aa_h2[0][0], (sse_A - full.sse) / R0, 1e-9);

    // The combined share, measured afresh over the mean design (the
    // fitting objects hold the standardised observations, so the total sum
    // of squares is theirs).
    Matrix Q = {a, aa};
    std::unique_ptr<Hend3_ST> obj(m->init_Hend3(0));
    double share = 0;
    m->DivAddEpiFixRC(0, ls::fit({ls::ones(n)}, m->_Y[0]).sse, obj.get(), Q, 0, 1, 1, 1, share);
    EXPECT_NEAR(share, m->_VA_AA_VP[0], 1e-9);

    // The second trait has neither QTL nor pairs.
    EXPECT_EQ(m->_epi_num[1], 0);
    EXPECT_TRUE(m->_epi_eff_lines[1].empty());
    EXPECT_TRUE(m->_epi_h2_text[1].empty());
    EXPECT_EQ(m->_VG_VP[1], 0.0);
}

TEST_F(FullModel, EffectAndHeritabilityTablesOfThePairs)
{
    m->full_mdl(4);
    ASSERT_GE(m->_epi_eff_lines[0].size(), 2u);   // the pair is strong
    const std::vector<std::string> tok = ls::tokens(m->_epi_eff_lines[0][1]);
    ASSERT_EQ(tok.size(), 11u);
    EXPECT_EQ(tok[0], "1-4");                // chromosome 1, interval 4
    EXPECT_EQ(tok[1], "c1m4-c1m5");
    EXPECT_EQ(tok[2], "33.0");               // 30 cM + 3
    EXPECT_EQ(tok[3], "28.0-38.0");
    EXPECT_EQ(tok[4], "2-2");                // chromosome 2, its second marker
    EXPECT_EQ(tok[6], "11.0");
    EXPECT_EQ(tok[7], "5.0-15.0");
    EXPECT_EQ(tok[8], ResultText::Fixed(m->_aa[0][0], 4));
    // The heritability table.
    const std::vector<std::string> h2 = lines_of(m->_epi_h2_text[0]);
    ASSERT_EQ(h2.size(), 3u);
    EXPECT_EQ(h2[0], "_epistasis_heritability");
    EXPECT_EQ(ls::tokens(h2[1]), (std::vector<std::string>{"QTL_i", "QTL_j", "h^2(aa)"}));
    EXPECT_EQ(ls::tokens(h2[2])[0], "1-4");
    EXPECT_EQ(ls::tokens(h2[2])[1], "2-2");
    // The variance block of a trait with pairs has V(I) and V(A+AA); that of
    // a trait without has V(A) alone in its fourth line.
    EXPECT_EQ(ls::tokens(lines_of(m->_var_comp_text[0])[3]),
              (std::vector<std::string>{"V(A)/V(P)", "V(I)/V(P)", "V(A+AA)/V(P)"}));
    EXPECT_EQ(ls::tokens(lines_of(m->_var_comp_text[1])[3]),
              (std::vector<std::string>{"V(A)/V(P)"}));
    EXPECT_EQ(lines_of(m->_var_comp_text[1]).size(), 5u);
}

TEST_F(FullModel, ResultFileLayoutOfTraitsWithPairsAndWithNothing)
{
    // The first trait has a pair but no QTL.
    m->_QTL_itvl = {{}, {}};
    m->_QTL_dst = {{}, {}};
    m->_QTL_CI = {{{}, {}}, {{}, {}}};
    g_SupGenPre = false;
    g_ShowAllPeaks = false;
    m->full_mdl(4);
    std::ostringstream file;
    m->output(file, 4, 15, false, false);
    const std::vector<std::string> L = lines_of(file.str());
    ASSERT_GE(L.size(), 14u);
    EXPECT_EQ(L[0], "// Result file of Tessellan");
    EXPECT_EQ(L[1], "");
    EXPECT_EQ(L[2], "");
    EXPECT_EQ(L[3], "_trait 1 y1");
    EXPECT_EQ(L[4], "");
    EXPECT_EQ(L[5].rfind("_variance_components (population mean: ", 0), 0u);
    // Four lines of shares, the empty line after the block, the empty QTL
    // heritability text between two empty lines, then the pair table.
    EXPECT_EQ(L[10], "");
    EXPECT_EQ(L[11], "");
    EXPECT_EQ(L[12], "");
    EXPECT_EQ(L[13], "_epistasis_effect");
    EXPECT_EQ(ls::tokens(L[14])[0], "QTL_i");
    EXPECT_EQ(L[14].back(), ';');
    EXPECT_EQ(file.str().find("_QTL_effect"), std::string::npos);
    // The second trait: its line and the empty heritability text, nothing
    // else.
    const auto second = std::find(L.begin(), L.end(), "_trait 2 y2");
    ASSERT_NE(second, L.end());
    EXPECT_EQ(std::vector<std::string>(second, L.end()),
              (std::vector<std::string>{"_trait 2 y2", "", "", ""}));
}

TEST_F(FullModel, GenotypeLociAddThePairLociThatAreNoQTL)
{
    m->_QTL_itvl = {{3, 9}, {}};
    m->_QTL_dst = {{0.0, 5.0}, {}};
    m->_epi_itvl = {{{3, 10}, {10, 4}}, {{}, {}}};
    m->_epi_dst = {{{0.0, 1.0}, {1.0, 2.0}}, {{}, {}}};
    m->_epi_num = {2, 0};
    m->_QTL_num = {2, 0};
    m->InitGen();
    EXPECT_EQ(m->_sup_QTL_itvl[0], (std::vector<long>{3, 9, 10, 4}));
    EXPECT_EQ(m->_epi_loci[0], (std::vector<std::vector<long>>{{0, 2}, {2, 3}}));
    EXPECT_EQ(m->_gen_P1[0], (std::vector<long>{0, 0, 0, 0}));
    EXPECT_EQ(m->_gen_P2[0], (std::vector<long>{1, 1, 1, 1}));
    EXPECT_EQ(m->_gen_F1[0], (std::vector<long>{2, 2, 2, 2}));
    EXPECT_TRUE(m->_gen_P1[1].empty());
    EXPECT_EQ(m->_epi_loci[1], (std::vector<std::vector<long>>{{}, {}}));
}

}  // namespace

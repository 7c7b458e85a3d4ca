// The model with dominance and additive-by-additive epistasis: without pairs
// it writes what the dominance model writes; its effects are the least-
// squares coefficients of their columns; its variance split follows the
// order A, D, AA with V(A+AA) afresh; its result file carries the epistasis
// blocks of the traits with pairs and no epistatic heterosis.

#include "models/MCIM_DI_A.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DomEpiFixture.h"
#include "foundation/GlobVarb.h"
#include "mapping/MCIM_D.h"
#include "models/MCIM_DI_B.h"

namespace {

using domepi::Locus;

class DomAddEpi : public domepi::Settings {};

const Locus q1{0, 1}, q2{1, 2}, p1{0, 3}, p2{1, 4};

// A model of class M on p with QTL q1 and q2 on trait 0, none on trait 1,
// no pairs, the trait made of the QTL effects; fitted and predicted.
template <class M>
std::unique_ptr<M> without_pairs(const domepi::Popu& p)
{
    auto m = domepi::make_model<M>(p);
    domepi::set_loci(*m, p, {q1, q2}, {});
    m->_QTL_itvl[1].clear();
    m->_QTL_dst[1].clear();
    m->_QTL_CI[1] = Matrix(2);
    // QTL 2 has no significant effect: its line is dropped.
    domepi::set_trait(*m, 0,
                      {domepi::times(1.0, p.xa(q1)), domepi::times(-0.9, p.xd(q1))});
    m->full_mdl(g_precision);
    m->SupGenPre();
    return m;
}

TEST_F(DomAddEpi, WithoutPairsTheEpistasisModelsWriteWhatTheDominanceModelWrites)
{
    g_precision = 4;
    g_SL_QTL = 0.01;
    g_SL_effect = 0.01;
    g_SupGenPre = true;
    g_ShowAllPeaks = false;
    domepi::Popu p(250);
    auto d = without_pairs<MCIM_D>(p);
    auto a = without_pairs<MCIM_DI_A>(p);
    auto b = without_pairs<MCIM_DI_B>(p);
    ASSERT_EQ(d->_QTL_eff_lines[0].size(), 2u) << "header and the line of QTL 1";
    const std::string expected = domepi::written(*d);
    EXPECT_EQ(domepi::written(*a), expected);
    EXPECT_EQ(domepi::written(*b), expected);
    EXPECT_NE(expected.find("_QTL_heterosis"), std::string::npos);
    EXPECT_NE(expected.find("SuperiorHybrid(+)"), std::string::npos);
    EXPECT_EQ(expected.find("_epistasis"), std::string::npos);
}

// Trait 0: QTL q1, q2 and the pair (p1, p2); trait 1: the pair alone.
struct Fitted {
    domepi::Popu p{300};
    std::unique_ptr<MCIM_DI_A> m;
    std::vector<double> A1, A2, D1, D2, AA;
    Fitted()
    {
        m = domepi::make_model<MCIM_DI_A>(p);
        domepi::set_loci(*m, p, {q1, q2}, {{p1, p2}});
        m->_QTL_itvl[1].clear();
        m->_QTL_dst[1].clear();
        m->_QTL_CI[1] = Matrix(2);
        A1 = p.xa(q1);
        A2 = p.xa(q2);
        D1 = p.xd(q1);
        D2 = p.xd(q2);
        AA = domepi::product(p.xa(p1), p.xa(p2));
        domepi::set_trait(*m, 0,
                          {domepi::times(1.0, A1), domepi::times(0.8, D1),
                           domepi::times(-0.7, A2), domepi::times(0.6, D2),
                           domepi::times(0.9, AA)});
        domepi::set_trait(*m, 1, {domepi::times(-1.1, AA)}, 1.0, 78);
        m->full_mdl(g_precision);
    }
};

TEST_F(DomAddEpi, EveryPrintedEffectIsTheLeastSquaresCoefficientOfItsColumn)
{
    g_precision = 8;
    g_SL_QTL = 0.05;
    Fitted f;
    MCIM_DI_A& m = *f.m;
    const std::vector<double>& y = m._Y[0];
    const ls::Fit full = ls::fit({ls::ones(y.size()), f.A1, f.A2, f.D1, f.D2, f.AA}, y);

    const std::vector<std::string> head = ls::tokens(m._QTL_eff_lines[0].at(0));
    EXPECT_EQ(head, (std::vector<std::string>{"QTL", "interval", "position", "range", "A", "SE",
                                              "P-Value", "D", "SE", "P-Value"}));
    ASSERT_EQ(m._QTL_eff_lines[0].size(), 3u);
    // Line of QTL q (in QTL order): A under "A", D under "D".
    for (long q = 0; q < 2; ++q) {
        const std::vector<std::string> line = ls::tokens(m._QTL_eff_lines[0][1 + q]);
        ASSERT_EQ(line.size(), head.size());
        EXPECT_EQ(line[0], q == 0 ? "1-2" : "2-3");
        EXPECT_NEAR(std::stod(line[domepi::label_at(head, "A")]), full.b[1 + q], 1e-6) << q;
        EXPECT_NEAR(std::stod(line[domepi::label_at(head, "D")]), full.b[3 + q], 1e-6) << q;
    }
    EXPECT_EQ(m._QTL_kept[0], (std::vector<long>{1, 1}));

    const std::vector<std::string> epi_head = ls::tokens(m._epi_eff_lines[0].at(0));
    EXPECT_EQ(epi_head, (std::vector<std::string>{"QTL_i", "interval_i", "position_i", "range_i",
                                                  "QTL_j", "interval_j", "position_j", "range_j",
                                                  "AA", "SE", "P-Value"}));
    ASSERT_EQ(m._epi_eff_lines[0].size(), 2u);
    const std::vector<std::string> pair = ls::tokens(m._epi_eff_lines[0][1]);
    ASSERT_EQ(pair.size(), epi_head.size());
    EXPECT_EQ(pair[0], "1-4");
    EXPECT_EQ(pair[4], "2-5");
    EXPECT_NEAR(std::stod(pair[8]), full.b[5], 1e-6);
    EXPECT_NEAR(m._aa[0][0], full.b[5], 1e-8);
    EXPECT_NEAR(m._miu[0], full.b[0], 1e-8);

    // Trait 1: the pair alone; no QTL header, no QTL line.
    EXPECT_TRUE(m._QTL_eff_lines[1].empty());
    ASSERT_EQ(m._epi_eff_lines[1].size(), 2u);
    const ls::Fit alone = ls::fit({ls::ones(y.size()), f.AA}, m._Y[1]);
    EXPECT_NEAR(m._aa[1][0], alone.b[1], 1e-8);
}

TEST_F(DomAddEpi, VarianceSharesAndHeritabilitiesFollowTheOrderOfTheKinds)
{
    g_precision = 4;
    g_SL_QTL = 0.05;
    Fitted f;
    MCIM_DI_A& m = *f.m;
    const std::vector<double>& y = m._Y[0];
    const std::vector<double> one = ls::ones(y.size());
    const double R0 = ls::fit({one}, y).sse;
    const double sA = ls::fit({one, f.A1, f.A2}, y).sse;
    const double sAD = ls::fit({one, f.A1, f.A2, f.D1, f.D2}, y).sse;
    const double sAll = ls::fit({one, f.A1, f.A2, f.D1, f.D2, f.AA}, y).sse;
    const double sAAA = ls::fit({one, f.A1, f.A2, f.AA}, y).sse;
    EXPECT_NEAR(m._VG_VP[0], (R0 - sAll) / R0, 1e-9);
    EXPECT_NEAR(m._Ve_VP[0], sAll / R0, 1e-9);
    EXPECT_NEAR(m._VA_VP[0], (R0 - sA) / R0, 1e-9);
    EXPECT_NEAR(m._VD_VP[0], (sA - sAD) / R0, 1e-9);
    EXPECT_NEAR(m._VI_VP[0], (sAD - sAll) / R0, 1e-9);
    EXPECT_NEAR(m._VA_AA_VP[0], (R0 - sAAA) / R0, 1e-9);
    ASSERT_EQ(m._aa_h2[0].size(), 1u);
    EXPECT_NEAR(m._aa_h2[0][0], (sAD - sAll) / R0, 1e-9);
    ASSERT_EQ(m._d_h2[0].size(), 2u);
    EXPECT_NEAR(m._d_h2[0][1], (sA - ls::fit({one, f.A1, f.A2, f.D2}, y).sse) / R0, 1e-9);

    // The variance text: the epistasis shares only for the trait with pairs
    // (both traits have one).
    const std::vector<std::string> text = domepi::lines(m._var_comp_text[0]);
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(ls::tokens(text[1]), (std::vector<std::string>{"V(G)/V(P)", "V(e)/V(P)"}));
    EXPECT_EQ(ls::tokens(text[3]), (std::vector<std::string>{"V(A)/V(P)", "V(D)/V(P)",
                                                             "V(I)/V(P)", "V(A+AA)/V(P)"}));
    const std::vector<std::string> values = ls::tokens(text[4]);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_NEAR(std::stod(values[2]), m._VI_VP[0], 1e-4);
    EXPECT_NEAR(std::stod(values[3]), m._VA_AA_VP[0], 1e-4);

    // The heritability blocks: h^2(a), h^2(d) per QTL, h^2(aa) per pair.
    EXPECT_EQ(ls::tokens(domepi::lines(m._QTL_h2_text[0]).at(1)),
              (std::vector<std::string>{"QTL", "h^2(a)", "h^2(d)"}));
    EXPECT_EQ(ls::tokens(domepi::lines(m._epi_h2_text[0]).at(1)),
              (std::vector<std::string>{"QTL_i", "QTL_j", "h^2(aa)"}));
    EXPECT_TRUE(m._QTL_h2_text[1].empty());
}

TEST_F(DomAddEpi, ResultFileHoldsTheEpistasisBlocksButNoEpistaticHeterosis)
{
    g_precision = 4;
    g_SL_QTL = 0.05;
    Fitted f;
    MCIM_DI_A& m = *f.m;
    const std::string file = domepi::written(m);
    const std::size_t trait2 = file.find("_trait 2 ");
    ASSERT_NE(trait2, std::string::npos);
    const std::string first = file.substr(0, trait2), second = file.substr(trait2);
    // The blocks of the first trait in their order.
    std::size_t at = 0;
    for (const char* block : {"_trait 1 ", "_variance_components", "_heterosis\n", "_QTL_effect",
                              "_QTL_heritability", "_QTL_heterosis", "_epistasis_effect",
                              "_epistasis_heritability"}) {
        const std::size_t next = first.find(block, at);
        ASSERT_NE(next, std::string::npos) << block;
        at = next;
    }
    EXPECT_EQ(file.find("_epistasis_heterosis"), std::string::npos);
    // The pair-only trait: variance and heterosis blocks (pair lines exist),
    // no QTL table, heterosis sums of 0.
    EXPECT_NE(second.find("_variance_components"), std::string::npos);
    EXPECT_NE(second.find("_heterosis\n"), std::string::npos);
    EXPECT_EQ(second.find("_QTL_effect"), std::string::npos);
    EXPECT_NE(second.find("_epistasis_effect"), std::string::npos);
    EXPECT_EQ(m._HMP[1], 0.0);
    EXPECT_EQ(m._HBP[1], 0.0);
    // Effect lines end with ";" in the file.
    const std::string pair_line = m._epi_eff_lines[0][1];
    EXPECT_NE(first.find(pair_line + ";\n"), std::string::npos);
}

}  // namespace

// Superior-genotype prediction: the value function, the line search and its
// decisions, the genotype labels and the two result blocks, checked against
// values summed by hand from the effects.
#include "mapping/MCIM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StrFunc.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

namespace {

using Codes = std::vector<long>;
using Effects = std::vector<double>;
using Pairs = std::vector<std::vector<long>>;

// A model on a small simulated DH population (for the QTL names) whose
// effect fields are then set by hand.
struct Model {
    simpopu::Files files;
    std::unique_ptr<MCIM> m;
    explicit Model(long traits = 1, long envs = 1)
    {
        simpopu::Cross s;
        s.kind = simpopu::Kind::DH;
        s.itvl = simpopu::even_map(2, 6, 100);
        s.n = 40;
        s.envs = envs;
        for (long k = 1; k < traits; ++k) s.scaled_copies.push_back(1.0);
        data* p = simpopu::load(s, files);
        m.reset(new MCIM(p, new mk_slct(p)));
        m->init(0);
    }
    // Trait t has QTL in the given intervals with the given additive effects
    // and P values.
    void qtl(long t, const std::vector<long>& itvl, const Effects& a, const Effects& p)
    {
        const std::size_t T = static_cast<std::size_t>(m->_trait_num);
        m->_QTL_itvl.resize(T);
        m->_QTL_num.resize(T, 0);
        m->_a.resize(T);
        m->_a_P.resize(T);
        m->_QTL_itvl[t] = itvl;
        m->_QTL_num[t] = static_cast<long>(itvl.size());
        m->_a[t] = a;
        m->_a_P[t] = p;
    }
};

class Genotype : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

// x and z of a genotype code as the table of the value function gives them
// (tie marks: QQ/qq, Qq/qq and ALL as qq, QQ/Qq as QQ).
double x_of(long c) { return c == 0 || c == 5 ? 1.0 : (c == 2 ? 0.0 : -1.0); }
double z_of(long c) { return c == 2 ? 0.5 : -0.5; }

TEST_F(Genotype, ValueFunctionSumsTheEffectsWithTheirCoefficients)
{
    Model md;
    MCIM& m = *md.m;
    // Three loci, a pair (0, 2) of every epistasis kind and a pair (1, 2)
    // of AA only.
    const Effects a = {1.5, -0.7, 2.0}, d = {0.4, 1.0, -0.3};
    const Effects aa = {0.6, -1.1}, ad = {0.25}, da = {-0.8}, dd = {0.9};
    const Pairs pairs = {{0, 1}, {2, 2}};
    for (const Codes& c : std::vector<Codes>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 2},
                                             {1, 0, 2}, {3, 2, 1}, {4, 5, 6}, {2, 0, 1}}) {
        double v = 0;
        for (int i = 0; i < 3; ++i) v += x_of(c[i]) * a[i] + z_of(c[i]) * d[i];
        v += x_of(c[0]) * x_of(c[2]) * aa[0] + x_of(c[1]) * x_of(c[2]) * aa[1];
        v += x_of(c[0]) * z_of(c[2]) * ad[0] + z_of(c[0]) * x_of(c[2]) * da[0];
        v += z_of(c[0]) * z_of(c[2]) * dd[0];
        EXPECT_NEAR(m.CalcuGenVal(c, a, d, aa, ad, da, dd, pairs), v, 1e-12)
            << c[0] << c[1] << c[2];
    }
    // The parents of a purely additive trait: +sum a and -sum a.
    EXPECT_DOUBLE_EQ(m.CalcuGenVal({0, 0, 0}, a, {}, {}, {}, {}, {}, {}), 2.8);
    EXPECT_DOUBLE_EQ(m.CalcuGenVal({1, 1, 1}, a, {}, {}, {}, {}, {}, {}), -2.8);
    // The F1 of a dominance trait: half the sum of d.
    EXPECT_DOUBLE_EQ(m.CalcuGenVal({2, 2, 2}, a, d, {}, {}, {}, {}, {}), 0.55);
}

TEST_F(Genotype, ValueFunctionRefusesEffectsWithoutLoci)
{
    Model md;
    MCIM& m = *md.m;
    EXPECT_THROW(m.CalcuGenVal({0}, {1.0, 2.0}, {}, {}, {}, {}, {}, {}), std::string);
    EXPECT_THROW(m.CalcuGenVal({0, 0}, {1.0, 2.0}, {}, {0.5}, {}, {}, {}, {}), std::string);
    EXPECT_THROW(m.CalcuGenVal({0, 0}, {1.0, 2.0}, {}, {0.5}, {}, {}, {}, {{0}, {2}}),
                 std::string);
}

TEST_F(Genotype, DecisionAtOneLocus)
{
    Model md;
    MCIM& m = *md.m;
    struct Case {
        long code;
        double before, after;
        bool maximise;
        long result;
        double after_out;
    };
    const Case cases[] = {
        {0, 1.0, 1.0, true, 3, 1.0},    // a tie marks both homozygotes
        {1, -2.0, -2.0, false, 3, -2.0},
        {0, 1.0, 3.0, true, 1, 3.0},    // the swap improves: keep it
        {1, 1.0, 3.0, true, 0, 3.0},
        {0, 3.0, 1.0, false, 1, 1.0},
        {0, 1.0, 3.0, false, 0, 1.0},   // the swap is worse: undo it
        {1, 3.0, 1.0, true, 1, 3.0},
        {3, 2.0, 1.0, true, 3, 2.0},    // a mark keeps itself when QQ is worse
        {3, 1.0, 2.0, true, 0, 2.0},    // and turns into QQ when QQ is better
    };
    for (const Case& c : cases) {
        double after = c.after;
        EXPECT_EQ(m.DetermQTLGenSL(c.code, c.before, after, c.maximise), c.result)
            << c.code << " " << c.before << " " << c.after;
        EXPECT_EQ(after, c.after_out);
    }
}

TEST_F(Genotype, LabelsOfTheCodes)
{
    Model md;
    const std::pair<long, const char*> cases[] = {{0, "QQ"},    {1, "qq"},    {2, "Qq"},
                                                  {3, "QQ/qq"}, {4, "Qq/qq"}, {5, "QQ/Qq"},
                                                  {6, "ALL"},   {-1, "ALL"},  {17, "ALL"}};
    for (const auto& c : cases) {
        std::ostringstream os;
        md.m->OutputQTLGen(c.first, os, 10);
        const std::string label = c.second;
        EXPECT_EQ(os.str(), label + std::string(10 - label.size(), ' '));
    }
}

// The superior lines of additive QTL: the line that maximises the trait
// carries QQ where a > 0 and qq where a < 0, its value is the sum of |a|;
// the minimising line is its mirror.
TEST_F(Genotype, SuperiorLinesOfAdditiveQTL)
{
    struct Case {
        Effects a;
        Codes max_gen, min_gen;
        double P1, P2, max_val, min_val;
    };
    const Case cases[] = {
        {{2.0}, {0}, {1}, 2.0, -2.0, 2.0, -2.0},
        {{-1.5}, {1}, {0}, -1.5, 1.5, 1.5, -1.5},
        {{1.0, -1.0}, {0, 1}, {1, 0}, 0.0, 0.0, 2.0, -2.0},
        {{0.3, -0.8, 1.1, -0.05, 0.6}, {0, 1, 0, 1, 0}, {1, 0, 1, 0, 1}, 1.15, -1.15, 2.85, -2.85},
        {{0.0, 1.0}, {3, 0}, {3, 1}, 1.0, -1.0, 1.0, -1.0},
    };
    for (const Case& c : cases) {
        Model md;
        MCIM& m = *md.m;
        const std::size_t n = c.a.size();
        std::vector<long> itvl;
        for (std::size_t j = 0; j < n; ++j) itvl.push_back(1 + static_cast<long>(j));
        md.qtl(0, itvl, c.a, Effects(n, 1e-6));
        m.SupGenPre();
        EXPECT_NEAR(m._P1_val[0], c.P1, 1e-12);
        EXPECT_NEAR(m._P2_val[0], c.P2, 1e-12);
        EXPECT_NEAR(m._sup_line_val_max[0], c.max_val, 1e-12);
        EXPECT_NEAR(m._sup_line_val_min[0], c.min_val, 1e-12);
        EXPECT_EQ(m._sup_line_gen_max[0], c.max_gen);
        EXPECT_EQ(m._sup_line_gen_min[0], c.min_gen);
        // The reported value is the value of the reported genotype.
        EXPECT_NEAR(m.CalcuGenVal(m._sup_line_gen_max[0], c.a, {}, {}, {}, {}, {}, {}),
                    c.max_val, 1e-12);
        EXPECT_EQ(m._gen_P1[0], Codes(n, 0));
        EXPECT_EQ(m._gen_P2[0], Codes(n, 1));
        EXPECT_EQ(m._gen_F1[0], Codes(n, 2));
    }
}

// Before the prediction every effect whose P value exceeds g_SL_effect
// counts as 0; a P value equal to it keeps the effect.
TEST_F(Genotype, EffectsAboveTheEffectLevelCountAsZero)
{
    g_SL_effect = 0.01;
    Model md;
    MCIM& m = *md.m;
    md.qtl(0, {1, 2, 3, 8}, {1.0, -2.0, 0.5, 0.25}, {0.001, 0.03, 0.01, 0.2});
    m.SupGenPre();
    EXPECT_EQ(m._a[0], (Effects{1.0, 0.0, 0.5, 0.0}));
    EXPECT_EQ(m._a_P[0], (Effects{0.001, 0.03, 0.01, 0.2}));  // P values stay
    EXPECT_NEAR(m._sup_line_val_max[0], 1.5, 1e-12);
    EXPECT_EQ(m._sup_line_gen_max[0], (Codes{0, 3, 0, 3}));
    EXPECT_EQ(m._sup_line_gen_min[0], (Codes{1, 3, 1, 3}));
    // The kinds the additive model does not fit are empty lists per trait.
    ASSERT_EQ(m._d.size(), 1u);
    ASSERT_EQ(m._dd.size(), 1u);
    EXPECT_TRUE(m._d[0].empty());
    ASSERT_EQ(m._epi_loci.size(), 1u);
}

// With epistasis the search still reports the value of the genotype it
// reports; for these small cases (where single swaps lead to the best line;
// the search is local) it finds the best of all homozygous lines.
TEST_F(Genotype, SuperiorLinesWithEpistasisAreTheBestHomozygousLines)
{
    Model md;
    MCIM& m = *md.m;
    struct Case {
        Effects a, aa;
        Pairs pairs;
    };
    const Case cases[] = {
        {{0.1, -0.1, 0.1}, {1.0, -1.0}, {{0, 1}, {1, 2}}},
        {{1.0, -2.0}, {-1.0}, {{0}, {1}}},   // the mark at locus 0 is resolved in the next pass
        {{0.0, 0.0, 0.3}, {0.7}, {{0}, {1}}},
    };
    for (const Case& c : cases) {
        const std::size_t L = c.a.size();
        for (bool maximise : {true, false}) {
            std::vector<double> val;
            std::vector<Codes> gen;
            m.SupLinePre({Codes(L, 0)}, {c.a}, {{}}, {c.aa}, {{}}, {{}}, {{}}, {c.pairs}, val, gen,
                         maximise);
            double best = maximise ? -1e300 : 1e300;
            for (unsigned mask = 0; mask < (1u << L); ++mask) {
                Codes g(L);
                for (std::size_t i = 0; i < L; ++i) g[i] = (mask >> i) & 1u;
                const double v = m.CalcuGenVal(g, c.a, {}, c.aa, {}, {}, {}, c.pairs);
                best = maximise ? std::max(best, v) : std::min(best, v);
            }
            EXPECT_NEAR(val[0], best, 1e-12) << "maximise " << maximise;
            EXPECT_NEAR(m.CalcuGenVal(gen[0], c.a, {}, c.aa, {}, {}, {}, c.pairs), val[0], 1e-12);
        }
    }
}

std::string pad(const std::string& s, std::size_t w)
{
    return s.size() >= w ? s + " " : s + std::string(w - s.size(), ' ');
}

TEST_F(Genotype, BlocksOfOneEnvironment)
{
    g_precision = 4;
    Model md(2);
    MCIM& m = *md.m;
    // Trait 1: QTL in interval 2 (chromosome 1, marker 2) and 8 (chromosome
    // 2, marker 2); trait 2: none.
    md.qtl(0, {2, 8}, {2.0, -0.5}, {1e-5, 0.02});
    md.qtl(1, {}, {}, {});
    m.SupGenPre();
    const std::string expected = "_genotype_value\n" + pad("Entry", 20) + pad("G", 15) + "\n" +
                                 pad("P1", 20) + pad("1.5000", 15) + "\n" + pad("P2", 20) +
                                 pad("-1.5000", 15) + "\n" + pad("SuperiorLine(+)", 20) +
                                 pad("2.5000", 15) + "\n" + pad("SuperiorLine(-)", 20) +
                                 pad("-2.5000", 15) + "\n\n_superior_genotype\n" + pad("QTL", 10) +
                                 pad("GSL(+)", 10) + pad("GSL(-)", 10) + "\n" + pad("1-2", 10) +
                                 pad("QQ", 10) + pad("qq", 10) + "\n" + pad("2-2", 10) +
                                 pad("qq", 10) + pad("QQ", 10) + "\n";
    ASSERT_EQ(m._sup_gen_text.size(), 2u);
    EXPECT_EQ(m._sup_gen_text[0], expected);
    EXPECT_EQ(m._sup_gen_text[1], "");
    EXPECT_EQ(m._P1_val[1], 0.0);
    EXPECT_EQ(m._sup_line_val_max[1], 0.0);
    EXPECT_EQ(m._sup_line_val_min[1], 0.0);
}

// The environment columns are labelled 1 .. E and show entries 0 .. E-1 of
// the per-environment lists; the hybrid rows and columns appear with F1
// values.
TEST_F(Genotype, BlocksWithEnvironmentsAndHybrids)
{
    g_precision = 2;
    Model md(1, 2);
    MCIM& m = *md.m;
    ASSERT_EQ(m._env_num, 2);
    md.qtl(0, {3}, {1.0}, {1e-4});
    m.InitGen();
    m.InitFixEff();
    m._P1_val = {1.0};
    m._P2_val = {-1.0};
    m._sup_line_val_max = {1.0};
    m._sup_line_val_min = {-1.0};
    m._sup_line_gen_max = {{0}};
    m._sup_line_gen_min = {{1}};
    m._P1_val_env = {{1.5}, {0.5}};
    m._P2_val_env = {{-1.5}, {-0.5}};
    m._sup_line_val_max_env = {{1.5}, {0.5}};
    m._sup_line_val_min_env = {{-1.5}, {-0.5}};
    m._sup_line_gen_max_env = {{{0}}, {{3}}};
    m._sup_line_gen_min_env = {{{1}}, {{3}}};
    m.OutputSupGen(2, 15);
    std::vector<std::string> lines;
    StrFunc::split_string(m._sup_gen_text[0], lines, "\n");
    ASSERT_EQ(lines.size(), 9u) << m._sup_gen_text[0];
    EXPECT_EQ(lines[1], pad("Entry", 20) + pad("G", 15) + pad("G+GE1", 15) + pad("G+GE2", 15));
    EXPECT_EQ(lines[2], pad("P1", 20) + pad("1.00", 15) + pad("1.50", 15) + pad("0.50", 15));
    EXPECT_EQ(lines[5], pad("SuperiorLine(-)", 20) + pad("-1.00", 15) + pad("-1.50", 15) +
                            pad("-0.50", 15));
    EXPECT_EQ(lines[7], pad("QTL", 10) + pad("GSL(+)", 10) + pad("GSL(-)", 10) + pad("SL(+)1", 10) +
                            pad("SL(+)2", 10) + pad("SL(-)1", 10) + pad("SL(-)2", 10));
    EXPECT_EQ(lines[8], pad("1-3", 10) + pad("QQ", 10) + pad("qq", 10) + pad("QQ", 10) +
                            pad("QQ/qq", 10) + pad("qq", 10) + pad("QQ/qq", 10));

    m._F1_val = {0.0};
    m._sup_hybrid_val_max = {1.0};
    m._sup_hybrid_val_min = {-1.0};
    m._sup_hybrid_gen_max = {{5}};
    m._sup_hybrid_gen_min = {{4}};
    m._F1_val_env = {{0.0}, {0.25}};
    m._sup_hybrid_val_max_env = {{1.5}, {0.5}};
    m._sup_hybrid_val_min_env = {{-1.5}, {-0.5}};
    m._sup_hybrid_gen_max_env = {{{5}}, {{6}}};
    m._sup_hybrid_gen_min_env = {{{4}}, {{2}}};
    m.OutputSupGen(2, 15);
    StrFunc::split_string(m._sup_gen_text[0], lines, "\n");
    ASSERT_EQ(lines.size(), 12u) << m._sup_gen_text[0];
    EXPECT_EQ(lines[6], pad("F1", 20) + pad("0.00", 15) + pad("0.00", 15) + pad("0.25", 15));
    EXPECT_EQ(lines[8], pad("SuperiorHybrid(-)", 20) + pad("-1.00", 15) + pad("-1.50", 15) +
                            pad("-0.50", 15));
    EXPECT_EQ(lines[10], pad("QTL", 10) + pad("GSL(+)", 10) + pad("GSL(-)", 10) +
                             pad("SL(+)1", 10) + pad("SL(+)2", 10) + pad("SL(-)1", 10) +
                             pad("SL(-)2", 10) + pad("GSH(+)", 10) + pad("GSH(-)", 10) +
                             pad("SH(+)1", 10) + pad("SH(+)2", 10) + pad("SH(-)1", 10) +
                             pad("SH(-)2", 10));
    EXPECT_EQ(lines[11], pad("1-3", 10) + pad("QQ", 10) + pad("qq", 10) + pad("QQ", 10) +
                             pad("QQ/qq", 10) + pad("qq", 10) + pad("QQ/qq", 10) +
                             pad("QQ/Qq", 10) + pad("Qq/qq", 10) + pad("QQ/Qq", 10) +
                             pad("ALL", 10) + pad("Qq/qq", 10) + pad("Qq", 10));
}

// The additive model predicts one environment: with several environments
// its writer refuses rather than read per-environment lists it never filled.
TEST_F(Genotype, SeveralEnvironmentsWithoutTheirValuesAreRefused)
{
    Model md(1, 3);
    MCIM& m = *md.m;
    md.qtl(0, {3}, {1.0}, {1e-4});
    try {
        m.SupGenPre();
        FAIL() << "no refusal";
    } catch (const std::string& e) {
        EXPECT_NE(e.find("value of P1 in environment 1 of trait 1 is missing"), std::string::npos)
            << e;
        EXPECT_NE(e.find("one environment only"), std::string::npos) << e;
    }
    // The same environment lists with one entry too few.
    m._P1_val_env = {{1.0}, {1.0}};
    EXPECT_THROW(m.OutputSupGen(4, 15), std::string);
}

}  // namespace

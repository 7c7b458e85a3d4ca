// Heterosis statistics of the dominance model and the hybrid prediction.

#include "mapping/MCIM_D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LeastSquares.h"
#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/mk_slct_D.h"

namespace {

class Heterosis : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_SL_QTL = 0.05;
        g_SL_effect = 0.05;
        g_precision = 4;
        simpopu::Cross s;
        s.kind = simpopu::Kind::F2;
        s.itvl = simpopu::even_map(1, 4, 30);
        s.n = 20;
        s.scaled_copies = {1.0};
        data* p = simpopu::load(s, f);
        m.reset(new MCIM_D(p, new mk_slct_D(p)));
        m->init(0);
    }

    // Trait t gets QTL on the intervals given, with the effects, P values
    // and kept flags given; the other traits none.
    struct Q {
        double a, a_P, d, d_P;
        long kept;
        long itvl;
    };
    void set(long t, const std::vector<Q>& qs)
    {
        const std::size_t T = static_cast<std::size_t>(m->_trait_num);
        m->_QTL_num.resize(T, 0);
        for (auto* v : {&m->_a, &m->_a_P, &m->_d, &m->_d_P, &m->_HMP_q, &m->_HBP_q})
            v->resize(T);
        m->_QTL_itvl.resize(T);
        m->_QTL_kept.resize(T);
        for (auto* v : {&m->_QTL_HMP, &m->_QTL_HBP, &m->_HMP, &m->_HBP}) v->resize(T, 0.0);
        m->_QTL_num[t] = static_cast<long>(qs.size());
        m->_a[t].clear();
        m->_a_P[t].clear();
        m->_d[t].clear();
        m->_d_P[t].clear();
        m->_QTL_kept[t].clear();
        m->_QTL_itvl[t].clear();
        for (const Q& q : qs) {
            m->_a[t].push_back(q.a);
            m->_a_P[t].push_back(q.a_P);
            m->_d[t].push_back(q.d);
            m->_d_P[t].push_back(q.d_P);
            m->_QTL_kept[t].push_back(q.kept);
            m->_QTL_itvl[t].push_back(q.itvl);
        }
    }

    SettingsSnapshot settings;
    simpopu::Files f;
    std::unique_ptr<MCIM_D> m;
};

TEST_F(Heterosis, MidParentAndBetterParentHeterosisOfEveryQTL)
{
    struct Case {
        Q q;
        double hmp, hbp;
    };
    const Case cases[] = {
        {{1.0, 0.01, 2.0, 0.01, 1, 1}, 1.0, 0.0},
        // A negative additive effect: the better parent is P2, and the
        // better-parent heterosis is still below the mid-parent one.
        {{-1.0, 0.01, 2.0, 0.01, 1, 2}, 1.0, 0.0},
        {{-1.5, 0.01, 1.0, 0.01, 1, 3}, 0.5, -1.0},
        // A non-significant dominance effect counts as 0.
        {{1.0, 0.01, 2.0, 0.2, 1, 1}, 0.0, -1.0},
        // A non-significant additive effect counts as 0.
        {{3.0, 0.06, 0.8, 0.001, 1, 2}, 0.4, 0.4},
        // P values equal to the level keep their effects.
        {{1.0, 0.05, 0.4, 0.05, 1, 3}, 0.2, -0.8},
        // A QTL without an effect line has neither.
        {{1.0, 0.01, 2.0, 0.01, 0, 1}, 0.0, 0.0},
    };
    std::vector<Q> qs;
    for (const Case& c : cases) qs.push_back(c.q);
    set(0, qs);
    set(1, {});
    m->CalcuHR(0);
    m->CalcuHR(1);
    ASSERT_EQ(m->_HMP_q[0].size(), qs.size());
    double hmp = 0, hbp = 0;
    for (std::size_t j = 0; j < qs.size(); ++j) {
        EXPECT_NEAR(m->_HMP_q[0][j], cases[j].hmp, 1e-15) << j;
        EXPECT_NEAR(m->_HBP_q[0][j], cases[j].hbp, 1e-15) << j;
        EXPECT_LE(m->_HBP_q[0][j], m->_HMP_q[0][j]) << j;
        hmp += cases[j].hmp;
        hbp += cases[j].hbp;
    }
    EXPECT_NEAR(m->_HMP[0], hmp, 1e-12);
    EXPECT_NEAR(m->_QTL_HMP[0], hmp, 1e-12);
    EXPECT_NEAR(m->_HBP[0], hbp, 1e-12);
    EXPECT_NEAR(m->_QTL_HBP[0], hbp, 1e-12);
    EXPECT_TRUE(m->_HMP_q[1].empty());
    EXPECT_EQ(m->_HMP[1], 0.0);
    EXPECT_EQ(m->_HBP[1], 0.0);
}

TEST_F(Heterosis, QTLHeterosisBlock)
{
    set(0, {{1.0, 0.01, 2.0, 0.01, 1, 1},
            {-2.0, 0.01, 0.6, 0.3, 1, 2},     // HMP 0 printed "---", HBP a number
            {0.1, 0.3, 0.2, 0.4, 1, 3},       // both P above the level: "---" twice
            {1.0, 0.01, 1.0, 0.01, 0, 3}});   // no effect line: no row
    set(1, {{1.0, 0.3, 1.0, 0.3, 0, 1}});     // QTL, all dropped: captions alone
    for (long t = 0; t < 2; ++t) m->CalcuHR(t);
    m->OutputHR(4, 15);
    ASSERT_EQ(m->_QTL_het_text.size(), 2u);
    const std::string expect =
        "_QTL_heterosis\n"
        "QTL       HMP(q)         HBP(q)         \n"
        "1-1       1.0000         0.0000         \n"
        "1-2       ---            -2.0000        \n"
        "1-3       ---            ---            \n";
    EXPECT_EQ(m->_QTL_het_text[0], expect);
    EXPECT_EQ(m->_QTL_het_text[1], "_QTL_heterosis\nQTL       HMP(q)         HBP(q)         \n");

    set(1, {});
    m->OutputHR(4, 15);
    EXPECT_EQ(m->_QTL_het_text[1], "") << "a trait without QTL";
}

TEST_F(Heterosis, HeterosisBlockOfOneEnvironment)
{
    set(0, {{1.0, 0.01, 2.0, 0.01, 1, 1}, {-1.5, 0.01, 1.0, 0.01, 1, 2}});
    set(1, {});
    m->CalcuHR(0);
    m->CalcuHR(1);
    m->OutputHeterosis(4, 15);
    ASSERT_EQ(m->_het_text.size(), 2u);
    EXPECT_EQ(m->_het_text[0],
              "_heterosis\n"
              "Hr             general        \n"
              "mid-parent     1.5000         \n"
              "better parent  -1.0000        \n");
    // Every trait gets the block; one without QTL has totals 0.
    EXPECT_EQ(m->_het_text[1],
              "_heterosis\n"
              "Hr             general        \n"
              "mid-parent     0.0000         \n"
              "better parent  0.0000         \n");
}

TEST_F(Heterosis, DecisionAtOneLocusOfTheHybridSearch)
{
    struct Case {
        long old;
        double v_old, best;
        bool maximise;
        long code;
        double best_after;
    };
    const Case cases[] = {
        {0, 1.0, 1.0, true, 5, 1.0},    // QQ as good as Qq: QQ/Qq
        {1, 1.0, 1.0, false, 4, 1.0},   // qq as good as Qq: Qq/qq
        {3, 1.0, 1.0, true, 6, 1.0},    // QQ/qq as good as Qq: ALL
        {0, 1.0, 2.0, true, 2, 2.0},    // Qq better
        {3, 1.0, 0.5, false, 2, 0.5},
        {0, 1.0, 0.5, true, 0, 1.0},    // Qq worse: the old code and its value
        {1, 1.0, 2.0, false, 1, 1.0},
        {2, 1.0, 5.0, true, 2, 1.0},    // Qq and the tie codes stay
        {4, 1.0, 5.0, true, 4, 1.0},
        {5, 1.0, 0.0, false, 5, 1.0},
        {6, 1.0, 1.0, true, 6, 1.0},
    };
    for (const Case& c : cases) {
        double best = c.best;
        EXPECT_EQ(m->DetermQTLGenSH(c.old, c.v_old, best, c.maximise), c.code) << c.old;
        EXPECT_EQ(best, c.best_after) << c.old;
    }
}

TEST_F(Heterosis, HybridSearchTriesTheHeterozygoteAtEveryLocus)
{
    // One locus per case: value = x a + z d with x, z of QQ (1, -0.5),
    // qq (-1, -0.5) and Qq (0, 0.5).
    struct Case {
        double a, d;
        long start;
        bool maximise;
        long code;
        double value;
    };
    const Case cases[] = {
        {1.0, 0.0, 0, true, 0, 1.0},      // QQ 1 beats Qq 0
        {0.5, 1.0, 0, true, 2, 0.5},      // Qq 0.5 beats QQ 0
        {0.5, 0.5, 0, true, 5, 0.25},     // QQ 0.25 ties Qq 0.25
        {-0.5, 0.5, 1, true, 4, 0.25},    // qq 0.25 ties Qq 0.25
        {1.0, 1.0, 1, false, 1, -1.5},    // qq -1.5 below Qq 0.5
        {1.0, -1.0, 1, false, 4, -0.5},   // qq -0.5 ties Qq -0.5
    };
    for (const Case& c : cases) {
        const std::vector<std::vector<long>> start = {{c.start}};
        const std::vector<std::vector<double>> a = {{c.a}}, d = {{c.d}}, none = {{}};
        const std::vector<std::vector<std::vector<long>>> pairs = {{{}, {}}};
        std::vector<double> values;
        std::vector<std::vector<long>> codes;
        m->SupHybridPre(start, a, d, none, none, none, none, pairs, values, codes, c.maximise);
        ASSERT_EQ(codes.size(), 1u);
        ASSERT_EQ(codes[0].size(), 1u);
        EXPECT_EQ(codes[0][0], c.code) << c.a << " " << c.d;
        EXPECT_NEAR(values[0], c.value, 1e-15) << c.a << " " << c.d;
    }
}

TEST_F(Heterosis, TieCodesKeepTheValueTheSearchFoundForThem)
{
    // Two loci.  At the first, Qq (0.5 * 1) ties QQ (1 - 0.5 * 1); the second
    // is better as Qq.  The tie code found in the first pass keeps its value
    // in the nine later passes and in the reported value.
    const std::vector<std::vector<long>> start = {{0, 0}};
    const std::vector<std::vector<double>> a = {{1.0, 0.2}}, d = {{1.0, 2.0}}, none = {{}};
    const std::vector<std::vector<std::vector<long>>> pairs = {{{}, {}}};
    std::vector<double> values;
    std::vector<std::vector<long>> codes;
    m->SupHybridPre(start, a, d, none, none, none, none, pairs, values, codes, true);
    EXPECT_EQ(codes[0], (std::vector<long>{5, 2}));
    EXPECT_NEAR(values[0], 0.5 + 1.0, 1e-15);
    // The value of every tie code is finite and that of one of the tied
    // genotypes.
    for (long code : {3L, 4L, 5L, 6L}) {
        const double v = m->CalcuGenVal({code}, {1.0}, {1.0}, {}, {}, {}, {}, {{}, {}});
        const double QQ = 1.0 - 0.5, qq = -1.0 - 0.5, Qq = 0.5;
        EXPECT_TRUE(v == QQ || v == qq || v == Qq) << code << " " << v;
    }
    EXPECT_EQ(m->CalcuGenVal({5}, {1.0}, {1.0}, {}, {}, {}, {}, {{}, {}}), 0.5) << "QQ/Qq as QQ";
    EXPECT_EQ(m->CalcuGenVal({4}, {1.0}, {1.0}, {}, {}, {}, {}, {{}, {}}), -1.5) << "Qq/qq as qq";
}

TEST_F(Heterosis, PredictionAddsTheF1AndTheSuperiorHybrids)
{
    // One QTL with a = 1 and d = 3: P1 = 1 - 1.5, P2 = -1 - 1.5, F1 = 1.5.
    set(0, {{1.0, 0.001, 3.0, 0.001, 1, 2}});
    set(1, {});
    g_SL_effect = 0.05;
    m->SupGenPre();
    EXPECT_DOUBLE_EQ(m->_P1_val[0], -0.5);
    EXPECT_DOUBLE_EQ(m->_P2_val[0], -2.5);
    ASSERT_EQ(m->_F1_val.size(), 2u);
    EXPECT_DOUBLE_EQ(m->_F1_val[0], 1.5);
    EXPECT_EQ(m->_sup_line_gen_max[0], (std::vector<long>{0}));
    EXPECT_EQ(m->_sup_line_gen_min[0], (std::vector<long>{1}));
    // From QQ the heterozygote is better; from qq the minimising search
    // keeps qq.
    EXPECT_EQ(m->_sup_hybrid_gen_max[0], (std::vector<long>{2}));
    EXPECT_DOUBLE_EQ(m->_sup_hybrid_val_max[0], 1.5);
    EXPECT_EQ(m->_sup_hybrid_gen_min[0], (std::vector<long>{1}));
    EXPECT_DOUBLE_EQ(m->_sup_hybrid_val_min[0], -2.5);
    const std::string& text = m->_sup_gen_text[0];
    for (const char* row : {"\nF1  ", "\nSuperiorHybrid(+)   1.5000", "\nSuperiorHybrid(-)   -2.5000"})
        EXPECT_NE(text.find(row), std::string::npos) << row;
    EXPECT_NE(text.find("GSH(+)    GSH(-)"), std::string::npos);
    EXPECT_NE(text.find("\n1-2       QQ        qq        Qq        qq        \n"),
              std::string::npos)
        << text;
    // A trait without QTL: F1 0, hybrids without loci and value 0, no text.
    EXPECT_EQ(m->_F1_val[1], 0.0);
    EXPECT_TRUE(m->_sup_hybrid_gen_max[1].empty());
    EXPECT_EQ(m->_sup_hybrid_val_max[1], 0.0);
    EXPECT_EQ(m->_sup_gen_text[1], "");
}

TEST_F(Heterosis, WideValuesStayApartFromTheNextColumn)
{
    set(0, {{-2e9, 0.001, 2.5e10, 0.001, 1, 1}});
    set(1, {});
    m->CalcuHR(0);
    m->CalcuHR(1);
    m->OutputHR(4, 15);
    m->OutputHeterosis(4, 15);
    // HMP(q) = 12500000000.0000 fills 16 characters of a 15-wide column.
    const std::vector<std::string> row = ls::tokens(
        m->_QTL_het_text[0].substr(m->_QTL_het_text[0].rfind("1-1")));
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[1], "12500000000.0000");
    EXPECT_EQ(row[2], "10500000000.0000");
    EXPECT_NE(m->_het_text[0].find("mid-parent     12500000000.0000 \n"), std::string::npos);
}

}  // namespace

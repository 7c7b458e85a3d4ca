// The dominance model: its two-column scan design, the full model with the
// additive and dominance columns, the variance split, the heritabilities and
// the result file.

#include "mapping/MCIM_D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LeastSquares.h"
#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/mk_slct_D.h"
#include "population/data.h"

namespace {

class Dominance : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

std::unique_ptr<MCIM_D> make_model(const simpopu::Cross& s, simpopu::Files& f)
{
    data* p = simpopu::load(s, f);
    return std::unique_ptr<MCIM_D>(new MCIM_D(p, new mk_slct_D(p)));
}

// F2 transition from genotype g to genotype h (0 P1P1, 1 F1, 2 P2P2) over
// recombination fraction r.
double f2_step(int g, int h, double r)
{
    const double s = 1.0 - r;
    if (g == 1) return h == 1 ? s * s + r * r : r * s;
    if (h == 1) return 2.0 * r * s;
    return g == h ? s * s : r * r;
}

// The expected additive (P1P1 - P2P2) and dominance ((F1 - P1P1 - P2P2) / 2)
// coefficients of an F2 individual at a point d cM right of a marker of
// genotype gL, with the next marker (genotype gR) L cM away, Haldane's map
// function.
void f2_coeff(int gL, int gR, double d, double L, double& xa, double& xd)
{
    const double r1 = simpopu::haldane(d), r2 = simpopu::haldane(L - d);
    double p[3];
    double sum = 0.0;
    for (int q = 0; q < 3; ++q) {
        p[q] = f2_step(gL, q, r1) * f2_step(q, gR, r2);
        sum += p[q];
    }
    for (double& v : p) v /= sum;
    xa = p[0] - p[2];
    xd = (p[1] - p[0] - p[2]) * 0.5;
}

// Sets the QTL lists of trait t as the pipeline leaves them: interval,
// distance, and a support interval around the position.
void set_QTL(MCIM& m, long t, const std::vector<long>& itvl, const std::vector<double>& dst)
{
    const std::size_t T = static_cast<std::size_t>(m._trait_num);
    m._QTL_idx.resize(T);
    m._QTL_itvl.resize(T);
    m._QTL_dst.resize(T);
    m._QTL_CI.resize(T, Matrix(2));
    m._QTL_itvl[t] = itvl;
    m._QTL_dst[t] = dst;
    m._QTL_idx[t].assign(itvl.size(), 0);
    m._QTL_CI[t].assign(2, {});
    for (std::size_t j = 0; j < itvl.size(); ++j) {
        const double pos = m._data->M0_M_dst(m._data->LG(itvl[j]), m._data->SN_to_mk(itvl[j])) + dst[j];
        m._QTL_CI[t][0].push_back(pos - 2.0);
        m._QTL_CI[t][1].push_back(pos + 2.0);
    }
}

TEST_F(Dominance, EveryScanPointTestsTheAdditiveAndDominanceColumns)
{
    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = {{12.0, 7.5}, {9.0}};
    s.n = 80;
    s.qtl = {{0, 14.0, 0.8, 1.0}};
    simpopu::Files f;
    auto m = make_model(s, f);
    g_wk_spd = 2.0;
    m->init(0);
    m->_mk_slct->ScltMkItvl(0);
    // No cofactors: the scan tests every point against the mean alone.
    m->_mk_slct->_slct_itvl[0].clear();
    m->_mk_slct->_slct_itvl_mat[0].clear();
    m->_mk_slct->candi_itvl(m->_candi_itvl);
    m->scan_1D();

    const std::vector<double>& y = f.y[0];
    const std::size_t n = y.size();
    const ls::Fit mean = ls::fit({ls::ones(n)}, y);
    // 0, 2, ..., 10 in 12 cM; 0, ..., 6 in 7.5 cM; 0, ..., 8 in 9 cM.
    ASSERT_EQ(m->_F_1D[0].size(), 15u);
    for (std::size_t k = 0; k < m->_F_1D[0].size(); ++k) {
        const long itvl = m->_itvl_1D[0][k];
        const long chr = m->_data->LG(itvl);
        const long mk = m->_data->SN_to_mk(itvl);
        const double L = s.itvl[chr][mk];
        const double d = m->_dst_1D[0][k];
        ls::Columns X = {ls::ones(n), std::vector<double>(n), std::vector<double>(n)};
        for (std::size_t i = 0; i < n; ++i)
            f2_coeff(f.geno[chr][i][mk], f.geno[chr][i][mk + 1], d, L, X[1][i], X[2][i]);
        const ls::Fit full = ls::fit(X, y);
        const double F = ls::partial_F(mean, full, n);
        EXPECT_NEAR(m->_F_1D[0][k], F, 1e-9 * F) << "point " << k;
    }
    EXPECT_EQ(m->_df1_1D[0], 2.0);
    EXPECT_EQ(m->_df2_1D[0], static_cast<double>(n - 3));
}

// An F2 with two QTL on two chromosomes and a second trait without QTL, the
// QTL lists set as the pipeline would leave them, fitted by the jackknife
// (Gibbs sample size 0): with one environment the estimates are least
// squares.
class DominanceFit : public Dominance {
protected:
    void SetUp() override
    {
        Dominance::SetUp();
        s.kind = simpopu::Kind::F2;
        s.itvl = simpopu::even_map(2, 5, 60);   // markers every 15 cM
        s.n = 150;
        s.seed = 77;
        s.qtl = {{0, 22.0, 1.0, 0.9}, {1, 40.0, -0.8, 0.0}};
        s.scaled_copies = {1.0};
        m = make_model(s, f);
        g_GibbsSmplSize = 0;
        g_precision = 4;
        m->init(0);
        // Chromosome 1: interval 2 (15-30 cM) at 7 cM; chromosome 2:
        // interval 8 (30-45 cM) at 10 cM.
        set_QTL(*m, 0, {2, 8}, {7.0, 10.0});
        set_QTL(*m, 1, {}, {});
        m->full_mdl(g_precision);

        const std::size_t n = f.y[0].size();
        struct At { long chr, mk; double d; };
        const At at[2] = {{0, 1, 7.0}, {1, 2, 10.0}};
        for (const At& q : at) {
            std::vector<double> xa(n), xd(n);
            for (std::size_t i = 0; i < n; ++i)
                f2_coeff(f.geno[q.chr][i][q.mk], f.geno[q.chr][i][q.mk + 1], q.d, 15.0, xa[i],
                         xd[i]);
            A.push_back(xa);
            D.push_back(xd);
        }
    }
    simpopu::Cross s;
    simpopu::Files f;
    std::unique_ptr<MCIM_D> m;
    ls::Columns A, D;   // the expected coefficients of the two QTL
};

TEST_F(DominanceFit, EstimatesAreLeastSquaresOnTheAdditiveAndDominanceColumns)
{
    const std::vector<double>& y = f.y[0];
    const ls::Fit full = ls::fit({ls::ones(y.size()), A[0], A[1], D[0], D[1]}, y);
    ASSERT_EQ(m->_a[0].size(), 2u);
    ASSERT_EQ(m->_d[0].size(), 2u);
    EXPECT_NEAR(m->_miu[0], full.b[0], 1e-8);
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_NEAR(m->_a[0][j], full.b[1 + j], 1e-8) << j;
        EXPECT_NEAR(m->_d[0][j], full.b[3 + j], 1e-8) << j;
    }
    // The simulated effects are found (a = 1.0 and -0.8, d = 0.9 and 0).
    EXPECT_NEAR(m->_a[0][0], 1.0, 0.3);
    EXPECT_NEAR(m->_a[0][1], -0.8, 0.3);
    EXPECT_NEAR(m->_d[0][0], 0.9, 0.45);
    EXPECT_LT(m->_a_P[0][0], 1e-6);
    EXPECT_LT(m->_d_P[0][0], 0.05);
}

TEST_F(DominanceFit, VarianceSplitsIntoAdditiveAndDominanceShares)
{
    const std::vector<double>& y = f.y[0];
    const std::size_t n = y.size();
    const double R0 = ls::fit({ls::ones(n)}, y).sse;
    const double sse_A = ls::fit({ls::ones(n), A[0], A[1]}, y).sse;
    const double sse_full = ls::fit({ls::ones(n), A[0], A[1], D[0], D[1]}, y).sse;
    EXPECT_NEAR(m->_VG_VP[0], (R0 - sse_full) / R0, 1e-9);
    EXPECT_NEAR(m->_VA_VP[0], (R0 - sse_A) / R0, 1e-9);
    EXPECT_NEAR(m->_VD_VP[0], (sse_A - sse_full) / R0, 1e-9);
    EXPECT_NEAR(m->_VA_VP[0] + m->_VD_VP[0], m->_VG_VP[0], 1e-12);
    EXPECT_NEAR(m->_Ve_VP[0], sse_full / R0, 1e-9);
    EXPECT_EQ(m->_VE_VP[0], 0.0);
    EXPECT_EQ(m->_VGE_VP[0], 0.0);

    // h^2(a) of a QTL: its additive column alone over the mean; h^2(d): its
    // dominance column alone over the mean and all additive columns.
    ASSERT_EQ(m->_a_h2[0].size(), 2u);
    ASSERT_EQ(m->_d_h2[0].size(), 2u);
    for (std::size_t j = 0; j < 2; ++j) {
        const double sse_a = ls::fit({ls::ones(n), A[j]}, y).sse;
        const double sse_d = ls::fit({ls::ones(n), A[0], A[1], D[j]}, y).sse;
        EXPECT_NEAR(m->_a_h2[0][j], (R0 - sse_a) / R0, 1e-9) << j;
        EXPECT_NEAR(m->_d_h2[0][j], (sse_A - sse_d) / R0, 1e-9) << j;
    }

    // The trait without QTL has nothing to split.
    EXPECT_EQ(m->_VA_VP[1], 0.0);
    EXPECT_EQ(m->_VD_VP[1], 0.0);
    EXPECT_EQ(m->_VG_VP[1], 0.0);
    EXPECT_NEAR(m->_Ve_VP[1], 1.0, 1e-12);
}

TEST_F(DominanceFit, EffectTableHasTheAdditiveAndDominanceTriples)
{
    // Marker names c1m1 ... are 4 characters: the name column is 2 * 4 + 5
    // = 13 wide, the numbers (precision 4) 12.
    const std::string head = "QTL       interval     position    range          "
                             "A           SE          P-Value     "
                             "D           SE          P-Value     ";
    ASSERT_FALSE(m->_QTL_eff_lines[0].empty());
    EXPECT_EQ(m->_QTL_eff_lines[0][0], head);
    ASSERT_EQ(m->_QTL_kept[0].size(), 2u) << "one flag per QTL";
    std::size_t kept = 0;
    for (long flag : m->_QTL_kept[0]) kept += flag == 1 ? 1 : 0;
    EXPECT_EQ(m->_QTL_eff_lines[0].size(), 1 + kept);
    ASSERT_EQ(m->_QTL_kept[0][0], 1);
    const std::vector<std::string> tok = ls::tokens(m->_QTL_eff_lines[0][1]);
    ASSERT_EQ(tok.size(), 10u);
    EXPECT_EQ(tok[0], "1-2");
    EXPECT_EQ(tok[1], "c1m2-c1m3");
    EXPECT_EQ(tok[2], "22.0");
    EXPECT_EQ(tok[3], "20.0-24.0");
    std::ostringstream a, d, ap;
    a.setf(std::ios::fixed);
    a.precision(4);
    d.setf(std::ios::fixed);
    d.precision(4);
    ap.setf(std::ios::fixed);
    ap.precision(6);
    a << m->_a[0][0];
    d << m->_d[0][0];
    ap << m->_a_P[0][0];
    EXPECT_EQ(tok[4], a.str());
    EXPECT_EQ(tok[6], ap.str());
    EXPECT_EQ(tok[7], d.str());
    // The numeric fields are 12 wide: the dominance estimate starts at column
    // 10 + 13 + 12 + 15 + 3 * 12.
    EXPECT_EQ(m->_QTL_eff_lines[0][1].substr(86, d.str().size()), d.str());

    // Heritability rows for every QTL, kept or not.
    const std::string& h2 = m->_QTL_h2_text[0];
    EXPECT_EQ(h2.substr(0, 18), "_QTL_heritability\n");
    EXPECT_NE(h2.find("h^2(a)         h^2(d)"), std::string::npos);
    EXPECT_NE(h2.find("\n1-2       "), std::string::npos);
    EXPECT_NE(h2.find("\n2-3       "), std::string::npos);

    // The trait without QTL: no header, no line, no heritability text.
    EXPECT_TRUE(m->_QTL_eff_lines[1].empty());
    EXPECT_TRUE(m->_QTL_kept[1].empty());
    EXPECT_EQ(m->_QTL_h2_text[1], "");
}

TEST_F(DominanceFit, ResultFileAddsTheHeterosisBlocks)
{
    g_SupGenPre = false;
    g_ShowAllPeaks = false;
    g_out4R = false;
    std::ostringstream out;
    m->output(out, g_precision, 15, false, false);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("// Result file of Tessellan\n", 0), 0u);
    const std::size_t t1 = text.find("_trait 1 y1\n");
    const std::size_t t2 = text.find("_trait 2 y2\n");
    ASSERT_NE(t1, std::string::npos);
    ASSERT_NE(t2, std::string::npos);
    const std::string first = text.substr(t1, t2 - t1);
    const std::string second = text.substr(t2);
    const std::size_t var = first.find("_variance_components (population mean: ");
    const std::size_t het = first.find("_heterosis\n");
    const std::size_t eff = first.find("_QTL_effect\n");
    const std::size_t h2 = first.find("_QTL_heritability\n");
    const std::size_t qhet = first.find("_QTL_heterosis\n");
    ASSERT_NE(var, std::string::npos);
    EXPECT_LT(var, het);
    EXPECT_LT(het, eff);
    EXPECT_LT(eff, h2);
    EXPECT_LT(h2, qhet);
    EXPECT_NE(qhet, std::string::npos);
    EXPECT_NE(first.find("V(A)/V(P)      V(D)/V(P)      \n"), std::string::npos);
    EXPECT_EQ(first.find("V(E)/V(P)"), std::string::npos);
    // The var-components and heterosis blocks are each followed by an empty
    // line; every effect line ends with ";".
    EXPECT_NE(first.find(m->_var_comp_text[0] + "\n" + m->_het_text[0] + "\n"), std::string::npos);
    EXPECT_NE(first.find(m->_QTL_eff_lines[0][0] + ";\n"), std::string::npos);

    // The trait without QTL: its heterosis block is built but not printed.
    EXPECT_FALSE(m->_het_text[1].empty());
    EXPECT_EQ(second.find("_variance_components"), std::string::npos);
    EXPECT_EQ(second.find("_heterosis"), std::string::npos);
    EXPECT_EQ(second.find("_QTL_effect"), std::string::npos);
    EXPECT_EQ(second, "_trait 2 y2\n\n\n\n\n");
}

TEST_F(Dominance, AQTLWithOnlyADominanceEffectGetsItsLine)
{
    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = simpopu::even_map(1, 4, 30);
    s.n = 200;
    s.seed = 5;
    s.qtl = {{0, 10.0, 0.0, 2.0}};   // on the second marker
    simpopu::Files f;
    auto m = make_model(s, f);
    g_GibbsSmplSize = 0;
    m->init(0);
    set_QTL(*m, 0, {2}, {0.0});
    m->full_mdl(4);
    ASSERT_GE(m->_a_P[0][0], g_SL_QTL) << "the additive effect of the fixture is not significant";
    ASSERT_LT(m->_d_P[0][0], g_SL_QTL);
    EXPECT_EQ(m->_QTL_kept[0], (std::vector<long>{1}));
    ASSERT_EQ(m->_QTL_eff_lines[0].size(), 2u);
    EXPECT_EQ(ls::tokens(m->_QTL_eff_lines[0][1]).size(), 10u);
    // It counts in the heterosis table: HMP(q) = d/2 and, the additive
    // effect counting as 0, HBP(q) = HMP(q).
    EXPECT_NEAR(m->_HMP_q[0][0], 0.5 * m->_d[0][0], 1e-12);
    EXPECT_NEAR(m->_HBP_q[0][0], 0.5 * m->_d[0][0], 1e-12);
    EXPECT_NEAR(m->_HMP[0], 0.5 * m->_d[0][0], 1e-12);
    EXPECT_NE(m->_QTL_het_text[0].find("\n1-2       "), std::string::npos);
}

TEST_F(Dominance, WholeJobOnASimulatedF2)
{
    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = simpopu::even_map(2, 6, 75);
    s.n = 200;
    s.seed = 13;
    s.qtl = {{0, 33.0, 1.0, 1.0}, {1, 50.0, 0.0, 1.6}};
    simpopu::Files f;
    auto m = make_model(s, f);
    g_GibbsSmplSize = 1000;
    g_SupGenPre = true;
    g_ShowAllPeaks = false;
    g_out4R = false;
    g_wk_spd = 1.0;
    m->implement(0);

    // Both QTL are found, the one with a dominance effect only too.
    ASSERT_EQ(m->_QTL_num[0], 2);
    for (long j = 0; j < 2; ++j) {
        const long itvl = m->_QTL_itvl[0][j];
        const double pos =
            m->_data->M0_M_dst(m->_data->LG(itvl), m->_data->SN_to_mk(itvl)) + m->_QTL_dst[0][j];
        EXPECT_EQ(m->_data->LG(itvl), j);
        EXPECT_NEAR(pos, s.qtl[j].pos, 10.0);
    }
    EXPECT_LT(m->_d_P[0][1], 0.05);
    EXPECT_NEAR(m->_VA_VP[0] + m->_VD_VP[0], m->_VG_VP[0], 1e-12);
    EXPECT_EQ(m->_QTL_kept[0], (std::vector<long>{1, 1}));
    EXPECT_EQ(m->_QTL_eff_lines[0].size(), 3u);

    std::ostringstream out;
    m->output(out, g_precision, 15, true, true);
    const std::string text = out.str();
    const char* blocks[] = {"_trait 1 y1\n",    "_plot_interval\n",  "_plot_QTL\n",
                            "_variance_components", "_heterosis\n",    "_QTL_effect\n",
                            "_QTL_heritability\n", "_QTL_heterosis\n", "_genotype_value\n",
                            "_superior_genotype\n"};
    std::size_t at = 0;
    for (const char* b : blocks) {
        const std::size_t next = text.find(b, at);
        ASSERT_NE(next, std::string::npos) << b;
        at = next;
    }
    EXPECT_NE(text.find("\nF1  "), std::string::npos);
}

}  // namespace

// The heterosis-QTL model and its selector: the dominance-only designs of
// the pre-selection and the scan, a dominance-only QTL found on an F2, and
// the report of a model without additive and without environment-specific
// effects, in one and in two environments.

#include "models/HetQTL.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/LeastSquares.h"
#include "mapping/SimPopu.h"
#include "models/HetMkSlct.h"
#include "population/data.h"

namespace {

class Heterosis : public mfix::ModelTest {
protected:
    void SetUp() override
    {
        mfix::ModelTest::SetUp();
        g_SupGenPre = true;
    }
};

// An F2 on two chromosomes of six markers 20 cM apart with one QTL of
// dominance effect d and no additive effect at the third marker of the
// first chromosome (40 cM).
// The model is not initialised.
struct Job : mfix::Job<HetQTL, HetMkSlct> {
    Job(long envs, long n, double d, unsigned long seed = 11)
        : mfix::Job<HetQTL, HetMkSlct>(simpopu::Kind::F2, envs, n, seed, {{0, 40.0, 0.0, d}},
                                       false)
    {
    }
};

TEST_F(Heterosis, PreSelectionAndScanTestTheDominanceColumnsAlone)
{
    Job job(1, 40, 1.0);
    HetQTL& m = *job.m;
    m.init(0);
    m._mk_slct->init(0);
    Matrix block;
    for (long itvl : {1L, 3L, 9L}) {
        m._mk_slct->ItvlCoeffMat(0, itvl, block);
        ASSERT_EQ(block.size(), 2u) << itvl;
        // Interval s is named by its left marker, serial s: markers s - 1
        // and s counted from 0.
        const long chr = itvl <= 6 ? 0 : 1;
        const long mk = itvl - 1 - 6 * chr;
        EXPECT_EQ(block[0], mfix::column(job.files, {chr, mk}, 1, true)) << itvl;
        EXPECT_EQ(block[1], mfix::column(job.files, {chr, mk + 1}, 1, true)) << itvl;
    }
    EXPECT_THROW(m._mk_slct->ItvlCoeffMat(0, 0, block), std::string);
    EXPECT_THROW(m._mk_slct->ItvlCoeffMat(0, 12, block), std::string);

    Matrix Q;
    std::vector<double> xd;
    m.constr_QTL_mat(0, 3, 7.0, Q);
    m.xD(xd, 0, 3, 7.0);
    ASSERT_EQ(Q.size(), 1u);
    EXPECT_EQ(Q[0], xd);
}

TEST_F(Heterosis, FindsADominanceOnlyQTLAtAMarker)
{
    g_precision = 6;   // number columns 14 wide; the "D" label stays 12 wide
    Job job(1, 250, 1.6);
    HetQTL& m = *job.m;
    m.implement(0);

    // A QTL on the first chromosome whose support interval holds 40 cM.
    long found = -1;
    for (std::size_t q = 0; q < m._QTL_itvl[0].size(); ++q) {
        if (m._data->LG(m._QTL_itvl[0][q]) != 0) continue;
        if (m._QTL_CI[0][0][q] <= 40.0 && 40.0 <= m._QTL_CI[0][1][q]) found = static_cast<long>(q);
    }
    ASSERT_GE(found, 0) << "the QTL at 40 cM was not found";
    const std::size_t q = static_cast<std::size_t>(found);
    const double pos = m._data->M0_M_dst(0, m._data->SN_to_mk(m._QTL_itvl[0][q])) + m._QTL_dst[0][q];
    EXPECT_NEAR(pos, 40.0, 5.0);
    EXPECT_NEAR(m._d[0][q], 1.6, 0.4);
    EXPECT_LT(m._d_P[0][q], 1e-4);
    EXPECT_EQ(m._QTL_kept[0][q], 1);

    // The effect table: the D triple alone.
    const std::string& head = m._QTL_eff_lines[0][0];
    EXPECT_EQ(ls::tokens(head), (std::vector<std::string>{"QTL", "interval", "position", "range",
                                                          "D", "SE", "P-Value"}));
    EXPECT_EQ(head.substr(10 + 13 + 12 + 15, 12), "D           ");
    for (std::size_t i = 1; i < m._QTL_eff_lines[0].size(); ++i)
        EXPECT_EQ(ls::tokens(m._QTL_eff_lines[0][i]).size(), 7u) << m._QTL_eff_lines[0][i];

    // No additive effects; the genetic share is the dominance share.
    const std::size_t nQ = m._QTL_itvl[0].size();
    EXPECT_EQ(m._a[0], std::vector<double>(nQ, 0.0));
    EXPECT_EQ(m._a_P[0], std::vector<double>(nQ, 1.0));
    EXPECT_EQ(m._VA_VP[0], 0.0);
    EXPECT_EQ(m._VD_VP[0], m._VG_VP[0]);
    EXPECT_GT(m._VG_VP[0], 0.1);
    ASSERT_EQ(m._d_h2[0].size(), nQ);
    // HMP(q) = HBP(q) = d/2.
    EXPECT_DOUBLE_EQ(m._HMP_q[0][q], 0.5 * m._d[0][q]);
    EXPECT_DOUBLE_EQ(m._HBP_q[0][q], 0.5 * m._d[0][q]);

    std::ostringstream out;
    m.output(out, g_precision, 15, false, false);
    const std::string text = out.str();
    for (const char* block : {"_variance_components", "V(A)/V(P)      V(D)/V(P)      \n0.000000 ",
                              "_heterosis\nHr             general        \n", "_QTL_effect\n",
                              "_QTL_heritability\nQTL       h^2(d)         \n", "_QTL_heterosis\n",
                              "_genotype_value\n", "SuperiorHybrid(+)", "_superior_genotype\n"})
        EXPECT_NE(text.find(block), std::string::npos) << block;
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

// Two environments: the environments are the model's one random block, there
// are no QTL-by-environment effects, and the heterosis and genotype tables
// give no environment-specific values the model does not have.
TEST_F(Heterosis, SeveralEnvironmentsInventNoEnvironmentEffects)
{
    Job job(2, 120, 1.8, 13);
    HetQTL& m = *job.m;
    m.implement(0);
    ASSERT_FALSE(m._QTL_itvl[0].empty());
    EXPECT_EQ(m._VGE_VP[0], 0.0);
    EXPECT_GT(m._VE_VP[0], 0.0);
    EXPECT_EQ(m._VAE_VP[0], 0.0);
    EXPECT_EQ(m._VDE_VP[0], 0.0);
    ASSERT_EQ(m._HMP_env[0].size(), 2u);
    EXPECT_EQ(m._HMP_env[0][0], m._HMP[0]);
    EXPECT_EQ(m._HBP_env[0][1], m._HBP[0]);

    std::ostringstream out;
    m.output(out, g_precision, 15, false, false);
    const std::string text = out.str();
    EXPECT_NE(text.find("V(A)/V(P)      V(AE)/V(P)     V(D)/V(P)      V(DE)/V(P)     \n"),
              std::string::npos);
    EXPECT_NE(text.find("_heterosis\nHr             e1             e2             \n"),
              std::string::npos);
    EXPECT_NE(text.find("HMP(qe1)"), std::string::npos);
    EXPECT_NE(text.find("Entry               G              \n"), std::string::npos)
        << "the genotype table has the general column alone";
    EXPECT_EQ(text.find("G+GE"), std::string::npos);
    EXPECT_EQ(text.find("SL(+)1"), std::string::npos);
    EXPECT_NE(text.find("SuperiorHybrid(-)"), std::string::npos);
}

}  // namespace

// The epistasis model with environment interaction: its pair-scan design,
// the read-back of every effect kind from its own column, the effect-line
// layout the power study parses, the variance split, and its reductions to
// the environment model without pairs and to the epistasis model with one
// environment.

#include "models/MCIM_IE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "mapping/EpiFixture.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/LeastSquares.h"
#include "mapping/MCIM_E.h"
#include "mapping/MCIM_I.h"
#include "mapping/SimPopu.h"
#include "mapping/mk_slct.h"
#include "mapping/mk_slct_E.h"
#include "mapping/mk_slct_IE.h"
#include "mixed_model/Hend3_ST.h"
#include "population/data.h"

namespace {

using mfix::Locus;

class EpiEnv : public mfix::ModelTest {};

// Doubled haploids on two chromosomes of six markers 20 cM apart, every line
// in every environment; the model is initialised but has not mapped.
struct Job : mfix::Job<MCIM_IE, mk_slct_E> {
    Job(long envs, long n, unsigned long seed = 17)
        : mfix::Job<MCIM_IE, mk_slct_E>(simpopu::Kind::DH, envs, n, seed)
    {
    }
};

std::vector<double> scaled(const std::vector<double>& x, double f)
{
    std::vector<double> out(x);
    for (double& v : out) v *= f;
    return out;
}

TEST_F(EpiEnv, PairScanTestsTheProductCrossedWithEveryEnvironment)
{
    Job job(3, 30);
    MCIM_IE& m = *job.m;
    std::vector<double> xi, xj, di, dj;
    m.xA(xi, 0, 2, 5.0);
    m.xA(xj, 0, 8, 12.0);
    const std::vector<double> aa = mfix::times(xi, xj);
    Matrix Q;
    for (int round = 0; round < 2; ++round) {
        m.constr_epi_mat(0, xi, di, xj, dj, Q);
        ASSERT_EQ(Q.size(), 3u);
        for (long k = 0; k < 3; ++k) EXPECT_EQ(Q[k], mfix::times(aa, m._U[0][k])) << k;
    }
    // One environment: the epistasis model's one product column.
    Job one(1, 30);
    one.m->xA(xi, 0, 2, 5.0);
    one.m->xA(xj, 0, 8, 12.0);
    one.m->constr_epi_mat(0, xi, di, xj, dj, Q);
    ASSERT_EQ(Q.size(), 1u);
    EXPECT_EQ(Q[0], mfix::times(xi, xj));
}

// Two QTL at markers and a pair between two other markers, in two
// environments, every effect kind with its own distinct value.
class EpiEnvFit : public EpiEnv {
protected:
    static void SetUpTestSuite()
    {
        const SettingsSnapshot suite_settings;
        g_GibbsSmplSize = 0;
        g_precision = 4;
        job.reset(new Job(2, 120));
        MCIM_IE& m = *job->m;
        const Locus q1{0, 1}, q2{1, 4}, p1{0, 4}, p2{1, 1};
        x = {job->a(q1), job->a(q2), mfix::times(job->a(p1), job->a(p2))};   // A1, A2, AA
        const std::vector<double> u1 = job->u(0), u2 = job->u(1);
        const double fixed[3] = {1.1, -0.6, 0.8};
        const double env[3] = {0.5, -0.35, -0.7};   // in environment 1; the negative in 2
        std::vector<std::vector<double>> parts;
        for (int c = 0; c < 3; ++c) {
            parts.push_back(scaled(x[c], fixed[c]));
            parts.push_back(scaled(mfix::times(x[c], u1), env[c]));
            parts.push_back(scaled(mfix::times(x[c], u2), -env[c]));
        }
        mfix::make_trait(m, 0, 2, parts, 0.3);
        mfix::set_QTL(m, 0, {mfix::itvl_of(job->cross, q1), mfix::itvl_of(job->cross, q2)},
                      {0.0, 0.0});
        mfix::set_pairs(m, 0, {{mfix::itvl_of(job->cross, p1), 0.0, mfix::itvl_of(job->cross, p2), 0.0}});
        m.full_mdl(g_precision);

        const std::size_t n = u1.size();
        ls::Columns X = {ls::ones(n), u2};
        for (int c = 0; c < 3; ++c) {
            X.push_back(mfix::times(x[c], u1));
            X.push_back(mfix::times(x[c], u2));
        }
        const ls::Fit fit = ls::fit(X, m._Y[0]);
        const char* names[3][2] = {{"A", "AE"}, {"A", "AE"}, {"AA", "AAE"}};
        for (int c = 0; c < 3; ++c) {
            const double e1 = fit.b[2 + 2 * c], e2 = fit.b[3 + 2 * c];
            const double general = 0.5 * (e1 + e2);
            auto& want = expected[c];
            want[names[c][0]] = general;
            want[std::string(names[c][1]) + "1"] = e1 - general;
            want[std::string(names[c][1]) + "2"] = e2 - general;
        }
    }
    static void TearDownTestSuite() { job.reset(); }
    static std::unique_ptr<Job> job;
    static ls::Columns x;                               // A1, A2, AA columns
    static std::map<std::string, double> expected[3];   // QTL 1, QTL 2, the pair
};

std::unique_ptr<Job> EpiEnvFit::job;
ls::Columns EpiEnvFit::x;
std::map<std::string, double> EpiEnvFit::expected[3];

void expect_labels(const std::map<std::string, double>& got,
                   const std::map<std::string, double>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (const auto& [label, value] : want) {
        ASSERT_TRUE(got.count(label)) << what << " " << label;
        const bool fixed = label.back() < '0' || label.back() > '9';
        EXPECT_NEAR(got.at(label), value, fixed ? 2e-4 : 0.03) << what << " " << label;
        for (const auto& [other, v] : want) {
            if (other == label) continue;
            EXPECT_LT(std::fabs(got.at(label) - value), std::fabs(got.at(label) - v))
                << what << ": " << label << " reads like " << other;
        }
    }
}

TEST_F(EpiEnvFit, EveryPrintedEffectIsTheLeastSquaresValueOfItsLabel)
{
    const MCIM_IE& m = *job->m;
    ASSERT_EQ(m._QTL_eff_lines[0].size(), 3u);
    ASSERT_EQ(m._epi_eff_lines[0].size(), 2u);
    for (std::size_t q = 0; q < 2; ++q)
        expect_labels(mfix::by_label(m._QTL_eff_lines[0][0], m._QTL_eff_lines[0][1 + q], 4),
                      expected[q], q == 0 ? "QTL 1" : "QTL 2");
    expect_labels(mfix::by_label(m._epi_eff_lines[0][0], m._epi_eff_lines[0][1], 8), expected[2],
                  "pair");
    EXPECT_NEAR(m._aa[0][0], expected[2].at("AA"), 2e-4);
    ASSERT_EQ(m._aae[0][0].size(), 2u);
    EXPECT_NEAR(m._aae[0][0][1], expected[2].at("AAE2"), 0.03);
    EXPECT_EQ(m._epi_num[0], 1);
}

TEST_F(EpiEnvFit, VarianceSharesAreTheGainsOfTheirGroups)
{
    MCIM_IE& m = *job->m;
    const std::vector<double>& y = m._Y[0];
    const std::size_t n = y.size();
    const std::vector<double> u1 = job->u(0), u2 = job->u(1);
    auto sse = [&](const ls::Columns& X) { return ls::fit(X, y).sse; };
    auto env = [&](int c) { return ls::Columns{mfix::times(x[c], u1), mfix::times(x[c], u2)}; };
    ls::Columns X = {ls::ones(n)};
    const double R0 = sse(X);
    X.push_back(x[0]);
    X.push_back(x[1]);
    const double s_A = sse(X);
    X.push_back(x[2]);
    const double s_AA = sse(X);
    X.push_back(u1);
    X.push_back(u2);
    const double s_U = sse(X);
    for (int c : {0, 1}) for (auto& col : env(c)) X.push_back(col);
    const double s_AE = sse(X);
    for (auto& col : env(2)) X.push_back(col);
    const double s_AAE = sse(X);

    EXPECT_NEAR(m._VA_VP[0], (R0 - s_A) / R0, 1e-9);
    EXPECT_NEAR(m._VI_VP[0], (s_A - s_AA) / R0, 1e-9);
    EXPECT_NEAR(m._VAE_VP[0], (s_U - s_AE) / R0, 1e-9);
    EXPECT_NEAR(m._VIE_VP[0], (s_AE - s_AAE) / R0, 1e-9);
    // V(A+AA) is measured afresh over the mean, V(AE+AAE) over A, AA and the
    // environments: with the A and AA columns already in, both are the sums.
    EXPECT_NEAR(m._VA_AA_VP[0], (R0 - s_AA) / R0, 1e-9);
    EXPECT_NEAR(m._VAE_AAE_VP[0], (s_U - s_AAE) / R0, 1e-9);
    ASSERT_EQ(m._aae_h2[0].size(), 3u);   // the whole block, then each environment
    ASSERT_EQ(m._ae_h2[0].size(), 6u);

    // DivAddEpiRandRC on its own: the given AE and AAE blocks on top of what
    // the object holds, over the denominator given.
    std::unique_ptr<Hend3_ST> obj(m.init_Hend3(0));
    obj->PushBackX(x[0]);
    obj->PushBackX(x[1]);
    obj->PushBackX(x[2]);
    obj->PushBackX(m._U[0]);
    std::vector<Matrix> blocks = {env(0), env(1), env(2)};
    double share = -1.0;
    const double back = m.DivAddEpiRandRC(0, 2.0 * R0, obj.get(), blocks, 1, 1, 2, 1, share);
    ls::Columns with = {ls::ones(n), x[0], x[1], x[2], u1, u2};
    const double before = sse(with);
    for (int c : {1, 2}) for (auto& col : env(c)) with.push_back(col);
    EXPECT_NEAR(share, (before - sse(with)) / (2.0 * R0), 1e-9);
    EXPECT_EQ(back, share);
    EXPECT_EQ(obj->BlockNum(), 7) << "the two blocks stay";
    EXPECT_THROW(m.DivAddEpiRandRC(0, R0, obj.get(), blocks, 2, 2, 0, 0, share), const char*);

    // The heritability texts: h^2(aa), h^2(aae), h^2(aae1), h^2(aae2).
    const std::string& h2 = m._epi_h2_text[0];
    EXPECT_EQ(h2.rfind("_epistasis_heritability\nQTL_i     QTL_j     h^2(aa)        h^2(aae)       "
                       "h^2(aae1)      h^2(aae2)      \n",
                       0),
              0u)
        << h2;
    EXPECT_NE(m._var_comp_text[0].find("V(A)/V(P)      V(I)/V(P)      V(A+AA)/V(P)   V(AE)/V(P)     "
                                       "V(IE)/V(P)     V(AE+AAE)/V(P) \n"),
              std::string::npos)
        << m._var_comp_text[0];
}

// The effect tables the power study parses: as many fields on every line as
// its header, for two and three environments.
TEST_F(EpiEnv, EffectLinesHaveTheFieldsOfTheirHeader)
{
    for (long E : {2L, 3L}) {
        Job job(E, 80, 50 + static_cast<unsigned long>(E));
        MCIM_IE& m = *job.m;
        const Locus q{0, 2}, p1{0, 5}, p2{1, 2};
        const std::vector<double> aa = mfix::times(job.a(p1), job.a(p2));
        mfix::make_trait(m, 0, E,
                         {scaled(job.a(q), 1.5), scaled(aa, 1.2), scaled(mfix::times(aa, job.u(0)), 0.6)},
                         0.5);
        mfix::set_QTL(m, 0, {mfix::itvl_of(job.cross, q)}, {0.0});
        mfix::set_pairs(m, 0, {{mfix::itvl_of(job.cross, p1) - 1, 10.0, mfix::itvl_of(job.cross, p2), 0.0}});
        m.full_mdl(g_precision);

        std::vector<std::string> qtl = {"QTL", "interval", "position", "range", "A", "SE", "P-Value"};
        std::vector<std::string> epi = {"QTL_i", "interval_i", "position_i", "range_i", "QTL_j",
                                        "interval_j", "position_j", "range_j", "AA", "SE", "P-Value"};
        for (long k = 1; k <= E; ++k)
            for (auto* list : {&qtl, &epi}) {
                list->push_back((list == &qtl ? "AE" : "AAE") + std::to_string(k));
                list->push_back("SE");
                list->push_back("P-Value");
            }
        ASSERT_EQ(m._QTL_eff_lines[0].size(), 2u) << "E = " << E;
        ASSERT_EQ(m._epi_eff_lines[0].size(), 2u) << "E = " << E;
        EXPECT_EQ(ls::tokens(m._QTL_eff_lines[0][0]), qtl);
        EXPECT_EQ(ls::tokens(m._epi_eff_lines[0][0]), epi);
        EXPECT_EQ(ls::tokens(m._QTL_eff_lines[0][1]).size(), qtl.size()) << m._QTL_eff_lines[0][1];
        EXPECT_EQ(ls::tokens(m._epi_eff_lines[0][1]).size(), epi.size()) << m._epi_eff_lines[0][1];
        EXPECT_EQ(m._aae_h2[0].size(), static_cast<std::size_t>(1 + E));
    }
}

// Without pairs the model writes what the environment model writes; a
// second trait with a pair and no QTL gets the epistasis blocks alone.
TEST_F(EpiEnv, WithoutPairsItWritesWhatTheEnvironmentModelWrites)
{
    g_SupGenPre = true;
    g_2D_scan = false;
    simpopu::Cross s;
    s.kind = simpopu::Kind::DH;
    s.itvl = simpopu::even_map(2, 5, 60);
    s.n = 70;
    s.envs = 2;
    s.seed = 3;
    s.qtl = {{0, 30.0, 1.0, 0.0}, {1, 15.0, -0.7, 0.0}};
    simpopu::Files f1, f2;
    data* p1 = simpopu::load(s, f1);
    data* p2 = simpopu::load(s, f2);
    MCIM_E env(p1, new mk_slct_E(p1));
    MCIM_IE ie(p2, new mk_slct_E(p2));
    std::string text[2];
    MCIM* models[2] = {&env, &ie};
    for (int i = 0; i < 2; ++i) {
        MCIM& m = *models[i];
        m.init(0);
        mfix::set_QTL(m, 0, {3, 8}, {0.0, 7.5});
        if (i == 1) mfix::set_pairs(m, 0, {});
        m.full_mdl(g_precision);
        m.SupGenPre();
        std::ostringstream out;
        m.output(out, g_precision, 15, false, false);
        text[i] = out.str();
    }
    EXPECT_NE(text[0].find("AE2"), std::string::npos);
    EXPECT_EQ(text[1], text[0]);
    EXPECT_EQ(ie._VI_VP[0], 0.0);
    EXPECT_EQ(ie._VIE_VP[0], 0.0);
    EXPECT_DOUBLE_EQ(ie._VA_AA_VP[0], ie._VA_VP[0]);
    EXPECT_EQ(ie._epi_h2_text[0], "");

    // A pair and no QTL: no QTL header, the pair line and its blocks.
    mfix::set_QTL(ie, 0, {}, {});
    mfix::set_pairs(ie, 0, {{3, 0.0, 8, 7.5}});
    ie.full_mdl(g_precision);
    EXPECT_TRUE(ie._QTL_eff_lines[0].empty());
    ASSERT_FALSE(ie._epi_eff_lines[0].empty());
    EXPECT_EQ(ls::tokens(ie._epi_eff_lines[0][0])[8], "AA");
    std::ostringstream out;
    ie.output(out, g_precision, 15, false, false);
    EXPECT_NE(out.str().find("_epistasis_effect\n"), std::string::npos);
    EXPECT_NE(out.str().find("_epistasis_heritability\n"), std::string::npos);
    EXPECT_EQ(out.str().find("_QTL_effect\n"), std::string::npos);
}

// The whole job with the two-dimensional scan and the pair selector: the
// planted QTL and pair are found and every line has the fields of its
// header.
TEST_F(EpiEnv, WholeJobWithTheTwoDimensionalScan)
{
    g_SupGenPre = true;
    g_2D_scan = true;
    simpopu::Cross s;
    s.kind = simpopu::Kind::DH;
    s.itvl = simpopu::even_map(3, 5, 60);
    s.n = 150;
    s.envs = 2;
    s.seed = 12;
    s.qtl = {{0, 30.0, 1.0, 0.0}};
    simpopu::Files f;
    // Additive-by-additive between the third marker of chromosome 2 and the
    // second of chromosome 3.
    data* p = epifix::load(s, {{1, 2, 2, 1, 1.2}}, f);
    MCIM_IE m(p, new mk_slct_IE(p));
    m.implement(0);

    ASSERT_FALSE(m._QTL_eff_lines[0].empty());
    ASSERT_FALSE(m._epi_eff_lines[0].empty()) << "the planted pair was not found";
    for (const auto* table : {&m._QTL_eff_lines[0], &m._epi_eff_lines[0]}) {
        const std::size_t fields = ls::tokens((*table)[0]).size();
        for (const std::string& line : *table) EXPECT_EQ(ls::tokens(line).size(), fields) << line;
    }
    EXPECT_EQ(ls::tokens(m._epi_eff_lines[0][0]).size(), 8u + 3u * 3u);
    bool planted = false;
    for (long k = 0; k < m._epi_num[0]; ++k) {
        const long g1 = m._data->LG(m._epi_itvl[0][0][k]), g2 = m._data->LG(m._epi_itvl[0][1][k]);
        if ((g1 == 1 && g2 == 2) || (g1 == 2 && g2 == 1)) planted = planted || m._aa_P[0][k] < 0.01;
    }
    EXPECT_TRUE(planted);
    std::ostringstream out;
    m.output(out, g_precision, 15, true, true);
    EXPECT_NE(out.str().find("_plot_epistasis"), std::string::npos);
    EXPECT_NE(out.str().find("SL(+)2"), std::string::npos);
}

// With data of one environment the model is the epistasis model.
TEST_F(EpiEnv, OneEnvironmentWritesWhatTheEpistasisModelWrites)
{
    g_SupGenPre = true;
    g_2D_scan = false;
    simpopu::Cross s;
    s.kind = simpopu::Kind::DH;
    s.itvl = simpopu::even_map(2, 5, 60);
    s.n = 90;
    s.seed = 9;
    s.qtl = {{0, 30.0, 1.0, 0.0}, {1, 15.0, -0.7, 0.0}};
    simpopu::Files f1, f2;
    data* p1 = simpopu::load(s, f1);
    data* p2 = simpopu::load(s, f2);
    MCIM_I epi(p1, new mk_slct(p1));
    MCIM_IE ie(p2, new mk_slct(p2));
    std::string text[2];
    MCIM* models[2] = {&epi, &ie};
    for (int i = 0; i < 2; ++i) {
        MCIM& m = *models[i];
        m.init(0);
        mfix::set_QTL(m, 0, {3, 8}, {0.0, 7.5});
        mfix::set_pairs(m, 0, {{3, 0.0, 8, 7.5}});
        m.full_mdl(g_precision);
        m.SupGenPre();
        std::ostringstream out;
        m.output(out, g_precision, 15, false, false);
        text[i] = out.str();
    }
    EXPECT_NE(text[0].find("_epistasis_effect"), std::string::npos);
    EXPECT_EQ(text[1], text[0]);
}

}  // namespace

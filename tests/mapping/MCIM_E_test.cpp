// The environment-interaction model: its scan design, the full model with
// additive and additive-by-environment effects, the environment columns of
// traits with missing environments, the variance split, the heritabilities
// and the per-environment prediction.

#include "mapping/MCIM_E.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "LeastSquares.h"
#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/mk_slct_E.h"
#include "population/data.h"
#include "population/data_DH.h"

namespace {

// A doubled-haploid population on two chromosomes of five markers 10 cM
// apart, observed in several environments, with one QTL on the third marker
// of the first chromosome: y = 10 + e + (a + ae[e]) x + noise, x = +1 for
// the first parent's allele and -1 for the second's.  The records run
// genotype by genotype, each in every environment in turn.
struct EnvPopu {
    long n = 60;
    std::vector<double> ae = {1.2, -1.2};   // one per environment
    double a = 0.3;
    double sd = 0.5;
    unsigned long seed = 99;
    // Trait k is missing in the records for which missing[k](genotype, env)
    // is true; trait 0 is complete.
    std::vector<bool (*)(long, long)> missing;

    std::string dir, map, dat;
    std::vector<std::vector<int>> geno;   // [line][marker of chr 1, then chr 2], 0 P1, 1 P2
    std::vector<std::vector<double>> y;   // [trait][record]; NaN where missing

    ~EnvPopu()
    {
        if (!map.empty()) std::remove(map.c_str());
        if (!dat.empty()) std::remove(dat.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }

    long E() const { return static_cast<long>(ae.size()); }
    double x(long line) const { return geno[line][2] == 0 ? 1.0 : -1.0; }

    data* load()
    {
        char tmpl[] = "/tmp/tessellan_envXXXXXX";
        const char* d = mkdtemp(tmpl);
        if (d == nullptr) throw "Can not make a temporary directory!";
        dir = d;
        map = dir + "/popu.map";
        dat = dir + "/popu.txt";
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> U(0.0, 1.0);
        std::normal_distribution<double> N(0.0, 1.0);
        const double r = 0.5 * (1.0 - std::exp(-2.0 * 10.0 / 100.0));
        geno.assign(static_cast<std::size_t>(n), {});
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) {
                int g = U(rng) < 0.5 ? 0 : 1;
                for (int k = 0; k < 5; ++k) {
                    if (k > 0 && U(rng) < r) g = 1 - g;
                    geno[i].push_back(g);
                }
            }
        const std::size_t traits = 1 + missing.size();
        y.assign(traits, {});
        for (long i = 0; i < n; ++i)
            for (long e = 0; e < E(); ++e) {
                const double v = 10.0 + e + (a + ae[e]) * x(i) + sd * N(rng);
                y[0].push_back(v);
                for (std::size_t k = 0; k < missing.size(); ++k)
                    y[k + 1].push_back(missing[k](i, e) ? std::nan("") : v);
            }

        std::ofstream mf(map);
        mf << "_Chromosomes 2\n_MarkerNumbers 5 5\n_DistanceUnit cM\n_MapFunction H\n\n"
           << "*MapBegin*\nMarker# chr1 chr2\n";
        for (int k = 0; k < 5; ++k) mf << k + 1 << " " << (k ? 10 : 0) << " " << (k ? 10 : 0) << "\n";
        mf << "*MapEnd*\n";
        mf.close();

        std::ofstream df(dat);
        df << "_Population DH\n_Genotypes " << n << "\n_Observations " << n * E()
           << "\n_TotalMarker 10\n_TraitNumber " << traits
           << "\n_MarkerCode P1=A P2=B F1=H\n_Environments yes\n_Replications no\n"
           << "*MarkerBegin*\nind";
        for (int c = 1; c <= 2; ++c)
            for (int k = 1; k <= 5; ++k) df << " c" << c << "m" << k;
        df << ";\n";
        for (long i = 0; i < n; ++i) {
            df << "g" << i + 1;
            for (int g : geno[i]) df << " " << (g == 0 ? 'A' : 'B');
            df << ";\n";
        }
        df << "*MarkerEnd*\n*TraitBegin*\nenv ind";
        for (std::size_t k = 0; k < traits; ++k) df << " y" << k + 1;
        df << ";\n";
        df.precision(17);
        std::size_t rec = 0;
        for (long i = 0; i < n; ++i)
            for (long e = 0; e < E(); ++e, ++rec) {
                df << "e" << e + 1 << " g" << i + 1;
                for (std::size_t k = 0; k < traits; ++k) {
                    if (std::isnan(y[k][rec]))
                        df << " .";
                    else
                        df << " " << y[k][rec];
                }
                df << ";\n";
            }
        df << "*TraitEnd*\n";
        df.close();

        std::unique_ptr<data> p(new data_DH(0, 0, {-1}));
        p->init(map, dat);
        return p.release();
    }
};

class Environment : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_GibbsSmplSize = 1000;
        g_SL_QTL = 0.05;
        g_SL_effect = 0.05;
        g_precision = 4;
    }

    std::unique_ptr<MCIM_E> model(EnvPopu& pop)
    {
        data* p = pop.load();
        std::unique_ptr<MCIM_E> m(new MCIM_E(p, new mk_slct_E(p)));
        m->init(0);
        return m;
    }

    // QTL of every trait on the given intervals and distances, with support
    // intervals of 2 cM on each side.
    static void set_QTL(MCIM& m, const std::vector<long>& itvl, const std::vector<double>& dst)
    {
        const std::size_t T = static_cast<std::size_t>(m._trait_num);
        m._QTL_idx.assign(T, std::vector<long>(itvl.size(), 0));
        m._QTL_itvl.assign(T, itvl);
        m._QTL_dst.assign(T, dst);
        m._QTL_CI.assign(T, Matrix(2));
        for (std::size_t t = 0; t < T; ++t)
            for (std::size_t j = 0; j < itvl.size(); ++j) {
                const double pos =
                    m._data->M0_M_dst(m._data->LG(itvl[j]), m._data->SN_to_mk(itvl[j])) + dst[j];
                m._QTL_CI[t][0].push_back(pos - 2.0);
                m._QTL_CI[t][1].push_back(pos + 2.0);
            }
    }

    SettingsSnapshot settings;
};

bool none_in_first_environment(long, long e) { return e == 0; }
bool first_record(long i, long e) { return i == 0 && e == 0; }

TEST_F(Environment, ScanPointsTestTheAdditiveColumnCrossedWithTheEnvironments)
{
    EnvPopu pop;
    pop.missing = {none_in_first_environment};
    auto m = model(pop);
    std::vector<double> xa;
    Matrix Q;
    for (double d : {0.0, 4.0}) {
        m->xA(xa, 0, 3, d);
        m->constr_QTL_mat(0, 3, d, Q);
        const std::vector<std::string> env = m->_data->env_data(0);
        const std::vector<std::string>& level = m->_data->get_env_level();
        ASSERT_EQ(level.size(), 2u);
        ASSERT_EQ(Q.size(), 2u);

        for (std::size_t i = 0; i < xa.size(); ++i) {
            EXPECT_EQ(Q[0][i], env[i] == level[0] ? xa[i] : 0.0) << i;
            EXPECT_EQ(Q[1][i], env[i] == level[1] ? xa[i] : 0.0) << i;
        }
    }
    // The trait observed in the second environment only has one column.
    m->constr_QTL_mat(1, 3, 0.0, Q);
    m->xA(xa, 1, 3, 0.0);
    ASSERT_EQ(Q.size(), 1u);
    EXPECT_EQ(Q[0], xa);
}

TEST_F(Environment, EachEnvironmentKeepsItsOwnColumnWhateverTheTraitObserves)
{
    // y1 complete; y2 not observed in e1; y3 missing its first record (e1),
    // so that its observations start in e2.
    EnvPopu pop;
    pop.missing = {none_in_first_environment, first_record};
    auto m = model(pop);
    set_QTL(*m, {3}, {0.0});   // the third marker of chromosome 1
    // With two environments the split of the QTL's effect between its main
    // effect and its interactions rests on the prior of the interaction
    // variance, so their posterior standard deviations are wide (P about
    // 0.1 for an interaction of 1.2): a level of 0.2 keeps the lines.
    g_SL_QTL = 0.2;
    g_SL_effect = 0.2;
    m->full_mdl(4);

    const std::string head = m->_QTL_eff_lines[0][0];
    const std::vector<std::string> h = ls::tokens(head);
    ASSERT_EQ(h.size(), 13u);
    EXPECT_EQ(h[7], "AE1");
    EXPECT_EQ(h[10], "AE2");
    for (long t = 0; t < 3; ++t) {
        ASSERT_EQ(m->_ae[t].size(), 1u) << t;
        ASSERT_EQ(m->_ae[t][0].size(), 2u) << t;
        ASSERT_EQ(m->_ae_P[t][0].size(), 2u) << t;
        ASSERT_EQ(m->_ae_h2[t].size(), 3u) << t;
        ASSERT_EQ(m->_QTL_eff_lines[t].size(), 2u) << t;
        EXPECT_EQ(m->_QTL_eff_lines[t][0], head) << t;
    }
    // The simulated interaction is +1.2 in e1 and -1.2 in e2: each
    // environment's prediction stands under its own label.
    for (long t : {0L, 2L}) {
        EXPECT_GT(m->_ae[t][0][0], 0.5) << t;
        EXPECT_LT(m->_ae[t][0][1], -0.5) << t;
        const std::vector<std::string> tok = ls::tokens(m->_QTL_eff_lines[t][1]);
        ASSERT_EQ(tok.size(), 13u);
        EXPECT_NE(tok[7][0], '-') << t;
        EXPECT_EQ(tok[10][0], '-') << t;
    }
    // y2 has no observation in e1: effect 0, SE 0, P 1, heritability 0.
    EXPECT_EQ(m->_ae[1][0][0], 0.0);
    EXPECT_EQ(m->_ae_P[1][0][0], 1.0);
    EXPECT_EQ(m->_ae_h2[1][1], 0.0);
    const std::vector<std::string> tok = ls::tokens(m->_QTL_eff_lines[1][1]);
    ASSERT_EQ(tok.size(), 13u);
    EXPECT_EQ(tok[7], "0.0000");
    EXPECT_EQ(tok[8], "0.0000");
    EXPECT_EQ(tok[9], "1.000000");
}

TEST_F(Environment, ThreeEnvironments)
{
    EnvPopu pop;
    pop.n = 50;
    pop.ae = {0.8, 0.0, -0.8};
    // The main effect's posterior standard deviation includes the spread of
    // the interactions over three environments (about 0.5 here): a main
    // effect of 2 keeps the first QTL's line.
    pop.a = 2.0;
    auto m = model(pop);
    set_QTL(*m, {3, 7}, {0.0, 5.0});
    m->full_mdl(4);

    // Four triples per line (A, AE1, AE2, AE3) and five heritabilities per
    // QTL (h^2(a), h^2(ae), h^2(ae1), h^2(ae2), h^2(ae3)).
    const std::vector<std::string> h = ls::tokens(m->_QTL_eff_lines[0][0]);
    const std::vector<std::string> expect = {"QTL", "interval", "position", "range", "A", "SE",
                                             "P-Value", "AE1", "SE", "P-Value", "AE2", "SE",
                                             "P-Value", "AE3", "SE", "P-Value"};
    EXPECT_EQ(h, expect);
    ASSERT_GE(m->_QTL_eff_lines[0].size(), 2u);
    EXPECT_EQ(ls::tokens(m->_QTL_eff_lines[0][1]).size(), 16u);
    ASSERT_EQ(m->_ae_h2[0].size(), 8u);
    std::istringstream h2(m->_QTL_h2_text[0]);
    std::string line;
    std::getline(h2, line);
    EXPECT_EQ(line, "_QTL_heritability");
    std::getline(h2, line);
    EXPECT_EQ(ls::tokens(line), (std::vector<std::string>{"QTL", "h^2(a)", "h^2(ae)", "h^2(ae1)",
                                                          "h^2(ae2)", "h^2(ae3)"}));
    std::getline(h2, line);
    EXPECT_EQ(ls::tokens(line).size(), 6u);
    EXPECT_EQ(ls::tokens(line)[0], "1-3");

    // The shares add up to the phenotypic sum of squares.
    EXPECT_NEAR(m->_VG_VP[0] + m->_VE_VP[0] + m->_VGE_VP[0] + m->_Ve_VP[0], 1.0, 1e-12);

    // Against independent fits.  The environment indicators span the mean,
    // and the AE columns of a QTL add up to its additive column.
    const std::vector<double>& y = pop.y[0];
    const std::size_t n = y.size();
    const std::vector<std::string> env = m->_data->env_data(0);
    ls::Columns Uc(3, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) Uc[env[i][1] - '1'][i] = 1.0;
    ls::Columns A(2), QE;
    m->xA(A[0], 0, 3, 0.0);
    m->xA(A[1], 0, 7, 5.0);
    for (const auto& x : A)
        for (const auto& u : Uc) {
            std::vector<double> c(n);
            for (std::size_t i = 0; i < n; ++i) c[i] = x[i] * u[i];
            QE.push_back(c);
        }
    auto join = [](std::initializer_list<ls::Columns> parts) {
        ls::Columns out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const double R0 = ls::fit({ls::ones(n)}, y).sse;
    const double sse_A = ls::fit(join({{ls::ones(n)}, A}), y).sse;
    const double sse_UA = ls::fit(join({Uc, A}), y).sse;
    const double sse_all = ls::fit(join({Uc, QE}), y).sse;
    EXPECT_NEAR(m->_VG_VP[0], (R0 - sse_A) / R0, 1e-9);
    EXPECT_NEAR(m->_VE_VP[0], (sse_A - sse_UA) / R0, 1e-9);
    EXPECT_NEAR(m->_VGE_VP[0], (sse_UA - sse_all) / R0, 1e-9);
    EXPECT_NEAR(m->_VA_VP[0], (R0 - sse_A) / R0, 1e-9);
    EXPECT_NEAR(m->_VAE_VP[0], (sse_UA - sse_all) / R0, 1e-9);
    // h^2(ae) of the first QTL: its AE block over the mean, the additive
    // columns and the environments; h^2(ae1): its first column alone.
    const double den = (1.0 - m->_VE_VP[0]) * R0;
    const ls::Columns block0(QE.begin(), QE.begin() + 3);
    const double sse_b0 = ls::fit(join({Uc, {A[1]}, block0}), y).sse;
    const double sse_c0 = ls::fit(join({Uc, A, {QE[0]}}), y).sse;
    EXPECT_NEAR(m->_ae_h2[0][0], (sse_UA - sse_b0) / den, 1e-9);
    EXPECT_NEAR(m->_ae_h2[0][1], (sse_UA - sse_c0) / den, 1e-9);
    const double sse_a0 = ls::fit({ls::ones(n), A[0]}, y).sse;
    EXPECT_NEAR(m->_a_h2[0][0], (R0 - sse_a0) / den, 1e-9);
}

TEST_F(Environment, JackknifeAlsoTestsTheEnvironmentEffects)
{
    g_GibbsSmplSize = 0;
    EnvPopu pop;
    pop.n = 40;
    auto m = model(pop);
    set_QTL(*m, {3}, {0.0});
    m->full_mdl(4);
    ASSERT_EQ(m->_QTL_eff_lines[0].size(), 2u);
    const std::vector<std::string> tok = ls::tokens(m->_QTL_eff_lines[0][1]);
    ASSERT_EQ(tok.size(), 13u);
    for (int k : {8, 11}) EXPECT_GT(std::stod(tok[k]), 0.0) << "SE of AE" << (k - 5) / 3;
    for (int k : {9, 12}) EXPECT_LT(std::stod(tok[k]), 0.05) << "P of AE" << (k - 6) / 3;
    for (int e = 0; e < 2; ++e) {
        EXPECT_GE(m->_ae_P[0][0][e], 0.0);
        EXPECT_LT(m->_ae_P[0][0][e], 0.05);
    }
}

// The prediction of one QTL with a = 1 and ae = (0.5, -0.5) in a population of
// two environments.
class EnvPrediction : public Environment {
protected:
    void run(double p_e2)
    {
        m = model(pop);
        m->_QTL_num.assign(static_cast<std::size_t>(m->_trait_num), 1);
        m->_QTL_itvl.assign(static_cast<std::size_t>(m->_trait_num), {3});
        m->_a = {{1.0}};
        m->_a_P = {{0.001}};
        m->_ae = {{{0.5, -0.5}}};
        m->_ae_P = {{{0.001, p_e2}}};
        m->SupGenPre();
    }
    EnvPopu pop;
    std::unique_ptr<MCIM_E> m;
};

TEST_F(EnvPrediction, EveryEnvironmentAddsItsOwnEffect)
{
    run(0.001);
    EXPECT_DOUBLE_EQ(m->_P1_val[0], 1.0);
    EXPECT_DOUBLE_EQ(m->_P2_val[0], -1.0);
    ASSERT_EQ(m->_P1_val_env.size(), 2u);
    EXPECT_DOUBLE_EQ(m->_P1_val_env[0][0], 1.5);
    EXPECT_DOUBLE_EQ(m->_P1_val_env[1][0], 0.5);
    EXPECT_DOUBLE_EQ(m->_P2_val_env[0][0], -1.5);
    EXPECT_DOUBLE_EQ(m->_P2_val_env[1][0], -0.5);
    EXPECT_DOUBLE_EQ(m->_sup_line_val_max_env[0][0], 1.5);
    EXPECT_DOUBLE_EQ(m->_sup_line_val_max_env[1][0], 0.5);
    EXPECT_DOUBLE_EQ(m->_sup_line_val_min_env[1][0], -0.5);
    EXPECT_EQ(m->_sup_line_gen_max_env[1][0], (std::vector<long>{0}));
    EXPECT_EQ(m->_sup_line_gen_min_env[1][0], (std::vector<long>{1}));
    const std::string& text = m->_sup_gen_text[0];
    EXPECT_NE(text.find("G+GE1"), std::string::npos);
    EXPECT_NE(text.find("G+GE2"), std::string::npos);
}

TEST_F(EnvPrediction, AnEnvironmentEffectAboveTheLevelAddsNothing)
{
    run(0.2);
    EXPECT_DOUBLE_EQ(m->_P1_val_env[0][0], 1.5);
    EXPECT_DOUBLE_EQ(m->_P1_val_env[1][0], m->_P1_val[0]);
    EXPECT_DOUBLE_EQ(m->_sup_line_val_max_env[1][0], m->_sup_line_val_max[0]);
    EXPECT_EQ(m->_ae[0][0][1], 0.0);
}

TEST_F(Environment, WholeJobInThreeEnvironments)
{
    simpopu::Cross s;
    s.kind = simpopu::Kind::BC1;
    s.itvl = simpopu::even_map(2, 6, 75);
    s.n = 150;
    s.envs = 3;
    s.seed = 21;
    s.qtl = {{0, 30.0, 1.0, 0.0}};
    s.scaled_copies = {1.0};
    simpopu::Files f;
    data* p = simpopu::load(s, f);
    std::unique_ptr<MCIM_E> m(new MCIM_E(p, new mk_slct_E(p)));
    const SettingsSnapshot job_settings;
    g_SupGenPre = true;
    m->implement(0);
    ASSERT_GE(m->_QTL_num[0], 1);
    EXPECT_EQ(m->_data->LG(m->_QTL_itvl[0][0]), 0);
    for (long t = 0; t < 2; ++t) {
        EXPECT_NEAR(m->_VG_VP[t] + m->_VE_VP[t] + m->_VGE_VP[t] + m->_Ve_VP[t], 1.0, 1e-12);
        ASSERT_EQ(m->_ae[t].size(), static_cast<std::size_t>(m->_QTL_num[t]));
        for (const auto& ae : m->_ae[t]) EXPECT_EQ(ae.size(), 3u);
    }
    std::ostringstream out;
    m->output(out, g_precision, 15, false, false);
    const std::string text = out.str();
    EXPECT_NE(text.find("V(A)/V(P)      V(AE)/V(P)"), std::string::npos);
    EXPECT_NE(text.find("G+GE1          G+GE2          G+GE3"), std::string::npos);
    EXPECT_NE(text.find("SL(+)1    SL(+)2    SL(+)3"), std::string::npos);
}

TEST_F(Environment, ATraitWithoutQTL)
{
    EnvPopu pop;
    pop.missing = {first_record};
    auto m = model(pop);
    set_QTL(*m, {3}, {0.0});
    m->_QTL_itvl[1].clear();
    m->_QTL_dst[1].clear();
    m->_QTL_idx[1].clear();
    m->_QTL_CI[1] = Matrix(2);
    m->full_mdl(4);
    EXPECT_TRUE(m->_QTL_eff_lines[1].empty());
    EXPECT_EQ(m->_QTL_h2_text[1], "");
    EXPECT_EQ(m->_VA_VP[1], 0.0);
    EXPECT_EQ(m->_VAE_VP[1], 0.0);
    EXPECT_TRUE(m->_ae[1].empty());
    EXPECT_FALSE(m->_QTL_eff_lines[0].empty());
}

}  // namespace

// The dominance model with environment interaction: its scan design, the
// read-back of every effect kind from its own column, the effect-line
// layout the power study parses, the variance split, the per-environment
// heterosis and prediction, and its reduction to the dominance model with
// one environment.

#include "models/MCIM_DE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/LeastSquares.h"
#include "mapping/MCIM_D.h"
#include "mapping/SimPopu.h"
#include "mapping/mk_slct_D.h"
#include "mapping/mk_slct_DE.h"
#include "population/data.h"

namespace {

using mfix::Locus;

class DomEnv : public mfix::ModelTest {};

// An F2 on two chromosomes of six markers 20 cM apart, every individual in
// every environment; the model is initialised (observations and designs
// read) but has not mapped.
struct Job : mfix::Job<MCIM_DE, mk_slct_DE> {
    Job(long envs, long n, unsigned long seed = 31)
        : mfix::Job<MCIM_DE, mk_slct_DE>(simpopu::Kind::F2, envs, n, seed)
    {
    }
};

TEST_F(DomEnv, ScanPointTestsAdditiveAndDominanceCrossedWithEveryEnvironment)
{
    Job job(3, 40);
    MCIM_DE& m = *job.m;
    std::vector<double> xa, xd;
    m.xA(xa, 0, 2, 7.0);
    m.xD(xd, 0, 2, 7.0);
    Matrix Q;
    for (int round = 0; round < 2; ++round) {   // a reused block gives the same
        m.constr_QTL_mat(0, 2, 7.0, Q);
        ASSERT_EQ(Q.size(), 6u);
        for (long k = 0; k < 3; ++k) {
            EXPECT_EQ(Q[k], mfix::times(xa, m._U[0][k])) << "a * env" << k + 1;
            EXPECT_EQ(Q[3 + k], mfix::times(xd, m._U[0][k])) << "d * env" << k + 1;
        }
    }

    // One environment: the dominance model's two columns.
    Job one(1, 40);
    one.m->constr_QTL_mat(0, 2, 7.0, Q);
    ASSERT_EQ(Q.size(), 2u);
    one.m->xA(xa, 0, 2, 7.0);
    one.m->xD(xd, 0, 2, 7.0);
    EXPECT_EQ(Q[0], xa);
    EXPECT_EQ(Q[1], xd);
}

// Two QTL at markers in two environments, every effect kind with its own
// distinct value.
// The fit is made once for the tests of the group.
class DomEnvFit : public DomEnv {
protected:
    static void SetUpTestSuite()
    {
        const SettingsSnapshot suite_settings;
        g_GibbsSmplSize = 0;
        g_precision = 4;
        fit_once();
    }
    static void TearDownTestSuite() { job.reset(); }
    static void fit_once()
    {
        job.reset(new Job(2, 150));
        MCIM_DE& m = *job->m;
        const Locus q1{0, 2}, q2{1, 3};
        x = {job->a(q1), job->d(q1), job->a(q2), job->d(q2)};
        const std::vector<double> u1 = job->u(0), u2 = job->u(1);
        // y = 10 + 0.5 e + sum over kinds of effect * column (AE, DE per
        // environment, summing to zero over the two environments).
        std::vector<std::vector<double>> parts;
        const double fixed[4] = {1.0, 0.6, -0.7, -1.1};     // A1, D1, A2, D2
        const double env[4] = {0.45, -0.8, -0.3, 0.65};     // AE1, DE1, AE2, DE2 in env 1
        for (int c = 0; c < 4; ++c) {
            parts.push_back(mfix::times(x[c], std::vector<double>(u1.size(), fixed[c])));
            parts.push_back(mfix::times(x[c], mfix::times(u1, std::vector<double>(u1.size(), env[c]))));
            parts.push_back(mfix::times(x[c], mfix::times(u2, std::vector<double>(u1.size(), -env[c]))));
        }
        mfix::make_trait(m, 0, 2, parts, 0.3);
        mfix::set_QTL(m, 0, {mfix::itvl_of(job->cross, q1), mfix::itvl_of(job->cross, q2)},
                      {0.0, 0.0});
        m.full_mdl(g_precision);

        // Least squares with one additive and one dominance column per QTL
        // and environment; the general effect is their mean over the
        // environments, the environment effect the deviation from it.
        const std::size_t n = u1.size();
        ls::Columns X = {ls::ones(n), u2};
        for (int c = 0; c < 4; ++c) {
            X.push_back(mfix::times(x[c], u1));
            X.push_back(mfix::times(x[c], u2));
        }
        const ls::Fit fit = ls::fit(X, m._Y[0]);
        const char* names[4][2] = {{"A", "AE"}, {"D", "DE"}, {"A", "AE"}, {"D", "DE"}};
        for (int c = 0; c < 4; ++c) {
            const double e1 = fit.b[2 + 2 * c], e2 = fit.b[3 + 2 * c];
            const double general = 0.5 * (e1 + e2);
            auto& want = expected[c / 2];
            want[names[c][0]] = general;
            want[std::string(names[c][1]) + "1"] = e1 - general;
            want[std::string(names[c][1]) + "2"] = e2 - general;
        }
    }
    static std::unique_ptr<Job> job;
    static ls::Columns x;                               // A1, D1, A2, D2 columns
    static std::map<std::string, double> expected[2];   // per QTL: label -> LS value
};

std::unique_ptr<Job> DomEnvFit::job;
ls::Columns DomEnvFit::x;
std::map<std::string, double> DomEnvFit::expected[2];

TEST_F(DomEnvFit, EveryPrintedEffectIsTheLeastSquaresValueOfItsLabel)
{
    const MCIM_DE& m = *job->m;
    ASSERT_EQ(m._QTL_eff_lines[0].size(), 3u) << "header and both QTL";
    EXPECT_EQ(m._QTL_kept[0], (std::vector<long>{1, 1}));
    for (std::size_t q = 0; q < 2; ++q) {
        const auto got = mfix::by_label(m._QTL_eff_lines[0][0], m._QTL_eff_lines[0][1 + q], 4);
        ASSERT_EQ(got.size(), expected[q].size());
        for (const auto& [label, value] : expected[q]) {
            ASSERT_TRUE(got.count(label)) << label;
            // The fixed effects are least squares (the design is balanced);
            // the environment effects are predictions, close to them.
            const double tol = label.size() == 1 ? 2e-4 : 0.03;
            EXPECT_NEAR(got.at(label), value, tol) << "QTL " << q + 1 << " " << label;
            // Closer to its own label's value than to any other label's.
            for (const auto& [other, v] : expected[q]) {
                if (other == label) continue;
                EXPECT_LT(std::fabs(got.at(label) - value), std::fabs(got.at(label) - v))
                    << label << " reads like " << other;
            }
        }
    }
    // The stored lists hold what the lines print.
    EXPECT_NEAR(m._a[0][1], expected[1].at("A"), 2e-4);
    EXPECT_NEAR(m._d[0][0], expected[0].at("D"), 2e-4);
    ASSERT_EQ(m._ae[0][0].size(), 2u);
    ASSERT_EQ(m._de_P[0][1].size(), 2u);
    EXPECT_NEAR(m._de[0][1][1], expected[1].at("DE2"), 0.03);
}

TEST_F(DomEnvFit, VarianceSharesAreTheGainsOfTheirGroups)
{
    const MCIM_DE& m = *job->m;
    const std::vector<double>& y = m._Y[0];
    const std::size_t n = y.size();
    const std::vector<double> u1 = job->u(0), u2 = job->u(1);
    ls::Columns X = {ls::ones(n)};
    const double R0 = ls::fit(X, y).sse;
    X.push_back(x[0]);
    X.push_back(x[2]);
    const double sse_A = ls::fit(X, y).sse;
    X.push_back(x[1]);
    X.push_back(x[3]);
    const double sse_AD = ls::fit(X, y).sse;
    X.push_back(u1);
    X.push_back(u2);
    const double sse_ADU = ls::fit(X, y).sse;
    for (int c : {0, 2}) {
        X.push_back(mfix::times(x[c], u1));
        X.push_back(mfix::times(x[c], u2));
    }
    const double sse_AE = ls::fit(X, y).sse;
    for (int c : {1, 3}) {
        X.push_back(mfix::times(x[c], u1));
        X.push_back(mfix::times(x[c], u2));
    }
    const double sse_DE = ls::fit(X, y).sse;

    EXPECT_NEAR(m._VA_VP[0], (R0 - sse_A) / R0, 1e-9);
    EXPECT_NEAR(m._VD_VP[0], (sse_A - sse_AD) / R0, 1e-9);
    EXPECT_NEAR(m._VAE_VP[0], (sse_ADU - sse_AE) / R0, 1e-9);
    EXPECT_NEAR(m._VDE_VP[0], (sse_AE - sse_DE) / R0, 1e-9);
    EXPECT_NEAR(m._VG_VP[0] + m._VE_VP[0] + m._VGE_VP[0] + m._Ve_VP[0], 1.0, 1e-9);

    // 1 + E heritabilities per QTL and kind: the whole block, then each of
    // its columns alone, over the mean, all A and D columns and the
    // environments; the second QTL's row starts at value 1 + E.
    ASSERT_EQ(m._ae_h2[0].size(), 6u);
    ASSERT_EQ(m._de_h2[0].size(), 6u);
    const double den = (1.0 - m._VE_VP[0]) * R0;
    ls::Columns base = {ls::ones(n), x[0], x[2], x[1], x[3], u1, u2};
    const double sse_base = ls::fit(base, y).sse;
    auto gain = [&](const ls::Columns& extra) {
        ls::Columns X2 = base;
        X2.insert(X2.end(), extra.begin(), extra.end());
        return (sse_base - ls::fit(X2, y).sse) / den;
    };
    const std::vector<double> ae2_1 = mfix::times(x[2], u1), ae2_2 = mfix::times(x[2], u2);
    EXPECT_NEAR(m._ae_h2[0][3], gain({ae2_1, ae2_2}), 1e-9);
    EXPECT_NEAR(m._ae_h2[0][4], gain({ae2_1}), 1e-9);
    EXPECT_NEAR(m._ae_h2[0][5], gain({ae2_2}), 1e-9);

    // The heritability text: one row of 2 + 2(1 + E) values per QTL.
    const std::string& h2 = m._QTL_h2_text[0];
    EXPECT_NE(h2.find("h^2(a)         h^2(d)         h^2(ae)        h^2(ae1)       h^2(ae2)       "
                      "h^2(de)        h^2(de1)       h^2(de2)       \n"),
              std::string::npos)
        << h2;
    std::istringstream rows(h2);
    std::string row;
    std::getline(rows, row);
    std::getline(rows, row);
    std::getline(rows, row);
    EXPECT_EQ(ls::tokens(row).size(), 9u) << row;
}

TEST_F(DomEnvFit, ResultFileShowsTheEnvironmentColumns)
{
    g_SupGenPre = true;
    MCIM_DE& m = *job->m;
    m.SupGenPre();
    std::ostringstream out;
    m.output(out, g_precision, 15, false, false);
    const std::string text = out.str();
    for (const char* block :
         {"V(G)/V(P)      V(E)/V(P)      V(GE)/V(P)     V(e)/V(P)      \n",
          "V(A)/V(P)      V(AE)/V(P)     V(D)/V(P)      V(DE)/V(P)     \n",
          "_heterosis\nHr             e1             e2             \n", "_QTL_effect\n",
          "HMP(q)         HMP(qe1)       HMP(qe2)       HBP(q)         HBP(qe1)       HBP(qe2)",
          "Entry               G              G+GE1          G+GE2          \n",
          "SuperiorHybrid(-)", "SH(+)1"})
        EXPECT_NE(text.find(block), std::string::npos) << block;
    // The totals of every environment are the general part plus its own.
    for (std::size_t e = 0; e < 2; ++e) {
        EXPECT_DOUBLE_EQ(m._HMP_env[0][e], m._QTL_HMP[0] + m._QTL_HMP_env[0][e]);
        EXPECT_DOUBLE_EQ(m._HBP_env[0][e], m._QTL_HBP[0] + m._QTL_HBP_env[0][e]);
    }
}

// The effect tables the power study parses: as many fields on every line as
// its header, for two and three environments.
TEST_F(DomEnv, EffectLinesHaveTheFieldsOfTheirHeader)
{
    for (long E : {2L, 3L}) {
        Job job(E, 80, 40 + static_cast<unsigned long>(E));
        MCIM_DE& m = *job.m;
        const Locus q{0, 2};
        const std::vector<double> a = job.a(q), d = job.d(q);
        std::vector<std::vector<double>> parts = {mfix::times(a, std::vector<double>(a.size(), 1.5)),
                                                  mfix::times(d, std::vector<double>(a.size(), 1.0))};
        parts.push_back(mfix::times(a, mfix::times(job.u(0), std::vector<double>(a.size(), 0.8))));
        mfix::make_trait(m, 0, E, parts, 0.5);
        mfix::set_QTL(m, 0, {mfix::itvl_of(job.cross, q), 7}, {0.0, 10.0});
        m.full_mdl(g_precision);

        std::vector<std::string> want = {"QTL", "interval", "position", "range", "A", "SE", "P-Value",
                                         "D", "SE", "P-Value"};
        for (const char* kind : {"AE", "DE"})
            for (long k = 1; k <= E; ++k) {
                want.push_back(kind + std::to_string(k));
                want.push_back("SE");
                want.push_back("P-Value");
            }
        ASSERT_GE(m._QTL_eff_lines[0].size(), 2u) << "E = " << E;
        EXPECT_EQ(ls::tokens(m._QTL_eff_lines[0][0]), want) << "E = " << E;
        for (std::size_t i = 1; i < m._QTL_eff_lines[0].size(); ++i)
            EXPECT_EQ(ls::tokens(m._QTL_eff_lines[0][i]).size(), want.size())
                << "E = " << E << ": " << m._QTL_eff_lines[0][i];
        EXPECT_EQ(m._ae_h2[0].size(), static_cast<std::size_t>(2 * (1 + E)));
    }
}

// Heterosis of two kept QTL and one dropped one in two environments, the
// effects set by hand (an effect with P above g_SL_QTL counts as 0).
TEST_F(DomEnv, HeterosisOfEveryEnvironment)
{
    g_SL_QTL = 0.05;
    Job job(2, 20);
    MCIM_DE& m = *job.m;
    m._QTL_num = {3};
    m._QTL_itvl = {{2, 8, 9}};
    m._QTL_kept = {{1, 1, 0}};
    m._a = {{1.0, -0.5, 2.0}};
    m._a_P = {{0.01, 0.01, 0.01}};
    m._d = {{0.6, 0.8, 2.0}};
    m._d_P = {{0.01, 0.2, 0.01}};
    m._ae = {{{0.4, -0.4}, {-1.0, 1.0}, {1.0, 1.0}}};
    m._ae_P = {{{0.01, 0.01}, {0.01, 0.01}, {0.01, 0.01}}};
    m._de = {{{-0.2, 0.2}, {0.4, -0.4}, {1.0, 1.0}}};
    m._de_P = {{{0.01, 0.5}, {0.01, 0.01}, {0.01, 0.01}}};
    m.CalcuHR(0);

    // HMP(q) = d/2, HBP(q) = d/2 - |a|; HMP(qe) = de/2 and HBP(qe) such that
    // HBP(q) + HBP(qe) = (d + de)/2 - |a + ae|.
    EXPECT_EQ(m._HMP_q[0], (std::vector<double>{0.3, 0.0, 0.0}));
    EXPECT_EQ(m._HBP_q[0], (std::vector<double>{-0.7, -0.5, 0.0}));
    const double hmp_e[3][2] = {{-0.1, 0.0}, {0.2, -0.2}, {0.0, 0.0}};
    const double hbp_e[3][2] = {{-0.5, 0.4}, {-0.8, -0.2}, {0.0, 0.0}};
    for (int q = 0; q < 3; ++q)
        for (int e = 0; e < 2; ++e) {
            EXPECT_NEAR(m._HMP_qe[0][q][e], hmp_e[q][e], 1e-12) << q << " " << e;
            EXPECT_NEAR(m._HBP_qe[0][q][e], hbp_e[q][e], 1e-12) << q << " " << e;
        }
    EXPECT_NEAR(m._QTL_HMP[0], 0.3, 1e-12);
    EXPECT_NEAR(m._QTL_HBP[0], -1.2, 1e-12);
    EXPECT_NEAR(m._QTL_HMP_env[0][0], 0.1, 1e-12);
    EXPECT_NEAR(m._QTL_HBP_env[0][1], 0.2, 1e-12);
    EXPECT_NEAR(m._HMP_env[0][0], 0.4, 1e-12);
    EXPECT_NEAR(m._HMP_env[0][1], 0.1, 1e-12);
    EXPECT_NEAR(m._HBP_env[0][0], -2.5, 1e-12);
    EXPECT_NEAR(m._HBP_env[0][1], -1.0, 1e-12);
    // The better-parent heterosis of an environment never exceeds its
    // mid-parent heterosis.
    for (int e = 0; e < 2; ++e) EXPECT_LE(m._HBP_env[0][e], m._HMP_env[0][e]);

    m.OutputHR(4, 15);
    m.OutputHeterosis(4, 15);
    const std::string& het = m._QTL_het_text[0];
    EXPECT_NE(het.find("\n1-2       0.3000         -0.1000        ---            -0.7000        "
                       "-0.5000        0.4000         \n"),
              std::string::npos)
        << het;
    EXPECT_NE(het.find("\n2-2       ---            0.2000         -0.2000        -0.5000        "
                       "-0.8000        -0.2000        \n"),
              std::string::npos)
        << het;
    EXPECT_EQ(het.find("2-3"), std::string::npos) << "the dropped QTL has no row";
    EXPECT_NE(m._het_text[0].find("mid-parent     0.4000         0.1000         \n"),
              std::string::npos)
        << m._het_text[0];
}

// One QTL with a = 1, d = 0.6, ae = (0.5, -0.5), de = (0.2, -0.2), all
// significant: in environment 1 the QTL acts with a = 1.5, d = 0.8, in
// environment 2 with a = 0.5, d = 0.4.
TEST_F(DomEnv, PredictionInEveryEnvironmentUsesItsOwnEffects)
{
    g_SL_effect = 0.05;
    Job job(2, 20);
    MCIM_DE& m = *job.m;
    mfix::set_QTL(m, 0, {3}, {0.0});
    m._QTL_num = {1};
    m._a = {{1.0}};
    m._a_P = {{0.001}};
    m._d = {{0.6}};
    m._d_P = {{0.001}};
    m._ae = {{{0.5, -0.5}}};
    m._ae_P = {{{0.001, 0.001}}};
    m._de = {{{0.2, -0.2}}};
    m._de_P = {{{0.001, 0.001}}};
    m.SupGenPre();
    // P1 = a - d/2, P2 = -a - d/2, F1 = d/2 (deviations from the mean).
    EXPECT_NEAR(m._P1_val[0], 0.7, 1e-12);
    EXPECT_NEAR(m._P1_val_env[0][0], 1.1, 1e-12);
    EXPECT_NEAR(m._P1_val_env[1][0], 0.3, 1e-12);
    EXPECT_NEAR(m._P2_val_env[0][0], -1.9, 1e-12);
    EXPECT_NEAR(m._F1_val[0], 0.3, 1e-12);
    EXPECT_NEAR(m._F1_val_env[0][0], 0.4, 1e-12);
    EXPECT_NEAR(m._F1_val_env[1][0], 0.2, 1e-12);
    EXPECT_NEAR(m._sup_line_val_max_env[0][0], 1.1, 1e-12);
    EXPECT_EQ(m._sup_line_gen_min_env[1][0], (std::vector<long>{1}));
    // From the superior line QQ the heterozygote is worse: the hybrid stays.
    EXPECT_NEAR(m._sup_hybrid_val_max_env[0][0], 1.1, 1e-12);
    ASSERT_EQ(m._sup_gen_text.size(), 1u);
    EXPECT_NE(m._sup_gen_text[0].find("F1                  0.3000         0.4000         0.2000"),
              std::string::npos)
        << m._sup_gen_text[0];
}

// A trait not observed in the first environment keeps one column per
// environment of the population: the absent one has effect 0 and P value 1,
// adds no heterosis there, and every line has the fields of its header.
TEST_F(DomEnv, ATraitMissingAnEnvironmentKeepsEveryEnvironmentColumn)
{
    g_SupGenPre = true;
    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = simpopu::even_map(2, 5, 60);
    s.n = 80;
    s.envs = 2;
    s.seed = 8;
    s.qtl = {{0, 30.0, 1.2, 1.0}};
    s.scaled_copies = {1.0};
    simpopu::Files f;
    simpopu::write(s, f);
    {
        // The second trait's value of every record of e1 becomes missing.
        std::ifstream in(f.data);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::istringstream lines(text);
        std::ostringstream out;
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("e1 g", 0) == 0) line = line.substr(0, line.rfind(' ')) + " .;";
            out << line << "\n";
        }
        std::ofstream(f.data) << out.str();
    }
    data* p = simpopu::load_files(s.kind, f);
    MCIM_DE m(p, new mk_slct_DE(p));
    m.init(0);
    mfix::set_QTL(m, 0, {3}, {0.0});
    mfix::set_QTL(m, 1, {3}, {0.0});
    m.full_mdl(g_precision);
    m.SupGenPre();

    for (long t = 0; t < 2; ++t) {
        ASSERT_EQ(m._QTL_eff_lines[t].size(), 2u) << t;
        EXPECT_EQ(m._QTL_eff_lines[t][0], m._QTL_eff_lines[0][0]);
        EXPECT_EQ(ls::tokens(m._QTL_eff_lines[t][1]).size(), 22u) << m._QTL_eff_lines[t][1];
        ASSERT_EQ(m._de[t][0].size(), 2u);
        ASSERT_EQ(m._HMP_qe[t][0].size(), 2u);
    }
    EXPECT_EQ(m._ae[1][0][0], 0.0);
    EXPECT_EQ(m._de[1][0][0], 0.0);
    EXPECT_EQ(m._de_P[1][0][0], 1.0);
    EXPECT_EQ(m._HMP_qe[1][0][0], 0.0);
    EXPECT_EQ(m._HBP_qe[1][0][0], 0.0);
    EXPECT_EQ(m._de_h2[1][1], 0.0);
    ASSERT_EQ(m._F1_val_env.size(), 2u);
    EXPECT_NE(m._sup_gen_text[1].find("G+GE2"), std::string::npos);
}

// The whole job: the QTL simulated at 40 cM is found and reported with its
// environment columns.
TEST_F(DomEnv, WholeJobFindsTheQTL)
{
    g_SupGenPre = true;
    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = simpopu::even_map(2, 6, 100);
    s.n = 120;
    s.envs = 2;
    s.seed = 14;
    s.qtl = {{0, 40.0, 1.0, 0.8}};
    simpopu::Files f;
    data* p = simpopu::load(s, f);
    MCIM_DE m(p, new mk_slct_DE(p));
    m.implement(0);
    bool found = false;
    for (std::size_t q = 0; q < m._QTL_itvl[0].size(); ++q)
        found = found || (m._data->LG(m._QTL_itvl[0][q]) == 0 && m._QTL_CI[0][0][q] <= 40.0 &&
                          40.0 <= m._QTL_CI[0][1][q]);
    EXPECT_TRUE(found);
    ASSERT_GE(m._QTL_eff_lines[0].size(), 2u);
    for (const std::string& line : m._QTL_eff_lines[0]) EXPECT_EQ(ls::tokens(line).size(), 22u) << line;
    std::ostringstream out;
    m.output(out, g_precision, 15, true, true);
    EXPECT_NE(out.str().find("_plot_QTL"), std::string::npos);
    EXPECT_NE(out.str().find("SH(-)2"), std::string::npos);
}

// With data of one environment the model is the dominance model: the same
// result file, byte for byte.
TEST_F(DomEnv, OneEnvironmentWritesWhatTheDominanceModelWrites)
{
    g_SupGenPre = true;
    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = simpopu::even_map(2, 5, 60);
    s.n = 120;
    s.seed = 5;
    s.qtl = {{0, 30.0, 1.0, 0.8}, {1, 15.0, -0.6, 0.0}};
    s.scaled_copies = {0.5};
    simpopu::Files f1, f2;
    data* p1 = simpopu::load(s, f1);
    data* p2 = simpopu::load(s, f2);
    MCIM_D dom(p1, new mk_slct_D(p1));
    MCIM_DE de(p2, new mk_slct_DE(p2));
    std::string text[2];
    MCIM* models[2] = {&dom, &de};
    for (int i = 0; i < 2; ++i) {
        MCIM& m = *models[i];
        m.init(0);
        mfix::set_QTL(m, 0, {3, 8}, {0.0, 7.5});
        mfix::set_QTL(m, 1, {2}, {4.0});
        m.full_mdl(g_precision);
        m.SupGenPre();
        std::ostringstream out;
        m.output(out, g_precision, 15, false, false);
        text[i] = out.str();
    }
    EXPECT_NE(text[0].find("_QTL_heterosis"), std::string::npos);
    EXPECT_EQ(text[1], text[0]);
}

}  // namespace

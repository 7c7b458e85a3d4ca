// The full-model engine that every model of the family fits through: on
// traits made here from the model's own design columns with known effects,
// each effect kind of a plan is read back from its own column, the effect
// lines and headers carry one triple per kind (and per environment), and
// the shares and heritabilities land in the lists of their kinds.
#include "mapping/MCIM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SimPopu.h"
#include "foundation/GenetFunc.h"
#include "foundation/GlobVarb.h"
#include "foundation/StrFunc.h"
#include "mapping/EffectPlan.h"
#include "mapping/mk_slct.h"
#include "population/data.h"

namespace {

// The additive model with the dominance column of the population kind, as
// a model with dominance gives it.
class DomModel : public MCIM {
public:
    DomModel(data* p, mk_slct* s) : MCIM(p, s) {}
    void xD(std::vector<double>& column, long t, long itvl, double pos) const override
    {
        const long g = _data->LG(itvl);
        const long m = _data->SN_to_mk(itvl);
        const double L = _data->M_dst(g, m + 1);
        _data->xD(column, t, g, m, GenetFunc::r(pos), GenetFunc::r(L - pos));
    }
};

std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> t;
    StrFunc::split_string(line, t);
    return t;
}

struct Job {
    simpopu::Files files;
    std::unique_ptr<MCIM> m;
    Job(simpopu::Kind kind, long n, long envs = 1)
    {
        simpopu::Cross s;
        s.kind = kind;
        s.itvl = simpopu::even_map(2, 6, 100);
        s.n = n;
        s.envs = envs;
        s.seed = 23;
        data* p = simpopu::load(s, files);
        m.reset(new DomModel(p, new mk_slct(p)));
        m->init(0);
    }
    std::vector<double> xA(long itvl, double dst) const
    {
        std::vector<double> x;
        m->xA(x, 0, itvl, dst);
        return x;
    }
    std::vector<double> xD(long itvl, double dst) const
    {
        std::vector<double> x;
        m->xD(x, 0, itvl, dst);
        return x;
    }
    // QTL (interval, distance) of trait 0 with support intervals +-5 cM.
    void qtl(const std::vector<std::pair<long, double>>& q)
    {
        m->_QTL_itvl = {{}};
        m->_QTL_dst = {{}};
        m->_QTL_CI = {Matrix(2)};
        for (const auto& p : q) {
            m->_QTL_itvl[0].push_back(p.first);
            m->_QTL_dst[0].push_back(p.second);
            const double pos = m->_data->M0_M_dst(p.first) + p.second;
            m->_QTL_CI[0][0].push_back(pos - 5);
            m->_QTL_CI[0][1].push_back(pos + 5);
        }
    }
    // The trait: 10 + the given parts + standard normal noise.
    void trait(const std::vector<std::vector<double>>& parts)
    {
        std::mt19937_64 rng(99);
        std::normal_distribution<double> N(0.0, 1.0);
        // The values stand in the model's working unit: results come back in it.
        m->_Y_unit[0] = TraitScale();
        std::vector<double>& y = m->_Y[0];
        for (std::size_t i = 0; i < y.size(); ++i) {
            y[i] = 10.0 + N(rng);
            for (const auto& p : parts) y[i] += p[i];
        }
    }
};

std::vector<double> times(double f, const std::vector<double>& x)
{
    std::vector<double> out(x);
    for (double& v : out) v *= f;
    return out;
}

std::vector<double> product(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> out(a);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] *= b[i];
    return out;
}

// Estimate within four standard errors (the SE read from the line) of the
// value the trait was made with.
void expect_effect(double est, const std::string& se_text, double truth, const char* what)
{
    const double se = std::stod(se_text);
    EXPECT_GT(se, 0.0) << what;
    EXPECT_NEAR(est, truth, 4 * se) << what;
}

TEST(Engine, AdditiveAndDominanceAreReadFromTheirOwnColumns)
{
    Job job(simpopu::Kind::F2, 400);
    MCIM& m = *job.m;
    job.qtl({{3, 0.0}, {9, 10.0}});
    job.trait({times(1.2, job.xA(3, 0.0)), times(-0.8, job.xD(3, 0.0)),
               times(-0.5, job.xA(9, 10.0)), times(1.0, job.xD(9, 10.0))});
    const EffectPlan plan({EffectPlan::A, EffectPlan::D});
    m.InitEffStore(plan);
    MCIM::TraitFit fit;
    m.FitTrait(plan, 0, fit);
    ASSERT_EQ(fit.Q.size(), 4u);
    EXPECT_TRUE(fit.QE.empty());
    m.PlanRC(plan, 0, fit.Q, fit.QE);
    m.PlanVarComp(plan, 0, fit.Q, fit.QE);
    m.PlanQTLHeadLine(plan, 0, m.NameWidth(), MCIM::NumberWidth(4));
    std::vector<long> kept;
    m.QTLEffLines(plan, 0, fit, 4, &kept);

    EXPECT_EQ(tokens(m._QTL_eff_lines[0][0]),
              (std::vector<std::string>{"QTL", "interval", "position", "range", "A", "SE",
                                        "P-Value", "D", "SE", "P-Value"}));
    ASSERT_EQ(m._QTL_eff_lines[0].size(), 3u);
    EXPECT_EQ(kept, (std::vector<long>{1, 1}));
    const std::vector<std::string> l1 = tokens(m._QTL_eff_lines[0][1]);
    const std::vector<std::string> l2 = tokens(m._QTL_eff_lines[0][2]);
    ASSERT_EQ(l1.size(), 10u);
    expect_effect(m._a[0][0], l1[5], 1.2, "A of QTL 1");
    expect_effect(m._d[0][0], l1[8], -0.8, "D of QTL 1");
    expect_effect(m._a[0][1], l2[5], -0.5, "A of QTL 2");
    expect_effect(m._d[0][1], l2[8], 1.0, "D of QTL 2");
    ASSERT_EQ(m._a_h2[0].size(), 2u);
    ASSERT_EQ(m._d_h2[0].size(), 2u);
    EXPECT_GT(m._VA_VP[0], 0.0);
    EXPECT_GT(m._VD_VP[0], 0.0);
    // The additive and dominance shares split the genetic share.
    EXPECT_NEAR(m._VA_VP[0] + m._VD_VP[0], m._VG_VP[0], 1e-9);

    // The base model has no dominance column to give.
    Job plain(simpopu::Kind::F2, 60);
    MCIM base(plain.m->_data, nullptr);
    base.init(0);
    base._QTL_itvl = {{3}};
    base._QTL_dst = {{0.0}};
    base._QTL_CI = {{{35.0}, {45.0}}};
    base.InitEffStore(plan);
    MCIM::TraitFit none;
    EXPECT_THROW(base.FitTrait(plan, 0, none), std::string);
    base._data = nullptr;   // owned by the other job's selector
}

TEST(Engine, PairsCarryTheirEpistaticEffects)
{
    Job job(simpopu::Kind::DH, 400);
    MCIM& m = *job.m;
    job.qtl({{3, 0.0}, {9, 10.0}});
    m._epi_itvl = {{{3}, {9}}};
    m._epi_dst = {{{0.0}, {10.0}}};
    m._epi_CI = {{{35.0}, {45.0}, {125.0}, {135.0}}};
    const std::vector<double> x1 = job.xA(3, 0.0), x2 = job.xA(9, 10.0);
    job.trait({times(1.0, x1), times(-0.7, x2), times(0.6, product(x1, x2))});
    const EffectPlan plan({EffectPlan::A, EffectPlan::AA});
    m.InitEffStore(plan);
    MCIM::TraitFit fit;
    m.FitTrait(plan, 0, fit);
    EXPECT_EQ(fit.nE, 1);
    ASSERT_EQ(fit.Q.size(), 3u);
    m.PlanRC(plan, 0, fit.Q, fit.QE);
    m.PlanVarComp(plan, 0, fit.Q, fit.QE);
    m.PlanEpiHeadLine(plan, 0, m.NameWidth(), MCIM::NumberWidth(4));
    m.QTLEffLines(plan, 0, fit, 4, nullptr);
    m.EpiEffLines(plan, 0, fit, 4, nullptr);

    EXPECT_EQ(m._epi_num[0], 1);
    EXPECT_EQ(tokens(m._epi_eff_lines[0][0]),
              (std::vector<std::string>{"QTL_i", "interval_i", "position_i", "range_i", "QTL_j",
                                        "interval_j", "position_j", "range_j", "AA", "SE",
                                        "P-Value"}));
    ASSERT_EQ(m._epi_eff_lines[0].size(), 2u);
    const std::vector<std::string> pair = tokens(m._epi_eff_lines[0][1]);
    ASSERT_EQ(pair.size(), 11u);
    EXPECT_EQ(pair[0], "1-3");
    EXPECT_EQ(pair[4], "2-3");
    EXPECT_EQ(pair[6], "50.0");
    EXPECT_EQ(pair[7], "125.0-135.0");
    expect_effect(m._aa[0][0], pair[9], 0.6, "AA");
    expect_effect(m._a[0][0], tokens(m._QTL_eff_lines[0][0])[5], 1.0, "A of QTL 1");
    expect_effect(m._a[0][1], tokens(m._QTL_eff_lines[0][1])[5], -0.7, "A of QTL 2");
    ASSERT_EQ(m._aa_h2[0].size(), 1u);
    EXPECT_GT(m._aa_h2[0][0], 0.0);
    EXPECT_GT(m._VI_VP[0], 0.0);
    EXPECT_NEAR(m._VA_VP[0] + m._VI_VP[0], m._VG_VP[0], 1e-9);
    EXPECT_NEAR(m._VA_AA_VP[0], m._VG_VP[0], 1e-9) << "A and AA are all the columns here";

    m.PlanOutputRC(plan, 4, 15);
    const std::vector<std::string> h2 = tokens(m._epi_h2_text[0]);
    EXPECT_EQ(std::vector<std::string>(h2.begin(), h2.begin() + 4),
              (std::vector<std::string>{"_epistasis_heritability", "QTL_i", "QTL_j", "h^2(aa)"}));
}

TEST(Engine, EnvironmentBlocksGiveOneEffectPerEnvironment)
{
    Job job(simpopu::Kind::DH, 150, 2);
    MCIM& m = *job.m;
    ASSERT_EQ(m._env_num, 2);
    job.qtl({{3, 0.0}});
    // The QTL adds 1.0 in general, +0.9 more in environment 1 and -0.9 in
    // environment 2.
    const std::vector<double> x = job.xA(3, 0.0);
    std::vector<double> ge(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        ge[i] = (m._U[0][0][i] > 0.5 ? 0.9 : -0.9) * x[i];
    job.trait({times(1.0, x), ge, m._U[0][1]});
    const EffectPlan plan({EffectPlan::A}, true);
    m.InitEffStore(plan);
    MCIM::TraitFit fit;
    m.FitTrait(plan, 0, fit);
    ASSERT_EQ(fit.QE.size(), 1u);
    ASSERT_EQ(fit.QE[0].size(), 2u);
    m.PlanRC(plan, 0, fit.Q, fit.QE);
    m.PlanVarComp(plan, 0, fit.Q, fit.QE);
    m.PlanQTLHeadLine(plan, 0, m.NameWidth(), MCIM::NumberWidth(4));
    m.QTLEffLines(plan, 0, fit, 4, nullptr);

    EXPECT_EQ(tokens(m._QTL_eff_lines[0][0]),
              (std::vector<std::string>{"QTL", "interval", "position", "range", "A", "SE",
                                        "P-Value", "AE1", "SE", "P-Value", "AE2", "SE",
                                        "P-Value"}));
    ASSERT_EQ(m._QTL_eff_lines[0].size(), 2u);
    const std::vector<std::string> line = tokens(m._QTL_eff_lines[0][1]);
    ASSERT_EQ(line.size(), 13u);
    expect_effect(m._a[0][0], line[5], 1.0, "A");
    ASSERT_EQ(m._ae[0][0].size(), 2u);
    ASSERT_EQ(m._ae_P[0][0].size(), 2u);
    // The predictions are shrunk by the estimated variance of the block, but
    // each environment's lies on its own side.
    EXPECT_GT(m._ae[0][0][0], 0.0);
    EXPECT_LT(m._ae[0][0][1], 0.0);
    ASSERT_EQ(m._ae_h2[0].size(), 3u);
    EXPECT_GT(m._ae_h2[0][0], 0.0);
    EXPECT_GT(m._VAE_VP[0], 0.0);
    EXPECT_GT(m._VE_VP[0], 0.0);

    m.PlanOutputRC(plan, 4, 15);
    const std::vector<std::string> h2 = tokens(m._QTL_h2_text[0]);
    ASSERT_EQ(h2.size(), 1u + 5u + 5u);
    EXPECT_EQ(std::vector<std::string>(h2.begin() + 1, h2.begin() + 6),
              (std::vector<std::string>{"QTL", "h^2(a)", "h^2(ae)", "h^2(ae1)", "h^2(ae2)"}));

    // Without environments an environment plan has no blocks to fit.
    Job one(simpopu::Kind::DH, 40);
    one.qtl({{3, 0.0}});
    one.m->InitEffStore(plan);
    MCIM::TraitFit none;
    EXPECT_THROW(one.m->FitTrait(plan, 0, none), std::string);
}

}  // namespace

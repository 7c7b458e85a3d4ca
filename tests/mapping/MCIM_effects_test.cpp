// Effect estimation and variance components of the additive model, checked
// against least-squares regressions computed here from the model's own
// design columns, and the scaling of a doubled trait.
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
#include "foundation/StatFunc.h"
#include "foundation/StrFunc.h"
#include "mapping/mk_slct.h"
#include "mixed_model/Hend3_ST.h"
#include "population/data.h"

namespace {

class Effects : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

// A DH population on two chromosomes of six markers 20 cM apart (markers
// at 0, 20, ..., 100 cM), read into a model whose QTL are then set by hand.
struct Job {
    simpopu::Files files;
    std::unique_ptr<MCIM> m;
    Job(long n, const std::vector<simpopu::QTL>& qtl, std::vector<double> copies = {},
        long envs = 1, unsigned long seed = 11)
    {
        simpopu::Cross s;
        s.kind = simpopu::Kind::DH;
        s.itvl = simpopu::even_map(2, 6, 100);
        s.n = n;
        s.qtl = qtl;
        s.seed = seed;
        s.scaled_copies = std::move(copies);
        s.envs = envs;
        data* p = simpopu::load(s, files);
        m.reset(new MCIM(p, new mk_slct(p)));
        m->init(0);
    }
    // Every trait gets the same QTL: (interval, cM from its left marker);
    // the support interval is the QTL position +-5 cM.
    void set_qtl(const std::vector<std::pair<long, double>>& q)
    {
        const std::size_t T = static_cast<std::size_t>(m->_trait_num);
        m->_QTL_itvl.assign(T, {});
        m->_QTL_dst.assign(T, {});
        m->_QTL_CI.assign(T, Matrix(2));
        for (std::size_t t = 0; t < T; ++t)
            for (const auto& p : q) {
                m->_QTL_itvl[t].push_back(p.first);
                m->_QTL_dst[t].push_back(p.second);
                const double pos = m->_data->M0_M_dst(p.first) + p.second;
                m->_QTL_CI[t][0].push_back(pos - 5);
                m->_QTL_CI[t][1].push_back(pos + 5);
            }
    }
    std::vector<double> column(long t, long itvl, double dst) const
    {
        std::vector<double> x;
        m->xA(x, t, itvl, dst);
        return x;
    }
};

// y = b0 + b1 x by least squares.
struct Regression {
    double b0, b1, se1, R2, s2;
};

Regression regress(const std::vector<double>& x, const std::vector<double>& y)
{
    const double n = static_cast<double>(y.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxx = 0, sxy = 0, syy = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
        syy += (y[i] - my) * (y[i] - my);
    }
    Regression r;
    r.b1 = sxy / sxx;
    r.b0 = my - r.b1 * mx;
    const double sse = syy - r.b1 * sxy;
    r.s2 = sse / (n - 2);
    r.se1 = std::sqrt(r.s2 / sxx);
    r.R2 = 1.0 - sse / syy;
    return r;
}

// R^2 of y on two regressors (and the mean), from the centred normal
// equations.
double R2_of_two(const std::vector<double>& x1, const std::vector<double>& x2,
                 const std::vector<double>& y)
{
    const double n = static_cast<double>(y.size());
    double m1 = 0, m2 = 0, my = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        m1 += x1[i];
        m2 += x2[i];
        my += y[i];
    }
    m1 /= n;
    m2 /= n;
    my /= n;
    double s11 = 0, s12 = 0, s22 = 0, s1y = 0, s2y = 0, syy = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double a = x1[i] - m1, b = x2[i] - m2, c = y[i] - my;
        s11 += a * a;
        s12 += a * b;
        s22 += b * b;
        s1y += a * c;
        s2y += b * c;
        syy += c * c;
    }
    const double det = s11 * s22 - s12 * s12;
    const double b1 = (s22 * s1y - s12 * s2y) / det;
    const double b2 = (s11 * s2y - s12 * s1y) / det;
    return (b1 * s1y + b2 * s2y) / syy;
}

std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> t;
    StrFunc::split_string(line, t);
    return t;
}

// The observations of trait t as the data file gives them (the model keeps
// them standardised).
std::vector<double> observations(MCIM& m, long t)
{
    std::vector<double> y;
    m._data->obs(t, y);
    return y;
}

TEST_F(Effects, OneStrongQTLAgreesWithTheLeastSquaresSlope)
{
    for (long gibbs_size : {20000L, 0L}) {
        g_GibbsSmplSize = gibbs_size;
        Job job(gibbs_size ? 200 : 80, {{0, 40, 1.0, 0}});
        MCIM& m = *job.m;
        job.set_qtl({{3, 0.0}});   // interval 3 starts at marker 3, 40 cM
        m.full_mdl(4);
        const std::vector<double> y = observations(m, 0);
        const Regression r = regress(job.column(0, 3, 0.0), y);

        ASSERT_EQ(m._QTL_num[0], 1);
        ASSERT_EQ(m._QTL_eff_lines[0].size(), 2u);
        const std::vector<std::string> tok = tokens(m._QTL_eff_lines[0][1]);
        ASSERT_EQ(tok.size(), 7u) << m._QTL_eff_lines[0][1];
        EXPECT_EQ(tok[0], "1-3");
        EXPECT_EQ(tok[1], "c1m3-c1m4");
        EXPECT_EQ(tok[2], "40.0");
        EXPECT_EQ(tok[3], "35.0-45.0");
        const double se = std::stod(tok[5]);
        if (gibbs_size != 0) {
            // The posterior mean of the slope and its posterior SD.
            EXPECT_NEAR(m._a[0][0], r.b1, 3 * r.se1);
            EXPECT_NEAR(se, r.se1, 0.1 * r.se1);
            EXPECT_NEAR(m._miu[0], r.b0, 3 * r.se1);
        } else {
            // The jackknife keeps the full-data (least-squares) estimate and
            // gives the delete-one standard error.
            EXPECT_NEAR(m._a[0][0], r.b1, 1e-9 * std::fabs(r.b1));
            EXPECT_NEAR(m._miu[0], r.b0, 1e-9 * std::fabs(r.b0));
            const std::vector<double> x = job.column(0, 3, 0.0);
            const std::size_t n = x.size();
            std::vector<double> theta;
            double mean = 0;
            for (std::size_t i = 0; i < n; ++i) {
                std::vector<double> xi, yi;
                for (std::size_t k = 0; k < n; ++k)
                    if (k != i) {
                        xi.push_back(x[k]);
                        yi.push_back(y[k]);
                    }
                theta.push_back(regress(xi, yi).b1);
                mean += theta.back();
            }
            const double J = static_cast<double>(n);
            mean /= J;
            double ss = 0;
            for (double v : theta) ss += (v - mean) * (v - mean);
            const double jse = std::sqrt((J - 1) * ss / J);
            EXPECT_NEAR(se, jse, 1e-4);
            const double t = std::fabs(J * r.b1 - (J - 1) * mean) / jse;
            EXPECT_NEAR(m._a_P[0][0], StatFunc::t_prob(J - 1, t, true), 1e-9);
        }
        EXPECT_LT(m._a_P[0][0], 1e-6);
        EXPECT_EQ(tok[6], "0.000000");

        // The shares of the phenotypic sum of squares are those of the
        // regression.
        EXPECT_NEAR(m._VG_VP[0], r.R2, 1e-9);
        EXPECT_NEAR(m._VA_VP[0], r.R2, 1e-9);
        EXPECT_NEAR(m._Ve_VP[0], 1 - r.R2, 1e-9);
        EXPECT_EQ(m._VE_VP[0], 0.0);
        EXPECT_EQ(m._VGE_VP[0], 0.0);
        ASSERT_EQ(m._a_h2[0].size(), 1u);
        EXPECT_NEAR(m._a_h2[0][0], r.R2, 1e-9);
    }
}

TEST_F(Effects, HeritabilitiesOfSeveralQTLAreMeasuredAloneOverTheMean)
{
    Job job(150, {{0, 40, 0.8, 0}, {1, 60, -0.6, 0}});
    MCIM& m = *job.m;
    // Two QTL on different chromosomes, then two nearly collinear ones.
    const std::vector<std::vector<std::pair<long, double>>> cases = {
        {{3, 0.0}, {10, 0.0}}, {{3, 0.0}, {3, 1.0}}};
    for (const auto& q : cases) {
        job.set_qtl(q);
        m.full_mdl(4);
        const std::vector<double> x1 = job.column(0, q[0].first, q[0].second);
        const std::vector<double> x2 = job.column(0, q[1].first, q[1].second);
        const std::vector<double> y = observations(m, 0);
        const double both = R2_of_two(x1, x2, y);
        ASSERT_EQ(m._a_h2[0].size(), 2u);
        EXPECT_NEAR(m._a_h2[0][0], regress(x1, y).R2, 1e-9);
        EXPECT_NEAR(m._a_h2[0][1], regress(x2, y).R2, 1e-9);
        EXPECT_NEAR(m._VG_VP[0], both, 1e-9);
        EXPECT_NEAR(m._VA_VP[0], both, 1e-9);
        EXPECT_NEAR(m._Ve_VP[0], 1 - both, 1e-9);
    }
    // The collinear pair: each alone explains nearly all that both do.
    EXPECT_GT(m._a_h2[0][0] + m._a_h2[0][1], m._VA_VP[0]);
}

TEST_F(Effects, DoublingTheTraitDoublesEffectsAndKeepsPAndShares)
{
    Job job(120, {{0, 40, 0.9, 0}}, {2.0});
    MCIM& m = *job.m;
    job.set_qtl({{3, 0.0}, {9, 10.0}});   // the second QTL has no effect
    g_SL_QTL = 1.0;                       // keep every line for the comparison
    m.full_mdl(6);
    ASSERT_EQ(m._trait_num, 2);
    EXPECT_NEAR(m._miu[1], 2 * m._miu[0], 1e-9 * std::fabs(m._miu[0]));
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_NEAR(m._a[1][j], 2 * m._a[0][j], 1e-9 * std::fabs(m._a[0][j]));
        EXPECT_NEAR(m._a_P[1][j], m._a_P[0][j], 1e-9);
        EXPECT_NEAR(m._a_h2[1][j], m._a_h2[0][j], 1e-12);
        const double se0 = std::stod(tokens(m._QTL_eff_lines[0][j + 1])[5]);
        const double se1 = std::stod(tokens(m._QTL_eff_lines[1][j + 1])[5]);
        EXPECT_NEAR(se1, 2 * se0, 2e-6);
    }
    EXPECT_NEAR(m._VG_VP[1], m._VG_VP[0], 1e-12);
    EXPECT_NEAR(m._Ve_VP[1], m._Ve_VP[0], 1e-12);
    EXPECT_NEAR(m._VA_VP[1], m._VA_VP[0], 1e-12);

    // The genotypic values double, the superior genotypes stay.
    m.SupGenPre();
    const double tol = 1e-9 * (1 + std::fabs(m._P1_val[0]));
    EXPECT_NEAR(m._P1_val[1], 2 * m._P1_val[0], tol);
    EXPECT_NEAR(m._P2_val[1], 2 * m._P2_val[0], tol);
    EXPECT_NEAR(m._sup_line_val_max[1], 2 * m._sup_line_val_max[0], tol);
    EXPECT_NEAR(m._sup_line_val_min[1], 2 * m._sup_line_val_min[0], tol);
    EXPECT_EQ(m._sup_line_gen_max[1], m._sup_line_gen_max[0]);
    EXPECT_EQ(m._sup_line_gen_min[1], m._sup_line_gen_min[0]);
}

// A QTL line is kept when its P value is below g_SL_QTL; equal is not below.
TEST_F(Effects, EffectLineNeedsAPValueBelowTheLevel)
{
    double P = 0;
    for (int round = 0; round < 3; ++round) {
        Job job(100, {{0, 40, 1.0, 0}});
        MCIM& m = *job.m;
        job.set_qtl({{9, 5.0}});   // chromosome 2: no effect there
        if (round == 1) g_SL_QTL = P;
        if (round == 2) g_SL_QTL = std::nextafter(P, 1.0);
        m.full_mdl(4);
        if (round == 0) {
            P = m._a_P[0][0];
            ASSERT_GT(P, 0.0);
            ASSERT_LT(P, 1.0);
            continue;
        }
        EXPECT_EQ(m._a_P[0][0], P) << "the fit repeats exactly";
        // The header stays in either case, and the estimates are kept.
        EXPECT_EQ(m._QTL_eff_lines[0].size(), round == 1 ? 1u : 2u);
        EXPECT_EQ(tokens(m._QTL_eff_lines[0][0])[0], "QTL");
        EXPECT_EQ(m._a[0].size(), 1u);
    }
}

TEST_F(Effects, TraitWithoutQTLIsFittedWithTheMeanAlone)
{
    Job job(60, {{0, 40, 1.0, 0}});
    MCIM& m = *job.m;
    job.set_qtl({});
    m.full_mdl(4);
    const std::vector<double> y = observations(m, 0);
    double mean = 0;
    for (double v : y) mean += v;
    mean /= static_cast<double>(y.size());
    EXPECT_NEAR(m._miu[0], mean, 0.5);
    EXPECT_EQ(m._QTL_num[0], 0);
    EXPECT_TRUE(m._QTL_eff_lines[0].empty());
    EXPECT_TRUE(m._a[0].empty());
    EXPECT_TRUE(m._a_h2[0].empty());
    EXPECT_EQ(m._VG_VP[0], 0.0);
    EXPECT_EQ(m._VA_VP[0], 0.0);
    EXPECT_EQ(m._Ve_VP[0], 1.0);
    EXPECT_EQ(m._QTL_h2_text[0], "");
    EXPECT_EQ(m._var_comp_text[0].rfind("_variance_components (population mean: ", 0), 0u);
}

std::string pad(const std::string& s, std::size_t w)
{
    return s.size() >= w ? s + " " : s + std::string(w - s.size(), ' ');
}

// The header and the lines share their column starts for the default
// precision; with another precision only the estimate column is as wide as
// the number columns.
TEST_F(Effects, EffectTableColumns)
{
    for (long prec : {4L, 6L}) {
        g_precision = prec;
        Job job(80, {{0, 40, 1.5, 0}});
        MCIM& m = *job.m;
        job.set_qtl({{3, 0.0}});
        m.full_mdl(prec);
        const std::size_t nw = 13;   // marker names of 4 characters: 2 * 4 + 5
        const std::size_t w = static_cast<std::size_t>(prec + 8);
        const std::string& head = m._QTL_eff_lines[0][0];
        EXPECT_EQ(head, pad("QTL", 10) + pad("interval", nw) + pad("position", 12) +
                            pad("range", 15) + pad("A", w) + pad("SE", 12) + pad("P-Value", 12));
        const std::string& line = m._QTL_eff_lines[0][1];
        const std::vector<std::string> tok = tokens(line);
        ASSERT_EQ(tok.size(), 7u);
        EXPECT_EQ(line.substr(0, 10 + nw + 12 + 15),
                  pad("1-3", 10) + pad("c1m3-c1m4", nw) + pad("40.0", 12) + pad("35.0-45.0", 15));
        EXPECT_EQ(line.substr(10 + nw + 12 + 15), pad(tok[4], w) + pad(tok[5], w) + pad(tok[6], w));
        EXPECT_EQ(tok[4].size() - tok[4].find('.') - 1, static_cast<std::size_t>(prec));
        EXPECT_EQ(tok[6].size() - tok[6].find('.') - 1, 6u);
        // The heritability block: one row per QTL.
        EXPECT_EQ(m._QTL_h2_text[0],
                  "_QTL_heritability\n" + pad("QTL", 10) + pad("h^2(a)", 15) + "\n" +
                      pad("1-3", 10) +
                      pad(tokens(m._QTL_h2_text[0])[4], 15) + "\n");
    }
}

TEST_F(Effects, VarianceComponentsBlock)
{
    g_precision = 4;
    Job job(80, {{0, 40, 1.5, 0}});
    MCIM& m = *job.m;
    job.set_qtl({{3, 0.0}});
    m.full_mdl(4);
    std::ostringstream expected;
    expected.setf(std::ios::fixed);
    expected.precision(4);
    expected << "_variance_components (population mean: " << m._miu[0] << ")\n"
             << pad("V(G)/V(P)", 15) << pad("V(e)/V(P)", 15) << "\n";
    std::ostringstream v;
    v.setf(std::ios::fixed);
    v.precision(4);
    v << m._VG_VP[0];
    const std::string vg = v.str();
    v.str("");
    v << m._Ve_VP[0];
    expected << pad(vg, 15) << pad(v.str(), 15) << "\n" << pad("V(A)/V(P)", 15) << "\n"
             << pad(vg, 15) << "\n";
    EXPECT_EQ(m._var_comp_text[0], expected.str());
}

// The shares of several environments: V(G), V(E), V(GE) and V(e) add up to
// the whole sum of squares, and the fitting-constants object holds the mean
// design alone afterwards.
TEST_F(Effects, SharesWithEnvironments)
{
    Job job(60, {{0, 40, 1.0, 0}}, {}, 3);
    MCIM& m = *job.m;
    ASSERT_EQ(m._env_num, 3);
    job.set_qtl({{3, 0.0}});
    m._QTL_num = {1};
    m._VG_VP.assign(1, 0);
    m._VE_VP.assign(1, 0);
    m._VGE_VP.assign(1, 0);
    m._Ve_VP.assign(1, 0);
    Matrix Q(1);
    m.xA(Q[0], 0, 3, 0.0);
    std::vector<Matrix> QE(1);
    MatFunc::inter_coeff(Q[0], m._U[0], QE[0]);
    for (bool with_QE : {false, true}) {
        std::vector<Matrix> blocks = with_QE ? QE : std::vector<Matrix>();
        std::unique_ptr<Hend3_ST> obj(m.init_Hend3(0));
        double ssm = 0, R0 = 0;
        obj->SSX(ssm, R0);
        const double den = m.VarComp(0, obj.get(), Q, blocks);
        EXPECT_EQ(obj->BlockNum(), 1);
        EXPECT_NEAR(m._VG_VP[0] + m._VE_VP[0] + m._VGE_VP[0] + m._Ve_VP[0], 1.0, 1e-9);
        EXPECT_GT(m._VE_VP[0], 0.1) << "environments shift the trait by 1 each";
        EXPECT_NEAR(den, (1 - m._VE_VP[0]) * R0, 1e-9 * R0);
        if (with_QE)
            EXPECT_GT(m._VGE_VP[0], 0.0);
        else
            EXPECT_EQ(m._VGE_VP[0], 0.0);
        // CalcuFixRC leaves its columns pushed for the next effect kind.
        std::vector<double> h2;
        m.CalcuFixRC(0, den, obj.get(), Q, 0, 1, h2);
        EXPECT_EQ(obj->BlockNum(), 2);
        ASSERT_EQ(h2.size(), 1u);
        EXPECT_NEAR(h2[0], m._VG_VP[0] * R0 / den, 1e-9);
        EXPECT_THROW(m.CalcuFixRC(0, den, obj.get(), Q, 0, 2, h2), std::string);
    }
}

// The additive model writes one environment; with several its variance
// block would need V(AE)/V(P), which only the environment models compute.
TEST_F(Effects, SeveralEnvironmentsAreRefusedByTheAdditiveModel)
{
    Job job(40, {{0, 40, 1.0, 0}}, {}, 2);
    MCIM& m = *job.m;
    job.set_qtl({{3, 0.0}});
    try {
        m.full_mdl(4);
        FAIL() << "no refusal";
    } catch (const std::string& e) {
        EXPECT_NE(e.find("2 environments"), std::string::npos) << e;
        EXPECT_NE(e.find("V(AE)/V(P)"), std::string::npos) << e;
    }
}

TEST_F(Effects, AdjustmentNeedsThePValuesOfEveryEstimate)
{
    Job job(40, {{0, 40, 1.0, 0}});
    MCIM& m = *job.m;
    m._a = {{1.0}};
    m._a_P = {{0.01}};
    m._d = {{0.5}};
    m.InitFixEff();
    EXPECT_EQ(m._aa.size(), 1u);
    EXPECT_THROW(m.AdjFixEff(), std::string);
    m._d_P = {{0.9}};
    m.AdjFixEff();
    EXPECT_EQ(m._a[0][0], 1.0);
    EXPECT_EQ(m._d[0][0], 0.0);
}

}  // namespace

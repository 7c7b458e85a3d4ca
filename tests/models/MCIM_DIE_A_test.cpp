// The full model with environment interaction: without pairs the two full
// models with environments write what the dominance-and-environment model
// writes; its effects and environment predictions are read under their
// labels; its variance text follows the pairs; its pairs take no part in
// the heterosis and get no heterosis table.

#include "models/MCIM_DIE_A.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DomEpiFixture.h"
#include "foundation/GlobVarb.h"
#include "models/MCIM_DE.h"
#include "models/MCIM_DIE_B.h"

namespace {

using domepi::Locus;
using domepi::by_env;
using domepi::product;
using domepi::times;

// Adds nothing to Settings; it only gives the tests of this file a suite of their own.
class AddEpiEnv : public domepi::Settings {};

// The pair joins loci with different first fields and shares no locus with q1 or q2, so its
// product column is not built from a column that a QTL effect already uses.
const Locus q1{0, 1}, q2{1, 2}, p1{0, 3}, p2{1, 4};

// Builds, fits and predicts with one model type on a given population. The loci and the trait
// recipe are fixed here, so two models made from the same p can differ in their output only
// through their type.
template <class M>
std::unique_ptr<M> without_pairs(const domepi::Popu& p)
{
    auto m = domepi::make_model<M>(p);
    domepi::set_loci(*m, p, {q1, q2}, {});
    // Trait 1 is stripped of its QTL: the interval and distance lists become empty, while _QTL_CI
    // keeps its two rows with nothing in them.
    m->_QTL_itvl[1].clear();
    m->_QTL_dst[1].clear();
    m->_QTL_CI[1] = Matrix(2);
    const std::vector<double> a = p.xa(q1), d = p.xd(q1);
    // Only q1 acts on the trait; q2 is placed but adds nothing. The a effect is 1.0 + 0.5 = 1.5 in
    // environment 1 and 0.5 in environment 2, the d effect -0.9 - 0.6 = -1.5 and -0.3.
    domepi::set_trait(*m, 0,
                      {times(1.0, a), times(-0.9, d), by_env(p, {0.5, -0.5}, a),
                       by_env(p, {-0.6, 0.6}, d), times(0.7, p.env(1))},
                      0.8);
    m->full_mdl(g_precision);
    m->SupGenPre();
    return m;
}

TEST_F(AddEpiEnv, WithoutPairsTheFullModelsWriteWhatTheDominanceEnvironmentModelWrites)
{
    // The settings come before the first without_pairs call, which passes g_precision on to
    // full_mdl; all three fits have to run under the same values.
    g_precision = 4;
    g_SL_QTL = 0.01;
    g_SL_effect = 0.01;
    g_SupGenPre = true;
    domepi::Popu p(80, 2);
    auto de = without_pairs<MCIM_DE>(p);
    auto a = without_pairs<MCIM_DIE_A>(p);
    auto b = without_pairs<MCIM_DIE_B>(p);
    // The dominance-and-environment model is the reference, and both full models are compared with
    // its whole text, not with chosen numbers.
    const std::string expected = domepi::written(*de);
    EXPECT_EQ(domepi::written(*a), expected);
    EXPECT_EQ(domepi::written(*b), expected);
    // These searches keep the equality from holding on trivial text: the reference must reach the
    // second environment's heterosis and the QTL effects. As the texts are equal, the absence of
    // an epistasis block holds for all three models.
    EXPECT_NE(expected.find("HMP(qe2)"), std::string::npos);
    EXPECT_NE(expected.find("_QTL_effect"), std::string::npos);
    EXPECT_EQ(expected.find("_epistasis"), std::string::npos);
}

// Trait 0: QTL q1, q2 and the pair (p1, p2), each with deviations +dev in
// environment 1 and -dev in environment 2; trait 1: the QTL only.
struct Fitted {
    // 120 individuals in two environments. The population stands before m because make_model needs
    // it, and members are built in the order of their declaration.
    domepi::Popu p{120, 2};
    std::unique_ptr<MCIM_DIE_A> m;
    ls::Columns X[3];                  // A, D, AA columns
    // Indexed like X, as [kind][QTL or pair]; the tests read the true values from here.
    std::vector<double> fixed[3], dev[3];
    // Builds the two traits from known effects and fits them once, so that each test can compare
    // the results with fixed, dev and X.
    Fitted()
    {
        g_precision = 6;
        g_SL_QTL = 0.05;
        m = domepi::make_model<MCIM_DIE_A>(p);
        domepi::set_loci(*m, p, {q1, q2}, {{p1, p2}});
        // set_loci gave trait 1 a pair too. It is taken out here, with one empty list left for
        // each side of the pair and four empty rows in _epi_CI.
        m->_epi_itvl[1] = {{}, {}};
        m->_epi_dst[1] = {{}, {}};
        m->_epi_CI[1] = Matrix(4);
        X[0] = {p.xa(q1), p.xa(q2)};
        X[1] = {p.xd(q1), p.xd(q2)};
        X[2] = {product(p.xa(p1), p.xa(p2))};
        fixed[0] = {1.0, -0.7};
        fixed[1] = {0.8, -1.1};
        fixed[2] = {1.3};
        dev[0] = {0.6, -0.3};
        dev[1] = {-0.9, 0.45};
        dev[2] = {1.2};
        std::vector<std::vector<double>> parts = {times(0.5, p.env(1))};
        for (int kind = 0; kind < 3; ++kind)
            for (std::size_t j = 0; j < X[kind].size(); ++j) {
                parts.push_back(times(fixed[kind][j], X[kind][j]));
                // The deviations cancel over the two environments, so fixed stays the mean effect.
                // The A effect of q1 is 1.0 + 0.6 = 1.6 in environment 1 and 0.4 in environment 2;
                // the pair's AA effect is 2.5 and 0.1.
                parts.push_back(by_env(p, {dev[kind][j], -dev[kind][j]}, X[kind][j]));
            }
        domepi::set_trait(*m, 0, parts, 0.05);
        // Trait 1 has both QTL placed, but only q1 contributes, and it has no environment term.
        domepi::set_trait(*m, 1, {times(1.0, X[0][0]), times(0.8, X[1][0])}, 0.5, 79);
        m->full_mdl(g_precision);
    }
};

// The object is built on the first call and shared by the later tests, so they must only read it.
// The settings made in its constructor are assigned in that first test alone; a later test cannot
// count on them.
Fitted& fitted()
{
    static Fitted f;
    return f;
}

TEST_F(AddEpiEnv, EveryEffectAndPredictionIsReadUnderItsOwnLabel)
{
    const Fitted& f = fitted();
    const MCIM_DIE_A& m = *f.m;
    const char* labels[3] = {"A", "D", "AA"};
    // Finds a column by its label in the header and reads the same field of the data line. The
    // true values of one line lie further apart than the tolerances, so an effect written under
    // the wrong label fails.
    auto check = [&](const std::vector<std::string>& head, const std::vector<std::string>& line,
                     int kind, std::size_t j) {
        const std::string label = labels[kind];
        EXPECT_NEAR(std::stod(line[domepi::label_at(head, label)]), f.fixed[kind][j], 0.03)
            << label << " " << j;
        for (int e = 0; e < 2; ++e) {
            // Labels count environments from 1: kind 2 with e = 1 gives "AAE2".
            const std::string env_label = label + "E" + std::to_string(e + 1);
            // A failed ASSERT inside the lambda ends only this call of check; the test itself goes
            // on.
            const long at = domepi::label_at(head, env_label);
            ASSERT_GE(at, 0) << env_label;
            const double truth = e == 0 ? f.dev[kind][j] : -f.dev[kind][j];
            // The tolerance grows with the size of the deviation, 0.12 for 0.6 and 0.21 for 1.2,
            // as a prediction is pulled towards 0 in proportion.
            EXPECT_NEAR(std::stod(line[at]), truth, 0.03 + 0.15 * std::fabs(truth))
                << env_label << " " << j;
        }
    };
    const std::vector<std::string> head = ls::tokens(m._QTL_eff_lines[0].at(0));
    // Four fields locate the QTL, then each effect takes three: 4 + 2 * 3 fixed + 4 * 3 predicted
    // = 22.
    EXPECT_EQ(head, (std::vector<std::string>{"QTL", "interval", "position", "range", "A", "SE",
                                              "P-Value", "D", "SE", "P-Value", "AE1", "SE",
                                              "P-Value", "AE2", "SE", "P-Value", "DE1", "SE",
                                              "P-Value", "DE2", "SE", "P-Value"}));
    // One header line and one line for each of the two QTL, which is why QTL q is read at 1 + q.
    ASSERT_EQ(m._QTL_eff_lines[0].size(), 3u);
    for (std::size_t q = 0; q < 2; ++q) {
        const std::vector<std::string> line = ls::tokens(m._QTL_eff_lines[0][1 + q]);
        ASSERT_EQ(line.size(), head.size());
        check(head, line, 0, q);
        check(head, line, 1, q);
    }
    // A pair line has eight locating fields before its effects, and this model reports AA as its
    // only epistasis kind.
    const std::vector<std::string> epi_head = ls::tokens(m._epi_eff_lines[0].at(0));
    EXPECT_EQ(std::vector<std::string>(epi_head.begin() + 8, epi_head.end()),
              (std::vector<std::string>{"AA", "SE", "P-Value", "AAE1", "SE", "P-Value", "AAE2",
                                        "SE", "P-Value"}));
    ASSERT_EQ(m._epi_eff_lines[0].size(), 2u);
    const std::vector<std::string> pair = ls::tokens(m._epi_eff_lines[0][1]);
    ASSERT_EQ(pair.size(), epi_head.size());
    check(epi_head, pair, 2, 0);
    EXPECT_EQ(m._QTL_kept[0], (std::vector<long>{1, 1}));
}

TEST_F(AddEpiEnv, VarianceSharesAndTextFollowThePairs)
{
    const Fitted& f = fitted();
    const MCIM_DIE_A& m = *f.m;
    const std::vector<double>& y = m._Y[0];
    // env[kind] holds each column of that kind crossed with both environments: four columns for A,
    // four for D and two for AA.
    ls::Columns env[3];
    for (int kind = 0; kind < 3; ++kind)
        for (const auto& x : f.X[kind])
            for (const auto& c : domepi::crossed(f.p, x)) env[kind].push_back(c);
    const ls::Columns U = {f.p.env(0), f.p.env(1)};
    // Residual sum of squares of a fit on the intercept and the given groups. A share is the fall
    // in this sum when a group joins, so it depends on which groups are already in.
    auto sse = [&](std::initializer_list<const ls::Columns*> groups) {
        ls::Columns X = {ls::ones(y.size())};
        for (const ls::Columns* g : groups) X.insert(X.end(), g->begin(), g->end());
        return ls::fit(X, y).sse;
    };
    const ls::Columns *A = &f.X[0], *D = &f.X[1], *AA = &f.X[2];
    // With no group only the mean is fitted, which makes R0 the total that every share is divided
    // by.
    const double R0 = sse({});
    EXPECT_NEAR(m._VI_VP[0], (sse({A, D}) - sse({A, D, AA})) / R0, 1e-9);
    // DE is measured after all fixed effects, the environments and AE; IE comes after DE. Another
    // order would give other shares.
    EXPECT_NEAR(m._VDE_VP[0],
                (sse({A, D, AA, &U, &env[0]}) - sse({A, D, AA, &U, &env[0], &env[1]})) / R0, 1e-9);
    EXPECT_NEAR(m._VIE_VP[0],
                (sse({A, D, AA, &U, &env[0], &env[1]}) -
                 sse({A, D, AA, &U, &env[0], &env[1], &env[2]})) / R0,
                1e-9);
    // The additive shares have a sequence of their own that leaves D and DE out of both fits.
    EXPECT_NEAR(m._VAE_AAE_VP[0], (sse({A, AA, &U}) - sse({A, AA, &U, &env[0], &env[2]})) / R0,
                1e-9);
    // Each block stores its total and one value for each environment: 1 pair * (1 + 2) = 3 and 2
    // QTL * (1 + 2) = 6.
    ASSERT_EQ(m._aae_h2[0].size(), 3u);
    ASSERT_EQ(m._de_h2[0].size(), 6u);

    // Eight shares with pairs, four without.
    EXPECT_EQ(ls::tokens(domepi::lines(m._var_comp_text[0]).at(3)),
              (std::vector<std::string>{"V(A)/V(P)", "V(AE)/V(P)", "V(D)/V(P)", "V(DE)/V(P)",
                                        "V(I)/V(P)", "V(IE)/V(P)", "V(A+AA)/V(P)",
                                        "V(AE+AAE)/V(P)"}));
    const std::vector<std::string> values = ls::tokens(domepi::lines(m._var_comp_text[0]).at(4));
    ASSERT_EQ(values.size(), 8u);
    // Field 5 stands under V(IE)/V(P). The text holds rounded numbers, hence 1e-6 here against
    // 1e-9 for the stored ones.
    EXPECT_NEAR(std::stod(values[5]), m._VIE_VP[0], 1e-6);
    EXPECT_EQ(ls::tokens(domepi::lines(m._var_comp_text[1]).at(3)),
              (std::vector<std::string>{"V(A)/V(P)", "V(AE)/V(P)", "V(D)/V(P)", "V(DE)/V(P)"}));
    EXPECT_EQ(ls::tokens(domepi::lines(m._var_comp_text[1]).at(4)).size(), 4u);

    // The heritability blocks of the two environment models.
    EXPECT_EQ(ls::tokens(domepi::lines(m._QTL_h2_text[0]).at(1)),
              (std::vector<std::string>{"QTL", "h^2(a)", "h^2(d)", "h^2(ae)", "h^2(ae1)",
                                        "h^2(ae2)", "h^2(de)", "h^2(de1)", "h^2(de2)"}));
    EXPECT_EQ(ls::tokens(domepi::lines(m._epi_h2_text[0]).at(1)),
              (std::vector<std::string>{"QTL_i", "QTL_j", "h^2(aa)", "h^2(aae)", "h^2(aae1)",
                                        "h^2(aae2)"}));
    EXPECT_TRUE(m._epi_h2_text[1].empty());
}

TEST_F(AddEpiEnv, PairsTakeNoPartInTheHeterosis)
{
    const Fitted& f = fitted();
    const MCIM_DIE_A& m = *f.m;
    // Trait 0 has an AA effect near 1.3, so a pair part in the total would break this equality by
    // far more than the tolerance.
    double qtl = 0.0;
    for (double v : m._HMP_q[0]) qtl += v;
    EXPECT_NEAR(m._HMP[0], qtl, 1e-12);
    // The total of an environment is the general QTL sum plus that environment's own QTL
    // deviations.
    for (long e = 0; e < 2; ++e) {
        double qtl_e = 0.0;
        for (const auto& v : m._HMP_qe[0]) qtl_e += v[e];
        EXPECT_NEAR(m._HMP_env[0][e], qtl + qtl_e, 1e-12);
    }
    const std::string file = domepi::written(*f.m);
    EXPECT_EQ(file.find("_epistasis_heterosis"), std::string::npos);
    // Each search starts at the previous match, so the loop checks the order of the blocks as well
    // as their presence. Ending at trait 2 places both epistasis blocks within trait 1's output.
    std::size_t at = 0;
    for (const char* block : {"_variance_components", "_heterosis\n", "_QTL_effect",
                              "_QTL_heritability", "_QTL_heterosis", "_epistasis_effect",
                              "_epistasis_heritability", "_trait 2 "}) {
        const std::size_t next = file.find(block, at);
        ASSERT_NE(next, std::string::npos) << block;
        at = next;
    }
}

}  // namespace

// The full model with all epistasis kinds and environment interaction: its
// pair design crossed with the environments, the effects and environment
// predictions under their labels, the 56 fields of a pair line with three
// environments, the variance and heritability split of all twelve kinds,
// and the epistatic heterosis per environment.

#include "models/MCIM_DIE_B.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DomEpiFixture.h"
#include "foundation/GlobVarb.h"
#include "models/DomEpi.h"

namespace {

using domepi::Locus;
using domepi::by_env;
using domepi::product;
using domepi::times;

// Adds nothing to Settings beyond the suite name of these tests.
class FullEpiEnv : public domepi::Settings {};

TEST_F(FullEpiEnv, PairDesignIsTheFourKindsCrossedWithEveryEnvironment)
{
    // A population small enough to write out: three individuals in two environments give six
    // records.
    domepi::Popu p(3, 2);
    auto m = domepi::make_model<MCIM_DIE_B>(p);
    ASSERT_EQ(m->_U[0].size(), 2u);
    // Six records: individuals 1-3 in environment 1, then in environment 2.
    const std::vector<double> ai = {1, 0, -1, 1, 0, -1}, di = {-0.5, 0.5, -0.5, -0.5, 0.5, -0.5};
    // The second half of each vector repeats the first, because an individual keeps its genotype
    // in both environments. The d value is 0.5 where a is 0 and -0.5 where a is 1 or -1.
    const std::vector<double> aj = {-1, 1, 1, -1, 1, 1}, dj = {-0.5, -0.5, -0.5, -0.5, -0.5, -0.5};
    // Q goes in with the wrong shape and filled with 9, so the call has to replace its content;
    // appending or keeping old values would fail the checks below.
    Matrix Q(3, std::vector<double>(2, 9.0));
    m->constr_epi_mat(0, ai, di, aj, dj, Q);
    ASSERT_EQ(Q.size(), 8u);
    // The order is AA, AD, DA, DD, where DA takes a from the second locus and d from the first. AD
    // starts -0.5, 0, 0.5 and DA 0.5, 0.5, -0.5, so swapping them shows.
    const std::vector<double> kinds[4] = {product(ai, aj), product(ai, dj), product(aj, di),
                                          product(di, dj)};
    // Q is stored by column, with the environment running fastest: Q[5] is c = 2, e = 1, the DA
    // column of environment 2.
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t e = 0; e < 2; ++e)
            EXPECT_EQ(Q[c * 2 + e], product(kinds[c], p.env(static_cast<long>(e))))
                << "kind " << c << ", environment " << e;
}

// Both pairs join different chromosomes, and no pair locus is also a QTL or part of the other
// pair.
const Locus q1{0, 1}, q2{1, 4}, p1{0, 2}, p2{1, 3}, p3{0, 4}, p4{1, 1};

// Trait 0: two QTL and two pairs with every kind and distinct deviations in
// the two environments (+dev, -dev); trait 1: the QTL alone.  Fitted once
// for the tests that read it.
struct Fitted {
    // Declared before m, which is made from it; members are initialised in this order and
    // destroyed in reverse.
    domepi::Popu p{120, 2};
    std::unique_ptr<MCIM_DIE_B> m;
    // [kind][QTL or pair]: the columns, the fixed effects and the deviation
    // in environment 1 (-dev in environment 2); kinds A, D, AA, AD, DA, DD.
    ls::Columns X[6];
    std::vector<double> fixed[6], dev[6];
    // Simulates both traits from known effects and fits them. The columns are kept in X so that
    // the tests can refit the same design on their own.
    Fitted()
    {
        g_precision = 6;
        g_SL_QTL = 0.05;
        m = domepi::make_model<MCIM_DIE_B>(p);
        domepi::set_loci(*m, p, {q1, q2}, {{p1, p2}, {p3, p4}});
        // Trait 1 loses the pairs that set_loci gave it, but keeps the two-sided shape: two empty
        // lists each, and four empty rows in _epi_CI.
        m->_epi_itvl[1] = {{}, {}};
        m->_epi_dst[1] = {{}, {}};
        m->_epi_CI[1] = Matrix(4);
        for (const Locus& q : {q1, q2}) {
            X[0].push_back(p.xa(q));
            X[1].push_back(p.xd(q));
        }
        for (const auto& pr : {std::make_pair(p1, p2), std::make_pair(p3, p4)}) {
            X[2].push_back(product(p.xa(pr.first), p.xa(pr.second)));
            X[3].push_back(product(p.xa(pr.first), p.xd(pr.second)));
            // DA is a of the second locus times d of the first, the same convention as in the pair
            // design test; turned round, it would be the AD column.
            X[4].push_back(product(p.xa(pr.second), p.xd(pr.first)));
            X[5].push_back(product(p.xd(pr.first), p.xd(pr.second)));
        }
        // Within one QTL or pair the values differ by much more than the 0.03 allowed in the
        // check, so two effects under exchanged labels cannot both pass.
        fixed[0] = {1.0, -0.7};
        fixed[1] = {0.8, 0.6};
        fixed[2] = {0.9, -0.5};
        fixed[3] = {-1.2, 0.4};
        fixed[4] = {1.5, -0.9};
        fixed[5] = {2.4, -2.0};
        dev[0] = {0.6, -0.3};
        dev[1] = {0.9, -0.45};
        dev[2] = {0.5, -0.35};
        dev[3] = {-0.7, 0.8};
        dev[4] = {1.1, -1.3};
        dev[5] = {-1.6, 1.9};
        std::vector<std::vector<double>> parts = {times(1.0, p.env(1))};
        for (int kind = 0; kind < 6; ++kind)
            for (std::size_t j = 0; j < 2; ++j) {
                parts.push_back(times(fixed[kind][j], X[kind][j]));
                // Opposite deviations leave fixed as the mean over the environments. The DD effect
                // of the second pair is -2.0 + 1.9 = -0.1 in environment 1 and -2.0 - 1.9 = -3.9
                // in environment 2.
                parts.push_back(by_env(p, {dev[kind][j], -dev[kind][j]}, X[kind][j]));
            }
        domepi::set_trait(*m, 0, parts, 0.05);
        // Trait 1 is built from the A and D columns of q1 alone; q2 is placed without an effect.
        domepi::set_trait(*m, 1, {times(1.0, X[0][0]), times(0.8, X[1][0])}, 0.5, 79);
        m->full_mdl(g_precision);
    }
};

// The fit runs on the first call and its result is shared, so tests may read it but must not alter
// it. A test that needs other settings or effects builds its own model, as the last two do.
Fitted& fitted()
{
    static Fitted f;
    return f;
}

TEST_F(FullEpiEnv, EveryEffectAndPredictionIsReadUnderItsOwnLabel)
{
    const Fitted& f = fitted();
    const MCIM_DIE_B& m = *f.m;
    const char* labels[6] = {"A", "D", "AA", "AD", "DA", "DD"};
    // The fixed effects are found closely; the predictions are shrunk a
    // little towards 0 by their estimated variances.
    auto check = [&](const std::vector<std::string>& head, const std::vector<std::string>& line,
                     int kind, std::size_t j) {
        const std::string label = labels[kind];
        // The place is looked up in the header and then used on the data line, so header and
        // values have to agree on their layout.
        const long at = domepi::label_at(head, label);
        ASSERT_GE(at, 0) << label;
        EXPECT_NEAR(std::stod(line[at]), f.fixed[kind][j], 0.03) << label << " " << j;
        for (int e = 0; e < 2; ++e) {
            const std::string env_label = label + "E" + std::to_string(e + 1);
            const long ae = domepi::label_at(head, env_label);
            ASSERT_GE(ae, 0) << env_label;
            const double truth = e == 0 ? f.dev[kind][j] : -f.dev[kind][j];
            // The allowance is 0.03 plus 15% of the true deviation: 0.315 for 1.9, but only 0.075
            // for 0.3.
            EXPECT_NEAR(std::stod(line[ae]), truth, 0.03 + 0.15 * std::fabs(truth))
                << env_label << " " << j;
        }
    };
    const std::vector<std::string> head = ls::tokens(m._QTL_eff_lines[0].at(0));
    // Four locating fields, two fixed effects and four predictions, each effect with its SE and
    // P-Value.
    ASSERT_EQ(head.size(), 4u + 6u + 12u);
    ASSERT_EQ(m._QTL_eff_lines[0].size(), 3u);
    for (std::size_t q = 0; q < 2; ++q) {
        const std::vector<std::string> line = ls::tokens(m._QTL_eff_lines[0][1 + q]);
        ASSERT_EQ(line.size(), head.size());
        for (int kind = 0; kind < 2; ++kind) check(head, line, kind, q);
    }
    const std::vector<std::string> epi_head = ls::tokens(m._epi_eff_lines[0].at(0));
    // Eight locating fields, four fixed effects and 4 * 2 predictions, again three fields each: 44
    // in all.
    ASSERT_EQ(epi_head.size(), 8u + 12u + 24u);
    // Field 20 is the first after the locating fields and all fixed effects (8 + 12). The
    // environments of one kind stand together before the next kind begins.
    EXPECT_EQ(std::vector<std::string>(epi_head.begin() + 20, epi_head.begin() + 26),
              (std::vector<std::string>{"AAE1", "SE", "P-Value", "AAE2", "SE", "P-Value"}));
    ASSERT_EQ(m._epi_eff_lines[0].size(), 3u);
    for (std::size_t k = 0; k < 2; ++k) {
        const std::vector<std::string> line = ls::tokens(m._epi_eff_lines[0][1 + k]);
        ASSERT_EQ(line.size(), epi_head.size());
        for (int kind = 2; kind < 6; ++kind) check(epi_head, line, kind, k);
    }
    // Indexed as [trait][pair][environment]: this is the DDE prediction of the second pair, set to
    // 1.9 and -1.9.
    ASSERT_EQ(m._dde[0][1].size(), 2u);
    EXPECT_NEAR(m._dde[0][1][0], 1.9, 0.03 + 0.15 * 1.9);
    EXPECT_NEAR(m._dde[0][1][1], -1.9, 0.03 + 0.15 * 1.9);
    EXPECT_EQ(m._epi_kept[0], (std::vector<long>{1, 1}));
    EXPECT_EQ(m._QTL_kept[0], (std::vector<long>{1, 1}));
    // A trait without pairs gets no epistasis text at all, not even a header line.
    EXPECT_TRUE(m._epi_eff_lines[1].empty());
    EXPECT_TRUE(m._epi_het_text[1].empty());
}

TEST_F(FullEpiEnv, VarianceAndHeritabilitiesAreSplitOverAllTwelveKinds)
{
    const Fitted& f = fitted();
    const MCIM_DIE_B& m = *f.m;
    const std::vector<double>& y = m._Y[0];
    // The design groups as the split adds them.
    ls::Columns fixed[6], env[6];
    // Each source column yields its two environment columns side by side, so env[kind][2] and
    // env[kind][3] belong to the second QTL or pair.
    for (int kind = 0; kind < 6; ++kind)
        for (const auto& x : f.X[kind])
            for (const auto& c : domepi::crossed(f.p, x)) env[kind].push_back(c);
    for (int kind = 0; kind < 6; ++kind) fixed[kind] = f.X[kind];
    const ls::Columns U = {f.p.env(0), f.p.env(1)};
    // Fits the intercept plus the listed groups and returns the residual sum of squares; the
    // shares below are differences between such fits.
    auto sse = [&](std::initializer_list<const ls::Columns*> groups) {
        ls::Columns X = {ls::ones(y.size())};
        for (const ls::Columns* g : groups) X.insert(X.end(), g->begin(), g->end());
        return ls::fit(X, y).sse;
    };
    // AA, AD, DA and DD enter as one group, since V(I) and V(IE) are each a single share for all
    // four kinds.
    ls::Columns pairs_fixed, pairs_env;
    for (int kind = 2; kind < 6; ++kind) {
        pairs_fixed.insert(pairs_fixed.end(), fixed[kind].begin(), fixed[kind].end());
        pairs_env.insert(pairs_env.end(), env[kind].begin(), env[kind].end());
    }
    const double R0 = sse({});
    // From here each fit adds one group to the one before: A, D, the pairs, the environments, AE,
    // DE and last the crossed pairs. A share is the fall between neighbours, so moving a group
    // changes its value.
    const double sA = sse({&fixed[0]}), sAD = sse({&fixed[0], &fixed[1]});
    const double sG = sse({&fixed[0], &fixed[1], &pairs_fixed});
    const double sGU = sse({&fixed[0], &fixed[1], &pairs_fixed, &U});
    const double sAE = sse({&fixed[0], &fixed[1], &pairs_fixed, &U, &env[0]});
    const double sDE = sse({&fixed[0], &fixed[1], &pairs_fixed, &U, &env[0], &env[1]});
    const double sIE = sse({&fixed[0], &fixed[1], &pairs_fixed, &U, &env[0], &env[1], &pairs_env});
    EXPECT_NEAR(m._VA_VP[0], (R0 - sA) / R0, 1e-9);
    EXPECT_NEAR(m._VD_VP[0], (sA - sAD) / R0, 1e-9);
    EXPECT_NEAR(m._VI_VP[0], (sAD - sG) / R0, 1e-9);
    EXPECT_NEAR(m._VAE_VP[0], (sGU - sAE) / R0, 1e-9);
    EXPECT_NEAR(m._VDE_VP[0], (sAE - sDE) / R0, 1e-9);
    EXPECT_NEAR(m._VIE_VP[0], (sDE - sIE) / R0, 1e-9);
    // Starts again from the mean with A and AA alone; D and the other pair kinds would take up
    // part of the fall if they were in.
    const double sAAA = sse({&fixed[0], &fixed[2]});
    EXPECT_NEAR(m._VA_AA_VP[0], (R0 - sAAA) / R0, 1e-9) << "A and AA only";
    // The environments are in both fits, so their own effect is not counted in the AE and AAE
    // share.
    EXPECT_NEAR(m._VAE_AAE_VP[0],
                (sse({&fixed[0], &fixed[2], &U}) - sse({&fixed[0], &fixed[2], &U, &env[0], &env[2]})) / R0,
                1e-9)
        << "AE and AAE only";
    // V(E) is measured with the environments alone on top of the mean, not as the step from sG to
    // sGU.
    const double VE = (R0 - sse({&U})) / R0;
    EXPECT_NEAR(m._VE_VP[0], VE, 1e-9);

    // h^2 of the DDE block of pair 2 and of its environment-2 column: on top
    // of every fixed kind, the environments and the AE .. DAE blocks, over
    // (1 - V(E)/V(P)) R0.
    const double den = (1.0 - VE) * R0;
    // No DDE column is in the base, not even that of the first pair, so the second pair's block is
    // judged without its neighbour.
    const ls::Columns* base[] = {&fixed[0], &fixed[1], &pairs_fixed, &U,
                                 &env[0],   &env[1],   &env[2],      &env[3], &env[4]};
    ls::Columns base_X = {ls::ones(y.size())};
    for (const ls::Columns* g : base) base_X.insert(base_X.end(), g->begin(), g->end());
    const double s_base = ls::fit(base_X, y).sse;
    ls::Columns with_block = base_X, with_col = base_X;
    // The block gets both environment columns of pair 2, while with_col gets only that of
    // environment 2. Each is added to the same base, so the values for single environments need
    // not sum to that of the block.
    with_block.push_back(env[5][2]);
    with_block.push_back(env[5][3]);
    with_col.push_back(env[5][3]);
    ASSERT_EQ(m._dde_h2[0].size(), 6u) << "two pairs, 1 + E values each";
    // The values of pair k (from 0) start at k * (1 + E). For the second pair 3 is the whole
    // block, 4 environment 1 and 5 environment 2.
    EXPECT_NEAR(m._dde_h2[0][3], (s_base - ls::fit(with_block, y).sse) / den, 1e-9);
    EXPECT_NEAR(m._dde_h2[0][5], (s_base - ls::fit(with_col, y).sse) / den, 1e-9);
    // A fixed kind has one value for each pair; a kind crossed with environments has three, so 2 *
    // 3 = 6.
    ASSERT_EQ(m._ad_h2[0].size(), 2u);
    ASSERT_EQ(m._aae_h2[0].size(), 6u);

    // The variance text shows all eight shares of a trait with pairs, four of
    // one without.
    const std::vector<std::string> text = domepi::lines(m._var_comp_text[0]);
    // A title line, then two header lines, each followed by its values.
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(ls::tokens(text[1]),
              (std::vector<std::string>{"V(G)/V(P)", "V(E)/V(P)", "V(GE)/V(P)", "V(e)/V(P)"}));
    EXPECT_EQ(ls::tokens(text[3]),
              (std::vector<std::string>{"V(A)/V(P)", "V(AE)/V(P)", "V(D)/V(P)", "V(DE)/V(P)",
                                        "V(I)/V(P)", "V(IE)/V(P)", "V(A+AA)/V(P)",
                                        "V(AE+AAE)/V(P)"}));
    EXPECT_EQ(ls::tokens(domepi::lines(m._var_comp_text[1]).at(3)),
              (std::vector<std::string>{"V(A)/V(P)", "V(AE)/V(P)", "V(D)/V(P)", "V(DE)/V(P)"}));

    // The epistasis heritability table.
    const std::vector<std::string> h2 = domepi::lines(m._epi_h2_text[0]);
    // Title, header and one row for each pair; h2[3] is therefore the second pair.
    ASSERT_EQ(h2.size(), 4u);
    const std::vector<std::string> head = ls::tokens(h2[1]);
    EXPECT_EQ(head,
              (std::vector<std::string>{"QTL_i", "QTL_j", "h^2(aa)", "h^2(ad)", "h^2(da)",
                                        "h^2(dd)", "h^2(aae)", "h^2(aae1)", "h^2(aae2)",
                                        "h^2(ade)", "h^2(ade1)", "h^2(ade2)", "h^2(dae)",
                                        "h^2(dae1)", "h^2(dae2)", "h^2(dde)", "h^2(dde1)",
                                        "h^2(dde2)"}));
    const std::vector<std::string> row = ls::tokens(h2[3]);
    ASSERT_EQ(row.size(), head.size());
    // The two locus names fill fields 0 and 1, so field 3 is h^2(ad) and field 17, the last, is
    // h^2(dde2).
    EXPECT_NEAR(std::stod(row[3]), m._ad_h2[0][1], 1e-6);
    EXPECT_NEAR(std::stod(row[17]), m._dde_h2[0][5], 1e-6);
}

TEST_F(FullEpiEnv, HeterosisTotalsAddTheQTLAndPairPartsOfEachEnvironment)
{
    const Fitted& f = fitted();
    const MCIM_DIE_B& m = *f.m;
    for (long e = 0; e < 2; ++e) {
        // _HMP already holds the general part of the QTL and the pairs, so only the deviations of
        // environment e are added to it. From the set values, the first pair should give about
        // -0.5 - 1.6 / 4 = -0.9 in environment 1.
        double qtl = 0.0, pairs = 0.0;
        for (const auto& v : m._HMP_qe[0]) qtl += v[e];
        for (const auto& v : m._Hr_qqe[0]) pairs += v[e];
        EXPECT_NEAR(m._HMP_env[0][e], m._HMP[0] + qtl + pairs, 1e-12) << e;
        // Different chromosomes: -aae + dde/4 of each pair.
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_NEAR(m._Hr_qqe[0][k][e], -m._aae[0][k][e] + m._dde[0][k][e] / 4, 1e-12);
    }
    const std::string file = domepi::written(*f.m);
    const std::size_t at = file.find("_epistasis_heterosis");
    ASSERT_NE(at, std::string::npos);
    const std::vector<std::string> text = domepi::lines(file.substr(at));
    EXPECT_EQ(ls::tokens(text[1]),
              (std::vector<std::string>{"QTL_i", "QTL_j", "Hr(qq)", "Hr(qqe1)", "Hr(qqe2)"}));
    EXPECT_EQ(ls::tokens(text[2]).size(), 5u);
    const std::size_t het = file.find("_heterosis\n");
    EXPECT_EQ(ls::tokens(domepi::lines(file.substr(het))[1]),
              (std::vector<std::string>{"Hr", "e1", "e2"}));
}

TEST_F(FullEpiEnv, ThreeEnvironmentsGiveFiftySixFieldsOnEveryPairLine)
{
    // This test sets its own precision and level and builds its own model, as the shared fit has
    // only two environments.
    g_precision = 4;
    g_SL_QTL = 0.05;
    domepi::Popu p(40, 3, 9);
    auto m = domepi::make_model<MCIM_DIE_B>(p);
    domepi::set_loci(*m, p, {q1}, {{p1, p2}});
    const std::vector<double> aa = product(p.xa(p1), p.xa(p2));
    // The AA effect is 2.0 + 1 = 3.0, 2.0 and 1.0 in the three environments; the pair gets no
    // other kind of effect.
    domepi::set_trait(*m, 0, {times(1.5, p.xa(q1)), times(2.0, aa), by_env(p, {1, 0, -1}, aa)},
                      0.3);
    m->full_mdl(g_precision);
    ASSERT_EQ(m->_epi_eff_lines[0].size(), 2u);
    const std::vector<std::string> head = ls::tokens(m->_epi_eff_lines[0][0]);
    // 8 locating fields + 4 * 3 for the fixed effects + 4 * 3 * 3 for the predictions = 56.
    EXPECT_EQ(head.size(), 56u);
    EXPECT_EQ(ls::tokens(m->_epi_eff_lines[0][1]).size(), 56u);
    EXPECT_EQ(head[55], "P-Value");
    // Predictions start at field 20 and each kind takes nine fields, which puts AAE1 at 20, ADE1
    // at 29, DAE1 at 38 and DDE1 at 47; the last P-Value is field 55.
    EXPECT_EQ(head[47], "DDE1");
    ASSERT_EQ(m->_QTL_eff_lines[0].size(), 2u);
    // 4 locating fields, 2 * 3 for A and D and 2 * 3 * 3 for their predictions: 28.
    EXPECT_EQ(ls::tokens(m->_QTL_eff_lines[0][0]).size(), 4u + 6u + 18u);
    EXPECT_EQ(ls::tokens(m->_QTL_eff_lines[0][1]).size(), 4u + 6u + 18u);
}

// Heterosis from set effects: trait 0 has one QTL on interval 2 and one
// pair between chromosomes (c = 0), with the effects given.
struct Effects {
    // Each effect is followed by its P-value, and the vectors hold one entry for each environment.
    // The tests fill this struct by position in braces, so a changed field order would silently
    // move numbers to other effects.
    double a, a_P, d, d_P;
    std::vector<double> ae, ae_P, de, de_P;
    double aa, aa_P, dd, dd_P;
    std::vector<double> aae, aae_P, dde, dde_P;
    long QTL_kept, pair_kept;
};

// Writes the effects, P-values and kept flags straight into the model, so CalcuHR can be tested on
// exact numbers without a fit. Only trait 0 gets content; the lists of the other traits are left
// empty.
void set_effects(MCIM_DIE_B& m, const Effects& x)
{
    const std::size_t T = static_cast<std::size_t>(m._trait_num);
    // Every list is assigned anew for all traits, so nothing from an earlier call on the same
    // model remains.
    m._QTL_num.assign(T, 0);
    m._epi_num.assign(T, 0);
    m._QTL_num[0] = 1;
    m._epi_num[0] = 1;
    m._QTL_itvl.assign(T, {});
    m._QTL_itvl[0] = {2};
    m._epi_itvl.assign(T, {{}, {}});
    m._epi_dst.assign(T, {{}, {}});
    // Intervals are numbered on across chromosomes: 2 and 8 appear as "1-2" and "2-2" in the
    // printed row.
    m._epi_itvl[0] = {{2}, {8}};
    m._epi_dst[0] = {{4.0}, {11.0}};
    // Two loops are needed because the lists differ in type: one number for each effect here, a
    // vector over the environments below.
    for (auto* v : {&m._a, &m._a_P, &m._d, &m._d_P, &m._aa, &m._aa_P, &m._dd, &m._dd_P})
        v->assign(T, {});
    for (auto* v : {&m._ae, &m._ae_P, &m._de, &m._de_P, &m._aae, &m._aae_P, &m._dde, &m._dde_P})
        v->assign(T, {});
    m._a[0] = {x.a};
    m._a_P[0] = {x.a_P};
    m._d[0] = {x.d};
    m._d_P[0] = {x.d_P};
    m._ae[0] = {x.ae};
    m._ae_P[0] = {x.ae_P};
    m._de[0] = {x.de};
    m._de_P[0] = {x.de_P};
    m._aa[0] = {x.aa};
    m._aa_P[0] = {x.aa_P};
    m._dd[0] = {x.dd};
    m._dd_P[0] = {x.dd_P};
    m._aae[0] = {x.aae};
    m._aae_P[0] = {x.aae_P};
    m._dde[0] = {x.dde};
    m._dde_P[0] = {x.dde_P};
    m._QTL_kept.assign(T, {});
    m._QTL_kept[0] = {x.QTL_kept};
    m._epi_kept.assign(T, {});
    m._epi_kept[0] = {x.pair_kept};
}

TEST_F(FullEpiEnv, EnvironmentHeterosisOfQTLAndPairs)
{
    g_SL_QTL = 0.05;
    g_precision = 4;
    domepi::Popu p(10, 2);
    auto m = domepi::make_model<MCIM_DIE_B>(p);

    // One QTL of HMP(q) = 1.0 and HMP(qe1) = 0.5, no significant pair
    // effect: the mid-parent total of environment 1 is 1.5.
    set_effects(*m, {0.0, 0.9, 2.0, 0.01, {0, 0}, {1, 1}, {1.0, -1.0}, {0.01, 0.01},
                     0.0, 1.0, 0.0, 1.0, {0, 0}, {1, 1}, {0, 0}, {1, 1}, 1, 1});
    m->CalcuHR(0);
    // HMP(q) is half of the significant d, 2.0 / 2 = 1.0. The environments add 1.0 / 2 and -1.0 /
    // 2, hence totals of 1.5 and 0.5.
    EXPECT_NEAR(m->_HMP_q[0][0], 1.0, 1e-12);
    EXPECT_NEAR(m->_HMP_qe[0][0][0], 0.5, 1e-12);
    EXPECT_NEAR(m->_HMP_env[0][0], 1.5, 1e-12);
    EXPECT_NEAR(m->_HMP_env[0][1], 0.5, 1e-12);

    // A pair with aa, dd and environment predictions; c = 0 across
    // chromosomes: Hr(qqe) = -aae + dde/4, non-significant ones count 0.
    set_effects(*m, {0.0, 0.9, 0.0, 0.9, {0, 0}, {1, 1}, {0, 0}, {1, 1},
                     0.8, 0.01, 0.4, 0.01, {0.3, -0.3}, {0.01, 0.5}, {0.6, -0.6}, {0.5, 0.01},
                     1, 1});
    m->CalcuHR(0);
    ASSERT_EQ(m->_Hr_qqe[0][0].size(), 2u);
    // Hr(qq) is -aa + dd / 4, here -0.8 + 0.4 / 4 = -0.7; both P-values of 0.01 are below the
    // level of 0.05.
    EXPECT_NEAR(m->_Hr_qq[0][0], -0.8 + 0.1, 1e-12);
    EXPECT_NEAR(m->_Hr_qqe[0][0][0], -0.3, 1e-12) << "dde of environment 1 not significant";
    EXPECT_NEAR(m->_Hr_qqe[0][0][1], -0.6 / 4, 1e-12) << "aae of environment 2 not significant";
    EXPECT_NEAR(m->_epi_Hr_env[0][1], -0.15, 1e-12);
    // The QTL has no effect in this case, so the pair alone makes up the total.
    EXPECT_NEAR(m->_HMP[0], -0.7, 1e-12);
    EXPECT_NEAR(m->_HMP_env[0][0], -0.7 - 0.3, 1e-12);
    // With a and ae at 0, the best-parent total comes to the same -0.85 as the mid-parent sum
    // would.
    EXPECT_NEAR(m->_HBP_env[0][1], -0.7 - 0.15, 1e-12);

    // Kept only for an ADE effect: "---" in every column; a pair without a
    // kept line adds nothing and has no row.
    set_effects(*m, {0.0, 0.9, 0.0, 0.9, {0, 0}, {1, 1}, {0, 0}, {1, 1},
                     0.8, 0.3, 0.4, 0.2, {0.3, -0.3}, {0.5, 0.01}, {0.6, -0.6}, {0.5, 0.9},
                     0, 1});
    m->CalcuHR(0);
    // OutputHR turns the values left by CalcuHR into text, so it has to follow it.
    m->OutputHR(4, 15);
    std::vector<std::string> rows = domepi::lines(m->_epi_het_text[0]);
    // Title, header and the one pair. In the row, only AAE of environment 2 has a P-value under
    // 0.05, and it gives -(-0.3) = 0.3.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(ls::tokens(rows[2]),
              (std::vector<std::string>{"1-2", "2-2", "---", "---", "0.3000"}))
        << "environment 2 has a significant AAE";
    set_effects(*m, {0.0, 0.9, 0.0, 0.9, {0, 0}, {1, 1}, {0, 0}, {1, 1},
                     0.8, 0.01, 0.4, 0.01, {0.3, -0.3}, {0.01, 0.01}, {0.6, -0.6}, {0.01, 0.01},
                     0, 0});
    m->CalcuHR(0);
    m->OutputHR(4, 15);
    // All P-values are 0.01 here, yet the cleared kept flag alone removes the row and leaves title
    // and header.
    EXPECT_EQ(domepi::lines(m->_epi_het_text[0]).size(), 2u);
    EXPECT_EQ(m->_HMP_env[0][0], 0.0);
    // The dropped pair still has its entry, filled with one zero for each environment, so indexing
    // by pair and environment keeps working.
    EXPECT_EQ(m->_Hr_qqe[0][0], (std::vector<double>{0.0, 0.0}));
}

}  // namespace

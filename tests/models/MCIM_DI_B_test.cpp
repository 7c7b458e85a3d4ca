// The model with dominance and all four epistasis kinds: its pair design,
// the least-squares label check of all six effect kinds, the variance and
// heritability split in the order of the kinds, the epistatic heterosis of
// pairs (the recombination value from whole-cM distances, the significance
// rule, the "---" rule) and its place in the result file.

#include "models/MCIM_DI_B.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DomEpiFixture.h"
#include "foundation/GlobVarb.h"
#include "mapping/ResultText.h"
#include "models/DomEpi.h"
#include "population/data.h"

namespace {

using domepi::Locus;

// Two kinds of test share this fixture. Those using Fitted run a whole fit and compare it with an
// independent least-squares solution; those using set_pair write effects and P values straight
// into an unfitted model, so that the heterosis arithmetic can be checked against hand-computed
// numbers.
class FullEpi : public domepi::Settings {};

TEST_F(FullEpi, PairDesignIsAA_AD_DA_DDOfTheTwoLoci)
{
    domepi::Popu p(20);
    auto m = domepi::make_model<MCIM_DI_B>(p);
    const std::vector<double> ai = {1, 0, -1, 1}, di = {-0.5, 0.5, -0.5, -0.5};
    const std::vector<double> aj = {-1, 1, 0, 1}, dj = {-0.5, -0.5, 0.5, -0.5};
    // The stale 7.0 values and the larger 6 by 9 shape would show in the checks below if
    // constr_epi_mat appended to Q or resized only part of it.
    Matrix Q(6, std::vector<double>(9, 7.0));   // a reused block of another shape
    m->constr_epi_mat(0, ai, di, aj, dj, Q);
    ASSERT_EQ(Q.size(), 4u);
    EXPECT_EQ(Q[0], (std::vector<double>{-1, 0, 0, 1}));          // xA_i xA_j
    EXPECT_EQ(Q[1], (std::vector<double>{-0.5, 0, -0.5, -0.5}));  // xA_i xD_j
    // The DA row multiplies the additive column of the second locus by the dominance column of the
    // first: -1 * -0.5 = 0.5 in the first place. Taking the loci the other way round would repeat
    // the AD row.
    EXPECT_EQ(Q[2], (std::vector<double>{0.5, 0.5, 0, -0.5}));    // xA_j xD_i
    EXPECT_EQ(Q[3], (std::vector<double>{0.25, -0.25, -0.25, 0.25}));
    // One value for the second locus against four for the others: columns of unequal length must
    // be refused with a std::string, not cut to the shortest.
    EXPECT_THROW(m->constr_epi_mat(0, ai, di, {1.0}, dj, Q), std::string);
}

// Trait 0: QTL q1, q2 and the pairs (p1, p2), (p3, p4) with every kind;
// trait 1: no loci at all.
const Locus q1{0, 1}, q2{1, 4}, p1{0, 2}, p2{1, 3}, p3{0, 4}, p4{1, 1};

// Builds the population, places the loci, makes trait 0 and fits, all in the constructor. The raw
// columns stay available so that a test can rebuild the same regression outside the model.
struct Fitted {
    domepi::Popu p{400};
    std::unique_ptr<MCIM_DI_B> m;
    ls::Columns A, D, AA, AD, DA, DD;   // [QTL or pair]
    // The constructor already passes g_precision to the fit, so a test has to set its globals
    // before it declares a Fitted. The seed goes to the making of trait 0 only.
    explicit Fitted(unsigned long seed = 77)
    {
        m = domepi::make_model<MCIM_DI_B>(p);
        domepi::set_loci(*m, p, {q1, q2}, {{p1, p2}, {p3, p4}});
        // The loci were set for the model just above; from here to the pair lists trait 1 is
        // emptied again, so that it goes through the fit with nothing to estimate.
        m->_QTL_itvl[1].clear();
        m->_QTL_dst[1].clear();
        m->_QTL_CI[1] = Matrix(2);
        // A pair list holds two parallel lists, one per locus of the pair, so "no pairs" is two
        // empty lists and not an empty outer one.
        m->_epi_itvl[1] = {{}, {}};
        m->_epi_dst[1] = {{}, {}};
        m->_epi_CI[1] = Matrix(4);
        for (const Locus& q : {q1, q2}) {
            A.push_back(p.xa(q));
            D.push_back(p.xd(q));
        }
        for (const auto& pr : {std::make_pair(p1, p2), std::make_pair(p3, p4)}) {
            const Locus& i = pr.first;
            const Locus& j = pr.second;
            AA.push_back(domepi::product(p.xa(i), p.xa(j)));
            AD.push_back(domepi::product(p.xa(i), p.xd(j)));
            // Same convention as the pair design: additive of j with dominance of i. If these
            // factors were exchanged, the expected DA coefficients would belong to AD.
            DA.push_back(domepi::product(p.xa(j), p.xd(i)));
            DD.push_back(domepi::product(p.xd(i), p.xd(j)));
        }
        using domepi::times;
        // All twelve effects differ, and AD and DA of a pair have opposite signs, so a coefficient
        // printed under the wrong label or for the wrong pair cannot pass as the right one.
        domepi::set_trait(*m, 0,
                          {times(1.0, A[0]), times(0.8, D[0]), times(-0.7, A[1]),
                           times(0.6, D[1]), times(0.9, AA[0]), times(-1.2, AD[0]),
                           times(1.5, DA[0]), times(2.4, DD[0]), times(-0.5, AA[1]),
                           times(0.4, AD[1]), times(-0.9, DA[1]), times(-2.0, DD[1])},
                          0.6, seed);
        m->full_mdl(g_precision);
    }
    // The design in the model's order: mean, A, D, AA, AD, DA, DD.
    ls::Columns design() const
    {
        // Resulting indices: 0 mean, 1-2 A, 3-4 D, 5-6 AA, 7-8 AD, 9-10 DA, 11-12 DD. The tests
        // below address columns and coefficients by these numbers.
        ls::Columns X = {ls::ones(A[0].size())};
        for (const ls::Columns* c : {&A, &D, &AA, &AD, &DA, &DD}) X.insert(X.end(), c->begin(), c->end());
        return X;
    }
};

TEST_F(FullEpi, EveryPrintedEffectIsTheLeastSquaresCoefficientOfItsColumn)
{
    // Printed values are compared within 1e-6, which rounding to four decimals could miss by up to
    // 5e-5.
    g_precision = 8;
    g_SL_QTL = 0.05;
    Fitted f;
    MCIM_DI_B& m = *f.m;
    const ls::Fit full = ls::fit(f.design(), m._Y[0]);
    // Thirteen independent columns make the coefficients unique; with a lower rank the comparison
    // of single effects would have no meaning.
    ASSERT_EQ(full.rank, 13);

    const std::vector<std::string> head = ls::tokens(m._QTL_eff_lines[0].at(0));
    ASSERT_EQ(m._QTL_eff_lines[0].size(), 3u);
    for (long q = 0; q < 2; ++q) {
        const std::vector<std::string> line = ls::tokens(m._QTL_eff_lines[0][1 + q]);
        ASSERT_EQ(line.size(), head.size());
        EXPECT_NEAR(std::stod(line[domepi::label_at(head, "A")]), full.b[1 + q], 1e-6) << q;
        EXPECT_NEAR(std::stod(line[domepi::label_at(head, "D")]), full.b[3 + q], 1e-6) << q;
    }

    const std::vector<std::string> epi_head = ls::tokens(m._epi_eff_lines[0].at(0));
    EXPECT_EQ(epi_head,
              (std::vector<std::string>{"QTL_i", "interval_i", "position_i", "range_i", "QTL_j",
                                        "interval_j", "position_j", "range_j", "AA", "SE",
                                        "P-Value", "AD", "SE", "P-Value", "DA", "SE", "P-Value",
                                        "DD", "SE", "P-Value"}));
    ASSERT_EQ(m._epi_eff_lines[0].size(), 3u);
    const char* labels[4] = {"AA", "AD", "DA", "DD"};
    for (long k = 0; k < 2; ++k) {
        const std::vector<std::string> line = ls::tokens(m._epi_eff_lines[0][1 + k]);
        // Eight fields describe the two loci, then effect, SE and P-value for each of four kinds:
        // 8 + 4 * 3 = 20.
        ASSERT_EQ(line.size(), 20u) << "as many fields as the header";
        for (long kind = 0; kind < 4; ++kind) {
            // Skips mean, A and D, then two columns per kind. DA (kind 2) of the second pair is 5
            // + 4 + 1 = 10, the index used for _da[0][1] below.
            const double b = full.b[static_cast<std::size_t>(5 + 2 * kind + k)];
            EXPECT_NEAR(std::stod(line[domepi::label_at(epi_head, labels[kind])]), b, 1e-6)
                << labels[kind] << " of pair " << k;
        }
    }
    // The stored members are not rounded for printing, hence the tighter tolerance than for the
    // table fields.
    EXPECT_NEAR(m._ad[0][0], full.b[7], 1e-8);
    EXPECT_NEAR(m._da[0][1], full.b[10], 1e-8);
    EXPECT_NEAR(m._dd[0][1], full.b[12], 1e-8);
    EXPECT_EQ(m._epi_kept[0], (std::vector<long>{1, 1}));
    // The trait without loci has no tables.
    EXPECT_TRUE(m._QTL_eff_lines[1].empty());
    EXPECT_TRUE(m._epi_eff_lines[1].empty());
    EXPECT_TRUE(m._epi_h2_text[1].empty());
    EXPECT_TRUE(m._epi_het_text[1].empty());
    EXPECT_EQ(m._HMP[1], 0.0);
    EXPECT_EQ(m._HBP[1], 0.0);
}

TEST_F(FullEpi, VarianceAndHeritabilitiesAreSplitInTheOrderOfTheKinds)
{
    g_precision = 4;
    g_SL_QTL = 0.05;
    Fitted f;
    MCIM_DI_B& m = *f.m;
    const std::vector<double>& y = m._Y[0];
    const ls::Columns X = f.design();
    // SSE of the first c columns of the design.
    auto sse = [&](std::size_t c) { return ls::fit(ls::Columns(X.begin(), X.begin() + c), y).sse; };
    // Fits the first c columns plus one more, which gives the gain of a single pair without the
    // other pair of its kind in the model.
    auto with = [&](std::size_t c, const std::vector<double>& extra) {
        ls::Columns Y(X.begin(), X.begin() + c);
        Y.push_back(extra);
        return ls::fit(Y, y).sse;
    };
    const double R0 = sse(1);
    EXPECT_NEAR(m._VA_VP[0], (R0 - sse(3)) / R0, 1e-9);
    EXPECT_NEAR(m._VD_VP[0], (sse(3) - sse(5)) / R0, 1e-9);
    EXPECT_NEAR(m._VI_VP[0], (sse(5) - sse(13)) / R0, 1e-9) << "all four kinds together";
    EXPECT_NEAR(m._VG_VP[0], (R0 - sse(13)) / R0, 1e-9);
    // Leaves out the D columns 3 and 4. The share is therefore fitted afresh and cannot be had by
    // adding the A share to a later sequential one.
    const double sAAA = ls::fit({X[0], X[1], X[2], X[5], X[6]}, y).sse;
    EXPECT_NEAR(m._VA_AA_VP[0], (R0 - sAAA) / R0, 1e-9) << "A and AA only";
    // Each kind's pair heritabilities on top of the kinds before it.
    const std::vector<std::vector<double>>* h2[4] = {&m._aa_h2, &m._ad_h2, &m._da_h2, &m._dd_h2};
    for (std::size_t kind = 0; kind < 4; ++kind) {
        // For DA (kind 2) this is 9: mean, A, D, AA and AD are already in. Each pair is then added
        // alone to that base, so the two shares of a kind need not add up to the gain of both
        // together.
        const std::size_t before = 5 + 2 * kind;
        ASSERT_EQ((*h2[kind])[0].size(), 2u);
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_NEAR((*h2[kind])[0][k], (sse(before) - with(before, X[before + k])) / R0, 1e-9)
                << kind << " " << k;
    }
    // The epistasis heritability table in the header's order.
    const std::vector<std::string> text = domepi::lines(m._epi_h2_text[0]);
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[0], "_epistasis_heritability");
    EXPECT_EQ(ls::tokens(text[1]), (std::vector<std::string>{"QTL_i", "QTL_j", "h^2(aa)", "h^2(ad)",
                                                             "h^2(da)", "h^2(dd)"}));
    const std::vector<std::string> row = ls::tokens(text[3]);
    ASSERT_EQ(row.size(), 6u);
    // Row 3 is the second pair. Loci count chromosome and marker from 0 but names count from 1, so
    // p3 {0, 4} prints as 1-5 and p4 {1, 1} as 2-2.
    EXPECT_EQ(row[0], "1-5");
    EXPECT_EQ(row[1], "2-2");
    for (std::size_t kind = 0; kind < 4; ++kind)
        EXPECT_NEAR(std::stod(row[2 + kind]), (*h2[kind])[0][1], 1e-4) << kind;
}

// Pair heterosis straight from set effects: trait 0 has one pair of the
// loci given (interval, cM from its left marker) with the effects given.
struct PairCase {
    const char* what;
    long itvl1;
    double pos1;
    long itvl2;
    double pos2;
    // Value for g_map_function: distances are checked against haldane() under 0 and against
    // kosambi() under 2.
    long map_function;
    double c;   // the expected 1 - 2r
};

// Recombination fraction from a distance in cM, divided by 100 to get Morgans. Here 1 - 2r is
// exp(-2d/100), so 13 cM gives about 0.771.
double haldane(double d) { return 0.5 * (1.0 - std::exp(-2.0 * d / 100.0)); }
// The same for Kosambi's function: 7 cM gives r of about 0.0695 and 1 - 2r of about 0.861.
double kosambi(double d) { return 0.5 * std::tanh(2.0 * d / 100.0); }

// Overwrites every pair member it touches, so one model can be reused from case to case. With no
// QTL on any trait, the heterosis totals consist of the pair's part alone.
void set_pair(MCIM_DI_B& m, long itvl1, double pos1, long itvl2, double pos2, double aa,
              double aa_P, double dd, double dd_P, long kept)
{
    const std::size_t T = static_cast<std::size_t>(m._trait_num);
    m._QTL_num.assign(T, 0);
    m._QTL_itvl.assign(T, {});
    m._epi_num.assign(T, 0);
    m._epi_num[0] = 1;
    m._epi_itvl.assign(T, {{}, {}});
    m._epi_dst.assign(T, {{}, {}});
    m._epi_itvl[0] = {{itvl1}, {itvl2}};
    m._epi_dst[0] = {{pos1}, {pos2}};
    for (auto* v : {&m._aa, &m._aa_P, &m._ad, &m._ad_P, &m._da, &m._da_P, &m._dd, &m._dd_P})
        v->assign(T, {});
    m._aa[0] = {aa};
    m._aa_P[0] = {aa_P};
    m._dd[0] = {dd};
    m._dd_P[0] = {dd_P};
    // AD is given a clearly significant effect on purpose: the pair heterosis uses AA and DD only,
    // so any leak of AD into it would change the expected values.
    m._ad[0] = {0.3};
    m._ad_P[0] = {0.001};
    m._da[0] = {0.0};
    m._da_P[0] = {1.0};
    m._epi_kept.assign(T, {});
    m._epi_kept[0] = {kept};
}

TEST_F(FullEpi, PairHeterosisUsesTheRecombinationOfTheWholeCentimorganDistance)
{
    g_SL_QTL = 0.05;
    domepi::Popu p(20);
    auto m = domepi::make_model<MCIM_DI_B>(p);
    // Markers every 20 cM; intervals 1-5 on chromosome 1, 7-11 on chromosome 2.
    const PairCase cases[] = {
        {"different chromosomes", 2, 4.0, 8, 11.0, 0, 0.0},
        {"one point", 3, 6.0, 3, 6.0, 0, 1.0},
        {"zero whole-cM distance", 3, 3.2, 3, 3.9, 0, 1.0},
        {"one interval, 3.9 and 16.6 cM", 1, 3.9, 1, 16.6, 0, 1.0 - 2.0 * haldane(13)},
        {"one interval, second locus nearer the left marker (Haldane)", 2, 10.0, 2, 3.0, 0,
         1.0 - 2.0 * haldane(7)},
        {"one interval, second locus nearer the left marker (Kosambi)", 2, 10.0, 2, 3.0, 2,
         1.0 - 2.0 * kosambi(7)},
        {"first locus after the second", 3, 5.5, 1, 12.2, 0, 1.0 - 2.0 * haldane(33)},
        {"neighbouring intervals", 1, 15.5, 2, 2.7, 2, 1.0 - 2.0 * kosambi(7)},
        {"far apart on one chromosome", 7, 0.0, 11, 19.0, 0, 1.0 - 2.0 * haldane(99)},
    };
    for (const PairCase& c : cases) {
        // The map function is a global, not an argument of PairC or CalcuFixHR, so it has to be
        // set before either is called.
        g_map_function = c.map_function;
        set_pair(*m, c.itvl1, c.pos1, c.itvl2, c.pos2, 0.8, 0.01, -0.6, 0.02, 1);
        EXPECT_NEAR(DomEpi::PairC(*m, 0, 0), c.c, 1e-12) << c.what;
        m->CalcuFixHR(0);
        ASSERT_EQ(m->_Hr_qq[0].size(), 1u);
        // With aa = 0.8 and dd = -0.6 the value runs from -0.8 - 0.15 = -0.95 for unlinked loci (c
        // = 0) to -0.4 - 0.3 = -0.7 for loci at one point (c = 1).
        EXPECT_NEAR(m->_Hr_qq[0][0], (c.c / 2 - 1) * 0.8 + (1 + c.c * c.c) * -0.6 / 4, 1e-12)
            << c.what;
    }
    g_map_function = 0;
    // The two named cases of the formula.
    set_pair(*m, 2, 4.0, 8, 11.0, 0.8, 0.01, -0.6, 0.02, 1);
    m->CalcuFixHR(0);
    EXPECT_NEAR(m->_Hr_qq[0][0], -0.8 + -0.6 / 4, 1e-12) << "c = 0: -aa + dd/4";
    set_pair(*m, 3, 6.0, 3, 6.0, 0.8, 0.01, -0.6, 0.02, 1);
    m->CalcuFixHR(0);
    EXPECT_NEAR(m->_Hr_qq[0][0], -0.8 / 2 + -0.6 / 2, 1e-12) << "c = 1: -aa/2 + dd/2";

    // Each position is cut to whole cM before subtracting: 16 - 3 = 13, whereas cutting the
    // difference 12.7 would give 12.
    EXPECT_EQ(DomEpi::PairDistance(*m->_data, 1, 3.9, 1, 16.6), 13);
    EXPECT_EQ(DomEpi::PairDistance(*m->_data, 2, 10.0, 2, 3.0), 7);
    // The order of the loci does not matter, the distance is never negative: 40 + 5 for interval 3
    // less 12 for interval 1 is 33.
    EXPECT_EQ(DomEpi::PairDistance(*m->_data, 3, 5.5, 1, 12.2), 33);
}

TEST_F(FullEpi, OnlySignificantEffectsOfKeptPairsCount)
{
    g_SL_QTL = 0.05;
    domepi::Popu p(20);
    auto m = domepi::make_model<MCIM_DI_B>(p);
    // Different chromosomes: Hr(qq) = -aa + dd/4.
    struct Case {
        double aa_P, dd_P;
        long kept;
        double hr;
        const char* what;
    } cases[] = {
        {0.01, 0.01, 1, -0.8 + 0.1, "both significant"},
        {0.2, 0.01, 1, 0.1, "aa not significant"},
        {0.01, 0.2, 1, -0.8, "dd not significant"},
        {0.05, 0.05, 1, -0.8 + 0.1, "P values at the level keep their effects"},
        {0.01, 0.01, 0, 0.0, "a pair without a kept line"},
    };
    for (const Case& c : cases) {
        set_pair(*m, 2, 4.0, 8, 11.0, 0.8, c.aa_P, 0.4, c.dd_P, c.kept);
        // Unlike the CalcuFixHR calls above, this also fills the trait totals checked below. With
        // aa = 0.8 and dd = 0.4 the parts are -0.8 and 0.4 / 4 = 0.1.
        m->CalcuHR(0);
        EXPECT_NEAR(m->_Hr_qq[0][0], c.hr, 1e-12) << c.what;
        EXPECT_NEAR(m->_epi_Hr[0], c.hr, 1e-12) << c.what;
        EXPECT_NEAR(m->_HMP[0], c.hr, 1e-12) << c.what << ": no QTL, the pair's part alone";
        EXPECT_NEAR(m->_HBP[0], c.hr, 1e-12) << c.what;
    }
}

TEST_F(FullEpi, EpistasisHeterosisTableListsKeptPairsWithDashesForNoAAOrDD)
{
    g_SL_QTL = 0.05;
    g_precision = 4;
    domepi::Popu p(20);
    auto m = domepi::make_model<MCIM_DI_B>(p);
    // Kept for its AD effect only: both AA and DD are above the level.
    set_pair(*m, 2, 4.0, 8, 11.0, 0.8, 0.3, 0.4, 0.6, 1);
    // CalcuHR must come before OutputHR, which takes no trait and writes the text from the values
    // stored here.
    m->CalcuHR(0);
    EXPECT_EQ(m->_Hr_qq[0][0], 0.0);
    m->OutputHR(4, 15);
    std::vector<std::string> text = domepi::lines(m->_epi_het_text[0]);
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], "_epistasis_heterosis");
    EXPECT_EQ(ls::tokens(text[1]), (std::vector<std::string>{"QTL_i", "QTL_j", "Hr(qq)"}));
    // Dashes tell a pair with neither AA nor DD significant from one whose value was computed.
    // Interval 8 is named 2-2 because chromosome 2 starts at interval 7.
    EXPECT_EQ(ls::tokens(text[2]), (std::vector<std::string>{"1-2", "2-2", "---"}));

    // A significant DD alone gives a value.
    set_pair(*m, 2, 4.0, 8, 11.0, 0.8, 0.3, 0.4, 0.01, 1);
    m->CalcuHR(0);
    m->OutputHR(4, 15);
    text = domepi::lines(m->_epi_het_text[0]);
    ASSERT_EQ(text.size(), 3u);
    // AA with P = 0.3 is dropped and DD gives 0.4 / 4, so one significant effect of the two is
    // enough for a number.
    EXPECT_EQ(ls::tokens(text[2]), (std::vector<std::string>{"1-2", "2-2", "0.1000"}));

    // A pair whose line was not kept has no row; a trait without pairs no text.
    set_pair(*m, 2, 4.0, 8, 11.0, 0.8, 0.01, 0.4, 0.01, 0);
    m->CalcuHR(0);
    m->OutputHR(4, 15);
    // Title and header remain even when no pair of the trait was kept.
    EXPECT_EQ(domepi::lines(m->_epi_het_text[0]).size(), 2u);
    EXPECT_TRUE(m->_epi_het_text[1].empty());
}

TEST_F(FullEpi, ResultFileAddsThePairsToTheHeterosisAndListsThem)
{
    g_precision = 4;
    g_SL_QTL = 0.05;
    Fitted f;
    MCIM_DI_B& m = *f.m;
    // The totals: the QTL parts plus the pairs' part.
    double qtl = 0.0, qtl_bp = 0.0, pairs = 0.0;
    for (double v : m._HMP_q[0]) qtl += v;
    for (double v : m._HBP_q[0]) qtl_bp += v;
    for (double v : m._Hr_qq[0]) pairs += v;
    // Without this, the two sums below would hold even if the pairs were left out of the totals.
    EXPECT_NE(pairs, 0.0);
    EXPECT_NEAR(m._HMP[0], qtl + pairs, 1e-12);
    EXPECT_NEAR(m._HBP[0], qtl_bp + pairs, 1e-12);
    // Both pairs lie on different chromosomes: -aa + dd/4 of each.
    for (long k = 0; k < 2; ++k)
        EXPECT_NEAR(m._Hr_qq[0][k], -m._aa[0][k] + m._dd[0][k] / 4, 1e-12) << k;

    const std::string file = domepi::written(m);
    std::size_t at = 0;
    for (const char* block : {"_heterosis\n", "_QTL_effect", "_QTL_heritability",
                              "_QTL_heterosis", "_epistasis_effect", "_epistasis_heritability",
                              "_epistasis_heterosis", "_trait 2 "}) {
        // Searching on from the previous hit checks the order as well as the presence. Ending with
        // trait 2 places all the earlier blocks within trait 1.
        const std::size_t next = file.find(block, at);
        ASSERT_NE(next, std::string::npos) << block;
        at = next;
    }
    // The names of the QTL and epistasis heterosis blocks contain this text too; the first hit is
    // the general block because it is written before them.
    const std::size_t het = file.find("_heterosis\n");
    const std::vector<std::string> rows = domepi::lines(file.substr(het));
    EXPECT_EQ(ls::tokens(rows[1]), (std::vector<std::string>{"Hr", "general"}));
    EXPECT_EQ(ls::tokens(rows[2]).at(1), ResultText::Fixed(m._HMP[0], 4));
    // The value is the third token in this row but the second in the row above, so the two rows
    // cannot be read with the same index.
    EXPECT_EQ(ls::tokens(rows[3]).at(2), ResultText::Fixed(m._HBP[0], 4));
}

}  // namespace

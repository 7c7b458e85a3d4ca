// The numbers of the marker F test of heterosis: the scans' F values against
// independent least-squares fits and against the fitting-constants objects
// the test is specified with, the permutation minima, the full model's
// read-back of effects, and the pair-selection routines, on a simulated F2
// with known effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "heterosis/HetFixture.h"
#include "heterosis/MkHetF_Test.h"
#include "mapping/LeastSquares.h"
#include "mixed_model/Hend3_Permu.h"
#include "mixed_model/Hend3_ST.h"

namespace {

using PairList = MkHetF_Test::PairList;

// Three chromosomes of five markers 20 cM apart (serial 1-5, 6-10, 11-15).
// Trait "y": marker 3 with a = 0.8, d = 1.2; a dominance-by-dominance pair
// (markers 6, 13) with dd = 4; an additive-by-additive pair (markers 8, 15)
// with aa = 1.5; residual SD 1; 200 individuals, 2% of the codes missing.
// Trait "z": 2 y + 7 with one value missing.
const hetfix::Map kMap = {{0, 20, 20, 20, 20}, {0, 20, 20, 20, 20}, {0, 20, 20, 20, 20}};
constexpr long kN = 200;

class Simulated : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const auto g = hetfix::simulate_F2(kMap, kN, 31);
        std::mt19937_64 rng(5);
        std::normal_distribution<double> N(0.0, 1.0);
        std::uniform_real_distribution<double> U(0.0, 1.0);
        std::vector<double> y, z;
        using hetfix::xa;
        using hetfix::xd;
        for (const auto& r : g) {
            y.push_back(10.0 + 0.8 * xa(r[2]) + 1.2 * xd(r[2]) + 4.0 * xd(r[5]) * xd(r[12]) +
                        1.5 * xa(r[7]) * xa(r[14]) + N(rng));
            z.push_back(2.0 * y.back() + 7.0);
        }
        z[17] = std::nan("");
        auto codes = hetfix::codes_of(g);
        for (auto& s : codes)
            for (char& c : s)
                if (U(rng) < 0.02) c = '.';
        popu_ = hetfix::load(kMap, "F2", codes, {"y", "z"}, {y, z}).release();
    }
    static void TearDownTestSuite()
    {
        delete popu_;
        popu_ = nullptr;
    }
    void SetUp() override
    {
        g_SL_mk = 0.05;
        g_flt_wnd = 10.0;
        g_test_wnd = 10.0;
        g_drop_off = 10;
        g_GibbsSmplSize = 1000;
    }

    // The design columns of trait t as the test holds them.
    static ls::Columns with(const MkHetF_Test& T, long t, ls::Columns X,
                            const std::vector<long>& markers)
    {
        for (long b : markers) {
            X.push_back(T._X_A[t][b]);
            X.push_back(T._X_D[t][b]);
        }
        return X;
    }
    static std::vector<double> product(const std::vector<double>& a, const std::vector<double>& b)
    {
        std::vector<double> c(a.size());
        for (std::size_t i = 0; i < a.size(); ++i) c[i] = a[i] * b[i];
        return c;
    }
    // The cofactors of marker j: those of the first scan outside its test window.
    static std::vector<long> cofactors(const MkHetF_Test& T, long t, long j)
    {
        std::vector<long> c;
        for (long b : T._mk_1[t])
            if (b < T._test_wnd[j][0] || b > T._test_wnd[j][1]) c.push_back(b);
        return c;
    }

    SettingsSnapshot settings;
    static data* popu_;
};

data* Simulated::popu_ = nullptr;

void expect_rel(double got, double want, double tol, const std::string& what)
{
    EXPECT_LE(std::fabs(got - want), tol * std::max(1.0, std::fabs(want)))
        << what << ": " << got << " against " << want;
}

TEST_F(Simulated, FindsThePlantedMarkerAndPairs)
{
    MkHetF_Test T(popu_);
    T.Implement(0);
    for (long t = 0; t < 2; ++t) {
        EXPECT_EQ(T._mk_2[t], (std::vector<long>{2})) << "trait " << t;
        EXPECT_EQ(T._pair[t][0], (std::vector<long>{5, 7})) << "trait " << t;
        EXPECT_EQ(T._pair[t][1], (std::vector<long>{12, 14})) << "trait " << t;
    }
    // The dominance and the two epistatic effects, with the trait scale.
    EXPECT_NEAR(T._D[0][0], 1.2, 0.35);
    EXPECT_NEAR(T._DD[0][0], 4.0, 1.0);
    EXPECT_NEAR(T._AA[0][1], 1.5, 0.35);
    EXPECT_NEAR(T._D[1][0], 2.4, 0.7);
    EXPECT_LT(T._DD_p[0][0], 1e-6);
    EXPECT_LT(T._AA_p[0][1], 1e-6);
}

// Without permutations every F is a partial F of nested least-squares fits.
TEST_F(Simulated, FValuesAreLeastSquaresReductions)
{
    MkHetF_Test T(popu_);
    T.Implement(0);
    for (long t = 0; t < 2; ++t) {
        const std::vector<double>& y = T._y[t];
        const std::size_t n = y.size();
        EXPECT_EQ(n, t == 0 ? 200u : 199u);
        const ls::Columns mean{ls::ones(n)};
        for (long j = 0; j < T._mk_num; ++j) {
            const ls::Fit r1 = ls::fit(mean, y), f1 = ls::fit(with(T, t, mean, {j}), y);
            expect_rel(T._F_1[t][j], ls::partial_F(r1, f1, n), 1e-7, "first scan");
            const ls::Columns bg = with(T, t, mean, cofactors(T, t, j));
            const ls::Fit r2 = ls::fit(bg, y), f2 = ls::fit(with(T, t, bg, {j}), y);
            expect_rel(T._F_2[t][j], ls::partial_F(r2, f2, n), 1e-7, "conditional scan");
        }
        const ls::Columns bg = with(T, t, mean, T._mk_2[t]);
        const ls::Fit r = ls::fit(bg, y);
        for (long j = 0; j < T._mk_num; ++j)
            for (long k = j + 1; k < T._mk_num; ++k) {
                ls::Columns full = bg;
                full.push_back(product(T._X_A[t][j], T._X_A[t][k]));
                full.push_back(product(T._X_D[t][j], T._X_D[t][k]));
                expect_rel(T._F_pair[t][j][k], ls::partial_F(r, ls::fit(full, y), n), 1e-7,
                           "pair " + std::to_string(j) + "," + std::to_string(k));
                EXPECT_EQ(T._log_p_pair[t][j][k], -std::log10(T._p_pair[t][j][k]));
            }
    }
}

// The scans give the values of the fitting-constants objects they stand
// for: one ANOVA per marker with its cofactors (bit for bit), one per trait
// for the pairs.
TEST_F(Simulated, ScansEqualTheFittingConstantsObjects)
{
    MkHetF_Test T(popu_);
    T.Implement(0);
    for (long t = 0; t < 2; ++t) {
        for (long j = 0; j < T._mk_num; ++j) {
            std::unique_ptr<Hend3_ST> a(T.InitHend3(t, 0));
            a->PrepareF_Test();
            double F = 0.0;
            EXPECT_EQ(a->F_Test(T._Q[t][j], F, true), T._p_1[t][j]);
            EXPECT_EQ(F, T._F_1[t][j]);
            a.reset(T.InitHend3(t, 0));
            T.CoFactor(t, a.get(), j);
            a->PrepareF_Test();
            EXPECT_EQ(a->F_Test(T._Q[t][j], F, true), T._p_2[t][j]);
            EXPECT_EQ(F, T._F_2[t][j]);
        }
        std::unique_ptr<Hend3_ST> a(T.InitHend3(t, 0));
        for (long b : T._mk_2[t]) a->PushBackX(T._Q[t][b]);
        a->PrepareF_Test();
        // The pair scan takes the Schur-complement road of the scan's F test
        // where the design's rank is certain, as the mapping engine's pair
        // tests do: the same values to the exact fit's rounding.
        Matrix Q;
        for (long j = 0; j < T._mk_num; ++j)
            for (long k = j + 1; k < T._mk_num; ++k) {
                T.MkCoeffMat_QQ(t, j, k, Q);
                double F = 0.0;
                const double P = a->F_Test(Q, F, true);
                expect_rel(T._F_pair[t][j][k], F, 1e-7, "pair F");
                EXPECT_LE(std::fabs(T._p_pair[t][j][k] - P), 1e-7 * P) << j << "," << k;
            }
        // q-values are those of the sorted P values.
        ASSERT_EQ(T._mk_q[t].size(), 1u);
        EXPECT_GE(T._mk_q[t][0], 0.0);
        EXPECT_LE(T._mk_q[t][0], T._crit_p_FDR[t] * T._mk_num);
    }
}

// With permutations: the observed F of a marker (or a pair) is its block
// alone against the residual of the trait on the background; the smallest
// permuted P of every permutation is the running minimum over all markers
// (pairs) of the permutation object's P values.
TEST_F(Simulated, PermutationScansEqualThePermutationObjects)
{
    const long N = 30;
    MkHetF_Test T(popu_);
    T.Implement(N);
    for (long t = 0; t < 2; ++t) {
        std::vector<double> min_p(N, 1.0), min_p_pair(N, 1.0);
        std::vector<double> F, P;
        for (long j = 0; j < T._mk_num; ++j) {
            std::unique_ptr<Hend3_ST> a(T.InitHend3(t, N));
            T.CoFactor(t, a.get(), j);
            a->PrepareF_Test(T._permu_seq[t]);
            a->F_Test(T._Q[t][j], F, P);
            EXPECT_EQ(F[0], T._F_2[t][j]);
            EXPECT_EQ(P[0], T._p_2[t][j]);
            for (long i = 0; i < N; ++i) min_p[i] = std::min(min_p[i], P[i + 1]);
        }
        std::unique_ptr<Hend3_ST> a(T.InitHend3(t, N));
        for (long b : T._mk_2[t]) a->PushBackX(T._Q[t][b]);
        a->PrepareF_Test(T._permu_seq[t]);
        Matrix Q;
        for (long j = 0; j < T._mk_num; ++j)
            for (long k = j + 1; k < T._mk_num; ++k) {
                T.MkCoeffMat_QQ(t, j, k, Q);
                a->F_Test(Q, F, P);
                EXPECT_EQ(F[0], T._F_pair[t][j][k]);
                EXPECT_EQ(P[0], T._p_pair[t][j][k]);
                for (long i = 0; i < N; ++i) min_p_pair[i] = std::min(min_p_pair[i], P[i + 1]);
            }
        for (long i = 0; i < N; ++i) {
            EXPECT_DOUBLE_EQ(T._permu_min_p[t][i], min_p[i]);
            EXPECT_DOUBLE_EQ(T._permu_min_p_pair[t][i], min_p_pair[i]);
        }
        // 30 permutations at 0.05: the mean of the smallest and the next.
        std::sort(min_p.begin(), min_p.end());
        EXPECT_DOUBLE_EQ(T._crit_p_permu[t], (min_p[0] + min_p[1]) / 2);
        EXPECT_TRUE(T._mk_q[t].empty() || T._mk_q[t] == std::vector<double>(T._mk_q[t].size()));
    }

    // The observed F of a marker against least squares: the residual of y on
    // mean and cofactors, then the block alone without intercept.
    const long t = 0, j = 9;
    const std::vector<double>& y = T._y[t];
    const std::size_t n = y.size();
    const ls::Columns bg = with(T, t, {ls::ones(n)}, cofactors(T, t, j));
    const ls::Fit fb = ls::fit(bg, y);
    std::vector<double> r = y;
    for (std::size_t c = 0; c < bg.size(); ++c)
        for (std::size_t i = 0; i < n; ++i) r[i] -= fb.b[c] * bg[c][i];
    double rr = 0.0;
    for (double v : r) rr += v * v;
    ls::Fit none;
    none.sse = rr;
    none.rank = 0;
    expect_rel(T._F_2[t][j], ls::partial_F(none, ls::fit(with(T, t, {}, {j}), r), n), 1e-7,
               "permutation-mode F");
}

// The full model reads every effect back from its own column: with the
// jackknife the estimates are those of the fit on all data, the least
// squares coefficients of the same design.
TEST_F(Simulated, FullModelReadsEachEffectFromItsColumn)
{
    MkHetF_Test T(popu_);
    T.Init(0);
    T._mk_2 = {{2, 9}, {2, 9}};
    T._pair = {PairList{{5, 7}, {12, 14}}, PairList{{5, 7}, {12, 14}}};
    g_GibbsSmplSize = 0;
    T.FullMdl();
    for (long t = 0; t < 2; ++t) {
        const std::size_t n = T._y[t].size();
        ls::Columns X{ls::ones(n), T._X_A[t][2], T._X_A[t][9], T._X_D[t][2], T._X_D[t][9],
                      product(T._X_A[t][5], T._X_A[t][12]), product(T._X_A[t][7], T._X_A[t][14]),
                      product(T._X_D[t][5], T._X_D[t][12]), product(T._X_D[t][7], T._X_D[t][14])};
        const ls::Fit f = ls::fit(X, T._y[t]);
        const std::vector<double> got = {T._miu[t],  T._A[t][0],  T._A[t][1],
                                         T._D[t][0],  T._D[t][1],  T._AA[t][0],
                                         T._AA[t][1], T._DD[t][0], T._DD[t][1]};
        for (std::size_t c = 0; c < X.size(); ++c)
            expect_rel(got[c], f.b[c], 1e-8, "column " + std::to_string(c));
    }
    // The planted values, roughly, and the P values of effects without one.
    EXPECT_NEAR(T._A[0][0], 0.8, 0.3);
    EXPECT_NEAR(T._DD[0][0], 4.0, 1.0);
    EXPECT_NEAR(T._AA[0][1], 1.5, 0.4);
    EXPECT_GT(T._DD_p[0][1], 0.01);

    // Gibbs sampling estimates the same effects.
    std::vector<std::vector<double>> jk = T._DD;
    g_GibbsSmplSize = 1000;
    T.FullMdl();
    EXPECT_NEAR(T._DD[0][0], jk[0][0], 0.1);
    EXPECT_NEAR(T._AA[0][1], 1.5, 0.4);
}

TEST_F(Simulated, PairSelectionRoutines)
{
    MkHetF_Test T(popu_);
    T.Implement(0);
    const PairList two{{5, 7}, {12, 14}};   // the dominance-by-dominance and additive-by-additive pairs
    std::vector<long> mk;
    PairList pr;

    // Markers without main effects, both pairs by their [AA, DD] blocks.
    T.SlctMk_Q2QQ(0, two, mk, pr);
    EXPECT_TRUE(mk.empty());
    EXPECT_EQ(pr, two);
    // The additive-by-additive stage takes (8, 15); the last, dominance-by-
    // dominance, stage only (6, 13).
    T.SlctMk_A2DD(0, two, mk, pr);
    EXPECT_TRUE(mk.empty());
    EXPECT_EQ(pr, (PairList{{5}, {12}}));
    // Additive side in the background, the dominance side marker by marker
    // from the last: marker 13 brings its pair (6, 13).
    T.SlctMkMdl_StepWise_D(0, two, mk, pr);
    EXPECT_EQ(mk, (std::vector<long>{12}));
    EXPECT_EQ(pr, (PairList{{5}, {12}}));
    // Scored by the pairs' -log10 P: the top marker (13, tie with 6 broken
    // by the larger index) without a test, then 6 with the pair (6, 13),
    // then 15 with (8, 15); 8 alone has no effect.
    T._log_p_pair[0][5][12] = 9.7;
    T._log_p_pair[0][7][14] = 3.2;
    T.SlctMkMdl_StepWise_Q(0, two, mk, pr);
    EXPECT_EQ(mk, (std::vector<long>{12, 5, 14}));
    EXPECT_EQ(pr, two);

    // Scores take the integer part at every pair: two pairs of 0.9 score 0,
    // one pair of 1.0 scores 1; an infinite -log10 P scores highest.
    const PairList three{{5, 5, 7}, {12, 14, 9}};
    T._log_p_pair[0][5][12] = 0.9;
    T._log_p_pair[0][5][14] = 0.9;
    T._log_p_pair[0][7][9] = 1.0;
    T.SlctMkMdl_StepWise_Q(0, three, mk, pr);
    ASSERT_FALSE(mk.empty());
    EXPECT_EQ(mk[0], 9);
    T._log_p_pair[0][5][12] = std::numeric_limits<double>::infinity();
    T.SlctMkMdl_StepWise_Q(0, three, mk, pr);
    ASSERT_FALSE(mk.empty());
    EXPECT_EQ(mk[0], 12);

    // SlctModel: the markers of the second routine, the pairs of the first.
    T.SlctModel();
    for (long t = 0; t < 2; ++t) {
        T.SlctMk_Q2QQ(t, T._pair[t], mk, pr);
        EXPECT_EQ(T._mdl_pair[t], pr);
        PairList unused;
        T.SlctMk_A2DD(t, pr, mk, unused);
        EXPECT_EQ(T._mdl_mk[t], mk);
    }

    // No pairs: empty outputs.
    for (auto routine : {&MkHetF_Test::SlctMk_Q2QQ, &MkHetF_Test::SlctMk_A2DD,
                         &MkHetF_Test::SlctMkMdl_StepWise_Q, &MkHetF_Test::SlctMkMdl_StepWise_D}) {
        mk = {1};
        pr = {{1}, {3}};
        (T.*routine)(0, PairList(2), mk, pr);
        EXPECT_TRUE(mk.empty());
        EXPECT_EQ(pr, PairList(2));
    }
}

TEST_F(Simulated, UnusedBlocksAndCofactorsOfPairs)
{
    MkHetF_Test T(popu_);
    T.Init(0);
    Matrix A2, D2;
    T.MkCoeffMat_A_2(0, 1, 4, A2);
    T.MkCoeffMat_D_2(0, 1, 4, D2);
    ASSERT_EQ(A2.size(), 3u);
    ASSERT_EQ(D2.size(), 3u);
    EXPECT_EQ(A2[0], T._X_A[0][1]);
    EXPECT_EQ(A2[1], T._X_A[0][4]);
    EXPECT_EQ(A2[2], product(T._X_A[0][1], T._X_A[0][4]));
    EXPECT_EQ(D2[2], product(T._X_D[0][1], T._X_D[0][4]));
    T._mk_2 = {{1, 4, 9}, {}};
    std::unique_ptr<Hend3_ST> a(T.InitHend3(0, 0));
    T.CoFactor_2(0, a.get(), 4, 7);
    EXPECT_EQ(a->ColNum(), 1 + 4);   // the mean, markers 2 and 10
}

// Two environments: a fixed block of the F tests (next to the mean, so the
// background is rank-deficient), a random component of the full model.
TEST(TwoEnvironments, EnvironmentsAreAFixedBlockOfTheTests)
{
    SettingsSnapshot settings;
    g_GibbsSmplSize = 1000;
    const hetfix::Map map = {{0, 15, 15, 15}, {0, 15, 15}};
    const long n = 80;
    const auto g = hetfix::simulate_F2(map, n, 77);
    std::mt19937_64 rng(3);
    std::normal_distribution<double> N(0.0, 1.0);
    std::vector<double> y;
    for (long e = 0; e < 2; ++e)
        for (const auto& r : g)
            y.push_back(5.0 + 3.0 * e + 1.5 * hetfix::xd(r[1]) + 3.0 * hetfix::xd(r[0]) * hetfix::xd(r[5]) + N(rng));
    std::unique_ptr<data> popu = hetfix::load(map, "F2", hetfix::codes_of(g), {"y"}, {y}, "env", 2);
    MkHetF_Test T(popu.get());
    T.Implement(0);
    ASSERT_EQ(T._env_num, 2);
    ASSERT_EQ(T._U[0].size(), 2u);
    const std::size_t obs = T._y[0].size();
    ASSERT_EQ(obs, 160u);
    const ls::Columns base{ls::ones(obs), T._U[0][0], T._U[0][1]};
    auto add = [&](ls::Columns X, const std::vector<long>& mk) {
        for (long b : mk) {
            X.push_back(T._X_A[0][b]);
            X.push_back(T._X_D[0][b]);
        }
        return X;
    };
    for (long j = 0; j < T._mk_num; ++j) {
        const ls::Fit r = ls::fit(base, T._y[0]), f = ls::fit(add(base, {j}), T._y[0]);
        expect_rel(T._F_1[0][j], ls::partial_F(r, f, obs), 1e-7, "first scan");
    }
    const ls::Columns bg = add(base, T._mk_2[0]);
    const ls::Fit r = ls::fit(bg, T._y[0]);
    for (long j = 0; j < T._mk_num; ++j)
        for (long k = j + 1; k < T._mk_num; ++k) {
            ls::Columns full = bg;
            std::vector<double> aa(obs), dd(obs);
            for (std::size_t i = 0; i < obs; ++i) {
                aa[i] = T._X_A[0][j][i] * T._X_A[0][k][i];
                dd[i] = T._X_D[0][j][i] * T._X_D[0][k][i];
            }
            full.push_back(aa);
            full.push_back(dd);
            expect_rel(T._F_pair[0][j][k], ls::partial_F(r, ls::fit(full, T._y[0]), obs), 1e-7,
                       "pair");
        }
    ASSERT_FALSE(T._mk_2[0].empty());
    EXPECT_EQ(T._mk_2[0][0], 1) << "P " << T._p_2[0][6];
    EXPECT_EQ(T._pair[0], (PairList{{0}, {5}}));
    EXPECT_NEAR(T._DD[0][0], 3.0, 1.0);
    EXPECT_NEAR(T._miu[0], 6.5, 0.5);   // the mean over both environments
}

}  // namespace

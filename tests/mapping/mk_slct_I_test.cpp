#include "mapping/mk_slct_I.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "EpiFixture.h"
#include "LeastSquares.h"
#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StatFunc.h"
#include "mapping/ScanFTest.h"
#include "mapping/mk_slct_DIE_A.h"
#include "mapping/mk_slct_DIE_B.h"
#include "mapping/mk_slct_DI_A.h"
#include "mapping/mk_slct_DI_B.h"
#include "mapping/mk_slct_IE.h"
#include "population/data.h"

namespace {

// Keeps the settings a test changes and puts them back afterwards.
class PairSelector : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

simpopu::Cross cross(std::vector<std::vector<double>> map, long n,
                   simpopu::Kind kind = simpopu::Kind::DH)
{
    simpopu::Cross s;
    s.kind = kind;
    s.itvl = std::move(map);
    s.n = n;
    return s;
}

std::vector<double> times(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> c(a.size());
    for (std::size_t j = 0; j < a.size(); ++j) c[j] = a[j] * b[j];
    return c;
}

// Each column times every environment column, environments inner.
Matrix crossed(const Matrix& cols, const Matrix& U)
{
    Matrix out;
    for (const auto& c : cols)
        for (const auto& u : U) out.push_back(times(c, u));
    return out;
}

// ------------------------------------------------------------ pair designs

TEST_F(PairSelector, PairDesignsOfTheVariants)
{
    // Chromosome 1: markers 1-4 (intervals 1-3); chromosome 2: markers 5-7
    // (intervals 5, 6).  The pair (2, 5) has the left markers 2 and 5 (columns
    // 1 and 4) and the right markers 3 and 6 (columns 2 and 5).
    simpopu::Cross s = cross({{10, 10, 10}, {10, 10}}, 20, simpopu::Kind::F2);
    s.envs = 2;
    simpopu::Files f;
    simpopu::write(s, f);
    auto load = [&]() { return simpopu::load_files(s.kind, f); };

    std::unique_ptr<mk_slct_DIE_B> full(new mk_slct_DIE_B(load()));
    full->init(0);
    const Matrix& A = full->_X_mk_A[0];
    const Matrix& D = full->_X_mk_D[0];
    const Matrix& U = full->_U[0];
    ASSERT_EQ(U.size(), 2u);
    const Matrix aa = {times(A[1], A[4]), times(A[2], A[5])};
    const Matrix all8 = {times(A[1], A[4]), times(A[1], D[4]), times(D[1], A[4]), times(D[1], D[4]),
                         times(A[2], A[5]), times(A[2], D[5]), times(D[2], A[5]), times(D[2], D[5])};

    struct Case {
        const char* name;
        std::unique_ptr<mk_slct_I> sel;
        Matrix expect;
    };
    std::vector<Case> cases;
    cases.push_back({"mk_slct_I", std::unique_ptr<mk_slct_I>(new mk_slct_I(load())), aa});
    cases.push_back({"mk_slct_IE", std::unique_ptr<mk_slct_I>(new mk_slct_IE(load())), crossed(aa, U)});
    cases.push_back({"mk_slct_DI_A", std::unique_ptr<mk_slct_I>(new mk_slct_DI_A(load())), aa});
    cases.push_back({"mk_slct_DI_B", std::unique_ptr<mk_slct_I>(new mk_slct_DI_B(load())), all8});
    cases.push_back({"mk_slct_DIE_A", std::unique_ptr<mk_slct_I>(new mk_slct_DIE_A(load())),
                     crossed(aa, U)});
    cases.push_back({"mk_slct_DIE_B", std::unique_ptr<mk_slct_I>(new mk_slct_DIE_B(load())),
                     crossed(all8, U)});
    Matrix M;
    for (Case& c : cases) {
        c.sel->init(0);
        c.sel->ItvlPairCoeffMat(0, 2, 5, M);
        EXPECT_EQ(M, c.expect) << c.name;
    }
    // The single-interval designs stay those of the other parent.
    cases[4].sel->ItvlCoeffMat(0, 2, M);
    EXPECT_EQ(M, crossed({A[1], A[2], D[1], D[2]}, U));
    cases[3].sel->ItvlCoeffMat(0, 2, M);
    EXPECT_EQ(M, (Matrix{A[1], A[2], D[1], D[2]}));
    cases[1].sel->ItvlCoeffMat(0, 2, M);
    EXPECT_EQ(M, crossed({A[1], A[2]}, U));

    EXPECT_THROW(cases[0].sel->ItvlPairCoeffMat(0, 2, 4, M), std::string);   // 4 ends chromosome 1
}

// ------------------------------------------------------------ pair tests

// A DH population of 60 lines on two chromosomes with an additive QTL (the
// interval selection finds cofactors) and a planted AA pair.
struct PlantedDH {
    simpopu::Files f;
    simpopu::Cross s = cross({{10, 10, 10, 10, 10}, {10, 10, 10, 10, 10}}, 60);
    data* load()
    {
        s.qtl = {{0, 15.0, 1.0, 0.0}};
        s.seed = 77;
        return epifix::load(s, {{0, 1, 1, 3, 1.0}}, f);
    }
};

TEST_F(PairSelector, PairFIsTheFOfAddingTheTwoMarkerProducts)
{
    PlantedDH pop;
    std::unique_ptr<mk_slct_I> sel(new mk_slct_I(pop.load()));
    sel->ScltMkItvl(0);
    ASSERT_FALSE(sel->_slct_itvl[0].empty());
    sel->plot_itvl_pair();

    const std::vector<double>& y = sel->_Y[0];
    const std::size_t n = y.size();
    ls::Columns B = {ls::ones(n)};
    for (const Matrix& m : sel->_slct_itvl_mat[0]) B.insert(B.end(), m.begin(), m.end());
    const ls::Fit base = ls::fit(B, y);
    const long I = sel->_itvl_num;
    ASSERT_EQ(I, 10);
    ASSERT_EQ(sel->_P_pair[0].size(), static_cast<std::size_t>(I * (I - 1) / 2));
    const Matrix& A = sel->_X_mk_A[0];
    std::size_t at = 0;
    for (long i = 0; i < I; ++i)
        for (long k = 0; k < I; ++k) {
            const double F = sel->_F_pair[0][i][k];
            if (k <= i) {
                EXPECT_EQ(F, 0.0);
                continue;
            }
            const long s1 = sel->_itvl[i], s2 = sel->_itvl[k];
            ls::Columns X = B;
            X.push_back(times(A[s1 - 1], A[s2 - 1]));
            X.push_back(times(A[s1], A[s2]));
            const ls::Fit full = ls::fit(X, y);
            const double expect = ls::partial_F(base, full, n);
            // The normal equations square the condition of the design: agreement
            // to about 1e-8 of the value is what double precision gives.
            EXPECT_NEAR(F, expect, 1e-6 * std::max(1.0, expect)) << s1 << "," << s2;
            // The P values follow the test order.
            EXPECT_NEAR(sel->_P_pair[0][at++],
                        StatFunc::F_prob(sel->_df1_pair[0], sel->_df2_pair[0], F), 1e-12);
        }
    EXPECT_EQ(sel->_df1_pair[0], 2.0);
    EXPECT_EQ(sel->_df2_pair[0], static_cast<double>(n) - static_cast<double>(base.rank) - 2.0);
    // The planted pair (markers 2 and 10: the right markers of intervals 1
    // and 9, the left markers of intervals 2 and 10) has the largest F.
    double best = 0;
    long bi = 0, bk = 0;
    for (long i = 0; i < I; ++i)
        for (long k = i + 1; k < I; ++k)
            if (sel->_F_pair[0][i][k] > best) {
                best = sel->_F_pair[0][i][k];
                bi = sel->_itvl[i];
                bk = sel->_itvl[k];
            }
    EXPECT_TRUE(bi == 1 || bi == 2) << bi;
    EXPECT_EQ(bk - bi, 8) << bi << "," << bk;
}

// With permutations every pair is tested against the residual and its
// permuted copies: the observed F and the permutation maxima are those of
// the permutation test of each pair's block, pair by pair.
TEST_F(PairSelector, PermutationTestsOfAllPairsEqualThoseOfEachPair)
{
    struct Case {
        simpopu::Kind kind;
        bool dominance;
    };
    // Doubled haploids (no marker code 0), an F2 (the additive code of the
    // heterozygote is 0, so the products of a row skip those observations),
    // and the eight-column design of the F2 (its rows split into blocks).
    for (const Case& c : {Case{simpopu::Kind::DH, false}, Case{simpopu::Kind::F2, false},
                          Case{simpopu::Kind::F2, true}}) {
        // Four chromosomes of 15 markers: 56 intervals, 1540 pairs; for the
        // wide design seven (98 intervals, more partner markers than a row
        // holds).
        const std::size_t chromosomes = c.dominance ? 7 : 4;
        simpopu::Cross s = cross(std::vector<std::vector<double>>(chromosomes,
                                                                std::vector<double>(14, 4.0)),
                               40, c.kind);
        s.qtl = {{0, 12.0, 1.0, 0.3}};
        s.missing = 0.05;   // expected codes between the genotype codes
        simpopu::Files f;
        data* p = simpopu::load(s, f);
        std::unique_ptr<mk_slct_I> sel(c.dominance ? static_cast<mk_slct_I*>(new mk_slct_DI_B(p))
                                                   : new mk_slct_I(p));
        const long N = 100;
        sel->ScltMkItvl(N);
        sel->plot_itvl_pair();

        ScanFTest ref;
        ref.SetY(sel->_Y[0]);
        ref.PushBackX(sel->_X[0]);
        for (const Matrix& m : sel->_slct_itvl_mat[0]) ref.PushBackX(m);
        std::vector<std::vector<long>> lists;
        sel->_data->GenertPermuSeq(0, lists, N);
        ref.PrepareF_Test(lists);
        std::vector<double> max_F(static_cast<std::size_t>(N), 0.0), Fs;
        Matrix Q;
        const long I = sel->_itvl_num;
        ASSERT_EQ(I, static_cast<long>(14 * chromosomes));
        long mismatches = 0;
        for (long i = 0; i < I; ++i)
            for (long k = i + 1; k < I; ++k) {
                sel->ItvlPairCoeffMat(0, sel->_itvl[i], sel->_itvl[k], Q);
                ref.F_Test(Q, Fs);
                if (Fs[0] != sel->_F_pair[0][i][k]) ++mismatches;
                for (long j = 0; j < N; ++j) max_F[j] = std::max(max_F[j], Fs[j + 1]);
            }
        EXPECT_EQ(mismatches, 0) << (c.dominance ? "mk_slct_DI_B" : "mk_slct_I");
        EXPECT_EQ(sel->_max_F_pair[0], max_F);
        double df1 = 0, df2 = 0;
        ref.DF(df1, df2);
        EXPECT_EQ(sel->_df1_pair[0], df1);
        EXPECT_EQ(sel->_df2_pair[0], df2);
    }
}

// ------------------------------------------------------------ threshold

TEST_F(PairSelector, PermutationThresholdIsTheMeanOfTheTwoMaximaAroundTheLevel)
{
    PlantedDH pop;
    std::unique_ptr<mk_slct_I> sel(new mk_slct_I(pop.load()));
    sel->init(100);
    sel->_df1_pair.assign(1, 2.0);
    sel->_df2_pair.assign(1, 50.0);
    std::vector<double> maxima(100);
    std::iota(maxima.begin(), maxima.end(), 1.0);
    std::reverse(maxima.begin(), maxima.end());
    sel->_max_F_pair.assign(1, maxima);
    g_SL_mk = 0.05;   // c = 95: the 95th and 96th smallest maxima
    sel->calcu_F_crt_2D();
    EXPECT_EQ(sel->_crt_F_pair[0], 95.5);
    EXPECT_DOUBLE_EQ(sel->_crt_P_pair[0], StatFunc::F_prob(2.0, 50.0, 95.5));

    // A trait none of whose pair tests could be made selects nothing.
    sel->_df1_pair.assign(1, 0.0);
    sel->calcu_F_crt_2D();
    EXPECT_EQ(sel->_crt_F_pair[0], std::numeric_limits<double>::infinity());
}

// ------------------------------------------------------------ local maxima

// Map: chromosome 1 with intervals 1-5 (candidates 0-4), chromosome 2 with
// intervals 7-9 (candidates 5-7).
struct GridCase {
    const char* what;
    std::vector<std::vector<double>> cells;   // {row, column, F}
    std::vector<std::vector<long>> expect;     // selected {first, second}
};

TEST_F(PairSelector, LocalMaximaOfThePairGrid)
{
    const GridCase cases[] = {
        {"a single peak", {{0, 2, 9}}, {{1, 3}}},
        {"neighbouring intervals never pair", {{0, 1, 9}}, {}},
        {"the last interval of one chromosome and the first of the next do", {{4, 5, 9}}, {{5, 7}}},
        {"equal values inside each other's window are both kept", {{0, 3, 9}, {0, 4, 9}},
         {{1, 4}, {1, 5}}},
        {"a larger value two rows down hides a peak", {{0, 5, 8}, {2, 5, 9}}, {{3, 7}}},
        {"three rows down it does not", {{0, 5, 8}, {3, 5, 9}}, {{1, 7}, {4, 7}}},
        {"the window stops at the chromosome end", {{5, 7, 9}, {4, 7, 10}}, {{5, 9}, {7, 9}}},
        {"a value across the chromosome end does not hide", {{3, 5, 8}, {3, 4, 9}}, {{4, 7}}},
        {"below the threshold nothing", {{0, 2, 4.9}}, {}},
    };
    simpopu::Files f;
    std::unique_ptr<mk_slct_I> sel(
        new mk_slct_I(simpopu::load(cross({{5, 5, 5, 5, 5}, {5, 5, 5}}, 20), f)));
    sel->init(0);
    ASSERT_EQ(sel->_itvl, (std::vector<long>{1, 2, 3, 4, 5, 7, 8, 9}));
    for (const GridCase& c : cases) {
        sel->_F_pair.assign(1, Matrix(8, std::vector<double>(8, 0.0)));
        for (const auto& cell : c.cells)
            sel->_F_pair[0][static_cast<long>(cell[0])][static_cast<long>(cell[1])] = cell[2];
        sel->_crt_F_pair.assign(1, 5.0);
        sel->flt_itvl_pair();
        std::vector<std::vector<long>> got;
        for (std::size_t p = 0; p < sel->_slct_itvl_pair[0][0].size(); ++p)
            got.push_back({sel->_slct_itvl_pair[0][0][p], sel->_slct_itvl_pair[0][1][p]});
        EXPECT_EQ(got, c.expect) << c.what;
        ASSERT_EQ(sel->_slct_itvl_pair_mat[0].size(), got.size());
        for (std::size_t p = 0; p < got.size(); ++p) {
            Matrix M;
            sel->ItvlPairCoeffMat(0, got[p][0], got[p][1], M);
            EXPECT_EQ(sel->_slct_itvl_pair_mat[0][p], M);
        }
    }
    // A single kept pair stays without a stepwise test.
    sel->_F_pair.assign(1, Matrix(8, std::vector<double>(8, 0.0)));
    sel->_F_pair[0][0][2] = 9;
    sel->flt_itvl_pair();
    sel->itvl_pair_mdl_slct();
    EXPECT_EQ(sel->_slct_itvl_pair[0][0], (std::vector<long>{1}));
}

// ------------------------------------------------------------ rectangles

// One chromosome of 12 markers 10 cM apart (intervals 1-11, candidates 0-10)
// and a second of 12 (intervals 13-23, candidates 11-21).  Every pair test
// has P 0.5 unless set; the seed is the pair (6, 18) at candidates (5, 16).
class Rectangles : public PairSelector {
protected:
    void build(double spacing)
    {
        sel.reset(new mk_slct_I(simpopu::load(
            cross({std::vector<double>(11, spacing), std::vector<double>(11, spacing)}, 20), f)));
        sel->init(0);
        sel->_df1_pair.assign(1, 2.0);
        sel->_df2_pair.assign(1, 100.0);
        const double F_half = StatFunc::F_val(2.0, 100.0, 0.5);
        sel->_F_pair.assign(1, Matrix(22, std::vector<double>(22, F_half)));
        sel->_slct_itvl_pair.assign(1, {{}, {}});
        g_drop_off = 10;
    }
    void set_P(long r, long c, double P) { sel->_F_pair[0][r][c] = StatFunc::F_val(2.0, 100.0, P); }
    void seed(long a, long b, long r, long c, double P)
    {
        sel->_slct_itvl_pair[0][0].push_back(a);
        sel->_slct_itvl_pair[0][1].push_back(b);
        set_P(r, c, P);
    }
    // The rectangle of rows r0..r1 and columns c0..c1 as a sorted pair list.
    std::vector<std::vector<long>> rect(long r0, long r1, long c0, long c1) const
    {
        std::vector<std::vector<long>> out;
        for (long r = r0; r <= r1; ++r)
            for (long c = c0; c <= c1; ++c)
                if (sel->_itvl[r] < sel->_itvl[c]) out.push_back({sel->_itvl[r], sel->_itvl[c]});
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::vector<long>> candidates() const
    {
        std::vector<std::vector<std::vector<long>>> out;
        sel->candi_itvl_pair(out);
        EXPECT_EQ(out.size(), 1u);
        std::vector<std::vector<long>> got;
        for (std::size_t p = 0; p < out[0][0].size(); ++p) got.push_back({out[0][0][p], out[0][1][p]});
        return got;
    }
    simpopu::Files f;
    std::unique_ptr<mk_slct_I> sel;
};

TEST_F(Rectangles, GrowthFollowsTheDropOfThePValue)
{
    build(10.0);
    seed(6, 18, 5, 16, 0.001);
    // The first pass adds one row or column in every direction; upward the
    // new row (interval 5) has a cell with P 0.009 < 10 x 0.001, so growth
    // goes on; the next row (interval 4) has none and closes the direction,
    // but stays in the rectangle.
    set_P(4, 16, 0.009);
    EXPECT_EQ(candidates(), rect(3, 6, 15, 17));

    build(10.0);
    seed(6, 18, 5, 16, 0.001);
    set_P(4, 16, 0.0101);   // not below 10 x 0.001
    EXPECT_EQ(candidates(), rect(4, 6, 15, 17));
}

TEST_F(Rectangles, LociWithin10cMOfTheSeedKeepGrowing)
{
    // 5 cM apart: the rows of intervals 5 (5 cM from the seed's left marker)
    // and 7 qualify by distance, those of 4 and 8 (10 cM) do not.
    build(5.0);
    seed(6, 18, 5, 16, 0.001);
    EXPECT_EQ(candidates(), rect(3, 7, 14, 18));
}

TEST_F(Rectangles, ChromosomeEndsStopTheGrowthAndOverlapsCountOnce)
{
    build(10.0);
    // A seed on the first interval of each chromosome grows only inward.
    seed(1, 13, 0, 11, 0.001);
    EXPECT_EQ(candidates(), rect(0, 1, 11, 12));

    build(10.0);
    // Each seed's first pass reaches the other seed's cell, which keeps the
    // column direction open for one more column.
    seed(6, 18, 5, 16, 0.001);
    seed(7, 19, 6, 17, 0.001);
    const std::vector<std::vector<long>> got = candidates();
    std::vector<std::vector<long>> expect = rect(4, 6, 15, 18);
    for (const auto& p : rect(5, 7, 15, 18))
        if (std::find(expect.begin(), expect.end(), p) == expect.end()) expect.push_back(p);
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(got, expect);

    // Without a selected pair a trait gets two empty lists.
    build(10.0);
    EXPECT_TRUE(candidates().empty());
}

// ------------------------------------------------------------ cofactors

TEST_F(PairSelector, CofactorsLeaveOutPairsNearTheScannedPair)
{
    // Chromosome 1: intervals 1-5 of 10 cM; chromosome 2: intervals 7-11.
    simpopu::Files f;
    std::unique_ptr<mk_slct_I> sel(new mk_slct_I(
        simpopu::load(cross({std::vector<double>(5, 10.0), std::vector<double>(5, 10.0)}, 20), f)));
    sel->init(0);
    Matrix K;
    sel->_slct_itvl_pair.assign(1, {{}, {}});
    sel->_slct_itvl_pair_mat.assign(1, {});
    EXPECT_FALSE(sel->cofactor_mat(0, 1, 7, K));
    EXPECT_TRUE(K.empty());

    const std::vector<std::vector<long>> pairs = {{1, 8}, {4, 10}, {1, 3}};
    for (const auto& p : pairs) {
        sel->_slct_itvl_pair[0][0].push_back(p[0]);
        sel->_slct_itvl_pair[0][1].push_back(p[1]);
        sel->_slct_itvl_pair_mat[0].emplace_back();
        sel->ItvlPairCoeffMat(0, p[0], p[1], sel->_slct_itvl_pair_mat[0].back());
    }
    struct Case {
        double wnd;
        long s1, s2;
        std::vector<long> expect;
    };
    const Case cases[] = {
        // Window 0: only loci sharing a marker with the scanned ones are near;
        // (1, 8) is left out for the scanned (2, 9): both loci share a marker.
        {0.0, 2, 9, {1, 2}},
        // One locus near is not enough.
        {0.0, 2, 11, {0, 1, 2}},
        // Window 10: (4, 10) is 10 cM or more from (2, 8) at its first locus.
        {10.0, 2, 8, {1, 2}},
        // Window 25: now (4, 10) is near too; (1, 3) lies on other
        // chromosomes than the scanned pair's and always stays.
        {25.0, 2, 8, {2}},
        // The pair on one chromosome is compared with a scanned pair on it.
        {0.0, 2, 4, {0, 1}},
    };
    for (const Case& c : cases) {
        g_test_wnd = c.wnd;
        std::vector<long> picks;
        sel->cofactor_pair(0, c.s1, c.s2, picks);
        EXPECT_EQ(picks, c.expect) << c.wnd << " " << c.s1 << "," << c.s2;
        ASSERT_TRUE(sel->cofactor_mat(0, c.s1, c.s2, K));
        Matrix expect;
        for (long p : c.expect)
            expect.insert(expect.end(), sel->_slct_itvl_pair_mat[0][p].begin(),
                          sel->_slct_itvl_pair_mat[0][p].end());
        EXPECT_EQ(K, expect);
    }
}

// ------------------------------------------------------------ plot block

TEST_F(PairSelector, PlotBlockHoldsTheWholeGrid)
{
    PlantedDH pop;
    std::unique_ptr<mk_slct_I> sel(new mk_slct_I(pop.load()));
    sel->ScltMkItvl(0);
    sel->SlctMkItvlPair();
    std::ostringstream os;
    sel->output(0, os, 4);
    std::istringstream in(os.str());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    const auto start = std::find(lines.begin(), lines.end(), "_plot_interval_interaction");
    ASSERT_NE(start, lines.end());
    // The "_plot_interval" block comes first and ends with an empty line.
    EXPECT_EQ(lines[0], "_plot_interval");
    EXPECT_EQ(*(start - 1), "");
    std::ostringstream crt;
    crt.setf(std::ios::fixed);
    crt.precision(2);
    crt << "_critical_value " << sel->_crt_F_pair[0];
    EXPECT_EQ(*(start + 1), crt.str());
    const long I = sel->_itvl_num;
    ASSERT_EQ(lines.end() - start, 2 + I + 1);
    for (long i = 0; i < I; ++i) {
        const std::vector<std::string> tok = ls::tokens(*(start + 2 + i));
        ASSERT_EQ(static_cast<long>(tok.size()), I);
        EXPECT_EQ(tok[i], "0.00");   // the diagonal
        if (i > 0) {
            EXPECT_EQ(tok[0], "0.00");
        }
        EXPECT_EQ(start[2 + i].back(), ';');
    }
    EXPECT_EQ(lines.back(), "");
}

}  // namespace

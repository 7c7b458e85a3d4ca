#include "mapping/MCIM_I.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EpiFixture.h"
#include "LeastSquares.h"
#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StatFunc.h"
#include "mapping/ScanFTest.h"
#include "mapping/mk_slct_I.h"
#include "population/data.h"
#include "population/data_DH.h"

namespace {

class Scan2D : public ::testing::Test {
protected:
    // A model on the population, read in with the given permutations.
    std::unique_ptr<MCIM_I> model(data* p, long permutations)
    {
        std::unique_ptr<MCIM_I> m(new MCIM_I(p, new mk_slct_I(p)));
        m->init(permutations);
        m->_mk_slct->init(permutations);
        m->_QTL_itvl.assign(1, {});
        m->_QTL_dst.assign(1, {});
        m->_QTL_CI.assign(1, Matrix(2));
        m->_QTL_mat.assign(1, {});
        return m;
    }
    static void pairs(MCIM_I& m, std::vector<long> first, std::vector<long> second)
    {
        m._itvl_pair_2D.assign(1, {std::move(first), std::move(second)});
    }
    SettingsSnapshot settings;
};

simpopu::Cross cross(std::vector<std::vector<double>> map, long n)
{
    simpopu::Cross s;
    s.kind = simpopu::Kind::DH;
    s.itvl = std::move(map);
    s.n = n;
    return s;
}

long count_of(const std::vector<long>& axis, long itvl)
{
    return static_cast<long>(std::count(axis.begin(), axis.end(), itvl));
}

// The points of an interval by repeated addition of the walk speed.
long walk_points(double L, double w)
{
    long k = 0;
    for (double d = 0.0; d < L; d += w) ++k;
    return k;
}

// ------------------------------------------------------------ grid

// A DH population whose one interval has length 0, as a map in another
// format may give (the own map format stores a distance of 0 as 0.0001 cM).
class ZeroLength : public data_DH {
public:
    ZeroLength(long lg, long mk) : data_DH(0, 0, {-1}), _lg(lg), _mk(mk) {}
    double M_dst(long lg, long i) const override
    {
        return lg == _lg && i == _mk ? 0.0 : data_DH::M_dst(lg, i);
    }

private:
    long _lg, _mk;
};

TEST_F(Scan2D, AxisPointsAreTheWalkPointsOfEveryInterval)
{
    // Chromosome 1: intervals 1-4 of 2.5, 1.0, 2.0 and 0 cM; chromosome 2:
    // intervals 6 and 7 of 5 cM.
    simpopu::Files f;
    simpopu::write(cross({{2.5, 1.0, 2.0, 1.0}, {5.0, 5.0}}, 30), f);
    data* p = new ZeroLength(0, 4);
    p->init(f.map, f.data);
    auto m = model(p, 0);
    pairs(*m, {1, 2, 3, 4}, {6, 6, 6, 7});
    struct Case {
        double speed;
        long interval;
        long expect;
    };
    const Case cases[] = {
        {1.0, 1, 3},   // 2.5 cM: 0, 1, 2
        {1.0, 2, 1},   // 1.0 cM: 0
        {1.0, 3, 2},   // 2.0 cM: 0, 1
        {1.0, 4, 0},   // 0 cM: no point
        {0.1, 2, walk_points(1.0, 0.1)},   // repeated addition: 11 points
        {0.1, 1, walk_points(2.5, 0.1)},
    };
    for (const Case& c : cases) {
        g_wk_spd = c.speed;
        m->init_F_2D(0);
        EXPECT_EQ(count_of(m->_itvl_2D[0][0], c.interval), c.expect)
            << c.interval << " at " << c.speed;
        ASSERT_EQ(m->_F_2D[0].size(), m->_itvl_2D[0][0].size());
        for (const auto& row : m->_F_2D[0]) ASSERT_EQ(row.size(), m->_itvl_2D[0][1].size());
    }
    EXPECT_EQ(walk_points(1.0, 0.1), 11);

    // The scan fills exactly the grid init_F_2D made, the 0.1 cM walk of a
    // 1 cM interval included, and the pair without points leaves the degrees
    // of freedom of the last pair that had one.
    g_wk_spd = 0.1;
    m->scan_2D();
    const std::vector<long>& rows = m->_itvl_2D[0][0];
    const std::vector<long>& cols = m->_itvl_2D[0][1];
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < cols.size(); ++j)
            if (cols[j] - rows[i] > 1) {
                EXPECT_GT(m->_F_2D[0][i][j], 0.0) << i << "," << j;
            }
    // Interval 4 has no point.
    EXPECT_EQ(m->_P_2D[0].size(),
              static_cast<std::size_t>(walk_points(2.5, 0.1) + walk_points(1.0, 0.1) +
                                       walk_points(2.0, 0.1)) *
                  cols.size());
    EXPECT_EQ(m->_df1_2D[0], 1.0);
    EXPECT_EQ(m->_df2_2D[0], 28.0);
    m->calcu_crt_val_2D();
    EXPECT_GT(m->_crt_F_2D[0], 0.0);
}

TEST_F(Scan2D, CandidatePairsAreScannedInGroupsOfFullRectangles)
{
    simpopu::Files f;
    auto m = model(simpopu::load(cross({std::vector<double>(12, 2.0)}, 30), f), 0);
    pairs(*m, {3, 3, 4, 7}, {9, 10, 9, 12});
    std::vector<long> rows, cols;
    long k = 0;
    m->get_scan_buf_2D(0, k, rows, cols);
    EXPECT_EQ(rows, (std::vector<long>{3, 4}));
    EXPECT_EQ(cols, (std::vector<long>{9, 10}));
    EXPECT_EQ(k, 3);
    m->get_scan_buf_2D(0, k, rows, cols);
    EXPECT_EQ(rows, (std::vector<long>{7}));
    EXPECT_EQ(cols, (std::vector<long>{12}));
    EXPECT_EQ(k, 4);

    // (4, 10) is scanned although it is no candidate; of rows {5, 6} and
    // columns {6, 7} only (5, 7) is two serial numbers apart.
    g_wk_spd = 1.0;
    struct Case {
        std::vector<long> first, second;
        std::vector<std::vector<long>> scanned;
    };
    const Case cases[] = {
        {{3, 3, 4, 7}, {9, 10, 9, 12}, {{3, 9}, {3, 10}, {4, 9}, {4, 10}, {7, 12}}},
        {{5, 6}, {6, 7}, {{5, 7}}},
    };
    for (const Case& c : cases) {
        pairs(*m, c.first, c.second);
        m->scan_2D();
        const std::vector<long>& R = m->_itvl_2D[0][0];
        const std::vector<long>& C = m->_itvl_2D[0][1];
        for (std::size_t i = 0; i < R.size(); ++i)
            for (std::size_t j = 0; j < C.size(); ++j) {
                const bool want = std::find(c.scanned.begin(), c.scanned.end(),
                                            std::vector<long>{R[i], C[j]}) != c.scanned.end();
                EXPECT_EQ(m->_F_2D[0][i][j] > 0.0, want) << R[i] << "," << C[j];
            }
        EXPECT_EQ(m->_P_2D[0].size(), 2u * 2u * c.scanned.size());
    }
}

// ------------------------------------------------------------ cell tests

// A DH population of 60 lines with an additive QTL on chromosome 1 and an AA
// pair between chromosomes 1 and 2; one putative QTL and one selected
// cofactor pair are set by hand.
struct CellFixture {
    simpopu::Files f;
    data* load()
    {
        simpopu::Cross s = cross({{10, 10, 10, 10, 10}, {10, 10, 10, 10, 10}}, 60);
        s.qtl = {{0, 12.0, 1.0, 0.0}};
        s.seed = 5;
        s.missing = 0.05;
        return epifix::load(s, {{0, 2, 1, 3, 1.0}}, f);
    }
};

void set_background(MCIM_I& m)
{
    m._QTL_itvl[0] = {2};
    m._QTL_dst[0] = {2.0};
    m._QTL_CI[0] = {{10.0}, {14.0}};
    mk_slct_I* sel = dynamic_cast<mk_slct_I*>(m._mk_slct);
    sel->_slct_itvl_pair.assign(1, {{1}, {10}});
    sel->_slct_itvl_pair_mat.assign(1, std::vector<Matrix>(1));
    sel->ItvlPairCoeffMat(0, 1, 10, sel->_slct_itvl_pair_mat[0][0]);
}

TEST_F(Scan2D, CellFIsTheFOfAddingTheProductColumnToQTLAndCofactors)
{
    CellFixture fx;
    auto m = model(fx.load(), 0);
    set_background(*m);
    g_wk_spd = 5.0;
    pairs(*m, {3, 3}, {9, 10});
    m->scan_2D();
    const std::vector<double>& y = m->_Y[0];
    const std::size_t n = y.size();
    std::vector<double> q;
    m->xA(q, 0, 2, 2.0);
    const std::vector<long>& R = m->_itvl_2D[0][0];
    const std::vector<long>& C = m->_itvl_2D[0][1];
    ASSERT_EQ(R.size(), 2u);
    ASSERT_EQ(C.size(), 4u);
    // Scan order: the pair (3, 9), then (3, 10); inside a pair rows outer.
    std::size_t at = 0;
    for (long s2 : {9L, 10L})
        for (std::size_t i = 0; i < R.size(); ++i)
            for (std::size_t j = 0; j < C.size(); ++j) {
                if (C[j] != s2) continue;
                ls::Columns B = {ls::ones(n), q};
                Matrix K;
                m->_mk_slct->cofactor_mat(0, R[i], C[j], K);
                B.insert(B.end(), K.begin(), K.end());
                std::vector<double> x1, x2;
                m->xA(x1, 0, R[i], m->_dst_2D[0][0][i]);
                m->xA(x2, 0, C[j], m->_dst_2D[0][1][j]);
                ls::Columns X = B;
                std::vector<double> prod(n);
                for (std::size_t k = 0; k < n; ++k) prod[k] = x1[k] * x2[k];
                X.push_back(prod);
                const double expect = ls::partial_F(ls::fit(B, y), ls::fit(X, y), n);
                const double F = m->_F_2D[0][i][j];
                EXPECT_NEAR(F, expect, 1e-6 * std::max(1.0, expect)) << i << "," << j;
                EXPECT_NEAR(m->_P_2D[0][at++],
                            StatFunc::F_prob(m->_df1_2D[0], m->_df2_2D[0], F), 1e-12);
            }
    EXPECT_EQ(at, m->_P_2D[0].size());
    // The scanned (3, 10) shares interval 10 with the cofactor pair (1, 10),
    // but interval 3 lies 10 cM or more from interval 1: the cofactor stays.
    Matrix K;
    m->_mk_slct->cofactor_mat(0, 3, 10, K);
    EXPECT_EQ(K.size(), 2u);
}

TEST_F(Scan2D, PermutationCellsAreThoseOfThePermutationTestOfEachCell)
{
    CellFixture fx;
    const long N = 100;
    auto m = model(fx.load(), N);
    set_background(*m);
    g_wk_spd = 1.0;   // 11 x 11 cells per interval pair: several batches
    pairs(*m, {2, 3, 3}, {7, 9, 10});
    m->scan_2D();
    std::vector<std::vector<long>> lists;
    m->_data->GenertPermuSeq(0, lists, N);
    const std::vector<long>& R = m->_itvl_2D[0][0];
    const std::vector<long>& C = m->_itvl_2D[0][1];
    std::vector<double> max_F(N, 0.0), Fs;
    long mismatches = 0, cells = 0;
    Matrix qtl;
    m->constr_QTL_mat(0, 2, 2.0, qtl);
    for (std::size_t i = 0; i < R.size(); ++i)
        for (std::size_t j = 0; j < C.size(); ++j) {
            if (C[j] - R[i] <= 1) {
                EXPECT_EQ(m->_F_2D[0][i][j], 0.0);
                continue;
            }
            Matrix K;
            m->_mk_slct->cofactor_mat(0, R[i], C[j], K);
            ScanFTest ref;
            ref.SetY(m->_Y[0]);
            ref.PushBackX(m->_X[0]);
            ref.PushBackX(qtl);
            ref.PushBackX(K);
            ref.PrepareF_Test(lists);
            std::vector<double> x1, x2;
            m->xA(x1, 0, R[i], m->_dst_2D[0][0][i]);
            m->xA(x2, 0, C[j], m->_dst_2D[0][1][j]);
            Matrix Q(1, std::vector<double>(x1.size()));
            for (std::size_t k = 0; k < x1.size(); ++k) Q[0][k] = x1[k] * x2[k];
            ref.F_Test(Q, Fs);
            if (Fs[0] != m->_F_2D[0][i][j]) ++mismatches;
            for (long p = 0; p < N; ++p) max_F[p] = std::max(max_F[p], Fs[p + 1]);
            ++cells;
        }
    EXPECT_GT(cells, 200);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(m->_max_F_2D[0], max_F);
    EXPECT_TRUE(m->_P_2D[0].empty());
    g_SL_QTL = 0.05;
    m->calcu_crt_val_2D();
    std::vector<double> sorted = max_F;
    std::stable_sort(sorted.begin(), sorted.end());
    EXPECT_EQ(m->_crt_F_2D[0], (sorted[95] + sorted[94]) * 0.5);
}

TEST_F(Scan2D, TraitWithoutCandidatePairsHasNoGridAndThresholdZero)
{
    simpopu::Cross s = cross({{10, 10, 10}, {10, 10, 10}}, 30);
    s.scaled_copies = {2.0};   // a second trait
    simpopu::Files f;
    auto m = model(simpopu::load(s, f), 0);
    m->_QTL_itvl.assign(2, {});
    m->_QTL_dst.assign(2, {});
    m->_QTL_CI.assign(2, Matrix(2));
    m->_QTL_mat.assign(2, {});
    m->_itvl_pair_2D = {{{}, {}}, {{1}, {5}}};
    m->scan_2D();
    m->calcu_crt_val_2D();
    EXPECT_TRUE(m->_itvl_2D[0].empty());
    EXPECT_TRUE(m->_F_2D[0].empty());
    EXPECT_TRUE(m->_P_2D[0].empty());
    EXPECT_EQ(m->_crt_F_2D[0], 0.0);
    EXPECT_EQ(m->_crt_P_2D[0], 0.0);
    EXPECT_FALSE(m->_F_2D[1].empty());
    m->flt_scan_rst_2D(m->_epi_idx, m->_epi_itvl, m->_epi_dst, true);
    m->calcu_epi_CI();
    ASSERT_EQ(m->_epi_itvl.size(), 2u);
    EXPECT_TRUE(m->_epi_itvl[0][0].empty());
    EXPECT_TRUE(m->_epi_CI[0][0].empty());
}

// ------------------------------------------------------------ peaks

// The peak rule as written: every other cell of the window not larger, and
// at least 1 unless the window holds the cell alone.
std::vector<std::vector<long>> brute_peaks(const MCIM& m, const Matrix& F,
                                           const std::vector<long>& R, const std::vector<long>& C,
                                           long w, bool thr, double crt)
{
    auto window = [&](const std::vector<long>& axis, long i, long& lo, long& hi) {
        lo = i - w;
        for (long j = i; j >= i - w; --j)
            if (m.L_edge(axis, j)) {
                lo = j;
                break;
            }
        hi = i + w;
        for (long j = i; j <= i + w; ++j)
            if (m.R_edge(axis, j)) {
                hi = j;
                break;
            }
    };
    std::vector<std::vector<long>> out;
    for (long i = 0; i < static_cast<long>(R.size()); ++i)
        for (long k = 0; k < static_cast<long>(C.size()); ++k) {
            if (thr && F[i][k] < crt) continue;
            long r0, r1, c0, c1;
            window(R, i, r0, r1);
            window(C, k, c0, c1);
            bool alone = r0 == r1 && c0 == c1;
            bool peak = true;
            for (long r = r0; r <= r1; ++r)
                for (long c = c0; c <= c1; ++c)
                    if ((r != i || c != k) && F[r][c] > F[i][k]) peak = false;
            if (alone || (peak && F[i][k] >= 1.0)) out.push_back({i, k});
        }
    return out;
}

TEST_F(Scan2D, PeakFilterMatchesTheWindowRuleOnRandomGrids)
{
    MCIM_I m;
    m._trait_num = 1;
    // Row axis: intervals 1 (3 points), 2 (2), then 5 (4) on the next run;
    // column axis: 8 (5 points), 9 (1), 11 (3).
    const std::vector<long> R = {1, 1, 1, 2, 2, 5, 5, 5, 5};
    const std::vector<long> C = {8, 8, 8, 8, 8, 9, 11, 11, 11};
    m._itvl_pair_2D = {{{1}, {8}}};
    m._itvl_2D = {{R, C}};
    m._dst_2D = {{std::vector<double>(R.size(), 0.0), std::vector<double>(C.size(), 0.0)}};
    std::mt19937 g(3);
    std::uniform_int_distribution<int> u(0, 6);   // ties are frequent
    for (int round = 0; round < 200; ++round) {
        Matrix F(R.size(), std::vector<double>(C.size()));
        for (auto& row : F)
            for (auto& v : row) v = 0.5 * u(g);
        m._F_2D = {F};
        m._crt_F_2D = {2.0};
        const double wnd[] = {2.0, 10.0, 1.0};
        g_wk_spd = 1.0;
        g_flt_wnd = wnd[round % 3];
        const long w = static_cast<long>(g_flt_wnd / g_wk_spd);
        for (bool thr : {true, false}) {
            std::vector<std::vector<std::vector<long>>> idx, itvl;
            std::vector<std::vector<std::vector<double>>> dst;
            m.flt_scan_rst_2D(idx, itvl, dst, thr);
            std::vector<std::vector<long>> got;
            for (std::size_t p = 0; p < idx[0][0].size(); ++p) {
                got.push_back({idx[0][0][p], idx[0][1][p]});
                EXPECT_EQ(itvl[0][0][p], R[idx[0][0][p]]);
                EXPECT_EQ(itvl[0][1][p], C[idx[0][1][p]]);
            }
            ASSERT_EQ(got, brute_peaks(m, F, R, C, w, thr, 2.0)) << "round " << round;
        }
    }
    // A cell alone in its window is a peak even with F 0.
    g_flt_wnd = 2.0;
    g_wk_spd = 10.0;   // half-width 0
    m._F_2D = {Matrix(R.size(), std::vector<double>(C.size(), 0.0))};
    std::vector<std::vector<std::vector<long>>> idx, itvl;
    std::vector<std::vector<std::vector<double>>> dst;
    m.flt_scan_rst_2D(idx, itvl, dst, false);
    EXPECT_EQ(idx[0][0].size(), R.size() * C.size());
}

// ------------------------------------------------------------ support intervals

TEST_F(Scan2D, SupportIntervalsRunAlongEachAxisToTheDropOrTheEdge)
{
    // One chromosome of 3 cM intervals: the row axis holds intervals 1 and
    // 2 (points 0, 1, 2 each), the column axis intervals 5 and 6.
    simpopu::Files f;
    auto m = model(simpopu::load(cross({std::vector<double>(8, 3.0)}, 30), f), 0);
    m->_itvl_pair_2D = {{{1, 2}, {5, 6}}};
    g_wk_spd = 1.0;
    m->init_F_2D(0);
    ASSERT_EQ(m->_itvl_2D[0][0], (std::vector<long>{1, 1, 1, 2, 2, 2}));
    ASSERT_EQ(m->_itvl_2D[0][1], (std::vector<long>{5, 5, 5, 6, 6, 6}));
    m->_df1_2D = {1.0};
    m->_df2_2D = {50.0};
    g_drop_off = 10;
    auto F_of = [](double P) { return StatFunc::F_val(1.0, 50.0, P); };
    Matrix& F = m->_F_2D[0];
    for (auto& row : F) std::fill(row.begin(), row.end(), F_of(0.5));
    // Peak at row 2, column 3 with P 1e-4; along the rows the P values rise
    // past 1e-3 at row 0 and at row 5; along the columns they stay small up
    // to both edges.
    F[2][3] = F_of(1e-4);
    F[1][3] = F_of(5e-4);
    F[0][3] = F_of(2e-3);
    F[3][3] = F_of(9e-4);
    F[4][3] = F_of(9e-4);
    F[5][3] = F_of(0.2);
    for (long c = 0; c < 6; ++c)
        if (c != 3) F[2][c] = F_of(5e-4);
    m->_epi_idx = {{{2}, {3}}};
    m->calcu_epi_CI();
    ASSERT_EQ(m->_epi_CI[0][0].size(), 1u);
    // Positions from the chromosome start: interval 1 starts at 0 cM,
    // interval 2 at 3, interval 5 at 12, interval 6 at 15.
    EXPECT_DOUBLE_EQ(m->_epi_CI[0][0][0], 0.0);    // row 0, the point that exceeds
    EXPECT_DOUBLE_EQ(m->_epi_CI[0][1][0], 5.0);    // row 5: interval 2 at 2 cM
    EXPECT_DOUBLE_EQ(m->_epi_CI[0][2][0], 12.0);   // the edge of the column axis
    EXPECT_DOUBLE_EQ(m->_epi_CI[0][3][0], 17.0);
    EXPECT_TRUE(m->_epi_idx[0][0].empty());
}

}  // namespace

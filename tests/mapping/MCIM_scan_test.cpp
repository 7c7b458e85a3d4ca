/*
 * Checks the one-dimensional scan: where its points lie, which F it computes there, and how the
 * critical values follow. The expected F values come from separate calculations, either regression
 * sums written out by hand from the simulated genotypes or the same fitting-constants objects
 * driven point by point. Without permutations the scan yields F and P values; with them it yields
 * F values and the largest F of each shuffled trait. The marker selection has to run before the
 * scan, since it supplies both the candidate intervals and the cofactors.
 */
#include "mapping/MCIM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StatFunc.h"
#include "mapping/mk_slct.h"
#include "mixed_model/Hend3_ST.h"
#include "population/data.h"

namespace {

// The snapshot restores the global settings that the tests change, such as the walk speed and the
// test window.
class Scan : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

std::unique_ptr<MCIM> make_model(const simpopu::Cross& s, simpopu::Files& f)
{
    // The caller keeps f, because the tests read the simulated trait values and genotypes from it
    // to work out their expected results.
    data* p = simpopu::load(s, f);
    return std::unique_ptr<MCIM>(new MCIM(p, new mk_slct(p)));
}

// Runs the selection and the scan the way MapQTL does.
void select_and_scan(MCIM& m, long permutations)
{
    // The order matters: init prepares the trait, the selection picks the marker intervals, and
    // candi_itvl fills the list of intervals that scan_1D walks.
    m.init(permutations);
    m._mk_slct->ScltMkItvl(permutations);
    m._mk_slct->candi_itvl(m._candi_itvl);
    m.scan_1D();
}

// The additive coefficient of a backcross individual at a point d cM right of
// a marker of genotype gL, with the next marker (genotype gR) L cM away:
// the posterior probability of P1P1 given the two flanking markers under
// Haldane's map function (genotype 0 P1P1, 1 F1).
double bc_xA(int gL, int gR, double d, double L)
{
    // The two marker intervals recombine independently under this map function, so each QTL
    // genotype gets the product of a left and a right factor. With markers 0 and 1 and the point
    // halfway between them, both weights are equal and the result is 0.5. At d = 0 the left marker
    // alone decides and the result is 1 or 0.
    const double rL = simpopu::haldane(d), rR = simpopu::haldane(L - d);
    auto f = [](int g, int q, double r) { return g == q ? 1.0 - r : r; };
    const double w0 = f(gL, 0, rL) * f(gR, 0, rR);
    const double w1 = f(gL, 1, rL) * f(gR, 1, rR);
    return w0 / (w0 + w1);
}

TEST_F(Scan, PointsByRepeatedAdditionStrictlyBelowTheLength)
{
    simpopu::Cross s;
    s.itvl = {{2.5, 2.0, 3.0}, {1.0}};
    s.n = 20;
    simpopu::Files f;
    auto m = make_model(s, f);
    g_wk_spd = 1.0;
    select_and_scan(*m, 0);
    // The lengths 2.5, 2, 3 and 1 give 3, 2, 3 and 1 points. A point at the full length is left
    // out, as it is the start of the next interval. Number 4 is missing because it belongs to the
    // last marker of the first chromosome.
    EXPECT_EQ(m->_itvl_1D[0], (std::vector<long>{1, 1, 1, 2, 2, 3, 3, 3, 5}));
    EXPECT_EQ(m->_dst_1D[0], (std::vector<double>{0, 1, 2, 0, 1, 0, 1, 2, 0}));
    EXPECT_EQ(m->_F_1D[0].size(), 9u);
    EXPECT_EQ(m->_P_1D[0].size(), 9u);

    // Ten additions of 0.1 stay below 1.0, so a 1 cM interval has 11 points.
    g_wk_spd = 0.1;
    // The second scan must replace the lists of the first. If it added to them, interval 5 would
    // count 12 points.
    m->scan_1D();
    long in_last = 0;
    for (long s_ : m->_itvl_1D[0]) in_last += s_ == 5;
    EXPECT_EQ(in_last, 11);
}

TEST_F(Scan, WithoutCofactorsTheFIsTheHaleyKnottRegressionF)
{
    simpopu::Cross s;
    s.itvl = {{8, 12, 10, 10}};
    s.n = 120;
    s.qtl = {{0, 25, 0.9, 0}};
    g_test_wnd = 50;   // every interval of the one chromosome is near
    simpopu::Files f;
    auto m = make_model(s, f);
    select_and_scan(*m, 0);

    const std::vector<double>& y = f.y[0];
    const long n = s.n;
    std::vector<double> pos = {0};
    for (double L : s.itvl[0]) pos.push_back(pos.back() + L);
    ASSERT_GT(m->_F_1D[0].size(), 30u);
    for (std::size_t k = 0; k < m->_F_1D[0].size(); ++k) {
        // Interval numbers start at 1 and there is one chromosome, so this is the index of the
        // left flanking marker.
        const long mk = m->_itvl_1D[0][k] - 1;
        const double L = s.itvl[0][mk];
        const double d = m->_dst_1D[0][k];
        double sx = 0, sy = 0;
        std::vector<double> x(n);
        for (long i = 0; i < n; ++i) {
            x[i] = bc_xA(f.geno[0][i][mk], f.geno[0][i][mk + 1], d, L);
            sx += x[i];
            sy += y[i];
        }
        double sxx = 0, sxy = 0, syy = 0;
        for (long i = 0; i < n; ++i) {
            sxx += (x[i] - sx / n) * (x[i] - sx / n);
            sxy += (x[i] - sx / n) * (y[i] - sy / n);
            syy += (y[i] - sy / n) * (y[i] - sy / n);
        }
        // This is the part of the trait's sum of squares explained by the slope. It has one degree
        // of freedom, and the mean and the slope leave n - 2 for the residual.
        const double ssr = sxy * sxy / sxx;
        const double F = ssr / ((syy - ssr) / (n - 2));
        EXPECT_NEAR(m->_F_1D[0][k], F, 1e-8 * F) << "point " << k;
        EXPECT_NEAR(m->_P_1D[0][k], StatFunc::F_prob(1, n - 2, F), 1e-9) << "point " << k;
    }
    EXPECT_EQ(m->_df1_1D[0], 1.0);
    EXPECT_EQ(m->_df2_1D[0], n - 2.0);
}

TEST_F(Scan, PermutationFTestsTheRawBlockAgainstTheCentredTrait)
{
    simpopu::Cross s;
    s.itvl = {{10, 10, 10}};
    s.n = 90;
    s.qtl = {{0, 15, 0.7, 0}};
    g_test_wnd = 50;
    simpopu::Files f;
    auto m = make_model(s, f);
    // With permutations the scan takes a different test from the one above, so the same map gives
    // other F values and degrees of freedom.
    select_and_scan(*m, 100);
    const std::vector<double>& y = f.y[0];
    const long n = s.n;
    double ybar = 0;
    for (double v : y) ybar += v;
    ybar /= n;
    for (std::size_t k = 0; k < m->_F_1D[0].size(); ++k) {
        const long mk = m->_itvl_1D[0][k] - 1;
        double rq = 0, qq = 0, rr = 0;
        for (long i = 0; i < n; ++i) {
            const double q = bc_xA(f.geno[0][i][mk], f.geno[0][i][mk + 1], m->_dst_1D[0][k], 10);
            rq += (y[i] - ybar) * q;
            qq += q * q;
            rr += (y[i] - ybar) * (y[i] - ybar);
        }
        // The coefficient q is not centred while the trait is, so the sums use q as it stands. The
        // mean was taken off beforehand and is not counted as a fitted term, which leaves n - 1
        // for the residual.
        const double S = rq * rq / qq;
        const double F = (n - 1) * S / (rr - S);
        EXPECT_NEAR(m->_F_1D[0][k], F, 1e-8 * F) << "point " << k;
    }
    EXPECT_EQ(m->_df1_1D[0], 1.0);
    EXPECT_EQ(m->_df2_1D[0], n - 1.0);
    // P values are not filled in with permutations, where the threshold comes from the maxima
    // instead.
    EXPECT_TRUE(m->_P_1D.empty() || m->_P_1D[0].empty());
    ASSERT_EQ(m->_max_F_1D[0].size(), 100u);
}

// The scan against the route it is defined by: per interval a fresh
// fitting-constants object from init_Hend3, the selector's cofactor block,
// and one F test per point.
TEST_F(Scan, EqualsTheFittingConstantsRouteWithCofactors)
{
    simpopu::Cross s;
    s.itvl = simpopu::even_map(3, 7, 90);
    s.n = 150;
    s.qtl = {{0, 20, 1.0, 0}, {1, 70, -0.9, 0}, {2, 40, 0.8, 0}};
    s.missing = 0.05;
    s.seed = 5;
    for (long N : {0L, 100L}) {
        simpopu::Files f;
        auto m = make_model(s, f);
        select_and_scan(*m, N);
        ASSERT_GE(m->_mk_slct->_slct_itvl[0].size(), 2u) << "the test needs cofactors";

        std::vector<double> F_ref, max_ref(static_cast<std::size_t>(N), 0.0);
        std::vector<std::vector<long>> lists;
        // The maxima can agree only if this call gives the same shuffles that the scan used for
        // trait 0.
        if (N > 0) m->_data->GenertPermuSeq(0, lists, N);
        double df1 = 0, df2 = 0;
        std::size_t distinct_sets = 0;
        Matrix last_K;
        for (long itvl : m->_candi_itvl) {
            // A new object per interval keeps the cofactors of one interval out of the next. The
            // cofactor block must be pushed before PrepareF_Test, and it is left out where the
            // interval has none.
            std::unique_ptr<Hend3_ST> obj(m->init_Hend3(0, N));
            Matrix K;
            if (m->_mk_slct->cofactor_mat(0, itvl, K)) obj->PushBackX(K);
            // This counts changes from one interval to the next, so a set that returns later is
            // counted again. A count of 2 already shows that the cofactors changed once.
            if (K != last_K || distinct_sets == 0) ++distinct_sets;
            last_K = K;
            if (N > 0)
                obj->PrepareF_Test(lists);
            else
                obj->PrepareF_Test();
            // M_dst with marker index i is the distance from marker i - 1 to marker i, so the + 1
            // gives the length of the interval to the right of the left marker.
            const double L = m->_data->M_dst(m->_data->LG(itvl), m->_data->SN_to_mk(itvl) + 1);
            for (double d = 0; d < L; d += g_wk_spd) {
                Matrix Q;
                m->constr_QTL_mat(0, itvl, d, Q);
                if (N > 0) {
                    std::vector<double> Fs;
                    obj->F_Test(Q, Fs);
                    // Entry 0 is the F of the unshuffled trait, and entry j + 1 belongs to shuffle
                    // j.
                    F_ref.push_back(Fs[0]);
                    for (long j = 0; j < N; ++j)
                        if (Fs[j + 1] > max_ref[j]) max_ref[j] = Fs[j + 1];
                } else {
                    double F = 0;
                    obj->F_Test(Q, F, true);
                    F_ref.push_back(F);
                }
            }
            // Overwritten in each round, so the values compared below are those of the last
            // interval.
            obj->DF(df1, df2);
        }
        EXPECT_GE(distinct_sets, 2u) << "the cofactor set should change along the genome";
        ASSERT_EQ(m->_F_1D[0].size(), F_ref.size());
        // Compared without a tolerance, so the scan has to do the same arithmetic in the same
        // order as the route above.
        for (std::size_t k = 0; k < F_ref.size(); ++k) EXPECT_EQ(m->_F_1D[0][k], F_ref[k]) << k;
        if (N > 0) {
            EXPECT_EQ(m->_max_F_1D[0], max_ref);
        }
        EXPECT_EQ(m->_df1_1D[0], df1);
        EXPECT_EQ(m->_df2_1D[0], df2);
    }
}

TEST_F(Scan, CriticalValuesByBothRules)
{
    simpopu::Cross s;
    s.itvl = {{10, 10}};
    s.n = 40;
    simpopu::Files f;
    auto m = make_model(s, f);
    select_and_scan(*m, 0);
    m->calcu_crt_val_1D();
    std::vector<double> P = m->_P_1D[0], qv;
    double fdr = 0;
    // The false-discovery rule first fixes a critical P value, and the critical F is then its
    // counterpart under the scan's degrees of freedom. With permutations the direction is
    // reversed: F comes first and P is derived from it.
    EXPECT_EQ(m->_crt_P_1D[0], StatFunc::ControlFDR_Storey(P, qv, g_SL_QTL, fdr));
    EXPECT_EQ(m->_crt_F_1D[0], StatFunc::F_val(m->_df1_1D[0], m->_df2_1D[0], m->_crt_P_1D[0]));

    // With 1000 permutations and level 0.05: the mean of the 950th and 951st
    // smallest maxima.
    m->_permu_times = 1000;
    m->_max_F_1D.assign(1, {});
    // 37 and 1000 have no common factor, so this yields each of 1 to 1000 once in mixed order. The
    // critical value of 950.5 is reached only if the maxima are ranked by size.
    for (long j = 0; j < 1000; ++j) m->_max_F_1D[0].push_back((j * 37) % 1000 + 1.0);
    m->calcu_crt_val_1D();
    EXPECT_DOUBLE_EQ(m->_crt_F_1D[0], 950.5);
    EXPECT_EQ(m->_crt_P_1D[0], StatFunc::F_prob(m->_df1_1D[0], m->_df2_1D[0], 950.5));
}

TEST_F(Scan, TooFineAWalkSpeedIsRefusedUpFront)
{
    simpopu::Cross s;
    s.itvl = simpopu::even_map(2, 5, 100);
    s.n = 20;
    simpopu::Files f;
    auto m = make_model(s, f);
    m->init(0);
    // At this speed a single cM would already take 100 million points, so the refusal has to come
    // before the walk begins.
    g_wk_spd = 1e-8;
    try {
        m->scan_1D();
        FAIL() << "no error";
    } catch (const std::string& e) {
        EXPECT_NE(e.find("\"_walk_speed\""), std::string::npos) << e;
    }
}

}  // namespace

/*
 * Runs the mapping from simulated crosses to the final QTL and checks what must hold for the
 * result as a whole: known QTL are found, a change of the trait's unit alters no decision, and
 * parallel lists stay parallel. Most tests follow one path: write or load a cross, build the
 * model, call init and MapQTL, then read the model's lists. Many repeat this without and with
 * permutations, as the two ways use different F tests and thresholds. Other tests cover text
 * output, jobs that must be refused, and populations whose last interval carries no information.
 */
#include "mapping/MCIM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SimPopu.h"
#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/StatFunc.h"
#include "mapping/mk_slct.h"
#include "mixed_model/Hend3_ST.h"
#include "mixed_model/mixed_model.h"
#include "population/data.h"

namespace {

// The snapshot restores the global settings after each test, since several tests change
// significance levels, the walk speed or the sample size.
class Pipeline : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

std::unique_ptr<MCIM> make_model(const simpopu::Cross& s, simpopu::Files& f)
{
    data* p = simpopu::load(s, f);
    return std::unique_ptr<MCIM>(new MCIM(p, new mk_slct(p)));
}

// init must come before MapQTL: it takes the number of permutations and sets up the traits that
// the steps of MapQTL work on.
void map_qtl(MCIM& m, long permutations)
{
    m.init(permutations);
    m.MapQTL();
}

// Position in cM from the chromosome start of QTL k of trait t.
double qtl_pos(const MCIM& m, long t, std::size_t k)
{
    // The distance from the chromosome start to the interval's left marker, plus the distance of
    // the QTL from that marker.
    return m._data->M0_M_dst(m._QTL_itvl[t][k]) + m._QTL_dst[t][k];
}

// States what the model's lists must satisfy after mapping. The QTL lists have one entry per QTL,
// the bounds have two rows even for a trait without QTL, and the design blocks are either one per
// QTL or absent. An ASSERT that fails here leaves this helper only, and the calling test goes on.
void expect_parallel(const MCIM& m)
{
    for (long t = 0; t < m._trait_num; ++t) {
        const std::size_t n = m._QTL_idx[t].size();
        EXPECT_EQ(m._QTL_itvl[t].size(), n);
        EXPECT_EQ(m._QTL_dst[t].size(), n);
        ASSERT_EQ(m._QTL_CI[t].size(), 2u);
        EXPECT_EQ(m._QTL_CI[t][0].size(), n);
        EXPECT_EQ(m._QTL_CI[t][1].size(), n);
        EXPECT_TRUE(m._QTL_mat[t].empty() || m._QTL_mat[t].size() == n);
        EXPECT_EQ(m._itvl_1D[t].size(), m._F_1D[t].size());
        EXPECT_EQ(m._dst_1D[t].size(), m._F_1D[t].size());
        for (std::size_t k = 0; k < n; ++k) {
            // The index of a QTL points into the scan lists, so its interval and distance must be
            // those of that scan point.
            EXPECT_EQ(m._itvl_1D[t][m._QTL_idx[t][k]], m._QTL_itvl[t][k]);
            EXPECT_EQ(m._dst_1D[t][m._QTL_idx[t][k]], m._QTL_dst[t][k]);
            // Bounds and position are both measured from the chromosome start, so they can be
            // compared directly.
            EXPECT_LE(m._QTL_CI[t][0][k], qtl_pos(m, t, k));
            EXPECT_GE(m._QTL_CI[t][1][k], qtl_pos(m, t, k));
        }
    }
}

TEST_F(Pipeline, SimulatedQTLAreFoundInsideTheirSupportIntervals)
{
    struct Case { simpopu::Kind kind; long N; };
    const Case cases[] = {{simpopu::Kind::BC1, 0}, {simpopu::Kind::BC1, 100},
                          {simpopu::Kind::F2, 0}, {simpopu::Kind::F2, 100}};
    for (const Case& c : cases) {
        simpopu::Cross s;
        s.kind = c.kind;
        s.itvl = simpopu::even_map(3, 9, 120);
        s.n = 250;
        s.qtl = {{0, 52, 1.1, 0}, {2, 83, -1.0, 0}};
        s.seed = 31;
        simpopu::Files f;
        auto m = make_model(s, f);
        map_qtl(*m, c.N);
        expect_parallel(*m);
        const auto& F = m->_F_1D[0];
        // No neighbour can hide the highest scan point and no overlapping QTL can beat it, so it
        // has to be among the final QTL.
        const long best = static_cast<long>(std::max_element(F.begin(), F.end()) - F.begin());
        ASSERT_FALSE(m->_QTL_idx[0].empty());
        EXPECT_NE(std::find(m->_QTL_idx[0].begin(), m->_QTL_idx[0].end(), best),
                  m->_QTL_idx[0].end())
            << "the largest F is a putative QTL";
        for (const simpopu::QTL& q : s.qtl) {
            bool found = false;
            for (std::size_t k = 0; k < m->_QTL_idx[0].size(); ++k) {
                const long chr = m->_data->LG(m->_QTL_itvl[0][k]);
                // The chromosome is compared first because positions start again at 0 on each one.
                // A match must lie within 10 cM, and its support interval must cover the true
                // position.
                if (chr == q.chr && std::fabs(qtl_pos(*m, 0, k) - q.pos) < 10 &&
                    m->_QTL_CI[0][0][k] <= q.pos && q.pos <= m->_QTL_CI[0][1][k])
                    found = true;
            }
            EXPECT_TRUE(found) << "QTL at " << q.chr << "/" << q.pos << " kind "
                               << static_cast<int>(c.kind) << " N " << c.N;
        }
    }
}

TEST_F(Pipeline, DoublingTheTraitChangesNoDecision)
{
    for (long N : {0L, 100L}) {
        simpopu::Cross s;
        s.itvl = simpopu::even_map(2, 8, 105);
        s.n = 200;
        s.qtl = {{0, 40, 0.9, 0}, {1, 70, 0.7, 0}};
        // Adds a second trait that is twice the first. An F value is a ratio of two mean squares,
        // so the factor 4 in both cancels and each decision must come out the same.
        s.scaled_copies = {2.0};
        simpopu::Files f;
        auto m = make_model(s, f);
        map_qtl(*m, N);
        ASSERT_EQ(m->_trait_num, 2);
        ASSERT_EQ(m->_F_1D[0].size(), m->_F_1D[1].size());
        for (std::size_t k = 0; k < m->_F_1D[0].size(); ++k)
            EXPECT_NEAR(m->_F_1D[1][k], m->_F_1D[0][k], 1e-9 * (1.0 + m->_F_1D[0][k])) << k;
        EXPECT_NEAR(m->_crt_F_1D[1], m->_crt_F_1D[0], 1e-9 * m->_crt_F_1D[0]);
        EXPECT_EQ(m->_mk_slct->_slct_itvl[1], m->_mk_slct->_slct_itvl[0]);
        EXPECT_EQ(m->_QTL_idx[1], m->_QTL_idx[0]);
        EXPECT_EQ(m->_QTL_itvl[1], m->_QTL_itvl[0]);
        EXPECT_EQ(m->_QTL_dst[1], m->_QTL_dst[0]);
        EXPECT_EQ(m->_QTL_CI[1], m->_QTL_CI[0]);
        EXPECT_FALSE(m->_QTL_idx[0].empty());
    }
}

// The F tests, thresholds, peaks and positions do not depend on the trait's
// unit and offset, and the effects follow the unit: copies of one trait in
// very small and very large units (squares beyond the range of a double),
// and far from zero must give the first trait's QTL, positions
// and F values, and effects times the factor.
TEST_F(Pipeline, TheTraitsUnitAndOffsetChangeNoResult)
{
    // Squaring 1e200 would overflow a double and squaring 1e-300 would give 0, so the model cannot
    // work on the raw sums of squares. The offset 1e8 is large beside the spread of the trait and
    // would cost digits if the mean stayed in.
    const std::vector<simpopu::Cross::Affine> copies = {
        {1e-9, 0.0}, {1e9, 0.0}, {1.0, 1e8}, {1e200, 0.0}, {1e-300, 0.0}, {0.25, -3e5}};
    for (long N : {0L, 100L}) {
        simpopu::Cross s;
        s.kind = simpopu::Kind::BC1;
        s.itvl = simpopu::even_map(2, 8, 105);
        s.n = 150;
        s.qtl = {{0, 40, 0.9, 0}, {1, 70, 0.6, 0}};
        s.affine_copies = copies;
        simpopu::Files f;
        auto m = make_model(s, f);
        g_GibbsSmplSize = 200;
        map_qtl(*m, N);
        m->full_mdl(4);
        ASSERT_EQ(m->_trait_num, 1 + static_cast<long>(copies.size()));
        ASSERT_FALSE(m->_QTL_idx[0].empty());
        for (std::size_t c = 0; c < copies.size(); ++c) {
            // Trait 0 is the original, so copy c is trait c + 1.
            const long t = static_cast<long>(c) + 1;
            const double fac = copies[c].factor;
            const std::string tag = "copy " + std::to_string(c) + ", permutations " +
                                    std::to_string(N);
            ASSERT_EQ(m->_F_1D[t].size(), m->_F_1D[0].size()) << tag;
            for (std::size_t k = 0; k < m->_F_1D[0].size(); ++k)
                ASSERT_NEAR(m->_F_1D[t][k], m->_F_1D[0][k], 1e-6 * (1.0 + m->_F_1D[0][k]))
                    << tag << ", point " << k;
            EXPECT_NEAR(m->_crt_F_1D[t], m->_crt_F_1D[0], 1e-6 * m->_crt_F_1D[0]) << tag;
            EXPECT_EQ(m->_mk_slct->_slct_itvl[t], m->_mk_slct->_slct_itvl[0]) << tag;
            EXPECT_EQ(m->_QTL_itvl[t], m->_QTL_itvl[0]) << tag;
            EXPECT_EQ(m->_QTL_dst[t], m->_QTL_dst[0]) << tag;
            EXPECT_EQ(m->_QTL_CI[t], m->_QTL_CI[0]) << tag;
            ASSERT_EQ(m->_a[t].size(), m->_a[0].size()) << tag;
            for (std::size_t k = 0; k < m->_a[0].size(); ++k) {
                // Dividing by the factor brings the effect back to the unit of the first trait.
                // The tolerance is relative to the first trait's effect.
                EXPECT_NEAR(m->_a[t][k] / fac, m->_a[0][k], 1e-6 * std::fabs(m->_a[0][k])) << tag;
                // A P value has no unit and is compared as it stands. The tiny added term keeps
                // the tolerance above zero when the P value itself is 0.
                EXPECT_NEAR(m->_a_P[t][k], m->_a_P[0][k], 1e-6 * (m->_a_P[0][k] + 1e-300))
                    << tag;
            }
            // The mean follows both changes, so the offset is taken off first and the factor
            // divided out afterwards.
            EXPECT_NEAR((m->_miu[t] - copies[c].offset) / fac, m->_miu[0], 1e-6 * m->_miu[0])
                << tag;
            // A ratio of two variances, in which the unit cancels.
            EXPECT_NEAR(m->_VG_VP[t], m->_VG_VP[0], 1e-9) << tag;
        }
    }
}

// One value far beyond the others (its square is beyond the range of a
// double) is an outlier like any other: every F value stays finite.
TEST_F(Pipeline, OneHugeValueGivesFiniteResults)
{
    simpopu::Cross s;
    s.itvl = simpopu::even_map(2, 6, 80);
    s.n = 80;
    s.qtl = {{0, 30, 1.0, 0}};
    simpopu::Files f;
    // The files are written and loaded in two steps here, so that the text can be changed in
    // between.
    simpopu::write(s, f);
    // The first record's value of the trait becomes 1e155.
    std::ifstream in(f.data);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string d = text.str();
    // The search for the record starts at the trait section, because the individual's name may
    // also occur earlier in the file. The value runs from after the next blank to the semicolon.
    const std::string::size_type rec = d.find("\ng1 ", d.find("*TraitBegin*"));
    ASSERT_NE(rec, std::string::npos);
    const std::string::size_type val = d.find(' ', rec + 1) + 1;
    d.replace(val, d.find(';', val) - val, "1e155");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded again.
    std::ofstream(f.data) << d;

    data* p = simpopu::load_files(s.kind, f);
    MCIM m(p, new mk_slct(p));
    g_GibbsSmplSize = 200;
    map_qtl(m, 0);
    m.full_mdl(4);
    // 1e155 squared is 1e310, above the largest double of about 1.8e308. A plain sum of squares
    // would be infinite and would spread to F values, threshold, mean and effects.
    for (double F : m._F_1D[0]) ASSERT_TRUE(std::isfinite(F));
    EXPECT_TRUE(std::isfinite(m._crt_F_1D[0]));
    EXPECT_TRUE(std::isfinite(m._miu[0]));
    for (double a : m._a[0]) EXPECT_TRUE(std::isfinite(a));
}

// Without permutations the false-discovery rule sets the thresholds of the
// marker-interval selection and of the dense scan; on neighbouring, strongly
// correlated scan points the estimated share of true nulls collapses, which
// must not pass every point: no critical F below 1, and the QTL found are
// those that the permutation test finds.
TEST_F(Pipeline, DenseScanWithoutPermutationsFindsThePermutationTestsQTL)
{
    simpopu::Cross s;
    s.kind = simpopu::Kind::DH;
    s.itvl = simpopu::even_map(3, 21, 100);
    s.n = 200;
    s.qtl = {{0, 32, 0.7, 0}, {1, 71, 0.6, 0}, {2, 48, 0.6, 0}};
    s.seed = 4242;
    g_wk_spd = 1.0;
    simpopu::Files f;
    // The cross is written once and loaded twice, so both models see the same data while neither
    // shares a population object with the other.
    simpopu::write(s, f);
    std::vector<std::unique_ptr<MCIM>> m;
    for (long N : {0L, 1000L}) {
        data* p = simpopu::load_files(s.kind, f);
        m.emplace_back(new MCIM(p, new mk_slct(p)));
        map_qtl(*m.back(), N);
    }
    // The models are stored in loop order: the first used no permutations, the second 1000.
    const MCIM& fdr = *m[0];
    const MCIM& perm = *m[1];
    EXPECT_GE(fdr._mk_slct->_crt_F[0], 1.0);
    EXPECT_GE(fdr._crt_F_1D[0], 1.0);
    EXPECT_GT(fdr._F_1D[0].size(), 250u);
    // If the critical value fell to the bottom of the range, no scan point would lie below it. At
    // least one such point shows that the threshold still separates.
    long below = 0;
    for (double F : fdr._F_1D[0])
        if (F < fdr._crt_F_1D[0]) ++below;
    EXPECT_GT(below, 0) << "every scan point passed";
    ASSERT_EQ(perm._QTL_itvl[0].size(), 3u);
    EXPECT_EQ(fdr._QTL_itvl[0], perm._QTL_itvl[0]);
    ASSERT_EQ(fdr._QTL_dst[0].size(), perm._QTL_dst[0].size());
    // Both runs must choose the same intervals, but they use different F tests, so the peak inside
    // an interval may shift by up to 2 cM.
    for (std::size_t k = 0; k < perm._QTL_dst[0].size(); ++k)
        EXPECT_NEAR(fdr._QTL_dst[0][k], perm._QTL_dst[0][k], 2.0) << k;
}

TEST_F(Pipeline, ATraitWithoutQTLPassesEveryStep)
{
    simpopu::Cross s;
    s.itvl = simpopu::even_map(2, 5, 60);
    s.n = 60;
    s.sd = 1.0;
    simpopu::Files f;
    auto m = make_model(s, f);
    // The cross has no QTL, and levels this strict keep chance peaks out of both the marker
    // selection and the scan. The later steps then have to cope with empty lists.
    g_SL_QTL = 1e-8;
    g_SL_mk = 1e-8;
    map_qtl(*m, 0);
    EXPECT_TRUE(m->_QTL_idx[0].empty());
    EXPECT_TRUE(m->_QTL_CI[0][0].empty());
    EXPECT_TRUE(m->_QTL_mat[0].empty());
    expect_parallel(*m);
}

TEST_F(Pipeline, AllPeaksBlockLayout)
{
    simpopu::Cross s;
    s.itvl = {{10, 10}};
    s.n = 40;
    s.qtl = {{0, 8, 1.5, 0}};
    simpopu::Files f;
    auto m = make_model(s, f);
    // Has to be set before the mapping, which is when the list of peaks and its text are made.
    g_ShowAllPeaks = true;
    map_qtl(*m, 0);
    ASSERT_EQ(m->_all_peaks_1D_text.size(), 1u);
    ASSERT_FALSE(m->_all_peak_idx[0].empty());
    std::ostringstream expect;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", m->_crt_F_1D[0]);
    expect << "_all_peaks_1D\n_critical_value " << buf << "\n";
    std::snprintf(buf, sizeof buf, "%-10s%-13s%-12s%-12s\n", "QTL", "interval", "position", "F");
    expect << buf;
    for (std::size_t j = 0; j < m->_all_peak_idx[0].size(); ++j) {
        const long s_ = m->_all_peak_itvl[0][j];
        // With a single chromosome the interval number is also the number of the left marker, so
        // interval 2 is named 1-2 and lies between c1m2 and c1m3.
        const std::string name = "1-" + std::to_string(s_);
        const std::string mk = "c1m" + std::to_string(s_) + "-c1m" + std::to_string(s_ + 1);
        // Names of 4 characters: the name column is 2 x 4 + 5 = 13 wide.
        std::snprintf(buf, sizeof buf, "%-10s%-13s", name.c_str(), mk.c_str());
        expect << buf;
        // Each interval is 10 cM long, so interval 2 at distance 3 is printed as 13.0. The number
        // is first rounded to text and then padded, which keeps the column width apart from the
        // number of decimals.
        std::snprintf(buf, sizeof buf, "%.1f", 10.0 * (s_ - 1) + m->_all_peak_dst[0][j]);
        std::string pos = buf;
        std::snprintf(buf, sizeof buf, "%-12s", pos.c_str());
        expect << buf;
        std::snprintf(buf, sizeof buf, "%.2f", m->_F_1D[0][m->_all_peak_idx[0][j]]);
        pos = buf;
        // The F column is padded to 10 characters in the rows although its heading is padded to
        // 12.
        std::snprintf(buf, sizeof buf, "%-10s", pos.c_str());
        expect << buf << "\n";
    }
    expect << "\n";
    EXPECT_EQ(m->_all_peaks_1D_text[0], expect.str());
}

TEST_F(Pipeline, ScanPlotBlockLayout)
{
    // The output needs the scan lists and the critical value only, so a default-built model with
    // these four lists filled in is enough.
    MCIM m;
    m._crt_F_1D = {3.456};
    m._itvl_1D = {{1, 1, 2}};
    m._dst_1D = {{0, 1, 0}};
    m._F_1D = {{1.0, 2.345, 0.5}};
    std::ostringstream os;
    // The stream is put into fixed notation before the call, which is why whole numbers appear as
    // 1.00. The last argument gives two decimals: 3.456 becomes 3.46.
    os.setf(std::ios::fixed | std::ios::left);
    m.output_1D_F_val(0, os, 2);
    EXPECT_EQ(os.str(),
              "_plot_QTL\n_critical_value 3.46\n_interval 1 1 2 ;\n_distance 0.00 1.00 0.00 ;\n"
              "1.00 2.35 0.50 ;\n\n");
}

TEST_F(Pipeline, EnvironmentDesignsGoWhereTheyBelong)
{
    // With one environment there is nothing to compare, so no environment design may appear. With
    // two, each of the 20 individuals is observed twice, which makes 40 observations.
    for (long envs : {1L, 2L}) {
        simpopu::Cross s;
        s.itvl = {{10, 10}};
        s.n = 20;
        s.envs = envs;
        simpopu::Files f;
        auto m = make_model(s, f);
        m->init(0);
        EXPECT_EQ(m->_env_num, envs);
        EXPECT_EQ(m->_obs_num[0], 20 * envs);
        EXPECT_EQ(m->_U[0].size(), envs > 1 ? 2u : 0u);
        ASSERT_EQ(m->_X[0].size(), 1u);
        // The call with a permutation count, even 0, adds the environment block when there are two
        // environments. The call with the trait alone has the mean as its single block. The caller
        // owns the returned objects, hence the unique_ptr.
        std::unique_ptr<Hend3_ST> with_env(m->init_Hend3(0, 0));
        std::unique_ptr<Hend3_ST> mean_only(m->init_Hend3(0));
        std::unique_ptr<Hend3_ST> permu(m->init_Hend3(0, 100));
        EXPECT_EQ(with_env->BlockNum(), envs > 1 ? 2 : 1);
        EXPECT_EQ(permu->BlockNum(), envs > 1 ? 2 : 1);
        EXPECT_EQ(mean_only->BlockNum(), 1);
        EXPECT_EQ(with_env->ObsNum(), 20 * envs);
        std::unique_ptr<mixed_model> mlm(m->init_MLM(0));
        EXPECT_NE(mlm, nullptr);
    }
}

TEST_F(Pipeline, ASecondRunIsRefused)
{
    simpopu::Cross s;
    s.itvl = {{10, 10}};
    s.n = 30;
    simpopu::Files f;
    auto m = make_model(s, f);
    g_GibbsSmplSize = 0;
    g_SupGenPre = false;
    // Whether the first run ends normally or not, a second run must be
    // refused.
    try {
        // An error from this run is swallowed on purpose, as the test concerns the state the model
        // is left in. Even a run that broke off halfway must count as a run.
        m->implement(0);
    } catch (...) {
    }
    try {
        m->implement(0);
        FAIL() << "no error";
    } catch (const char* e) {
        // This refusal is thrown as a C string, whereas the refusals of jobs in the next test are
        // std::string. The catch clauses have to match these types exactly.
        EXPECT_NE(std::string(e).find("already"), std::string::npos) << e;
    }
}

TEST_F(Pipeline, JobsThatCannotRunAreRefusedUpFront)
{
    simpopu::Cross s;
    s.itvl = {{10, 10}};
    s.n = 30;
    {
        simpopu::Files f;
        auto m = make_model(s, f);
        // Without this inner snapshot the tiny speed would last until the end of the test, and the
        // two cases below could be refused for it instead of for their own reason.
        const SettingsSnapshot block_settings;   // the speed below ends with this block
        g_wk_spd = 1e-8;
        try {
            m->implement(0);
            FAIL() << "no error";
        } catch (const std::string& e) {
            EXPECT_NE(e.find("_walk_speed"), std::string::npos) << e;
        }
        // The trait values are still empty, so the refusal came before init had filled them.
        EXPECT_TRUE(m->_Y.empty()) << "nothing was run";
    }
    {
        simpopu::Files f;
        auto m = make_model(s, f);
        try {
            // A single permutation gives a single maximum, too few to read a small significance
            // level from. The message must name the setting concerned.
            m->implement(1);
            FAIL() << "no error";
        } catch (const std::string& e) {
            EXPECT_NE(e.find("_SL_marker"), std::string::npos) << e;
        }
    }
    {
        // A copy, so the cross used by the cases above stays as it was. Three individuals are too
        // few for the tests, and the message must name the trait.
        simpopu::Cross tiny = s;
        tiny.n = 3;
        simpopu::Files f;
        auto m = make_model(tiny, f);
        try {
            m->implement(0);
            FAIL() << "no error";
        } catch (const std::string& e) {
            EXPECT_NE(e.find("\"y1\""), std::string::npos) << e;
        }
    }
}

// A population whose last interval is altered: of length 0 (two markers at
// one position, which the own map file cannot express), or with the same
// QTL coefficient for every observation (a block without rank).
class AlteredLastInterval : public data {
public:
    enum Change { ZeroLength, Flat };
    // Takes ownership of inner and deletes it in the destructor, so the caller must not delete it
    // or give it to a second object.
    AlteredLastInterval(data* inner, Change c) : _in(inner), _change(c) {}
    ~AlteredLastInterval() override { delete _in; }
    bool last(long lg, long i) const
    {
        // M_dst with index i means the stretch to the left of marker i, so the last interval
        // belongs to the index of the last marker on the last chromosome.
        return lg == _in->LG_num() - 1 && i == _in->mk_num_per_LG(lg) - 1;
    }
    double M_dst(long lg, long i) const override
    {
        return _change == ZeroLength && last(lg, i) ? 0.0 : _in->M_dst(lg, i);
    }
    double M0_M_dst(long lg, long i) const override
    {
        // Summed from this class's own M_dst. Passing the call on to the wrapped population would
        // give positions that still contain the old length of the altered interval.
        double s = 0;
        for (long k = 0; k <= i; ++k) s += M_dst(lg, k);
        return s;
    }
    double M_M_dst(long lg, long i, long j) const override
    {
        // The order of i and j does not matter, and for i equal to j the loop is empty and the
        // distance 0. The sum starts one after the smaller index, because M_dst of that index lies
        // to its left.
        double s = 0;
        for (long k = std::min(i, j) + 1; k <= std::max(i, j); ++k) s += M_dst(lg, k);
        return s;
    }
    // The remaining map queries are passed on unchanged, so the altered interval keeps its number
    // and its markers, and the code under test cannot recognise it by a missing entry.
    long mk_num_per_LG(long lg) const override { return _in->mk_num_per_LG(lg); }
    long LG_num() const override { return _in->LG_num(); }
    long LG(long sn) const override { return _in->LG(sn); }
    long SN_to_mk(long sn) const override { return _in->SN_to_mk(sn); }
    bool left_LG_edge(long sn) const override { return _in->left_LG_edge(sn); }
    bool right_LG_edge(long sn) const override { return _in->right_LG_edge(sn); }
    void mk_name(long lg, long i, std::string& l, std::string& r) const override
    {
        _in->mk_name(lg, i, l, r);
    }
    long ttl_mk_num() const override { return _in->ttl_mk_num(); }
    long MaxMkLength() const override { return _in->MaxMkLength(); }
    long trait_num() const override { return _in->trait_num(); }
    std::string& trait_name(long t) override { return _in->trait_name(t); }
    void Miu(long t, std::vector<std::string>& l) override { _in->Miu(t, l); }
    long env_num() const override { return _in->env_num(); }
    std::vector<std::string> env_data(long t) override { return _in->env_data(t); }
    std::shared_ptr<const PermuLists> permu_seqs(long t, long n) override
    {
        // The shuffles come from the wrapped population, so the alteration does not change them.
        return _in->PermuSeqs(t, n);
    }
    void obs(long t, std::vector<double>& y) override { _in->obs(t, y); }
    void X_mk_A(long t, std::vector<std::vector<double>>& X) override { _in->X_mk_A(t, X); }
    void X_mk_D(long t, std::vector<std::vector<double>>& X) override { _in->X_mk_D(t, X); }
    void xA(std::vector<double>& x, long t, long lg, long mk, double rL, double rR) override
    {
        // The wrapped population goes first because it gives x its length. mk is the left marker,
        // so the interval is known by its right marker mk + 1. A constant 0.5 is a multiple of the
        // mean column and can explain nothing beyond it, and its product with a centred trait sums
        // to 0.
        _in->xA(x, t, lg, mk, rL, rR);
        if (_change == Flat && last(lg, mk + 1)) x.assign(x.size(), 0.5);
    }

private:
    data* _in;
    Change _change;
};

TEST_F(Pipeline, AZeroLengthLastIntervalNeitherHangsNorWidensSupportIntervals)
{
    for (long N : {0L, 100L}) {
        simpopu::Cross s;
        s.itvl = {{10, 10, 10, 10, 5}};
        s.n = 200;
        // The QTL at 22 cM lies in interval 3, well away from the altered interval 5.
        s.qtl = {{0, 22, 1.2, 0}};
        simpopu::Files f;
        // The wrapper takes over the loaded population, and the model works on the wrapper alone.
        data* p = new AlteredLastInterval(simpopu::load(s, f), AlteredLastInterval::ZeroLength);
        MCIM m(p, new mk_slct(p));
        map_qtl(m, N);
        // No point in interval 5; the degrees of freedom are those of a test.
        EXPECT_EQ(std::count(m._itvl_1D[0].begin(), m._itvl_1D[0].end(), 5L), 0);
        // Interval 4 was scanned last: with permutation its block is tested
        // alone (n - 1), without against mean, cofactors and block.
        Matrix K;
        // K gets one entry per cofactor. Without permutations the mean and the QTL block take 2
        // degrees of freedom and the cofactors K.size() more; with 3 cofactors 200 - 2 - 3 = 195
        // would remain.
        m._mk_slct->cofactor_mat(0, 4, K);
        EXPECT_EQ(m._df1_1D[0], 1.0);
        EXPECT_EQ(m._df2_1D[0], N > 0 ? 199.0 : 200.0 - 2.0 - static_cast<double>(K.size()));
        ASSERT_FALSE(m._QTL_idx[0].empty());
        expect_parallel(m);
        // The support interval of the QTL stays near it.
        EXPECT_GT(m._QTL_CI[0][0][0], 5.0);
        // The interval must end before 35 cM. If the empty interval gave the walk no point to stop
        // at, the bound could run on to the chromosome end.
        EXPECT_LT(m._QTL_CI[0][1][0], 35.0);
        EXPECT_TRUE(std::isfinite(m._crt_F_1D[0]));
    }
}

TEST_F(Pipeline, ADegenerateLastIntervalKeepsTheDegreesOfFreedomOfRealTests)
{
    for (long N : {0L, 100L}) {
        simpopu::Cross s;
        s.itvl = {{10, 10, 10, 10, 5}};
        s.n = 200;
        s.qtl = {{0, 22, 1.2, 0}};
        simpopu::Files f;
        data* p = new AlteredLastInterval(simpopu::load(s, f), AlteredLastInterval::Flat);
        MCIM m(p, new mk_slct(p));
        // Unlike the zero-length case, the altered interval has scan points here, so its tests are
        // really carried out and come last.
        map_qtl(m, N);
        // Interval 5 is scanned but each of its tests adds no rank: F 0.
        std::size_t in5 = 0;
        for (std::size_t k = 0; k < m._F_1D[0].size(); ++k)
            if (m._itvl_1D[0][k] == 5) {
                ++in5;
                EXPECT_EQ(m._F_1D[0][k], 0.0);
            }
        // The interval is 5 cM long and the points are 1 cM apart, at 0 to 4.
        EXPECT_EQ(in5, 5u);
        Matrix K;
        // Interval 4 is the last one whose block can be tested, so its cofactors fix the expected
        // residual degrees of freedom. Values taken over from interval 5 would have no numerator
        // degree of freedom and would spoil the critical value and the support intervals, which
        // are derived from them.
        m._mk_slct->cofactor_mat(0, 4, K);
        EXPECT_EQ(m._df1_1D[0], 1.0);
        EXPECT_EQ(m._df2_1D[0], N > 0 ? 199.0 : 200.0 - 2.0 - static_cast<double>(K.size()));
        ASSERT_FALSE(m._QTL_idx[0].empty());
        // Interval 5 starts at 40 cM, so a bound below 35 shows that its zero F values played no
        // part.
        EXPECT_LT(m._QTL_CI[0][1][0], 35.0);
    }
}

}  // namespace
